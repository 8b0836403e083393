#ifndef EWMHATOMS_H
#define EWMHATOMS_H

#include <QtGlobal>

// The atoms of the panel's X11 code (ICCCM's and EWMH's names), interned
// once by Ewmh::internAtoms; 0 (None) where there is no X server.
struct EwmhAtoms {
    quint32 activeWindow = 0;
    quint32 clientListStacking = 0;
    quint32 state = 0;
    quint32 fullScreen = 0;
    quint32 above = 0;
    quint32 demandsAttention = 0;
    quint32 skipSwitcher = 0;
    quint32 supportingWmCheck = 0;
    quint32 wmName = 0;
    quint32 utf8String = 0;
    quint32 desktop = 0;
    quint32 currentDesktop = 0;
    quint32 wmState = 0;
};

#endif // EWMHATOMS_H
