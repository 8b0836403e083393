// In-process benchmark of the panel's hot paths, on the offscreen platform:
//   - a knob's mouse press until the frequency line is readable at a
//     loopback client: median and 99th percentile over many presses
//   - a thousand LED changes from inbound lines, the event loop run after each
//   - a knob's mouse press until X-Plane's DREF datagram is readable at a
//     stand-in X-Plane on loopback, beside the line's figure above
//   - the process's CPU while linked with X-Plane sending its subscribed
//     values ten times a second (goal: under 0.1 % of a core)
//
// Run it in a network namespace of its own (bench/run.sh does): the
// X-Plane link listens for X-Plane's beacon on the network.
//
//   panelbench [presses]

#include "controller.h"
#include "mainwindow.h"
#include "simulatorlinks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <poll.h>
#include <time.h>

#include "loopback.h"

namespace {

void drain(int fd)
{
    char buffer[4096];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

// Each knob press until what it sends is readable on fd, in µs, sorted.
std::vector<double> pressLatencies(QWindow *handle, int fd, int presses)
{
    std::vector<double> latencies;
    latencies.reserve(size_t(presses));
    for (int i = 0; i < presses; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(112, 65), 0);
        pollfd readable = {fd, POLLIN, 0};
        poll(&readable, 1, 1000);
        latencies.push_back(timer.nsecsElapsed() / 1000.0);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(112, 65), 0);
        drain(fd);
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One RREF reply with every value the panel subscribes to: index, float.
QByteArray xplaneReply()
{
    QByteArray packet("RREF,");
    for (qint32 index = 0; index < 12; ++index) {
        const float value = index == 0 ? 1.0f : 0.0f;
        packet.append(reinterpret_cast<const char *>(&index), 4);
        packet.append(reinterpret_cast<const char *>(&value), 4);
    }
    return packet;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(10, std::atoi(argv[1])) : 5000;
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "panelbench: the window was not shown\n");
        return 1;
    }
    const int client = connectToPanel();
    if (client < 0) {
        std::fprintf(stderr, "panelbench: cannot connect to 127.0.0.1:10300 (is a panel running?)\n");
        return 1;
    }
    QTest::qWait(50);
    drain(client);

    QWindow *handle = window.windowHandle();
    const std::vector<double> latencies = pressLatencies(handle, client, presses);
    std::printf("knob press to line readable at the client, %d presses: median %.1f us, p99 %.1f us, max %.1f us"
                " (goal p99 < 1000 us)\n",
                presses, latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100], latencies.back());

    auto *controller = window.findChild<Controller *>();
    const QByteArray lines[6] = {"1|1\n", "2|1\n", "0|VX2T|\n", "1|3\n", "2|2\n", "0|B738|\n"};
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 1000; ++i) {
        controller->dataReceived(lines[i % 6]);
        // Paint as the event loop would between two socket reads.
        QCoreApplication::processEvents();
    }
    const double changes = timer.nsecsElapsed() / 1e6;
    std::printf("1000 LED changes from inbound lines, the event loop run after each (painted about once a frame): "
                "%.2f ms (%.1f us a change)\n",
                changes, changes);
    close(client);

    // X-Plane, played by a UDP socket on loopback, named by address.
    const int xplane = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in here = {};
    here.sin_family = AF_INET;
    here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof here;
    if (bind(xplane, reinterpret_cast<sockaddr *>(&here), sizeof here) != 0
        || getsockname(xplane, reinterpret_cast<sockaddr *>(&here), &length) != 0) {
        std::fprintf(stderr, "panelbench: no UDP socket for the stand-in X-Plane\n");
        return 1;
    }
    QString problem;
    window.linkSimulators(SimulatorChoice::read(QStringLiteral("xplane"),
                                                QStringLiteral("127.0.0.1:%1").arg(ntohs(here.sin_port)), &problem));
    sockaddr_in panel = {};
    socklen_t panelLength = sizeof panel;
    char datagram[2048];
    // The subscriptions come; an answer links.
    QTest::qWait(200);
    if (recvfrom(xplane, datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&panel), &panelLength) <= 0) {
        std::fprintf(stderr, "panelbench: the panel did not subscribe with the stand-in X-Plane\n");
        return 1;
    }
    const QByteArray reply = xplaneReply();
    sendto(xplane, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&panel), panelLength);
    QTest::qWait(100);
    drain(xplane);
    const std::vector<double> writes = pressLatencies(handle, xplane, presses);
    std::printf("knob press to X-Plane's DREF readable at the stand-in, %d presses: median %.1f us, p99 %.1f us, "
                "max %.1f us (goal p99 < 1000 us)\n",
                presses, writes[writes.size() / 2], writes[writes.size() * 99 / 100], writes.back());

    // Ten seconds of X-Plane answering ten times a second, and ten of
    // silence before it, the same event loop running: the difference is
    // what the link costs. Both hold the stand-in's own timer.
    const int seconds = 10;
    auto cpuOver = [&](bool answering) {
        QTimer sends;
        sends.setInterval(100);
        QObject::connect(&sends, &QTimer::timeout, [&] {
            if (answering)
                sendto(xplane, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&panel),
                       panelLength);
        });
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        const double before = processCpuSeconds();
        QElapsedTimer span;
        span.start();
        sends.start();
        loop.exec();
        return 100.0 * (processCpuSeconds() - before) / (double(span.nsecsElapsed()) / 1e9);
    };
    const double silent = cpuOver(false);
    const double answering = cpuOver(true);
    std::printf("CPU while linked with X-Plane sending its values ten times a second: %.3f %% of a core over %d s, "
                "%.3f %% with X-Plane silent (goal: the difference < 0.1 %%)\n",
                answering, seconds, silent);
    close(xplane);
    return 0;
}
