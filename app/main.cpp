#include "logoutput.h"
#include "mainwindow.h"
#include "quitsignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    LogOutput logOutput;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lantrel"));
    QApplication::setApplicationVersion(QStringLiteral(LANTREL_VERSION));
    QuitSignals quitSignals;
    MainWindow window;
    window.show();
    return app.exec();
}
