/*
 * Builds the form for one route and carries what the user enters back into that route. The
 * constructor looks the route up, decides which body view to show and adds the main, path, request
 * and response panels in that order; signals are connected after the inputs are filled, so filling
 * edits nothing. Later changes pass through edit(), which finds the route again and does nothing
 * when it is gone. The path panel is rebuilt from the route when the path's parameter names change
 * or a rule dialog returns a rule. Both response body views exist at once, and setRawBodyMode()
 * swaps which one is visible.
 */
#include "components/faker/faker_route_editor.h"

#include "components/faker/faker_field_dialog.h"
#include "components/faker/faker_field_list.h"
#include "components/faker/faker_headers_editor.h"
#include "components/faker/faker_ui.h"
#include "controllers/faker_controller.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_combo_box.h"
#include "widgets/app_form_row.h"
#include "widgets/app_label.h"
#include "widgets/app_panels.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace velmora {

namespace {

using Kind = AppButtonStyle::Kind;

// The item text is stored in the route as it stands and matched exactly, so a route holding "get"
// finds no entry here and shows no selection.
const QStringList kMethods{QStringLiteral("GET"),   QStringLiteral("POST"),   QStringLiteral("PUT"),
                           QStringLiteral("PATCH"), QStringLiteral("DELETE"), QStringLiteral("OPTIONS"),
                           QStringLiteral("HEAD"),  QStringLiteral("ALL")};
const QStringList kResponseTypes{QStringLiteral("json"), QStringLiteral("text"), QStringLiteral("html"),
                                 QStringLiteral("xml"), QStringLiteral("empty")};

// A labelled choice; a value outside the choices shows no selection.
QWidget* choice(const QString& key, const QString& label, const QStringList& values, const QString& current,
                QComboBox** out) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new AppLabel(label, AppFonts::label(), &AppThemeContext::appTextPrimary, box);
    column->addWidget(title);
    auto* combo = new AppComboBox(box);
    combo->setObjectName(key);
    combo->setAccessibleName(label);
    combo->addItems(values);
    // indexOf gives -1 for a value not in the list, and index -1 clears the selection. The route
    // keeps its own value until the user picks another.
    combo->setCurrentIndex(static_cast<int>(values.indexOf(current)));
    title->setBuddy(combo);
    column->addWidget(combo);
    *out = combo;
    return box;
}

// A switch with its title and subtitle at its right.
QWidget* switchRow(AppSwitch** out, const QString& title, const QString& subtitle, bool on) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* toggle = new AppSwitch(row);
    // Set before the caller connects to toggled, so the starting state is not written back as an
    // edit.
    toggle->setChecked(on);
    toggle->setAccessibleName(title);
    toggle->setAccessibleDescription(subtitle);
    layout->addWidget(toggle, 0, Qt::AlignTop);
    layout->addWidget(fakerui::sectionHeader(title, subtitle, row), 1);
    *out = toggle;
    return row;
}

// Puts the widgets in one column without outer margins; the layout makes them children of the box.
// The layout must stay a QVBoxLayout, because buildResponsePanel() casts it to add rows of its
// own.
QWidget* stack(const QList<QWidget*>& views, int spacing = 14) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget* v : views) {
        column->addWidget(v);
    }
    return box;
}

// Sets the object name and hands the same field back, so that a field can be made and named in one
// expression.
AppTextField* keyed(AppTextField* field, const char* key) {
    field->setObjectName(QString::fromLatin1(key));
    return field;
}

} // namespace

