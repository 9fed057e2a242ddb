/*
 * Adds, edits and removes entries in the lists of the open request. The public methods look up a
 * pair of functions for the chosen list and run one of them with the shared context. An edit reads
 * the selected request, asks through the dialog of the list, builds a changed request and stores
 * it; a removal goes straight to storing. Headers, query parameters, body fields and responses
 * share the templates editEntry and removeEntry, while path parameters have functions of their
 * own.
 */
#include "screens/api_docs/api_docs_request_part_actions.h"

#include "controllers/api_docs_entity_edits.h"
#include "models/api_docs/api_docs_helpers.h"
#include "platform/async/async.h"

#include <type_traits>

namespace velmora {

// Tasks are made into named locals before they are awaited: GCC 12 mishandles the temporaries
// of a co_await expression.
namespace {

using Context = ApiDocsEntityActionContext;
using Request = ApiRequestDefinition;
using Fields = ApiRequestDefinition::Fields;

// The entry type of a list, found from a pointer to the member that holds it: &Fields::headers
// gives ApiKeyValueEntry. The reference of the member access has to be removed first, as a
// reference type has no value_type.
template <auto Member>
using ItemOf = typename std::remove_cvref_t<decltype(std::declval<const Fields&>().*Member)>::value_type;

// The dialog of one list entry: the entry to edit, or none to add one.
template <typename Item>
using EntryDialog = QCoro::Task<std::optional<Item>> (*)(const Context&, const Request&, std::optional<Item>);

// Has the EntryDialog shape that editEntry calls, so the request is a parameter even though it is
// ignored here.
QCoro::Task<std::optional<ApiKeyValueEntry>> headerDialog(const Context& context, const Request&,
                                                          std::optional<ApiKeyValueEntry> initial) {
    return openApiDocsHeaderDialog(context.screen, std::move(initial), context.requiredFieldMessage());
}

QCoro::Task<std::optional<ApiParameterDefinition>>
parameterDialog(const Context& context, const Request&, std::optional<ApiParameterDefinition> initial) {
    return openApiDocsParameterDialog(context.screen, std::move(initial), context.fieldTools());
}

// The dialog needs the body mode as well as the entry, which is why the shared signature carries
// the request.
QCoro::Task<std::optional<ApiBodyFieldDefinition>>
bodyFieldDialog(const Context& context, const Request& request,
                std::optional<ApiBodyFieldDefinition> initial) {
    return openApiDocsBodyFieldDialog(context.screen, request.bodyMode(), context.fieldTools(),
                                      std::move(initial));
}

QCoro::Task<std::optional<ApiResponseDefinition>>
responseDialog(const Context& context, const Request&, std::optional<ApiResponseDefinition> initial) {
    // A new response starts from the default 200 one.
    return openApiDocsResponseDialog(context.screen,
                                     initial ? std::move(*initial)
                                             : createEmptyApiDocsResponse(&ApiDocsBuilderController::nextId));
}

// Empty both when the context has no controller and when no request is selected, so callers need a
// single check.
std::optional<Request> openRequest(const Context& context) {
    ApiDocsBuilderController* c = context.controller();
    return c ? c->selectedRequest() : std::nullopt;
}

// Adds an entry (no index) or edits the one at the index.
template <auto Member>
QCoro::Task<> editEntry(Context context, std::optional<qsizetype> index, EntryDialog<ItemOf<Member>> dialog) {
    using Item = ItemOf<Member>;
    const std::optional<Request> request = openRequest(context);
    if (!request) {
        co_return;
    }
    const QList<Item> list = request->fields().*Member;
    std::optional<Item> initial;
    // An index outside the list, such as 3 in a list of 3, ends the edit before a dialog opens.
    if (index) {
        if (*index < 0 || *index >= list.size()) {
            co_return;
        }
        initial = list[*index];
    }
    QCoro::Task<std::optional<Item>> asking = dialog(context, *request, std::move(initial));
    std::optional<Item> item = co_await std::move(asking);
    // The screen may have gone while the dialog was open, so it is tested again before anything is
    // stored.
    if (!item || !context.screen) {
        co_return;
    }
    // The index was checked against this same snapshot, so it still fits the list here even if the
    // controller's request has changed since.
    const Request changed = apiDocsEditedList<Member>(*request, [&](QList<Item> items) {
        return index ? apiDocsReplaced(std::move(items), *index, std::move(*item))
                     : apiDocsAppended(std::move(items), std::move(*item));
    });
    QCoro::Task<> storing = storeApiDocsSelectedRequest(context, changed);
    co_await std::move(storing);
}

template <auto Member> void removeEntry(const Context& context, qsizetype index) {
    if (const std::optional<Request> request = openRequest(context)) {
        async::detach(storeApiDocsSelectedRequest(
            context, apiDocsEditedList<Member>(*request, [&](QList<ItemOf<Member>> items) {
                return apiDocsRemoved(std::move(items), index);
            })));
    }
}

// One list's add, edit and remove, bound to its dialog.
struct ListActions {
    // Called without an index to add and with one to edit. It returns its task for the caller to
    // detach, whereas remove detaches its own.
    std::function<QCoro::Task<>(const Context&, std::optional<qsizetype>)> edit;
    std::function<void(const Context&, qsizetype)> remove;
};

template <auto Member> ListActions listOf(EntryDialog<ItemOf<Member>> dialog) {
    // Not a coroutine: it passes the dialog on to editEntry, whose frame keeps its own copies of
    // dialog and context. The ListActions from actionsOf is a temporary and is gone while the
    // dialog is still open.
    return {[dialog](const Context& context, std::optional<qsizetype> index) {
                return editEntry<Member>(context, index, dialog);
            },
            &removeEntry<Member>};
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
        openApiDocsPathParameterDialog(context.screen, apiDocsTakenPathParamNames(*request, index),
                                       std::move(initial), request->path(), context.fieldTools());
    const std::optional<ApiDocsPathParamDialogResult> result = co_await std::move(asking);
    if (!result || !context.screen) {
        co_return;
    }
    // The whole dialog result is handed on, not just the parameter, so that the path and the list
    // change in one stored request.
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

ListActions actionsOf(ApiDocsRequestPart part) {
    switch (part) {
    case ApiDocsRequestPart::headers:
        return listOf<&Fields::headers>(&headerDialog);
    case ApiDocsRequestPart::pathParams:
        // Not made by listOf, whose functions handle a single list and know nothing of the path.
        return {&editPathParam, &removePathParam};
    case ApiDocsRequestPart::queryParams:
        return listOf<&Fields::queryParams>(&parameterDialog);
    case ApiDocsRequestPart::bodyFields:
        return listOf<&Fields::bodyFields>(&bodyFieldDialog);
    case ApiDocsRequestPart::responses:
        return listOf<&Fields::responses>(&responseDialog);
    }
    // Reached only by a value outside the enum, since each enumerator returns above. Both
    // functions are empty then, and calling one throws std::bad_function_call.
    return {};
}

} // namespace

void ApiDocsRequestPartActions::add(ApiDocsRequestPart part) const {
    async::detach(actionsOf(part).edit(m_context, std::nullopt));
}

void ApiDocsRequestPartActions::edit(ApiDocsRequestPart part, int index) const {
    async::detach(actionsOf(part).edit(m_context, index));
}

void ApiDocsRequestPartActions::remove(ApiDocsRequestPart part, int index) const {
    actionsOf(part).remove(m_context, index);
}

} // namespace velmora
