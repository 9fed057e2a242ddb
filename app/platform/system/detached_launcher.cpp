/*
 * Starts a program through QProcess on Windows and throws LaunchError on other systems. start has
 * windowsCommandLine join the arguments into one string, with quotes around those that needsQuotes
 * picks.
 */
#include "platform/system/detached_launcher.h"

#include <QProcess>

namespace velmora {

namespace {

bool needsQuotes(const QString& argument) {
    // Without quotes an empty argument would vanish from the joined line, and those after it would
    // move up one place.
    if (argument.isEmpty()) {
        return true;
    }
    for (const QChar c : argument) {
        if (c.isSpace() || QStringView(u"&()[]{}^=;!'+,`~|<>").contains(c)) {
            return true;
        }
    }
    return false;
}

class SystemLauncher : public DetachedLauncher {
public:
    void start(const QString& program, const QStringList& arguments) override {
#ifdef Q_OS_WIN
        QProcess process;
        process.setProgram(program);
        process.setNativeArguments(windowsCommandLine(arguments));
        // Success means only that the process was started; its exit code is not seen here.
        if (!process.startDetached()) {
            throw LaunchError(QStringLiteral("не удалось запустить ") + program + QStringLiteral(": ") +
                              process.errorString());
        }
#else
        Q_UNUSED(program);
        Q_UNUSED(arguments);
        throw LaunchError(QStringLiteral("установщик обновления запускается только в Windows"));
#endif
    }
};

} // namespace

std::unique_ptr<DetachedLauncher> DetachedLauncher::forThisSystem() {
    return std::make_unique<SystemLauncher>();
}

// For example, the arguments /c, start, "" and C:\My Files\a.cmd become /c start "" "C:\My
// Files\a.cmd".
QString windowsCommandLine(const QStringList& arguments) {
    QStringList parts;
    for (const QString& argument : arguments) {
        const bool title = argument == QLatin1String("\"\"");
        parts.append(!title && needsQuotes(argument) ? QLatin1Char('"') + argument + QLatin1Char('"')
                                                     : argument);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace velmora
