#pragma once
// Process-wide configuration: the four endpoint settings from an optional .env file in the
// working directory, else the built-in defaults, and the program's version.

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace velmora {

class AppConfig {
public:
    // Reads <directory>/.env once (the working directory by default); never fails.
    static QCoro::Task<> init();
    static void initFrom(const QString& directory);

    // The value the file gives for the key (an empty value stays empty), else the fallback.
    static QString read(const QString& key, const QString& fallback);

    static QString apiBaseUrl();
    static QString wsUrl();
    static QString docsUrl();
    static QString updaterBaseUrl();

    static QString version();
    static QString buildNumber();
    static QString fullVersion();

    // Parses the text of a .env file; nothing when it is not valid UTF-8.
    static std::optional<QMap<QString, QString>> parseEnv(const QByteArray& bytes);

    // Tests: forget what was read.
    static void resetForTests();

    static constexpr const char* kDefaultApiBaseUrl = "https://api.velmora.app";
    static constexpr const char* kDefaultWsUrl = "wss://api.velmora.app";
    static constexpr const char* kDefaultDocsUrl = "https://api.velmora.app/docs";
    static constexpr const char* kDefaultUpdaterBaseUrl = "https://updates.velmora.app";
};

} // namespace velmora
