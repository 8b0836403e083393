#ifndef LINEFRAMER_H
#define LINEFRAMER_H

#include <QtGlobal>

// Cuts a byte stream into lines of at most MaxLineLength bytes, line feed
// included. A zero byte ends the text of its line: the rest up to the line
// feed is dropped and the kept text is joined to the next line. A longer line
// is dropped whole, through its line feed, so the buffer is never overrun and
// a peer that never sends a line feed costs no memory.
class LineFramer
{
public:
    static const int MaxLineLength = 99;

    // Calls lineDone(const char *line, int length) for each complete line, in
    // order; stops early when lineDone returns false.
    template<typename LineDone>
    void feed(const char *bytes, qint64 count, LineDone lineDone)
    {
        for (qint64 i = 0; i < count; ++i) {
            const char byte = bytes[i];
            if (skippingRest) {
                if (byte == '\n')
                    skippingRest = false;
                continue;
            }
            if (byte == '\0') {
                skippingRest = true;
                continue;
            }
            if (length == MaxLineLength) {
                length = 0;
                skippingRest = byte != '\n';
                continue;
            }
            buffer[length++] = byte;
            if (byte == '\n') {
                const int done = length;
                length = 0;
                if (!lineDone(static_cast<const char *>(buffer), done))
                    return;
            }
        }
    }

    // Forgets a partial line, as when the peer goes away.
    void reset()
    {
        length = 0;
        skippingRest = false;
    }

private:
    char buffer[MaxLineLength] = {};
    int length = 0;
    bool skippingRest = false;
};

#endif // LINEFRAMER_H
