#include "platform/system/error_box.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>

namespace velmora {

namespace {

std::function<void(const QString&)>& presenter() {
    static std::function<void(const QString&)> p;
    return p;
}

} // namespace

void ErrorBox::setPresenterForTests(std::function<void(const QString&)> p) {
    presenter() = std::move(p);
}

void ErrorBox::show(const QString& text) {
    static QString lastText;
    static qint64 lastAt = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (text == lastText && now - lastAt < 5000) {
        return;
    }
    lastText = text;
    lastAt = now;
    const QString full = QStringLiteral("Ошибка Velmora:\n") + text;
    if (presenter()) {
        presenter()(full);
        return;
    }
    // Automated runs of the program collect the boxes in a file instead of showing them.
    if (const QString sink = qEnvironmentVariable("VELMORA_ERROR_BOX_FILE"); !sink.isEmpty()) {
        QFile file(sink);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(full.toUtf8() + '\n');
        }
        return;
    }
    // The program shows the box itself when started with this flag; a failure to start is ignored.
    QProcess::startDetached(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--velmora-error-box"), full});
}

} // namespace velmora
