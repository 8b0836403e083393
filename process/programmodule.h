#ifndef PROGRAMMODULE_H
#define PROGRAMMODULE_H

#include <QObject>

// Loads one of the program's own modules, the Qt plugins it loads only when
// they are needed (the click sound, the game controllers): beside the
// program in the build, in its private library folder once installed, both
// relative to the program wherever it is. Returns the module's instance of
// Interface, or nullptr; then problem, if given, says why for each place
// (not there, a library it needs missing, no descriptor left, not the
// module this program expects). A module found stays loaded.
QObject *loadProgramModule(const char *fileName, const char *interfaceId, QString *problem);

template <typename Interface>
Interface *programModule(const char *fileName, QString *problem = nullptr)
{
    return qobject_cast<Interface *>(loadProgramModule(fileName, qobject_interface_iid<Interface *>(), problem));
}

#endif // PROGRAMMODULE_H
