/*
 * Shows a pop-up list of actions over the window and runs the one that is chosen. AppActionMenu
 * holds the entries and an open flag; open() hands a copy of the entries to showActionMenu, which
 * has showModal build a card of rows and dividers. A click on a row completes the modal with that
 * entry's index, and a detached coroutine waiting for the index calls closed first and the entry's
 * action second. The button is therefore back in its closed state by the time an action runs.
 */
#include "widgets/app_action_menu.h"

#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_accessible.h"
#include "widgets/app_modal.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// One entry. In a choice (a menu with check marks) rows are a little taller and the icons muted.
class MenuRow : public QAbstractButton {
public:
    MenuRow(const AppAction& entry, bool choice, QWidget* parent)
        : QAbstractButton(parent), m_entry(entry), m_choice(choice) {
        // Comes ahead of setText, setAccessibleName and setChecked, since these can raise
        // accessibility events that already ask what the row is.
        AppAccessible::markMenuEntry(this);
        setText(entry.label);
        setAccessibleName(entry.subtitle.isEmpty() ? entry.label
                                                   : entry.label + QStringLiteral(", ") + entry.subtitle);
        if (!entry.objectName.isEmpty()) {
            setObjectName(entry.objectName);
        }
        // Three states: no value leaves a plain entry, false makes a checkable row with an empty
        // ring, true a checked one.
        if (entry.checked) {
            setCheckable(true);
            setChecked(*entry.checked);
        }
        // A disabled button emits no clicked, so a row without an action can't complete the list.
        setEnabled(static_cast<bool>(entry.action));
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(AppFonts::text(13.5, entry.checked.value_or(false) ? QFont::DemiBold : QFont::Medium));
    }

    QSize sizeHint() const override {
        // A subtitle decides the height before the choice does: 50 with one, else 40 in a choice
        // and 38 in a plain menu. The width counts only the label: a label 100 wide with a mark
        // asks for 100 + 58 + 26 = 184, and a longer subtitle is elided when painted.
        const int height = !m_entry.subtitle.isEmpty() ? 50 : m_choice ? 40 : 38;
        return QSize(fontMetrics().horizontalAdvance(text()) + 18 + 10 + 12 + 18 + markWidth(), height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (underMouse() || hasFocus())) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppThemeContext::appSurfaceHover());
            p.drawRoundedRect(rect(), 8, 8);
        }
        // Painting reads the entry, not isChecked(): a click toggles the checkable button, but the
        // mark drawn stays the one the caller gave.
        const bool checkedEntry = m_entry.checked.value_or(false);
        const QColor accent = AppThemeContext::appAccent();
        QColor color = m_entry.danger ? AppThemeContext::appDanger() : AppThemeContext::appTextPrimary();
        // The first match wins: danger, then checked, then the muted tone of a choice. The
        // disabled colour below replaces all of them, danger included.
        QColor iconColor = m_entry.danger ? AppThemeContext::appDanger()
                           : checkedEntry ? accent
                           : m_choice     ? AppThemeContext::appTextMuted()
                                          : AppThemeContext::appTextSecondary();
        if (!isEnabled()) {
            color = withAlpha(AppThemeContext::appTextMuted(), 0.7);
            iconColor = color;
        }
        m_entry.icon.paint(p, QRectF(12, (height() - 18) / 2.0, 18, 18), iconColor);
        // Leaves 40 at the left for padding, icon and gap, and 12 plus the mark's share at the
        // right. A marked row 200 wide gives its text 200 - 40 - 38 = 122.
        const QRect textRect = rect().adjusted(12 + 18 + 10, 0, -12 - markWidth(), 0);
        const QFontMetrics tm(font());
        p.setPen(color);
        p.setFont(font());
        if (m_entry.subtitle.isEmpty()) {
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                       tm.elidedText(text(), Qt::ElideRight, textRect.width()));
        } else {
            const QFont subFont = AppFonts::text(11.5);
            const QFontMetrics sm(subFont);
            // Centres both lines as one block with 2 between them: in a row of 50 with lines of 18
            // and 15, top is (50 - 35) / 2 = 7.
            const int top = (height() - tm.height() - sm.height() - 2) / 2;
            p.drawText(QRect(textRect.left(), top, textRect.width(), tm.height()), Qt::AlignLeft,
                       tm.elidedText(text(), Qt::ElideRight, textRect.width()));
            p.setFont(subFont);
            p.setPen(AppThemeContext::appTextMuted());
            p.drawText(QRect(textRect.left(), top + tm.height() + 2, textRect.width(), sm.height()),
                       Qt::AlignLeft, sm.elidedText(m_entry.subtitle, Qt::ElideRight, textRect.width()));
        }
        if (m_entry.checked) {
            // In a row 200 wide the mark starts at 170 and the text ends at 162, which leaves the
            // 8 that markWidth() adds as a gap.
            const QRectF mark(width() - 12 - 18, (height() - 18) / 2.0, 18, 18);
            if (checkedEntry) {
                AppIcons::checkCircle.paint(p, mark, accent);
            } else {
                AppIcons::radioButtonUnchecked.paint(p, mark, AppThemeContext::appBorder());
            }
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Enter chooses the row just as a click does; other keys, Space among them, keep the base
        // class's handling.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    // Shared by sizeHint() and paintEvent() so that the room asked for and the room kept free
    // agree. It goes by the single entry: an unmarked entry in a choice uses the full width for
    // its text.
    int markWidth() const { return m_entry.checked ? 18 + 8 : 0; }

    AppAction m_entry;
    bool m_choice;
};

