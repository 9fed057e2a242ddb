#pragma once
// Dialogs as functions: showModal opens a card on a modal layer of the window and completes with
// the value the card hands back, or with nothing when it is dismissed (a click outside, Escape,
// its close action, or the window going away). No nested event loop runs meanwhile.

#include "platform/async/async.h"
#include "widgets/modal_layer.h"
#include "widgets/overlay_host.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <any>
#include <optional>
#include <stdexcept>

namespace velmora {

// What a dialog's card uses to end itself. Copies refer to the same layer; calls after the end
// do nothing.
template <typename T> class ModalController {
public:
    explicit ModalController(ModalLayer* layer) : m_layer(layer) {}

    void complete(T value) const {
        if (m_layer) {
            m_layer->finish(std::any(std::move(value)));
        }
    }
    void dismiss() const {
        if (m_layer) {
            m_layer->dismiss();
        }
    }
    bool isOpen() const { return m_layer && !m_layer->isFinished(); }
    ModalLayer* layer() const { return m_layer; }

private:
    QPointer<ModalLayer> m_layer;
};

// build(ModalController<T>) makes the card (the layer takes it). T must be copyable. An answer
// waiting in the window's test hook completes the dialog on the next turn without showing it.
template <typename T, typename Build>
QCoro::Task<std::optional<T>> showModal(QWidget* context, Build build, ModalOptions options = {}) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        throw std::logic_error("no window to show the dialog in");
    }
    if (std::optional<std::optional<T>> answer = host->testHook().takeDialogAnswer<T>(options.name)) {
        co_await async::nextTurn();
        co_return std::move(*answer);
    }
    ModalLayer* layer = host->openLayer(std::move(options));
    auto outcome = layer->result();
    try {
        layer->setCard(build(ModalController<T>(layer)));
    } catch (...) {
        layer->dismiss();
        throw;
    }
    std::any result = co_await outcome;
    if (!result.has_value()) {
        co_return std::nullopt;
    }
    co_return std::any_cast<T>(std::move(result));
}

} // namespace velmora
