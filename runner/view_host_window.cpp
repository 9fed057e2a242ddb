/*
 * Loads the module library into a hidden window, gives it the native plug-ins and ties the
 * window's events to them. createWindow finds the entry function, fills the registry and only then
 * calls the entry. firstFrameReady later queues the release of coroutines waiting in the window
 * manager and shows the window. Close, move and resize events go to the window manager, which may
 * refuse a close. m_plugins stays null until the entry function is found, so the event handlers
 * check it.
 */
#include "view_host_window.h"

#include "plugins/qt_plugins.h"
#include "velmora_application.h"

#include <QCloseEvent>
#include <QTimer>

namespace velmora::runner {

ViewHostWindow::ViewHostWindow(EngineProject project) : m_project(std::move(project)) {
    setAttribute(Qt::WA_DontShowOnScreen, false);
}

// Left to QWidget's destructor, the children would outlive m_plugins and m_registry, which are
// destroyed before the base class.
ViewHostWindow::~ViewHostWindow() {
    // The module's widgets are children of this window: delete them while the module is loaded.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

bool ViewHostWindow::createWindow(const QString& title, QPoint origin, QSize size) {
    setWindowTitle(title);
    setGeometry(QRect(origin, size));

    m_module.setFileName(m_project.appModulePath);
    // Resolving all symbols at once makes a missing one fail the load here, not a later call.
    m_module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!m_module.load()) {
        return false;
    }
    const char* symbol = m_project.entrypoint.empty() ? VELMORA_MODULE_ENTRY : m_project.entrypoint.c_str();
    auto* entry = reinterpret_cast<VelmoraModuleMain*>(m_module.resolve(symbol));
    if (entry == nullptr) {
        return false;
    }
    // Made and registered before the entry runs, so the module can use the plug-ins from its first
    // line.
    m_plugins = std::make_unique<QtPlugins>(this);
    registerNativePlugins();
    // Any value but 0 counts as failure; the library and the plug-ins stay in place.
    return entry(this) == 0;
}

void ViewHostWindow::registerNativePlugins() {
    auto& r = m_registry;
    // Each call ties a name and a registry slot to an object owned by m_plugins, which must
    // therefore exist already.
    r.registerPlugin<plugins::FileDialogs>(QStringLiteral("velmora.file_dialogs"), r.fileDialogs,
                                           &m_plugins->fileDialogs);
    r.registerPlugin<plugins::SecureStore>(QStringLiteral("velmora.secure_store"), r.secureStore,
                                           &m_plugins->secureStore);
    r.registerPlugin<plugins::DisplayList>(QStringLiteral("velmora.displays"), r.displayList,
                                           &m_plugins->displayList);
    r.registerPlugin<plugins::SystemTray>(QStringLiteral("velmora.tray"), r.systemTray,
                                          &m_plugins->systemTray);
    r.registerPlugin<plugins::UrlOpener>(QStringLiteral("velmora.url_opener"), r.urlOpener,
                                         &m_plugins->urlOpener);
    r.registerPlugin<plugins::WindowManager>(QStringLiteral("velmora.window"), r.windowManager,
                                             &m_plugins->windowManager);
    r.registerPlugin<plugins::SingleInstanceGuard>(QStringLiteral("velmora.single_instance"),
                                                   r.singleInstance, &m_plugins->singleInstance);
}

void ViewHostWindow::firstFrameReady() {
    // Later calls do nothing, so a window hidden since then is not shown again.
    if (m_presented) {
        return;
    }
    m_presented = true;
    // Shown at the next turn of the loop, once the module's view has been laid out.
    QTimer::singleShot(0, this, [this] {
        // The placement goes first, so the window appears where it belongs.
        if (m_plugins) {
            m_plugins->windowManager.markReadyToShow();
        }
        // A coroutine resumed by markReadyToShow may have shown the window already.
        if (!isVisible()) {
            showNormal();
        }
        update();
    });
}

void ViewHostWindow::setFrameworkErrorHandler(std::function<void(std::exception_ptr)> handler) {
    if (auto* app = dynamic_cast<VelmoraApplication*>(QCoreApplication::instance())) {
        app->setErrorHandler(std::move(handler));
    }
}

void ViewHostWindow::exit(int code) {
    // Queued, so that an exit asked for before the event loop runs still ends it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void ViewHostWindow::closeEvent(QCloseEvent* event) {
    // Until the plug-ins exist, a close is accepted.
    if (m_plugins && m_plugins->windowManager.handleCloseRequest()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool ViewHostWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Placing the window while it is hidden, as waitUntilReadyToShow does, is not reported as a
    // move or resize.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_plugins && isVisible()) {
        m_plugins->windowManager.handleMovedOrResized();
    }
    return handled;
}

} // namespace velmora::runner