// The thin line between groups of entries.
class Divider : public QWidget {
public:
    // Nine high with the line at 4, so there are 4 free pixels above and below it.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(8, 4, width() - 16, 1), AppThemeContext::appBorder());
    }
};

// The panel under the rows, which paints its own background. Down and Up move the focus along the
// chain as Tab and Backtab do, so disabled rows and dividers are passed over.
class MenuCard : public QWidget {
public:
    explicit MenuCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintBoxDecoration(p, QRectF(rect()), AppThemeContext::panelDecoration(12));
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Down) {
            focusNextChild();
        } else if (event->key() == Qt::Key_Up) {
            focusPreviousChild();
        } else {
            QWidget::keyPressEvent(event);
        }
    }
};

} // namespace

AppActionMenu::AppActionMenu(QList<AppAction> actions, const QString& tooltip, AppIcon icon, QWidget* parent)
    : AppIconAction(tooltip, icon, {}, false, false, 18, parent) {
    setAction([this] { open(); });
    setActions(std::move(actions));
}

// Replaces the entries and shows or hides the button to match. A list already open keeps the copy
// it was built from. A button hidden by its owner is shown again here if it has a parent and some
// entry has an action.
void AppActionMenu::setActions(QList<AppAction> actions) {
    m_actions = std::move(actions);
    // Hidden it takes no space; shown again only inside a parent (never as a window of its own).
    if (!hasEnabledEntry()) {
        hide();
    } else if (isHidden() && parentWidget()) {
        show();
    }
    // sizeHint() switches between nothing and the base's size with the entries, so the surrounding
    // layout has to ask again.
    updateGeometry();
}

bool AppActionMenu::hasEnabledEntry() const {
    // Entries from separator() carry no action, so a list of nothing but those counts as empty, as
    // does a list with no entries.
    return std::any_of(m_actions.begin(), m_actions.end(), [](const AppAction& a) { return bool(a.action); });
}

QSize AppActionMenu::sizeHint() const {
    return hasEnabledEntry() ? AppIconAction::sizeHint() : QSize(0, 0);
}

void AppActionMenu::open() {
    // A second call while the list is open does nothing, so one button never has two lists.
    if (m_open || !hasEnabledEntry()) {
        return;
    }
    QPointer<AppActionMenu> self(this);
    // Open before the list shows: an answer a test left waiting closes it at once.
    m_open = true;
    setActive(true);
    // The list is called what its button is called.
    const bool shown = showActionMenu(this, rect(), MenuSide::alignRight, m_actions,
                                      [self] {
                                          // The button may be destroyed before its list closes;
                                          // the guarded pointer is then null and there is no state
                                          // left to reset.
                                          if (self) {
                                              self->m_open = false;
                                              self->setActive(false);
                                          }
                                      },
                                      {.name = accessibleName().isEmpty() ? toolTip() : accessibleName()});
    // Without an overlay host the closed callback is never run, so the open state is undone here.
    if (!shown) {
        m_open = false;
        setActive(false);
    }
}

