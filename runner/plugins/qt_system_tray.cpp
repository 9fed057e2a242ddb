/*
 * Drives a desktop tray icon and its menu and passes clicks on to callbacks. Both objects are made
 * on demand: the icon when setIcon or setToolTip first needs it, the menu anew with each
 * setContextMenu. Signals go through post, which queues the notice, so a callback may call destroy
 * without deleting an object that is still emitting. The menu is not attached to the icon;
 * popUpContextMenu shows it at the cursor.
 */
#include "plugins/qt_system_tray.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <stdexcept>

namespace velmora::runner {

QtSystemTray::QtSystemTray() = default;
QtSystemTray::~QtSystemTray() = default;

bool QtSystemTray::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtSystemTray::isIconShown() const {
    return m_icon && m_icon->isVisible();
}

void QtSystemTray::post(std::function<void()> notice) {
    // m_context is the timer's context object: a notice still queued when it is destroyed does not
    // run, which the captured this relies on.
    QTimer::singleShot(0, &m_context, [notice = std::move(notice)] {
        if (notice) {
            notice();
        }
    });
}

QSystemTrayIcon& QtSystemTray::icon() {
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, &m_context,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger) {
                                 // The callback is read when the notice runs, so one replaced in
                                 // the meantime is the one called.
                                 post([this] { m_onLeft ? m_onLeft() : void(); });
                             } else if (reason == QSystemTrayIcon::Context) {
                                 post([this] { m_onRight ? m_onRight() : void(); });
                             }
                         });
    }
    return *m_icon;
}

QCoro::Task<void> QtSystemTray::setIcon(QString path) {
    if (!isAvailable()) {
        throw std::runtime_error("the desktop shows no system tray");
    }
    const QIcon image(path);
    // A QIcon made from a missing file is not null, hence both checks; an earlier icon stays when
    // this throws.
    if (!QFileInfo(path).isFile() || image.availableSizes().isEmpty()) {
        throw std::runtime_error("the tray icon cannot be read: " + path.toStdString());
    }
    icon().setIcon(image);
    icon().show();
    co_return;
}

QCoro::Task<void> QtSystemTray::setToolTip(QString text) {
    icon().setToolTip(text);
    co_return;
}

QCoro::Task<void> QtSystemTray::setContextMenu(std::vector<plugins::TrayMenuItem> items) {
    auto menu = std::make_unique<QMenu>();
    for (const auto& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.label);
        action->setObjectName(item.key);
        // Copied because items ends with this call while the action lives on.
        const QString key = item.key;
        QObject::connect(action, &QAction::triggered, &m_context, [this, key] {
            post([this, key] {
                if (m_onItem) {
                    m_onItem(key);
                }
            });
        });
    }
    m_menu = std::move(menu);
    co_return;
}

QCoro::Task<void> QtSystemTray::popUpContextMenu() {
    if (m_menu) {
        m_menu->popup(QCursor::pos());
    }
    co_return;
}

QCoro::Task<void> QtSystemTray::destroy() {
    // Notices are queued, so neither object is inside one of its own signals here.
    if (m_icon) {
        m_icon->hide();
    }
    // The callbacks are kept, and a later setIcon or setToolTip builds a new icon.
    m_icon.reset();
    m_menu.reset();
    co_return;
}

} // namespace velmora::runner
