#pragma once
// What each part of the builder screen shows, as values. The screen takes them from the controller
// on every notification and rebuilds a part only when its value differs from the one it shows, so
// the focus, the caret and the scroll of the other parts survive.

#include "platform/json/json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace velmora {

class ApiDocsBuilderController;

// The selected project as the header and the sidebar name it.
struct ApiDocsProjectSummary {
    QString id;
    QString name;
    qsizetype requests = 0;

    bool operator==(const ApiDocsProjectSummary&) const = default;
};

struct ApiDocsBuilderHeaderState {
    std::optional<ApiDocsProjectSummary> project;
    bool narrow = false; // the drawer's menu button
    bool tight = false;  // the actions wrap under the title

    bool operator==(const ApiDocsBuilderHeaderState&) const = default;
};

struct ApiDocsSidebarHeaderState {
    std::optional<ApiDocsProjectSummary> project;

    bool operator==(const ApiDocsSidebarHeaderState&) const = default;
};

// The selection is marked on the tiles in place: it is not part of the list's state.
struct ApiDocsProjectListState {
    struct Row {
        QString name;
        QString baseUrl;
        bool inCloud = false;
        bool operator==(const Row&) const = default;
    };
    QList<Row> rows;

    bool operator==(const ApiDocsProjectListState&) const = default;
};

struct ApiDocsCollectionListState {
    struct Group {
        QString name;
        qsizetype requests = 0;
        bool operator==(const Group&) const = default;
    };
    std::optional<ApiDocsProjectSummary> project;
    std::optional<QString> selectedGroup;
    QList<Group> groups;

    bool operator==(const ApiDocsCollectionListState&) const = default;
};

// The workspace shows one level: no project, a project without a collection, a collection's
// requests, or one request.
struct ApiDocsWorkspaceState {
    struct NoProject {
        bool operator==(const NoProject&) const = default;
    };
    struct Project {
        QString name;
        bool operator==(const Project&) const = default;
    };
    struct Collection {
        struct Row {
            QString id;
            QString name;
            QString method;
            QString path;
            bool operator==(const Row&) const = default;
        };
        QString projectName;
        QString baseUrl;
        QString group;
        QList<Row> requests;
        bool operator==(const Collection&) const = default;
    };
    // The request view shows all of the request and the project's auth: their JSON stands for them.
    struct Request {
        Json request;
        QString baseUrl;
        Json projectAuth;
        bool compact = false;
        bool operator==(const Request&) const = default;
    };
    std::variant<NoProject, Project, Collection, Request> level;

    bool operator==(const ApiDocsWorkspaceState&) const = default;
};

// The layout facts the states depend on besides the controller.
struct ApiDocsBuilderLayout {
    bool narrow = false;
    bool tight = false;
    bool compact = false;
};

struct ApiDocsBuilderState {
    ApiDocsBuilderHeaderState header;
    ApiDocsSidebarHeaderState sidebarHeader;
    ApiDocsProjectListState projects;
    ApiDocsCollectionListState collections;
    ApiDocsWorkspaceState workspace;

    static ApiDocsBuilderState of(const ApiDocsBuilderController& controller,
                                  const QSet<QString>& cloudProjectIds, ApiDocsBuilderLayout layout);
};

} // namespace velmora
