#ifndef SIMCONNECTLINK_H
#define SIMCONNECTLINK_H

#include "simulatorlink.h"

#include <QByteArray>
#include <QHash>

class QIODevice;
class QTimer;

namespace SimConnectPackets {
struct Packet;
}

// Microsoft Flight Simulator (2020, 2024), FSX and Prepar3D through
// SimConnect's own byte protocol, with no SDK and no library of the
// simulator's: over TCP to the address SimConnect.xml opens, or on Windows
// through the simulator's local named pipe. NAV1 is set in Hz and read
// back, so an aircraft that does not take NAV1_RADIO_SET_HZ is seen and
// tuned through its standby instead; the receiver, the autopilot and the
// aircraft's name are requested as they change.
class SimConnectLink : public SimulatorLink
{
    Q_OBJECT

public:
    // A simulator over TCP, or (host empty, Windows) the local named pipe.
    SimConnectLink(QObject *parent, const QString &host, quint16 port);
    static QString pipeName();

    void start();
    void tune(int hundredths) override;

private:
    enum Purpose { RadioRequest, AutopilotRequest, AircraftRequest, AutopilotDefinition, Other };

    void connectToServer();
    void connected();
    void readPackets();
    void handle(const SimConnectPackets::Packet &packet);
    void showData(const QByteArray &body);
    void streamClosed();
    void closed();
    void drop(const QString &why);
    void requestEverything();
    void send(const QByteArray &packet, Purpose purpose = Other);
    quint32 nextSendId();
    void sendFrequency();
    void checkObeyed();
    void showStates();

    QString host;
    quint16 port;
    QIODevice *stream = nullptr;
    QTimer *retry;
    QTimer *stall;
    QTimer *again;
    QTimer *obeyed;
    QString description;
    QByteArray pending;
    quint32 sendId = 0;
    QHash<quint32, Purpose> purposes;
    // Connected, and the open sent.
    bool streamOpen = false;
    // The open answered.
    bool isOpen = false;
    bool viaStandby = false;
    bool autopilotKnown = true;
    int frequency = -1;
    // NAV ACTIVE FREQUENCY:1 as last read, in hundredths of a MHz.
    int active = -1;
    bool hasNav = false;
    bool hasLocalizer = false;
    bool hasGlideslope = false;
    bool approachArmed = false;
    bool approachActive = false;
    bool glideslopeActive = false;
    int localizerShown = -1;
    int glideslopeShown = -1;
    QString aircraft;
};

#endif // SIMCONNECTLINK_H
