/*
 * Centres a progress ring and hands it a finished colour rather than the source, which is why
 * recolor() runs again after each theme change and each new source.
 */
#include "widgets/app_loading_view.h"

#include "theme/theme_context.h"
#include "widgets/app_progress_ring.h"

#include <QVBoxLayout>

namespace velmora {

AppLoadingView::AppLoadingView(int ringSize, QWidget* parent)
    : QWidget(parent), m_ring(new AppProgressRing(this, ringSize)), m_color(&AppThemeContext::appAccent) {
    m_ring->setAccessibleName(QStringLiteral("Загрузка"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_ring, 0, Qt::AlignCenter);
    recolor();
    AppThemeContext::onThemeChanged(this, [this] { recolor(); });
}

void AppLoadingView::setPadding(const QMargins& padding) {
    layout()->setContentsMargins(padding);
}

void AppLoadingView::setRingColor(ColorSource color) {
    m_color = std::move(color);
    recolor();
}

void AppLoadingView::recolor() {
    // An empty source falls back to the accent colour, so passing one to setRingColor() restores
    // the default.
    m_ring->setColor(m_color ? m_color() : AppThemeContext::appAccent());
}

} // namespace velmora
