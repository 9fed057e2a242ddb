/*
 * Draws one session as a row and turns its device and last-activity texts into an emoji and a
 * relative time. The constructor builds the widgets empty; setSession fills them and may be called
 * again on the same row, so it sets both outcomes of each condition. The stored session also
 * drives the terminate button: a click reads the id from it at that moment and passes it to the
 * callback. Time texts go through parseIsoTime, and what it cannot read is shown unchanged.
 */
#include "components/account/session_row.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"
#include "widgets/app_progress_ring.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Both values are read as alpha, red, green, blue, with FF for opaque. They are fixed colours that
// do not depend on the theme.
const QColor kCurrentBadge = QColor::fromRgba(0xFF8B4D18);
const QColor kCurrentBorder = QColor::fromRgba(0xFF5B5BD6);

// The flag records whether the text named a zone, which the caller needs later to choose between
// UTC and local fields; the instant alone does not tell.
struct ParsedTime {
    QDateTime at;
    bool zoned = false;
};

// An ISO 8601 date, optionally with a time after "T" or a blank, a fraction of a second and "Z"
// or an offset; without a zone it is local time.
std::optional<ParsedTime> parseIsoTime(const QString& text) {
    // Static, so the expression is compiled once and not for each row. Groups 1 to 3 are the date,
    // 4 to 6 the time, 7 the fraction and 8 the zone; the anchors reject trailing text.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Cuts or pads the fraction to milliseconds: "5" becomes "500" and "123456" becomes "123".
    // Converting it without the padding would read .5 as 5 ms.
    const QString fraction = m.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    // A group that did not take part is empty and converts to 0, so a date alone means midnight
    // and a time without seconds means second 0.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     m.captured(7).isEmpty() ? 0 : fraction.toInt());
    // The pattern checks digits, not ranges. A text such as 2024-02-30 or 25:00 gets this far and
    // is refused here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        return ParsedTime{QDateTime(date, time), false};
    }
    int offset = 0;
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) != 0) {
        // Dropping the colon gives "+05:30" and "+0530" the same positions: 5 * 3600 + 30 * 60 =
        // 19800 seconds. For "-03" the minutes are empty and count as 0, which gives -10800.
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        offset = digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60;
        offset = zone.startsWith(QLatin1Char('-')) ? -offset : offset;
    }
    return ParsedTime{QDateTime(date, time, Qt::OffsetFromUTC, offset), true};
}

} // namespace

// The order matters because one text can hold several names: a text with both "iPhone" and "Mac"
// has to give the phone, so Mac is tested after the phones and the iPad.
QString sessionDeviceIcon(const QString& device) {
    if (device.contains(QStringLiteral("iPhone")) || device.contains(QStringLiteral("Android"))) {
        return QStringLiteral("\U0001F4F1");
    }
    if (device.contains(QStringLiteral("iPad"))) {
        return QStringLiteral("\U0001F4DF");
    }
    if (device.contains(QStringLiteral("Mac"))) {
        // U+FE0F asks for the colour emoji form of the character before it, which by default has a
        // plain text form.
        return QStringLiteral("\U0001F5A5\uFE0F");
    }
    if (device.contains(QStringLiteral("Windows"))) {
        return QStringLiteral("\U0001FA9F");
    }
    return QStringLiteral("\U0001F4BB");
}

QString formatSessionLastActive(const std::optional<QString>& lastActive, const QDateTime& now) {
    if (!lastActive) {
        return QStringLiteral("Неизвестно");
    }
    const std::optional<ParsedTime> parsed = parseIsoTime(*lastActive);
    if (!parsed) {
        return *lastActive;
    }
    // msecsTo compares instants, so a text with an offset and one in local time are both measured
    // correctly against now.
    const qint64 ms = parsed->at.msecsTo(now);
    const qint64 minutes = ms / 60000;
    // Division drops the remainder, so 59 seconds is still 0 minutes. A time in the future gives a
    // negative difference and lands here too, as when the two clocks disagree slightly.
    if (minutes < 1) {
        return QStringLiteral("только что");
    }
    if (minutes < 60) {
        return QString::number(minutes) + QStringLiteral(" мин назад");
    }
    // Whole hours, rounded down: 90 minutes shows as 1 hour. From 24 hours on the date is shown
    // instead.
    const qint64 hours = ms / 3600000;
    if (hours < 24) {
        return QString::number(hours) + QStringLiteral(" ч назад");
    }
    // The time's own fields: as written without a zone, in UTC with one.
    const QDateTime fields = parsed->zoned ? parsed->at.toUTC() : parsed->at;
    const QDate d = fields.date();
    const QTime t = fields.time();
    // The numbers are not padded: 5 March 2024, 09:07 gives "5.3.2024 9:7".
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year())
        .arg(t.hour())
        .arg(t.minute());
}

