/*
 * Scans a peer's first bytes once, from the start, and stops at the first byte that settles the
 * verdict.
 */
#include "linkgrammar.h"

namespace LinkGrammar {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

constexpr int MaxBlanks = 16;
constexpr int MaxDigits = 9;

} // namespace

Opening opening(const char *bytes, qint64 count)
{
    int blanks = 0;
    int digits = 0;
    int value = 0;
    bool signSeen = false;
    bool negative = false;
    for (qint64 i = 0; i < count; ++i) {
        const char byte = bytes[i];
        const bool digit = byte >= '0' && byte <= '9';
        // A seventeenth blank falls through to the verdict and makes the peer Foreign.
        if (digits == 0 && !signSeen && isBlank(byte) && ++blanks <= MaxBlanks)
            continue;
        if (digits == 0 && !signSeen && (byte == '+' || byte == '-')) {
            signSeen = true;
            negative = byte == '-';
            continue;
        }
        // Nine digits at most keep value within an int.
        if (digit && digits < MaxDigits) {
            value = value * 10 + (byte - '0');
            ++digits;
            continue;
        }
        // "002|" and "-0|" speak the link; "-1|" and "3|" don't.
        const bool knownType = value <= 2 && (!negative || value == 0);
        return byte == '|' && digits > 0 && knownType ? Speaks : Foreign;
    }
    // At most 16 blanks, a sign and 9 digits get here.
    return Undecided;
}

} // namespace LinkGrammar
