// In-process benchmark of the panel's hot paths, on the offscreen platform:
//   - a knob's mouse press until the frequency line is readable at a
//     loopback client: median and 99th percentile over many presses
//   - a thousand LED changes from inbound lines, the event loop run after each
//   - a knob's mouse press until X-Plane's DREF datagram is readable at a
//     stand-in X-Plane on loopback, beside the line's figure above
//   - the process's CPU while linked with X-Plane sending its subscribed
//     values ten times a second (goal: under 0.1 % of a core)
//   - a knob's mouse press until SimConnect's TransmitClientEvent is
//     readable at a stand-in server on loopback TCP, and the CPU while the
//     server sends the radio's SimVars every frame (60 a second)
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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QNetworkDatagram>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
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

// SimConnect's server packets: {size, protocol, receive id}, then the body.
QByteArray simConnectPacket(quint32 receiveId, const QByteArray &body)
{
    QByteArray packet;
    for (const quint32 field : {quint32(12 + body.size()), quint32(4), receiveId})
        packet.append(reinterpret_cast<const char *>(&field), 4);
    return packet + body;
}

// RECV_OPEN: the application's name, then ten version numbers.
QByteArray simConnectOpenReply()
{
    QByteArray body("KittyHawk");
    body.append(QByteArray(256 - body.size(), '\0'));
    for (const quint32 version : {11u, 0u, 282174u, 999u, 11u, 0u, 62651u, 3u, 0u, 0u})
        body.append(reinterpret_cast<const char *>(&version), 4);
    return simConnectPacket(2, body);
}

