#pragma once
// A window for dialog tests: an overlay host with an empty page, shown, in a theme that a test
// can switch; and a flow that awaits a dialog task and keeps its outcome.

#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_style.h"
#include "widgets/overlay_host.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>

#include <cmath>
#include <exception>
#include <memory>
#include <optional>

namespace velmora::test {

struct OverlayWindow {
    explicit OverlayWindow(QSize size = QSize(1280, 800), bool dark = false)
        : provider({}, [dark] { return dark; }) {
        AppTheme::install(&provider);
        host.setPage(new QWidget);
        host.resize(size);
        host.show();
    }
    ~OverlayWindow() { AppThemeContext::setProvider(nullptr); }
    ThemeProvider provider;
    OverlayHost host;
};

template <typename T> struct Flow {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

namespace detail {

template <typename T, typename R> QCoro::Task<> keep(std::shared_ptr<Flow<T>> flow, QCoro::Task<R> task) {
    try {
        flow->value = co_await std::move(task);
    } catch (...) {
        flow->error = std::current_exception();
    }
    flow->done = true;
}

} // namespace detail

// The contrast ratio of a button's text on its fill as the theme's style sheet paints it at rest;
// a see-through fill shows the dialog card's panel.
inline double buttonTextContrast(QAbstractButton* button) {
    button->ensurePolished();
    const QColor text = button->palette().color(QPalette::ButtonText);
    QColor fill = button->palette().color(QPalette::Button);
    if (fill.alpha() == 0) {
        fill = AppThemeContext::appPanel();
    }
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double a = luminance(text) + 0.05;
    const double b = luminance(fill) + 0.05;
    return a > b ? a / b : b / a;
}

// Starts a dialog task (completing with std::optional<T>, or with T) and keeps its outcome.
template <typename T, typename R> void start(std::shared_ptr<Flow<T>> flow, QCoro::Task<R> task) {
    async::detach(detail::keep(std::move(flow), std::move(task)));
}

} // namespace velmora::test
