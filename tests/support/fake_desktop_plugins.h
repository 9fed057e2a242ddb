/*
 * Stands in for desktop plug-ins with objects in memory whose outcome a test sets through public
 * fields. The window manager and the tray share a journal by pointer, so their recorded calls form
 * one ordered list, and a name in failOn makes the matching recorded call throw. The display list
 * and the instance guard write nothing there and answer from their own flags. Callbacks are kept
 * in public members, which a test invokes to play the user or the system. The host hands out a
 * plug-in registry and collects exit codes.
 */
#pragma once
// Recording stand-ins for the window manager, display list, tray and single-instance plug-ins,
// and a module host that hands out a registry of them.
// Every call is appended to one shared journal so tests can check the order across plug-ins.

#include "platform/plugins/module_host.h"
#include "platform/plugins/plugins.h"

#include <QStringList>

#include <coroutine>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace velmora::test {

using Journal = std::shared_ptr<QStringList>;

// QRect(10, 10, 1280, 720) becomes "10,10 1280x720".
inline QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Calls named in failOn throw std::runtime_error.
class FakeWindowManager : public plugins::WindowManager {
public:
    explicit FakeWindowManager(Journal journal) : m_journal(std::move(journal)) {}

    // As this is a coroutine, an exception from record() is held in the returned task and reaches
    // the caller where it awaits that task. The same goes for the other task methods here.
    QCoro::Task<void> waitUntilReady() override {
        record(QStringLiteral("waitUntilReady"));
        co_return;
    }
    QCoro::Task<void> waitUntilReadyToShow(plugins::WindowStartOptions o) override {
        // The journal name differs from the method's, so failOn needs "startOptions" to make this
        // call fail. A centred 1280x720 window with a minimum of 800x600 reads "startOptions
        // 1280x720 center=1 min=800x600".
        record(QStringLiteral("startOptions %1x%2 center=%3 min=%4x%5")
                   .arg(o.size.width())
                   .arg(o.size.height())
                   .arg(o.center)
                   .arg(o.minimumSize.width())
                   .arg(o.minimumSize.height()));
        // Stored before the suspension, so a test can look at the options while the caller is
        // still waiting.
        startOptions = o;
        if (!readyToShow) {
            co_await ReadyAwaiter{this};
        }
    }
    QCoro::Task<void> setMinimumSize(QSize s) override {
        record(QStringLiteral("setMinimumSize %1x%2").arg(s.width()).arg(s.height()));
        co_return;
    }
    QCoro::Task<void> setSize(QSize s) override {
        record(QStringLiteral("setSize %1x%2").arg(s.width()).arg(s.height()));
        // Keeps the top left corner: after setSize(800x600) the initial rectangle is 10,10
        // 800x600, and bounds() reports that.
        current.setSize(s);
        co_return;
    }
    QCoro::Task<QRect> bounds() override {
        record(QStringLiteral("bounds"));
        co_return current;
    }
    QCoro::Task<void> setBounds(QRect r) override {
        record(QStringLiteral("setBounds ") + rectText(r));
        current = r;
        co_return;
    }
    QCoro::Task<void> center() override {
        // Only the call is noted; current keeps its position, so bounds() answers the same
        // rectangle afterwards.
        record(QStringLiteral("center"));
        co_return;
    }
    QCoro::Task<void> show() override {
        record(QStringLiteral("show"));
        visible = true;
        co_return;
    }
    QCoro::Task<void> hide() override {
        record(QStringLiteral("hide"));
        visible = false;
        co_return;
    }
    QCoro::Task<void> focus() override {
        record(QStringLiteral("focus"));
        co_return;
    }
    // Leaves no journal entry, so asking for visibility does not disturb an expected order of
    // calls, and failOn has no effect on it.
    QCoro::Task<bool> isVisible() override { co_return visible; }
    QCoro::Task<void> setPreventClose(bool prevent) override {
        record(QStringLiteral("setPreventClose %1").arg(prevent));
        preventClose = prevent;
        co_return;
    }
    QCoro::Task<void> destroy() override {
        record(QStringLiteral("destroy"));
        // Only a flag: later calls on this object are still recorded and answered.
        destroyed = true;
        co_return;
    }
    // Registration is not journaled. Until it happens onClose is empty, and invoking an empty
    // std::function throws.
    void setOnCloseRequested(std::function<void()> cb) override { onClose = std::move(cb); }
    void setOnMovedOrResized(std::function<void()> cb) override { onMoved = std::move(cb); }

    // The window's first frame is ready: resumes whoever waits to show it.
    void makeReadyToShow() {
        // Set before resuming, so a further waitUntilReadyToShow() made by the resumed code passes
        // straight through.
        readyToShow = true;
        // Empties the slot before resuming, so a second call, even one made from the resumed code,
        // finds no handle and cannot resume the same coroutine twice.
        if (auto h = std::exchange(m_waiting, {})) {
            h.resume();
        }
    }

    std::set<QString> failOn;
    QRect current{10, 10, 1280, 720};
    bool visible = false;
    bool preventClose = false;
    bool destroyed = false;
    bool readyToShow = false;
    std::optional<plugins::WindowStartOptions> startOptions;
    std::function<void()> onClose;
    std::function<void()> onMoved;

private:
    // Suspends the caller until makeReadyToShow(). There is one slot for a waiter, so at most one
    // wait may be pending at a time; another would overwrite its handle.
    struct ReadyAwaiter {
        FakeWindowManager* wm;
        bool await_ready() const noexcept { return wm->readyToShow; }
        void await_suspend(std::coroutine_handle<> h) noexcept { wm->m_waiting = h; }
        void await_resume() const noexcept {}
    };

