#pragma once
// The tray plug-in over QSystemTrayIcon. Notices reach the module on the next turn of the loop, so
// a menu item that removes the icon never deletes the menu while it is still emitting.

#include "platform/plugins/plugins.h"

#include <QObject>

#include <memory>

class QSystemTrayIcon;
class QMenu;

namespace velmora::runner {

class QtSystemTray : public plugins::SystemTray {
public:
    QtSystemTray();
    ~QtSystemTray() override;
    bool isAvailable() const override;
    // Fails when the desktop has no tray or the icon cannot be read.
    QCoro::Task<void> setIcon(QString path) override;
    QCoro::Task<void> setToolTip(QString text) override;
    QCoro::Task<void> setContextMenu(std::vector<plugins::TrayMenuItem> items) override;
    QCoro::Task<void> popUpContextMenu() override;
    QCoro::Task<void> destroy() override;
    void setOnLeftClick(std::function<void()> callback) override { m_onLeft = std::move(callback); }
    void setOnRightClick(std::function<void()> callback) override { m_onRight = std::move(callback); }
    void setOnMenuItem(std::function<void(const QString&)> callback) override {
        m_onItem = std::move(callback);
    }

    // The menu as the user sees it, for tests; null before setContextMenu.
    QMenu* menu() const { return m_menu.get(); }
    bool isIconShown() const;

private:
    QSystemTrayIcon& icon();
    void post(std::function<void()> notice);

    QObject m_context; // ends queued notices together with the plug-in
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::function<void()> m_onLeft;
    std::function<void()> m_onRight;
    std::function<void(const QString&)> m_onItem;
};

} // namespace velmora::runner
