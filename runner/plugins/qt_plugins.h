/*
 * Gathers the plug-in implementations in one owner built around one window. Consumers get pointers
 * to its members, so it must outlive their use.
 */
#pragma once
// Qt implementations of the seven native plug-ins.

#include "platform/plugins/plugins.h"
#include "plugins/keychain_secure_store.h"
#include "plugins/local_socket_single_instance.h"
#include "plugins/qt_display_list.h"
#include "plugins/qt_file_dialogs.h"
#include "plugins/qt_system_tray.h"
#include "plugins/qt_window_manager.h"

#include <QPointer>
#include <QWidget>

namespace velmora::runner {

class QtUrlOpener : public plugins::UrlOpener {
public:
    QCoro::Task<bool> canOpen(QUrl url) override;
    QCoro::Task<bool> open(QUrl url) override;
};

// The seven plug-ins owned together by the window.
class QtPlugins {
public:
    // The dialogs and the window manager each keep the window in a QPointer, so they see null once
    // it is destroyed.
    explicit QtPlugins(QWidget* window)
        : fileDialogs(window), secureStore(QStringLiteral("Velmora")), windowManager(window) {}
    QtFileDialogs fileDialogs;
    KeychainSecureStore secureStore;
    QtDisplayList displayList;
    QtSystemTray systemTray;
    QtUrlOpener urlOpener;
    QtWindowManager windowManager;
    LocalSocketSingleInstance singleInstance;
};

} // namespace velmora::runner