    void record(const QString& call) {
        // Appended before the check, so a refused call is in the journal too. The name compared is
        // the text up to the first space: "setBounds 10,10 1280x720" is looked up as "setBounds".
        m_journal->append(call);
        if (failOn.count(call.section(QLatin1Char(' '), 0, 0)) > 0) {
            throw std::runtime_error("window manager refused " + call.toStdString());
        }
    }

    Journal m_journal;
    // Not owned: destroying this object neither resumes nor frees a coroutine that still waits.
    std::coroutine_handle<> m_waiting;
};

class FakeDisplayList : public plugins::DisplayList {
public:
    QCoro::Task<std::vector<plugins::DisplayInfo>> displays() override {
        // Distinct from an empty list, which is the default and is returned without an error.
        if (fail) {
            throw std::runtime_error("no displays");
        }
        co_return list;
    }
    static plugins::DisplayInfo display(QRect visible) { return {visible, visible, 1.0}; }

    std::vector<plugins::DisplayInfo> list;
    bool fail = false;
};

class FakeTray : public plugins::SystemTray {
public:
    explicit FakeTray(Journal journal) : m_journal(std::move(journal)) {}

    bool isAvailable() const override { return available; }
    QCoro::Task<void> setIcon(QString path) override {
        record(QStringLiteral("tray.setIcon ") + path);
        co_return;
    }
    QCoro::Task<void> setToolTip(QString text) override {
        record(QStringLiteral("tray.setToolTip ") + text);
        co_return;
    }
    QCoro::Task<void> setContextMenu(std::vector<plugins::TrayMenuItem> items) override {
        QStringList parts;
        for (const auto& item : items) {
            // A Show item, a separator and a Quit item give "show=Show|-|quit=Quit" when their
            // keys are show and quit.
            parts << (item.separator ? QStringLiteral("-") : item.key + QLatin1Char('=') + item.label);
        }
        record(QStringLiteral("tray.setContextMenu ") + parts.join(QLatin1Char('|')));
        co_return;
    }
    QCoro::Task<void> popUpContextMenu() override {
        record(QStringLiteral("tray.popUpContextMenu"));
        co_return;
    }
    QCoro::Task<void> destroy() override {
        record(QStringLiteral("tray.destroy"));
        co_return;
    }
    void setOnLeftClick(std::function<void()> cb) override { onLeft = std::move(cb); }
    void setOnRightClick(std::function<void()> cb) override { onRight = std::move(cb); }
    void setOnMenuItem(std::function<void(const QString&)> cb) override { onItem = std::move(cb); }

    bool available = true;
    std::set<QString> failOn; // e.g. "tray.setContextMenu"
    std::function<void()> onLeft;
    std::function<void()> onRight;
    std::function<void(const QString&)> onItem;

private:
    // The "tray." prefix in the entries keeps tray.destroy apart from the window manager's destroy
    // in the shared journal.
    void record(const QString& call) {
        m_journal->append(call);
        if (failOn.count(call.section(QLatin1Char(' '), 0, 0)) > 0) {
            throw std::runtime_error("tray refused " + call.toStdString());
        }
    }
    Journal m_journal;
};

class FakeSingleInstanceGuard : public plugins::SingleInstanceGuard {
public:
    QCoro::Task<bool> ensureSingleInstance(QString name, QStringList arguments) override {
        // What was asked is noted before any throw, so a test can check it after a failure as
        // well. When several outcomes are set, fail wins over unavailable, and that over refusal;
        // first counts only when none of them applies.
        askedName = name;
        sentArguments = arguments;
        // Notes whether the caller registered its callback before asking; arguments that came in
        // between would otherwise find no receiver.
        callbackSetBeforeCheck = static_cast<bool>(onArguments);
        if (fail) {
            throw plugins::SingleInstanceError("guard failed");
        }
        if (unavailable) {
            throw plugins::SingleInstanceUnavailable("no private folder");
        }
        if (!refusal.isEmpty()) {
            throw plugins::SingleInstanceRefused(refusal.toStdString());
        }
        co_return first;
    }
    void setOnArguments(std::function<void(const QStringList&)> cb) override { onArguments = std::move(cb); }

    bool first = true;
    bool fail = false;
    bool unavailable = false;
    QString refusal; // thrown as SingleInstanceRefused when set
    bool callbackSetBeforeCheck = false;
    QString askedName;
    QStringList sentArguments;
    std::function<void(const QStringList&)> onArguments;
};

// A host without a view; the exit codes asked for are recorded.
class FakeHost : public ModuleHost {
public:
    const EngineProject& project() const override { return m_project; }
    plugins::PluginRegistry& plugins() override { return m_plugins; }
    QWidget* viewParent() override { return nullptr; }
    void firstFrameReady() override {}
    void setFrameworkErrorHandler(std::function<void(std::exception_ptr)>) override {}
    // Returns to the caller instead of ending the program, so code after an exit request still
    // runs; repeated requests each add their code.
    void exit(int code) override { exitCodes.push_back(code); }

    EngineProject m_project;
    plugins::PluginRegistry m_plugins;
    std::vector<int> exitCodes;
};

} // namespace velmora::test
