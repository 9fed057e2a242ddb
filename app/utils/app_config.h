#pragma once
// The program's configuration: the four endpoint settings from an optional .env file in the
// working directory, else the built-in defaults, and the program's version. One instance is
// filled at start-up and read synchronously afterwards.

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace velmora {

class AppConfig {
public:
    // Reads <directory>/.env once (the working directory by default); never fails.
    QCoro::Task<> init();
    void initFrom(const QString& directory);

    // The value the file gives for the key (an empty value stays empty), else the fallback.
    QString read(const QString& key, const QString& fallback) const;

    QString apiBaseUrl() const;
    QString wsUrl() const;
    QString docsUrl() const;
    QString updaterBaseUrl() const;

    // From the build, never from the .env file.
    static QString version();
    static QString buildNumber();
    static QString fullVersion();

    // Parses the text of a .env file; nothing when it is not valid UTF-8.
    static std::optional<QMap<QString, QString>> parseEnv(const QByteArray& bytes);

    static constexpr const char* kDefaultApiBaseUrl = "https://api.velmora.app";
    static constexpr const char* kDefaultWsUrl = "wss://api.velmora.app";
    static constexpr const char* kDefaultDocsUrl = "https://api.velmora.app/docs";
    static constexpr const char* kDefaultUpdaterBaseUrl = "https://updates.velmora.app";

private:
    QMap<QString, QString> m_env;
    bool m_loaded = false;
};

} // namespace velmora
