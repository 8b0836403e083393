#ifndef LOGLIMITER_H
#define LOGLIMITER_H

#include <QHash>
#include <QString>
#include <QStringList>

// Decides which log messages reach standard error. A script can make the
// panel log the same line thousands of times a second; each text is shown a
// few times per second, and what was held back is summed up in one line once
// its second is over. Memory stays bounded whatever the texts are.
class LogLimiter
{
public:
    static constexpr int ShownPerWindow = 5;
    static constexpr int WindowMs = 1000;

    // The lines to write now for message, logged at nowMs: summaries of
    // bursts that have ended, then the message itself unless held back.
    QStringList take(const QString &message, qint64 nowMs);
    // Summaries of every burst that held something back, as at exit.
    QStringList flush();
    // Summaries of the bursts whose second is over by nowMs.
    QStringList takeEnded(qint64 nowMs);
    // When the first summary of a burst now holding something back is due,
    // or -1 when nothing is held back.
    qint64 nextSummaryDue() const;

private:
    struct Burst {
        qint64 start = 0;
        int shown = 0;
        int held = 0;
    };

    void collectEnded(qint64 nowMs, QStringList &lines);
    static QString summary(const QString &message, int held);

    QHash<QString, Burst> bursts;
    qint64 lastSweep = 0;
    // The burst of the text taken last, while the table has not changed.
    QString lastText;
    QHash<QString, Burst>::iterator lastBurst;
    bool lastKnown = false;
};

#endif // LOGLIMITER_H
