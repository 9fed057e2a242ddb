#pragma once
// The open request of the builder: the header row, the summary card, the auth card and the five
// section cards (headers, path parameters, query parameters, body, responses). It shows the
// request as stored and changes nothing itself; its controls run the builder's actions.

#include "models/api_docs/api_documentation_project.h"
#include "screens/api_docs/api_docs_builder_actions.h"

#include <QWidget>

#include <functional>

namespace velmora {

class ApiDocsRequestView : public QWidget {
    Q_OBJECT
public:
    struct Navigation {
        std::function<void()> backToRequests;
    };
    // compact: the window is narrower than the compact layout's threshold.
    ApiDocsRequestView(const ApiDocumentationProject& project, const ApiRequestDefinition& request,
                       bool compact, const ApiDocsBuilderActions& actions, Navigation navigation,
                       QWidget* parent = nullptr);

private:
    QWidget* buildHeader(bool compact);
    QWidget* buildHeroCard(bool compact);
    QWidget* buildAuthSection(bool compact);
    QWidget* buildHeadersSection();
    QWidget* buildPathParamsSection();
    QWidget* buildQueryParamsSection();
    QWidget* buildBodyFieldsSection();
    QWidget* buildResponsesSection();

    ApiDocumentationProject m_project;
    ApiRequestDefinition m_request;
    const ApiDocsBuilderActions& m_actions;
    Navigation m_navigation;
};

} // namespace velmora