// The panel gets no colours here because they depend on the session; setSession has to be called
// before the row is shown.
SessionRow::SessionRow(std::function<void(const QString&)> terminate, QWidget* parent)
    : AppTintPanel({}, {}, 14, parent), m_onTerminate(std::move(terminate)) {
    setObjectName(QStringLiteral("sessionRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    m_icon = new AppBadge({}, {}, 40, this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_device =
        new AppLabel(QString(), AppFonts::text(14, QFont::Bold), &AppThemeContext::appTextPrimary, this);
    m_device->setObjectName(QStringLiteral("sessionDevice"));
    top->addWidget(m_device, 1);
    // "Текущая": white on brown in both themes.
    auto* badge = new AppTintPanel([] { return kCurrentBadge; }, {}, 8, this);
    badge->setObjectName(QStringLiteral("sessionCurrent"));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 2, 8, 2);
    badgeLayout->addWidget(new AppLabel(QStringLiteral("Текущая"), AppFonts::text(11.5, QFont::Bold),
                                        [] { return QColor(Qt::white); }));
    m_current = badge;
    top->addWidget(badge, 0, Qt::AlignVCenter);
    texts->addLayout(top);
    m_ip = new AppLabel(QString(), AppFonts::smallBody(), &AppThemeContext::appTextSecondary, this);
    m_ip->setObjectName(QStringLiteral("sessionIp"));
    texts->addWidget(m_ip);
    m_activity = new AppLabel(QString(), AppFonts::smallBody(), &AppThemeContext::appTextMuted, this);
    m_activity->setObjectName(QStringLiteral("sessionActivity"));
    texts->addWidget(m_activity);
    row->addLayout(texts, 1);
    m_terminate = new AppIconAction(
        QStringLiteral("Завершить сессию"), AppIcons::logout,
        [this] {
            // canTerminate is checked again at the click, on the session held at that time,
            // because setSession may have replaced it since the button was built.
            if (m_onTerminate && canTerminate()) {
                m_onTerminate(m_session.id);
            }
        },
        true, false, 18, this);
    m_terminate->setObjectName(QStringLiteral("sessionTerminate"));
    row->addWidget(m_terminate, 0, Qt::AlignVCenter);
    // The ring is a child of the button, so it is drawn over it, moves with it and is hidden with
    // it.
    m_ring = new AppProgressRing(m_terminate, 16);
    m_ring->setColor(AppThemeContext::appDanger());
    m_ring->hide();
}

void SessionRow::setSession(const SessionModel& session, bool processing, const QDateTime& now) {
    // Stored first, since canTerminate below reads m_session and would otherwise judge the
    // previous session.
    m_session = session;
    const bool current = session.isCurrent;
    // A monochrome emoji font draws in the pen's colour.
    m_icon->setColors(current ? AppBadge::ColorSource(&AppThemeContext::appAccent)
                              : AppBadge::ColorSource(&AppThemeContext::appPanelAlt),
                      current ? AppBadge::ColorSource(&AppThemeContext::appOnAccent)
                              : AppBadge::ColorSource(&AppThemeContext::appTextPrimary));
    m_icon->setText(sessionDeviceIcon(session.device));
    m_device->setText(session.device);
    // The list holds a row per session: the name says whose.
    m_terminate->setAccessibleName(QStringLiteral("Завершить сессию: ") + session.device);
    m_current->setVisible(current);
    m_ip->setText(QStringLiteral("IP: ") + session.ip.value_or(QStringLiteral("Неизвестно")));
    m_activity->setText(QStringLiteral("Последняя активность: ") +
                        formatSessionLastActive(session.lastActive, now));
    // The current session keeps the same fill and differs by its border: a fixed colour and 1.6
    // wide instead of 1.
    if (current) {
        setColors([] { return withAlpha(AppThemeContext::appPanel(), 0.78); },
                  [] { return withAlpha(kCurrentBorder, 0.65); }, 1.6);
    } else {
        setColors([] { return withAlpha(AppThemeContext::appPanel(), 0.78); }, &AppThemeContext::appBorder,
                  1);
    }
    m_terminate->setVisible(canTerminate());
    m_terminate->setEnabled(!processing);
    // While a termination runs the button shows a ring in place of its icon.
    m_terminate->setIcon(processing ? AppIcon() : AppIcons::logout);
    m_ring->setVisible(processing && canTerminate());
    // Centres the 16 pixel ring: a hint 40 wide gives x = (40 - 16) / 2 = 12. The size hint is
    // used because the layout may not have sized the button yet.
    m_ring->move((m_terminate->sizeHint().width() - 16) / 2, (m_terminate->sizeHint().height() - 16) / 2);
    // Built last, from the labels already filled in, so the spoken text matches what the row
    // shows.
    setAccessibleName(session.device + (current ? QStringLiteral(", текущая") : QString()) +
                      QStringLiteral(", ") + m_ip->text() + QStringLiteral(", ") + m_activity->text());
}

} // namespace velmora
