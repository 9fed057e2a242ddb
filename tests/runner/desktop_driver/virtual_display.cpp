/*
 * Launches a private X server as a child process and drives the windows on it over one Xlib
 * connection, which the methods share. The constructor learns the display name and authority file
 * from the server's output and then opens the connection; when that fails the connection stays
 * null, so callers check isUp() before anything that talks to the server. The window searches
 * first sync with the server, then walk its window tree and filter by process id and window
 * attributes. Windows may vanish at any moment, so queries report failure as an empty or false
 * result. Input and window requests end with a sync, so the server has handled them on return,
 * though the program may still be reacting.
 */
#include "runner/desktop_driver/virtual_display.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>

using namespace std::chrono_literals;

namespace velmora::test {

namespace {

// xvfb-run prints nothing itself; the shell it runs tells us where the server is and then
// waits on its input, so closing that input ends the server.
constexpr auto kServerScript = "echo \"$DISPLAY $XAUTHORITY\"; exec cat";

// Visits a snapshot of the direct children in stacking order, bottom first, so a search that keeps
// its first match gets the lowest window. A parent that has vanished has no children to visit.
void forEachChild(Display* x, Window parent, const std::function<void(Window)>& visit) {
    Window root = 0;
    Window parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, parent, &root, &parentOut, &children, &count) == 0) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        visit(children[i]);
    }
    if (children != nullptr) {
        XFree(children);
    }
}

// X errors for windows that vanish between two requests are expected here.
int ignoreErrors(Display*, XErrorEvent*) {
    // Xlib ignores this value; what matters is that the handler returns, because the default one
    // ends the whole test process.
    return 0;
}

} // namespace

VirtualDisplay::VirtualDisplay() {
    // A failed attempt leaves the connection null and the server process ended, so the same
    // QProcess can be started again.
    for (int attempt = 0; attempt < 3 && m_x == nullptr; ++attempt) {
        m_server.start(QStringLiteral("xvfb-run"),
                       {QStringLiteral("-a"), QStringLiteral("-s"),
                        QStringLiteral("-screen 0 1920x1080x24 -nolisten tcp"), QStringLiteral("sh"),
                        QStringLiteral("-c"), QString::fromLatin1(kServerScript)});
        if (!m_server.waitForStarted(5000)) {
            continue;
        }
        QByteArray line;
        QElapsedTimer clock;
        clock.start();
        // The line may arrive in pieces, so output is collected until the newline, for at most
        // about 15 seconds, or until the process ends.
        while (!line.contains('\n') && clock.elapsed() < 15000 && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(200);
            line += m_server.readAllStandardOutput();
        }
        const QStringList parts = QString::fromLocal8Bit(line).trimmed().split(QLatin1Char(' '));
        // ":99 /tmp/auth" gives two parts and is accepted; empty output gives a single empty part
        // and counts as a failed attempt.
        if (parts.size() == 2) {
            m_name = parts[0];
            m_authFile = parts[1];
            // XOpenDisplay takes the authority file from this process's environment, so it has to
            // be set before the call.
            qputenv("XAUTHORITY", m_authFile.toLocal8Bit());
            m_x = XOpenDisplay(m_name.toLocal8Bit().constData());
        }
        if (m_x == nullptr) {
            // End of input makes cat exit and the server with it; a QProcess that is still running
            // could not be started for the next attempt.
            m_server.closeWriteChannel();
            m_server.waitForFinished(5000);
        }
    }
    if (m_x != nullptr) {
        // The handler applies to the whole process, not just to this connection.
        XSetErrorHandler(ignoreErrors);
    }
}

// Clients go before the server: first the tray, then our own connection, because Xlib ends the
// process when it finds its server gone.
VirtualDisplay::~VirtualDisplay() {
    if (m_tray.state() != QProcess::NotRunning) {
        m_tray.terminate();
        if (!m_tray.waitForFinished(3000)) {
            m_tray.kill();
            m_tray.waitForFinished(3000);
        }
    }
    if (m_x != nullptr) {
        XCloseDisplay(m_x);
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.closeWriteChannel();
        if (!m_server.waitForFinished(10000)) {
            // Last resort, since a killed xvfb-run gets no chance to shut its server down.
            m_server.kill();
            m_server.waitForFinished(3000);
        }
    }
}

