// The log message and user records read from their JSON and written back give the same bytes.

#include "models/message.h"
#include "models/user.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

std::string readFixture(const char* name) {
    QFile f(QStringLiteral(VELMORA_FIXTURES_DIR "/records/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll().toStdString();
}

// Each element of the file's array through the record and back, written the way the file is.
template <typename Record> std::string roundTrip(const std::string& text, Record record) {
    Json out = Json::array();
    for (const Json& item : parseJson(std::string_view(text))) {
        out.push_back(record(item));
    }
    return writeJson(out, JsonStyle::Indented);
}

TEST(RecordsGolden, MessagesRoundTripByteForByte) {
    const std::string golden = readFixture("messages.json");
    // A clock far from every stamp in the file: a stamp that were not read would show.
    const TimeReading clock{9'999'999'999'999, QTimeZone::utc()};
    EXPECT_EQ(roundTrip(golden, [&](const Json& j) { return Message::fromJson(j, clock)->toJson(); }),
              golden);
}

TEST(RecordsGolden, UsersRoundTripByteForByte) {
    const std::string golden = readFixture("users.json");
    EXPECT_EQ(roundTrip(golden, [](const Json& j) { return User::fromJson(j).toJson(); }), golden);
}

} // namespace
