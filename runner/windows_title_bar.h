#pragma once
// Windows only: keeps the main window's title bar in the system's light or dark app mode, applied
// when the window is created and again whenever Windows announces that the mode may have changed.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

namespace velmora::runner {

class WindowsTitleBar : public QAbstractNativeEventFilter {
public:
    explicit WindowsTitleBar(QWidget* window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace velmora::runner
