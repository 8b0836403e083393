#include "simulatorlink.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSimulator, "lantrel.simulator")
}

void SimulatorLink::sayOnce(const QString &problem)
{
    // A hostile sender could make up a new problem each packet: the set
    // stays small all the same.
    if (said.contains(problem) || said.size() >= 64)
        return;
    said.insert(problem);
    qCWarning(lcSimulator).noquote() << "Lantrel:" << problem;
}
