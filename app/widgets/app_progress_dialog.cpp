/*
 * Opens a modal layer holding a turning ring and returns a move-only handle that owns the right to
 * close it. Moving the handle leaves the source empty, so one handle at a time refers to the
 * layer, and its destruction dismisses it.
 */
#include "widgets/app_progress_dialog.h"

#include "theme/theme_context.h"
#include "theme/theme_painting.h"
#include "widgets/app_progress_ring.h"
#include "widgets/overlay_host.h"

#include <QPainter>
#include <QVBoxLayout>

#include <stdexcept>

namespace velmora {

namespace {

// A fixed square with the ring centred. The ring is given its colour and must be recoloured on a
// theme change, while the panel behind it only needs repainting.
class ProgressCard : public QWidget {
public:
    ProgressCard() {
        setObjectName(QStringLiteral("progressDialog"));
        setFixedSize(96, 96);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_ring = new AppProgressRing(this, 36);
        layout->addWidget(m_ring, 0, Qt::AlignCenter);
        recolour();
        AppThemeContext::onThemeChanged(this, [this] {
            recolour();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintBoxDecoration(painter, QRectF(rect()), AppThemeContext::panelDecoration(16));
    }

private:
    void recolour() { m_ring->setColor(AppThemeContext::appAccent()); }

    AppProgressRing* m_ring;
};

} // namespace

AppProgressDialog& AppProgressDialog::operator=(AppProgressDialog&& other) noexcept {
    if (this != &other) {
        // The current dialog is closed before the other is taken over, or it would stay open with
        // no handle left to close it. The check above keeps self-assignment from closing it.
        close();
        m_layer = std::exchange(other.m_layer, nullptr);
    }
    return *this;
}

void AppProgressDialog::close() {
    // The pointer turns null when the layer is destroyed, so closing after the window has gone
    // does nothing.
    if (m_layer) {
        m_layer->dismiss();
    }
    m_layer = nullptr;
}

bool AppProgressDialog::isOpen() const {
    return m_layer && !m_layer->isFinished();
}

AppProgressDialog showProgressDialog(QWidget* context) {
    OverlayHost* host = OverlayHost::of(context);
    // Checked before anything is opened, so a failure leaves no layer behind.
    if (!host) {
        throw std::logic_error("no window to show the dialog in");
    }
    ModalOptions options;
    // The ring says nothing of itself: the dialog says what it stands for.
    options.name = QStringLiteral("Подождите…");
    options.barrierDismissible = false;
    ModalLayer* layer = host->openLayer(std::move(options));
    layer->setCard(new ProgressCard);
    return AppProgressDialog(layer);
}

} // namespace velmora
