#pragma once
// The builder's body editing actions that need a dialog but not the builder screen: the GraphQL
// query and variables in a multi-line text dialog (the variables checked as JSON), and the file
// of a file body. Each completes with the request to store, or with nothing when nothing changes.

#include "models/api_docs/api_request_definition.h"
#include "platform/plugins/plugins.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace velmora {

inline const QString kGraphqlQueryHint = QStringLiteral("query {\n  users {\n    id\n    name\n  }\n}");
inline const QString kGraphqlVariablesHint = QStringLiteral("{\n  \"id\": 1\n}");

// The trimmed text, or nothing when cancelled. With validateJson a text that is not empty and not
// JSON is refused with a warning toast and the dialog stays open.
QCoro::Task<std::optional<QString>> showMultilineDialog(QWidget* context, QString hint, QString initialText,
                                                        QString title, bool validateJson = false);

QCoro::Task<std::optional<ApiRequestDefinition>> editGraphqlQuery(QWidget* context,
                                                                  ApiRequestDefinition request);
QCoro::Task<std::optional<ApiRequestDefinition>> editGraphqlVariables(QWidget* context,
                                                                      ApiRequestDefinition request);
// The file is only named here; the send reads it.
QCoro::Task<std::optional<ApiRequestDefinition>> pickBodyFile(QWidget* context, plugins::FileDialogs& dialogs,
                                                              ApiRequestDefinition request);

} // namespace velmora
