#pragma once
// The entry points of the builder's actions that open dialogs, files, the cloud or the request
// runner. The screen shows an entry enabled only while its function is set; the editing,
// exchange and sending actions fill them in. Indexes are positions in the open request's lists.

#include <QString>

#include <functional>

namespace velmora {

struct ApiDocsBuilderActions {
    // Shown on the disabled entries.
    static QString notYetTooltip() { return QStringLiteral("Появится в следующей версии"); }

    // Entities.
    std::function<void()> createProject;
    std::function<void()> editProject;   // the selected project
    std::function<void()> deleteProject; // the selected project
    std::function<void()> createCollection;
    std::function<void(const QString& name)> deleteCollection;
    std::function<void()> createRequest; // in the selected collection
    std::function<void()> editRequest;   // the open request
    std::function<void(const QString& id)> deleteRequest;
    std::function<void()> editProjectAuth;
    std::function<void()> editRequestAuth;
    std::function<void(bool useProjectAuth)> setUseProjectAuth;
    std::function<void()> addHeader;
    std::function<void(int index)> editHeader;
    std::function<void(int index)> removeHeader;
    std::function<void()> addPathParam;
    std::function<void(int index)> editPathParam;
    std::function<void(int index)> removePathParam;
    std::function<void()> addQueryParam;
    std::function<void(int index)> editQueryParam;
    std::function<void(int index)> removeQueryParam;
    std::function<void()> addBodyField;
    std::function<void(int index)> editBodyField;
    std::function<void(int index)> removeBodyField;
    std::function<void()> addResponse;
    std::function<void(int index)> editResponse;
    std::function<void(int index)> removeResponse;
    // Body and sending.
    std::function<void(const QString& mode)> setBodyMode;
    std::function<void()> editJsonTemplate;
    std::function<void()> editGraphqlQuery;
    std::function<void()> editGraphqlVariables;
    std::function<void()> pickBodyFile;
    std::function<void()> clearBodyFile;
    std::function<void()> sendRequest;
    // Files, exchange and cloud.
    std::function<void()> importProject;
    std::function<void()> exportProject;
    std::function<void()> exportPostman;
    std::function<void()> exportOpenApi;
    std::function<void()> importPostman;
    std::function<void()> cloudSync;
    std::function<void()> cloudProjects;
};

// The action bound to an index, or none when the action is not there.
inline std::function<void()> bindIndex(const std::function<void(int)>& action, int index) {
    if (!action) {
        return {};
    }
    return [action, index] { action(index); };
}

} // namespace velmora
