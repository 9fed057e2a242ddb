/*
 * Opens the API documentation dialogs with sample data and drives them to a named state.
 * openApiDocsDialogScene maps a "docs-" name to one dialog, starts it as a detached task and then,
 * in the same call, acts on the card that is on top of the overlay. So the dialog has to be up by
 * the time run returns, and each scene opens first and edits afterwards. The helpers find inputs
 * by accessible name and buttons by object name, so the strings here must match those the dialogs
 * set.
 */
#include "gallery_api_docs_dialogs.h"

#include "components/api_docs_dialogs/api_docs_dialog_controls.h"
#include "components/api_docs_dialogs/api_docs_field_dialogs.h"
#include "platform/async/async.h"
#include "utils/unicode_text.h"
#include "widgets/app_switch.h"
#include "widgets/overlay_host.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

namespace velmora::gallery {

namespace {

// Drops the dialog's answer: the inner coroutine awaits the optional and returns nothing, which
// gives detach a plain task. The task goes in as a parameter and not as a capture, because
// parameters are kept in the coroutine's frame while captures would die with the temporary lambda.
template <typename T> void run(QCoro::Task<std::optional<T>> task) {
    async::detach(
        [](QCoro::Task<std::optional<T>> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)));
}

// Gives null when no layer is open or when the card on top is not an AppFormDialog. The helpers
// below use the result directly, so they are for use after a scene has opened its form. After a
// nested dialog opens, the same call gives that one.
AppFormDialog* top(OverlayHost* host) {
    return host->topLayer() ? qobject_cast<AppFormDialog*>(host->topLayer()->card()) : nullptr;
}

// Compares the accessible name of the inner input, not of the field around it, and returns the
// first match at any depth of the top dialog, or null.
AppTextField* field(OverlayHost* host, const QString& label) {
    for (AppTextField* f : top(host)->findChildren<AppTextField*>()) {
        if (f->input()->accessibleName() == label) {
            return f;
        }
    }
    return nullptr;
}

// A label that is not found is skipped without a word, so after a label is renamed in a dialog the
// scene still opens, with that field left unfilled.
void set(OverlayHost* host, const QString& label, const QString& text) {
    if (AppTextField* f = field(host, label)) {
        f->setText(text);
    }
}

// The value is matched against the items' data and not the text they display. It has to be one of
// them: findData gives -1 for an unknown value, and setting that index clears the selection.
void pick(OverlayHost* host, const QString& label, const QString& value) {
    for (ApiDocsChoiceField* c : top(host)->findChildren<ApiDocsChoiceField*>()) {
        if (c->comboBox()->accessibleName() == label) {
            const int index = c->comboBox()->findData(value);
            c->comboBox()->setCurrentIndex(index);
            // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so
            // it is sent by hand for the handlers that listen to it.
            emit c->comboBox()->activated(index);
        }
    }
}

// Clicks the first button of that object name that is not hidden inside the dialog. isVisibleTo
// looks only at the widgets up to the dialog, so it also holds before the window itself is on
// screen.
void press(OverlayHost* host, const char* objectName) {
    for (QPushButton* b : top(host)->findChildren<QPushButton*>(QLatin1String(objectName))) {
        if (b->isVisibleTo(top(host))) {
            b->click();
            // Lets work queued by the click run before the caller goes on, since the next step may
            // address a dialog that the click opened. The loop ends here because the top dialog
            // may no longer be the one whose buttons were listed.
            QCoreApplication::processEvents();
            return;
        }
    }
}

ApiDictionaryEntry entry(const QString& value, const QString& meaning) {
    return ApiDictionaryEntry({.value = value, .description = meaning});
}

// The same message callback goes to the dialog and to the opener of dictionary values, so a nested
// value dialog reports a missing field in the way its parent does.
ApiDocsFieldDialogTools tools(OverlayHost* host) {
    const ApiDocsRequiredFieldMessage message = apiDocsRequiredFieldMessage(host->page());
    return {.nextId = [](const QString& prefix) { return nextApiDocsId(prefix); },
            .openDictionaryValue = apiDocsDictionaryValueOpener(host->page(), message),
            .showValidationMessage = message};
}

ApiRequestDefinition request() {
    ApiRequestDefinition::Fields f;
    f.id = QStringLiteral("1_request");
    f.group = QStringLiteral("Заказы");
    f.name = QStringLiteral("Список заказов");
    f.method = QStringLiteral("GET");
    f.path = QStringLiteral("/orders/{orderId}");
    f.description = QStringLiteral("Возвращает заказы пользователя, новые первыми.");
    f.bodyMode = ApiBodyModes::Json;
    return ApiRequestDefinition(std::move(f));
}

// The name doubles as the id, so sibling fields built here need different names to have different
// ids.
ApiBodyFieldDefinition bodyField(const QString& name, const QString& type, bool required = false) {
    ApiBodyFieldDefinition::Fields f;
    f.id = name;
    f.name = name;
    f.type = type;
    f.required = required;
    return ApiBodyFieldDefinition(std::move(f));
}

// A required object with three children of different kinds: a plain integer, an array of strings
// and a string limited to two dictionary values. One sample thus shows nesting, array and
// dictionary rows together.
ApiBodyFieldDefinition customer() {
    return bodyField(QStringLiteral("customer"), QStringLiteral("object"), true).copyWith([](auto& f) {
        f.description = QStringLiteral("Покупатель заказа");
        f.children = {bodyField(QStringLiteral("id"), QStringLiteral("integer"), true),
                      bodyField(QStringLiteral("tags"), QStringLiteral("array")).copyWith([](auto& t) {
                          t.isArray = true;
                          t.arrayItemType = QStringLiteral("string");
                      }),
                      bodyField(QStringLiteral("status"), QStringLiteral("string")).copyWith([](auto& s) {
                          s.description = QStringLiteral("Состояние учётной записи");
                          s.isDictionary = true;
                          s.dictionaryEntries = {
                              entry(QStringLiteral("active"), QStringLiteral("Активен")),
                              entry(QStringLiteral("blocked"), QStringLiteral("Заблокирован"))};
                      })};
    });
}

} // namespace

