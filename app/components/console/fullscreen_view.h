#pragma once
// A message on a modal layer over the window, 90 % of its width and height: module and time,
// the whole content selectable in a dark text area, and the copy and close buttons.

#include "models/message.h"
#include "platform/time/ui_timers.h"
#include "widgets/modal_layer.h"

#include <QFrame>

#include <chrono>

class QPushButton;

namespace velmora {

class FullscreenView : public QFrame, public OverlayCard {
    Q_OBJECT
public:
    // The "Скопировано" mark goes after kCopiedMs on the timers.
    static constexpr std::chrono::milliseconds kCopiedMs{2000};

    FullscreenView(MessagePtr message, std::function<void()> close, UiTimers& timers = UiTimers::system(),
                   QWidget* parent = nullptr);

    QSize overlaySize(const QSize& hostSize, const QSize& available) const override;
    bool copied() const { return m_copied; }
    void copy();

    // Opens the view over the context's window; it closes by its buttons or a click outside.
    static void show(QWidget* context, const MessagePtr& message, UiTimers& timers = UiTimers::system());

private:
    void updateCopy();

    MessagePtr m_message;
    QPushButton* m_copy = nullptr;
    bool m_copied = false;
    UiDelay m_copiedDelay;
};

} // namespace velmora
