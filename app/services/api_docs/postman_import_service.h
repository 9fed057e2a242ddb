#pragma once
// Reads a Postman collection (v2.0 or v2.1 shape) into a new documentation project. Tolerant:
// a member of the wrong type counts as absent, and parts the model cannot hold are warned about.

#include "models/api_docs/api_docs_models.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>

namespace velmora {

struct PostmanImportResult {
    ApiDocumentationProject project;
    QStringList warnings;
};

class PostmanImportService {
public:
    using IdMaker = std::function<QString(const QString& prefix)>;

    // A folder path's bounds: deeper folders give their requests to the deepest one kept, and a
    // longer name is cut; the import's warnings say so.
    static constexpr int kMaxFolderDepth = 16;
    static constexpr int kMaxFolderNameLength = 100;

    // Why a text gave no project.
    enum class Failure { NotJson, NotAnObject, NoItemList, NoRequests };

    // None when the text is not JSON, not an object, has no "item" list or yields no request.
    static std::optional<PostmanImportResult> parse(const QString& text, const IdMaker& nextId,
                                                    Failure* failure = nullptr);
    // A text of a megabyte and more is read on a thread of its own, beside the import.
    static std::optional<PostmanImportResult> parse(std::string_view utf8, const IdMaker& nextId,
                                                    Failure* failure = nullptr);
    // A collection already read (never NotJson).
    static std::optional<PostmanImportResult> parse(const Json& collection, const IdMaker& nextId,
                                                    Failure* failure = nullptr);
    // The same, each part of the collection freed once read: what is left of it is to be dropped.
    static std::optional<PostmanImportResult> parse(Json&& collection, const IdMaker& nextId,
                                                    Failure* failure = nullptr);

    // An English line for a failure, for logs and command-line tools.
    static QString describe(Failure failure);
};

} // namespace velmora
