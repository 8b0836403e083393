// In-process benchmark of the panel's hot paths, on the offscreen platform:
//   - a knob's mouse press until the frequency line is readable at a
//     loopback client: median and 99th percentile over many presses
//   - a thousand LED changes from inbound lines, the event loop run after each
//
//   panelbench [presses]

#include "controller.h"
#include "mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <poll.h>

#include "loopback.h"

namespace {

void drain(int fd)
{
    char buffer[4096];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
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

    std::vector<double> latencies;
    latencies.reserve(size_t(presses));
    QWindow *handle = window.windowHandle();
    for (int i = 0; i < presses; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(112, 65), 0);
        pollfd readable = {client, POLLIN, 0};
        poll(&readable, 1, 1000);
        latencies.push_back(timer.nsecsElapsed() / 1000.0);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(112, 65), 0);
        drain(client);
    }
    std::sort(latencies.begin(), latencies.end());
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
    return 0;
}
