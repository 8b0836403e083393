#include "initext.h"

namespace IniText {

namespace {

QByteArray keyOf(const QByteArray &line)
{
    const int equals = line.indexOf('=');
    return equals < 0 ? QByteArray() : line.left(equals).trimmed();
}

// The section a header line opens, or nothing when the line is no header.
QByteArray headerOf(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.startsWith('[') && trimmed.endsWith(']') ? trimmed : QByteArray();
}

// A settings file's lines, and how it was written: with a byte order mark,
// with CRLF line ends. A merge changes the lines and keeps the rest.
struct IniLines {
    static const QByteArray &byteOrderMark()
    {
        static const QByteArray mark("\xEF\xBB\xBF");
        return mark;
    }

    explicit IniLines(const QByteArray &old)
        : marked(old.startsWith(byteOrderMark()))
    {
        const QByteArray text = marked ? old.mid(byteOrderMark().size()) : old;
        const int firstLineFeed = text.indexOf('\n');
        crlf = firstLineFeed > 0 && text.at(firstLineFeed - 1) == '\r';
        lines = text.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
    }

    QByteArray text() const
    {
        const QByteArray lineEnd = crlf ? QByteArray("\r\n") : QByteArray("\n");
        return (marked ? byteOrderMark() : QByteArray()) + lines.join(lineEnd) + lineEnd;
    }

    bool marked;
    bool crlf = false;
    QList<QByteArray> lines;
};

} // namespace

QByteArray withGeneralValues(const QByteArray &old, const QList<QPair<QByteArray, QByteArray>> &values)
{
    IniLines file(old);
    QList<QByteArray> &lines = file.lines;

    QList<QByteArray> ours;
    for (const auto &value : values)
        ours << value.first.toLower();
    int lastGeneral = -1;
    bool inGeneral = true; // keys before any header are General's
    for (int i = 0; i < lines.size();) {
        const QByteArray header = headerOf(lines.at(i));
        if (!header.isEmpty()) {
            inGeneral = header.toLower() == "[general]";
            if (inGeneral)
                lastGeneral = i;
        } else if (inGeneral && ours.contains(keyOf(lines.at(i)).toLower())) {
            lines.removeAt(i);
            continue;
        }
        ++i;
    }
    if (lastGeneral < 0) {
        lines.prepend(QByteArray("[General]"));
        if (lines.size() > 1)
            lines.insert(1, QByteArray());
        lastGeneral = 0;
    }
    int end = lastGeneral + 1;
    while (end < lines.size() && headerOf(lines.at(end)).isEmpty())
        ++end;
    int insertAt = end;
    while (insertAt - 1 > lastGeneral && lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    for (const auto &value : values)
        lines.insert(insertAt++, value.first + '=' + value.second);
    return file.text();
}

QByteArray withSection(const QByteArray &old, const QByteArray &section, const QList<QByteArray> &lines)
{
    IniLines file(old);
    QList<QByteArray> &kept = file.lines;
    const QByteArray wanted = '[' + section.toLower() + ']';
    bool inSection = false;
    for (int i = 0; i < kept.size();) {
        const QByteArray header = headerOf(kept.at(i));
        if (!header.isEmpty())
            inSection = header.toLower() == wanted;
        if (inSection) {
            kept.removeAt(i);
            continue;
        }
        ++i;
    }
    while (!kept.isEmpty() && kept.last().trimmed().isEmpty())
        kept.removeLast();
    if (!lines.isEmpty()) {
        if (!kept.isEmpty())
            kept << QByteArray();
        kept << '[' + section + ']';
        kept += lines;
    }
    return file.text();
}

QByteArray list(const QStringList &entries)
{
    QList<QByteArray> quoted;
    for (const QString &entry : entries) {
        QByteArray escaped = entry.toUtf8();
        escaped.replace('\\', "\\\\").replace('"', "\\\"");
        quoted << '"' + escaped + '"';
    }
    return quoted.join(", ");
}

} // namespace IniText
