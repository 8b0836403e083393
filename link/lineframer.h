#ifndef LINEFRAMER_H
#define LINEFRAMER_H

#include <QtGlobal>

#include <cstring>

// Cuts a byte stream into lines of at most MaxLineLength bytes, line feed
// included. A zero byte ends the text of its line: the rest up to the line
// feed is dropped and the kept text is joined to the next line. A longer line
// is dropped whole, through its line feed, so the buffer is never overrun and
// a peer that never sends a line feed costs no memory.
class LineFramer
{
public:
    static constexpr int MaxLineLength = 99;

    // Calls lineDone(const char *line, int length) for each complete line, in
    // order; stops early when lineDone returns false. A line that lies whole
    // in bytes is handed on where it lies, else from the framer's own buffer:
    // either way it is valid only during the call.
    template<typename LineDone>
    void feed(const char *bytes, qint64 count, LineDone lineDone)
    {
        qint64 i = 0;
        while (i < count) {
            // Nearly every line comes whole within one read, with nothing
            // left over before it and no zero byte: found with memchr and
            // not copied, where byte by byte a flood of short status lines
            // cost more here than everything else the panel does with them.
            if (length == 0 && !skippingRest) {
                const char *line = bytes + i;
                const auto *lineFeed = static_cast<const char *>(
                    std::memchr(line, '\n', size_t(qMin<qint64>(count - i, MaxLineLength))));
                if (lineFeed && !std::memchr(line, '\0', size_t(lineFeed - line))) {
                    const int done = int(lineFeed - line) + 1;
                    i += done;
                    if (!lineDone(line, done))
                        return;
                    continue;
                }
            }
            const char byte = bytes[i++];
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
