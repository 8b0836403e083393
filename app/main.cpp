#include "mainwindow.h"
#include "quitsignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lantrel"));
    QApplication::setApplicationVersion(QStringLiteral(LANTREL_VERSION));
    QuitSignals quitSignals;
    MainWindow window;
    window.show();
    return app.exec();
}
