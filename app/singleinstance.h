#ifndef SINGLEINSTANCE_H
#define SINGLEINSTANCE_H

#include <QObject>

class QLocalServer;
class QLockFile;

// One panel per user session. The first panel holds a lock file in the
// runtime folder and listens on a local socket beside it; a later launch
// finds the lock taken and asks the first panel, through that socket, to
// come to the front. A lock left by a panel that was killed is stale and
// taken over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    enum Claim { First, AskedToShow, NoAnswer };
    // First for the first panel. Otherwise another one runs, and it was
    // asked to show itself or did not answer.
    Claim claim();

signals:
    void showRequested();

private:
    QString folder;
    QLockFile *lock = nullptr;
    QLocalServer *server = nullptr;
};

#endif // SINGLEINSTANCE_H
