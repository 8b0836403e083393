// The SimConnect stand-in as a program of its own, for a client that is
// not the panel (node-simconnect, in prove.js): it prints the port it
// listens on, then serves until it is ended.
#include "../simconnectstandin.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    SimConnectStandIn simulator;
    if (!simulator.listen()) {
        std::fprintf(stderr, "the stand-in cannot listen on loopback\n");
        return 1;
    }
    std::printf("listening %u\n", unsigned(simulator.port()));
    std::fflush(stdout);
    return application.exec();
}
