/*
 * An event filter on the editor catches Ctrl+Tab before the editor sees it and sends the parent a
 * plain Tab or Shift+Tab instead.
 */
#include "widgets/app_focus_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace velmora::AppFocusKeys {

namespace {

class ControlTabFilter : public QObject {
public:
    explicit ControlTabFilter(QWidget* editor) : QObject(editor), m_editor(editor) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_editor || event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Plain Tab stays with the editor; combinations with Alt or Meta pass through untouched.
        if (!tab || !(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier))) {
            return false;
        }
        // Shift with Tab can arrive as Key_Backtab or as Key_Tab with the modifier, so both count
        // as back.
        const bool back = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        // The parent moves the focus as for a plain Tab: up the parents to the window or to a
        // layer that keeps it inside its dialog.
        if (QWidget* parent = m_editor->parentWidget()) {
            // Control is dropped: Ctrl+Shift+Tab goes out as Backtab with Shift.
            QKeyEvent plain(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                            back ? Qt::ShiftModifier : Qt::NoModifier);
            QCoreApplication::sendEvent(parent, &plain);
        }
        // Consumed even without a parent, so the editor does not act on the key.
        return true;
    }

private:
    QWidget* m_editor;
};

} // namespace

void leaveByControlTab(QWidget* editor) {
    // The editor owns the filter as its child, so the filter's plain pointer does not outlive it.
    editor->installEventFilter(new ControlTabFilter(editor));
}

QString controlTabHint() {
    return QStringLiteral("Ctrl+Tab — к следующему полю, Ctrl+Shift+Tab — к предыдущему");
}

} // namespace velmora::AppFocusKeys
