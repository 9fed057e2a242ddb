#pragma once
// The program's configuration: the four endpoint settings from an optional .env file, else the
// built-in defaults, and the program's version. The file is the one named by the command-line
// option "--env-file", else ".env" in the program's own folder, never one in the working
// directory: a file planted where the program happens to be started could redirect the sign-in
// and the updates. One instance is filled at start-up and read synchronously afterwards.

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AppConfig {
public:
    static constexpr const char* kEnvFileOption = "--env-file";

    // Reads the file once; never fails. Only a regular file of at most kMaxEnvBytes is read.
    QCoro::Task<> init(QString envFile);
    void initFromFile(const QString& envFile);
    // Reads <directory>/.env once.
    void initFrom(const QString& directory);

    // The .env file of this run: the value of "--env-file <path>" or "--env-file=<path>" (the
    // last one given), else <programFolder>/.env.
    static QString envFilePath(const std::vector<std::string>& arguments, const QString& programFolder);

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
