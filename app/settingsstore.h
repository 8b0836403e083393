#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>

// What the panel keeps between runs.
struct PanelSettings {
    bool hasPosition = false;
    QPoint position;
    int frequencyIndexes[2] = {0, 0};

    bool operator==(const PanelSettings &other) const;
    bool operator!=(const PanelSettings &other) const { return !(*this == other); }
};

// The per-user settings file (Brimwick/Lantrel.conf). It is read through
// QSettings; writing is done here so that a write is all or nothing: the
// new file replaces the old one only once it is complete on the disk, a
// lock that cannot be taken never holds the panel up, and every failure is
// logged once, naming the file and the reason.
class SettingsStore
{
public:
    SettingsStore();

    QString fileName() const { return file; }
    PanelSettings read() const;
    // True when the settings are on the disk.
    bool write(const PanelSettings &settings);

    // The file's text with the given keys set, the rest kept.
    static QByteArray mergedText(const QByteArray &old, const QList<QPair<QByteArray, QByteArray>> &values);

private:
    QString writeFile(const PanelSettings &settings);
    void report(const QString &problem);

    QString file;
    QString lastProblem;
    bool lockProblem = false;
};

#endif // SETTINGSSTORE_H
