/*
 * Measures and paints a small badge for a method name through static functions that need no
 * widget; the widget itself only passes its stored method and size form to them. Measuring and
 * painting share chipFont() and the same upper-casing, so the text fits the size that was
 * reported.
 */
#include "widgets/app_method_chip.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"

#include <QPainter>

#include <algorithm>

namespace velmora {

AppMethodChip::AppMethodChip(const QString& method, bool large, QWidget* parent)
    : QWidget(parent), m_method(method), m_large(large) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

QColor AppMethodChip::methodColor(const QString& method) {
    // Case is folded first, so "get" and "GET" share a colour; an empty or unlisted method falls
    // through to the info colour.
    const QString m = method.toUpper();
    if (m == QLatin1String("GET")) {
        return AppThemeContext::appSuccess();
    }
    if (m == QLatin1String("POST")) {
        return AppThemeContext::appAccent();
    }
    if (m == QLatin1String("PUT") || m == QLatin1String("PATCH")) {
        return AppThemeContext::appWarning();
    }
    if (m == QLatin1String("DELETE")) {
        return AppThemeContext::appDanger();
    }
    return AppThemeContext::appInfo();
}

QFont AppMethodChip::chipFont(bool large) {
    return AppFonts::code(large ? 12.5 : 11, QFont::Bold);
}

QSize AppMethodChip::sizeFor(const QString& method, bool large) {
    const QFontMetrics fm(chipFont(large));
    const int padX = large ? 10 : 7;
    const int padY = large ? 5 : 3;
    int textWidth = fm.horizontalAdvance(method.toUpper());
    if (!large) {
        // Chips in a list lead their rows: one width for the usual methods keeps the names after
        // them in one column.
        textWidth = std::max(textWidth, fm.horizontalAdvance(QStringLiteral("DELETE")));
    }
    // If GET measures 20 and DELETE 42, a small GET chip is 42 + 2 * 7 = 56 wide, while a large
    // one is 20 + 2 * 10 = 40. A method wider than DELETE still gets its full width.
    return QSize(textWidth + 2 * padX, fm.height() + 2 * padY);
}

void AppMethodChip::paint(QPainter& p, const QRect& rect, const QString& method, bool large) {
    // The painter may belong to a list that goes on drawing, so its pen, brush, font and hints are
    // put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = methodColor(method);
    p.setPen(QPen(withAlpha(c, 0.28), 1));
    p.setBrush(withAlpha(c, 0.12));
    const qreal radius = large ? 8 : 6;
    // A one-pixel pen is centred on its path; the half-pixel inset puts the border on whole pixels
    // inside the rect.
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setFont(chipFont(large));
    p.setPen(c);
    p.drawText(rect, Qt::AlignCenter, method.toUpper());
    p.restore();
}

QSize AppMethodChip::sizeHint() const {
    return sizeFor(m_method, m_large);
}

void AppMethodChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_method, m_large);
}

} // namespace velmora