// When the id matches no route, the form stays empty and the body widgets stay null. The reference
// to the route is used just while the panels are built; later handlers look it up again by id.
FakerRouteEditor::FakerRouteEditor(FakerController* controller, QString routeId, bool compact,
                                   QWidget* parent)
    : QScrollArea(parent), m_controller(controller), m_routeId(std::move(routeId)),
      m_margin(compact ? 12 : 24) {
    setObjectName(QStringLiteral("fakerRouteEditor"));
    setAccessibleName(QStringLiteral("Редактор роута"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(m_margin, 20, m_margin, 24);
    m_column->setSpacing(16);
    setWidget(content);
    const FakerRoute* r = route();
    if (!r) {
        return;
    }
    // A body of nothing but whitespace counts as none and opens the fields view. This must be
    // known before buildResponsePanel(), which sets the visibility of both views from it.
    m_rawBodyMode = r->responseBody && !r->responseBody->trimmed().isEmpty();
    m_column->addWidget(buildMainPanel(*r));
    // The first call finds no panel to replace and appends one at the end of the column, so its
    // place here, between the main and request panels, fixes where the path panel stands from then
    // on.
    rebuildPathPanel();
    m_column->addWidget(buildRequestPanel(*r));
    m_column->addWidget(buildResponsePanel(*r));
    // Takes up spare height, so that short panels stay at the top instead of spreading out.
    m_column->addStretch(1);
}

// Looks the route up on each call instead of keeping a pointer, since the project can change while
// the editor is open. Callers must handle null.
FakerRoute* FakerRouteEditor::route() const {
    return m_controller->findRoute(m_routeId);
}

// Runs the change on the current route and then touches the controller; if the route is gone,
// neither happens. The change runs before this returns, which is why the callers' lambdas may
// capture their locals by reference.
template <typename F> void FakerRouteEditor::edit(F change) {
    if (FakerRoute* r = route()) {
        change(*r);
        m_controller->touch();
    }
}

// Marks the field but does not stop the value from being stored. 199 and 600 get the message, 200
// and 599 do not. A missing code gets none either, as the callers then store a default.
void FakerRouteEditor::showCodeRange(AppTextField* field, std::optional<qint64> code) {
    // The server refuses what it cannot send as a final answer, 1xx included, and answers 500.
    const bool outside = code && (*code < 200 || *code > 599);
    field->setError(outside ? QStringLiteral("Код вне 200–599: сервер ответит 500") : QString());
}

QWidget* FakerRouteEditor::buildMainPanel(const FakerRoute& r) {
    auto* name =
        keyed(fakerui::field(QStringLiteral("Название"), QStringLiteral("Пользователь по id"), r.name),
              "faker_route_name");
    connect(name->edit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { edit([&](FakerRoute& route) { route.name = text; }); });
    QComboBox* method = nullptr;
    QWidget* methodBox =
        choice(QStringLiteral("faker_route_method"), QStringLiteral("Метод"), kMethods, r.method, &method);
    // activated comes from a user's choice and not from setCurrentIndex, so a method outside the
    // list is not overwritten just by opening the editor.
    connect(method, &QComboBox::activated, this, [this, method](int index) {
        const QString value = method->itemText(index);
        edit([&](FakerRoute& route) { route.method = value; });
    });
    auto* path =
        keyed(fakerui::field(QStringLiteral("Путь"), QStringLiteral("/user/{id}"), r.path, false, true),
              "faker_route_path");
    connect(path->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        // A blank path is stored as "/", while the input itself stays blank. Other text is stored
        // untrimmed, with any spaces around it.
        edit([&](FakerRoute& route) { route.path = text.trimmed().isEmpty() ? QStringLiteral("/") : text; });
        // Must follow the edit, because the parameter names are read from the stored path and not
        // from the text in the input.
        rebuildPathPanel();
    });
    auto* delay = keyed(
        fakerui::field(QStringLiteral("Задержка, мс"), QStringLiteral("0"), QString::number(r.delayMs), true),
        "faker_route_delay");
    // The response has a delay field of its own.
    delay->edit()->setAccessibleName(QStringLiteral("Задержка, мс (роут)"));
    connect(delay->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text that yields no number is stored as a delay of 0. The response delay differs: there
        // a blank stays unset.
        edit([&](FakerRoute& route) { route.delayMs = fakerui::digitsValue(text).value_or(0); });
    });
    AppSwitch* enabled = nullptr;
    QWidget* enabledRow =
        switchRow(&enabled, QStringLiteral("Роут включён"),
                  QStringLiteral("Выключенный роут не отвечает, но остаётся в проекте"), r.enabled);
    enabled->setObjectName(QStringLiteral("faker_route_enabled"));
    connect(enabled, &AppSwitch::toggled, this,
            [this](bool on) { edit([&](FakerRoute& route) { route.enabled = on; }); });
    return new AppPanelCard(QStringLiteral("Основное"),
                            QStringLiteral("Метод и путь роута. Параметры пути — в фигурных скобках."),
                            stack({new AppFormRow({{name, 2}, {methodBox, 1}}),
                                   new AppFormRow({{path, 2}, {delay, 1}}), enabledRow}));
}

