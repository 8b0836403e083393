# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers (the
# POSIX threads flavour, which std::thread needs) against a Qt and an SDL 2
# for Windows built by tools/windows.sh, whose prefixes LANTREL_WINDOWS_QT
# and LANTREL_WINDOWS_SDL name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $ENV{LANTREL_WINDOWS_QT} $ENV{LANTREL_WINDOWS_SDL})
# Qt's moc, rcc and uic are programs of this machine; libraries and headers
# come only from the Windows side.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
