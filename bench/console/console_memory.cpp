// velmora-console-memory-bench: what huge messages cost the console. The real controller, list
// model, delegate and view in an offscreen window; each message arrives as the stream delivers
// it (a Socket.IO event read into a Message) and is painted. Prints the resident memory before
// and after beside the text the history holds, the time each message takes on the window's
// thread (its reading aside: the stream reads it on its own thread), and what Node adds holding
// the same messages parsed (bench/js/console-memory-peer.js) when node is at hand. Not a test:
// it measures and never fails.
//
//   velmora-console-memory-bench [--count 40] [--mb 5] [--shape text|json] [--no-peer]

#include "components/console/message_list_model.h"
#include "components/console/message_list_view.h"
#include "controllers/main_screen_controller.h"
#include "idle_services.h"
#include "platform/socket_io/packets.h"
#include "theme/theme_context.h"
#include "theme/theme_style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

using namespace velmora;

namespace {

using bench::Services;

// The time the calling thread ran: on a busy machine the wall time also counts the turns it waited.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
}

// One "pushMess" event of about the given size: a long text, or an object of many small records.
QByteArray eventOf(int n, size_t bytes, bool json) {
    std::string body;
    if (json) {
        body = "{\"items\":[";
        for (int i = 0; body.size() + 64 < bytes; ++i) {
            body += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + ",\"name\":\"item " +
                    std::to_string(i) + "\",\"ok\":true}";
        }
        body += "]}";
    } else {
        body = "\"" + std::string(bytes, 'x') + "\"";
    }
    return QByteArray("2[\"pushMess\",{\"id\":\"m") + QByteArray::number(n) +
           "\",\"mess\":" + QByteArray::fromStdString(body) +
           ",\"module\":\"bench\",\"timestamp\":1700000000000}]";
}

// What Node adds holding the newest `keep` of the same events parsed; none without node.
std::optional<double> nodePeerMb(int count, size_t bytes, bool json, size_t keep) {
    QProcess node;
    node.start(
        QStringLiteral("node"),
        {QStringLiteral("--expose-gc"), QStringLiteral(VELMORA_SOURCE_DIR "/bench/js/console-memory-peer.js"),
         QStringLiteral("--count"), QString::number(count), QStringLiteral("--bytes"), QString::number(bytes),
         QStringLiteral("--shape"), json ? QStringLiteral("json") : QStringLiteral("text"),
         QStringLiteral("--keep"), QString::number(keep)});
    if (!node.waitForFinished(600000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        return std::nullopt;
    }
    const auto match = QRegularExpression(QStringLiteral("\"addedMb\":([0-9.eE+-]+)"))
                           .match(QString::fromUtf8(node.readAll()));
    return match.hasMatch() ? std::optional<double>(match.captured(1).toDouble()) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int count = 40;
    double mb = 5;
    bool json = false;
    bool peer = true;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--count") == 0 && hasValue) {
            count = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--mb") == 0 && hasValue) {
            mb = std::max(0.01, std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--shape") == 0 && hasValue) {
            json = std::strcmp(argv[++i], "json") == 0;
        } else if (std::strcmp(argv[i], "--no-peer") == 0) {
            peer = false;
        }
    }
    QApplication app(argc, argv);
    ThemeProvider provider({}, [] { return false; });
    AppTheme::install(&provider);
    {
        Services services;
        MainScreenController controller{services.deps()};
        MessageListView view{&controller};
        view.resize(1280, 720);
        view.show();
        settle();
        const double before = residentMb();
        double highest = before;
        QElapsedTimer clock;
        clock.start();
        const auto bytes = size_t(mb * 1024 * 1024);
        qint64 windowNs = 0;
        qint64 worstNs = 0;
        qint64 cpuNs = 0;
        qint64 worstCpuNs = 0;
        for (int n = 0; n < count; ++n) {
            const QByteArray frame = eventOf(n, bytes, json);
            auto packet = sio::parseSioPacket(frame);
            if (!packet || !packet->data.is_array() || packet->data.size() < 2) {
                std::fprintf(stderr, "the sample event does not read\n");
                return 1;
            }
            MessagePtr message = Message::fromJson(std::move(packet->data[1]));
            packet.reset();
            QElapsedTimer step;
            const qint64 cpuStart = threadCpuNs();
            step.start();
            controller.handleNewMessage(std::move(message));
            settle();
            view.viewport()->repaint();
            const qint64 ns = step.nsecsElapsed();
            const qint64 cpu = threadCpuNs() - cpuStart;
            windowNs += ns;
            worstNs = std::max(worstNs, ns);
            cpuNs += cpu;
            worstCpuNs = std::max(worstCpuNs, cpu);
            highest = std::max(highest, residentMb());
        }
        // The contents still being built aside come in before the figures are read.
        const auto building = [&] {
            for (int row = 0; row < view.listModel()->rowCount(); ++row) {
                const MessageCard* card = view.listModel()->madeCard(row);
                if (card && card->isBuildingAside()) {
                    return true;
                }
            }
            return false;
        };
        while (building()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        settle();
        const double after = residentMb();
        const MessageHistory& history = controller.history();
        std::printf("%d messages of %.1f MB (%s) in %lld ms\n", count, mb, json ? "JSON records" : "one text",
                    static_cast<long long>(clock.elapsed()));
        std::printf(
            "  history: %zu messages, %.1f MB of text; queue: %zu messages, %.1f MB (budget %.0f MB each)\n",
            history.size(), double(history.historyBytes()) / 1048576.0, history.pending().size(),
            double(history.pendingBytes()) / 1048576.0,
            double(MainScreenController::kHistoryBytes) / 1048576.0);
        std::printf(
            "  window's thread: %.1f ms a message on average, %.1f ms the longest; running %.1f ms on "
            "average, %.1f ms the longest\n",
            double(windowNs) / count / 1e6, double(worstNs) / 1e6, double(cpuNs) / count / 1e6,
            double(worstCpuNs) / 1e6);
        const double held = double(history.historyBytes() + history.pendingBytes()) / 1048576.0;
        std::printf(
            "  resident: %.0f MB before, %.0f MB after (+%.0f, %.1fx the text held), highest %.0f MB\n",
            before, after, after - before, (after - before) / held, highest);
        std::printf("  cards on screen keep %.1f MB (counted in the budget)\n",
                    double(history.shownBytes()) / 1048576.0);
        malloc_trim(0);
        std::printf("  resident after returning free heap to the system: %.0f MB\n", residentMb());
        if (peer) {
            if (const auto node = nodePeerMb(count, bytes, json, history.size() + history.pending().size())) {
                std::printf("  node holding the same %zu messages parsed: +%.0f MB (ours %.1fx node's)\n",
                            history.size() + history.pending().size(), *node, (after - before) / *node);
            } else {
                std::printf("  node: not run (no node, or its peer failed)\n");
            }
        }
    }
    AppThemeContext::setProvider(nullptr);
    return 0;
}