// Makes a new panel with one row per path parameter and puts it in the old one's place. It runs on
// each change of the path text, so it stops early when the names and their order are unchanged:
// going from /user/{id} to /users/{id} rebuilds nothing. Use force when a rule changed but the
// names did not, as the type badges would otherwise be out of date.
void FakerRouteEditor::rebuildPathPanel(bool force) {
    const FakerRoute* r = route();
    if (!r) {
        return;
    }
    const QList<QString> names = r->pathParamNames();
    if (m_pathPanel && !force && names == m_pathNames) {
        return;
    }
    m_pathNames = names;
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const QString& name : names) {
        auto* row = new QWidget(rows);
        row->setObjectName(QStringLiteral("fakerPathParamRow"));
        row->setAccessibleName(name);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(
            new AppLabel(u'{' + name + u'}', AppFonts::code(13), &AppThemeContext::appTextPrimary, row), 1);
        // A parameter without a stored rule shows as "any", the same type editPathParam() starts
        // from. With several rules of one name the first counts, here and in the dialog.
        QString type = QStringLiteral("any");
        for (const FakerFieldRule& rule : r->pathParams) {
            if (rule.name == name) {
                type = rule.type;
                break;
            }
        }
        layout->addWidget(new FakerTypeBadge(type, row));
        auto* ruleButton = fakerui::button(QStringLiteral("Правило"), Kind::ghost, {}, row);
        ruleButton->setAccessibleName(QStringLiteral("Правило ") + name);
        // The name is captured by value, since the click comes long after the loop and its list
        // are gone.
        connect(ruleButton, &QPushButton::clicked, this, [this, name] { editPathParam(name); });
        layout->addWidget(ruleButton);
        column->addWidget(row);
    }
    auto* panel = new AppPanelCard(
        QStringLiteral("Параметры пути"),
        names.isEmpty() ? QStringLiteral("Параметров нет. Добавьте их в пути, например /user/{id}.")
                        : QStringLiteral("Значения приходят из URL и проверяются по правилам."),
        rows);
    panel->setObjectName(QStringLiteral("fakerPathPanel"));
    if (m_pathPanel) {
        // Nothing in the old panel has the focus while the path is typed; a button of it may be
        // running, so it goes later.
        delete m_column->replaceWidget(m_pathPanel, panel);
        // replaceWidget takes the old panel out of the layout but leaves it a child of the content
        // widget, so it would stay on screen until deleteLater takes effect. The layout item it
        // returns belongs to the caller, hence the delete.
        m_pathPanel->hide();
        m_pathPanel->deleteLater();
    } else {
        m_column->addWidget(panel);
    }
    m_pathPanel = panel;
}

