#include "plugins/qt_plugins.h"

#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <qt6keychain/keychain.h>

namespace velmora::runner {

namespace {

QString filterText(const std::vector<plugins::FileTypeFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) {
        parts << f.label + QStringLiteral(" (") + f.patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    }
    return parts.join(QStringLiteral(";;"));
}

} // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString title,
                                                            std::vector<plugins::FileTypeFilter> filters) {
    const QString path = QFileDialog::getOpenFileName(m_parent, title, QString(), filterText(filters));
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString suggestedName,
                                                            std::vector<plugins::FileTypeFilter> filters) {
    const QString path = QFileDialog::getSaveFileName(m_parent, title, suggestedName, filterText(filters));
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw plugins::SecureStoreError(job->errorString().toStdString());
    }
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError) {
        throw plugins::SecureStoreError(job->errorString().toStdString());
    }
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw plugins::SecureStoreError(job->errorString().toStdString());
    }
}

QCoro::Task<std::vector<plugins::DisplayInfo>> QtDisplayList::displays() {
    std::vector<plugins::DisplayInfo> out;
    for (QScreen* screen : QGuiApplication::screens()) {
        out.push_back({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
    }
    co_return out;
}

QtSystemTray::QtSystemTray() = default;
QtSystemTray::~QtSystemTray() = default;

bool QtSystemTray::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtSystemTray::ensureIcon() {
    if (m_icon) {
        return;
    }
    m_icon = std::make_unique<QSystemTrayIcon>();
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && m_onLeft) {
                             m_onLeft();
                         } else if (reason == QSystemTrayIcon::Context && m_onRight) {
                             m_onRight();
                         }
                     });
}

QCoro::Task<void> QtSystemTray::setIcon(QString path) {
    ensureIcon();
    m_icon->setIcon(QIcon(path));
    m_icon->show();
    co_return;
}

QCoro::Task<void> QtSystemTray::setToolTip(QString text) {
    ensureIcon();
    m_icon->setToolTip(text);
    co_return;
}

QCoro::Task<void> QtSystemTray::setContextMenu(std::vector<plugins::TrayMenuItem> items) {
    ensureIcon();
    m_menu = std::make_unique<QMenu>();
    for (const auto& item : items) {
        if (item.separator) {
            m_menu->addSeparator();
            continue;
        }
        const QString key = item.key;
        QObject::connect(m_menu->addAction(item.label), &QAction::triggered, m_menu.get(), [this, key] {
            if (m_onItem) {
                m_onItem(key);
            }
        });
    }
    co_return;
}

QCoro::Task<void> QtSystemTray::popUpContextMenu() {
    if (m_menu) {
        m_menu->popup(QCursor::pos());
    }
    co_return;
}

QCoro::Task<void> QtSystemTray::destroy() {
    if (m_icon) {
        m_icon->hide();
    }
    m_menu.reset();
    m_icon.reset();
    co_return;
}

QCoro::Task<bool> QtUrlOpener::canOpen(QUrl url) {
    co_return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> QtUrlOpener::open(QUrl url) {
    co_return QDesktopServices::openUrl(url);
}

QtWindowManager::QtWindowManager(QWidget* window) : m_window(window) {}

QCoro::Task<void> QtWindowManager::setMinimumSize(QSize size) {
    if (m_window) {
        m_window->setMinimumSize(size);
    }
    co_return;
}

QCoro::Task<QRect> QtWindowManager::bounds() {
    co_return m_window ? m_window->geometry() : QRect();
}

QCoro::Task<void> QtWindowManager::setBounds(QRect bounds) {
    if (m_window) {
        m_window->setGeometry(bounds);
    }
    co_return;
}

QCoro::Task<void> QtWindowManager::center() {
    if (m_window) {
        if (QScreen* screen = m_window->screen()) {
            QRect r = m_window->geometry();
            r.moveCenter(screen->availableGeometry().center());
            m_window->setGeometry(r);
        }
    }
    co_return;
}

QCoro::Task<void> QtWindowManager::show() {
    if (m_window) {
        m_window->showNormal();
    }
    co_return;
}

QCoro::Task<void> QtWindowManager::hide() {
    if (m_window) {
        m_window->hide();
    }
    co_return;
}

QCoro::Task<void> QtWindowManager::focus() {
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
    co_return;
}

QCoro::Task<bool> QtWindowManager::isVisible() {
    co_return m_window && m_window->isVisible();
}

QCoro::Task<void> QtWindowManager::setPreventClose(bool prevent) {
    m_preventClose = prevent;
    co_return;
}

QCoro::Task<void> QtWindowManager::destroy() {
    m_preventClose = false;
    if (m_window) {
        m_window->close();
        m_window->deleteLater();
    }
    co_return;
}

bool QtWindowManager::handleCloseRequest() {
    if (m_onClose) {
        m_onClose();
    }
    return m_preventClose;
}

void QtWindowManager::handleMovedOrResized() {
    if (m_onMoved) {
        m_onMoved();
    }
}

LocalSocketSingleInstance::LocalSocketSingleInstance() = default;
LocalSocketSingleInstance::~LocalSocketSingleInstance() = default;

QCoro::Task<bool> LocalSocketSingleInstance::ensureSingleInstance(QString name, QStringList arguments) {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
        probe.write(arguments.join(QChar(0x1F)).toUtf8() + '\n');
        probe.waitForBytesWritten(1000);
        probe.disconnectFromServer();
        co_return false;
    }
    QLocalServer::removeServer(name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(name);
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                while (socket->canReadLine()) {
                    const QString line = QString::fromUtf8(socket->readLine()).chopped(1);
                    if (m_onArgs) {
                        m_onArgs(line.isEmpty() ? QStringList() : line.split(QChar(0x1F)));
                    }
                }
            });
        }
    });
    co_return true;
}

} // namespace velmora::runner
