/*
 * Gives chosen widgets the role, state and actions that a screen reader should find. A mark
 * function writes a kind into a dynamic property of the widget and makes sure that the factory is
 * installed; when Qt asks for the widget's interface, the factory reads the kind and builds the
 * matching class. Those classes keep no copy of the widget's state but read it at each query. Two
 * further functions send notices: one for a changed selection, one for an alert. Qt keeps an
 * interface once it is made, so a widget must be marked before it is first queried.
 */
#include "widgets/app_accessible.h"

#include "widgets/app_item_tile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace velmora::AppAccessible {

namespace {

// The property's name; the constants after it are its values. The factory compares them by
// content, so each must differ from the others.
constexpr char kKind[] = "velmoraAccessibleKind";
constexpr char kPageTab[] = "pageTab";
constexpr char kSegment[] = "segment";
constexpr char kComboBox[] = "comboBox";
constexpr char kMenuEntry[] = "menuEntry";
constexpr char kRow[] = "row";
constexpr char kAlert[] = "alert";
constexpr char kDecoration[] = "decoration";
constexpr char kModalDialog[] = "modalDialog";

// The function-local static is built on first use, and the returned reference lets the setter
// assign through it.
std::function<void(QLabel*)>& announceObserver() {
    static std::function<void(QLabel*)> observer;
    return observer;
}

// A button read in another role: pressing it is its one action.
class PressableButton : public QAccessibleWidget {
public:
    PressableButton(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // click() acts as a user's press does: it toggles a checkable button and emits its
        // signals, so the handlers need no separate path for screen readers.
        if (name == pressAction() && button()->isEnabled()) {
            button()->click();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    // The cast is unchecked: the factory creates these classes only after a qobject_cast to
    // QAbstractButton has succeeded.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A button that reads whether it is the chosen one of its group.
class SelectableButton : public PressableButton {
public:
    using PressableButton::PressableButton;

    QAccessible::State state() const override {
        // The base state is kept and extended, so focus, visibility and the disabled flag still
        // come from the widget.
        QAccessible::State s = PressableButton::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }
};

class Segment : public SelectableButton {
public:
    explicit Segment(QAbstractButton* button) : SelectableButton(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        // QAccessibleWidget knows nothing of a button's caption, so without an accessible name the
        // segment would be read with no name. A name set on the widget wins.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return button()->text();
        }
        return SelectableButton::text(t);
    }
};

class MenuEntry : public PressableButton {
public:
    explicit MenuEntry(QAbstractButton* entry) : PressableButton(entry, QAccessible::MenuItem) {}

    QAccessible::State state() const override {
        QAccessible::State s = PressableButton::state();
        // The checkable flag follows the button, so an entry that is a plain command is not read
        // as an unchecked option.
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        return s;
    }
};

// Qt moves a drop-down's list to the choice only when the list opens: while it is closed, a screen
// reader would find no selected item in it. Also read when the list is asked for, as a choice made
// with the drop-down's signals blocked tells nobody.
void selectChoiceInList(QComboBox* combo) {
    QAbstractItemView* view = combo->view();
    // An open list is left alone: its current item is then the user's to move, and resetting it
    // would pull the highlight away.
    if (!view || !view->selectionModel() || view->isVisible()) {
        return;
    }
    // The index is built with the drop-down's own model column and root, since its list shows that
    // column under that root.
    const QModelIndex choice =
        combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
    // Both are checked because an item can be current without being selected. When both already
    // hold, nothing is set, so repeated queries send no selection signals.
    if (view->selectionModel()->currentIndex() != choice || !view->selectionModel()->isSelected(choice)) {
        view->selectionModel()->setCurrentIndex(choice, QItemSelectionModel::ClearAndSelect);
    }
}

// As Qt's own drop-down reads, but for its name: the choice is its value and its text (what a
// screen reader reads of a drop-down with a name of its own), the list of choices is its one child
// with the choice as its selected item, and its actions open and close that list.
class ComboBox : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt reaches the text functions only through this cast; without it the choice would not be
        // offered as text. Other interfaces are left to the base class.
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            // Without a name of its own the drop-down is called by its current choice, so name and
            // value are then the same.
            return name.isEmpty() ? combo()->currentText() : name;
        }
        if (t == QAccessible::Value) {
            return combo()->currentText();
        }
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return combo()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        QAbstractItemView* view = combo()->view();
        if (index != 0 || !view) {
            return nullptr;
        }
        // Brought up to date before the list is handed out, so the reader finds the present choice
        // selected in it.
        selectChoiceInList(combo());
        return QAccessible::queryAccessibleInterface(view);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The comparison is by the underlying object, so it holds for whichever interface object
        // represents the list.
        return child && combo()->view() && child->object() == combo()->view() ? 0 : -1;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view() && combo()->view()->isVisible();
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        // Both offered actions do the same: they close an open list and open a closed one. Unknown
        // names and a disabled drop-down are ignored.
        if ((name != showMenuAction() && name != pressAction()) || !combo()->isEnabled()) {
            return;
        }
        if (combo()->view() && combo()->view()->isVisible()) {
            combo()->hidePopup();
        } else {
            combo()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The choice as read-only text.
    QString text(int start, int end) const override { return value().mid(start, end - start); }
    int characterCount() const override { return int(value().size()); }
    // The text cannot be edited or selected here, so the cursor stays at 0 and the setters do
    // nothing.
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    // Both outputs are written even though there is no selection, since the caller reads them
    // after the call.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // Character positions on screen are not worked out: a rectangle query gets an empty one and a
    // point query gets -1.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The whole text is one run without attributes: for "Large" the run is 0 to 5, whatever offset
    // was asked for.
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return {};
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
    // Read afresh at each call, so offsets given by a reader always refer to the current choice.
    QString value() const { return combo()->currentText(); }
};

class Row : public QAccessibleWidget {
public:
    explicit Row(AppItemTile* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isSelected();
        return s;
    }
    QStringList actionNames() const override {
        // A row that cannot be pressed offers no action, so a reader does not present it as
        // something to activate.
        return row()->isPressable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && row()->isEnabled()) {
            row()->press();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AppItemTile* row() const { return static_cast<AppItemTile*>(widget()); }
};

// A picture with nothing to do: the empty action list also hides the actions that the base class
// would offer, such as taking focus.
class Decoration : public QAccessibleWidget {
public:
    explicit Decoration(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QStringList actionNames() const override { return {}; }
    void doAction(const QString&) override {}
};

class ModalDialog : public QAccessibleWidget {
public:
    explicit ModalDialog(QWidget* layer) : QAccessibleWidget(layer, QAccessible::Dialog) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Set without asking the widget, so a layer inside the main window reads as modal although
        // it is no modal window to Qt.
        s.modal = true;
        return s;
    }
};

class Alert : public QAccessibleWidget {
public:
    explicit Alert(QLabel* label) : QAccessibleWidget(label, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        // An alert with no accessible name is read by the label's text, so changing that text also
        // changes what is announced.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt asks this for objects of all kinds. A null answer passes the object on to Qt's other
// factories; a returned interface belongs to Qt, which deletes it.
QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    // An unmarked widget yields an empty array, which equals none of the kinds. A kind set on a
    // widget of the wrong class also ends in null, so the casts inside the interface classes hold.
    const QByteArray kind = widget->property(kKind).toByteArray();
    if (kind == kPageTab) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            return new SelectableButton(button, QAccessible::PageTab);
        }
    } else if (kind == kSegment) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            return new Segment(button);
        }
    } else if (kind == kMenuEntry) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            return new MenuEntry(button);
        }
    } else if (kind == kComboBox) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            return new ComboBox(combo);
        }
    } else if (kind == kAlert) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            return new Alert(label);
        }
    } else if (kind == kDecoration) {
        return new Decoration(widget);
    } else if (kind == kModalDialog) {
        return new ModalDialog(widget);
    } else if (kind == kRow) {
        if (auto* row = qobject_cast<AppItemTile*>(widget)) {
            return new Row(row);
        }
    }
    return nullptr;
}

