#ifndef SINGLEINSTANCE_H
#define SINGLEINSTANCE_H

#include <QList>
#include <QObject>
#include <QPointer>

class QFileSystemWatcher;
class QLocalServer;
class QLocalSocket;
class QLockFile;
class QTimer;

// One panel per user session. The first panel holds a lock file in the
// runtime folder and answers on a local socket beside it; a later launch
// finds the lock taken and sends the first panel a request through that
// socket ("show": come to the front), which it answers with its link port.
// A lock whose panel is gone, or that cannot be checked (empty, written on
// another host) while nobody answers, is stale and taken over.
//
// Nothing a local process does may shut that socket for good: a connection
// that sends no request within a second is closed, only a few are served at
// once, and a socket that is gone (Qt's local server closes it when it runs
// out of descriptors; someone may delete it) is made again.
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
    // Whether the running panel answered a "show" from the screen: false
    // when the window manager did not show it.
    bool runningShown() const { return otherShown; }

    // After a "quit" request was answered: waits until the running panel
    // has ended and let go of the lock, at most the given time.
    bool waitUntilGone(int timeoutMs);

    // The answer to the launches waiting since showRequested().
    void answerShow(bool shown);

signals:
    void showRequested();
    // Another launch asked for the hardware controls' dialog (--controls).
    void controlsRequested();
    // Another launch asked the panel to end (--quit: an installer that
    // replaces or removes the program's files).
    void quitRequested();

private:
    void listen();
    void takeConnections();
    bool ask(const QByteArray &request, bool holderAlive);
    void answer(QLocalSocket *socket);

    QString name;
    QLockFile *lock = nullptr;
    QLocalServer *server = nullptr;
    QTimer *listenRetry = nullptr;
    QFileSystemWatcher *socketWatcher = nullptr;
    int connections = 0;
    bool listenProblemSaid = false;
    quint16 ownPort = 0;
    quint16 otherPort = 0;
    qint64 otherPid = 0;
    bool otherShown = true;
    QList<QPointer<QLocalSocket>> pendingShows;
};

#endif // SINGLEINSTANCE_H
