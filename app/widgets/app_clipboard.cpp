#include "widgets/app_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <utility>

namespace velmora::AppClipboard {

namespace {

// Empty: the system clipboard. Only tests set it, from the UI thread.
ScopedWriter::Writer& writer() {
    static ScopedWriter::Writer current;
    return current;
}

} // namespace

bool setText(const QString& text) {
    if (writer()) {
        return writer()(text);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    clipboard->setText(text);
    return true;
}

ScopedWriter::ScopedWriter(Writer replacement)
    : m_previous(std::exchange(writer(), std::move(replacement))) {}

ScopedWriter::~ScopedWriter() {
    writer() = std::move(m_previous);
}

} // namespace velmora::AppClipboard
