#include "loglimiter.h"

namespace {

// More different texts than this within one second are not told apart: the
// oldest bursts are summed up early to make room.
const int MaxTrackedTexts = 256;

} // namespace

QStringList LogLimiter::take(const QString &message, qint64 nowMs)
{
    QStringList lines;
    // Once a second, or when too many texts are tracked, bursts that have
    // ended are summed up, so a flood that stopped is reported soon.
    if (nowMs - lastSweep >= WindowMs || bursts.size() >= MaxTrackedTexts) {
        lastSweep = nowMs;
        collectEnded(nowMs, lines);
    }
    if (bursts.size() >= MaxTrackedTexts)
        lines += flush();

    // A flood logs one text built once, again and again: the same string
    // as last time needs no hashing to find its burst. Same characters at
    // the same address (which lastText keeps alive) are the same text; Qt 6
    // calls no two literals "shared", so isSharedWith() would not do.
    const bool same = lastKnown && message.constData() == lastText.constData() && message.size() == lastText.size();
    auto it = same ? lastBurst : bursts.find(message);
    if (it != bursts.end() && nowMs - it->start >= WindowMs) {
        if (it->held > 0)
            lines << summary(message, it->held);
        bursts.erase(it);
        it = bursts.end();
    }
    if (it == bursts.end())
        it = bursts.insert(message, Burst{nowMs, 0, 0});
    if (!same)
        lastText = message;
    lastBurst = it;
    lastKnown = true;
    if (it->shown < ShownPerWindow) {
        ++it->shown;
        lines << message;
    } else {
        ++it->held;
    }
    return lines;
}

QStringList LogLimiter::flush()
{
    QStringList lines;
    for (auto it = bursts.cbegin(); it != bursts.cend(); ++it) {
        if (it->held > 0)
            lines << summary(it.key(), it->held);
    }
    bursts.clear();
    lastKnown = false;
    return lines;
}

QStringList LogLimiter::takeEnded(qint64 nowMs)
{
    QStringList lines;
    collectEnded(nowMs, lines);
    return lines;
}

qint64 LogLimiter::nextSummaryDue() const
{
    qint64 due = -1;
    for (const Burst &burst : bursts) {
        if (burst.held > 0 && (due < 0 || burst.start + WindowMs < due))
            due = burst.start + WindowMs;
    }
    return due;
}

void LogLimiter::collectEnded(qint64 nowMs, QStringList &lines)
{
    for (auto it = bursts.begin(); it != bursts.end();) {
        if (nowMs - it->start < WindowMs) {
            ++it;
            continue;
        }
        if (it->held > 0)
            lines << summary(it.key(), it->held);
        it = bursts.erase(it);
        lastKnown = false;
    }
}

QString LogLimiter::summary(const QString &message, int held)
{
    return QStringLiteral("%1 (repeated %2 more times within a second, not shown)").arg(message).arg(held);
}
