#include "usermessage.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include "logfile.h"

#include <windows.h>

namespace {

// A console, or a standard error the starter handed on (a command
// prompt's redirection, a pipe). A program started from Explorer or the
// Start menu has neither.
bool hasTerminal()
{
    if (GetConsoleWindow())
        return true;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return error && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN;
}

} // namespace
#endif

void tellUser(const QString &text)
{
#ifdef Q_OS_WIN
    LogFile::append(text);
    if (!hasTerminal()) {
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()), L"Lantrel", MB_OK | MB_ICONWARNING);
        return;
    }
#endif
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}
