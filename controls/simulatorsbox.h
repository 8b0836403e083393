#ifndef SIMULATORSBOX_H
#define SIMULATORSBOX_H

#include <QGroupBox>

class QGridLayout;
class QLabel;

// The settings dialog's "Simulators" part: each installation of X-Plane and
// DCS World found in its usual places, whether Lantrel's hook-up is in it,
// and Install or Remove, which act at once (they are files of the
// simulator's, not settings of the panel's); what was done, or why not,
// shows below.
class SimulatorsBox : public QGroupBox
{
    Q_OBJECT

public:
    // The hook-up links on port.
    explicit SimulatorsBox(quint16 port, QWidget *parent = nullptr);

    // Which simulators the panel looks for through their own network
    // interfaces, in words ([Link] simulator= and simulatorAddress=).
    void setNetworkChoice(const QString &text);

private:
    void refresh();

    quint16 port;
    QGridLayout *rows = nullptr;
    QLabel *outcome = nullptr;
    QLabel *network = nullptr;
};

#endif // SIMULATORSBOX_H
