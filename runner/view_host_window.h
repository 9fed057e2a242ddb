#pragma once
// The top-level window that hosts the module's view. It is created hidden, loads the module,
// registers the plug-ins in their fixed order and shows itself once the module's first frame is
// ready.

#include "platform/plugins/module_host.h"

#include <QLibrary>
#include <QWidget>

#include <memory>

namespace velmora::runner {

class QtPlugins;

class ViewHostWindow : public QWidget, public ModuleHost {
    Q_OBJECT
public:
    explicit ViewHostWindow(EngineProject project);
    ~ViewHostWindow() override;

    // Creates the window (hidden) and starts the module. False when either fails.
    bool createWindow(const QString& title, QPoint origin, QSize size);

    const EngineProject& project() const override { return m_project; }
    plugins::PluginRegistry& plugins() override { return m_registry; }
    QWidget* viewParent() override { return this; }
    void firstFrameReady() override;
    void setFrameworkErrorHandler(std::function<void(std::exception_ptr)> handler) override;
    void exit(int code) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void registerNativePlugins();

    EngineProject m_project;
    plugins::PluginRegistry m_registry;
    std::unique_ptr<QtPlugins> m_plugins;
    QLibrary m_module;
    bool m_presented = false;
};

} // namespace velmora::runner
