#ifndef LINKGRAMMAR_H
#define LINKGRAMMAR_H

#include <QtGlobal>

// What the link's lines look like, as the panel reads them: every line
// begins with a message type of 0, 1 or 2 and a "|" (white space and a
// sign before the number are allowed, as the panel reads numbers).
namespace LinkGrammar {

enum Opening { Undecided, Speaks, Foreign };

// Whether a peer speaks the link at all, from all it sent so far. Anything
// else on loopback (a browser's HTTP request, a WebSocket upgrade, a TLS
// hello) is told apart by its first bytes, usually its very first one,
// without waiting for a line feed that may never come; 27 bytes always
// decide.
Opening opening(const char *bytes, qint64 count);

} // namespace LinkGrammar

#endif // LINKGRAMMAR_H
