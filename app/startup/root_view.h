#pragma once
// The root view: the theme state reachable from every view, the navigation stack with the splash
// screen as its first page, and the layers of dialogs and toasts above it.

#include <QWidget>

#include <functional>

namespace velmora {

class AppNavigator;
class FileLogger;
class OverlayHost;
class StorageService;
class ThemeProvider;

class RootView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Keeps the theme mode.
        StorageService* storage = nullptr;
        std::function<QWidget*()> firstPage;
        FileLogger* logger = nullptr;
    };

    explicit RootView(Dependencies deps, QWidget* parent = nullptr);
    AppNavigator* navigator() const { return m_navigator; }
    ThemeProvider* themeProvider() const { return m_theme; }

private:
    ThemeProvider* m_theme;
    OverlayHost* m_overlay;
    AppNavigator* m_navigator;
};

} // namespace velmora
