// The JSON tree painted strip by strip, as a scrolled view exposes it, looks the same as one
// whole repaint: no row is left cut at a strip's edge.

#include "widgets/json_tree_view.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QString sampleJson() {
    QStringList fields;
    for (int i = 0; i < 40; ++i) {
        fields << QStringLiteral(R"("field%1": "value number %1")").arg(i);
    }
    return QLatin1Char('{') + fields.join(QLatin1Char(',')) + QLatin1Char('}');
}

QImage blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TEST(JsonTreeViewPaint, StripsExposedByScrollingMatchAWholeRepaint) {
    JsonTreeView::Params params;
    params.json = sampleJson();
    JsonTreeView view(params);
    ASSERT_TRUE(view.isTree());
    const int width = 420;
    const QRectF block(0, 0, width, view.height(width));
    const QSize size(width, int(block.height()) + 1);

    QImage whole = blank(size);
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        view.paint(p, block, QRectF(QPointF(0, 0), QSizeF(size)), false);
    }
    // Odd strip heights, so the edges fall inside text rows.
    for (const int step : {7, 23, 40}) {
        SCOPED_TRACE(step);
        QImage pieced = blank(size);
        for (int y = 0; y < size.height(); y += step) {
            const QRect strip(0, y, width, std::min(step, size.height() - y));
            QPainter p(&pieced);
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipRect(strip);
            view.paint(p, block, QRectF(strip), false);
        }
        int differing = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < width; ++x) {
                differing += whole.pixel(x, y) != pieced.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
