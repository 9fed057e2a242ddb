#pragma once
// A private X server for tests that drive the real program, and the few X requests they need:
// finding the program's windows, moving them, asking them to close as a window manager does,
// and pointer clicks through the XTEST extension.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <chrono>
#include <optional>

using XWindowId = unsigned long;
struct _XDisplay;

namespace velmora::test {

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isUp() const { return m_x != nullptr; }
    QString name() const { return m_name; }
    // DISPLAY and XAUTHORITY for programs that should draw here.
    void addTo(QProcessEnvironment& env) const;

    // Starts a system tray (trayer); true once it owns the tray selection.
    bool startTray();

    // The program's main window: a top-level of that process with the title "Velmora" and a class.
    std::optional<XWindowId> mainWindowOf(qint64 pid);
    // The program's icon, embedded somewhere below the tray.
    std::optional<XWindowId> trayIconOf(qint64 pid);
    // A pop-up menu the program shows.
    std::optional<XWindowId> popupOf(qint64 pid);

    bool isViewable(XWindowId window);
    QRect geometry(XWindowId window); // the window's area in root coordinates
    // What the screen shows of the window now (its part on the screen; empty when none is).
    QImage grab(XWindowId window);
    void moveResize(XWindowId window, const QRect& r);
    // WM_DELETE_WINDOW, as a window manager sends when the user clicks the close button.
    void requestClose(XWindowId window);
    // Gives the window the keyboard, as a window manager does for the window it activates.
    void focus(XWindowId window);
    void click(QPoint rootPosition, int button);
    void clickCentre(XWindowId window, int button);
    // Key presses through XTEST to the focused window: plain ASCII text, and single keys by their
    // X key name ("Tab", "Return", "space"), optionally with Shift.
    void typeText(const QString& ascii);
    void pressKey(const char* keyName, bool shift = false);

private:
    std::optional<qint64> pidOf(XWindowId window);
    QString titleOf(XWindowId window);
    bool hasClass(XWindowId window);
    bool isOverrideRedirect(XWindowId window);

    QProcess m_server;
    QProcess m_tray;
    QString m_name;
    QString m_authFile;
    _XDisplay* m_x = nullptr;
};

} // namespace velmora::test
