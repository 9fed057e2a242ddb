#include "startup/root_view.h"

#include "services/storage/storage_service.h"
#include "theme/theme_context.h"
#include "theme/theme_style.h"
#include "widgets/app_navigator.h"
#include "widgets/overlay_host.h"
#include "widgets/wheel_guard.h"

#include <QVBoxLayout>

namespace velmora {

namespace {

ThemeProvider::Storage themeStorage(StorageService* storage, FileLogger* logger) {
    return {[storage] { return storage->getThemeMode(); },
            [storage](ThemeMode mode) { return storage->saveThemeMode(mode); }, logger};
}

} // namespace

RootView::RootView(Dependencies deps, QWidget* parent)
    : QWidget(parent), m_theme(new ThemeProvider(themeStorage(deps.storage, deps.logger),
                                                 &ThemeProvider::paletteSaysDark, this)),
      m_overlay(new OverlayHost(this)), m_navigator(new AppNavigator()) {
    setObjectName(QStringLiteral("rootView"));
    setWindowTitle(QStringLiteral("Velmora"));
    // The theme state every view reaches; the frame restyles itself whenever it changes.
    AppTheme::install(m_theme);
    new WheelGuard(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_overlay);
    // Pages and dialogs sit under the toast layer of the overlay host.
    m_overlay->setPage(m_navigator);
    m_navigator->push(deps.firstPage());
}

} // namespace velmora
