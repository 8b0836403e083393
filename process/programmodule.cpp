#include "programmodule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QString>
#include <QStringList>

QFunctionPointer resolveProgramModule(const char *fileName, const char *function, QString *problem)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString name = QString::fromUtf8(fileName);
    const QStringList places = {
        programFolder + QLatin1Char('/') + name,
        programFolder + QStringLiteral("/" LANTREL_MODULE_FOLDER "/") + name,
    };
    QStringList problems;
    for (const QString &place : places) {
        QLibrary library(place);
        if (QFunctionPointer found = library.resolve(function))
            return found;
        problems << library.errorString();
    }
    if (problem)
        *problem = problems.join(QStringLiteral("; "));
    return nullptr;
}