bool showActionMenu(QWidget* from, const QRect& area, MenuSide side, QList<AppAction> actions,
                    std::function<void()> closed, AppMenuOptions menu) {
    // Returns without waiting for a choice. The builder and the coroutine below each hold their
    // own copy of the entries, so the caller's list may change meanwhile and an index still means
    // the same entry to both.
    OverlayHost* host = OverlayHost::of(from);
    if (!host) {
        return false;
    }
    // Taken once, in the host's coordinates: when the list is placed again it goes by this
    // rectangle, even if the widget has moved since.
    const QRect anchor(from->mapTo(host, area.topLeft()), area.size());
    ModalOptions options;
    options.name = menu.name;
    options.dimBackground = false;
    options.cardShadow = false;
    options.insets = QMargins(8, 8, 8, 8);
    options.placement = [anchor, side](const QSize& hostSize, const QSize& card) {
        // Under the area, its right (or left) edge aligned; above it when there is no room below.
        const int left = side == MenuSide::alignRight ? anchor.right() + 1 - card.width() : anchor.left();
        // QRect's right() and bottom() are the last pixels inside. For an area at (300, 100) of 40
        // by 30 and a card of 180 by 80 aligned right, left is 340 - 180 = 160 and top 129 + 4 =
        // 133. In a host 200 high the card would end at 212, past 192, so its bottom moves to 96
        // and its top to 17.
        QRect r(QPoint(left, anchor.bottom() + 4), card);
        if (r.bottom() > hostSize.height() - 8) {
            r.moveBottom(anchor.top() - 4);
        }
        // The inner max keeps the upper bound from falling below 8, which std::clamp requires: a
        // card of 180 in a host of 180 would give -8. A card too wide or too tall thus keeps its
        // left and top edges in view.
        r.moveLeft(std::clamp(r.left(), 8, std::max(8, hostSize.width() - 8 - card.width())));
        r.moveTop(std::max(8, r.top()));
        return r;
    };
    auto build = [actions, menu](ModalController<int> controller) -> QWidget* {
        auto* card = new MenuCard;
        if (!menu.objectName.isEmpty()) {
            card->setObjectName(menu.objectName);
        }
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(0);
        // One entry with a check state, set or not, makes the whole list a choice and changes the
        // look of every row.
        const bool choice = std::any_of(actions.begin(), actions.end(),
                                        [](const AppAction& a) { return a.checked.has_value(); });
        // The index counts dividers too: with an entry, a divider and an entry, a click on the
        // last completes with 2, which is its place in the same list below.
        for (int i = 0; i < actions.size(); ++i) {
            if (actions[i].divider) {
                column->addWidget(new Divider(card));
                continue;
            }
            auto* row = new MenuRow(actions[i], choice, card);
            QObject::connect(row, &QAbstractButton::clicked, row,
                             [controller, i] { controller.complete(i); });
            column->addWidget(row);
        }
        if (menu.width > 0) {
            card->setFixedWidth(menu.width);
        } else {
            card->setMinimumWidth(180);
        }
        return card;
    };
    // The values are passed as parameters because a coroutine keeps its parameters in its own
    // frame, while captures would go with the temporary lambda once this statement ends.
    async::detach([](QList<AppAction> entries, std::function<void()> onClosed,
                     QCoro::Task<std::optional<int>> chosen) -> QCoro::Task<> {
        const std::optional<int> index = co_await std::move(chosen);
        // Runs for a dismissed list as well, and ahead of the action, so that an action may open
        // the same menu again.
        if (onClosed) {
            onClosed();
        }
        // No index means the list was dismissed, and no action runs.
        if (index && *index >= 0 && *index < entries.size() && entries[*index].action) {
            entries[*index].action();
        }
    }(actions, std::move(closed), showModal<int>(from, std::move(build), std::move(options))));
    return true;
}

} // namespace velmora
