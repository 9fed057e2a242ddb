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

QFont AppMethodChip::chipFont() const {
    return AppFonts::code(m_large ? 12.5 : 11, QFont::Bold);
}

QSize AppMethodChip::sizeHint() const {
    const QFontMetrics fm(chipFont());
    const int padX = m_large ? 10 : 7;
    const int padY = m_large ? 5 : 3;
    int textWidth = fm.horizontalAdvance(shownText());
    if (!m_large) {
        // Chips in a list lead their rows: one width for the usual methods keeps the names after
        // them in one column.
        textWidth = std::max(textWidth, fm.horizontalAdvance(QStringLiteral("DELETE")));
    }
    return QSize(textWidth + 2 * padX, fm.height() + 2 * padY);
}

void AppMethodChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    p.setPen(QPen(withAlpha(c, 0.28), 1));
    p.setBrush(withAlpha(c, 0.12));
    const qreal radius = m_large ? 8 : 6;
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setFont(chipFont());
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, shownText());
}

} // namespace velmora
