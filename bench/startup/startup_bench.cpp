// velmora-startup-bench: starts the real program on a private virtual X display, fresh (a new
// home, no stored session), and times from the fork: the window mapped, its first picture, and
// the sign-in form in place of the splash. Not a test: it measures and never fails.
//
//   velmora-startup-bench [--runs N] [--program PATH] [--against PATH] [--projects FILE]
//
// With --against the runs of the two programs alternate, so both see the same machine load, and
// the ratios of their medians are printed too. With --projects a program's runs on an empty home
// alternate with runs whose home holds FILE as the builder's projects file, compared the same way.
//
// The splash draws nothing outside a box of about 520x300 around the window's centre; the form
// is taken to be in once anything is drawn above or below that box.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) {
            putenv(strdup(e.c_str()));
        }
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Ends the process; its peak resident memory in MB.
double stop(pid_t pid) {
    kill(pid, SIGTERM);
    rusage usage{};
    for (int i = 0; i < 200; ++i) {
        if (wait4(pid, nullptr, WNOHANG, &usage) == pid) {
            return double(usage.ru_maxrss) / 1024;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    wait4(pid, nullptr, 0, &usage);
    return double(usage.ru_maxrss) / 1024;
}

struct Run {
    double mapped = -1;
    double painted = -1;
    double form = -1;
    double peakMb = -1;
};

// True when some pixel of the area differs from the colour.
bool drawnIn(Display* display, Window window, int x, int y, int w, int h, unsigned long colour) {
    if (w <= 0 || h <= 0) {
        return false;
    }
    XImage* image = XGetImage(display, window, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    bool found = false;
    for (int j = 0; j < h && !found; j += 2) {
        for (int i = 0; i < w; i += 2) {
            if ((XGetPixel(image, i, j) & 0xffffff) != (colour & 0xffffff)) {
                found = true;
                break;
            }
        }
    }
    XDestroyImage(image);
    return found;
}

std::optional<unsigned long> pixelAt(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return std::nullopt;
    }
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
}

int silentErrors(Display*, XErrorEvent*) {
    return 0; // a window that went away between the event and the grab
}

Run measureOnce(Display* display, const std::string& program, const std::string& displayName,
                const std::string& projects) {
    char pattern[] = "/tmp/velmora-startup-XXXXXX";
    const std::string home = mkdtemp(pattern);
    chmod(home.c_str(), 0700);
    if (!projects.empty()) {
        // A link of the file's own, so a run that sets it aside leaves FILE as it is.
        const std::string data = home + "/data/Velmora/Velmora/data";
        std::system(("mkdir -p '" + data + "'").c_str());
        const std::string target = data + "/api_docs_projects.json";
        if (link(projects.c_str(), target.c_str()) != 0) {
            std::system(("cp '" + projects + "' '" + target + "'").c_str());
        }
    }
    const std::vector<std::string> env = {
        "DISPLAY=" + displayName,
        "HOME=" + home,
        "XDG_RUNTIME_DIR=" + home,
        "XDG_DATA_HOME=" + home + "/data",
        "XDG_CONFIG_HOME=" + home + "/config",
        "XDG_CACHE_HOME=" + home + "/cache",
        "TMPDIR=" + home,
        "QT_QPA_PLATFORM=xcb",
    };
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);

    Run run;
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn({program}, env);
    Window window = 0;
    int width = 0;
    int height = 0;
    const int fd = ConnectionNumber(display);
    while (msSince(start) < 15000) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root && window == 0) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, event.xmap.window, &attributes) && attributes.width > 600) {
                    window = event.xmap.window;
                    width = attributes.width;
                    height = attributes.height;
                    run.mapped = msSince(start);
                }
            }
        }
        if (window != 0) {
            const std::optional<unsigned long> corner = pixelAt(display, window, 4, 4);
            // Before its first picture the window shows the display's black.
            if (run.painted < 0 && corner && (*corner & 0xffffff) != 0) {
                run.painted = msSince(start);
            }
            if (run.painted >= 0 && corner) {
                const int cx = width / 2;
                const int cy = height / 2;
                const int band = 120;
                const bool above = drawnIn(display, window, cx - 300, cy - 150 - band, 600, band, *corner);
                const bool below = drawnIn(display, window, cx - 300, cy + 150, 600, band, *corner);
                if (above || below) {
                    run.form = msSince(start);
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 5);
        }
    }
    run.peakMb = stop(pid);
    XSelectInput(display, root, NoEventMask);
    std::system(("rm -rf '" + home + "'").c_str());
    return run;
}

