#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include "controlssection.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;
class SettingsTarget;

#include <functional>
#include <memory>
#include <optional>

// What the panel keeps between runs.
// The position is always one: absent values read as 0, as a first start
// has the panel at the top left corner.
struct PanelSettings {
    QPoint position;
    int frequencyIndexes[2] = {0, 0};

    bool operator==(const PanelSettings &other) const;
    bool operator!=(const PanelSettings &other) const { return !(*this == other); }
};

// The settings file's [Window] section: how the panel behaves as a window.
// A yes or no of the settings file, as a person writes one: true/false,
// yes/no, on/off or 1/0, in any case; nothing for anything else.
std::optional<bool> settingsBoolean(const QVariant &value);

struct WindowSettings {
    // "Keep the panel where it is": the top strip drags nothing.
    bool locked = false;
};

// What one write changes; what it leaves out stays as the file has it.
struct SettingsChange {
    std::optional<PanelSettings> panel;
    std::optional<ControlsSection> controls;
    std::optional<WindowSettings> window;

    bool isEmpty() const { return !panel && !controls && !window; }
    // Takes what newer changes, keeps the rest.
    void update(const SettingsChange &newer);
};

// The settings file's [Link] section: the network beyond loopback that a
// panel started from the menu serves.
struct LinkSettings {
    // A list where one address belongs comes joined, to be refused whole.
    QString listen;
    QStringList allow;
    // auto, script, xplane, flightgear or msfs, and HOST[:PORT]; empty when not set.
    QString simulator;
    QString simulatorAddress;
    // Keys that are not read (listen and allow in another case).
    QStringList problems;
};

// Every section the panel keeps, as one reading of the file gives them.
struct StoredSettings {
    PanelSettings panel;
    ControlsSection controls;
    WindowSettings window;
    LinkSettings link;
};

// The per-user settings file (Brimwick/Lantrel.conf), and the only code that
// opens it. It is read through QSettings, and only when it is a regular file
// (or absent): QSettings opens whatever is there, and would wait for ever on
// a FIFO. Writing is done here so that a write is all or nothing: the new
// file replaces the old one only once it is complete on the disk, a lock
// that cannot be taken never holds the panel up, and every failure is
// logged once, naming the file and the reason.
class SettingsStore
{
public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString fileName() const { return file; }
    // All of it, from one reading of the file.
    StoredSettings readAll() const;
    // One section each, for a caller that needs only that one.
    PanelSettings read() const;
    ControlsSection readControls() const;
    WindowSettings readWindow() const;
    LinkSettings readLink() const;
    // True when the settings are on the disk.
    bool write(const PanelSettings &settings);
    // Replaces the [Controls] section with the given keys (each a list of
    // bindings); the rest of the file is kept. True when it is on the disk.
    bool writeControls(const ControlsSection &controls);
    // All of a change at once, in one replacement of the file.
    bool write(const SettingsChange &change);

private:
    // A reader of the settings, or none when they cannot be read.
    std::unique_ptr<QSettings> openForReading() const;
    void report(const QString &problem);

    QString file;
    std::unique_ptr<SettingsTarget> target;
    QString lastProblem;
};

#endif // SETTINGSSTORE_H
