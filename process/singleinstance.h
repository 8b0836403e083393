#ifndef SINGLEINSTANCE_H
#define SINGLEINSTANCE_H

#include <QObject>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One panel per user session. The first panel holds a lock file in the
// runtime folder and answers on a local socket beside it; a later launch
// finds the lock taken and sends the first panel a request through that
// socket ("show": come to the front), which it answers with its link port.
// A lock whose panel is gone, or that cannot be checked (empty, written on
// another host) while nobody answers, is stale and taken over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    enum Claim { First, Answered, NotAnswering };
    // First for the first panel, which then answers requests on behalf of
    // the given link port. Otherwise another panel runs: it took the request
    // and answered, or it holds the lock but does not answer (stopped, hung).
    Claim claim(quint16 port, const QByteArray &request = "show");

    // What the running panel said or is: set when claim() was not First.
    quint16 runningPort() const { return otherPort; }
    qint64 runningPid() const { return otherPid; }

signals:
    void showRequested();
    // Another launch asked for the hardware controls' dialog (--controls).
    void controlsRequested();

private:
    void listen();
    bool ask(const QByteArray &request, bool holderAlive);
    void answer(QLocalSocket *socket);

    QString name;
    QLockFile *lock = nullptr;
    QLocalServer *server = nullptr;
    quint16 ownPort = 0;
    quint16 otherPort = 0;
    qint64 otherPid = 0;
};

#endif // SINGLEINSTANCE_H
