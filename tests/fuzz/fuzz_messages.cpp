// Fuzzes the message layer with arbitrary inbound lines.
//
// Checks: a line sets at most one LED, always one of the three, and always to
// one of the four colours; a line without a separator sets none; the
// frequency is never touched and nothing is sent back.

#include "controller.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {

struct Observed
{
    int ledChanges = 0;
    int led = -1;
    int color = -1;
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
        observed.led = led;
        observed.color = color;
    });
    QObject::connect(controller, &Controller::updateFreqDigit, [] { ++observed.other; });
    QObject::connect(controller, &Controller::sendDataToLUA, [] { ++observed.other; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), int(size));
    observed = Observed();
    controller->dataReceived(line);
    if (observed.ledChanges > 1 || observed.other != 0)
        abort();
    if (observed.ledChanges == 1 && (observed.led < 0 || observed.led > 2 || observed.color < 0 || observed.color > 3))
        abort();
    if (!line.contains('|') && observed.ledChanges != 0)
        abort();
    return 0;
}
