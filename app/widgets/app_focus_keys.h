#pragma once
// An editor that takes Tab for itself (to indent) is left by Ctrl+Tab and Ctrl+Shift+Tab, as Qt
// has it for such editors: those keys move the focus on and back as Tab and Shift+Tab do
// elsewhere, and a dialog keeps it among its own controls. Without them the editor is a trap.

#include <QString>

class QWidget;

namespace velmora::AppFocusKeys {

// Lets Ctrl+Tab and Ctrl+Shift+Tab move the focus out of the editor.
void leaveByControlTab(QWidget* editor);

// What a screen reader says of those keys, for the editor's description.
QString controlTabHint();

} // namespace velmora::AppFocusKeys