// RECV_SIMOBJECT_DATA of the panel's radio definition (1): request,
// object, definition, flags, entry, out of, count; then NAV ACTIVE
// FREQUENCY:1 (MHz, float64), NAV HAS NAV:1, NAV HAS LOCALIZER:1 and
// NAV HAS GLIDE SLOPE:1 (int32 each).
QByteArray simConnectRadio(double mhz)
{
    QByteArray body;
    for (const quint32 field : {1u, 0u, 1u, 1u, 1u, 1u, 4u})
        body.append(reinterpret_cast<const char *>(&field), 4);
    body.append(reinterpret_cast<const char *>(&mhz), 8);
    for (const qint32 flag : {1, 1, 0})
        body.append(reinterpret_cast<const char *>(&flag), 4);
    return simConnectPacket(8, body);
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The panel's CPU, in % of a core, over some seconds of its event loop
// while a simulator played by a thread of this process calls send() every
// interval ms (or only wakes, for the silent figure). The simulator's
// thread is not the panel's: its own CPU, with the kernel's loopback
// delivery that its sends pay for, is taken out.
double cpuOver(int seconds, int intervalMs, const std::function<void()> &send)
{
    std::atomic<bool> stop{false};
    double simulatorCpu = 0;
    const double before = processCpuSeconds();
    QElapsedTimer span;
    span.start();
    std::thread simulator([&] {
        const double start = threadCpuSeconds();
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            next += std::chrono::milliseconds(intervalMs);
            std::this_thread::sleep_until(next);
            if (send)
                send();
        }
        simulatorCpu = threadCpuSeconds() - start;
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    stop = true;
    simulator.join();
    return 100.0 * (processCpuSeconds() - before - simulatorCpu) / (double(span.nsecsElapsed()) / 1e9);
}

// Silent, the panel's link answered, and a bare Qt socket of the same
// kind sent the same packets (what reading them costs any Qt program), in
// turn, rounds times, so what else the machine does weighs on all alike:
// the medians of each.
struct CpuFigures {
    double silent;
    double panel;
    double bare;
};
CpuFigures cpuInTurn(int rounds, int seconds, int intervalMs, const std::function<void()> &toPanel,
                     const std::function<void()> &toBare)
{
    std::vector<double> silent, panel, bare;
    for (int round = 0; round < rounds; ++round) {
        silent.push_back(cpuOver(seconds, intervalMs, nullptr));
        panel.push_back(cpuOver(seconds, intervalMs, toPanel));
        bare.push_back(cpuOver(seconds, intervalMs, toBare));
    }
    for (std::vector<double> *figures : {&silent, &panel, &bare})
        std::sort(figures->begin(), figures->end());
    return {silent[silent.size() / 2], panel[panel.size() / 2], bare[bare.size() / 2]};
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

    // X-Plane answering ten times a second, and silent, in turn: the
    // difference is what the link costs.
    const int rounds = 5;
    const int seconds = 4;
    QUdpSocket bareUdp;
    bareUdp.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&bareUdp, &QUdpSocket::readyRead, [&] {
        while (bareUdp.hasPendingDatagrams())
            bareUdp.receiveDatagram(2048);
    });
    sockaddr_in bareAddress = here;
    bareAddress.sin_port = htons(bareUdp.localPort());
    const CpuFigures xplaneCpu = cpuInTurn(
        rounds, seconds, 100,
        [&] {
            sendto(xplane, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&panel),
                   panelLength);
        },
        [&] {
            sendto(xplane, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&bareAddress),
                   sizeof bareAddress);
        });
    std::printf("CPU while linked with X-Plane sending its values ten times a second: %.3f %% of a core; a bare "
                "QUdpSocket reading the same %.3f %%; silent %.3f %% (medians of %d rounds of %d s each, in turn; "
                "goal: the panel's less the silent figure < 0.1 %%)\n",
                xplaneCpu.panel, xplaneCpu.bare, xplaneCpu.silent, rounds, seconds);
    close(xplane);

    // SimConnect over TCP, played by a listening socket on loopback.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    here.sin_port = 0;
    length = sizeof here;
    if (bind(listener, reinterpret_cast<sockaddr *>(&here), sizeof here) != 0 || listen(listener, 1) != 0
        || getsockname(listener, reinterpret_cast<sockaddr *>(&here), &length) != 0) {
        std::fprintf(stderr, "panelbench: no TCP socket for the stand-in SimConnect server\n");
        return 1;
    }
    window.linkSimulators(SimulatorChoice::read(QStringLiteral("msfs"),
                                                QStringLiteral("127.0.0.1:%1").arg(ntohs(here.sin_port)), &problem));
    int simconnect = -1;
    for (int i = 0; i < 100 && simconnect < 0; ++i) {
        QTest::qWait(20);
        simconnect = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
    }
    if (simconnect < 0) {
        std::fprintf(stderr, "panelbench: the panel did not connect to the stand-in SimConnect server\n");
        return 1;
    }
    // The open comes; the answer links, and the panel maps its events,
    // defines its data and asks for it.
    QTest::qWait(100);
    drain(simconnect);
    const QByteArray openReply = simConnectOpenReply();
    if (send(simconnect, openReply.constData(), size_t(openReply.size()), 0) != openReply.size()) {
        std::fprintf(stderr, "panelbench: the open reply was not sent\n");
        return 1;
    }
    QTest::qWait(100);
    drain(simconnect);
    const std::vector<double> events = pressLatencies(handle, simconnect, presses);
    std::printf("knob press to SimConnect's TransmitClientEvent readable at the stand-in, %d presses: median %.1f us, "
                "p99 %.1f us, max %.1f us (goal p99 < 1000 us)\n",
                presses, events[events.size() / 2], events[events.size() * 99 / 100], events.back());
    // Let the check of what NAV1 took pass with nothing read, so the
    // figures below are the reading alone.
    QTest::qWait(2500);
    // The bare reader: a QTcpSocket the server's thread writes to.
    QTcpServer bareServer;
    bareServer.listen(QHostAddress::LocalHost, 0);
    const int bareClient = socket(AF_INET, SOCK_STREAM, 0);
    bareAddress.sin_port = htons(bareServer.serverPort());
    if (::connect(bareClient, reinterpret_cast<sockaddr *>(&bareAddress), sizeof bareAddress) != 0
        || !bareServer.waitForNewConnection(1000)) {
        std::fprintf(stderr, "panelbench: no loopback TCP connection for the bare reader\n");
        return 1;
    }
    QTcpSocket *bareTcp = bareServer.nextPendingConnection();
    QObject::connect(bareTcp, &QTcpSocket::readyRead, [bareTcp] { bareTcp->readAll(); });
    int frame = 0;
    // What changes every frame: the active frequency, as a pilot turns the
    // knob in the simulator's cockpit.
    auto radioTo = [&frame](int fd) {
        const QByteArray data = simConnectRadio(108.0 + (frame++ % 100) * 0.05);
        if (send(fd, data.constData(), size_t(data.size()), MSG_DONTWAIT) == data.size())
            drain(fd);
    };
    const CpuFigures simconnectCpu = cpuInTurn(
        rounds, seconds, 16, [&] { radioTo(simconnect); }, [&] { radioTo(bareClient); });
    std::printf("CPU while linked with SimConnect sending the radio's SimVars every frame (60 a second): %.3f %% of "
                "a core; a bare QTcpSocket reading the same %.3f %%; silent %.3f %% (medians of %d rounds of %d s "
                "each, in turn)\n",
                simconnectCpu.panel, simconnectCpu.bare, simconnectCpu.silent, rounds, seconds);
    close(bareClient);
    close(simconnect);
    close(listener);
    return 0;
}
