#include "settingstarget.h"

#include <QSettings>

// On Windows the settings live where QSettings keeps them natively, in the
// registry (HKEY_CURRENT_USER\Software\Brimwick\Lantrel).
namespace {

std::unique_ptr<QSettings> registrySettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brimwick"),
                                       QStringLiteral("Lantrel"));
}

// The registry changes key by key, each whole: no file to merge, cut or
// sync.
class RegistryTarget : public SettingsTarget
{
public:
    QString name() const override { return registrySettings()->fileName(); }

    std::unique_ptr<QSettings> openForReading() const override { return registrySettings(); }

    QString write(const SettingsChange &change) override
    {
        const std::unique_ptr<QSettings> registry = registrySettings();
        for (const auto &value : SettingsText::valuesOf(change))
            registry->setValue(value.first.path(), value.second);
        if (change.controls) {
            const QString section = QLatin1String(SettingsKeys::ControlsSection);
            registry->remove(section);
            for (const auto &control : *change.controls) {
                if (!control.second.isEmpty())
                    registry->setValue(section + QLatin1Char('/') + QString::fromUtf8(control.first), control.second);
            }
        }
        registry->sync();
        return registry->status() == QSettings::NoError ? QString() : QStringLiteral("the registry refused them");
    }
};

} // namespace

std::unique_ptr<SettingsTarget> SettingsTarget::make()
{
    return std::make_unique<RegistryTarget>();
}
