// The response, JSON template, dictionary value, header and auth dialogs.

#include "components/api_docs_dialogs/api_docs_basic_dialogs.h"

#include "components/api_docs_dialogs/api_docs_dialog_controls.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "utils/unicode_text.h"
#include "widgets/app_label.h"
#include "widgets/toast_center.h"

#include <QLineEdit>
#include <QPointer>

namespace velmora {

// A save here never refuses: each input has a fallback or is taken as it stands, so the submit
// step returns a response whatever was typed. The function is no coroutine itself. It hands back
// the task of showFormDialog at once, so the lambdas must own copies of the response instead of
// referring to the parameter.
QCoro::Task<std::optional<ApiResponseDefinition>> openApiDocsResponseDialog(QWidget* context,
                                                                            ApiResponseDefinition response) {
    return showFormDialog<ApiResponseDefinition>(
        context, apiDocsDialogOptions(QStringLiteral("Статус ответа"), 760),
        [response = std::move(response)](AppFormDialog& form) {
            AppTextField* status = addApiDocsTextField(form, QStringLiteral("HTTP статус"),
                                                       QString::number(response.statusCode()));
            // This only asks an on-screen keyboard for digits; a hardware keyboard can still type
            // letters, so the text is parsed again on submit.
            status->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
            AppTextField* description =
                addApiDocsTextField(form, QStringLiteral("Описание"), response.description());
            auto* body =
                new ApiDocsJsonEditorField(QStringLiteral("Пример тела ответа"), response.bodyExample());
            form.addWidget(body);
            applyApiDocsDialogFrame(form);
            return [response, status, description, body]() -> std::optional<ApiResponseDefinition> {
                // toLongLong clears the flag for empty text, for stray letters and for numbers
                // beyond 64 bits. So " 404 " is trimmed and stored as 404, while "4o4" or a blank
                // field becomes 200.
                bool whole = false;
                const qint64 code = trimUnicode(status->text()).toLongLong(&whole);
                QString text = trimUnicode(description->text());
                return response.copyWith([&](ApiResponseDefinition::Fields& f) {
                    f.statusCode = whole ? code : 200;
                    f.description = text.isEmpty() ? QStringLiteral("Описание ответа") : text;
                    // The example is trimmed but not parsed, so a body that is not JSON, such as
                    // plain text, is kept too.
                    f.bodyExample = trimUnicode(body->text());
                });
            };
        });
}

// Submitting passes three checks in order: the text is not blank, it parses, and its top level is
// an object. A failed check tells the user why and gives back no value.
QCoro::Task<std::optional<QString>>
openApiDocsJsonTemplateDialog(QWidget* context, QString jsonTemplate,
                              ApiDocsRequiredFieldMessage showRequiredFieldMessage) {
    // The editor should open on something that already passes the checks: saving an untouched
    // blank template gives an empty object instead of the required-field message.
    if (isUnicodeBlank(jsonTemplate)) {
        jsonTemplate = QStringLiteral("{}");
    }
    // The context is held through a QPointer because the submit step runs later, when the widget
    // may be gone; the pointer then reads as null instead of dangling.
    return showFormDialog<QString>(
        context, apiDocsDialogOptions(QStringLiteral("JSON шаблон body"), 900),
        [jsonTemplate = std::move(jsonTemplate), message = std::move(showRequiredFieldMessage),
         view = QPointer<QWidget>(context)](AppFormDialog& form) {
            auto* hint =
                new AppLabel(QStringLiteral("Укажи JSON объекта запроса. После сохранения конструктор "
                                            "пересоберёт поля тела из этого шаблона."),
                             AppFonts::body(), &AppThemeContext::appTextMuted);
            hint->setElided(false);
            form.addWidget(hint);
            auto* editor = new ApiDocsJsonEditorField(QStringLiteral("JSON"), jsonTemplate);
            form.addWidget(editor);
            // Focus given to the form goes to the editor, so typing can begin there without a
            // click.
            form.setFocusProxy(editor);
            applyApiDocsDialogFrame(form);
            return [message, view, editor]() -> std::optional<QString> {
                // Blank text is caught before parsing so that it gets the required-field message
                // and not the one about broken JSON.
                const QString text = trimUnicode(editor->text());
                if (text.isEmpty()) {
                    message(QStringLiteral("JSON"));
                    return std::nullopt;
                }
                const std::optional<Json> value = tryParseJson(text);
                if (!value) {
                    ToastWidget::show(view, QStringLiteral("JSON содержит ошибку"), ToastType::warning);
                    return std::nullopt;
                }
                // Valid JSON is not enough: [1, 2] or a bare 5 parses, yet is turned away here
                // because the body template must have named members at the top.
                if (!value->is_object()) {
                    ToastWidget::show(view, QStringLiteral("JSON body должен быть объектом верхнего уровня"),
                                      ToastType::warning);
                    return std::nullopt;
                }
                // The result is written anew from the parsed value, so the user's own spacing and
                // line breaks are not what is returned.
                return writeJsonQ(*value, JsonStyle::Indented);
            };
        });
}

// Serves both adding and editing: an absent initial entry changes the title and starts the fields
// from a default entry. Both texts are required after trimming, so spaces alone count as missing.
QCoro::Task<std::optional<ApiDictionaryEntry>>
openApiDocsDictionaryEntryDialog(QWidget* context, std::optional<ApiDictionaryEntry> initial,
                                 ApiDocsRequiredFieldMessage showRequiredFieldMessage) {
    const QString title =
        initial ? QStringLiteral("Редактировать значение") : QStringLiteral("Новое значение");
    // From here on, adding and editing follow the same path, since the form sees only a starting
    // entry.
    const ApiDictionaryEntry start = initial.value_or(ApiDictionaryEntry());
    return showFormDialog<ApiDictionaryEntry>(
        context, apiDocsDialogOptions(title, 640),
        [start, message = std::move(showRequiredFieldMessage)](AppFormDialog& form) {
            AppTextField* value = addApiDocsTextField(form, QStringLiteral("Значение"), start.value());
            AppTextField* meaning =
                addApiDocsTextField(form, QStringLiteral("Расшифровка"), start.description(), 3);
            applyApiDocsDialogFrame(form);
            return [message, value, meaning]() -> std::optional<ApiDictionaryEntry> {
                QString v = trimUnicode(value->text());
                QString d = trimUnicode(meaning->text());
                // The checks follow the order of the fields and stop at the first failure: with
                // both blank, only the value is reported.
                if (v.isEmpty()) {
                    message(QStringLiteral("Значение"));
                    return std::nullopt;
                }
                if (d.isEmpty()) {
                    message(QStringLiteral("Расшифровка"));
                    return std::nullopt;
                }
                return ApiDictionaryEntry({.value = std::move(v), .description = std::move(d)});
            };
        });
}

// Only the key is required; a header with an empty value can be saved. A missing initial entry
// starts the form from the defaults of ApiKeyValueEntry, its switch included.
QCoro::Task<std::optional<ApiKeyValueEntry>>
openApiDocsHeaderDialog(QWidget* context, std::optional<ApiKeyValueEntry> initial,
                        ApiDocsRequiredFieldMessage showRequiredFieldMessage) {
    const ApiKeyValueEntry start = initial.value_or(ApiKeyValueEntry());
    return showFormDialog<ApiKeyValueEntry>(
        context, apiDocsDialogOptions(QStringLiteral("Header"), 640),
        [start, message = std::move(showRequiredFieldMessage)](AppFormDialog& form) {
            AppTextField* key = addApiDocsTextField(form, QStringLiteral("Ключ"), start.key());
            AppTextField* value = addApiDocsTextField(form, QStringLiteral("Значение"), start.value());
            // Headers are kept as typed, an Authorization header too: the user hears it where they type.
            const QString storedAsTyped = QStringLiteral(
                "Значение хранится в проекте как введено, без шифрования. Токены и пароли лучше задать в "
                "настройках auth.");
            auto* hint = new AppLabel(storedAsTyped, AppFonts::smallBody(), &AppThemeContext::appTextMuted);
            hint->setObjectName(QStringLiteral("headerValueHint"));
            hint->setElided(false);
            form.addWidget(hint);
            // The hint is a label of its own, which a screen reader need not read when the focus
            // enters the input, so the same text is attached to the input as well.
            value->input()->setAccessibleDescription(storedAsTyped);
            auto* panel = new ApiDocsSwitchPanel;
            ApiDocsSwitchRow* enabled = panel->addRow(QStringLiteral("Активен"), QString(), start.enabled());
            form.addWidget(panel);
            applyApiDocsDialogFrame(form);
            return [message, key, value, enabled]() -> std::optional<ApiKeyValueEntry> {
                QString k = trimUnicode(key->text());
                if (k.isEmpty()) {
                    message(QStringLiteral("Ключ"));
                    return std::nullopt;
                }
                // The entry is built from the three controls alone and does not copy the starting
                // one, so a field added to ApiKeyValueEntry has to be set here too.
                return ApiKeyValueEntry(
                    {.key = std::move(k), .value = trimUnicode(value->text()), .enabled = enabled->isOn()});
            };
        });
}

// The fields of each auth type are created up front and only shown or hidden as the type changes.
// Switching from bearer to basic and back therefore loses no typed text, and the submit step reads
// the hidden fields along with the visible ones.
QCoro::Task<std::optional<ApiAuthConfig>> openApiDocsAuthDialog(QWidget* context, ApiAuthConfig auth) {
    return showFormDialog<ApiAuthConfig>(
        context, apiDocsDialogOptions(QStringLiteral("Настройки auth"), 720),
        [auth = std::move(auth)](AppFormDialog& form) {
            // A stored type outside these four shows no choice and none of the dependent fields.
            // Saving without picking another passes that stored type on unchanged.
            auto* type = new ApiDocsChoiceField(
                QStringLiteral("Тип auth"),
                ApiDocsChoiceField::plain({QStringLiteral("none"), QStringLiteral("bearer"),
                                           QStringLiteral("basic"), QStringLiteral("apiKey")}),
                auth.type());
            form.addWidget(type);
            AppTextField* headerName =
                addApiDocsTextField(form, QStringLiteral("Имя header"), auth.headerName());
            AppTextField* scheme = addApiDocsTextField(form, QStringLiteral("Схема"), auth.scheme());
            AppTextField* token =
                addApiDocsTextField(form, QStringLiteral("Токен / placeholder"), auth.token());
            AppTextField* username = addApiDocsTextField(form, QStringLiteral("Username"), auth.username());
            // Goes to the form directly because addApiDocsTextField offers just the single-line
            // and multi-line kinds; the starting text is therefore set in a separate step.
            AppTextField* password =
                form.addField({.label = QStringLiteral("Password"), .kind = AppTextFieldKind::password});
            password->setText(auth.password());
            AppTextField* keyName = addApiDocsTextField(form, QStringLiteral("Имя ключа"), auth.apiKeyName());
            auto* location = new ApiDocsChoiceField(
                QStringLiteral("Расположение ключа"),
                ApiDocsChoiceField::plain({QStringLiteral("header"), QStringLiteral("query")}),
                auth.apiKeyLocation());
            form.addWidget(location);
            AppTextField* apiKey =
                addApiDocsTextField(form, QStringLiteral("Значение / placeholder"), auth.apiKey());
            // The fields of the other types stay hidden with their texts.
            const auto showFor = [=](const QString& chosen) {
                const bool bearer = chosen == QLatin1String("bearer");
                const bool basic = chosen == QLatin1String("basic");
                const bool key = chosen == QLatin1String("apiKey");
                // The casts give the list one element type. The loop over the key fields below
                // needs this, as it mixes text fields with a choice field and the list's type
                // could not be deduced.
                for (QWidget* w : {static_cast<QWidget*>(headerName), static_cast<QWidget*>(scheme),
                                   static_cast<QWidget*>(token)}) {
                    w->setVisible(bearer);
                }
                username->setVisible(basic);
                password->setVisible(basic);
                for (QWidget* w : {static_cast<QWidget*>(keyName), static_cast<QWidget*>(location),
                                   static_cast<QWidget*>(apiKey)}) {
                    w->setVisible(key);
                }
            };
            // The picked signal comes only from a choice made by the user, so the starting type
            // has to be applied by hand.
            showFor(auth.type());
            // The lambda outlives this build step, so it holds the field pointers by value. With
            // the choice field as the context object, the connection ends when that field is
            // destroyed.
            QObject::connect(type, &ApiDocsChoiceField::picked, type, showFor);
            form.setFocusProxy(type);
            applyApiDocsDialogFrame(form);
            return [=]() -> std::optional<ApiAuthConfig> {
                // Used for the names that need some value: a header name of spaces alone becomes
                // "Authorization". The token, username, password and key have no such fallback and
                // may stay empty.
                const auto orDefault = [](AppTextField* field, const QString& fallback) {
                    QString text = trimUnicode(field->text());
                    return text.isEmpty() ? fallback : text;
                };
                // Every field is written whichever type is chosen: with basic picked, the bearer
                // token still in its hidden field is handed over too.
                return auth.copyWith(type->value(), [&](ApiAuthConfig::Fields& f) {
                    f.headerName = orDefault(headerName, QStringLiteral("Authorization"));
                    f.scheme = orDefault(scheme, QStringLiteral("Bearer"));
                    f.token = trimUnicode(token->text());
                    f.username = trimUnicode(username->text());
                    f.password = trimUnicode(password->text());
                    f.apiKey = trimUnicode(apiKey->text());
                    f.apiKeyLocation = location->value();
                    f.apiKeyName = orDefault(keyName, QStringLiteral("X-API-Key"));
                });
            };
        });
}

} // namespace velmora
