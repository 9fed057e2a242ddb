/*
 * Presents a list view to assistive technology as a parent whose children are its model rows first
 * and then the visible widgets laid over it. Row objects are made on the first request for their
 * index, registered with Qt, and remembered by id in the list object, which deletes them when it
 * goes. A row object keeps no row number: it looks its position up again on each call and forwards
 * reading and actions to the view and its model. The list object and its rows therefore agree on
 * indexes only while both take them from the same model.
 */
#include "components/console/message_list_accessible.h"

#include "components/console/message_card.h"
#include "components/console/message_list_view.h"
#include "widgets/app_accessible.h"

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

#include <unordered_map>

namespace velmora {

namespace {

// What a screen reader reads of a card: its module, time and the start of its content.
constexpr qsizetype kNameLength = 500;

class MessageListAccessible;

// One card of the list, or the divider above the new messages (no message). A card stands for
// its message, not for a row number: rows move as messages arrive above, and a message that left
// the list is no longer valid.
class MessageRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MessageRowAccessible(MessageListView* view, std::weak_ptr<Message> message, bool divider = false)
        : m_view(view), m_message(std::move(message)), m_divider(divider) {}

    // Validity is a fresh lookup, so a message that has left the list is invalid even if something
    // else still holds it alive.
    bool isValid() const override { return row() >= 0; }
    // A row has no QObject behind it, which is why it is registered by hand and why indexOfChild()
    // tests for the row type before it asks for an object.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override {
        return m_divider ? QAccessible::Separator : QAccessible::ListItem;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        const int r = row();
        if (t == QAccessible::Description && r >= 0) {
            // Going through card() makes the card and builds its content at once if it has none;
            // the name below needs only the message.
            const MessageCard* card = m_view->listModel()->card(r);
            return card ? card->keysDescription() : QString();
        }
        if (t != QAccessible::Name || r < 0) {
            return {};
        }
        const QString text = m_view->listModel()->index(r).data(Qt::AccessibleTextRole).toString();
        // A text of 620 characters is read as its first 500 and an ellipsis, 501 in all.
        return text.size() > kNameLength ? text.left(kNameLength) + u'…' : text;
    }

    QRect rect() const override {
        const int r = row();
        if (r < 0) {
            return {};
        }
        const QRect local = m_view->visualRect(m_view->listModel()->index(r));
        // visualRect() answers in viewport coordinates, while an accessible rectangle must be in
        // screen coordinates.
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        const int r = row();
        if (r < 0) {
            s.invalid = true;
            return s;
        }
        s.selectable = !m_divider;
        s.focusable = !m_divider;
        // Selected here means the current row, the one the keyboard is on.
        s.selected = m_view->currentIndex().row() == r;
        s.focused = s.selected && m_view->hasFocus();
        const QRect local = m_view->visualRect(m_view->listModel()->index(r));
        // A row showing even partly in the viewport counts as on screen.
        if (!m_view->viewport()->rect().intersects(local)) {
            s.offscreen = true;
            s.invisible = true;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast is needed because the result is a void pointer: the action interface is the
        // second base, so its address differs from that of the object. The divider answers null
        // and so offers no actions.
        return t == QAccessible::ActionInterface && !m_divider
                   ? static_cast<QAccessibleActionInterface*>(this)
                   : nullptr;
    }

    QStringList actionNames() const override {
        const int r = row();
        MessageCard* card = r >= 0 ? m_view->listModel()->card(r) : nullptr;
        if (!card) {
            return {};
        }
        // These labels double as identifiers: doAction() and keyBindingsForAction() compare
        // against the same calls. The copied flag must stay false in all three, or a name handed
        // out here might not be recognised there.
        return {card->actionLabel(MessageCard::Action::pin, false),
                card->actionLabel(MessageCard::Action::copy, false),
                card->actionLabel(MessageCard::Action::expand, false)};
    }

    // The row is looked up at the time of the call, so the action reaches the same message even if
    // rows arrived above it since its names were read. An unknown name does nothing.
    void doAction(const QString& name) override {
        const int r = row();
        MessageCard* card = r >= 0 ? m_view->listModel()->card(r) : nullptr;
        if (!card) {
            return;
        }
        if (name == card->actionLabel(MessageCard::Action::pin, false)) {
            m_view->togglePin(r);
        } else if (name == card->actionLabel(MessageCard::Action::copy, false)) {
            m_view->copyRow(r);
        } else if (name == card->actionLabel(MessageCard::Action::expand, false)) {
            m_view->openFullscreen(r);
        }
    }

    // The keys that run an action on the card the keyboard is on.
    QStringList keyBindingsForAction(const QString& name) const override {
        const int r = row();
        MessageCard* card = r >= 0 ? m_view->listModel()->card(r) : nullptr;
        if (!card) {
            return {};
        }
        if (name == card->actionLabel(MessageCard::Action::pin, false)) {
            return {QStringLiteral("Space"), QStringLiteral("P")};
        }
        if (name == card->actionLabel(MessageCard::Action::copy, false)) {
            // The text comes from the platform's own copy shortcut instead of a fixed string.
            return {QKeySequence(QKeySequence::Copy).toString()};
        }
        if (name == card->actionLabel(MessageCard::Action::expand, false)) {
            return {QStringLiteral("Return")};
        }
        return {};
    }

    int row() const {
        if (m_divider) {
            // The divider sits right after the pinned group: with three pinned rows (0 to 2) it
            // can only be row 3. When there is no divider, that row is a message or past the end,
            // and the result is -1.
            const int r = m_view ? m_view->listModel()->pinnedCount() : -1;
            return r >= 0 && m_view->listModel()->isDivider(r) ? r : -1;
        }
        const std::shared_ptr<Message> message = m_message.lock();
        return m_view && message ? m_view->listModel()->rowOf(message.get()) : -1;
    }

private:
    // Clears itself when the view is destroyed; row() then gives -1, and the methods that test it
    // stop before touching the view.
    QPointer<MessageListView> m_view;
    std::weak_ptr<Message> m_message;
    bool m_divider;
};

// The list: its cards first, then the widgets over it ("Наверх", the scroll bars).
class MessageListAccessible : public QAccessibleWidget {
public:
    explicit MessageListAccessible(MessageListView* view) : QAccessibleWidget(view, QAccessible::List) {}

