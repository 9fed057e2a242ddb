/*
 * Hands URLs to the desktop to open; canOpen checks only their form, not whether a program handles
 * them.
 */
#include "plugins/qt_plugins.h"

#include <QDesktopServices>

namespace velmora::runner {

QCoro::Task<bool> QtUrlOpener::canOpen(QUrl url) {
    co_return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> QtUrlOpener::open(QUrl url) {
    co_return QDesktopServices::openUrl(url);
}

} // namespace velmora::runner
