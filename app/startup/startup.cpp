#include "startup/startup.h"

#include "platform/async/async.h"
#include "startup/desktop_shell.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace velmora::startup {

namespace {

QCoro::Task<> run(ModuleHost* host) {
    if (co_await handOffToRunningInstance(*host)) {
        co_return;
    }
    co_await initializeMainWindow(*host, {});
    co_await initializeTray(*host);

    QWidget* parent = host->viewParent();
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Velmora"), parent);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    host->firstFrameReady();
}

} // namespace

int start(ModuleHost* host) {
    async::detach(run(host));
    return 0;
}

} // namespace velmora::startup
