#ifndef CLICKPLUGIN_H
#define CLICKPLUGIN_H

#include <QtPlugin>

// What the click sound module (lantrel-click) and the program agree on.
// The player is created, used and deleted on the click's audio thread.
class ClickPlayer
{
public:
    virtual ~ClickPlayer() = default;
    virtual void play() = 0;
};

class ClickPlugin
{
public:
    virtual ~ClickPlugin() = default;
    // The player of the WAV file at resource (a Qt resource path); the
    // caller owns it.
    virtual ClickPlayer *createPlayer(const QString &resource) = 0;
};

#define ClickPlugin_iid "org.lantrel.ClickPlugin/1.0"
Q_DECLARE_INTERFACE(ClickPlugin, ClickPlugin_iid)

#endif // CLICKPLUGIN_H
