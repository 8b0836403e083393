#include "programmodule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

QFunctionPointer resolveProgramModule(const char *fileName, const char *function)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString name = QString::fromUtf8(fileName);
    const QStringList places = {
        programFolder + QLatin1Char('/') + name,
        programFolder + QStringLiteral("/" LANTREL_MODULE_FOLDER "/") + name,
    };
    for (const QString &place : places) {
        if (QFunctionPointer found = QLibrary(place).resolve(function))
            return found;
    }
    return nullptr;
}
