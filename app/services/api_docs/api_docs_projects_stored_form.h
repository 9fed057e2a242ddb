#pragma once
// The form a project takes in the projects file: its JSON without the members that equal what
// the reader fills in for a missing one (the reader of every version does), and the size that
// form takes with its credentials protected. Exported project files keep the whole form.

#include "models/api_docs/api_documentation_project.h"
#include "platform/json/json.h"
#include "platform/stores/regular_file.h"

#include <QString>

#include <functional>

namespace velmora {

class JsonStreamWriter;

namespace apidocs {

// The one limit of the projects file: the writer refuses a list whose text would pass it, the
// reader sets aside a file that does.
inline constexpr qint64 kMaxProjectsFileBytes = files::kMaxProjectsBytes;
// The limit as users read it.
QString projectsFileLimitText();

// Drops the members the reader fills in anyway. The credential members stay, empty or not: a
// protected value that did not open is written back in their place.
void dropStoredDefaults(Json& project);

// A part of a project's stored form before it is written, its stored defaults dropped: the
// project's own members (its requests aside), then each of its requests.
enum class StoredPart { project, request };
using StoredPartVisit = std::function<void(StoredPart part, Json& value)>;
// The text of dropStoredDefaults(project.toJson()) written to out, a request's tree at a time:
// the tree of a project of many thousands of requests takes many times its text. prepare may
// change each part before it is written (the credentials protected).
void writeStoredProject(const ApiDocumentationProject& project, JsonStreamWriter& out,
                        const StoredPartVisit& prepare);

// The bytes the project takes in the file, its credentials protected.
qint64 storedProjectBytes(const ApiDocumentationProject& project);

} // namespace apidocs

} // namespace velmora
