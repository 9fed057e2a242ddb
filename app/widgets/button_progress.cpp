/*
 * Lays a ring and an optional percentage over a push button while work runs. The overlay is a
 * child of the button and follows its size through an event filter. setBusy updates the share on
 * each call, but saves or restores the button's width, text, enabled state and focus only when the
 * busy state flips. The label is kept here because the button's own text is emptied meanwhile.
 */
#include "widgets/button_progress.h"

#include "theme/theme_context.h"
#include "theme/theme_style_sheet.h"
#include "widgets/app_progress_ring.h"
#include "widgets/modal_layer.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace velmora {

namespace {

// Where the focus waits while the button is disabled: its dialog's layer, which keeps Tab inside.
QWidget* focusHolder(QWidget* button) {
    for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<ModalLayer*>(w)) {
            return w;
        }
    }
    // A button outside a modal layer leaves the focus with its window.
    return button->window();
}

} // namespace

ButtonProgress::ButtonProgress(QPushButton* button)
    : QWidget(button), m_button(button), m_ring(new AppProgressRing(this, 16)), m_percent(new QLabel(this)),
      m_label(button->text()) {
    setObjectName(QStringLiteral("buttonProgress"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_percent->setObjectName(QStringLiteral("buttonProgressPercent"));
    m_percent->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    row->addWidget(m_percent, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_percent->hide();
    hide();
    // Set explicitly, since a name taken from the button's text would vanish when the text is
    // emptied.
    m_button->setAccessibleName(m_label);
    m_button->installEventFilter(this);
    recolour();
    AppThemeContext::onThemeChanged(this, [this] { recolour(); });
}

void ButtonProgress::recolour() {
    // The ring shows on the disabled button's faded fill, light in the light theme and dark in the
    // dark one: the primary text colour stands out on both.
    const QColor colour = AppThemeContext::appTextPrimary();
    m_ring->setColor(colour);
    m_percent->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; font-weight: 600;").arg(cssColor(colour)));
}

void ButtonProgress::setLabel(const QString& label) {
    m_label = label;
    m_button->setAccessibleName(label);
    // A label changed during the work waits in m_label, and setBusy puts it on the button at the
    // end.
    if (!m_busy) {
        m_button->setText(label);
    }
}

QString ButtonProgress::percentText() const {
    // isHidden tells whether the label itself was hidden, so the share is reported even while the
    // window is not on screen.
    return m_percent->isHidden() ? QString() : m_percent->text();
}

void ButtonProgress::setBusy(bool busy, std::optional<int> percent) {
    if (!busy) {
        percent.reset();
    }
    // A share of 42 becomes 0.42. When the work ends the empty share may set the ring turning for
    // a moment; hiding the overlay further down stops it.
    m_ring->setProgress(percent ? std::optional<qreal>(*percent / 100.0) : std::nullopt);
    m_percent->setText(percent ? QString::number(*percent) + QStringLiteral("\u00a0%") : QString());
    m_percent->setVisible(percent.has_value());
    m_button->setAccessibleDescription(m_percent->text());
    // A mere change of share ends here. Going on would save the fixed width as the idle one and
    // lose the note that the button had the focus.
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    QWidget* const holder = focusHolder(m_button);
    if (busy) {
        // The ring stands in for the label at the same width.
        m_idleMinimumWidth = m_button->minimumWidth();
        m_idleMaximumWidth = m_button->maximumWidth();
        // The hint must be read before the text is emptied below. Fixing the width overwrites both
        // limits, hence the two saved values.
        m_button->setFixedWidth(m_button->sizeHint().width());
        m_hadFocus = m_button->hasFocus();
        // The focus moves before the button is disabled, because Qt would otherwise pass it on to
        // another widget itself.
        if (m_hadFocus && holder) {
            holder->setFocus(Qt::OtherFocusReason);
        }
    } else {
        m_button->setMinimumWidth(m_idleMinimumWidth);
        m_button->setMaximumWidth(m_idleMaximumWidth);
    }
    m_button->setEnabled(!busy);
    m_button->setText(busy ? QString() : m_label);
    // The focus returns only if it still waits at the holder, so a user who moved on is not pulled
    // back. The button has to be enabled by then to accept it.
    if (!busy && m_hadFocus && QApplication::focusWidget() == holder) {
        m_button->setFocus(Qt::OtherFocusReason);
    }
    setGeometry(m_button->rect());
    setVisible(busy);
    raise();
}

bool ButtonProgress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_button && event->type() == QEvent::Resize) {
        setGeometry(m_button->rect());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
