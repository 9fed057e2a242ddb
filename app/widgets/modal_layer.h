#pragma once
// One modal layer of the overlay host: a scrim over everything below that takes every input, an
// optional blurred copy of what lies behind, and a centred card. A layer ends once, with a value
// or with nothing; whoever awaits it resumes on the next turn of the event loop.

#include "widgets/app_focus.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class OverlayHost;

struct ModalOptions {
    QString name; // what the dialog is called: the layer's accessible name, the test hook's record
    bool barrierDismissible = true; // a click outside the card (or Escape) dismisses it
    // Escape dismisses a layer that a click outside does not close; unset: as above.
    std::optional<bool> escapeDismisses;
    bool blurBackdrop = false;
    std::optional<QMargins> insets; // default: the responsive dialog insets
    std::function<void()> onClose;  // runs as soon as the layer closes, before anyone resumes
    // Pop-ups (menus) keep the page undimmed, draw no card shadow and place the card themselves.
    bool dimBackground = true;
    bool cardShadow = true;
    std::function<QRect(const QSize& host, const QSize& card)> placement;
    // Set by ModalGuardService: while this layer is open, no other dialog of the key opens.
    QString guardKey;
};

// A card that sizes itself from the host, for example to a share of the window's height.
class OverlayCard {
public:
    virtual ~OverlayCard() = default;
    virtual QSize overlaySize(const QSize& hostSize, const QSize& available) const = 0;
};

class ModalLayer : public QWidget {
    Q_OBJECT
public:
    struct Outcome {
        bool done = false;
        std::any value;
        std::coroutine_handle<> waiter;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<Outcome> outcome) : m_outcome(std::move(outcome)) {}
        bool await_ready() const noexcept { return m_outcome->done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { m_outcome->waiter = waiter; }
        std::any await_resume() { return std::move(m_outcome->value); }

    private:
        std::shared_ptr<Outcome> m_outcome;
    };

    ModalLayer(OverlayHost* host, ModalOptions options);
    ~ModalLayer() override;

    void setCard(QWidget* card);
    QWidget* card() const { return m_card; }
    const ModalOptions& options() const { return m_options; }

    // Ends the layer with a value; an empty value means dismissed. Only the first call counts.
    void finish(std::any result = {});
    void dismiss() { finish({}); }
    bool isFinished() const { return m_outcome->done; }
    Awaiter result() const { return Awaiter(m_outcome); }

    void layoutCard();
    void refreshBackdrop();

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void complete(std::any result);
    // The next (or previous) control of the card that takes Tab focus, going round; from a
    // widget that is none of them, the first (or last).
    QWidget* nextControl(QWidget* from, bool forward) const;
    QWidget* initialControl() const;

    QPointer<OverlayHost> m_host;
    ModalOptions m_options;
    QPointer<QWidget> m_card;
    // Where the focus goes back to when the layer closes.
    FocusSpot m_return;
    QPixmap m_backdrop;
    bool m_pressedOutside = false;
    bool m_renderingBackdrop = false;
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
};

} // namespace velmora
