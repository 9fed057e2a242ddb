// The add, edit and remove actions of the open request's lists. An edit works on the request as
// it was when its dialog opened; removals ask nothing.

#include "controllers/api_docs_entity_edits.h"
#include "models/api_docs/api_docs_helpers.h"
#include "platform/async/async.h"
#include "screens/api_docs/api_docs_entity_action_context.h"

#include <type_traits>

namespace velmora {

// Tasks are made into named locals before they are awaited: GCC 12 mishandles the temporaries
// of a co_await expression.
namespace {

using Context = ApiDocsEntityActionContext;
using Request = ApiRequestDefinition;
using Fields = ApiRequestDefinition::Fields;

template <auto member>
using ItemOf = typename std::remove_cvref_t<decltype(std::declval<const Fields&>().*member)>::value_type;

// The dialog of one list entry: the entry to edit, or none to add one.
template <typename Item>
using EntryDialog = QCoro::Task<std::optional<Item>> (*)(const Context&, const Request&, std::optional<Item>);

QCoro::Task<std::optional<ApiKeyValueEntry>> headerDialog(const Context& context, const Request&,
                                                          std::optional<ApiKeyValueEntry> initial) {
    return ApiDocsBasicDialogs::showHeaderDialog(context.screen, std::move(initial),
                                                 context.requiredFieldMessage());
}

QCoro::Task<std::optional<ApiParameterDefinition>>
parameterDialog(const Context& context, const Request&, std::optional<ApiParameterDefinition> initial) {
    return ApiDocsFieldDialogs::showParameterDialog(context.screen, std::move(initial), context.fieldTools());
}

QCoro::Task<std::optional<ApiBodyFieldDefinition>>
bodyFieldDialog(const Context& context, const Request& request,
                std::optional<ApiBodyFieldDefinition> initial) {
    return ApiDocsFieldDialogs::showBodyFieldDialog(request.bodyMode(), context.screen, context.fieldTools(),
                                                    std::move(initial));
}

QCoro::Task<std::optional<ApiResponseDefinition>>
responseDialog(const Context& context, const Request&, std::optional<ApiResponseDefinition> initial) {
    // A new response starts from the default 200 one.
    return ApiDocsBasicDialogs::showResponseDialog(
        context.screen,
        initial ? std::move(*initial) : createEmptyApiDocsResponse(&ApiDocsBuilderController::nextId));
}

std::optional<Request> openRequest(const Context& context) {
    ApiDocsBuilderController* c = context.controller();
    return c ? c->selectedRequest() : std::nullopt;
}

// Adds an entry (no index) or edits the one at the index.
template <auto member>
QCoro::Task<> editEntry(Context context, std::optional<qsizetype> index, EntryDialog<ItemOf<member>> dialog) {
    using Item = ItemOf<member>;
    const std::optional<Request> request = openRequest(context);
    if (!request) {
        co_return;
    }
    const QList<Item>& list = request->fields().*member;
    std::optional<Item> initial;
    if (index) {
        if (*index < 0 || *index >= list.size()) {
            co_return;
        }
        initial = list[*index];
    }
    QCoro::Task<std::optional<Item>> asking = dialog(context, *request, std::move(initial));
    std::optional<Item> item = co_await std::move(asking);
    if (!item || !context.screen) {
        co_return;
    }
    const Request changed = apiDocsEditedList<member>(*request, [&](QList<Item> items) {
        return index ? apiDocsReplaced(std::move(items), *index, std::move(*item))
                     : apiDocsAppended(std::move(items), std::move(*item));
    });
    QCoro::Task<> storing = storeApiDocsSelectedRequest(context, changed);
    co_await std::move(storing);
}

template <auto member> void removeEntry(const Context& context, qsizetype index) {
    if (const std::optional<Request> request = openRequest(context)) {
        async::detach(storeApiDocsSelectedRequest(
            context, apiDocsEditedList<member>(*request, [&](QList<ItemOf<member>> items) {
                return apiDocsRemoved(std::move(items), index);
            })));
    }
}

template <auto member>
void bindList(const Context& context, EntryDialog<ItemOf<member>> dialog, std::function<void()>& add,
              std::function<void(int)>& edit, std::function<void(int)>& remove) {
    add = [context, dialog] { async::detach(editEntry<member>(context, std::nullopt, dialog)); };
    edit = [context, dialog](int index) { async::detach(editEntry<member>(context, index, dialog)); };
    remove = [context](int index) { removeEntry<member>(context, index); };
}

// Path parameters carry the path with them: the dialog answers with both.
QCoro::Task<> editPathParam(Context context, std::optional<qsizetype> index) {
    const std::optional<Request> request = openRequest(context);
    if (!request) {
        co_return;
    }
    std::optional<ApiParameterDefinition> initial;
    if (index) {
        if (*index < 0 || *index >= request->pathParams().size()) {
            co_return;
        }
        initial = request->pathParams()[*index];
    }
    QCoro::Task<std::optional<ApiDocsPathParamDialogResult>> asking =
        ApiDocsFieldDialogs::showPathParameterDialog(
            context.screen, apiDocsTakenPathParamNames(*request, index), std::move(initial), request->path(),
            context.fieldTools());
    const std::optional<ApiDocsPathParamDialogResult> result = co_await std::move(asking);
    if (!result || !context.screen) {
        co_return;
    }
    QCoro::Task<> storing =
        storeApiDocsSelectedRequest(context, index ? apiDocsWithPathParamEdited(*request, *index, *result)
                                                   : apiDocsWithPathParamAdded(*request, *result));
    co_await std::move(storing);
}

void removePathParam(const Context& context, qsizetype index) {
    if (const std::optional<Request> request = openRequest(context)) {
        async::detach(storeApiDocsSelectedRequest(context, apiDocsWithPathParamRemoved(*request, index)));
    }
}

} // namespace

void addApiDocsRequestPartActions(ApiDocsBuilderActions& actions, const ApiDocsEntityActionContext& context) {
    bindList<&Fields::headers>(context, &headerDialog, actions.addHeader, actions.editHeader,
                               actions.removeHeader);
    bindList<&Fields::queryParams>(context, &parameterDialog, actions.addQueryParam, actions.editQueryParam,
                                   actions.removeQueryParam);
    bindList<&Fields::bodyFields>(context, &bodyFieldDialog, actions.addBodyField, actions.editBodyField,
                                  actions.removeBodyField);
    bindList<&Fields::responses>(context, &responseDialog, actions.addResponse, actions.editResponse,
                                 actions.removeResponse);
    actions.addPathParam = [context] { async::detach(editPathParam(context, std::nullopt)); };
    actions.editPathParam = [context](int index) { async::detach(editPathParam(context, index)); };
    actions.removePathParam = [context](int index) { removePathParam(context, index); };
}

} // namespace velmora
