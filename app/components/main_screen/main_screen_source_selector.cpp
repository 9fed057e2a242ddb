/*
 * A button that shows the active log source and opens a menu to change it. setState() is the one
 * way in for data: painting, the size hint and the menu entries are all derived from the stored
 * state. A picked entry comes back as a string value to choose(), which translates it into one of
 * the callbacks. Picking does not alter the state here; the button shows another source only after
 * the next setState().
 */
#include "components/main_screen/main_screen_source_selector.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_action_menu.h"
#include "widgets/app_icon.h"
#include "widgets/app_progress_ring.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace velmora {

namespace {

// The menu's entries; each runs choose() with its value ("own", "collab:" and an id, "create",
// "join", "manage"), named "sourceMenu:" and the value.
QList<AppAction> entriesOf(const MainScreenSourceSelectorState& state,
                           const std::function<void(const QString&)>& choose) {
    // With selectedId 7 the entry "collab:7" is checked and "own" is not; with no selectedId it is
    // "own" that is checked.
    QList<AppAction> out;
    const auto entry = [&](const QString& value, const QString& title, const QString& subtitle, AppIcon icon,
                           std::optional<bool> checked) {
        // Both captures are copies, so an entry can still run after this function and its
        // arguments are gone.
        AppAction action{title, icon, [choose, value] { choose(value); }};
        action.subtitle = subtitle;
        action.checked = checked;
        action.objectName = QStringLiteral("sourceMenu:") + value;
        out.append(std::move(action));
    };
    entry(QStringLiteral("own"), QStringLiteral("Мой ключ"), QStringLiteral("личный поток событий"),
          AppIcons::key, !state.selectedId);
    for (const Collaboration& c : state.collaborations) {
        entry(QStringLiteral("collab:%1").arg(c.id), c.name,
              QStringLiteral("%1 участн. · ").arg(c.membersCount) +
                  (c.isOwner ? QStringLiteral("владелец") : QStringLiteral("участник")),
              AppIcons::group, state.selectedId == c.id);
    }
    out.append(AppAction::separator());
    // The remaining entries are commands, not sources, so they carry no checked state at all
    // rather than an unchecked one.
    entry(QStringLiteral("create"), QStringLiteral("Создать коллаборацию"), {}, AppIcons::add, std::nullopt);
    entry(QStringLiteral("join"), QStringLiteral("Присоединиться по ссылке"), {}, AppIcons::link,
          std::nullopt);
    entry(QStringLiteral("manage"), QStringLiteral("Управление коллаборациями"), {}, AppIcons::tune,
          std::nullopt);
    return out;
}

} // namespace

