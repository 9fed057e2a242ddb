/*
 * Finds, reads and parses the .env file and answers settings from it. envFilePath() picks the
 * path, one of the init functions fills the map, and the getters then look up their key or fall
 * back to a built-in default. The first init call decides: later ones return at once, even if that
 * first read failed. Getters called before it see an empty map and give the defaults.
 */
#include "utils/app_config.h"

#include "platform/stores/regular_file.h"
#include "utils/version.h"

#include <QDir>
#include <QStringDecoder>

namespace velmora {

std::optional<QMap<QString, QString>> AppConfig::parseEnv(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    // A byte order mark is not white space, so trimmed() would leave it in the first key and that
    // key would never be found.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    QMap<QString, QString> env;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers both a line without "=" (-1) and one that starts with it (0).
        if (eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty()) {
            continue;
        }
        // Only the first "=" splits, so "A=b=c" gives "b=c". Quotes stay part of the value, and a
        // repeated key keeps its last value.
        env.insert(key, line.mid(eq + 1).trimmed());
    }
    return env;
}

void AppConfig::initFromFile(const QString& envFile) {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    // A FIFO or a device in its place, or a huge file, is left unread: the defaults hold.
    const files::ReadResult read = files::readRegularFile(envFile, files::kMaxEnvBytes);
    if (read.status != files::ReadStatus::Ok) {
        return;
    }
    if (auto env = parseEnv(read.bytes)) {
        m_env = std::move(*env);
    }
}

void AppConfig::initFrom(const QString& directory) {
    initFromFile(QDir(directory).filePath(QStringLiteral(".env")));
}

QCoro::Task<> AppConfig::init(QString envFile) {
    initFromFile(envFile);
    co_return;
}

QString AppConfig::envFilePath(const std::vector<std::string>& arguments, const QString& programFolder) {
    const std::string option = kEnvFileOption;
    std::optional<QString> chosen;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The option as the very last argument has no value and is ignored. Otherwise ++i steps
        // over the value, so it is not examined as an option itself.
        if (argument == option && i + 1 < arguments.size()) {
            chosen = QString::fromStdString(arguments[++i]);
        } else if (argument.rfind(option + '=', 0) == 0) {
            chosen = QString::fromStdString(argument.substr(option.size() + 1));
        }
    }
    // An empty last value also cancels an earlier path: the program folder's file is used.
    if (chosen && !chosen->isEmpty()) {
        return *chosen;
    }
    return QDir(programFolder).filePath(QStringLiteral(".env"));
}

QString AppConfig::read(const QString& key, const QString& fallback) const {
    const auto it = m_env.constFind(key);
    return it == m_env.constEnd() ? fallback : *it;
}

QString AppConfig::apiBaseUrl() const {
    return read(QStringLiteral("API_BASE_URL"), QString::fromLatin1(kDefaultApiBaseUrl));
}
QString AppConfig::wsUrl() const {
    return read(QStringLiteral("WS_URL"), QString::fromLatin1(kDefaultWsUrl));
}
QString AppConfig::docsUrl() const {
    return read(QStringLiteral("DOCS_URL"), QString::fromLatin1(kDefaultDocsUrl));
}
QString AppConfig::updaterBaseUrl() const {
    return read(QStringLiteral("UPDATER_BASE_URL"), QString::fromLatin1(kDefaultUpdaterBaseUrl));
}

QString AppConfig::version() {
    return AppVersion::version();
}
QString AppConfig::buildNumber() {
    return QString::number(AppVersion::buildNumber());
}
QString AppConfig::fullVersion() {
    return AppVersion::fullVersion();
}

} // namespace velmora
