#include "widgets/modal_layer.h"

#include "layout/responsive_context.h"
#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "theme/theme_painting.h"
#include "widgets/app_accessible.h"
#include "widgets/overlay_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <utility>

namespace velmora {

namespace {

// A cheap soft blur: shrink, then scale back up smoothly.
QPixmap blurred(const QPixmap& source) {
    if (source.isNull()) {
        return source;
    }
    const QSize full = source.size();
    QImage small = source.toImage().scaled(std::max(1, full.width() / 10), std::max(1, full.height() / 10),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small = small.scaled(std::max(1, full.width() / 5), std::max(1, full.height() / 5), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
    QPixmap out = QPixmap::fromImage(small.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

// Holds the page's repaints back while a layer's opaque copy of it hides it: a page that changes
// all the time (the console under a stream) would otherwise repaint for nothing, and the layer
// and its dialog over it with it. Enabling them again repaints the page once. A page already held
// (by a layer below) is left to that layer.
class PageRepaintHold : public QObject {
public:
    static constexpr const char* kName = "pageRepaintHold";

    PageRepaintHold(QObject* layer, QWidget* page) : QObject(layer), m_page(page) {
        setObjectName(QLatin1String(kName));
        hold();
    }
    ~PageRepaintHold() override { release(); }

    static PageRepaintHold* of(const QObject* layer) {
        return static_cast<PageRepaintHold*>(
            layer->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
    }
    void hold() {
        if (m_page && m_page->updatesEnabled()) {
            m_held = true;
            m_page->setUpdatesEnabled(false);
        }
    }
    void release() {
        if (std::exchange(m_held, false) && m_page) {
            m_page->setUpdatesEnabled(true);
        }
    }

private:
    QPointer<QWidget> m_page;
    bool m_held = false;
};

} // namespace

ModalLayer::ModalLayer(OverlayHost* host, ModalOptions options)
    : QWidget(host), m_host(host), m_options(std::move(options)) {
    AppAccessible::markModalDialog(this);
    setObjectName(QStringLiteral("modalLayer"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_options.name);
    m_return = FocusSpot::current(host);
    setGeometry(host->rect());
    if (m_options.blurBackdrop) {
        refreshBackdrop();
        // The copy behind the card must show the page in the new theme too.
        AppThemeContext::onThemeChanged(this, [this] {
            refreshBackdrop();
            update();
        });
    }
}

ModalLayer::~ModalLayer() {
    // A layer torn down with its window still owes its waiter an answer: nothing.
    if (!m_outcome->done) {
        complete({});
    }
}

void ModalLayer::setCard(QWidget* card) {
    if (m_card) {
        m_card->removeEventFilter(this);
        m_card->deleteLater();
    }
    m_card = card;
    if (!card) {
        return;
    }
    card->setParent(this);
    card->installEventFilter(this);
    card->show();
    layoutCard();
    // Focus goes to the card's focus proxy when it names one, else to its first control that
    // takes it, else to the layer.
    if (QWidget* proxy = card->focusProxy(); proxy && card->isAncestorOf(proxy) && proxy->isEnabled()) {
        proxy->setFocus(Qt::PopupFocusReason);
    } else if (QWidget* first = initialControl()) {
        first->setFocus(Qt::PopupFocusReason);
    } else {
        setFocus(Qt::PopupFocusReason);
    }
}

QWidget* ModalLayer::nextControl(QWidget* from, bool forward) const {
    if (!m_card) {
        return nullptr;
    }
    // The card's controls in Tab order, starting from the card.
    QList<QWidget*> controls;
    for (QWidget* w = m_card->nextInFocusChain(); w && w != m_card; w = w->nextInFocusChain()) {
        if (m_card->isAncestorOf(w) && w->isVisibleTo(m_card) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            controls.append(w);
        }
    }
    if (controls.isEmpty()) {
        return nullptr;
    }
    const qsizetype at = controls.indexOf(from);
    if (at < 0) {
        return forward ? controls.first() : controls.last();
    }
    const qsizetype n = controls.size();
    return controls[(at + (forward ? 1 : n - 1)) % n];
}

QWidget* ModalLayer::initialControl() const {
    // The first field to type in; else the first control that does not flip a setting, so that
    // Space or Enter right away never changes one; else the first control.
    QWidget* first = nextControl(m_card, true);
    QWidget* unflipping = nullptr;
    for (QWidget* w = first; w;) {
        const bool typed =
            (qobject_cast<QLineEdit*>(w) && !static_cast<QLineEdit*>(w)->isReadOnly()) ||
            (qobject_cast<QPlainTextEdit*>(w) && !static_cast<QPlainTextEdit*>(w)->isReadOnly()) ||
            (qobject_cast<QTextEdit*>(w) && !static_cast<QTextEdit*>(w)->isReadOnly());
        if (typed) {
            return w;
        }
        const auto* button = qobject_cast<QAbstractButton*>(w);
        if (!unflipping && !(button && button->isCheckable())) {
            unflipping = w;
        }
        w = nextControl(w, true);
        if (w == first) {
            break;
        }
    }
    return unflipping ? unflipping : first;
}

bool ModalLayer::focusNextPrevChild(bool next) {
    // Tab goes round the card's controls and never leaves the dialog.
    if (QWidget* to = nextControl(focusWidget(), next)) {
        to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

void ModalLayer::complete(std::any result) {
    m_outcome->done = true;
    m_outcome->value = std::move(result);
    if (m_options.onClose) {
        auto onClose = std::move(m_options.onClose);
        m_options.onClose = nullptr;
        onClose();
    }
    if (auto waiter = m_outcome->waiter) {
        m_outcome->waiter = nullptr;
        // Resume on the next turn: the code that closed the layer (often a click handler inside
        // the card) returns first.
        QTimer::singleShot(0, qApp, [waiter] { waiter.resume(); });
    }
}

void ModalLayer::finish(std::any result) {
    if (m_outcome->done) {
        return;
    }
    hide();
    delete PageRepaintHold::of(this);
    complete(std::move(result));
    emit finished();
    if (m_host) {
        m_host->layerClosed(this);
    }
    // Once the layer no longer counts as open, so that the host lets the focus out of it. The
    // control that opened it may be rebuilt by what the answer changes: its stand-in takes it.
    AppFocus::giveBack(m_return, Qt::PopupFocusReason);
    deleteLater();
}

void ModalLayer::layoutCard() {
    if (!m_card) {
        return;
    }
    const ResponsiveContext responsive(size());
    const QMargins insets = m_options.insets.value_or(responsive.dialogInsets());
    const QRect available = rect().marginsRemoved(insets);
    QSize wanted;
    if (const auto* sized = dynamic_cast<const OverlayCard*>(m_card.data())) {
        wanted = sized->overlaySize(size(), available.size());
    } else {
        const int width = std::min({available.width(), m_card->maximumWidth(),
                                    std::max(m_card->sizeHint().width(), m_card->minimumSizeHint().width())});
        const int height =
            m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
        wanted = QSize(width, std::min({height, available.height(), m_card->maximumHeight()}));
    }
    wanted = wanted.expandedTo(m_card->minimumSize()).boundedTo(available.size()).expandedTo(QSize(0, 0));
    QRect geometry(QPoint(0, 0), wanted);
    geometry.moveCenter(available.center());
    if (m_options.placement) {
        geometry = m_options.placement(size(), wanted);
    }
    m_card->setGeometry(geometry);
    update();
}

void ModalLayer::refreshBackdrop() {
    // Rendering the page delivers this layer's pending resize, which would come back here.
    if (!m_host || !m_host->page() || m_renderingBackdrop) {
        return;
    }
    m_renderingBackdrop = true;
    // A held page renders without its children.
    PageRepaintHold* const hold = PageRepaintHold::of(this);
    if (hold) {
        hold->release();
    }
    QPixmap snapshot(m_host->size() * devicePixelRatioF());
    snapshot.setDevicePixelRatio(devicePixelRatioF());
    snapshot.fill(AppThemeContext::appBackground());
    QPainter painter(&snapshot);
    m_host->page()->render(&painter, m_host->page()->pos(), QRegion(), QWidget::DrawChildren);
    for (ModalLayer* below : m_host->openLayers()) {
        if (below == this) {
            break;
        }
        below->render(&painter, below->pos(), QRegion(), QWidget::DrawChildren);
    }
    painter.end();
    m_backdrop = blurred(snapshot);
    m_renderingBackdrop = false;
    // Nothing below shows through the copy: the widgets below are not painted under it either.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_backdrop.isNull());
    if (hold) {
        hold->hold();
    } else if (!m_backdrop.isNull() && !isFinished()) {
        new PageRepaintHold(this, m_host->page());
    }
}

void ModalLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_backdrop.isNull()) {
        painter.drawPixmap(0, 0, m_backdrop);
    }
    if (m_options.dimBackground) {
        painter.fillRect(rect(), FixedColors::modalBarrier());
    }
    if (m_card && m_options.cardShadow) {
        paintShadows(painter, m_card->geometry(), 16, AppThemeContext::appOverlayShadow());
    }
}

void ModalLayer::mousePressEvent(QMouseEvent* event) {
    // A press on the card's own background stays with the card; only the scrim dismisses.
    m_pressedOutside = !(m_card && m_card->geometry().contains(event->position().toPoint()));
    event->accept();
}

void ModalLayer::mouseReleaseEvent(QMouseEvent* event) {
    const bool outside = !(m_card && m_card->geometry().contains(event->position().toPoint()));
    event->accept();
    if (m_pressedOutside && outside && m_options.barrierDismissible) {
        dismiss();
    }
    m_pressedOutside = false;
}

void ModalLayer::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void ModalLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (m_options.escapeDismisses.value_or(m_options.barrierDismissible)) {
            dismiss();
        }
        event->accept();
        return;
    }
    // Keys the card did not use stop here, so the page's shortcuts stay quiet.
    event->accept();
}

void ModalLayer::resizeEvent(QResizeEvent*) {
    layoutCard();
    if (m_options.blurBackdrop) {
        refreshBackdrop();
    }
}

bool ModalLayer::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        layoutCard();
        return true;
    }
    return QWidget::event(event);
}

bool ModalLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_card && event->type() == QEvent::LayoutRequest) {
        layoutCard();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
