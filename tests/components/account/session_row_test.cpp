// The texts of a session row: the device's emoji and the last activity counted from a fixed now.
#include "components/account/session_row.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Some strings hold several names, so the order of the checks decides. The first case has both
// iPhone and Mac and gives the phone; the third has iPad and Mac and gives its own sign. Letter
// case matters too: "windows" in small letters falls through to the laptop, as an unknown device
// does.
TEST(SessionRow, DeviceEmojiTheFirstNameFoundWins) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Mozilla (iPhone; like Mac OS X)"), QStringLiteral("\U0001F4F1")},
        {QStringLiteral("Android 14"), QStringLiteral("\U0001F4F1")},
        {QStringLiteral("iPad; Mac"), QStringLiteral("\U0001F4DF")},
        {QStringLiteral("Macintosh"), QStringLiteral("\U0001F5A5\uFE0F")},
        {QStringLiteral("Windows NT 10.0"), QStringLiteral("\U0001FA9F")},
        {QStringLiteral("windows"), QStringLiteral("\U0001F4BB")},
        {QStringLiteral("Неизвестное устройство"), QStringLiteral("\U0001F4BB")},
    };
    for (const auto& [device, emoji] : cases) {
        EXPECT_EQ(sessionDeviceIcon(device), emoji) << device.toStdString();
    }
}

TEST(SessionRow, LastActivityCountsWholeMinutesHoursThenShowsTheDate) {
    const QDateTime now(QDate(2025, 3, 10), QTime(12, 0, 0), Qt::UTC);
    // The borders, counted back from noon: 59 seconds, and a time still to come, are just now;
    // 89.5 seconds is one whole minute; 61 minutes is one hour; 23 hours 59 minutes is 23 hours;
    // exactly 24 hours gives the date, without leading zeros. An offset is applied first, so
    // 14:01+02:00 counts as 12:01 UTC. Text that is no valid time, such as month 13, comes back
    // unchanged.
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, QStringLiteral("Неизвестно")},
        {QStringLiteral("2025-03-10T11:59:01Z"), QStringLiteral("только что")},
        {QStringLiteral("2025-03-10T12:30:00Z"), QStringLiteral("только что")},
        {QStringLiteral("2025-03-10T11:58:30.5Z"), QStringLiteral("1 мин назад")},
        {QStringLiteral("2025-03-10T10:59:00Z"), QStringLiteral("1 ч назад")},
        {QStringLiteral("2025-03-09T12:01:00Z"), QStringLiteral("23 ч назад")},
        {QStringLiteral("2025-03-09T14:01:00+02:00"), QStringLiteral("23 ч назад")},
        {QStringLiteral("2025-03-09T12:00:00Z"), QStringLiteral("9.3.2025 12:0")},
        {QStringLiteral("2025-03-05 09:07:00Z"), QStringLiteral("5.3.2025 9:7")},
        {QStringLiteral("2025-03-05T09:07:00+03:00"), QStringLiteral("5.3.2025 6:7")},
        {QStringLiteral("вчера"), QStringLiteral("вчера")},
        {QStringLiteral("2025-13-01T00:00:00Z"), QStringLiteral("2025-13-01T00:00:00Z")},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(formatSessionLastActive(text, now), shown)
            << text.value_or(QStringLiteral("none")).toStdString();
    }
    // Without a zone the time is local and its fields are shown as written.
    const QDateTime localNow(QDate(2025, 3, 10), QTime(12, 0, 0));
    EXPECT_EQ(formatSessionLastActive(QStringLiteral("2025-03-01T08:05"), localNow),
              QStringLiteral("1.3.2025 8:5"));
    // Now has to be local here as well, or the machine's offset would be added to the gap of one
    // hour.
    EXPECT_EQ(formatSessionLastActive(QStringLiteral("2025-03-10T11:00"), localNow),
              QStringLiteral("1 ч назад"));
}

} // namespace
