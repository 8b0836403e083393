// Fuzzes the inbound line framing with arbitrary bytes cut into arbitrary
// chunks. The first input byte seeds the chunk sizes; the rest is the stream.
//
// Checks: every line handed on ends with its only line feed, holds no zero
// byte and is at most 99 bytes long; the result does not depend on how the
// stream was cut; and it equals a plain model of the rules, which makes
// exactly one line of each complete line of fewer than 100 bytes.

#include "lineframer.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> frame(const std::string &stream, uint8_t seed, bool cut)
{
    LineFramer framer;
    std::vector<std::string> lines;
    auto take = [&lines](const char *line, int length) {
        lines.emplace_back(line, size_t(length));
        return true;
    };
    size_t at = 0;
    uint32_t state = seed * 2654435761u + 1;
    while (at < stream.size()) {
        size_t size = stream.size() - at;
        if (cut) {
            state = state * 1103515245u + 12345u;
            size = std::min<size_t>(size, 1 + (state >> 16) % 130);
        }
        framer.feed(stream.data() + at, qint64(size), take);
        at += size;
    }
    return lines;
}

// The rules, written the simplest way: line by line over the whole stream.
std::vector<std::string> model(const std::string &stream)
{
    std::vector<std::string> lines;
    std::string pending;
    size_t start = 0;
    for (size_t feed = stream.find('\n'); feed != std::string::npos; feed = stream.find('\n', start)) {
        const std::string line = stream.substr(start, feed + 1 - start);
        start = feed + 1;
        const size_t zero = line.find('\0');
        if (zero != std::string::npos) {
            pending += line.substr(0, zero);
            if (pending.size() > size_t(LineFramer::MaxLineLength))
                pending.clear();
            continue;
        }
        const std::string whole = pending + line;
        pending.clear();
        if (whole.size() <= size_t(LineFramer::MaxLineLength))
            lines.push_back(whole);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string stream(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::vector<std::string> whole = frame(stream, data[0], false);
    const std::vector<std::string> cut = frame(stream, data[0], true);
    if (whole != cut)
        abort();
    for (const std::string &line : whole) {
        if (line.empty() || line.size() > size_t(LineFramer::MaxLineLength) || line.back() != '\n'
            || line.find('\n') != line.size() - 1 || line.find('\0') != std::string::npos)
            abort();
    }
    if (whole != model(stream))
        abort();
    return 0;
}
