#include "widgets/app_accessible.h"

#include "widgets/app_item_tile.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>

namespace velmora::AppAccessible {

namespace {

constexpr char kKind[] = "velmoraAccessibleKind";
constexpr char kPageTab[] = "pageTab";
constexpr char kRow[] = "row";
constexpr char kAlert[] = "alert";
constexpr char kField[] = "field";
constexpr char kInvalid[] = "velmoraAccessibleInvalid";

void installFactory();

std::function<void(QLabel*)>& announceObserver() {
    static std::function<void(QLabel*)> observer;
    return observer;
}

class PageTab : public QAccessibleWidget {
public:
    explicit PageTab(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled()) {
            button()->click();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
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

class Alert : public QAccessibleWidget {
public:
    explicit Alert(QLabel* label) : QAccessibleWidget(label, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// A single-line field that can be marked invalid. Qt's own interface for a line edit cannot be
// extended, so this one gives the same text and editing calls over the public API.
class Field : public QAccessibleWidget,
              public QAccessibleTextInterface,
              public QAccessibleEditableTextInterface {
public:
    explicit Field(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (t == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !edit()->isReadOnly();
        s.readOnly = edit()->isReadOnly();
        s.selectableText = true;
        s.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        s.invalidEntry = edit()->property(kInvalid).toBool();
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return shown();
        }
        if (t == QAccessible::Name) {
            const QString name = QAccessibleWidget::text(t);
            return name.isEmpty() ? edit()->placeholderText() : name;
        }
        return QAccessibleWidget::text(t);
    }

    // Text set from outside is taken as typed text: within the field's length and its validator.
    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value || edit()->isReadOnly()) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        QString value = text.left(edit()->maxLength());
        int position = int(value.size());
        if (const QValidator* validator = edit()->validator();
            validator && validator->validate(value, position) == QValidator::Invalid) {
            return;
        }
        edit()->setText(value);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && edit()->hasSelectedText()) {
            *start = edit()->selectionStart();
            *end = edit()->selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) {
            edit()->deselect();
        }
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) {
            edit()->setSelection(start, end - start);
        }
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(edit()->text().size()); }
    QRect characterRect(int offset) const override {
        const QFontMetrics metrics(edit()->font());
        const QString before = shown().left(offset);
        const QString at = shown().mid(offset, 1);
        QStyleOptionFrame option;
        option.initFrom(edit());
        const QRect contents = edit()->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit());
        const QRect box(contents.left() + metrics.horizontalAdvance(before), contents.top(),
                        std::max(1, metrics.horizontalAdvance(at)), contents.height());
        return QRect(edit()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int) override { edit()->setCursorPosition(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        if (edit()->isReadOnly()) {
            return;
        }
        const QString current = edit()->text();
        setText(QAccessible::Value, current.left(start) + text + current.mid(end));
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
    // What the field shows: a hidden password reads as its mask, never as the secret.
    QString shown() const {
        return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    const QByteArray kind = widget->property(kKind).toByteArray();
    if (kind == kPageTab) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            return new PageTab(button);
        }
    } else if (kind == kAlert) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            return new Alert(label);
        }
    } else if (kind == kField) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            return new Field(edit);
        }
    } else if (kind == kRow) {
        if (auto* row = qobject_cast<AppItemTile*>(widget)) {
            return new Row(row);
        }
    }
    return nullptr;
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

} // namespace

void markPageTab(QAbstractButton* button) {
    installFactory();
    button->setProperty(kKind, QByteArray(kPageTab));
}

void markRow(AppItemTile* row) {
    installFactory();
    row->setProperty(kKind, QByteArray(kRow));
}

void markAlert(QLabel* label) {
    installFactory();
    label->setProperty(kKind, QByteArray(kAlert));
}

void markField(QLineEdit* edit) {
    installFactory();
    edit->setProperty(kKind, QByteArray(kField));
}

void setInvalid(QWidget* field, bool invalid) {
    if (field->property(kInvalid).toBool() == invalid) {
        return;
    }
    field->setProperty(kInvalid, invalid);
    QAccessible::State changed;
    changed.invalidEntry = true;
    QAccessibleStateChangeEvent event(field, changed);
    QAccessible::updateAccessibility(&event);
}

bool isInvalid(QWidget* field) {
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field)) {
        return iface->state().invalidEntry;
    }
    return false;
}

void announce(QLabel* alert) {
    QAccessibleEvent event(alert, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    if (announceObserver()) {
        announceObserver()(alert);
    }
}

void setAnnounceObserverForTesting(std::function<void(QLabel*)> observer) {
    announceObserver() = std::move(observer);
}

} // namespace velmora::AppAccessible
