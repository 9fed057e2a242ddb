#include "utils/app_config.h"

#include "utils/version.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace velmora {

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
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    QFile file(QDir(directory).filePath(QStringLiteral(".env")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    if (auto env = parseEnv(file.readAll())) {
        m_env = std::move(*env);
    }
}

QCoro::Task<> AppConfig::init() {
    initFrom(QDir::currentPath());
    co_return;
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
