/*
 * Draws the floating find panel and turns typing, Enter and button clicks into the callbacks it
 * was given; it does no matching itself. Results come in through setMatches(), and refresh()
 * derives the counter and the arrows from the field's text and the last reported count. An arrow
 * without an action is disabled, so emptying the action is how stepping is switched off. An event
 * filter on the parent keeps the panel in place when the parent is resized, and one on the field
 * catches Enter.
 */
#include "components/main_screen/main_screen_search_overlay.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace velmora {

namespace {

// The search icon tile at the start of the panel.
class IconTile : public QWidget {
public:
    IconTile() { setFixedSize(36, 36); }

protected:
    // The 20 px icon at offset 8 is centred in the 36 px tile (8 + 20 + 8). The colours are read
    // at each paint, so a repaint is enough after a theme change.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppThemeContext::appAccentSoft());
        p.drawRoundedRect(rect(), 10, 10);
        AppIcons::search.paint(p, QRectF(8, 8, 20, 20), AppThemeContext::appAccent());
    }
};

} // namespace

MainScreenSearchActionButton::MainScreenSearchActionButton(AppIcon icon, const QString& name, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon) {
    // The button shows no text, so the name serves both as the tooltip and for screen readers.
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) {
            // Runs a copy, because the action may replace m_action while it runs: a step that
            // leads to setMatches() reaches refresh(), which calls setAction() on this same
            // button.
            auto action = m_action;
            action();
        }
    });
    // A new button has no action and so starts disabled.
    setAction({});
}

// Keeps the enabled state equal to "has an action"; passing an empty function is the way to
// disable the button.
void MainScreenSearchActionButton::setAction(std::function<void()> action) {
    m_action = std::move(action);
    setEnabled(static_cast<bool>(m_action));
    update();
}

void MainScreenSearchActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppThemeContext::appPanel();
    if (isEnabled() && underMouse()) {
        fill = AppThemeContext::appSurfaceHover();
    }
    p.setPen(hasFocus() ? QPen(AppThemeContext::appAccent(), 1.5) : QPen(Qt::NoPen));
    p.setBrush(fill);
    // The inset is half of the 1.5 px focus pen, so the outline is not cut off at the widget's
    // edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    QRectF iconRect(0, 0, 20, 20);
    iconRect.moveCenter(QRectF(rect()).center());
    m_icon.paint(p, iconRect, isEnabled() ? AppThemeContext::appAccent() : AppThemeContext::appTextMuted());
}

MainScreenSearchOverlay::MainScreenSearchOverlay(MainScreenSearchOverlayActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("searchOverlay"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 8, 8);
    row->setSpacing(6);
    row->addWidget(new IconTile);
    m_edit = new QLineEdit();
    m_edit->setObjectName(QStringLiteral("findField"));
    m_edit->setPlaceholderText(QStringLiteral("Найти в сообщениях"));
    m_edit->setAccessibleName(QStringLiteral("Найти в сообщениях"));
    m_edit->setFont(AppFonts::body());
    m_edit->setFrame(false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // The only item with a stretch: the field takes over the room of the counter and the arrows
    // while they are hidden.
    row->addWidget(m_edit, 1);
    m_counter =
        new AppLabel(QString(), AppFonts::code(12.5, QFont::DemiBold), &AppThemeContext::appTextPrimary);
    m_counter->setObjectName(QStringLiteral("matchCounter"));
    row->addWidget(m_counter);
    m_previous =
        new MainScreenSearchActionButton(AppIcons::arrowUpward, QStringLiteral("Предыдущее совпадение"));
    m_previous->setObjectName(QStringLiteral("previousMatch"));
    m_next =
        new MainScreenSearchActionButton(AppIcons::arrowDownward, QStringLiteral("Следующее совпадение"));
    m_next->setObjectName(QStringLiteral("nextMatch"));
    m_close = new MainScreenSearchActionButton(AppIcons::close, QStringLiteral("Закрыть поиск"));
    m_close->setObjectName(QStringLiteral("closeSearch"));
    // Set once and not touched by refresh(), so closing does not depend on there being matches.
    m_close->setAction(m_actions.close);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_close);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Two objects share one filter: the field for Enter, before QLineEdit handles it, and the
    // parent for its resizes. eventFilter() tells them apart by the watched pointer.
    m_edit->installEventFilter(this);
    if (parent) {
        parent->installEventFilter(this);
    }
    // The tile and the buttons have no theme subscription of their own; as children over the panel
    // they are repainted along with it.
    AppThemeContext::onThemeChanged(this, [this] {
        m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        update();
    });
    // Needs all the child widgets to exist. The field is still empty, so this hides the counter
    // and the arrows.
    refresh();
}

void MainScreenSearchOverlay::setMatches(int currentIndex, int count) {
    if (currentIndex == m_index && count == m_count) {
        return;
    }
    m_index = currentIndex;
    m_count = count;
    refresh();
}

bool MainScreenSearchOverlay::counterShown() const {
    return !m_edit->text().isEmpty();
}

// The index counts from 0 and the text from 1: index 2 of 5 matches reads "3 из 5". With no
// matches the index, then -1, is not used.
QString MainScreenSearchOverlay::counterText() const {
    if (m_count == 0) {
        return QStringLiteral("0 из 0");
    }
    return QStringLiteral("%1 из %2").arg(m_index + 1).arg(m_count);
}

void MainScreenSearchOverlay::refresh() {
    // The counter and the arrows show while the field holds any text, blanks included; what
    // matches is the trimmed text, so blanks alone give "0 из 0".
    const bool shown = counterShown();
    m_counter->setVisible(shown);
    m_previous->setVisible(shown);
    m_next->setVisible(shown);
    m_counter->setText(counterText());
    m_counter->setAccessibleName(counterText());
    m_counter->setColorSource(m_count == 0 ? &AppThemeContext::appDanger : &AppThemeContext::appTextPrimary);
    // Without matches the arrows stay visible beside the text but lose their actions, which
    // disables them and mutes their icons.
    m_previous->setAction(m_count > 0 ? m_actions.previous : std::function<void()>());
    m_next->setAction(m_count > 0 ? m_actions.next : std::function<void()>());
}

// In a parent 1000 px wide the panel is min(480, 968) = 480 wide at x = 504; in one of 400 px it
// shrinks to 368 at x = 16, keeping the edge on both sides. The constructor does not call this, so
// the first placement comes from a caller or from the parent's first resize.
void MainScreenSearchOverlay::place() {
    QWidget* p = parentWidget();
    if (!p) {
        return;
    }
    const int w = std::min(panelWidth, p->width() - 2 * edge);
    setGeometry(p->width() - edge - w, edge, w, sizeHint().height());
    raise();
}

bool MainScreenSearchOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // Enter steps to the next match and Shift+Enter to the previous, as the arrows do.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the keypad carries KeypadModifier; without masking it out, that key would match
        // neither of the two accepted modifier states.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            const std::function<void()>& step =
                mods == Qt::ShiftModifier ? m_actions.previous : m_actions.next;
            // The arrows are disabled without matches, but the keyboard does not go through them,
            // so the same condition is checked here.
            if (m_count > 0 && step) {
                step();
            }
            // Consumed even when there was nothing to step to, so the field does not handle Enter
            // itself. Enter with other modifiers, such as Ctrl, goes on to the field.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainScreenSearchOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opaque: the messages scrolling under the panel would show through its field.
    BoxDecoration decoration = AppThemeContext::panelDecoration(14);
    decoration.color = AppThemeContext::appPanel();
    decoration.borderColor = AppThemeContext::appBorder();
    paintBoxDecoration(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), decoration);
}

} // namespace velmora
