#include "singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

const int AnswerWaitMs = 3000;

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
    folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
}

SingleInstance::~SingleInstance()
{
    delete lock;
}

SingleInstance::Claim SingleInstance::claim()
{
    const QString name = folder + QStringLiteral("/lantrel");
    lock = new QLockFile(name + QStringLiteral(".lock"));
    // Never stale by age: only a lock whose panel is gone may be taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(name + QStringLiteral(".socket"));
        server->listen(name + QStringLiteral(".socket"));
        connect(server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = server->nextPendingConnection())
                socket->deleteLater();
            emit showRequested();
        });
        return First;
    }
    // A lock that cannot be written at all (a read-only runtime folder)
    // must not keep the panel from starting.
    if (lock->error() != QLockFile::LockFailedError)
        return First;

    QLocalSocket first;
    first.connectToServer(name + QStringLiteral(".socket"));
    const bool answered = first.waitForConnected(AnswerWaitMs);
    first.disconnectFromServer();
    return answered ? AskedToShow : NoAnswer;
}
