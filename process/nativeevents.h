#ifndef NATIVEEVENTS_H
#define NATIVEEVENTS_H

#include <QtGlobal>

// Where QAbstractNativeEventFilter::nativeEventFilter() hands back a
// result: Qt 6 widened it to a pointer's size.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using NativeEventResult = qintptr;
#else
using NativeEventResult = long;
#endif

#endif // NATIVEEVENTS_H
