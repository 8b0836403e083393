#ifndef PLATFORMCHOICE_H
#define PLATFORMCHOICE_H

#include <QByteArray>
#include <QHash>
#include <QStringList>

// Which of Qt's platforms the panel asks for, decided before the application
// object exists. On a Wayland desktop no client may place its own window,
// keep it above others or move it, which is all this panel does; XWayland
// allows all three, so a Wayland session with an X display runs the panel on
// xcb, unless the user chose a platform.
struct PlatformChoice {
    // Empty: leave the choice to Qt.
    QByteArray platform;
    // Why, in one line for the log; empty when nothing was chosen.
    QString reason;
};

// The environment variables the choice depends on, read from this process.
QHash<QByteArray, QByteArray> platformEnvironment();

PlatformChoice choosePlatform(const QHash<QByteArray, QByteArray> &environment, const QStringList &arguments);

#endif // PLATFORMCHOICE_H
