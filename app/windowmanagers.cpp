#include "windowmanagers.h"

namespace {

// The managers that put an "above" window over a focused full-screen one,
// each as its own code stacks them. Any other (openbox, KWin, fluxbox,
// IceWM, and those not read) stacks the full-screen window higher, and the
// panel names it its owner while it stands above the panel.
const char *const KeepAboveOverFullScreen[] = {
    // xfwm4 4.18: an "above" window in WIN_LAYER_ABOVE_DOCK (12), over
    // WIN_LAYER_FULLSCREEN (10) (netwm.c, clientUpdateLayerState).
    "Xfwm4",
    // Mutter 43: an "above" window in META_LAYER_TOP, a full-screen one in
    // the normal layer (meta_window_get_default_layer); GNOME Shell is
    // Mutter.
    "Mutter",
    "GNOME Shell",
};

} // namespace

bool WindowManagers::keepsAboveOverFullScreen(const QString &name)
{
    if (name.isEmpty())
        return true;
    for (const char *known : KeepAboveOverFullScreen) {
        if (name == QLatin1String(known))
            return true;
    }
    return false;
}
