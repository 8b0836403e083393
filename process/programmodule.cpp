/*
 * Tries each candidate path in order and returns the first plugin instance that implements the
 * wanted interface, gathering one reason per failed place.
 */
#include "programmodule.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

QObject *loadProgramModule(const char *fileName, const char *interfaceId, QString *problem)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString name = QString::fromUtf8(fileName);
    const QStringList places = {
        programFolder + QLatin1Char('/') + name,
        programFolder + QStringLiteral("/" LANTREL_MODULE_FOLDER "/") + name,
    };
    QStringList problems;
    for (const QString &place : places) {
        // Destroying the loader does not unload the library, so the returned instance stays valid
        // after this scope.
        QPluginLoader loader(place);
        QObject *instance = loader.instance();
        if (instance && instance->qt_metacast(interfaceId))
            return instance;
        if (instance)
            problems << QStringLiteral("%1 is not the module this program expects (%2)")
                            .arg(place, QString::fromLatin1(interfaceId));
        else
            problems << loader.errorString();
    }
    // Written only when both places failed; on success the caller's string is left as it was.
    if (problem)
        *problem = problems.join(QStringLiteral("; "));
    return nullptr;
}
