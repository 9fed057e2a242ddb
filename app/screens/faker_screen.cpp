/*
 * Lays out the mock server screen and keeps it in step with the controller. A controller change
 * runs render(), which hands the header, sidebar and log a fresh state and ends in placeContent(),
 * where the choice between route list, editor and first-route guide is made. That choice rests on
 * the controller's selected route and on two flags kept here, m_narrow and m_showEditor, so code
 * that changes either flag has to call placeContent() afterwards. Crossing the layout threshold
 * also replaces the header, which is given its layout when it is built.
 */
#include "screens/faker_screen.h"

#include "components/faker/faker_header.h"
#include "components/faker/faker_help_dialogs.h"
#include "components/faker/faker_log_panel.h"
#include "components/faker/faker_route_editor.h"
#include "components/faker/faker_sidebar.h"
#include "components/faker/faker_ui.h"
#include "controllers/faker_controller.h"
#include "layout/responsive_context.h"
#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_focus.h"
#include "widgets/app_label.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora {

namespace {

using Kind = AppButtonStyle::Kind;

QWidget* iconTile() {
    auto* tile = new AppTintPanel(&AppThemeContext::appAccentSoft, {}, 10);
    tile->setFixedSize(40, 40);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new AppLabel(QString(QChar(AppIcons::bolt.codepoint())), QFont(AppIcon::fontFamily(), 22),
                               &AppThemeContext::appAccent, tile);
    glyph->setAlignment(Qt::AlignCenter);
    layout->addWidget(glyph);
    return tile;
}

// Eliding is switched off so that long text wraps onto further lines instead of being cut to one.
// The label has no parent yet; the layout it is added to supplies one.
AppLabel* paragraph(const QString& text, const QFont& font, AppLabel::ColorSource color) {
    auto* label = new AppLabel(text, font, std::move(color));
    label->setElided(false);
    label->setWordWrap(true);
    return label;
}

} // namespace

FakerScreen::FakerScreen(FakerController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("fakerSection"));
    setAccessibleName(QStringLiteral("Фейкер"));
    // Read before rebuildHeader(), which passes the flag to the header it creates.
    m_narrow = ResponsiveContext::of(this).isMobileLayout();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuildHeader();
    auto* main = new QWidget(this);
    auto* row = new QHBoxLayout(main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Both callbacks raise m_showEditor in the narrow layout alone. A route picked while the
    // window is wide therefore doesn't raise the flag, and shrinking the window then brings up the
    // list rather than the editor. The flag is set after addRoute(), so the explicit
    // placeContent() is needed to act on it.
    m_sidebar = new FakerSidebar(m_controller,
                                 {[this](std::optional<QString> groupId) {
                                      m_controller->addRoute(groupId);
                                      if (m_narrow) {
                                          m_showEditor = true;
                                      }
                                      placeContent();
                                  },
                                  [this] {
                                      if (m_narrow) {
                                          m_showEditor = true;
                                      }
                                      placeContent();
                                  }},
                                 main);
    row->addWidget(m_sidebar);
    m_right = new QWidget(main);
    m_rightColumn = new QVBoxLayout(m_right);
    m_rightColumn->setContentsMargins(0, 0, 0, 0);
    m_rightColumn->setSpacing(0);
    m_back = fakerui::button(QStringLiteral("К списку роутов"), Kind::ghost, AppIcons::arrowBack, m_right);
    m_back->setObjectName(QStringLiteral("fakerBack"));
    connect(m_back, &QPushButton::clicked, this, [this] {
        // Going back leaves the controller's selection alone. With the flag down, placeContent()
        // drops the editor and shows the list again.
        m_showEditor = false;
        placeContent();
    });
    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(8, 8, 8, 0);
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    m_rightColumn->addLayout(backRow);
    row->addWidget(m_right, 1);
    m_column->addWidget(main, 1);
    m_log = new FakerLogPanel(m_controller, this);
    m_column->addWidget(m_log);

    // Connected once the header, sidebar and log exist, because render() uses all three without a
    // null check.
    connect(m_controller, &FakerController::changed, this, &FakerScreen::render);
    connect(m_controller, &FakerController::loaded, this, [this] {
        m_header->fillPort();
        render();
    });
    // Started after the connections above, so a signal sent during loading is not missed. The
    // placeContent() that follows fills the screen without waiting for the load to end.
    async::detach(m_controller->initialize());
    placeContent();
}