void VirtualDisplay::addTo(QProcessEnvironment& env) const {
    env.insert(QStringLiteral("DISPLAY"), m_name);
    env.insert(QStringLiteral("XAUTHORITY"), m_authFile);
}

bool VirtualDisplay::startTray() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    addTo(env);
    m_tray.setProcessEnvironment(env);
    m_tray.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                  QStringLiteral("--height"), QStringLiteral("24")});
    if (!m_tray.waitForStarted(5000)) {
        return false;
    }
    // The selection is named after the screen, "_NET_SYSTEM_TRAY_S0" for screen 0. Its owner is
    // the running tray, so waiting for one proves more than a started process does.
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(m_x));
    const Atom atom = XInternAtom(m_x, selection.constData(), False);
    return waitUntil([&] { return XGetSelectionOwner(m_x, atom) != None; }, 10s);
}

// Reads the process id the program itself wrote on the window. An empty result never equals the id
// searched for, so unmarked windows drop out.
std::optional<qint64> VirtualDisplay::pidOf(XWindowId window) {
    const Atom pidAtom = XInternAtom(m_x, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<qint64> pid;
    if (XGetWindowProperty(m_x, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        // Xlib hands out 32-bit properties as an array of long, which is 8 bytes wide on 64-bit
        // Linux, so the value is read as unsigned long.
        pid = static_cast<qint64>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

QString VirtualDisplay::titleOf(XWindowId window) {
    XTextProperty text{};
    QString title;
    if (XGetWMName(m_x, window, &text) != 0 && text.value != nullptr) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(text.value), static_cast<int>(text.nitems));
        XFree(text.value);
    }
    return title;
}

bool VirtualDisplay::hasClass(XWindowId window) {
    XClassHint hint{};
    if (XGetClassHint(m_x, window, &hint) == 0) {
        return false;
    }
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

// Such windows bypass the window manager, as menus do: mainWindowOf rules them out and popupOf
// requires them.
bool VirtualDisplay::isOverrideRedirect(XWindowId window) {
    XWindowAttributes a{};
    return XGetWindowAttributes(m_x, window, &a) != 0 && a.override_redirect;
}

bool VirtualDisplay::isViewable(XWindowId window) {
    XWindowAttributes a{};
    // IsViewable also needs every ancestor to be mapped; a mapped window inside an unmapped parent
    // does not count.
    return XGetWindowAttributes(m_x, window, &a) != 0 && a.map_state == IsViewable;
}

QRect VirtualDisplay::geometry(XWindowId window) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(m_x, window, &a) == 0) {
        return {};
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to the root instead.
    XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

QImage VirtualDisplay::grab(XWindowId window) {
    // Read from the root, which is always viewable: reading a window that another covers or that
    // reaches past the screen is an error of the X server.
    XWindowAttributes root{};
    XGetWindowAttributes(m_x, DefaultRootWindow(m_x), &root);
    // A 1500x900 window at 1700,900 on a 1920x1080 screen is cut to 220x180.
    const QRect area = geometry(window).intersected(QRect(0, 0, root.width, root.height));
    if (area.isEmpty()) {
        return {};
    }
    XImage* image =
        XGetImage(m_x, DefaultRootWindow(m_x), area.x(), area.y(), static_cast<unsigned>(area.width()),
                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    QImage out;
    if (image->bits_per_pixel == 32) {
        // This QImage only borrows the pixels, so they are copied before XDestroyImage frees them.
        out = QImage(reinterpret_cast<const uchar*>(image->data), area.width(), area.height(),
                     image->bytes_per_line, QImage::Format_RGB32)
                  .copy();
    }
    XDestroyImage(image);
    return out;
}

// Looks only at direct children of the root and does not ask whether the window is mapped, so a
// hidden main window is found too.
std::optional<XWindowId> VirtualDisplay::mainWindowOf(qint64 pid) {
    XSync(m_x, False);
    std::optional<XWindowId> found;
    forEachChild(m_x, DefaultRootWindow(m_x), [&](Window w) {
        if (!found && pidOf(w) == pid && titleOf(w) == QLatin1String("Velmora") && hasClass(w) &&
            !isOverrideRedirect(w)) {
            found = w;
        }
    });
    return found;
}

std::optional<XWindowId> VirtualDisplay::trayIconOf(qint64 pid) {
    XSync(m_x, False);
    std::optional<XWindowId> found;
    // Depth-first search; once something is found, the remaining visits on every level return at
    // once.
    std::function<void(Window, int)> search = [&](Window parent, int depth) {
        forEachChild(m_x, parent, [&](Window w) {
            if (found) {
                return;
            }
            // Below the root's own children: embedded in the tray, not a top-level.
            if (depth > 0 && pidOf(w) == pid && isViewable(w)) {
                found = w;
                return;
            }
            search(w, depth + 1);
        });
    };
    search(DefaultRootWindow(m_x), 0);
    return found;
}

std::optional<XWindowId> VirtualDisplay::popupOf(qint64 pid) {
    XSync(m_x, False);
    std::optional<XWindowId> found;
    forEachChild(m_x, DefaultRootWindow(m_x), [&](Window w) {
        if (!found && pidOf(w) == pid && isOverrideRedirect(w) && isViewable(w)) {
            const QRect g = geometry(w);
            // Both sides must exceed 20 pixels: a 200x20 window is passed over.
            if (g.width() > 20 && g.height() > 20) {
                found = w;
            }
        }
    });
    return found;
}

void VirtualDisplay::moveResize(XWindowId window, const QRect& r) {
    XMoveResizeWindow(m_x, window, r.x(), r.y(), static_cast<unsigned>(r.width()),
                      static_cast<unsigned>(r.height()));
    XSync(m_x, False);
}

void VirtualDisplay::requestClose(XWindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // This only asks: the program receives the message and decides whether to hide, quit or stay.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_x, window, False, NoEventMask, &event);
    XSync(m_x, False);
}

void VirtualDisplay::focus(XWindowId window) {
    // The server refuses focus for a window that is not viewable, and that error is ignored, so
    // wait until the window is viewable first.
    XSetInputFocus(m_x, window, RevertToParent, CurrentTime);
    XSync(m_x, False);
}

void VirtualDisplay::click(QPoint p, int button) {
    // Each XSync returns once the server has handled the event, so the program sees the pointer
    // arrive, then the press, then the release, in that order.
    XTestFakeMotionEvent(m_x, DefaultScreen(m_x), p.x(), p.y(), CurrentTime);
    XSync(m_x, False);
    // The press goes to whatever lies under the pointer, so a covered window does not receive it.
    XTestFakeButtonEvent(m_x, static_cast<unsigned>(button), True, CurrentTime);
    XSync(m_x, False);
    XTestFakeButtonEvent(m_x, static_cast<unsigned>(button), False, CurrentTime);
    XSync(m_x, False);
}

void VirtualDisplay::pressKey(const char* keyName, bool shift) {
    // XTEST fakes physical keys, so the key name is turned into a key code of the current layout.
    const KeyCode code = XKeysymToKeycode(m_x, XStringToKeysym(keyName));
    const KeyCode shiftCode = XKeysymToKeycode(m_x, XK_Shift_L);
    if (shift) {
        XTestFakeKeyEvent(m_x, shiftCode, True, CurrentTime);
    }
    XTestFakeKeyEvent(m_x, code, True, CurrentTime);
    XTestFakeKeyEvent(m_x, code, False, CurrentTime);
    if (shift) {
        XTestFakeKeyEvent(m_x, shiftCode, False, CurrentTime);
    }
    XSync(m_x, False);
}

void VirtualDisplay::typeText(const QString& ascii) {
    for (const QChar c : ascii) {
        // A letter or digit is its own X key name, while the space has to be spelled out.
        const QByteArray name =
            c == QLatin1Char(' ') ? QByteArray("space") : QByteArray(1, char(c.toLatin1()));
        pressKey(name.constData());
    }
}

void VirtualDisplay::clickCentre(XWindowId window, int button) {
    click(geometry(window).center(), button);
}

} // namespace velmora::test
