#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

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
    // Replaces the [Controls] section with the given keys (each a list of
    // bindings); the rest of the file is kept. True when it is on the disk.
    bool writeControls(const QList<QPair<QByteArray, QStringList>> &controls);

    // The file's text with the given keys set, the rest kept.
    static QByteArray mergedText(const QByteArray &old, const QList<QPair<QByteArray, QByteArray>> &values);
    // The file's text with one section's lines replaced (the section left
    // out when lines is empty), every other section kept.
    static QByteArray withSection(const QByteArray &old, const QByteArray &section, const QList<QByteArray> &lines);

private:
    bool writeWith(const std::function<QByteArray(const QByteArray &)> &merge);
    QString writeFile(const std::function<QByteArray(const QByteArray &)> &merge);
    void report(const QString &problem);

    QString file;
    QString lastProblem;
    bool lockProblem = false;
};

#endif // SETTINGSSTORE_H
