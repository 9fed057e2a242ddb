#pragma once
// The pad of the key creation: pointer presses and movements on it are sampled into the values
// that go into a new sync key, with its progress drawn inside. Arrow keys move a virtual pointer
// over it, so it works from the keyboard too.

#include "platform/time/clock.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class EntropyPad : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSamples = 512;
    static constexpr int kValuesPerSample = 3;
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 300;
    // How far one arrow key press moves the virtual pointer.
    static constexpr int kKeyStep = 7;

    // Each sample reads the clock's wall time.
    explicit EntropyPad(const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    const std::vector<int>& values() const { return m_values; }
    int samples() const { return m_samples; }
    bool isPressed() const { return m_pressed; }
    bool isComplete() const { return m_samples >= kSamples; }
    // The repaints the pad asked for so far (it redraws every fourth sample, not every one).
    int repaintRequests() const { return m_repaints; }

    // A sample at the position on the pad, taken only while pressed and not complete.
    void takeSample(QPointF position);
    void setPressed(bool pressed);

    QString progressLine() const;  // "n / 512 · p%"
    QString remainingLine() const; // "Ещё k движений"

signals:
    void progressed();
    void completed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void record(QPointF position);
    void requestRepaint();

    const Clock* m_clock;
    std::vector<int> m_values;
    int m_samples = 0;
    bool m_pressed = false;
    std::optional<QPointF> m_last;
    int m_repaints = 0;
};

} // namespace velmora
