#include "controller.h"

#include "clicksound.h"

#include <QDebug>
#include <QLoggingCategory>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const int frequencyValues[2][10] = {
    {108, 109, 110, 111, 0, 0, 0, 0, 0, 0},
    {10, 15, 30, 35, 50, 55, 70, 75, 90, 95},
};
const int frequencyValueCounts[2] = {4, 10};

// Colours by status; only a status's low eight bits count, and a status
// beyond the table is red.
const int navigationColors[] = {LedRed, LedBlue, LedOrange, LedGreen};
const int secondColors[] = {LedRed, LedOrange, LedGreen};

template<int Count>
int statusColor(const int (&colors)[Count], int status)
{
    const int lowBits = status & 0xff;
    return lowBits < Count ? colors[lowBits] : LedRed;
}

Q_LOGGING_CATEGORY(lcController, "lantrel.controller")

bool isFrequencyPart(int part)
{
    return part == 0 || part == 1;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

Controller::Controller(QObject *parent)
    : QObject(parent)
    , sound(new ClickSound(QStringLiteral(":/sounds/TouchSound.wav"), this))
{
}

void Controller::setFrequencyIndexes(int index0, int index1)
{
    // Stored indexes come from a file the user can edit; one that does not
    // name a channel falls back to the first value of its part.
    const int stored[2] = {index0, index1};
    for (int part = 0; part < 2; ++part) {
        const bool valid = stored[part] >= 0 && stored[part] < frequencyValueCounts[part];
        indexes[part] = valid ? stored[part] : 0;
        values[part] = frequencyValues[part][indexes[part]];
    }
}

int Controller::frequencyIndex(int part) const
{
    return isFrequencyPart(part) ? indexes[part] : 0;
}

void Controller::refreshDisplay()
{
    showFrequencyPart(0);
    showFrequencyPart(1);
    emit setLedColor(0, LedRed);
    emit setLedColor(1, LedRed);
    emit setLedColor(2, LedRed);
}

void Controller::showFrequencyPart(int part)
{
    const int value = isFrequencyPart(part) ? values[part] : 0;
    if (part == 0) {
        emit updateFreqDigit(0, value / 100);
        emit updateFreqDigit(1, (value % 100) / 10);
        emit updateFreqDigit(2, value % 10);
    } else if (part == 1) {
        emit updateFreqDigit(3, value / 10);
        emit updateFreqDigit(4, value % 10);
    }
}

void Controller::sendFrequency()
{
    // Whole numbers, not "%3.2f": the C library formats floating point in the
    // user's locale, and a comma would reach the script as 0|108,10.
    std::snprintf(frequencyText, sizeof frequencyText, "%d.%02d", values[0], values[1]);
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%d|%s\r\n", 0, frequencyText);
    emit sendDataToLUA(QByteArray(line, length));
    emit frequencySelected(selectedFrequency());
}

void Controller::luaConnected()
{
    scriptLinked = true;
    aircraft.clear();
    emit setLedColor(0, LedBlue);
    emit linkDescribed(QStringLiteral("Script linked"));
    sendFrequency();
}

void Controller::luaDisconnected()
{
    scriptLinked = false;
    aircraft.clear();
    if (!simulator.isEmpty()) {
        emit linkDescribed(simulator);
        return;
    }
    showUnlinked();
}

void Controller::showUnlinked()
{
    emit linkDescribed(QStringLiteral("No script linked"));
    emit setLedColor(0, LedRed);
    emit setLedColor(1, LedRed);
    emit setLedColor(2, LedRed);
}

void Controller::simulatorLinked(const QString &where)
{
    simulator = where;
    emit setLedColor(0, LedBlue);
    emit linkDescribed(where);
}

void Controller::simulatorUnlinked()
{
    simulator.clear();
    if (scriptLinked) {
        emit linkDescribed(QStringLiteral("Script linked"));
        return;
    }
    showUnlinked();
}

void Controller::aircraftKnown(const QString &identity)
{
    if (simulator.isEmpty())
        return;
    emit setLedColor(0, identity == QLatin1String("VX2T") ? LedOrange : LedGreen);
    emit linkDescribed(QStringLiteral("%1: aircraft %2").arg(simulator, identity));
}

void Controller::localizerChanged(int state)
{
    if (!simulator.isEmpty())
        emit setLedColor(2, statusColor(navigationColors, state));
}

void Controller::glideslopeChanged(int state)
{
    if (!simulator.isEmpty())
        emit setLedColor(1, statusColor(secondColors, state));
}

// Takes one or more whole lines, as one read of the link brought them. Each
// line is read as before; the LEDs and the aircraft are set once, at the end,
// to what the last lines said, so a script flooding status lines costs the
// panel one repaint a read rather than one a line.
void Controller::dataReceived(QByteArray data)
{
    int colors[3] = {-1, -1, -1};
    const char *aircraftBegin = nullptr;
    const char *aircraftEnd = nullptr;
    const char *const end = data.constData() + data.size();
    for (const char *line = data.constData(); line < end;) {
        const char *feed = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        const char *lineEnd = feed ? feed + 1 : end;
        readLine(line, lineEnd, colors, aircraftBegin, aircraftEnd);
        line = lineEnd;
    }
    for (int led = 0; led < 3; ++led) {
        if (colors[led] >= 0)
            emit setLedColor(led, colors[led]);
    }
    if (aircraftBegin)
        describeAircraft(aircraftBegin, aircraftEnd);
}

void Controller::readLine(const char *line, const char *lineEnd, int (&colors)[3], const char *&aircraftBegin,
                          const char *&aircraftEnd)
{
    // Fields are separated by "|"; nothing is trimmed, so the line's end stays
    // in the last field. Only the first two fields matter. Views into the
    // line: nothing is copied on this path, which a script may run many
    // thousand times a second.
    const char *firstBar = static_cast<const char *>(std::memchr(line, '|', size_t(lineEnd - line)));
    // A line without a separator carries no value to act on.
    if (!firstBar)
        return;
    const char *field1 = firstBar + 1;

    // A number ends at the first character that is not a digit, so a status
    // needs no search for the field's end.
    const int type = leadingInt(line, firstBar);
    if (type == 0) {
        const char *secondBar = static_cast<const char *>(std::memchr(field1, '|', size_t(lineEnd - field1)));
        const char *field1End = secondBar ? secondBar : lineEnd;
        const bool expected = field1End - field1 == 4 && std::memcmp(field1, "VX2T", 4) == 0;
        colors[0] = expected ? LedOrange : LedGreen;
        aircraftBegin = field1;
        aircraftEnd = field1End;
    } else if (type == 1) {
        logNavigation();
        colors[2] = statusColor(navigationColors, leadingInt(field1, lineEnd));
    } else if (type == 2) {
        colors[1] = statusColor(secondColors, leadingInt(field1, lineEnd));
    }
}

// The line a script may make the panel log many thousand times a second:
// built once, and handed to the message handler as it is.
void Controller::logNavigation()
{
    if (!lcController().isDebugEnabled())
        return;
    static const QString message = QStringLiteral("[Controller] receives NAV info");
    const QMessageLogContext context(nullptr, 0, nullptr, lcController().categoryName());
    qt_message_output(QtDebugMsg, context, message);
}

void Controller::frequencyUp(int freqPart)
{
    if (!isFrequencyPart(freqPart))
        return;
    const int next = indexes[freqPart] + 1;
    selectIndex(freqPart, next == frequencyValueCounts[freqPart] ? 0 : next);
}

void Controller::frequencyDown(int freqPart)
{
    if (!isFrequencyPart(freqPart))
        return;
    const int index = indexes[freqPart];
    selectIndex(freqPart, index == 0 ? frequencyValueCounts[freqPart] - 1 : index - 1);
}

void Controller::selectIndex(int part, int index)
{
    indexes[part] = index;
    values[part] = frequencyValues[part][index];
    showFrequencyPart(part);
    sound->play();
    sendFrequency();
}

// Only when the identifier changes, so a script that repeats it every
// frame costs nothing here.
void Controller::describeAircraft(const char *begin, const char *end)
{
    while (end != begin && (end[-1] == '\n' || end[-1] == '\r'))
        --end;
    const QByteArray identifier = QByteArray::fromRawData(begin, int(end - begin));
    if (identifier == aircraft)
        return;
    aircraft = QByteArray(begin, int(end - begin));
    QString shown;
    for (const QChar c : QString::fromUtf8(aircraft).left(40)) {
        if (c.isPrint())
            shown += c;
    }
    emit linkDescribed(QStringLiteral("Script linked: aircraft %1").arg(shown));
}

int Controller::leadingInt(const QByteArray &field)
{
    return leadingInt(field.constData(), field.constData() + field.size());
}

int Controller::leadingInt(const char *p, const char *end)
{
    // Nearly every field a script sends is one digit: "1|3".
    if (end - p >= 1 && *p >= '0' && *p <= '9' && (end - p == 1 || p[1] < '0' || p[1] > '9'))
        return *p - '0';
    while (p != end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) {
            value = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}