bool openApiDocsDialogScene(OverlayHost* host, const QString& scene) {
    // Names of other scene groups are turned down before the host is touched, so a caller can try
    // the groups one after another.
    if (!scene.startsWith(QLatin1String("docs-"))) {
        return false;
    }
    QWidget* page = host->page();
    const ApiDocsRequiredFieldMessage message = apiDocsRequiredFieldMessage(page);
    const auto trim = [](const QString& s) { return trimUnicode(s); };
    const auto nextId = [](const QString& prefix) { return nextApiDocsId(prefix); };
    // Five is the length of "docs-": "docs-request-new" becomes "request-new", and the endsWith
    // tests below tell the variants of one dialog apart.
    const QString name = scene.mid(5);
    if (name == QLatin1String("request") || name == QLatin1String("request-new")) {
        const bool fresh = name.endsWith(QLatin1String("new"));
        ApiRequestDefinition r = fresh ? ApiRequestDefinition() : request();
        run(openApiDocsRequestDialog(
            page, {.collectionNames = {QStringLiteral("Заказы"), QStringLiteral("Пользователи")},
                   .request = r,
                   .isNew = fresh,
                   .nextId = nextId,
                   .normalizeGroupName = trim,
                   .showRequiredFieldMessage = message}));
        if (!fresh) {
            // The choice comes before the text, because set looks for the new collection's field
            // at that moment and does nothing if it is not there.
            pick(host, QStringLiteral("Коллекция"), kApiDocsCreateNewGroup);
            set(host, QStringLiteral("Новая коллекция"), QStringLiteral("Архив"));
        }
    } else if (name == QLatin1String("request-error")) {
        run(openApiDocsRequestDialog(page, {.request = ApiRequestDefinition(),
                                            .isNew = true,
                                            .nextId = nextId,
                                            .normalizeGroupName = trim,
                                            .showRequiredFieldMessage = message}));
        // The blank request is submitted as it stands, which puts the dialog into its refused
        // state. Submitting has to follow run, as top finds the form only once it is open.
        top(host)->submit();
    } else if (name == QLatin1String("project")) {
        run(openApiDocsProjectDialog(page, ApiDocumentationProject::createEmpty(), true, nextId, message));
        set(host, QStringLiteral("Base URL"), QStringLiteral("https://api.example.test/v1"));
    } else if (name == QLatin1String("collection-error")) {
        run(openApiDocsCollectionDialog(page, trim, message));
        top(host)->submit();
    } else if (name == QLatin1String("response")) {
        run(openApiDocsResponseDialog(
            page, ApiResponseDefinition({.id = QStringLiteral("r"),
                                         .statusCode = 404,
                                         .description = QStringLiteral("Заказ не найден"),
                                         .bodyExample = QStringLiteral(
                                             "{\n  \"error\": \"not_found\",\n  \"orderId\": 17\n}")})));
    } else if (name == QLatin1String("template") || name == QLatin1String("template-error")) {
        run(openApiDocsJsonTemplateDialog(
            page,
            QStringLiteral(
                "{\n  \"customer\": {\n    \"id\": 1,\n    \"tags\": [\"new\"]\n  },\n  \"total\": 2.5\n}"),
            message));
        if (name.endsWith(QLatin1String("error"))) {
            // The replacement is well-formed JSON with an array at its root instead of an object,
            // so what the scene submits is not a syntax error.
            top(host)->findChild<ApiDocsJsonEditor*>()->setPlainText(QStringLiteral("[1, 2, 3]"));
            top(host)->submit();
        }
    } else if (name == QLatin1String("dictionary")) {
        run(openApiDocsDictionaryEntryDialog(page, entry(QStringLiteral("active"), QStringLiteral("Активен")),
                                             message));
    } else if (name == QLatin1String("header")) {
        run(openApiDocsHeaderDialog(page, std::nullopt, message));
        set(host, QStringLiteral("Ключ"), QStringLiteral("X-Request-Id"));
    } else if (name == QLatin1String("auth") || name == QLatin1String("auth-basic")) {
        run(openApiDocsAuthDialog(
            page, ApiAuthConfig::defaults().copyWith(QStringLiteral("bearer"), [](ApiAuthConfig::Fields& f) {
                // Token, username and password are all filled although the type is bearer. The
                // auth-basic scene only switches the type afterwards and needs the other two to be
                // there already.
                f.token = QStringLiteral("{{token}}");
                f.username = QStringLiteral("admin");
                f.password = QStringLiteral("secret");
            })));
        if (name.endsWith(QLatin1String("basic"))) {
            pick(host, QStringLiteral("Тип auth"), QStringLiteral("basic"));
        }
    } else if (name == QLatin1String("param") || name == QLatin1String("param-empty")) {
        // Stays without a value for param-empty, so that the dialog starts from no parameter at
        // all, while param gets one with two dictionary values.
        std::optional<ApiParameterDefinition> initial;
        if (name == QLatin1String("param")) {
            ApiParameterDefinition::Fields f;
            f.id = QStringLiteral("p");
            f.name = QStringLiteral("status");
            f.description = QStringLiteral("Фильтр по состоянию заказа");
            f.isDictionary = true;
            f.dictionaryEntries = {entry(QStringLiteral("new"), QStringLiteral("Новый")),
                                   entry(QStringLiteral("paid"), QStringLiteral("Оплачен"))};
            initial = ApiParameterDefinition(std::move(f));
        }
        run(openApiDocsParameterDialog(page, initial, tools(host)));
    } else if (name == QLatin1String("param-nested")) {
        run(openApiDocsParameterDialog(page, std::nullopt, tools(host)));
        // The order matters: press passes over hidden buttons, so the switch is clicked first, and
        // set then writes to whichever dialog is on top after the press, which is the nested one
        // for the value.
        top(host)->findChild<AppSwitch*>()->click();
        press(host, "addDictionaryValue");
        set(host, QStringLiteral("Значение"), QStringLiteral("archived"));
    } else if (name == QLatin1String("path") || name == QLatin1String("path-found")) {
        const bool found = name.endsWith(QLatin1String("found"));
        ApiParameterDefinition::Fields f;
        f.id = QStringLiteral("p");
        f.name = QStringLiteral("orderId");
        f.type = QStringLiteral("integer");
        run(openApiDocsPathParameterDialog(page, {QStringLiteral("userId")},
                                           found ? std::optional(ApiParameterDefinition(f)) : std::nullopt,
                                           QStringLiteral("/orders/{orderId}"), tools(host)));
        // path starts with no parameter and types itemId, a name that does not occur in the path
        // template. path-found starts from orderId, which does, and is left as opened.
        if (!found) {
            set(host, QStringLiteral("Имя параметра"), QStringLiteral("itemId"));
            pick(host, QStringLiteral("Тип"), QStringLiteral("string"));
        }
    } else if (name == QLatin1String("body") || name == QLatin1String("body-nested") ||
               name == QLatin1String("body-error")) {
        // body-error uses an object field without children and submits it unchanged further down.
        // The other two scenes share the nested customer sample, and body-nested goes one dialog
        // deeper from there.
        run(openApiDocsBodyFieldDialog(page, ApiBodyModes::Json, tools(host),
                                       name == QLatin1String("body-error")
                                           ? bodyField(QStringLiteral("items"), QStringLiteral("object"))
                                           : customer()));
        if (name == QLatin1String("body-nested")) {
            press(host, "addNestedField");
            set(host, QStringLiteral("Имя поля"), QStringLiteral("email"));
        } else if (name == QLatin1String("body-error")) {
            top(host)->submit();
        }
    } else if (name == QLatin1String("body-file")) {
        run(openApiDocsBodyFieldDialog(
            page, ApiBodyModes::FormData, tools(host),
            bodyField(QStringLiteral("avatar"), QStringLiteral("file"), true).copyWith([](auto& f) {
                f.filePath = QStringLiteral("/home/user/Pictures/avatars/2026/profile-photo-large.png");
            })));
    } else if (name == QLatin1String("body-empty")) {
        run(openApiDocsBodyFieldDialog(page, ApiBodyModes::UrlEncoded, tools(host)));
    } else {
        // The prefix matched but the rest is unknown. No dialog has been opened at this point, so
        // false still means that nothing happened.
        return false;
    }
    return true;
}

} // namespace velmora::gallery
