/*
 * Builds the page that shows one request: a header, a summary card, the authorization, and a card
 * each for the headers, the path and query parameters, the body and the responses. The constructor
 * calls the build methods once, and they read the project, the request and the actions kept as
 * members. The widgets do not change the request themselves; they call entries bound from the
 * action groups, with a list position where a single list entry is meant. An entry can be empty,
 * so cards and tiles are given a tooltip text along with it.
 */
#include "screens/api_docs/api_docs_request_view.h"

#include "components/api_docs/api_docs_tiles.h"
#include "components/api_docs/api_docs_views.h"
#include "models/api_docs/api_docs_helpers.h"
#include "screens/api_docs/api_docs_body_editors.h"
#include "screens/api_docs/api_docs_entity_actions.h"
#include "screens/api_docs/api_docs_request_actions.h"
#include "screens/api_docs/api_docs_request_part_actions.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_combo_box.h"
#include "widgets/app_icon.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_switch.h"
#include "widgets/flow_layout.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

QPushButton* actionButton(const QString& text, AppButtonStyle::Kind kind, const std::function<void()>& action,
                          AppIcon icon = {}) {
    return makeApiDocsActionButton(text, kind, action, icon);
}

QLabel* mutedText(const QString& text) {
    return makeApiDocsText(text, AppFonts::smallBody(), AppThemeContext::appTextMuted());
}

using Part = ApiDocsRequestPart;
using Parts = ApiDocsRequestPartActions;

// The tooltip travels with the entry because the entry may be empty, and the card then has a text
// to explain it.
ApiDocsSectionCard::AddAction addOf(const ApiDocsBuilderActions& actions, Part part) {
    return {entryOf(actions.parts, &Parts::add, part), ApiDocsBuilderActions::notYetTooltip()};
}

// The index is fixed into both entries when the tile is built, so it is right only while the list
// keeps its order; after a change to the list the tiles must be built anew.
ApiDocsTileActions tileActions(const ApiDocsBuilderActions& actions, Part part, int index) {
    return {entryOf(actions.parts, &Parts::edit, part, index),
            entryOf(actions.parts, &Parts::remove, part, index), ApiDocsBuilderActions::notYetTooltip()};
}

// Adding an item to the layout makes the box its parent, so the box owns the items from here on
// and deletes them with itself.
QWidget* column(QList<QWidget*> items) {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* item : items) {
        layout->addWidget(item);
    }
    return box;
}

// The name serves both as object name and as selector of the style rule, so background and border
// apply to this frame and not to the widgets inside it. Two panels on the page should therefore
// not share a name. The frame becomes the owner of the content.
QWidget* panel(QWidget* content, const char* name) {
    auto* frame = new QFrame();
    frame->setObjectName(QString::fromLatin1(name));
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                             .arg(QString::fromLatin1(name), AppThemeContext::appPanel().name(),
                                  AppThemeContext::appBorder().name()));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(content);
    return frame;
}

} // namespace

