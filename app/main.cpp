#include "logoutput.h"
#include "mainwindow.h"
#include "quitsignals.h"
#include "singleinstance.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    LogOutput logOutput;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lantrel"));
    QApplication::setApplicationVersion(QStringLiteral(LANTREL_VERSION));
    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::First:
        break;
    case SingleInstance::AskedToShow:
        std::puts("Lantrel is already running: its panel was brought to the front.");
        return 0;
    case SingleInstance::NoAnswer:
        std::puts("Lantrel is already running.");
        return 0;
    }
    QuitSignals quitSignals;
    MainWindow window;
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &MainWindow::bringToFront);
    window.show();
    return app.exec();
}
