// The SimConnect stand-in as a program of its own, for a client that is
// not the panel's test: node-simconnect (prove.js) over TCP, or the Windows
// panel under Wine on MSFS's named pipe (with --pipe). It says where it
// listens, then each simulator event transmitted to it, a line each, and
// serves until it is ended.
#include "../simconnectstandin.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    SimConnectStandIn simulator;
    simulator.eventTransmitted = [](const QByteArray &name, quint32 data) {
        std::printf("event %s %u\n", name.constData(), unsigned(data));
        std::fflush(stdout);
    };
    if (application.arguments().contains(QStringLiteral("--pipe"))) {
        if (!simulator.listenOnPipe(QStringLiteral("Microsoft Flight Simulator\\SimConnect"))) {
            std::fprintf(stderr, "the stand-in cannot listen on the named pipe\n");
            return 1;
        }
        std::printf("listening on the pipe\n");
    } else {
        if (!simulator.listen()) {
            std::fprintf(stderr, "the stand-in cannot listen on loopback\n");
            return 1;
        }
        std::printf("listening %u\n", unsigned(simulator.port()));
    }
    std::fflush(stdout);
    return application.exec();
}
