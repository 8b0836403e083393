#ifndef LINKOPENING_H
#define LINKOPENING_H

#include <QtGlobal>

// Tells, from the first bytes a peer sends, whether it speaks the link at
// all: every line of the link begins with a message type of 0, 1 or 2 and a
// "|" (white space and a sign before the number are allowed, as the panel
// reads numbers). Anything else on loopback (a browser's HTTP request, a
// WebSocket upgrade, a TLS hello) is told apart by its first bytes, usually
// its very first one, without waiting for a line feed that may never come.
class LinkOpening
{
public:
    enum Verdict { Undecided, Speaks, Foreign };

    Verdict feed(const char *bytes, qint64 count)
    {
        for (qint64 i = 0; i < count && verdict == Undecided; ++i)
            take(bytes[i]);
        return verdict;
    }

    Verdict result() const { return verdict; }

private:
    void take(char byte)
    {
        const bool digit = byte >= '0' && byte <= '9';
        if (digits == 0 && !signSeen && isBlank(byte) && ++blanks <= MaxBlanks)
            return;
        if (digits == 0 && !signSeen && (byte == '+' || byte == '-')) {
            signSeen = true;
            negative = byte == '-';
            return;
        }
        if (digit && digits < MaxDigits) {
            value = value * 10 + (byte - '0');
            ++digits;
            return;
        }
        const bool knownType = value <= 2 && (!negative || value == 0);
        verdict = byte == '|' && digits > 0 && knownType ? Speaks : Foreign;
    }

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

    static constexpr int MaxBlanks = 16;
    static constexpr int MaxDigits = 9;
    Verdict verdict = Undecided;
    int blanks = 0;
    int digits = 0;
    int value = 0;
    bool signSeen = false;
    bool negative = false;
};

#endif // LINKOPENING_H
