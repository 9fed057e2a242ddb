/*
 * Restores the main window's saved placement at start and writes it back after changes. On
 * opening, the stored text is decoded, fitted to the display it overlaps most and handed to a
 * detached coroutine that sizes, places and shows the window. Later moves and resizes restart a
 * delay whose end saves the bounds. Failures to read or store the placement are logged and end in
 * default placement or a skipped save, while a failed wait for the window manager reaches the
 * caller.
 */
#include "utils/window_manager_helper.h"

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "utils/file_logger.h"

#include <QStringList>

#include <cmath>

namespace velmora {

namespace {

// Rectangles that merely touch or lie apart count as zero.
double overlapArea(const QRectF& a, const QRectF& b) {
    const QRectF overlap = a.intersected(b);
    return overlap.width() > 0 && overlap.height() > 0 ? overlap.width() * overlap.height() : 0.0;
}

// The saved extent raised to the minimum and lowered to the area, but never below the minimum.
double fitExtent(double saved, double minimum, double available) {
    // With a minimum of 1280, an area 1024 wide gives 1280, so the window may stick out. In an
    // area 1920 wide, a saved 800 becomes 1280 and a saved 2000 becomes 1920.
    if (available < minimum) {
        return minimum;
    }
    return std::min(std::max(saved, minimum), available);
}

// The saved edge moved into [areaStart, areaEnd - extent]; the start edge wins when both cannot hold.
double fitEdge(double saved, double extent, double areaStart, double areaEnd) {
    // For an area from 0 to 1920 and an extent of 1500, a saved 600 moves back to 420. If the
    // extent is 1280 and the area ends at 1024, the limit is -256 and the edge stays at 0, which
    // keeps the window's top left corner in view.
    double edge = std::max(saved, areaStart);
    if (edge > areaEnd - extent) {
        edge = std::max(areaEnd - extent, areaStart);
    }
    return edge;
}

} // namespace

QString encodeWindowBounds(const QRectF& bounds) {
    // The order is the stored format: decodeWindowBounds reads the numbers back by position.
    const double parts[] = {bounds.left(), bounds.top(), bounds.width(), bounds.height()};
    QStringList texts;
    for (double v : parts) {
        texts << QString::fromStdString(realText(v));
    }
    return texts.join(QLatin1Char(','));
}

std::optional<QRectF> decodeWindowBounds(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    // Empty pieces are kept by the split, so "1,2,3," has four parts and fails at the number check
    // below instead of here.
    const QStringList parts = text->split(QLatin1Char(','));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        // Infinite or NaN bounds cannot be placed anywhere.
        if (!ok || !std::isfinite(values[i])) {
            return std::nullopt;
        }
    }
    if (values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}

std::optional<QRectF> fitWindowBounds(const QRectF& saved, const std::vector<QRectF>& areas) {
    const QRectF* chosen = nullptr;
    // Starting at zero with a strict comparison leaves out areas that share no surface with the
    // window.
    double best = 0;
    for (const QRectF& area : areas) {
        if (area.width() <= 0 || area.height() <= 0) {
            continue;
        }
        const double overlap = overlapArea(saved, area);
        if (overlap > best) {
            best = overlap;
            chosen = &area;
        }
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    // Saved bounds (1800, 100, 1500, 900) over two areas of 1920 by 1040 side by side overlap the
    // second most, 1380 by 900 against 120 by 900. The left edge moves to 1920, and the rest
    // already fits.
    const QRectF& area = *chosen;
    // The extents come first because the edges are limited by the fitted size, not the saved one.
    const double width = fitExtent(saved.width(), kMinimumWindowSize.width(), area.width());
    const double height = fitExtent(saved.height(), kMinimumWindowSize.height(), area.height());
    const double left = fitEdge(saved.left(), width, area.left(), area.right());
    const double top = fitEdge(saved.top(), height, area.top(), area.bottom());
    return QRectF(left, top, width, height);
}

// The delay is built from m_deps.timers, so m_deps must stay declared before m_saveDelay. A timer
// callback cannot await, hence the detached save.
WindowManagerHelper::WindowManagerHelper(Dependencies deps)
    : m_deps(std::move(deps)), m_saveDelay(*m_deps.timers, [this] { async::detach(savePlacement()); }) {}

WindowManagerHelper::~WindowManagerHelper() {
    // The callback holds this object's address, so it is taken back before the object goes. It was
    // set only if initialization got that far.
    if (m_deps.windowManager != nullptr && m_initialized) {
        m_deps.windowManager->setOnMovedOrResized({});
    }
}

QCoro::Task<void> WindowManagerHelper::initializeMainWindow() {
    if (m_started) {
        co_return;
    }
    // Set before the first wait, so a second call made during that wait returns at once. It stays
    // set if the wait fails, and a later call does not try again.
    m_started = true;
    plugins::WindowManager& wm = *m_deps.windowManager;
    co_await wm.waitUntilReady();

    const std::optional<QRectF> restored = co_await restoreBounds();
    plugins::WindowStartOptions options;
    options.size = restored ? restored->size().toSize() : kDefaultWindowSize;
    // The options carry a size but no position; showWhenReady applies the restored position
    // through setBounds.
    options.center = !restored;
    options.minimumSize = kMinimumWindowSize;
    options.transparentBackground = true;
    options.skipTaskbar = false;
    options.normalTitleBar = true;
    // Both arguments are passed by value, because the detached coroutine can outlast this one's
    // locals.
    async::detach(showWhenReady(options, restored));

    wm.setOnMovedOrResized([this] { scheduleSave(); });
    // True means that the move callback is in place, which the destructor relies on; the window
    // may not be shown yet.
    m_initialized = true;
}

QCoro::Task<void> WindowManagerHelper::showWhenReady(plugins::WindowStartOptions options,
                                                     std::optional<QRectF> restored) {
    plugins::WindowManager& wm = *m_deps.windowManager;
    // Size and position are applied before show(), so the window does not appear in one place and
    // then jump to another.
    co_await wm.waitUntilReadyToShow(options);
    co_await wm.setMinimumSize(kMinimumWindowSize);
    if (restored) {
        co_await wm.setBounds(restored->toRect());
    } else {
        co_await wm.setSize(kDefaultWindowSize);
        co_await wm.center();
    }
    co_await wm.show();
    co_await wm.focus();
}

QCoro::Task<std::optional<QRectF>> WindowManagerHelper::restoreBounds() {
    try {
        if (!m_deps.store.load || m_deps.displayList == nullptr) {
            co_return std::nullopt;
        }
        // Each wait stands alone: GCC 12 mishandles a co_await inside a larger expression.
        const std::optional<QString> text = co_await m_deps.store.load();
        const std::optional<QRectF> saved = decodeWindowBounds(text);
        if (!saved) {
            co_return std::nullopt;
        }
        std::vector<QRectF> areas;
        const std::vector<plugins::DisplayInfo> displays = co_await m_deps.displayList->displays();
        for (const plugins::DisplayInfo& display : displays) {
            if (display.visibleArea.width() > 0 && display.visibleArea.height() > 0) {
                areas.emplace_back(display.visibleArea);
            }
        }
        // With no usable display there is nothing to fit against, so the saved bounds are dropped
        // for this start but stay in the store.
        if (areas.empty()) {
            co_return std::nullopt;
        }
        co_return fitWindowBounds(*saved, areas);
    } catch (...) {
        // The window opens at the default place instead.
        logFailure(m_deps.logger, QStringLiteral("Не удалось восстановить положение окна"),
                   std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<void> WindowManagerHelper::savePlacement() {
    // A save now makes the pending one pointless.
    m_saveDelay.stop();
    try {
        if (m_deps.windowManager == nullptr || !m_deps.store.save) {
            co_return;
        }
        const QRect bounds = co_await m_deps.windowManager->bounds();
        co_await m_deps.store.save(encodeWindowBounds(QRectF(bounds)));
    } catch (...) {
        // A lost placement only costs the user a default window next time.
        logFailure(m_deps.logger, QStringLiteral("Не удалось сохранить положение окна"),
                   std::current_exception());
    }
}

void WindowManagerHelper::scheduleSave() {
    // With a delay of 400 ms, moves at 0, 100 and 300 ms lead to one save at 700 ms.
    m_saveDelay.start(m_deps.saveDelay);
}

} // namespace velmora
