#pragma once
// A busy state for a push button: while busy the button is disabled, keeps its width, and shows a
// ring in place of its label, with the share done beside the ring while that is known. Its
// accessible name stays the label; the share is its accessible description.

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace velmora {

class AppProgressRing;

class ButtonProgress : public QWidget {
    Q_OBJECT
public:
    // The button's current text is its label.
    explicit ButtonProgress(QPushButton* button);

    void setLabel(const QString& label);
    // Busy or not, with the share done (0 to 100) when known.
    void setBusy(bool busy, std::optional<int> percent = std::nullopt);
    bool isBusy() const { return m_busy; }
    // The share shown, e.g. "42 %"; empty when none is.
    QString percentText() const;
    AppProgressRing* ring() const { return m_ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recolour();

    QPushButton* m_button;
    AppProgressRing* m_ring;
    QLabel* m_percent;
    QString m_label;
    bool m_busy = false;
    int m_idleMinimumWidth = 0;
    int m_idleMaximumWidth = QWIDGETSIZE_MAX;
    // The focused button hands its focus to the dialog while disabled, and gets it back.
    bool m_hadFocus = false;
};

} // namespace velmora
