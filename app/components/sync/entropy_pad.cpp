/*
 * Gathers random-looking input into a list of byte-sized numbers and paints how far the gathering
 * has come. Mouse presses and moves pass through takeSample, which needs the pressed state, while
 * arrow keys go straight to record. Both paths share m_last, so an offset is measured from the
 * previous sample whichever device made it. When the list is full, record announces it and ignores
 * further input.
 */
#include "components/sync/entropy_pad.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_focus.h"
#include "widgets/app_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora {

namespace {

constexpr AppIcon kGesture{0xe155};
constexpr AppIcon kTouch{0xe913};
constexpr int kBarWidth = 240;

// The cast to unsigned comes first so that negative offsets have a defined bit pattern: -7 gives
// 249, 300 gives 44. Results lie in 0 to 255.
int lowByte(std::int64_t value) {
    return static_cast<int>(static_cast<std::uint64_t>(value) & 0xFFu);
}

} // namespace

EntropyPad::EntropyPad(const Clock& clock, QWidget* parent) : QWidget(parent), m_clock(&clock) {
    setObjectName(QStringLiteral("entropyPad"));
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    AppFocus::drawFocusRing(this, 14);
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Область для движений"));
    setAccessibleDescription(progressLine());
    // Room for 512 * 3 = 1536 numbers up front, so the list does not reallocate while the pointer
    // moves.
    m_values.reserve(kSamples * kValuesPerSample);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

QString EntropyPad::progressLine() const {
    // Rounded to nearest, so 510 of 512 (99.6) already reads 100%. Whether the pad is full must be
    // asked of isComplete, not of this text.
    const long percent = std::lround(m_samples * 100.0 / kSamples);
    return QStringLiteral("%1 / %2 · %3%").arg(m_samples).arg(kSamples).arg(percent);
}

QString EntropyPad::remainingLine() const {
    return QStringLiteral("Ещё %1 движений").arg(kSamples - m_samples);
}

// Returns early on an unchanged state, so a focus loss without a press asks for no repaint.
void EntropyPad::setPressed(bool pressed) {
    if (m_pressed == pressed) {
        return;
    }
    m_pressed = pressed;
    requestRepaint();
}

void EntropyPad::takeSample(QPointF position) {
    if (m_pressed) {
        record(position);
    }
}

// Appends the x offset, the y offset and the clock reading, in that order. m_last outlives a
// release, so the first sample of a new stroke holds the jump from where the last one ended.
void EntropyPad::record(QPointF position) {
    if (isComplete()) {
        return;
    }
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    // The very first sample has no predecessor and records offsets of 0.
    if (m_last) {
        dx = std::lround(position.x() - m_last->x());
        dy = std::lround(position.y() - m_last->y());
    }
    m_values.push_back(lowByte(dx));
    m_values.push_back(lowByte(dy));
    m_values.push_back(lowByte(m_clock->wallMicros()));
    m_last = position;
    ++m_samples;
    // 512 is a multiple of 4, so the final sample also passes here and the completed look is
    // painted. A kSamples that 4 does not divide would need a repaint of its own.
    if (m_samples % 4 == 0) {
        setAccessibleDescription(progressLine());
        requestRepaint();
    }
    emit progressed();
    // The check at the top stops sample 513, so completed is emitted once, after the last
    // progressed.
    if (isComplete()) {
        emit completed();
    }
}

void EntropyPad::requestRepaint() {
    ++m_repaints;
    update();
}

void EntropyPad::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setPressed(true);
    takeSample(event->position());
}

// Qt sends moves while some button is held, also from outside the widget. takeSample drops those
// without a left press.
void EntropyPad::mouseMoveEvent(QMouseEvent* event) {
    takeSample(event->position());
}

void EntropyPad::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setPressed(false);
    }
}

void EntropyPad::focusOutEvent(QFocusEvent* event) {
    // A press that lost its release (the pointer grabbed away) ends here.
    setPressed(false);
    QWidget::focusOutEvent(event);
}

void EntropyPad::keyPressEvent(QKeyEvent* event) {
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = QPointF(-kKeyStep, 0);
        break;
    case Qt::Key_Right:
        step = QPointF(kKeyStep, 0);
        break;
    case Qt::Key_Up:
        step = QPointF(0, -kKeyStep);
        break;
    case Qt::Key_Down:
        step = QPointF(0, kKeyStep);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // With no sample yet the virtual pointer starts at the centre.
    const QPointF from = m_last.value_or(QPointF(width() / 2.0, height() / 2.0));
    QPointF to = from + step;
    // Keeps the pointer on the pad: at a width of 460, 32 steps right from 230 reach 454, and the
    // next stops at 460, an offset of 6 instead of 7.
    to.setX(std::clamp(to.x(), 0.0, static_cast<qreal>(width())));
    to.setY(std::clamp(to.y(), 0.0, static_cast<qreal>(height())));
    record(to);
}

void EntropyPad::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool complete = isComplete();
    BoxDecoration box;
    box.color = AppThemeContext::appPanelAlt();
    box.borderColor = complete    ? AppThemeContext::appSuccess()
                      : m_pressed ? AppThemeContext::appAccent()
                                  : AppThemeContext::appBorder();
    box.borderWidth = m_pressed && !complete ? 2 : 1;
    box.radius = 14;
    paintBoxDecoration(p, QRectF(rect()), box);

    const qreal cx = width() / 2.0;
    const qreal cy = height() / 2.0;
    if (complete) {
        AppIcons::checkCircle.paint(p, QRectF(cx - 24, cy - 44, 48, 48), AppThemeContext::appSuccess());
        p.setFont(AppFonts::code(14, QFont::DemiBold));
        p.setPen(AppThemeContext::appTextPrimary());
        // The count is written out here and has to change together with kSamples.
        p.drawText(QRectF(0, cy + 12, width(), 24), Qt::AlignCenter, QStringLiteral("512 / 512"));
        return;
    }
    (m_pressed ? kGesture : kTouch).paint(p, QRectF(cx - 20, cy - 64, 40, 40), AppThemeContext::appAccent());
    const QRectF track(cx - kBarWidth / 2.0, cy - 8, kBarWidth, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(AppThemeContext::appBorder());
    p.drawRoundedRect(track, 3, 3);
    p.setBrush(AppThemeContext::appAccent());
    // The width is a qreal, so nothing is lost to integer division: 128 samples fill 240 * 128 /
    // 512 = 60 pixels.
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * m_samples / kSamples, track.height())),
                      3, 3);
    p.setFont(AppFonts::code(13));
    p.setPen(AppThemeContext::appTextPrimary());
    p.drawText(QRectF(0, cy + 8, width(), 22), Qt::AlignCenter, progressLine());
    p.setFont(AppFonts::smallBody());
    p.setPen(AppThemeContext::appTextMuted());
    p.drawText(QRectF(0, cy + 32, width(), 20), Qt::AlignCenter, remainingLine());
}

} // namespace velmora
