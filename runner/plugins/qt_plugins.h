#pragma once
// Qt implementations of the seven native plug-ins.

#include "platform/plugins/plugins.h"

#include <QLocalServer>
#include <QPointer>
#include <QWidget>

#include <memory>

class QSystemTrayIcon;
class QMenu;

namespace velmora::runner {

class QtFileDialogs : public plugins::FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent) : m_parent(parent) {}
    QCoro::Task<std::optional<QString>> openFile(QString title,
                                                 std::vector<plugins::FileTypeFilter> filters) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 std::vector<plugins::FileTypeFilter> filters) override;

private:
    QPointer<QWidget> m_parent;
};

// Secrets in the desktop's keyring (Secret Service). No fallback to plain files.
class KeychainSecureStore : public plugins::SecureStore {
public:
    explicit KeychainSecureStore(QString service) : m_service(std::move(service)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};

class QtDisplayList : public plugins::DisplayList {
public:
    QCoro::Task<std::vector<plugins::DisplayInfo>> displays() override;
};

class QtSystemTray : public plugins::SystemTray {
public:
    QtSystemTray();
    ~QtSystemTray() override;
    bool isAvailable() const override;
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

private:
    void ensureIcon();
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::function<void()> m_onLeft;
    std::function<void()> m_onRight;
    std::function<void(const QString&)> m_onItem;
};

class QtUrlOpener : public plugins::UrlOpener {
public:
    QCoro::Task<bool> canOpen(QUrl url) override;
    QCoro::Task<bool> open(QUrl url) override;
};

class QtWindowManager : public plugins::WindowManager {
public:
    explicit QtWindowManager(QWidget* window);
    QCoro::Task<void> setMinimumSize(QSize size) override;
    QCoro::Task<QRect> bounds() override;
    QCoro::Task<void> setBounds(QRect bounds) override;
    QCoro::Task<void> center() override;
    QCoro::Task<void> show() override;
    QCoro::Task<void> hide() override;
    QCoro::Task<void> focus() override;
    QCoro::Task<bool> isVisible() override;
    QCoro::Task<void> setPreventClose(bool prevent) override;
    QCoro::Task<void> destroy() override;
    void setOnCloseRequested(std::function<void()> callback) override { m_onClose = std::move(callback); }
    void setOnMovedOrResized(std::function<void()> callback) override { m_onMoved = std::move(callback); }

    // Called by the window: true when the close is refused.
    bool handleCloseRequest();
    void handleMovedOrResized();

private:
    QPointer<QWidget> m_window;
    bool m_preventClose = false;
    std::function<void()> m_onClose;
    std::function<void()> m_onMoved;
};

class LocalSocketSingleInstance : public plugins::SingleInstanceGuard {
public:
    LocalSocketSingleInstance();
    ~LocalSocketSingleInstance() override;
    QCoro::Task<bool> ensureSingleInstance(QString name, QStringList arguments) override;
    void setOnArguments(std::function<void(const QStringList&)> callback) override {
        m_onArgs = std::move(callback);
    }

private:
    std::unique_ptr<QLocalServer> m_server;
    std::function<void(const QStringList&)> m_onArgs;
};

// The seven plug-ins owned together by the window.
class QtPlugins {
public:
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
