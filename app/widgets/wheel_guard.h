#pragma once
// A wheel tick over a drop-down, spin box or slider that the user has not focused scrolls the page
// under it instead of changing the value: scrolling a long form must never edit it.

#include <QObject>

class QWidget;

namespace velmora {

class WheelGuard : public QObject {
    Q_OBJECT
public:
    // Watches every widget of the application while it lives.
    explicit WheelGuard(QObject* parent = nullptr);
    ~WheelGuard() override;

    // Whether a wheel over this widget would change a value it holds.
    static bool guards(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velmora
