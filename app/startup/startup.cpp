#include "startup/startup.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace velmora::startup {

int start(ModuleHost* host) {
    QWidget* parent = host->viewParent();
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Velmora"), parent);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    host->firstFrameReady();
    return 0;
}

} // namespace velmora::startup
