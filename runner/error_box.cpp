#include "error_box.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>

namespace velmora::runner {

int runErrorBoxIfAsked(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], kErrorBoxFlag) != 0) {
        return -1;
    }
    const QString text = QString::fromUtf8(argv[2]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // No screen to show the box on: the text goes where a terminal user reads it.
        std::fprintf(stderr, "%s\n", argv[2]);
        return 0;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Velmora"), text, QMessageBox::Ok);
    box.show();
    QObject::connect(&box, &QMessageBox::finished, &app, &QApplication::quit);
    return app.exec();
}

} // namespace velmora::runner