MainScreenSourceSelector::MainScreenSourceSelector(MainScreenSourceSelectorActions actions, QWidget* parent)
    : QAbstractButton(parent), m_actions(std::move(actions)), m_ring(new AppProgressRing(this, 14)) {
    setObjectName(QStringLiteral("sourceSelector"));
    setToolTip(QStringLiteral("Источник логов"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFont(AppFonts::text(13.5, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(maxWidth);
    // Shown only while the state is loading, when it takes the place of the arrow.
    m_ring->hide();
    connect(this, &QAbstractButton::clicked, this, &MainScreenSourceSelector::openMenu);
    // The ring is handed its colour and needs it again after a theme change; the button's own
    // colours are read at each paint.
    AppThemeContext::onThemeChanged(this, [this] {
        m_ring->setColor(AppThemeContext::appAccent());
        update();
    });
    m_ring->setColor(AppThemeContext::appAccent());
    // Name and accessible text must be right before the first setState(): the size hint measures
    // activeName, and a state equal to the stored one is skipped.
    m_state.activeName = QStringLiteral("Мой ключ");
    setAccessibleName(QStringLiteral("Источник логов: Мой ключ"));
}

void MainScreenSourceSelector::setState(const MainScreenSourceSelectorState& state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    setAccessibleName(QStringLiteral("Источник логов: ") + state.activeName);
    m_ring->setVisible(state.loading);
    // The name and the member count decide the width, so the layout has to ask for the size hint
    // again.
    updateGeometry();
    update();
}

QSize MainScreenSourceSelector::sizeHint() const {
    // Left inset 12, dot 8, gap 8, the name, gap 8, arrow 18, right inset 10; these must agree
    // with paintEvent(). A 60 px name gives 124, and a 10 px member count with its gap makes that
    // 142. Longer names are capped at maxWidth and elided when painted.
    int w = 12 + 8 + 8 + fontMetrics().horizontalAdvance(m_state.activeName) + 8 + 18 + 10;
    if (!m_state.ownActive) {
        w += fontMetrics().horizontalAdvance(QString::number(m_state.memberCount)) + 8;
    }
    return QSize(std::min(maxWidth, w), 40);
}

void MainScreenSourceSelector::resizeEvent(QResizeEvent*) {
    // Starts 2 px inside the 18 px slot that paintEvent() gives to the arrow.
    m_ring->move(width() - 10 - 16, (height() - m_ring->height()) / 2);
}

void MainScreenSourceSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The accent border stays while the menu is open, even if the button has lost the focus to it.
    const bool focused = hasFocus() || m_menuOpen;
    p.setPen(QPen(focused ? AppThemeContext::appAccent() : AppThemeContext::appBorder(), focused ? 1.5 : 1));
    p.setBrush(underMouse() ? AppThemeContext::appSurfaceHover() : AppThemeContext::appPanel());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    const QColor dot = m_state.ownActive ? AppThemeContext::appSuccess() : AppThemeContext::appAccent();
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QPointF(12 + 4, height() / 2.0), 4, 4);
    // The right limit for the text, moved left as pieces are placed: first the arrow with its
    // inset and a gap of 6, then the member count, drawn only for a collaboration. The name gets
    // what remains from x = 28. In the 142 px example that is 108, then 90, so 62 px for the 60 px
    // name.
    int right = width() - 10 - 18 - 6;
    if (!m_state.ownActive) {
        const QString count = QString::number(m_state.memberCount);
        const int cw = fontMetrics().horizontalAdvance(count);
        p.setPen(AppThemeContext::appAccent());
        p.setFont(font());
        p.drawText(QRect(right - cw, 0, cw, height()), Qt::AlignVCenter | Qt::AlignRight, count);
        right -= cw + 8;
    }
    // Clamped at 0, because a very narrow button would otherwise give the name a negative width.
    const QRect nameRect(12 + 8 + 8, 0, std::max(0, right - 28), height());
    p.setPen(AppThemeContext::appTextPrimary());
    p.setFont(font());
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_state.activeName, Qt::ElideRight, nameRect.width()));
    // While loading, the slot is left empty for the ring, a child widget that draws itself.
    if (!m_state.loading) {
        AppIcons::keyboardArrowDown.paint(p, QRectF(width() - 10 - 18, (height() - 18) / 2.0, 18, 18),
                                          AppThemeContext::appTextMuted());
    }
}

void MainScreenSourceSelector::keyPressEvent(QKeyEvent* event) {
    // Only the first press of a held Enter clicks here; its repeats go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MainScreenSourceSelector::openMenu() {
    // One menu at a time: the flag is set before showing and cleared by the closed callback or a
    // failed show.
    if (m_menuOpen) {
        return;
    }
    // The menu's callbacks may run after the button is destroyed; the guarded pointer is null then
    // and they do nothing.
    const QPointer<MainScreenSourceSelector> self(this);
    const auto choose = [self](const QString& value) {
        if (self) {
            self->choose(value);
        }
    };
    const auto closed = [self] {
        if (self) {
            self->m_menuOpen = false;
            self->update();
        }
    };
    AppMenuOptions menu;
    menu.name = QStringLiteral("Источник логов");
    menu.objectName = QStringLiteral("sourceMenu");
    menu.width = 300;
    // Open before the menu shows: an answer a test left waiting closes it at once.
    m_menuOpen = true;
    if (!showActionMenu(this, rect(), MenuSide::alignRight, entriesOf(m_state, choose), closed, menu)) {
        // Nothing was shown, so the flag is taken back here; left set, it would block every later
        // opening.
        m_menuOpen = false;
    }
    update();
}

void MainScreenSourceSelector::choose(const QString& value) {
    static const QString collabPrefix = QStringLiteral("collab:");
    auto run = [](const std::function<void()>& f) {
        if (f) {
            f();
        }
    };
    if (value == QLatin1String("create")) {
        run(m_actions.create);
    } else if (value == QLatin1String("join")) {
        run(m_actions.join);
    } else if (value == QLatin1String("manage")) {
        run(m_actions.manage);
    } else if (m_actions.selectSource) {
        // "collab:12" selects id 12. "own" leaves the id empty, which stands for the own key; so
        // does any other value that yields no number.
        std::optional<qint64> id;
        if (value.startsWith(collabPrefix)) {
            bool ok = false;
            const qint64 parsed = value.mid(collabPrefix.size()).toLongLong(&ok);
            if (ok) {
                id = parsed;
            }
        }
        m_actions.selectSource(id);
    }
}

} // namespace velmora
