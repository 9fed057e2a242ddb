// The JSON tree painted strip by strip, as a scrolled view exposes it, looks the same as one
// whole repaint: no row is left cut at a strip's edge. The rows estimated from a text before it
// is laid out: what a string holds (escapes, commas, brackets) never breaks a line.

#include "widgets/code_block.h"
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

TEST(CodeBlockEstimate, RowsOfTreesAndPlainTexts) {
    const CodeMetrics& metrics = CodeMetrics::of(12.5);
    // Wide enough for every line on one row, or so narrow that a row holds its least, 8 columns.
    const qreal wide = 100000;
    const qreal narrow = 1;
    struct Case {
        const char* text;
        bool tree;
        qreal width;
        qsizetype rows;
    };
    const Case cases[] = {
        {R"({"a": "x,y", "b": [1, 2]})", true, wide, 7},
        {R"({"a": "q\",{["})", true, wide, 3},
        {R"(["\\", "]", 1])", true, wide, 5},
        {R"({"a": "no end, {)", true, wide, 2},
        {R"({"a": "ends in a backslash\)", true, wide, 2},
        {R"({"a": {}, "b": []})", true, wide, 4},
        // A string of 20 characters at the first depth: three rows of 8.
        {R"({"abcdefghijklmnopqr"})", true, narrow, 5},
        {"a\nb\n", false, wide, 3},
        {"", false, wide, 1},
        {"abcdefghijklmnopqrst\n{\"a\": \"b,c\"}", false, narrow, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeBlockLayout::estimateRows(QString::fromUtf8(c.text), metrics, c.width, c.tree), c.rows)
            << c.text;
    }
}

} // namespace