std::vector<double> valid(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    std::sort(values.begin(), values.end());
    return values;
}

// The value below which the given share of the runs lies; -1 when no run gave one.
double quantile(const std::vector<double>& values, double share) {
    const std::vector<double> sorted = valid(values);
    if (sorted.empty()) {
        return -1;
    }
    return sorted[std::min(sorted.size() - 1, std::size_t(share * double(sorted.size())))];
}

struct Series {
    std::string program;
    std::string projects; // the projects file of each run's home; none when empty
    std::vector<double> mapped;
    std::vector<double> painted;
    std::vector<double> form;
    std::vector<double> peakMb;

    void add(const Run& r) {
        mapped.push_back(r.mapped);
        painted.push_back(r.painted);
        form.push_back(r.form);
        peakMb.push_back(r.peakMb);
    }
};

void printLine(const char* name, const std::vector<double>& values, const char* goal) {
    std::printf("  %-18s %7.1f %7.1f   %7.1f-%-7.1f %s\n", name, quantile(values, 0.5), quantile(values, 0),
                quantile(values, 0.25), quantile(values, 0.75), goal);
}

void print(const Series& s, int runs) {
    std::printf("%s%s%s over %d runs (median, best, middle half), ms from the fork:\n", s.program.c_str(),
                s.projects.empty() ? "" : " with projects file ", s.projects.c_str(), runs);
    printLine("window mapped", s.mapped, "");
    printLine("first picture", s.painted, "goal <= 150");
    printLine("sign-in form", s.form, "goal: the splash's 900 ms minimum after the first picture");
    printLine("peak memory, MB", s.peakMb, "");
}

double ratio(const std::vector<double>& a, const std::vector<double>& b) {
    const double ma = quantile(a, 0.5);
    const double mb = quantile(b, 0.5);
    return ma > 0 && mb > 0 ? ma / mb : -1;
}

double loadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) {
            load = -1;
        }
        std::fclose(f);
    }
    return load;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::vector<std::string> programs = {"build-release/Velmora"};
    std::string projects;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--program" && i + 1 < argc) {
            programs[0] = argv[++i];
        } else if (a == "--against" && i + 1 < argc) {
            programs.resize(1);
            programs.push_back(argv[++i]);
        } else if (a == "--projects" && i + 1 < argc) {
            projects = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--program PATH] [--against PATH] [--projects FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    for (const std::string& program : programs) {
        if (access(program.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "no program at %s\n", program.c_str());
            return 2;
        }
    }
    // A display number nobody uses.
    int number = 140;
    while (number < 240 && access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) {
        ++number;
    }
    const std::string displayName = ":" + std::to_string(number);
    const pid_t xvfb =
        spawn({"/usr/bin/Xvfb", displayName, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {});
    Display* display = nullptr;
    const Clock::time_point waitStart = Clock::now();
    while (!display && msSince(waitStart) < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display = XOpenDisplay(displayName.c_str());
    }
    if (!display) {
        std::fprintf(stderr, "the virtual display did not start\n");
        stop(xvfb);
        return 1;
    }
    XSetErrorHandler(silentErrors);

    std::vector<Series> series;
    for (const std::string& program : programs) {
        series.push_back({program, {}, {}, {}, {}, {}});
        if (!projects.empty()) {
            series.push_back({program, projects, {}, {}, {}, {}});
        }
    }
    for (const Series& s : series) {
        // The first run of each warms the disk cache; it is not counted.
        measureOnce(display, s.program, displayName, s.projects);
    }
    const double loadBefore = loadAverage();
    for (int i = 0; i < runs; ++i) {
        for (Series& s : series) {
            s.add(measureOnce(display, s.program, displayName, s.projects));
        }
    }
    const double loadAfter = loadAverage();
    XCloseDisplay(display);
    stop(xvfb);
    for (const Series& s : series) {
        print(s, runs);
    }
    if (series.size() == 2) {
        std::printf("ratio of the medians, first to second (runs alternating):\n");
        std::printf("  window mapped %.2f, first picture %.2f, sign-in form %.2f, peak memory %.2f\n",
                    ratio(series[0].mapped, series[1].mapped), ratio(series[0].painted, series[1].painted),
                    ratio(series[0].form, series[1].form), ratio(series[0].peakMb, series[1].peakMb));
    }
    std::printf("machine load (1 min average) %.1f before, %.1f after, on %ld cores\n", loadBefore, loadAfter,
                sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}
