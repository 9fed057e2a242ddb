#pragma once
// A blocking progress dialog: only a turning ring in the middle of a small panel over the page.
// Neither a click outside nor Escape closes it; its handle does, when the caller's work is done
// or when the handle goes away.
//
//   AppProgressDialog progress = showProgressDialog(this);
//   co_await work();
//   progress.close();

#include "widgets/modal_layer.h"

#include <QPointer>

#include <utility>

namespace velmora {

class AppProgressDialog {
public:
    AppProgressDialog() = default;
    explicit AppProgressDialog(ModalLayer* layer) : m_layer(layer) {}
    ~AppProgressDialog() { close(); }
    AppProgressDialog(AppProgressDialog&& other) noexcept : m_layer(std::exchange(other.m_layer, nullptr)) {}
    AppProgressDialog& operator=(AppProgressDialog&& other) noexcept;
    AppProgressDialog(const AppProgressDialog&) = delete;
    AppProgressDialog& operator=(const AppProgressDialog&) = delete;

    // Closes the dialog; nothing when it is closed already (also by the window closing every
    // dialog).
    void close();
    bool isOpen() const;

private:
    QPointer<ModalLayer> m_layer;
};

// Opens the dialog over the context's window at once.
[[nodiscard]] AppProgressDialog showProgressDialog(QWidget* context);

} // namespace velmora
