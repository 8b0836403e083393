#ifndef WINDOWMANAGERS_H
#define WINDOWMANAGERS_H

#include <QString>

// What the panel knows of a window manager, by the name it gives itself on
// its check window (_NET_SUPPORTING_WM_CHECK's _NET_WM_NAME).
namespace WindowManagers {

// Whether the manager keeps a window that asks to stay on top over a
// focused full-screen window by itself, so the panel follows no owner.
// True too while no manager has said its name: between two managers
// (one replacing another) nobody stacks anything.
bool keepsAboveOverFullScreen(const QString &name);

} // namespace WindowManagers

#endif // WINDOWMANAGERS_H
