/*
 * Places the visible items left to right at their size hints and starts a new line when the next
 * one would overrun the width. The height query and the real placement both run through arrange,
 * so the height reported for a width matches the lines later drawn at it. The layout owns its
 * items until takeAt hands them out.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

namespace velmora {

FlowLayout::FlowLayout(QWidget* parent, int spacing, Qt::Alignment alignment)
    : QLayout(parent), m_gap(spacing), m_align(alignment) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    return m_items.takeAt(index);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::singleLineWidth() const {
    int width = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        width += item->sizeHint().width();
        ++shown;
    }
    const QMargins m = contentsMargins();
    // Gaps stand only between shown items: three of width 50 with a gap of 8 need 150 + 16 = 166,
    // plus margins.
    return width + std::max(0, shown - 1) * m_gap + m.left() + m.right();
}

QSize FlowLayout::sizeHint() const {
    int height = 0;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            height = std::max(height, item->sizeHint().height());
        }
    }
    const QMargins m = contentsMargins();
    return QSize(singleLineWidth(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Lines first, then each line placed by the alignment.
    QList<QList<QLayoutItem*>> lines(1);
    int lineWidth = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const int w = item->sizeHint().width();
        // A line's first item is accepted even when wider than the area, so wrapping leaves no
        // empty line behind. With width 100 and gap 8, items of 40 fill 40, then 88; a third would
        // need 136 and wraps.
        if (!lines.last().isEmpty() && lineWidth + m_gap + w > area.width()) {
            lines.append(QList<QLayoutItem*>());
            lineWidth = 0;
        }
        lineWidth += (lines.last().isEmpty() ? 0 : m_gap) + w;
        lines.last().append(item);
    }
    int y = area.y();
    for (const auto& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        // Starting one gap below zero cancels the gap added before the first item.
        int width = -m_gap;
        int height = 0;
        for (QLayoutItem* item : line) {
            width += m_gap + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        int x = area.x();
        if (m_align & Qt::AlignRight) {
            // QRect::right() is x + width - 1, hence the + 1.
            x = area.right() + 1 - width;
        } else if (m_align & Qt::AlignHCenter) {
            x = area.x() + (area.width() - width) / 2;
        }
        for (QLayoutItem* item : line) {
            const QSize hint = item->sizeHint();
            if (apply) {
                item->setGeometry(QRect(QPoint(x, y + (height - hint.height()) / 2), hint));
            }
            x += hint.width() + m_gap;
        }
        y += height + m_gap;
    }
    const QMargins m = contentsMargins();
    // Takes off the gap after the last line; with nothing shown, max turns the resulting -m_gap
    // into 0.
    return std::max(0, y - m_gap - area.y()) + m.top() + m.bottom();
}

} // namespace velmora
