#pragma once
// The builder's create, edit and delete actions for projects, collections and requests, and the
// auth settings. Each reads the controller's selection, opens its editing dialog or a
// confirmation over the screen and hands the answer to one controller operation; a cancelled
// dialog changes nothing. They keep no state: the screen owns everything they touch.

#include "screens/api_docs/api_docs_entity_action_context.h"

namespace velmora {

class ApiDocsEntityActions {
public:
    explicit ApiDocsEntityActions(ApiDocsEntityActionContext context) : m_context(std::move(context)) {}

    void createProject() const;
    void editProject() const;   // the selected project
    void deleteProject() const; // the selected project
    void editProjectAuth() const;
    void createCollection() const;
    void deleteCollection(const QString& name) const;
    void createRequest() const; // in the selected collection
    void editRequest() const;   // the open request
    void deleteRequest(const QString& id) const;
    void editRequestAuth() const;
    void setUseProjectAuth(bool useProjectAuth) const;

private:
    ApiDocsEntityActionContext m_context;
};

} // namespace velmora
