/*
 * Turns a release record into an AppUpdateInfo member by member, with a fallback for each one that
 * is absent, so a partial record still gives a filled-in value.
 */
#include "models/update_check_result.h"

#include "models/text_form.h"
#include "models/whole_number.h"

namespace velmora {

qint64 buildNumberFromJson(const Json* value) {
    // Texts are taken before parseIntValue sees them because that one trims: " 12" gives 0 here
    // but would give 12 there.
    if (value != nullptr && value->is_string()) {
        return parseExactWholeNumber(jsonString(*value)).value_or(0);
    }
    return parseIntValue(value).value_or(0);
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
