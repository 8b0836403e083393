#ifndef QUITSIGNALS_H
#define QUITSIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) into
// an orderly end of the event loop, however many of them arrive, so the panel's settings are written as on a normal close. The signal
// handler only writes a byte to a socket pair; the quit itself happens on the
// GUI thread when the notifier sees that byte.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isActive() const;

private:
    void readSignal();

    QSocketNotifier *notifier = nullptr;
};

#endif // QUITSIGNALS_H