FakerRouteEditor* FakerScreen::editor() const {
    return m_editor;
}

// Null while an editor is shown and in the narrow layout, where the list takes the guide's place.
QWidget* FakerScreen::onboarding() const {
    return m_onboarding;
}

// Puts a new header in the top row, either as the first one or in place of the current one. The
// layout flag is a constructor argument, so a change of layout needs a new widget.
void FakerScreen::rebuildHeader() {
    auto* header = new FakerHeader(
        m_controller, m_narrow, [this] { openHelp(); }, this);
    if (m_header) {
        // Carries over the port as it stands in the field, so text the user was typing survives
        // the swap.
        header->portEdit()->setText(m_header->portEdit()->text());
        // replaceWidget() returns the old layout item, which the caller owns, hence the delete.
        // The old header itself is not freed by this; it is hidden at once and goes when the event
        // loop gets to it.
        delete m_column->replaceWidget(m_header, header);
        m_header->hide();
        m_header->deleteLater();
    } else {
        m_column->insertWidget(0, header);
    }
    m_header = header;
}

void FakerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool narrow = ResponsiveContext::of(this).isMobileLayout();
    // Most resizes stay on one side of the threshold and must not rebuild anything. Past this
    // point m_narrow is updated first, since both calls below read it.
    if (narrow == m_narrow) {
        return;
    }
    m_narrow = narrow;
    rebuildHeader();
    placeContent();
}

void FakerScreen::render() {
    // Each part compares its state with the one it shows and redraws only on a difference.
    m_header->setState(FakerHeaderState::of(*m_controller));
    m_sidebar->setState(FakerSidebarState::of(*m_controller));
    m_log->setState(FakerLogPanelState::of(*m_controller));
    // Comes last because the change may have altered the selected route, and with it which pane
    // belongs on screen.
    placeContent();
}

// Wide shows the sidebar plus the editor, or plus the guide when no route is selected. Narrow
// shows one pane: the editor with its back button if a route is selected and m_showEditor is set,
// otherwise the sidebar. Repeated calls are cheap, as widgets that still fit are kept.
void FakerScreen::placeContent() {
    // An id counts only while the controller finds a route for it; otherwise the screen behaves as
    // if nothing were selected.
    const std::optional<QString> selected =
        m_controller->selectedRoute() ? m_controller->selectedRouteId() : std::nullopt;
    const bool editorShown = selected && (!m_narrow || m_showEditor);
    m_sidebar->setVisible(!m_narrow || !editorShown);
    m_sidebar->setFill(m_narrow);
    m_right->setVisible(!m_narrow || editorShown);
    m_back->setVisible(m_narrow && editorShown);

    // The editor survives controller changes as long as its route and layout stay the same, so its
    // fields keep their focus and cursor. Dereferencing selected is fine here because editorShown
    // implies that it has a value.
    const bool keepEditor = editorShown && m_editor && m_editor->routeId() == *selected &&
                            m_editor->property("compact").toBool() == m_narrow;
    if (!keepEditor && m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
        // deleteLater() leaves the object alive for now, so the QPointer would still be set.
        // Clearing it by hand lets the next block create the replacement in this same call.
        m_editor = nullptr;
    }
    if (editorShown && !m_editor) {
        m_editor = new FakerRouteEditor(m_controller, *selected, m_narrow, m_right);
        // Remembers the layout the editor was built for; the keepEditor test above reads it on
        // later calls.
        m_editor->setProperty("compact", m_narrow);
        m_rightColumn->addWidget(m_editor, 1);
    }
    const bool onboardingShown = !editorShown && !m_narrow;
    if (!onboardingShown && m_onboarding) {
        m_onboarding->hide();
        m_onboarding->deleteLater();
        m_onboarding = nullptr;
    }
    if (onboardingShown && !m_onboarding) {
        m_onboarding = buildOnboarding();
        m_rightColumn->addWidget(m_onboarding, 1);
    }
    // Parts made later (the editor, the header) would come last in the Tab order.
    AppFocus::orderTabsAsLaidOut(this);
}

