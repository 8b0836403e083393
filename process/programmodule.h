#ifndef PROGRAMMODULE_H
#define PROGRAMMODULE_H

#include <QtGlobal>

// Finds a function in one of the program's own modules, the parts it loads
// only when they are needed (the click sound, the game controllers): beside
// the program in the build, in its private library folder once installed,
// both relative to the program wherever it is. Null when neither place has
// the module and the function; then problem, if given, says why for each
// place (not there, a library it needs missing, no descriptor left). A
// module found stays loaded.
QFunctionPointer resolveProgramModule(const char *fileName, const char *function, QString *problem = nullptr);

#endif // PROGRAMMODULE_H
