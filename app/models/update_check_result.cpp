#include "models/update_check_result.h"

#include "models/text_form.h"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

int digitValue(char16_t c, int base) {
    int value = -1;
    if (c >= u'0' && c <= u'9') {
        value = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
        value = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
        value = c - u'A' + 10;
    }
    return value < base ? value : -1;
}

} // namespace

std::optional<qint64> parseWholeNumber(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    if (text.size() > 2 && text.front() == u'0' && (text.at(1) == u'x' || text.at(1) == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Gathered as unsigned up to 2^63, so that the most negative value still fits.
    constexpr quint64 bound = static_cast<quint64>(std::numeric_limits<qint64>::max()) + 1;
    quint64 magnitude = 0;
    for (const QChar c : text) {
        const int digit = digitValue(c.unicode(), base);
        if (digit < 0) {
            return std::nullopt;
        }
        const auto d = static_cast<quint64>(digit);
        if (magnitude > (bound - d) / static_cast<quint64>(base)) {
            return std::nullopt;
        }
        magnitude = magnitude * static_cast<quint64>(base) + d;
    }
    if (negative) {
        return magnitude == bound ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    }
    if (magnitude == bound) {
        return std::nullopt;
    }
    return static_cast<qint64>(magnitude);
}

qint64 buildNumberFromJson(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return 0;
    }
    if (isJsonInteger(*value)) {
        return value->get<qint64>();
    }
    if (value->is_number()) {
        // A cast of a real outside 64 bits is undefined; such a build number counts as none.
        const double whole = std::trunc(value->get<double>());
        constexpr double bound = 9223372036854775808.0; // 2^63
        return whole >= -bound && whole < bound ? static_cast<qint64>(whole) : 0;
    }
    return parseWholeNumber(textFormOf(*value)).value_or(0);
}

AppUpdateInfo AppUpdateInfo::fromJson(const Json& record) {
    AppUpdateInfo info;
    info.version = optionalTextForm(record, "version").value_or(info.version);
    info.buildNumber = buildNumberFromJson(jsonPresentMember(record, "buildNumber"));
    info.downloadUrl = optionalTextForm(record, "downloadUrl").value_or(QString());
    info.fileName = optionalTextForm(record, "fileName").value_or(QString());
    info.notes = optionalTextForm(record, "notes");
    info.publishedAt = optionalTextForm(record, "publishedAt");
    return info;
}

} // namespace velmora
