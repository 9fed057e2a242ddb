#include "utils/app_config.h"

#include "utils/version.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace velmora {

namespace {

struct ConfigState {
    QMap<QString, QString> env;
    bool loaded = false;
};

ConfigState& state() {
    static ConfigState s;
    return s;
}

} // namespace

std::optional<QMap<QString, QString>> AppConfig::parseEnv(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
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
        if (eq <= 0) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty()) {
            continue;
        }
        env.insert(key, line.mid(eq + 1).trimmed());
    }
    return env;
}

void AppConfig::initFrom(const QString& directory) {
    ConfigState& s = state();
    if (s.loaded) {
        return;
    }
    s.loaded = true;
    QFile file(QDir(directory).filePath(QStringLiteral(".env")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    if (auto env = parseEnv(file.readAll())) {
        s.env = std::move(*env);
    }
}

QCoro::Task<> AppConfig::init() {
    initFrom(QDir::currentPath());
    co_return;
}

QString AppConfig::read(const QString& key, const QString& fallback) {
    const auto& env = state().env;
    const auto it = env.constFind(key);
    return it == env.constEnd() ? fallback : *it;
}

QString AppConfig::apiBaseUrl() {
    return read(QStringLiteral("API_BASE_URL"), QString::fromLatin1(kDefaultApiBaseUrl));
}
QString AppConfig::wsUrl() {
    return read(QStringLiteral("WS_URL"), QString::fromLatin1(kDefaultWsUrl));
}
QString AppConfig::docsUrl() {
    return read(QStringLiteral("DOCS_URL"), QString::fromLatin1(kDefaultDocsUrl));
}
QString AppConfig::updaterBaseUrl() {
    return read(QStringLiteral("UPDATER_BASE_URL"), QString::fromLatin1(kDefaultUpdaterBaseUrl));
}

// The version comes from the build, never from the .env file.
QString AppConfig::version() {
    return AppVersion::version();
}
QString AppConfig::buildNumber() {
    return QString::number(AppVersion::buildNumber());
}
QString AppConfig::fullVersion() {
    return AppVersion::fullVersion();
}

void AppConfig::resetForTests() {
    state() = ConfigState();
}

} // namespace velmora