// Opens the rule dialog for one parameter and returns without waiting for the answer. It starts
// from a copy of the stored rule, so nothing in the route changes until the dialog gives a rule
// back.
void FakerRouteEditor::editPathParam(const QString& name) {
    const FakerRoute* r = route();
    if (!r) {
        return;
    }
    FakerFieldRule rule(name, QStringLiteral("any"));
    // Applies to a new rule alone; a stored one found below replaces the whole object, with its
    // own required flag.
    rule.required = true;
    for (const FakerFieldRule& existing : r->pathParams) {
        if (existing.name == name) {
            rule = existing;
            break;
        }
    }
    // The lambda is a coroutine, so its inputs are parameters and not captures: the coroutine
    // frame keeps copies of parameters, while captures would die with the temporary lambda once
    // this statement ends.
    async::detach(
        [](QPointer<FakerRouteEditor> self, FakerFieldInputs start, QString param) -> QCoro::Task<> {
            auto edited = co_await showFakerFieldDialog(self, std::move(start));
            // The editor may have been destroyed while the dialog was open, which the QPointer
            // shows as null. No rule in the result means there is nothing to store.
            if (!self || !edited) {
                co_return;
            }
            // The list is searched again because the earlier pointer and position may no longer
            // hold after the wait. The match uses the name the dialog was opened for; if no rule
            // has it, the new one is appended.
            self->edit([&](FakerRoute& route) {
                for (FakerFieldRule& existing : route.pathParams) {
                    if (existing.name == param) {
                        existing = *edited;
                        return;
                    }
                }
                route.pathParams.append(*edited);
            });
            // The names are usually the same as before, so without force the panel would keep
            // showing the old type.
            self->rebuildPathPanel(true);
        }(this, {rule, FakerController::types(), true}, name));
}

// Builds the panel for what the server expects of a request. Each of the three rule lists hands
// its callback the full list, which replaces the route's list as a whole, so adding, changing and
// removing a rule need no separate handling here.
QWidget* FakerRouteEditor::buildRequestPanel(const FakerRoute& r) {
    using Rules = QList<FakerFieldRule>;
    auto* query = new FakerFieldList(
        FakerController::types(), QStringLiteral("Query-параметры"),
        QStringLiteral("Например, /users?page=2&limit=10"), r.queryArgs, QStringLiteral("Добавить параметр"),
        [this](Rules rules) { edit([&](FakerRoute& route) { route.queryArgs = rules; }); });
    query->setObjectName(QStringLiteral("fakerQueryArgs"));
    auto* headers =
        new FakerFieldList(FakerController::types(), QStringLiteral("Заголовки запроса"),
                           QStringLiteral("Проверка вида X-Api-Key или Authorization"), r.requestHeaders,
                           QStringLiteral("Добавить заголовок"), [this](Rules rules) {
                               edit([&](FakerRoute& route) { route.requestHeaders = rules; });
                           });
    headers->setObjectName(QStringLiteral("fakerRequestHeaders"));
    AppSwitch* required = nullptr;
    QWidget* requiredRow = switchRow(
        &required, QStringLiteral("Тело запроса обязательно"),
        QStringLiteral("Если включено, запрос без тела получит ошибку валидации"), r.requestRequired);
    connect(required, &AppSwitch::toggled, this,
            [this](bool on) { edit([&](FakerRoute& route) { route.requestRequired = on; }); });
    auto* fields = new FakerFieldList(FakerController::types(), QStringLiteral("Поля тела"),
                                      QStringLiteral("JSON-поля, которые клиент должен прислать"),
                                      r.requestFields, QStringLiteral("Добавить поле"), [this](Rules rules) {
                                          edit([&](FakerRoute& route) { route.requestFields = rules; });
                                      });
    fields->setObjectName(QStringLiteral("fakerRequestFields"));
    // The response panel has a button with the same visible text, so the accessible names have to
    // tell the two apart.
    fields->setAddAccessibleName(QStringLiteral("Добавить поле (тело запроса)"));
    auto* code = keyed(fakerui::field(QStringLiteral("Код"), {}, QString::number(r.validationCode), true),
                       "faker_validation_code");
    code->edit()->setAccessibleName(QStringLiteral("Код (ошибка валидации)"));
    // Checks the stored code at once, so a code out of range is marked when the editor opens and
    // not just after typing.
    showCodeRange(code, r.validationCode);
    connect(code->edit(), &QLineEdit::textChanged, this, [this, code](const QString& text) {
        const auto value = fakerui::digitsValue(text);
        showCodeRange(code, value);
        // An emptied field stores 400 but stays empty on screen. Numbers out of range are stored
        // too: on the way to 422, the 42 is saved and marked.
        edit([&](FakerRoute& route) { route.validationCode = value.value_or(400); });
    });
    auto* message = keyed(fakerui::field(QStringLiteral("Текст ошибки"), {}, r.validationMessage),
                          "faker_validation_message");
    connect(message->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        edit([&](FakerRoute& route) { route.validationMessage = text; });
    });
    return new AppPanelCard(
        QStringLiteral("Запрос"),
        QStringLiteral(
            "Что сервер ждёт от клиента. Обязательные поля и ограничения дают 400 со списком проблем."),
        stack({query, headers, requiredRow, fields,
               fakerui::sectionHeader(QStringLiteral("Ошибка валидации"),
                                      QStringLiteral("Код и текст, если запрос не прошёл проверку")),
               new AppFormRow({{code, 1}, {message, 2}})},
              18));
}

