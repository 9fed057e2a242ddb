#include "components/request_runner/json_tree_box.h"

#include "theme/theme_context.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace velmora {

JsonTreeBox::JsonTreeBox(JsonTreeView::Params params, QWidget* parent)
    : QAbstractScrollArea(parent), m_tree(std::make_unique<JsonTreeView>(std::move(params))) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("JSON"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    AppThemeContext::onThemeChanged(this, [this] { viewport()->update(); });
}

QRectF JsonTreeBox::treeRect() const {
    const qreal width = viewport()->width();
    return QRectF(0, -verticalScrollBar()->value(), width, m_tree->height(width));
}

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

void JsonTreeBox::mousePressEvent(QMouseEvent* event) {
    const JsonTreeView::HitResult hit = m_tree->hitTest(treeRect(), event->position());
    switch (hit.hit) {
    case JsonTreeView::Hit::toggle:
        m_tree->toggle(hit.toggle);
        relayout();
        break;
    case JsonTreeView::Hit::foldAll:
        m_tree->foldOrUnfoldAll();
        relayout();
        break;
    case JsonTreeView::Hit::copy:
        copy();
        break;
    case JsonTreeView::Hit::none:
        QAbstractScrollArea::mousePressEvent(event);
        break;
    }
}

void JsonTreeBox::copy() {
    QGuiApplication::clipboard()->setText(m_tree->json());
    emit copied();
}

void JsonTreeBox::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->key() == Qt::Key_Space && m_tree->isTree()) {
        m_tree->foldOrUnfoldAll();
        relayout();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

} // namespace velmora
