#pragma once
// The builder's body editing and sending actions: the body mode, the JSON template, the GraphQL
// query and variables, the file of a file body, and the road of a test call (the payload dialog,
// the changed presets stored, the runner dialog). They keep no state: each reads the open request
// from the screen's controller when it starts and stores its change through it; the dialogs open
// over the screen.

#include "platform/plugins/plugins.h"
#include "screens/api_docs/api_docs_builder_actions.h"

#include <QPointer>

namespace velmora {

class ApiDocsBuilderScreen;
class RequestRunnerService;

// Editing the body in place.
class ApiDocsBodyActions {
public:
    explicit ApiDocsBodyActions(ApiDocsBuilderScreen* screen);

    void setBodyMode(const QString& mode) const;
    void editJsonTemplate() const;
    void editGraphqlQuery() const;
    void editGraphqlVariables() const;
    void clearBodyFile() const;

private:
    QPointer<ApiDocsBuilderScreen> m_screen;
};

// What needs the file dialogs: the file a file body sends, and the test call (its payload
// dialog picks files too).
class ApiDocsSendActions {
public:
    ApiDocsSendActions(ApiDocsBuilderScreen* screen, const RequestRunnerService& runner,
                       plugins::FileDialogs& fileDialogs);

    void pickBodyFile() const;
    void sendRequest() const;

private:
    QPointer<ApiDocsBuilderScreen> m_screen;
    const RequestRunnerService* m_runner;
    plugins::FileDialogs* m_fileDialogs;
};

} // namespace velmora
