// Fuzzes the message layer with arbitrary inbound reads: one or more lines,
// as the link hands them on.
//
// Checks: a read sets each LED at most once, always one of the three, and
// always to one of the four colours; a read without a separator sets none;
// the frequency is never touched and nothing is sent back.

#include "controller.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {

struct Observed
{
    int ledChanges = 0;
    int changesOf[3] = {0, 0, 0};
    bool outOfRange = false;
    int other = 0;
};

Controller *controller = nullptr;
Observed observed;

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    controller = new Controller;
    QObject::connect(controller, &Controller::setLedColor, [](int led, int color) {
        ++observed.ledChanges;
        if (led < 0 || led > 2 || color < 0 || color > 3)
            observed.outOfRange = true;
        else
            ++observed.changesOf[led];
    });
    QObject::connect(controller, &Controller::updateFreqDigit, [] { ++observed.other; });
    QObject::connect(controller, &Controller::sendDataToLUA, [] { ++observed.other; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray read(reinterpret_cast<const char *>(data), int(size));
    observed = Observed();
    controller->dataReceived(read);
    if (observed.outOfRange || observed.other != 0)
        abort();
    for (const int changes : observed.changesOf) {
        if (changes > 1)
            abort();
    }
    if (!read.contains('|') && observed.ledChanges != 0)
        abort();
    return 0;
}
