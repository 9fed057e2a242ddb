/*
 * Puts a JsonTreeView inside a scrolling viewport and turns mouse and key events into folding,
 * selecting and copying. Painting, hit tests and drags all go through the rectangle from treeRect,
 * so what is drawn and what is clicked stay aligned while scrolled. Folding changes the content
 * height and so ends in relayout, while selection changes only repaint. m_selecting carries a
 * gesture from the press or double click to the release, which then decides whether it was a click
 * that folds.
 */
#include "components/request_runner/json_tree_box.h"

#include "theme/theme_context.h"
#include "widgets/app_clipboard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>
#include <utility>

namespace velmora {

JsonTreeBox::JsonTreeBox(JsonTreeView::Params params, QWidget* parent)
    : QAbstractScrollArea(parent), m_tree(std::make_unique<JsonTreeView>(std::move(params))) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("JSON"));
    // The tree is laid out to the viewport's width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    AppThemeContext::onThemeChanged(this, [this] { viewport()->update(); });
}

// Maps the scroll value to a negative top: scrolled by 48 in a viewport 400 wide, the tree starts
// at y = -48 and is 400 wide.
QRectF JsonTreeBox::treeRect() const {
    const qreal width = viewport()->width();
    return QRectF(0, -verticalScrollBar()->value(), width, m_tree->height(width));
}

// Must run after anything that changes the tree's height or the viewport's size. The height is
// rounded up so that a fractional last pixel stays reachable: 500.3 becomes 501, and a 300 high
// viewport then scrolls from 0 to 201.
void JsonTreeBox::relayout() {
    const int height = int(std::ceil(m_tree->height(viewport()->width())));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    viewport()->update();
}

void JsonTreeBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void JsonTreeBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    m_tree->paint(painter, treeRect(), QRectF(event->rect()), false);
}

// The toolbar's buttons act on the press; a press in the text starts a selection, and folds
// on its release unless it selected something.
void JsonTreeBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const JsonTreeView::HitResult hit = m_tree->hitTest(treeRect(), event->position());
    switch (hit.hit) {
    case JsonTreeView::Hit::foldAll:
        m_tree->foldOrUnfoldAll();
        relayout();
        return;
    case JsonTreeView::Hit::copy:
        copy();
        return;
    case JsonTreeView::Hit::toggle:
    case JsonTreeView::Hit::none:
        break;
    }
    if (m_tree->pressAt(treeRect(), event->position(), event->modifiers() & Qt::ShiftModifier)) {
        viewport()->update();
    }
    // Set even if nothing is selected yet, so that later moves count as a drag.
    m_selecting = m_tree->isOverText(treeRect(), event->position());
}

void JsonTreeBox::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Dragging past an edge scrolls on.
    const qreal y = event->position().y();
    if (y < 0) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (y > viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // treeRect is computed anew here, after the scroll step, so the selection extends into the
    // text that has just come into view.
    if (m_tree->dragTo(treeRect(), event->position())) {
        viewport()->update();
    }
}

void JsonTreeBox::mouseReleaseEvent(QMouseEvent* event) {
    // Another button leaves m_selecting alone, because the exchange is not evaluated. For the left
    // button the flag is cleared in either case, and only a gesture that left a selection skips
    // the fold.
    if (event->button() != Qt::LeftButton || (std::exchange(m_selecting, false) && m_tree->hasSelection())) {
        return;
    }
    const JsonTreeView::HitResult hit = m_tree->hitTest(treeRect(), event->position());
    if (hit.hit == JsonTreeView::Hit::toggle) {
        m_tree->toggle(hit.toggle);
        relayout();
    }
}

void JsonTreeBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_tree->selectWordAt(treeRect(), event->position())) {
        // The release that follows then finds a selection in progress and does not fold the node
        // under the word.
        m_selecting = true;
        viewport()->update();
    }
}

void JsonTreeBox::copy() {
    AppClipboard::setText(m_tree->json());
    emit copied();
}

void JsonTreeBox::copySelection() {
    AppClipboard::setText(m_tree->selectedText());
}

void JsonTreeBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        if (m_tree->hasSelection()) {
            copySelection();
        } else {
            copy();
        }
    } else if (event->matches(QKeySequence::SelectAll)) {
        m_tree->selectAll();
        viewport()->update();
    } else if (event->key() == Qt::Key_Space && m_tree->isTree()) {
        m_tree->foldOrUnfoldAll();
        relayout();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

} // namespace velmora
