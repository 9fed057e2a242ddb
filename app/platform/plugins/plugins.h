#pragma once
// Typed interfaces of the native plug-ins the program registers for the module. They are plain
// abstract classes (no QObject, no moc) so that the program and the module, which each carry their
// own copy of these headers, can call across the library boundary; notifications are callbacks.

#include <QCoro/QCoroTask>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora::plugins {

// "Name (*.json)" style filters.
struct FileTypeFilter {
    QString label;
    QStringList patterns; // e.g. {"*.json"}
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> openFile(QString title,
                                                         std::vector<FileTypeFilter> filters) = 0;
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                         std::vector<FileTypeFilter> filters) = 0;
};

// Raised by a secure store that cannot do its job (locked keyring, no service).
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // Nothing when the key has no value. Throws SecureStoreError when the store is unavailable.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

struct DisplayInfo {
    QRect bounds;      // the whole display, logical pixels
    QRect visibleArea; // without panels and task bars
    double scaleFactor = 1.0;
};

class DisplayList {
public:
    virtual ~DisplayList() = default;
    virtual QCoro::Task<std::vector<DisplayInfo>> displays() = 0;
};

struct TrayMenuItem {
    QString key;
    QString label;
    bool separator = false; // a dividing line; key and label are unused

    static TrayMenuItem divider() { return {QString(), QString(), true}; }
};

class SystemTray {
public:
    virtual ~SystemTray() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<void> setIcon(QString path) = 0;
    virtual QCoro::Task<void> setToolTip(QString text) = 0;
    virtual QCoro::Task<void> setContextMenu(std::vector<TrayMenuItem> items) = 0;
    virtual QCoro::Task<void> popUpContextMenu() = 0;
    virtual QCoro::Task<void> destroy() = 0;
    virtual void setOnLeftClick(std::function<void()> callback) = 0;
    virtual void setOnRightClick(std::function<void()> callback) = 0;
    virtual void setOnMenuItem(std::function<void(const QString& key)> callback) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual QCoro::Task<bool> canOpen(QUrl url) = 0;
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

// How the main window opens; applied before it is first shown.
struct WindowStartOptions {
    QSize size;
    bool center = false;
    QSize minimumSize;
    bool transparentBackground = false;
    bool skipTaskbar = false;
    bool normalTitleBar = true;
};

class WindowManager {
public:
    virtual ~WindowManager() = default;
    // Completes once the window exists and can take the calls below.
    virtual QCoro::Task<void> waitUntilReady() { co_return; }
    // Applies the start options and completes when the window is ready to be shown (its first
    // frame is drawn); the caller shows it then.
    virtual QCoro::Task<void> waitUntilReadyToShow(WindowStartOptions options) {
        co_await setMinimumSize(options.minimumSize);
        co_await setSize(options.size);
        if (options.center) {
            co_await center();
        }
    }
    virtual QCoro::Task<void> setSize(QSize size) {
        QRect r = co_await bounds();
        r.setSize(size);
        co_await setBounds(r);
    }
    virtual QCoro::Task<void> setMinimumSize(QSize size) = 0;
    virtual QCoro::Task<QRect> bounds() = 0;
    virtual QCoro::Task<void> setBounds(QRect bounds) = 0;
    virtual QCoro::Task<void> center() = 0;
    virtual QCoro::Task<void> show() = 0;
    virtual QCoro::Task<void> hide() = 0;
    virtual QCoro::Task<void> focus() = 0;
    virtual QCoro::Task<bool> isVisible() = 0;
    virtual QCoro::Task<void> setPreventClose(bool prevent) = 0;
    // Ends the window; the event loop ends with it.
    virtual QCoro::Task<void> destroy() = 0;
    virtual void setOnCloseRequested(std::function<void()> callback) = 0;
    virtual void setOnMovedOrResized(std::function<void()> callback) = 0;
};

// Raised when the guard can neither become the first instance nor reach the running one.
class SingleInstanceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when the guard cannot work here at all (no private folder for its socket, no lock, no
// listening): the program may go on, only without handing later starts over to this one.
class SingleInstanceUnavailable : public SingleInstanceError {
public:
    using SingleInstanceError::SingleInstanceError;
};

// Raised when this start must not go on and the user can do something about it: the guard's own
// folder cannot be trusted (a link, another user's), or an instance on another computer sharing
// the home holds the lock. what() is the text for the user, in UTF-8.
class SingleInstanceRefused : public SingleInstanceError {
public:
    using SingleInstanceError::SingleInstanceError;
};

class SingleInstanceGuard {
public:
    virtual ~SingleInstanceGuard() = default;
    // True when this process is the first instance (it then listens for later ones); false when
    // another instance runs, in which case the arguments were handed to it. The name is private
    // to the current user. Throws SingleInstanceError, SingleInstanceRefused with a text for the
    // user, or SingleInstanceUnavailable when the guard cannot work in this environment.
    virtual QCoro::Task<bool> ensureSingleInstance(QString name, QStringList arguments) = 0;
    virtual void setOnArguments(std::function<void(const QStringList&)> callback) = 0;
};

// The registrar the program fills, in its fixed order, each plug-in once.
class PluginRegistry {
public:
    FileDialogs* fileDialogs = nullptr;
    SecureStore* secureStore = nullptr;
    DisplayList* displayList = nullptr;
    SystemTray* systemTray = nullptr;
    UrlOpener* urlOpener = nullptr;
    WindowManager* windowManager = nullptr;
    SingleInstanceGuard* singleInstance = nullptr;

    // Names in registration order; a second registration under one name is refused.
    QStringList registrationOrder;

    template <typename T> bool registerPlugin(const QString& name, T*& slot, T* plugin) {
        if (registrationOrder.contains(name) || slot != nullptr || plugin == nullptr) {
            return false;
        }
        registrationOrder.append(name);
        slot = plugin;
        return true;
    }
};

} // namespace velmora::plugins
