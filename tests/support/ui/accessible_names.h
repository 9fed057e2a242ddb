#pragma once
// The names assistive technology reads for the controls a user acts on (buttons, switches,
// fields, drop-downs, tabs), and the ones that more than one of them share: a screen reader user
// cannot tell those apart.

#include <QAccessible>
#include <QHash>
#include <QStringList>
#include <QWidget>

namespace velmora::test {

inline bool isActionableRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Each name shared by two or more visible controls under the root, once.
inline QStringList sharedControlNames(QWidget* root) {
    QHash<QString, int> seen;
    QStringList shared;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) {
            continue;
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || !isActionableRole(iface->role())) {
            continue;
        }
        const QString name = iface->text(QAccessible::Name);
        if (++seen[name] == 2) {
            shared << name;
        }
    }
    return shared;
}

} // namespace velmora::test
