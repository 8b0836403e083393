#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "settingsstore.h"
#include "simulatorlinks.h"
#include "settingswriter.h"
#include "tcpserver.h"

#include <QMainWindow>
#include <QPointer>
#include <QPoint>
#include <QRect>

#include <optional>

namespace Ui {
class MainWindow;
}

class Controller;
class FullScreenFollower;
class KnobSource;
class LedViewer;
class MouseCtrl;
class OneFreqDigitViewer;
class QFileSystemWatcher;
class QScreen;
class QTimer;

// The panel: a small frameless window that stays on top, hosts every
// component, remembers its position and frequency between runs, and carries
// out the close, minimize and drag requests of the mouse surface.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // port: where scripts link, LinkPort unless the user chose another;
    // listen and allowed: where beyond loopback, and for whom (none: loopback
    // only).
    explicit MainWindow(QWidget *parent = nullptr, quint16 port = LinkPort, const QHostAddress &listen = {},
                        const QList<Subnet> &allowed = {});
    ~MainWindow() override;

public slots:
    void closeWindow();
    void reduceWindow();
    void startMove();
    void stopMove();
    void mouseMovedTo(int xPos, int yPos);
    // A second launch asked this panel to show itself; broughtToFront()
    // answers.
    void bringToFront();
    // Writes the settings and returns once they are on the disk: for the
    // end of a session, after which the process may be ended at once.
    void writeSettingsNow();
    // The hardware controls' dialog; what it saves applies at once.
    void openControlsDialog();
    // Said after the link's state in the LUA LED's tooltip.
    void setLinkNote(const QString &note);
    // Looks for the simulators the choice names through their own network
    // interfaces (the script's link is served whatever the choice).
    void linkSimulators(const SimulatorChoice &choice);

signals:
    // A drag on Wayland, handed to the compositor.
    void systemMoveRequested();
    // Whether the panel is on the screen after bringToFront().
    void broughtToFront(bool shown);

private:
    void setUpHardwareControls();
    void turnKnobsWith(KnobSource *source);
    void placeOnScreen();
    void followScreen(QScreen *screen);
    void scheduleSave();
    void saveSettings();
    PanelSettings currentSettings() const;
    void describeLink(const QString &text);
    void updateLinkToolTip();
    void watchSettingsFile();
    void readHandEdits();

    Ui::MainWindow *ui;
    Controller *controller;
    TcpServer *server;
    MouseCtrl *surface;
    OneFreqDigitViewer *digits[5];
    LedViewer *leds[3];
    bool moving = false;
    QRect geometrySnapshot;
    QPoint cursorSnapshot;
    // The pointer as the surface last reported it, if it has.
    std::optional<QPoint> reportedPointer;
    QPoint rememberedPosition;
    SettingsStore store;
    // The [Controls] and [Window] sections as last read or saved.
    ControlsSection controls;
    FullScreenFollower *fullScreenFollower = nullptr;
    WindowSettings windowSettings;
    SettingsWriter writer{store};
    // Changes reach the disk shortly after they are made, so that no way of
    // ending the program, a kill or a lost X server included, loses them.
    QTimer *saveTimer;
    QString linkDescription;
    QString linkNote;
    // Wayland: the compositor places and moves the window, not the program.
    bool placedByCompositor = false;
    // Owns what reads the bound keys and controllers, so that new bindings
    // replace the old ones whole.
    QObject *hardwareControls = nullptr;
    QPointer<QDialog> controlsDialog;
    SimulatorLinks *simulators = nullptr;
    SimulatorChoice simulatorChoice;
    // The settings file, for the sections a pilot may edit by hand while
    // the panel runs.
    QFileSystemWatcher *settingsWatcher = nullptr;
    // Lets a change of the file settle before it is read.
    QTimer *handEditSettle = nullptr;
};

#endif // MAINWINDOW_H
