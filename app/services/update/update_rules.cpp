/*
 * Decides whether an offered release is newer than the running program and under which name its
 * installer may be stored. Versions are compared as numbers, part by part, with the build number
 * as the tie-break. A file name that breaks a rule is refused, not repaired.
 */
#include "services/update/update_rules.h"

#include "models/whole_number.h"

namespace velmora::updates {

namespace {

// Names Windows gives to devices in every folder, whatever the extension.
bool isReservedDeviceName(const QString& name) {
    static const QStringList devices = {
        QStringLiteral("CON"),    QStringLiteral("PRN"),     QStringLiteral("AUX"),    QStringLiteral("NUL"),
        QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"), QStringLiteral("CLOCK$"),
    };
    // The device part ends at the first dot, and Windows drops blanks before it.
    QString stem = name.section(QLatin1Char('.'), 0, 0);
    // "NUL .exe" has the stem "NUL " and is caught only once the blank is gone.
    while (stem.endsWith(QLatin1Char(' '))) {
        stem.chop(1);
    }
    stem = stem.toUpper();
    if (devices.contains(stem)) {
        return true;
    }
    // Exactly four characters: "COM1" is reserved, while "COM10" is an ordinary name.
    if (stem.size() == 4 &&
        (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
        const QChar n = stem.back();
        // COM0 and LPT0 too, and the superscript digits Windows also reserves.
        return (n >= u'0' && n <= u'9') || n == u'\u00B9' || n == u'\u00B2' || n == u'\u00B3';
    }
    return false;
}

} // namespace

// Keeps the position of an unreadable part, so "2.x.5" gives 2, 0, 5.
QList<qint64> parseVersion(const QString& version) {
    QList<qint64> parts;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        parts.append(parseExactWholeNumber(part).value_or(0));
    }
    return parts;
}

bool isNewerVersion(const QString& runningVersion, const QString& runningBuildNumber,
                    const AppUpdateInfo& release) {
    const QList<qint64> running = parseVersion(runningVersion);
    const QList<qint64> offered = parseVersion(release.version);
    // The first difference decides: 1.10.0 is newer than 1.9.0 because 10 > 9. Missing parts count
    // as 0, so "2.1" ties with "2.1.0", and a fourth part is ignored.
    for (int i = 0; i < 3; ++i) {
        const qint64 have = running.value(i, 0);
        const qint64 got = offered.value(i, 0);
        if (have != got) {
            return have < got;
        }
    }
    // Parsed only on a tie, so an unreadable running build number does no harm when the versions
    // differ. Equal builds are not newer.
    const std::optional<qint64> build = parseExactWholeNumber(runningBuildNumber);
    if (!build) {
        throw UpdateError(QStringLiteral("Invalid build number of the running program: ") +
                          runningBuildNumber);
    }
    return *build < release.buildNumber;
}

std::optional<QString> installerFileName(const QString& recordFileName) {
    // Both kinds of separator count. With neither, both searches give -1 and mid(0) keeps the
    // whole name.
    const qsizetype cut =
        std::max(recordFileName.lastIndexOf(QLatin1Char('/')), recordFileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = recordFileName.mid(cut + 1);
    // A colon would make Windows read a drive or a named stream of a file.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char(':')) || isReservedDeviceName(name) ||
        !name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return name;
}

} // namespace velmora::updates
