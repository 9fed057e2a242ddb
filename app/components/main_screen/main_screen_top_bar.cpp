/*
 * Builds the main window's top bar and keeps its tabs, profile chip and action buttons in step
 * with one state. Data flows one way: setState() stores the new state and apply() pushes it into
 * the children, while clicks only run callbacks. A clicked tab therefore does not select itself;
 * it waits for a state with another current section. The bar also paints the panel behind all the
 * children, including the box around the tabs.
 */
#include "components/main_screen/main_screen_top_bar.h"

#include "components/main_screen/main_screen_toolbar_action.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_accessible.h"
#include "widgets/app_label.h"
#include "widgets/theme_toggle.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace velmora {

namespace {

// Room around the panel for its shadow.
const QMargins kShadowRoom(12, 8, 12, 14);

// Shared by the profile chip and the connection button, so both show the same colour for the same
// state.
QColor statusColor(bool connected) {
    return connected ? AppThemeContext::appSuccess() : AppThemeContext::appDanger();
}

QColor blend(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// ---- PulsingDot ----

PulsingDot::PulsingDot(std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)) {
    setFixedSize(sizeHint());
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void PulsingDot::setColorSource(std::function<QColor()> color) {
    m_color = std::move(color);
    update();
}

void PulsingDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    const QPointF centre = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    // The translucent halo goes first, so that the solid dot lies on top of it.
    p.setBrush(withAlpha(c, 0.25));
    p.drawEllipse(centre, 6.5, 6.5);
    p.setBrush(c);
    p.drawEllipse(centre, 4, 4);
}

// ---- SectionTab ----

SectionTab::SectionTab(const QString& label, AppIcon icon, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_animation(new QVariantAnimation(this)) {
    // Before anything asks what the tab is: the answer is kept.
    AppAccessible::markPageTab(this);
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFont(AppFonts::text(13.5, QFont::Medium));
    m_animation->setDuration(160);
    // m_fill runs from 0 (not selected) to 1 (selected), and paintEvent() derives the fill,
    // border, icon and text colours from it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fill = v.toReal();
        update();
    });
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void SectionTab::setSelected(bool selected) {
    // The checked state is what assistive technology reads as "selected".
    setChecked(selected);
    // The checked state is set before this test on purpose: a click can flip it while the
    // selection stays the same, and it must be put right even then. The rest is needed only for a
    // real change.
    if (m_selected == selected) {
        return;
    }
    m_selected = selected;
    QAccessible::State changed;
    // The flag names which state changed, not its new value; that is read from the checked state,
    // which is why it is set first.
    changed.selected = true;
    QAccessibleStateChangeEvent notice(this, changed);
    QAccessible::updateAccessibility(&notice);
    setFont(AppFonts::text(13.5, selected ? QFont::DemiBold : QFont::Medium));
    m_animation->stop();
    // Starts from the present fill, so a change of mind midway does not jump: a tab at 0.4 that is
    // deselected fades from 0.4 to 0.
    m_animation->setStartValue(m_fill);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    if (isVisible()) {
        m_animation->start();
    } else {
        // A hidden tab takes the final value at once, so it does not play a fade when it first
        // appears.
        m_fill = selected ? 1.0 : 0.0;
    }
    // The selected font is heavier and so wider, which changes the size hint.
    updateGeometry();
}

QSize SectionTab::sizeHint() const {
    // Inset 14, icon 18, gap 8, the label, inset 14, the same steps as in paintEvent(): a 50 px
    // label gives 104.
    return QSize(fontMetrics().horizontalAdvance(text()) + 14 + 18 + 8 + 14, 36);
}

void SectionTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The fill serves as the alpha, so a tab at rest without selection shows neither background
    // nor border.
    QColor fill = withAlpha(AppThemeContext::appPanel(), m_fill);
    // Hover replaces the fading fill, but not on the selected tab.
    if (!m_selected && underMouse()) {
        fill = AppThemeContext::appSurfaceHover();
    }
    const QColor border = withAlpha(AppThemeContext::appBorder(), m_fill);
    p.setPen(hasFocus() ? QPen(AppThemeContext::appAccent(), 1.5) : QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 9, 9);
    const QColor iconColor = blend(AppThemeContext::appTextMuted(), AppThemeContext::appAccent(), m_fill);
    const QColor textColor =
        blend(AppThemeContext::appTextMuted(), AppThemeContext::appTextPrimary(), m_fill);
    m_icon.paint(p, QRectF(14, (height() - 18) / 2.0, 18, 18), iconColor);
    p.setPen(textColor);
    p.setFont(font());
    p.drawText(rect().adjusted(14 + 18 + 8, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- ProfileChip ----

ProfileChip::ProfileChip(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFont(AppFonts::text(13.5, QFont::DemiBold));
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void ProfileChip::setState(const QString& username, bool connected) {
    // The accessible name is empty until the first call, so that call goes through even when its
    // values equal the initial ones; without this test the texts could stay unset.
    if (username == m_username && connected == m_connected && !accessibleName().isEmpty()) {
        return;
    }
    m_username = username;
    m_connected = connected;
    setText(username);
    setToolTip(connected ? QStringLiteral("Подключено") : QStringLiteral("Нет соединения"));
    setAccessibleName(QStringLiteral("Профиль ") + username + QStringLiteral(", ") +
                      (connected ? QStringLiteral("подключено") : QStringLiteral("нет соединения")));
    updateGeometry();
    update();
}

QSize ProfileChip::sizeHint() const {
    // Inset 12, halo 14, gap 8, the name and 18 at the right. paintEvent() keeps only 14 there, so
    // the name has 4 px to spare: 100 px of text gives a chip of 152 and a text area of 104. A 300
    // px name is capped at 240, leaving 192, and is elided.
    return QSize(std::min(240, 12 + 14 + 8 + fontMetrics().horizontalAdvance(m_username) + 18), 40);
}

void ProfileChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(
        QPen(hasFocus() ? AppThemeContext::appAccent() : AppThemeContext::appBorder(), hasFocus() ? 1.5 : 1));
    p.setBrush(underMouse() ? AppThemeContext::appSurfaceHover() : AppThemeContext::appPanelAlt());
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(r, height() / 2.0, height() / 2.0);
    const QColor dot = statusColor(m_connected);
    // The middle of the 14 px halo slot that begins after the left inset.
    const QPointF centre(12 + 7, height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(dot, 0.25));
    p.drawEllipse(centre, 6.5, 6.5);
    p.setBrush(dot);
    p.drawEllipse(centre, 4, 4);
    p.setPen(AppThemeContext::appTextPrimary());
    p.setFont(font());
    const QRect textRect = rect().adjusted(12 + 14 + 8, 0, -14, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_username, Qt::ElideRight, textRect.width()));
}

// ---- MainScreenTopBar ----

MainScreenTopBar::MainScreenTopBar(MainScreenTopBarActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("mainScreenTopBar"));
    auto* row = new QHBoxLayout(this);
    // The shadow's room is added to the padding, so the contents are inset from the painted panel
    // and not from the widget: at the left 12 + 16 = 28.
    row->setContentsMargins(kShadowRoom + QMargins(16, 10, 10, 10));
    row->setSpacing(8);

    auto* logo = new AppLabel(QStringLiteral("{..Velmora..}"), AppFonts::code(17, QFont::DemiBold),
                              &AppThemeContext::appTextPrimary);
    logo->setObjectName(QStringLiteral("mainScreenLogo"));
    row->addWidget(logo);
    row->addSpacing(18);

    // The tabs sit in a bordered panel of their own.
    auto* tabs = new QWidget();
    tabs->setObjectName(QStringLiteral("sectionTabs"));
    // The box around the tabs is painted by the bar's paintEvent(), behind this widget.
    tabs->setAttribute(Qt::WA_StyledBackground, false);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    const std::array<std::pair<QString, AppIcon>, 3> labels{{
        {QStringLiteral("Логи"), AppIcons::terminal},
        {QStringLiteral("API Конструктор"), AppIcons::api},
        {QStringLiteral("Фейкер"), AppIcons::bolt},
    }};
    // The same index picks the label, the section and the slot in m_tabs, so the labels must stay
    // in the order of kMainSections.
    for (size_t i = 0; i < labels.size(); ++i) {
        auto* tab = new SectionTab(labels[i].first, labels[i].second, tabs);
        const MainSection section = kMainSections[i];
        // A checkable button has already flipped its check when clicked arrives, so the handler
        // first puts it back to match the current state and then passes the request on.
        connect(tab, &QAbstractButton::clicked, this, [this, tab, section] {
            // The checked state follows the controller, not the click.
            tab->setChecked(m_state.current == section);
            if (m_actions.selectSection) {
                m_actions.selectSection(section);
            }
        });
        tabRow->addWidget(tab);
        m_tabs[i] = tab;
    }
    row->addWidget(tabs);
    row->addStretch(1);

    m_profile = new ProfileChip();
    m_profile->setObjectName(QStringLiteral("profileChip"));
    // The chip stays enabled without an openProfile callback; a click then does nothing.
    connect(m_profile, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openProfile) {
            m_actions.openProfile();
        }
    });
    row->addWidget(m_profile);

    // The callback is handed over directly, so an empty one leaves the button disabled.
    m_docs = new MainScreenToolbarAction(AppIcons::openInBrowser, &AppThemeContext::appTextSecondary,
                                         QStringLiteral("Открыть документацию"), m_actions.openDocs);
    m_docs->setObjectName(QStringLiteral("docsAction"));
    // Has no colour source yet; apply() at the end of the constructor supplies it.
    m_connection = new MainScreenToolbarAction(
        AppIcons::monitorHeart, {}, QStringLiteral("Статус соединения"), m_actions.openConnectionStatus);
    m_connection->setObjectName(QStringLiteral("connectionAction"));
    m_update = new MainScreenToolbarAction(AppIcons::systemUpdate, &AppThemeContext::appTextSecondary,
                                           QStringLiteral("Обновления приложения"), m_actions.openUpdates);
    m_update->setObjectName(QStringLiteral("updateAction"));
    m_theme = new ThemeToggle();
    m_theme->setObjectName(QStringLiteral("themeToggle"));
    // The casts give the list a single element type, which the range loop needs.
    for (QWidget* w : {static_cast<QWidget*>(m_docs), static_cast<QWidget*>(m_connection),
                       static_cast<QWidget*>(m_update), static_cast<QWidget*>(m_theme)}) {
        row->addWidget(w);
    }
    AppThemeContext::onThemeChanged(this, [this] { update(); });
    // The initial state has to be pushed once by hand, since setState() skips a state equal to the
    // stored one.
    apply(true);
}