// The members must be set before the first build call, since the build methods take their data
// from them. The order of the calls is the order on the page. Nothing here refreshes the widgets
// later: a changed request needs a new view. Only the first three parts get the compact flag; the
// others have a single layout.
ApiDocsRequestView::ApiDocsRequestView(const ApiDocumentationProject& project,
                                       const ApiRequestDefinition& request, bool compact,
                                       const ApiDocsBuilderActions& actions, Navigation navigation,
                                       QWidget* parent)
    : QWidget(parent), m_project(project), m_request(request), m_actions(actions),
      m_navigation(std::move(navigation)) {
    setObjectName(QStringLiteral("apiDocsRequestView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(buildHeader(compact));
    layout->addWidget(buildHeroCard(compact));
    layout->addWidget(buildAuthSection(compact));
    layout->addWidget(buildHeadersSection());
    layout->addWidget(buildPathParamsSection());
    layout->addWidget(buildQueryParamsSection());
    layout->addWidget(buildBodyFieldsSection());
    layout->addWidget(buildResponsesSection());
}

// The send button sits in the title row in the wide layout and on a line of its own in the compact
// one. Each case has to place it, because until then it has no parent and would be neither shown
// in the page nor freed with it.
QWidget* ApiDocsRequestView::buildHeader(bool compact) {
    auto* box = new QWidget();
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    auto* back = new AppIconAction(QStringLiteral("Назад к запросам коллекции"), AppIcons::arrowBack,
                                   m_navigation.backToRequests);
    // Where the focus lands when the request is opened.
    back->setObjectName(QStringLiteral("apiDocsBackToRequests"));
    row->addWidget(back);
    auto* title = makeApiDocsText(QStringLiteral("Просмотр запроса"), AppFonts::largeTitle(),
                                  AppThemeContext::appTextPrimary());
    title->setWordWrap(false);
    // The stretch of 1 gives the title the spare width, which pushes the buttons after it to the
    // right edge.
    row->addWidget(title, 1);
    // Held in a variable because it is used twice: as the action of the delete button and to tell
    // whether there is an action at all. The id is bound now, so the entry names this request even
    // if another one is selected later.
    const std::function<void()> remove =
        entryOf(m_actions.entities, &ApiDocsEntityActions::deleteRequest, m_request.id());
    auto* send = actionButton(compact ? QStringLiteral("Отправить запрос") : QStringLiteral("Отправить"),
                              AppButtonStyle::Kind::filled,
                              entryOf(m_actions.sending, &ApiDocsSendActions::sendRequest), AppIcons::send);
    send->setObjectName(QStringLiteral("sendRequestButton"));
    auto* del = new AppIconAction(QStringLiteral("Удалить запрос"), AppIcons::deleteOutline, remove, true);
    if (!remove) {
        // The reason is appended, not set in place of the text, so the tooltip still says what the
        // button is for.
        del->setToolTip(del->toolTip() + QStringLiteral(" — ") + ApiDocsBuilderActions::notYetTooltip());
    }
    if (!compact) {
        row->addWidget(send);
    }
    row->addWidget(del);
    // Until this call the row belongs to no widget; adding it to the outer layout makes the box
    // the parent of the widgets in the row.
    outer->addLayout(row);
    if (compact) {
        // Expanding lets the button fill the line, while Fixed keeps its height at the size hint.
        send->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        outer->addWidget(send);
    }
    return box;
}

// The widgets are made first and arranged afterwards, so both layouts share them. The compact one
// stacks badge and name, URL, description and buttons; the wide one sets badge, texts and buttons
// side by side. The chips come last in both.
QWidget* ApiDocsRequestView::buildHeroCard(bool compact) {
    auto* content = new QWidget();
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* name =
        makeApiDocsText(m_request.name(), AppFonts::text(22, QFont::Bold), AppThemeContext::appTextPrimary());
    name->setObjectName(QStringLiteral("requestName"));
    // A plain concatenation with no separator added: base host/api and path /users give
    // host/api/users. With an empty base URL the label shows the path alone.
    auto* url = makeApiDocsText(m_project.baseUrl() + m_request.path(), AppFonts::code(13.5),
                                AppThemeContext::appTextSecondary());
    url->setObjectName(QStringLiteral("requestUrl"));
    const auto kind = compact ? AppButtonStyle::Kind::outlined : AppButtonStyle::Kind::secondary;
    auto* buttons = new QWidget();
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(actionButton(QStringLiteral("Основное"), kind,
                                      entryOf(m_actions.entities, &ApiDocsEntityActions::editRequest)));
    QPushButton* project = actionButton(QStringLiteral("Проект"), kind,
                                        entryOf(m_actions.entities, &ApiDocsEntityActions::editProject));
    // The sidebar's "Проект" creates one; this one edits the request's project.
    project->setAccessibleName(QStringLiteral("Проект (настройки)"));
    buttonRow->addWidget(project);
    // Null when there is no description, so that neither layout gets an empty line with its
    // spacing. Both branches must test it before adding it.
    QLabel* description =
        m_request.description().isEmpty()
            ? nullptr
            : makeApiDocsText(m_request.description(), AppFonts::body(), AppThemeContext::appTextSecondary());
    if (compact) {
        auto* top = new QHBoxLayout();
        top->addWidget(makeApiDocsMethodBadge(m_request.method(), true));
        top->addWidget(name, 1);
        outer->addLayout(top);
        outer->addWidget(url);
        if (description) {
            outer->addWidget(description);
        }
        outer->addWidget(buttons);
    } else {
        auto* top = new QHBoxLayout();
        top->setSpacing(14);
        // Top alignment keeps the badge and the buttons level with the name when long texts make
        // the middle column taller.
        top->addWidget(makeApiDocsMethodBadge(m_request.method(), true), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        texts->addWidget(name);
        texts->addWidget(url);
        if (description) {
            texts->addWidget(description);
        }
        top->addLayout(texts, 1);
        top->addWidget(buttons, 0, Qt::AlignTop);
        outer->addLayout(top);
    }
    auto* chips = new QWidget();
    chips->setObjectName(QStringLiteral("heroChips"));
    auto* flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(new ApiDocsHeroInfoChip(
        QStringLiteral("Группа: ") + displayApiDocsGroupName(m_request.group(), normalizeApiDocsGroupName)));
    // Follows the same flag that picks the configuration previewed in buildAuthSection, so chip
    // and preview agree.
    flow->addWidget(new ApiDocsHeroInfoChip(m_request.useProjectAuth() ? QStringLiteral("Auth проекта")
                                                                       : QStringLiteral("Auth запроса")));
    flow->addWidget(
        new ApiDocsHeroInfoChip(QStringLiteral("Base URL: ") +
                                (m_project.baseUrl().isEmpty() ? QStringLiteral("-") : m_project.baseUrl())));
    outer->addWidget(chips);
    return panel(content, "apiDocsHeroCard");
}

// Tells which authorization is in force, offers both for editing and previews the active one. The
// two edit buttons do not depend on the switch, so the request's own settings can be prepared
// while those of the project are in use.
QWidget* ApiDocsRequestView::buildAuthSection(bool compact) {
    const bool useProject = m_request.useProjectAuth();
    auto* content = new QWidget();
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* texts =
        column({makeApiDocsText(QStringLiteral("Auth-блоки"), AppFonts::mediumTitle(),
                                AppThemeContext::appTextPrimary()),
                mutedText(useProject ? QStringLiteral("Запрос использует авторизацию проекта")
                                     : QStringLiteral("Запрос использует собственную авторизацию"))});
    auto* buttons = new QWidget();
    auto* flow = new FlowLayout(buttons, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(actionButton(QStringLiteral("Auth проекта"), AppButtonStyle::Kind::secondary,
                                 entryOf(m_actions.entities, &ApiDocsEntityActions::editProjectAuth)));
    flow->addWidget(actionButton(QStringLiteral("Auth запроса"), AppButtonStyle::Kind::secondary,
                                 entryOf(m_actions.entities, &ApiDocsEntityActions::editRequestAuth)));
    if (compact) {
        outer->addWidget(texts);
        outer->addWidget(buttons);
    } else {
        auto* top = new QHBoxLayout();
        top->addWidget(texts, 1);
        top->addWidget(buttons, 0, Qt::AlignTop);
        outer->addLayout(top);
    }
    auto* switchRow = new QHBoxLayout();
    auto* toggle = new AppSwitch();
    toggle->setObjectName(QStringLiteral("useProjectAuthSwitch"));
    toggle->setCheckable(true);
    // Set before the signal is connected: setChecked emits toggled when the state changes, so in
    // the other order merely building the view would store the flag again.
    toggle->setChecked(useProject);
    toggle->setAccessibleName(QStringLiteral("Использовать auth проекта"));
    if (m_actions.entities) {
        // The lambda captures the action group and not this view, and with the toggle as context
        // object the connection ends when the toggle is destroyed.
        connect(toggle, &AppSwitch::toggled, toggle,
                [entities = m_actions.entities](bool on) { entities->setUseProjectAuth(on); });
    } else {
        toggle->setEnabled(false);
        toggle->setToolTip(ApiDocsBuilderActions::notYetTooltip());
    }
    switchRow->addWidget(toggle);
    switchRow->addWidget(makeApiDocsText(QStringLiteral("Использовать auth проекта"), AppFonts::body(),
                                         AppThemeContext::appTextPrimary()),
                         1);
    outer->addLayout(switchRow);
    // Shows only the configuration in force: with the switch on, the request's own one is not seen
    // here even if it is filled in.
    outer->addWidget(new ApiDocsAuthPreview(useProject ? m_project.authConfig() : m_request.authConfig()));
    return panel(content, "apiDocsAuthCard");
}

// One tile per header, in list order. The loop index is the position that the edit and remove
// entries work with, so sorting or filtering the rows would need the original index kept for each.
QWidget* ApiDocsRequestView::buildHeadersSection() {
    QList<QWidget*> rows;
    for (int i = 0; i < m_request.headers().size(); ++i) {
        rows.append(
            new ApiDocsKeyValueTile(m_request.headers()[i], tileActions(m_actions, Part::headers, i)));
    }
    // Without this line a request with no headers would leave an empty column in the card.
    if (rows.isEmpty()) {
        rows.append(mutedText(QStringLiteral("Заголовки ещё не добавлены.")));
    }
    return new ApiDocsSectionCard(QStringLiteral("Headers"), QStringLiteral("Заголовки запроса"),
                                  addOf(m_actions, Part::headers), column(rows));
}

// The tile gets the path besides the parameter, as a path parameter stands for a segment of it.
// The index is again the position in the request's own list, not a position in the path.
QWidget* ApiDocsRequestView::buildPathParamsSection() {
    QList<QWidget*> rows;
    for (int i = 0; i < m_request.pathParams().size(); ++i) {
        rows.append(new ApiDocsPathParamTile(m_request.path(), m_request.pathParams()[i],
                                             tileActions(m_actions, Part::pathParams, i)));
    }
    if (rows.isEmpty()) {
        rows.append(mutedText(QStringLiteral("Параметры пути ещё не добавлены.")));
    }
    return new ApiDocsSectionCard(
        QStringLiteral("Path params"),
        QStringLiteral("Параметры, которые подставляются в конкретные сегменты URL"),
        addOf(m_actions, Part::pathParams), column(rows));
}

QWidget* ApiDocsRequestView::buildQueryParamsSection() {
    QList<QWidget*> rows;
    for (int i = 0; i < m_request.queryParams().size(); ++i) {
        // Query parameters and body fields share this tile; of() turns either kind of definition
        // into what the tile takes.
        rows.append(new ApiDocsFieldDefinitionTile(ApiDocsFieldDefinitionTile::of(m_request.queryParams()[i]),
                                                   tileActions(m_actions, Part::queryParams, i)));
    }
    if (rows.isEmpty()) {
        rows.append(mutedText(QStringLiteral("Поля ещё не добавлены.")));
    }
    return new ApiDocsSectionCard(QStringLiteral("Query params"), QStringLiteral("Параметры строки запроса"),
                                  addOf(m_actions, Part::queryParams), column(rows));
}

// Builds the rows from the top down: the mode picker, its help text, then what the mode needs.
// JSON shows a template and its fields, form data and URL-encoded bodies show fields, file and
// GraphQL bodies bring their own editors, and with no body or an unknown mode a note says that the
// body is off.
QWidget* ApiDocsRequestView::buildBodyFieldsSection() {
    const QString mode = m_request.bodyMode();
    QList<QWidget*> rows;
    auto* picker = new AppComboBox();
    picker->setObjectName(QStringLiteral("bodyModePicker"));
    picker->setAccessibleName(QStringLiteral("Тип тела запроса"));
    for (const QString& m : apiDocsBodyModes()) {
        // The label is what the user sees, the mode itself goes along as item data. The handler
        // below reads the data, so a label can change without touching what is stored.
        picker->addItem(apiDocsBodyModeLabel(m), m);
    }
    // indexOf gives -1 for a mode that is not in the list, and max turns that into 0, so the
    // picker shows the first entry instead of none. The cast is needed because std::max wants both
    // arguments of one type.
    const int stored = std::max(0, int(apiDocsBodyModes().indexOf(mode)));
    picker->setCurrentIndex(stored);
    if (m_actions.body) {
        // The picker shows the stored mode until the switch is stored (a question may come first
        // and be cancelled); a stored switch renders the view anew.
        connect(picker, &QComboBox::activated, picker, [picker, stored, body = m_actions.body](int index) {
            // activated is emitted for a choice made by the user and not for setCurrentIndex, so
            // putting the index back does not call this handler again.
            picker->setCurrentIndex(stored);
            // Reads the entry by the index of the signal, because the current one has just been
            // reset: with 0 stored and 2 chosen, the picker is back at 0 and the mode of entry 2
            // is passed on.
            body->setBodyMode(picker->itemData(index).toString());
        });
    } else {
        picker->setEnabled(false);
        picker->setToolTip(ApiDocsBuilderActions::notYetTooltip());
    }
    rows.append(makeApiDocsInfoBlock(QStringLiteral("Тип тела запроса"), picker));
    rows.append(mutedText(apiDocsBodyModeHelpText(mode)));
    if (mode == ApiBodyModes::Json) {
        // Trimmed only for the test: a body of blanks counts as no template, so the button offers
        // to set one and the block shows an empty object. A real template is displayed as it is
        // stored.
        const bool hasTemplate = !m_request.requestBody().trimmed().isEmpty();
        auto* head = new QHBoxLayout();
        auto* block = new QWidget();
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        head->addWidget(makeApiDocsText(QStringLiteral("JSON шаблон"), AppFonts::text(14, QFont::Bold),
                                        AppThemeContext::appTextPrimary()),
                        1);
        head->addWidget(actionButton(
            hasTemplate ? QStringLiteral("Обновить JSON") : QStringLiteral("Указать JSON"),
            AppButtonStyle::Kind::secondary, entryOf(m_actions.body, &ApiDocsBodyActions::editJsonTemplate)));
        blockColumn->addLayout(head);
        blockColumn->addWidget(
            new ApiDocsJsonCodeBlock(hasTemplate ? m_request.requestBody() : QStringLiteral("{\n  \n}"), 13));
        // The head row already carries a title next to the button, so the block is given an empty
        // one.
        rows.append(makeApiDocsInfoBlock(QString(), block));
    } else if (mode == ApiBodyModes::File) {
        rows.append(buildApiDocsFileBodyEditor(m_request, m_actions));
    } else if (mode == ApiBodyModes::GraphQl) {
        rows.append(buildApiDocsGraphqlBodyEditor(m_request, m_actions));
    }
    // A chain of its own and not a continuation of the one above, because JSON has to pass through
    // both: there for its template, here for its fields. File and GraphQL match neither branch and
    // get no field rows, even if the request still holds body fields.
    if (mode == ApiBodyModes::None || !ApiBodyModes::isKnown(mode)) {
        rows.append(mutedText(QStringLiteral("Для этого запроса тело отключено.")));
    } else if (mode != ApiBodyModes::File && mode != ApiBodyModes::GraphQl) {
        if (m_request.bodyFields().isEmpty()) {
            rows.append(mutedText(QStringLiteral("Поля тела ещё не добавлены для режима \"") +
                                  apiDocsBodyModeLabel(mode) + QStringLiteral("\".")));
        }
        // The index counts fields, not rows: the picker and the help text already stand in the
        // list, so a tile's position on the card is not its position in the request.
        for (int i = 0; i < m_request.bodyFields().size(); ++i) {
            rows.append(
                new ApiDocsFieldDefinitionTile(ApiDocsFieldDefinitionTile::of(m_request.bodyFields()[i]),
                                               tileActions(m_actions, Part::bodyFields, i)));
        }
    }
    // In a mode other than these three the card gets no add action at all, which differs from an
    // entry that is merely empty and comes with a tooltip.
    const bool addable =
        mode == ApiBodyModes::Json || mode == ApiBodyModes::FormData || mode == ApiBodyModes::UrlEncoded;
    return new ApiDocsSectionCard(QStringLiteral("Тело запроса"),
                                  QStringLiteral("Поля и формат тела запроса для экспорта в Postman/OpenAPI"),
                                  addable ? std::optional(addOf(m_actions, Part::bodyFields)) : std::nullopt,
                                  column(rows));
}

// Built like the headers section. A response is addressed by its position and not by its status
// code, so two responses with the same code stay separate tiles with separate actions.
QWidget* ApiDocsRequestView::buildResponsesSection() {
    QList<QWidget*> rows;
    for (int i = 0; i < m_request.responses().size(); ++i) {
        rows.append(
            new ApiDocsResponseTile(m_request.responses()[i], tileActions(m_actions, Part::responses, i)));
    }
    if (rows.isEmpty()) {
        rows.append(mutedText(QStringLiteral("Ответы ещё не добавлены.")));
    }
    return new ApiDocsSectionCard(QStringLiteral("Статусы ответов"),
                                  QStringLiteral("HTTP-коды и примеры ответов"),
                                  addOf(m_actions, Part::responses), column(rows));
}

} // namespace velmora