    ~MessageListAccessible() override {
        for (const auto& [message, entry] : m_rows) {
            // Registered interfaces belong to Qt's cache, and with no QObject to follow they would
            // stay there unless deleted by id.
            QAccessible::deleteAccessibleInterface(entry.id);
        }
        if (m_divider) {
            QAccessible::deleteAccessibleInterface(m_divider);
        }
    }

    int childCount() const override { return rowCount() + int(widgetChildren().size()); }

    QAccessibleInterface* child(int index) const override {
        const int rows = rowCount();
        if (index < 0) {
            return nullptr;
        }
        if (index >= rows) {
            const QList<QWidget*> widgets = widgetChildren();
            // With 10 rows, child 11 is widgets[1]; indexOfChild() adds the same offset back.
            return index - rows < widgets.size()
                       ? QAccessible::queryAccessibleInterface(widgets[index - rows])
                       : nullptr;
        }
        // The message alone: reading the list makes no cards.
        const MessagePtr message = view()->listModel()->message(index);
        if (!message) {
            if (!view()->listModel()->isDivider(index)) {
                return nullptr;
            }
            // One divider object serves for the life of the list, turning invalid and valid again
            // as the divider goes and comes.
            if (!m_divider) {
                m_divider =
                    QAccessible::registerAccessibleInterface(new MessageRowAccessible(view(), {}, true));
            }
            return QAccessible::accessibleInterface(m_divider);
        }
        auto found = m_rows.find(message.get());
        // The key is a bare address, which a new message may reuse after the old one is freed. The
        // weak pointer tells them apart, since it no longer locks to the old message.
        if (found != m_rows.end() && found->second.message.lock() == message) {
            return QAccessible::accessibleInterface(found->second.id);
        }
        if (found != m_rows.end()) {
            QAccessible::deleteAccessibleInterface(found->second.id);
            m_rows.erase(found);
        }
        auto* row = new MessageRowAccessible(view(), message);
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(row);
        // emplace() would leave an existing entry as it is, so a stale one has to be erased first.
        m_rows.emplace(message.get(), Entry{id, message});
        return row;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (const auto* row = dynamic_cast<const MessageRowAccessible*>(child)) {
            // Gives -1 for a row whose message has left, the same answer as for a stranger.
            return row->row();
        }
        const int widget = int(widgetChildren().indexOf(qobject_cast<QWidget*>(child->object())));
        return widget < 0 ? -1 : rowCount() + widget;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        if (index.isValid()) {
            return child(index.row());
        }
        return QAccessibleWidget::childAt(x, y);
    }

private:
    struct Entry {
        QAccessible::Id id;
        std::weak_ptr<Message> message;
    };

    // The cast holds because the constructor accepts nothing but a MessageListView.
    MessageListView* view() const { return static_cast<MessageListView*>(widget()); }
    int rowCount() const { return view()->listModel()->rowCount({}); }

    // The controls laid over the list; the viewport and hidden widgets are not read.
    QList<QWidget*> widgetChildren() const {
        QList<QWidget*> widgets;
        QWidget* toTop = view()->scrollToTopButton();
        // The order fixes the indexes after the rows: the scroll bar is child rowCount() + 1 while
        // the button shows, and rowCount() while it is hidden.
        for (QWidget* w : {toTop, static_cast<QWidget*>(view()->verticalScrollBar())}) {
            if (w && w->isVisible()) {
                widgets.append(w);
            }
        }
        return widgets;
    }

    // Mutable because child() is const yet fills it on demand. The keys are only compared, never
    // dereferenced, as their messages may be gone.
    mutable std::unordered_map<const Message*, Entry> m_rows;
    mutable QAccessible::Id m_divider = 0;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<MessageListView*>(object)) {
        return new MessageListAccessible(view);
    }
    return nullptr;
}

} // namespace

void installMessageListAccessible() {
    // Qt keeps the first interface it makes for an object, so a list queried before this call
    // would stay with the one it got then.
    AppAccessible::installFactory(&factory);
}

} // namespace velmora
