#ifndef SIMULATORLINK_H
#define SIMULATORLINK_H

#include <QObject>
#include <QSet>
#include <QString>

// A simulator reached through its own network interface, as the panel sees
// it: the frequency goes out; linked, the aircraft, and the receiver's and
// the autopilot's states come in. Nothing is installed in the simulator.
class SimulatorLink : public QObject
{
    Q_OBJECT

public:
    // What the ILS LED shows, in the order of its colours: red, blue,
    // orange, green.
    enum Localizer { NoLocalizer, LocalizerReceived, ApproachArmed, ApproachCaptured };
    // What the middle LED shows: red, orange, green.
    enum Glideslope { NoGlideslope, GlideslopeReceived, GlideslopeCaptured };

    using QObject::QObject;

    // NAV1's frequency, in hundredths of a megahertz (10810 for 108.10): sent
    // at once while linked, and again each time the link is made.
    virtual void tune(int hundredths) = 0;

signals:
    // where: which simulator, and where it is, in a pilot's words.
    void linked(const QString &where);
    void unlinked();
    void aircraftKnown(const QString &identity);
    void localizerChanged(int state);
    void glideslopeChanged(int state);

protected:
    // Says a problem in the log once: a simulator that repeats a bad
    // packet every second fills no log.
    void sayOnce(const QString &problem);
    // Each problem may be said again after the link is made anew.
    void forgetSaid() { said.clear(); }

private:
    QSet<QString> said;
};

#endif // SIMULATORLINK_H
