#ifndef SIMULATORLINKS_H
#define SIMULATORLINKS_H

#include "simulatorlink.h"

#include <QList>
#include <QPair>

#include <functional>

// Which simulators the panel looks for, as the command line or the
// settings name them: auto (all of them), script (the Lua script alone),
// xplane, flightgear, msfs (SimConnect: FSX, Prepar3D, MSFS); and where,
// for a simulator on another computer.
struct SimulatorChoice {
    enum Kind { Auto, Script, XPlane, FlightGear, Msfs };
    Kind kind = Auto;
    // Empty: found by itself (X-Plane's beacon, FlightGear on this computer).
    QString host;
    quint16 port = 0;

    // Reads "auto" and "HOST[:PORT]"; problem says what is wrong.
    static SimulatorChoice read(const QString &kind, const QString &address, QString *problem);
    static QString kindName(Kind kind);
    // What the panel looks for, in a pilot's words, for the settings dialog.
    QString describe() const;
};

// Every simulator link the choice asks for, as one link: the frequency goes
// to each linked simulator, and the first to link is the one the panel
// shows until it goes.
class SimulatorLinks : public SimulatorLink
{
    Q_OBJECT

public:
    explicit SimulatorLinks(const SimulatorChoice &choice, QObject *parent = nullptr);

    void start();
    void tune(int hundredths) override;

private:
    void add(SimulatorLink *link);
    void addSimConnect(const SimulatorChoice &choice);
    void linkedBy(SimulatorLink *link, const QString &where);
    void unlinkedBy(SimulatorLink *link);
    void forget(SimulatorLink *link);

    QList<SimulatorLink *> links;
    // The linked ones in the order they linked, with where they are.
    QList<QPair<SimulatorLink *, QString>> linkedOnes;
    QList<std::function<void()>> starts;
    SimulatorLink *shown = nullptr;
};

#endif // SIMULATORLINKS_H
