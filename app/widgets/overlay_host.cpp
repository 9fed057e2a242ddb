#include "widgets/overlay_host.h"

#include "theme/theme_context.h"
#include "widgets/app_focus.h"
#include "widgets/toast_layer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// The old look of the window, fading out over the new one after a change of theme.
class ThemeFade : public QWidget {
public:
    ThemeFade(QWidget* parent, QPixmap snapshot) : QWidget(parent), m_snapshot(std::move(snapshot)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(200);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_opacity = v.toReal();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        animation->start();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_snapshot);
    }

private:
    QPixmap m_snapshot;
    qreal m_opacity = 1.0;
};

} // namespace

OverlayHost::OverlayHost(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("overlayHost"));
    m_toasts = new ToastLayer(this, m_toastCenter);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget*, QWidget* now) { keepFocusInside(now); });
    connect(&AppThemeContext::notifier(), &ThemeNotifier::themeAboutToChange, this,
            &OverlayHost::startThemeFade);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

OverlayHost::~OverlayHost() {
    // Focus moves while the children go, after this part of the object is gone.
    disconnect(m_focusWatch);
    // Before the list it draws.
    delete std::exchange(m_toasts, nullptr);
}

void OverlayHost::setPage(QWidget* page) {
    if (m_page == page) {
        return;
    }
    if (m_page) {
        m_page->deleteLater();
    }
    m_page = page;
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
    }
    restack();
}

OverlayHost* OverlayHost::of(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<OverlayHost*>(const_cast<QWidget*>(w))) {
            return host;
        }
    }
    // No window given: the active window's host, else the host of any open window.
    auto hostOfWindow = [](QWidget* window) -> OverlayHost* {
        if (!window) {
            return nullptr;
        }
        if (auto* host = qobject_cast<OverlayHost*>(window)) {
            return host;
        }
        return window->findChild<OverlayHost*>();
    };
    if (OverlayHost* host = hostOfWindow(QApplication::activeWindow())) {
        return host;
    }
    // A shown window before a hidden one.
    OverlayHost* hidden = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (OverlayHost* host = hostOfWindow(window)) {
            if (window->isVisible()) {
                return host;
            }
            hidden = host;
        }
    }
    return hidden;
}

ModalLayer* OverlayHost::openLayer(ModalOptions options) {
    auto* layer = new ModalLayer(this, std::move(options));
    m_layers.append(layer);
    layer->show();
    restack();
    return layer;
}

QList<ModalLayer*> OverlayHost::openLayers() const {
    QList<ModalLayer*> out;
    for (const auto& layer : m_layers) {
        if (layer && !layer->isFinished()) {
            out.append(layer.data());
        }
    }
    return out;
}

ModalLayer* OverlayHost::topLayer() const {
    const auto open = openLayers();
    return open.isEmpty() ? nullptr : open.last();
}

bool OverlayHost::hasGuardedLayer(const QString& key) const {
    const auto open = openLayers();
    return std::any_of(open.begin(), open.end(),
                       [&key](const ModalLayer* layer) { return layer->options().guardKey == key; });
}

void OverlayHost::closeAllLayers() {
    const auto open = openLayers();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        (*it)->dismiss();
    }
}

void OverlayHost::layerClosed(ModalLayer* layer) {
    m_layers.removeAll(layer);
    m_layers.removeAll(nullptr);
}

void OverlayHost::restack() {
    if (m_page) {
        m_page->lower();
    }
    for (const auto& layer : m_layers) {
        if (layer) {
            layer->raise();
        }
    }
    if (m_toasts) {
        m_toasts->raise();
    }
    if (m_fade) {
        m_fade->raise();
    }
}

void OverlayHost::keepFocusInside(QWidget* now) {
    ModalLayer* top = topLayer();
    if (!top || !now || !isAncestorOf(now) || top->isAncestorOf(now) || m_toasts->isAncestorOf(now)) {
        return;
    }
    top->setFocus(Qt::OtherFocusReason);
}

void OverlayHost::startThemeFade() {
    if (!isVisible() || size().isEmpty()) {
        return;
    }
    if (m_fade) {
        delete m_fade.data();
    }
    m_fade = new ThemeFade(this, grab());
    restack();
}

void OverlayHost::resizeEvent(QResizeEvent*) {
    if (m_page) {
        m_page->setGeometry(rect());
    }
    for (const auto& layer : m_layers) {
        if (layer) {
            layer->setGeometry(rect());
        }
    }
    m_toasts->place(rect());
    if (m_fade) {
        m_fade->setGeometry(rect());
    }
}

void OverlayHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppThemeContext::appBackground());
}

void OverlayHost::keyPressEvent(QKeyEvent* event) {
    // Qt's buttons take Enter only inside its own dialogs: on a page, Enter presses the focused
    // button as Space does. A switch or a check box stays on Space.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (enter && !event->isAutoRepeat() && !held) {
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button && isAncestorOf(button) && button->isEnabled() && !button->isCheckable()) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool OverlayHost::focusNextPrevChild(bool next) {
    // An open dialog moves the focus among its own controls (its layer answers before the host).
    // Otherwise Tab goes through the page in the order of its layouts, then the toasts, and round
    // again: Qt's chain follows the order the parts were made in, and parts made again or later
    // would close a cycle of their own.
    if (!topLayer()) {
        if (QWidget* to =
                AppFocus::nextAsLaidOut({m_page.data(), m_toasts}, QApplication::focusWidget(), next)) {
            to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            for (QWidget* w = to->parentWidget(); w && w != this; w = w->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                    scroll->ensureWidgetVisible(to);
                }
            }
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

} // namespace velmora
