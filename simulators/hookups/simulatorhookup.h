#ifndef SIMULATORHOOKUP_H
#define SIMULATORHOOKUP_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One simulator's hook-up in one of its installations, and what every
// simulator's shares: files and folders changed all or nothing in that
// installation's folder, and a report a sentence a line.
class SimulatorHookUp
{
public:
    explicit SimulatorHookUp(const QString &folder);
    virtual ~SimulatorHookUp();

    // False with the reason in said() when it could not.
    bool install(quint16 port);
    bool remove();
    virtual bool isInstalled() const = 0;
    QStringList said() const { return report; }

protected:
    struct Change
    {
        QString path;
        bool isFolder = false;
        bool removes = false;
        QByteArray content;
    };

    // In a folder that exists.
    virtual bool installInto(quint16 port) = 0;
    virtual bool removeFrom() = 0;

    // Of the wanted changes, those not so already, all or nothing; says
    // done, or unchanged when there was nothing to do.
    bool carryOut(const QList<Change> &wanted, const QString &done, const QString &unchanged);
    // The same for an install, saying what is where in the simulator's
    // words.
    bool carryOutInstall(const QList<Change> &wanted, const QString &simulator, quint16 port, const QString &what);
    bool fail(const QString &why);
    QString where() const;

    // A script compiled into the program (lua/hookups.qrc).
    static QByteArray resource(const QString &name);
    // The hook-up script with the panel's port in its PORT line.
    static QByteArray withPort(QByteArray script, quint16 port);
    static bool read(const QString &path, QByteArray *content);
    static bool startsWith(const QString &path, const char *header);
    // Adds an existing folder, once, by its clean absolute path.
    static void addFolder(QStringList *found, const QString &candidate);

    static const char moduleHeader[];
    const QString folder;

private:
    bool apply(const QList<Change> &changes);

    QStringList report;
};

#endif // SIMULATORHOOKUP_H