// Builds the guide without a parent; placeContent() adds it to the right column, which takes it
// over.
QWidget* FakerScreen::buildOnboarding() {
    auto* content = new QWidget;
    content->setMaximumWidth(560);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(16);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(iconTile());
    titleRow->addWidget(paragraph(QStringLiteral("Соберите первый фейковый роут"), AppFonts::largeTitle(),
                                  &AppThemeContext::appTextPrimary),
                        1);
    column->addLayout(titleRow);
    column->addWidget(paragraph(
        QStringLiteral(
            "Роут — это метод, путь и набор полей ответа. Выберите роут слева (или создайте), заполните "
            "метод и "
            "путь, затем добавьте поля ответа — значения сгенерируются сами. Поля запроса и ссылки вида "
            "req.params.id позволяют повторять данные клиента."),
        AppFonts::body(), &AppThemeContext::appTextSecondary));
    auto* quick = new AppTintPanel(&AppThemeContext::appPanel, &AppThemeContext::appBorder, 10);
    auto* quickColumn = new QVBoxLayout(quick);
    quickColumn->setContentsMargins(16, 12, 16, 14);
    quickColumn->setSpacing(6);
    quickColumn->addWidget(fakerui::title(QStringLiteral("Быстрый старт"), quick));
    quickColumn->addWidget(paragraph(QStringLiteral("1. «+ Группа» — папка для роутов (как коллекция).\n"
                                                    "2. «+ Роут» — метод и путь, например GET /user/{id}.\n"
                                                    "3. В блоке «Ответ» добавьте поля и выберите типы.\n"
                                                    "4. Укажите порт и нажмите «Запустить»."),
                                     AppFonts::smallBody(), &AppThemeContext::appTextSecondary));
    column->addWidget(quick);
    auto* actions = new QWidget;
    auto* flow = new FlowLayout(actions, 8);
    auto* create = fakerui::button(QStringLiteral("Создать роут"), Kind::primary, AppIcons::add);
    create->setObjectName(QStringLiteral("fakerCreateRoute"));
    // No flag or placement is needed here, unlike in the sidebar's callbacks: the guide exists
    // only in the wide layout, where m_showEditor plays no part.
    connect(create, &QPushButton::clicked, this,
            [this] { m_controller->addRoute(m_controller->currentGroupId()); });
    auto* example = fakerui::button(QStringLiteral("Пример"), Kind::secondary, AppIcons::menuBook);
    example->setObjectName(QStringLiteral("fakerOnboardingExample"));
    // The sidebar beside it has its own "Пример".
    example->setAccessibleName(QStringLiteral("Пример (начало работы)"));
    connect(example, &QPushButton::clicked, this, &FakerScreen::openExample);
    auto* how = fakerui::button(QStringLiteral("Как это работает"), Kind::ghost, AppIcons::helpOutline);
    how->setObjectName(QStringLiteral("fakerOnboardingHelp"));
    connect(how, &QPushButton::clicked, this, &FakerScreen::openHelp);
    flow->addWidget(create);
    flow->addWidget(example);
    flow->addWidget(how);
    column->addWidget(actions);
    column->addStretch(1);

    auto* centred = new QWidget;
    auto* centre = new QHBoxLayout(centred);
    centre->setContentsMargins(24, 0, 24, 0);
    centre->addStretch(1);
    // The 100 to 1 stretch gives the guide nearly all the width until it reaches its maximum of
    // 560, and the side stretches share the rest. In an 800 pixel viewport the margins leave 752,
    // so about 96 remain on each side.
    centre->addWidget(content, 100);
    centre->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fakerOnboarding"));
    scroll->setAccessibleName(QStringLiteral("Соберите первый фейковый роут"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centred);
    return scroll;
}

// The dialog runs as a detached task, so the click handler returns without waiting for it.
void FakerScreen::openHelp() {
    async::detach(showFakerHelpDialog(this));
}

void FakerScreen::openExample() {
    async::detach(showFakerExampleDialog(this));
}

} // namespace velmora