// Gives the widget its kind; the factory answers for it from then on.
void mark(QWidget* widget, const char* kind) {
    // Repeating this at each mark costs only a lookup, and no separate setup call is needed before
    // the first widget is marked.
    installFactory(&factory);
    // One property holds the kind, so a later mark replaces an earlier one.
    widget->setProperty(kKind, QByteArray(kind));
}

} // namespace

void installFactory(QAccessible::InterfaceFactory factory) {
    // Qt does not promise to ignore a second install of one factory: keep our own record.
    static std::vector<QAccessible::InterfaceFactory> installed;
    if (std::find(installed.begin(), installed.end(), factory) == installed.end()) {
        installed.push_back(factory);
        QAccessible::installFactory(factory);
    }
}

void markPageTab(QAbstractButton* button) {
    mark(button, kPageTab);
}

void markSegment(QAbstractButton* button) {
    mark(button, kSegment);
}

void markMenuEntry(QAbstractButton* entry) {
    mark(entry, kMenuEntry);
}

void markComboBox(QComboBox* combo) {
    mark(combo, kComboBox);
    // Each call adds a connection, so a drop-down is to be marked once. As the context object, the
    // drop-down ends the connection when it is destroyed.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { selectChoiceInList(combo); });
    // Covers a choice made before marking, for which no signal will come.
    selectChoiceInList(combo);
}

void selectionChanged(QWidget* widget) {
    QAccessible::State changed;
    // The flag says which state changed, not its new value; the reader then asks the widget's
    // interface. Call this after the change, or the old state is read.
    changed.selected = true;
    QAccessibleStateChangeEvent notice(widget, changed);
    QAccessible::updateAccessibility(&notice);
}

void markRow(AppItemTile* row) {
    mark(row, kRow);
}

void markDecoration(QWidget* widget) {
    mark(widget, kDecoration);
}

void markModalDialog(QWidget* layer) {
    mark(layer, kModalDialog);
}

void markAlert(QLabel* label) {
    mark(label, kAlert);
}

// The event carries no text of its own, so the label must hold its final text before this call.
void announce(QLabel* alert) {
    QAccessibleEvent event(alert, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    // An empty std::function throws when called, and the observer is empty unless a test sets one.
    if (announceObserver()) {
        announceObserver()(alert);
    }
}

void setAnnounceObserverForTesting(std::function<void(QLabel*)> observer) {
    // Passing an empty function removes the observer. It is shared by the whole process, so a test
    // should clear it when done.
    announceObserver() = std::move(observer);
}

} // namespace velmora::AppAccessible