// Builds the response panel with both body views, the field list and the ready-made body, and
// shows one of them. It sets m_fieldsBox, m_rawBox and m_rawBody, which setRawBodyMode() uses
// without a null check, so that method may run only after this one.
QWidget* FakerRouteEditor::buildResponsePanel(const FakerRoute& r) {
    QComboBox* type = nullptr;
    QWidget* typeBox = choice(QStringLiteral("faker_response_type"), QStringLiteral("Тип"), kResponseTypes,
                              r.responseType, &type);
    connect(type, &QComboBox::activated, this, [this, type](int index) {
        const QString value = type->itemText(index);
        edit([&](FakerRoute& route) { route.responseType = value; });
    });
    auto* code = keyed(fakerui::field(QStringLiteral("Код"), {}, QString::number(r.responseCode), true),
                       "faker_response_code");
    code->edit()->setAccessibleName(QStringLiteral("Код (ответ)"));
    showCodeRange(code, r.responseCode);
    connect(code->edit(), &QLineEdit::textChanged, this, [this, code](const QString& text) {
        const auto value = fakerui::digitsValue(text);
        showCodeRange(code, value);
        edit([&](FakerRoute& route) { route.responseCode = value.value_or(200); });
    });
    auto* delay =
        keyed(fakerui::field(QStringLiteral("Задержка, мс"), QStringLiteral("по умолчанию"),
                             r.responseDelayMs ? QString::number(*r.responseDelayMs) : QString(), true),
              "faker_response_delay");
    delay->edit()->setAccessibleName(QStringLiteral("Задержка, мс (ответ)"));
    connect(delay->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        // Stored as an optional: a blank field leaves the delay unset, which is not the same as an
        // entered 0.
        edit([&](FakerRoute& route) { route.responseDelayMs = fakerui::digitsValue(text); });
    });
    auto* headers = new FakerHeadersEditor(r.responseHeaders, [this](OrderedStringMap map) {
        edit([&](FakerRoute& route) { route.responseHeaders = map; });
    });

    auto* fields = new FakerFieldList(
        FakerController::types(), QStringLiteral("Поля ответа"),
        QStringLiteral(
            "Например: id — integer (ссылка req.params.id), name — person.fullName, email — internet.email"),
        r.responseFields, QStringLiteral("Добавить поле"), [this](QList<FakerFieldRule> rules) {
            edit([&](FakerRoute& route) { route.responseFields = rules; });
        });
    fields->setObjectName(QStringLiteral("fakerResponseFields"));
    fields->setAddAccessibleName(QStringLiteral("Добавить поле (ответ)"));
    auto* toRaw = fakerui::button(QStringLiteral("Задать готовое тело"), Kind::ghost, AppIcons::notes);
    toRaw->setObjectName(QStringLiteral("fakerRawBodyOn"));
    // Changes the view alone. The route has no ready-made body until text is typed, so an editor
    // reopened before that starts in the fields view again.
    connect(toRaw, &QPushButton::clicked, this, [this] { setRawBodyMode(true); });
    auto* toRawRow = new QHBoxLayout;
    toRawRow->addWidget(toRaw);
    toRawRow->addStretch(1);
    m_fieldsBox = stack({fields});
    // The row has no parent until it is added here; the layout then takes it over and the button
    // becomes a child of m_fieldsBox.
    static_cast<QVBoxLayout*>(m_fieldsBox->layout())->addLayout(toRawRow);

    auto* rawHeader = new QHBoxLayout;
    rawHeader->addWidget(fakerui::title(QStringLiteral("Готовое тело ответа")), 1);
    auto* toFields = fakerui::button(QStringLiteral("Вернуться к полям"), Kind::ghost, AppIcons::close);
    toFields->setObjectName(QStringLiteral("fakerRawBodyOff"));
    connect(toFields, &QPushButton::clicked, this, [this] {
        // Going back discards the ready-made text for good, while the response field rules are
        // left as they were. The body is also reset explicitly, so that clearing it does not hang
        // on the text field's change signal.
        m_rawBody->setText(QString());
        edit([](FakerRoute& route) { route.responseBody.reset(); });
        setRawBodyMode(false);
    });
    rawHeader->addWidget(toFields);
    m_rawBody = new AppTextField({.kind = AppTextFieldKind::multiLine,
                                  .placeholder = QStringLiteral(R"({"ok": true, "id": "{req.params.id}"})"),
                                  .monospace = true,
                                  .maxLines = 8,
                                  .accessibleName = QStringLiteral("Готовое тело ответа")});
    m_rawBody->setObjectName(QStringLiteral("faker_response_body"));
    // Filled before textChanged is connected below, so loading the body does not count as an edit.
    m_rawBody->setText(r.responseBody.value_or(QString()));
    // Room for eight lines, the same number as maxLines, plus 16 pixels: a line spacing of 18
    // gives 8 * 18 + 16 = 160.
    m_rawBody->plainEdit()->setMinimumHeight(8 * m_rawBody->plainEdit()->fontMetrics().lineSpacing() + 16);
    connect(m_rawBody->plainEdit(), &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_rawBody->text();
        edit([&](FakerRoute& route) {
            // Blank text is stored as no body at all, matching the constructor's test for the
            // starting view. Other text keeps its outer whitespace. Emptying the field does not
            // switch the view back.
            route.responseBody = text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
        });
    });
    m_rawBox =
        stack({fakerui::muted(QStringLiteral("Имеет приоритет над полями. Можно подставлять {req.…}. Для "
                                             "JSON-ответа тело должно быть валидным JSON."),
                              nullptr, true),
               m_rawBody},
              8);
    // Index 0 puts the title and its button above the hint and the text field that stack() has
    // already added.
    static_cast<QVBoxLayout*>(m_rawBox->layout())->insertLayout(0, rawHeader);
    auto* panel = new AppPanelCard(
        QStringLiteral("Ответ"),
        QStringLiteral(
            "Что вернёт сервер. «Поля ответа» — конструктор JSON; либо можно задать готовое тело."),
        stack({new AppFormRow({{typeBox, 1}, {code, 1}, {delay, 1}}), headers, m_fieldsBox, m_rawBox}, 18));
    // Only once they are inside the panel: shown without a parent, a box is a window of its own,
    // which takes the activation (and with it the focus) from the program's window.
    m_fieldsBox->setVisible(!m_rawBodyMode);
    m_rawBox->setVisible(m_rawBodyMode);
    return panel;
}

// Switches the visible body view and leaves the route untouched; a caller that wants the body
// removed must do so itself, as the button back to the fields does.
void FakerRouteEditor::setRawBodyMode(bool on) {
    m_rawBodyMode = on;
    m_fieldsBox->setVisible(!on);
    m_rawBox->setVisible(on);
    // Runs after the box is made visible, so that the user can type the body straight away.
    if (on) {
        m_rawBody->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace velmora
