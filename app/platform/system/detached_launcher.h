#pragma once
// Starts a program that outlives this process: the hand-off of an update to its installer.

#include "platform/errors/user_text_error.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace velmora {

class LaunchError : public UserTextError {
public:
    using UserTextError::UserTextError;
};

class DetachedLauncher {
public:
    virtual ~DetachedLauncher() = default;
    // Throws LaunchError when nothing was started.
    virtual void start(const QString& program, const QStringList& arguments) = 0;

    // Windows starts the program; elsewhere every start fails, since what we hand off to (the
    // installer and its script) runs on Windows only.
    static std::unique_ptr<DetachedLauncher> forThisSystem();
};

// The command line that hands these arguments to cmd.exe: an argument with a blank or a character
// cmd treats specially goes in double quotes, and the argument "" (an empty window title for
// "start") stays as it is. Qt's own quoting would send that one as \"\", which cmd misreads.
QString windowsCommandLine(const QStringList& arguments);

} // namespace velmora
