#ifndef CONTROLLER_H
#define CONTROLLER_H

#include <QByteArray>
#include <QObject>

class ClickSound;

// Colour codes of the three LEDs, as carried by setLedColor().
enum LedColor {
    LedRed = 0,
    LedOrange = 1,
    LedBlue = 2,
    LedGreen = 3,
};

// The panel's logic: the selected localizer frequency as two independently
// stepped parts (whole MHz and hundredths), the LED colours, and the content
// of the lines exchanged with the simulator-side script.
class Controller : public QObject
{
    Q_OBJECT

public:
    explicit Controller(QObject *parent = nullptr);

    void setFrequencyIndexes(int index0, int index1);
    int frequencyIndex(int part) const;
    // In hundredths of a megahertz: 10810 for 108.10.
    int selectedFrequency() const { return values[0] * 100 + values[1]; }
    void refreshDisplay();
    void showFrequencyPart(int part);
    void sendFrequency();

    // Reads a number the way the script's fields are read: leading white
    // space, one optional sign, then decimal digits up to the first other
    // byte; no digits read as 0. Values beyond int saturate.
    static int leadingInt(const QByteArray &field);
    static int leadingInt(const char *begin, const char *end);

signals:
    void updateFreqDigit(int digitId, int value);
    void setLedColor(int ledId, int color);
    void sendDataToLUA(const QByteArray &line);
    // What the LUA LED stands for, in words, for its tooltip.
    void linkDescribed(const QString &text);
    // The selected frequency in hundredths of a megahertz (10810 for
    // 108.10), for a simulator reached through its own interface.
    void frequencySelected(int hundredths);

public slots:
    void luaConnected();
    void luaDisconnected();
    void dataReceived(QByteArray data);
    void frequencyUp(int freqPart);
    void frequencyDown(int freqPart);

    // A simulator reached through its own network interface: what it
    // reports lights the LEDs as the script's lines do.
    void simulatorLinked(const QString &where);
    void simulatorUnlinked();
    void aircraftKnown(const QString &identity);
    void localizerChanged(int state);
    void glideslopeChanged(int state);

private:
    void selectIndex(int part, int index);

    void readLine(const char *line, const char *lineEnd, int (&colors)[3], const char *&aircraftBegin,
                  const char *&aircraftEnd);
    void logNavigation();
    void describeAircraft(const char *begin, const char *end);
    void showUnlinked();

    char frequencyText[7] = {};
    QByteArray aircraft;
    // Both may be linked at once: the LEDs go red only when neither is.
    bool scriptLinked = false;
    QString simulator;
    int values[2] = {108, 10};
    int indexes[2] = {0, 0};
    ClickSound *sound;
};

#endif // CONTROLLER_H