void MainScreenTopBar::setState(const MainScreenTopBarState& state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    apply(false);
}

void MainScreenTopBar::apply(bool force) {
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setSelected(kMainSections[i] == m_state.current);
    }
    // Without a username the chip is hidden and keeps its last contents, as there is no name to
    // give it.
    m_profile->setVisible(m_state.username.has_value());
    if (m_state.username) {
        m_profile->setState(*m_state.username, m_state.connected);
    }
    const bool connected = m_state.connected;
    // Captures the flag by value and picks the colour when called, so the icon follows both the
    // connection and the theme. A lost connection also highlights the button.
    m_connection->setIconColor([connected] { return statusColor(connected); });
    m_connection->setHighlighted(!connected);
    if (m_state.checkingUpdates) {
        m_update->setIcon(AppIcons::sync);
        m_update->setTooltipText(QStringLiteral("Проверяем обновления…"));
        // Taking the action away disables the button during the check, so it cannot be pressed.
        m_update->setAction({});
    } else if (force || !m_update->isEnabled()) {
        // A disabled button here means that a check was being shown, so its icon, tooltip and
        // action are restored. An enabled one already has them and is left alone on other state
        // changes.
        m_update->setIcon(AppIcons::systemUpdate);
        m_update->setTooltipText(QStringLiteral("Обновления приложения"));
        m_update->setAction(m_actions.openUpdates);
    }
}

void MainScreenTopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The panel is smaller than the widget by the shadow's room, as painting outside the widget
    // would be clipped.
    const QRectF panel = QRectF(rect().marginsRemoved(kShadowRoom));
    PanelOptions options;
    options.elevated = true;
    paintBoxDecoration(p, panel, AppThemeContext::panelDecoration(16, options));
    // The tab panel's border.
    if (QWidget* tabs = m_tabs[0]->parentWidget()) {
        // The tabs widget is a direct child of the bar, so its geometry is already in the bar's
        // coordinates. The box must be drawn after the panel, which would cover it; the tabs
        // themselves are painted later, on top.
        const QRectF t = QRectF(tabs->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(AppThemeContext::appBorder(), 1));
        p.setBrush(AppThemeContext::appPanelAlt());
        p.drawRoundedRect(t, 12, 12);
    }
}

} // namespace velmora
