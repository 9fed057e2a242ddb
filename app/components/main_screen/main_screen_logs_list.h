#pragma once
// The message list of the Logs section as the screen uses it. The screen builds it through
// createMainScreenLogsList and only calls the functions below; the list reads the controller
// itself and follows its notifications.

#include <QWidget>

namespace velmora {

class MainScreenController;

class MainScreenLogsView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Back to the newest messages (coming back to the Logs section).
    virtual void scrollToTop() = 0;
    // Shows the controller's current find match.
    virtual void scrollToCurrentMatch() = 0;
};

MainScreenLogsView* createMainScreenLogsList(MainScreenController* controller, QWidget* parent = nullptr);

} // namespace velmora
