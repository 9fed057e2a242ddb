#pragma once
// The builder's flows, in groups: the screen is handed the groups that the program has the
// means for, and shows an entry enabled only while its group is there (disabled with
// notYetTooltip() otherwise). Each group is a small class in its own file whose methods start a
// flow over the screen; indexes are positions in the open request's lists.

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

namespace velmora {

class ApiDocsCloudActions;
class ApiDocsEntityActions;
class ApiDocsExchangeActions;
class ApiDocsBodyActions;
class ApiDocsRequestPartActions;
class ApiDocsSendActions;

struct ApiDocsBuilderActions {
    // Shown on the disabled entries.
    static QString notYetTooltip() { return QStringLiteral("Появится в следующей версии"); }

    std::shared_ptr<const ApiDocsEntityActions> entities;   // projects, collections, requests, auth
    std::shared_ptr<const ApiDocsRequestPartActions> parts; // the open request's lists
    std::shared_ptr<const ApiDocsBodyActions> body;         // body mode, template, GraphQL texts
    std::shared_ptr<const ApiDocsSendActions> sending;      // the body's file and the test call
    std::shared_ptr<const ApiDocsExchangeActions> exchange; // project files, Postman and OpenAPI
    std::shared_ptr<const ApiDocsCloudActions> cloud;       // the two cloud dialogs
};

// The entry that calls the group's method with the arguments, or none without the group.
template <typename Group, typename... Params, typename... Args>
std::function<void()> entryOf(const std::shared_ptr<const Group>& group,
                              void (Group::*method)(Params...) const, Args&&... args) {
    if (!group) {
        return {};
    }
    return [group, method, ... bound = std::forward<Args>(args)] { (group.get()->*method)(bound...); };
}

} // namespace velmora
