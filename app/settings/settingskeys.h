#ifndef SETTINGSKEYS_H
#define SETTINGSKEYS_H

#include <QString>

// Every key the panel keeps, with its section and its type: the reader, the
// registry's writer and the settings file's writer all take them from here.
// The names are what stored settings rely on, from the first version on.
namespace SettingsKeys {

enum class Type { Number, YesNo, List };

struct Key {
    // Empty for the keys of the top level ([General] in the file).
    const char *section;
    const char *name;
    Type type;

    // As QSettings names it: "Window/locked", or the name alone.
    QString path() const
    {
        return *section ? QLatin1String(section) + QLatin1Char('/') + QLatin1String(name) : QLatin1String(name);
    }
};

constexpr Key FrequencyPart1{"", "frequencyIndexPartId1", Type::Number};
constexpr Key FrequencyPart2{"", "frequencyIndexPartId2", Type::Number};
constexpr Key WindowX{"", "xWindowPos", Type::Number};
constexpr Key WindowY{"", "yWindowPos", Type::Number};
constexpr Key Locked{"Window", "locked", Type::YesNo};
constexpr Key Listen{"Link", "listen", Type::List};
constexpr Key Allow{"Link", "allow", Type::List};
// Which simulators the panel looks for through their own interfaces, and
// where: read only, as a pilot writes them.
constexpr Key Simulator{"Link", "simulator", Type::List};
constexpr Key SimulatorAddress{"Link", "simulatorAddress", Type::List};
// A section of lists, one for each bound action, named after the action.
constexpr const char ControlsSection[] = "Controls";

} // namespace SettingsKeys

#endif // SETTINGSKEYS_H
