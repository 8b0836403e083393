#ifndef CONTROLSSECTION_H
#define CONTROLSSECTION_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

// The settings file's [Controls] section as the settings store reads it:
// each action's key with its list of bindings.
using ControlsSection = QList<QPair<QByteArray, QStringList>>;

#endif // CONTROLSSECTION_H
