#ifndef USERMESSAGE_H
#define USERMESSAGE_H

#include <QString>

// Tells whoever started the program why it ends, where they will see it:
// on standard error, or on Windows, when the program has no console and
// was given no handles (started from the Start menu or Explorer), in a
// message box; the log file keeps it too.
void tellUser(const QString &text);

#endif // USERMESSAGE_H
