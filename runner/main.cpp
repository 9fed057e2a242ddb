// The program: prepares the process, builds the start-up description, creates the hidden main
// window, which loads the application module and registers the plug-ins, and runs the event loop.

#include "command_line.h"
#include "error_box.h"
#include "velmora_application.h"
#include "view_host_window.h"
#include "warm_up.h"

#include <QDir>
#include <QPointer>

#include <cstdlib>

#ifdef Q_OS_WIN
#include "win32/command_line.h"
#include "win32/process_start.h"
#include "windows_title_bar.h"
#endif

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    // Before any window: the parent's console, in UTF-8, and COM for the file dialogs. A failure
    // is logged and the start goes on; COM ends with the process.
    velmora::win32::attachParentConsole(velmora::win32::logToDebugger);
    velmora::win32::useUtf8ConsoleOutput(velmora::win32::logToDebugger);
    velmora::win32::initComForFileDialogs(velmora::win32::logToDebugger);
#endif
    if (const int code = velmora::runner::runErrorBoxIfAsked(argc, argv); code >= 0) {
        return code;
    }
#ifdef Q_OS_WIN
    // argv holds only the ANSI code page: the arguments come from the UTF-16 command line.
    const std::vector<std::string> arguments = velmora::win32::commandLineArguments();
#else
    // Without a display the window cannot be created: report that by the exit code instead of
    // letting the toolkit abort.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return 1;
    }
    const std::vector<std::string> arguments = velmora::runner::commandLineArguments(argc, argv);
#endif

    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    velmora::runner::VelmoraApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(true);
    const velmora::runner::BackgroundWarmUp warmUp;

    // Everything is resolved from the program's own folder, never from the working directory (the
    // module reads .env there too, unless the command line names one with --env-file).
    const QDir dataDir(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
    velmora::EngineProject project;
    project.assetsPath = dataDir.absoluteFilePath(QStringLiteral("assets"));
    project.icuDataPath = dataDir.absoluteFilePath(QStringLiteral("icudtl.dat"));
    project.appModulePath = dataDir.absoluteFilePath(QStringLiteral("app.so"));
    project.arguments = arguments;

    QPointer<velmora::runner::ViewHostWindow> window =
        new velmora::runner::ViewHostWindow(std::move(project));
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->createWindow(QStringLiteral("Velmora"), QPoint(10, 10), QSize(1280, 720))) {
        delete window;
        return 1;
    }
#ifdef Q_OS_WIN
    velmora::runner::WindowsTitleBar titleBar(window);
    application.installNativeEventFilter(&titleBar);
#endif
    const int code = application.exec();
    // A loop that ended with the window still open (a second start handing over) tears it down
    // here, while the module is still loaded.
    delete window.data();
    return code;
}
