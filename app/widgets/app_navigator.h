#pragma once
// The navigation stack of the main window: pages stacked, the top one shown.

#include <QStackedWidget>

namespace velmora {

class AppNavigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit AppNavigator(QWidget* parent = nullptr);

    // The navigator that shows this widget (the nearest one among its ancestors).
    static AppNavigator* of(const QWidget* widget);

    void push(QWidget* page);
    void pop();
    // Replaces the top page (no way back to it).
    void replace(QWidget* page);
    // Makes the page the only one on the stack.
    void replaceAll(QWidget* page);
    int depth() const { return count(); }
    QWidget* top() const { return currentWidget(); }

signals:
    void pageChanged(QWidget* page);

private:
    void discard(QWidget* page);
};

} // namespace velmora
