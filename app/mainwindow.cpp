#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "controller.h"
#include "controlsdialog.h"
#include "globalkeys.h"
#include "gamecontrollermodule.h"
#include "ledviewer.h"
#include "linkgrammar.h"
#include "mousectrl.h"
#include "onefreqdigitviewer.h"
#include "fullscreenfollower.h"
#include "placement.h"
#include "simulatorlinks.h"
#include "tcpserver.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QLoggingCategory>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcWindow, "lantrel.window")

// How long after a knob step or a drag the settings are written; steps in
// between are written together.
const int SaveDelayMs = 500;
// Room for a window manager's title bar above a window's content.
const int TitleBarAllowance = 32;

} // namespace

MainWindow::MainWindow(QWidget *parent, quint16 port, const QHostAddress &listen,
                       const QList<Subnet> &allowed)
    // The simulator underneath keeps the keyboard: many pause, or let go of
    // the mouse, once they lose the focus, and the panel takes no keys at
    // all. On X11 WindowDoesNotAcceptFocus clears the input hint, so neither
    // showing the panel nor clicking it moves the focus. The flags are given
    // here, not set later: each later change of flags styles every child
    // widget again.
    : QMainWindow(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , ui(new Ui::MainWindow)
{
    surface = new MouseCtrl(this);
    connect(surface, &MouseCtrl::closeWindow, this, &MainWindow::closeWindow);
    connect(surface, &MouseCtrl::reduceWindow, this, &MainWindow::reduceWindow);
    connect(surface, &MouseCtrl::startMove, this, &MainWindow::startMove);
    connect(surface, &MouseCtrl::stopMove, this, &MainWindow::stopMove);
    connect(surface, &MouseCtrl::mouseMovedTo, this, &MainWindow::mouseMovedTo);

    controller = new Controller(this);
    connect(surface, &MouseCtrl::frequencyUp, controller, &Controller::frequencyUp);
    connect(surface, &MouseCtrl::frequencyDown, controller, &Controller::frequencyDown);

    {
        // All the artwork is PNG, and Qt reads PNG itself. Yet the style
        // sheet reads its image with format detection on, and Qt then loads
        // every image plugin (gif, ico, jpeg… and their libraries) only to
        // hear that none reads PNG. With no plugin folders while it is read,
        // Qt finds no plugins and reads it at once; the folders are back
        // before anything else can look for a plugin. The indicators read
        // their images as PNG without detection, which loads no plugin.
        const QStringList pluginFolders = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths({});
        setStyleSheet(QStringLiteral("MainWindow {background-image: url(:/images/panel.png);}"));
        QCoreApplication::setLibraryPaths(pluginFolders);
    }
    // The indicators decode each image the first time they show it. At start
    // that is about six of the sixteen (the blank digit, the stored
    // frequency's digits, unlit and red), each some 40,000 instructions of
    // reader and libpng set-up for a few dozen pixels.
    const int digitX[5] = {60, 69, 78, 93, 101};
    for (int id = 0; id < 5; ++id) {
        digits[id] = new OneFreqDigitViewer(this, id, digitX[id], 25);
        digits[id]->setObjectName(QStringLiteral("digit%1").arg(id));
        connect(controller, &Controller::updateFreqDigit, digits[id], &OneFreqDigitViewer::updateFreqDigit);
    }

    const int ledY[3] = {9, 25, 41};
    for (int id = 0; id < 3; ++id) {
        leds[id] = new LedViewer(this, id, 8, ledY[id]);
        leds[id]->setObjectName(QStringLiteral("led%1").arg(id));
        connect(controller, &Controller::setLedColor, leds[id], &LedViewer::setColor);
    }

    const StoredSettings stored = store.readAll();
    const PanelSettings &saved = stored.panel;
    controls = stored.controls;
    windowSettings = stored.window;
    rememberedPosition = saved.position;
    move(rememberedPosition);

    controller->setFrequencyIndexes(saved.frequencyIndexes[0], saved.frequencyIndexes[1]);
    controller->refreshDisplay();

    server = new TcpServer(this, port);
    // The server only asks; what a line of the link looks like is the
    // panel's to say.
    server->setOpeningJudge([](const char *bytes, qint64 count) {
        switch (LinkGrammar::opening(bytes, count)) {
        case LinkGrammar::Speaks:
            return TcpServer::OpeningSpeaks;
        case LinkGrammar::Foreign:
            return TcpServer::OpeningForeign;
        case LinkGrammar::Undecided:
            break;
        }
        return TcpServer::OpeningUndecided;
    });
    connect(server, &TcpServer::luaConnected, controller, &Controller::luaConnected);
    connect(server, &TcpServer::luaDisconnected, controller, &Controller::luaDisconnected);
    connect(server, &TcpServer::dataReceived, controller, &Controller::dataReceived);
    connect(controller, &Controller::sendDataToLUA, server, &TcpServer::sendDataToClient);
    connect(controller, &Controller::linkDescribed, this, &MainWindow::describeLink);
    connect(server, &TcpServer::listeningChanged, this, &MainWindow::updateLinkToolTip);
    server->serveNetwork(listen, allowed);
    linkDescription = QStringLiteral("No script linked");
    updateLinkToolTip();

    ui->setupUi(this);
    surface->setObjectName(QStringLiteral("surface"));
    setCentralWidget(surface);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows tooltips over the active window only, and the panel never is
    // one: the LUA LED's tooltip is where the link says what is wrong.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    placedByCompositor = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (placedByCompositor) {
        qCInfo(lcWindow, "Lantrel: on Wayland the compositor decides where the panel goes and whether it stays "
                         "on top; the panel asks for both, and its top strip still drags it");
    } else {
        placeOnScreen();
        // Simulators switch the resolution when they go full screen, and
        // monitors come and go: the panel follows, so it can always be
        // grabbed, and goes back to its place when that is visible again.
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (QScreen *screen : screens)
            followScreen(screen);
        connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            followScreen(screen);
            placeOnScreen();
        });
        connect(qApp, &QGuiApplication::screenRemoved, this, &MainWindow::placeOnScreen, Qt::QueuedConnection);
    }

    setUpHardwareControls();
    watchSettingsFile();
    fullScreenFollower = new FullScreenFollower(this);
    connect(fullScreenFollower, &FullScreenFollower::restored, this, &MainWindow::broughtToFront);

    saveTimer = new QTimer(this);
    saveTimer->setSingleShot(true);
    saveTimer->setInterval(SaveDelayMs);
    connect(saveTimer, &QTimer::timeout, this, &MainWindow::saveSettings);
    connect(surface, &MouseCtrl::frequencyUp, this, &MainWindow::scheduleSave);
    connect(surface, &MouseCtrl::frequencyDown, this, &MainWindow::scheduleSave);
    connect(surface, &MouseCtrl::stopMove, this, &MainWindow::scheduleSave);
}

MainWindow::~MainWindow()
{
    // The writer, destroyed after this body, waits for this last write.
    writer.save(currentSettings());
    delete ui;
}

PanelSettings MainWindow::currentSettings() const
{
    PanelSettings current;
    current.position = rememberedPosition;
    current.frequencyIndexes[0] = controller->frequencyIndex(0);
    current.frequencyIndexes[1] = controller->frequencyIndex(1);
    return current;
}

// Not restarted by later changes: a pilot who keeps clicking still gets
// the settings written every half second.
void MainWindow::scheduleSave()
{
    if (!saveTimer->isActive())
        saveTimer->start();
}

void MainWindow::saveSettings()
{
    writer.save(currentSettings());
}

void MainWindow::writeSettingsNow()
{
    saveTimer->stop();
    writer.save(currentSettings());
    writer.waitUntilWritten();
}

// Keys and game controllers bound in the settings' [Controls] section do
// what a click on their knob does, while the simulator keeps the focus.
void MainWindow::setUpHardwareControls()
{
    delete hardwareControls;
    hardwareControls = new QObject(this);
    const Bindings bindings = Bindings::from(controls);
    for (const QString &problem : bindings.problems)
        qCWarning(lcWindow).noquote() << "Lantrel: hardware controls:" << problem;
    if (!bindings.keys.isEmpty()) {
        auto *keys = new GlobalKeys(hardwareControls);
        if (keys->isAvailable()) {
            const QStringList problems = keys->bind(bindings.keys);
            for (const QString &problem : problems)
                qCWarning(lcWindow).noquote() << "Lantrel: hardware controls:" << problem;
            turnKnobsWith(keys);
        } else {
            qCWarning(lcWindow, "Lantrel: hardware controls: bound keys work on X11 (XWayland included) only; native "
                                "Wayland has no global keys, so they do nothing here");
        }
    }
#ifdef LANTREL_HAVE_SDL2
    if (!bindings.controllers.isEmpty()) {
        if (auto *controllers = GameControllerModule::reading(bindings.controllers, hardwareControls)) {
            connect(controllers, &GameControllerModule::message, this,
                    [](const QString &text) { qCInfo(lcWindow).noquote() << "Lantrel: hardware controls:" << text; });
            turnKnobsWith(controllers);
        }
    }
#else
    if (!bindings.controllers.isEmpty())
        qCWarning(lcWindow, "Lantrel: hardware controls: this build reads no game controllers (built without SDL 2)");
#endif
}

void MainWindow::openControlsDialog()
{
    // A dialog just closed is deleted later: one asked for meanwhile is a
    // new one, not the one going away.
    if (controlsDialog && controlsDialog->isVisible()) {
        controlsDialog->raise();
        controlsDialog->activateWindow();
        return;
    }
    auto *dialog = new ControlsDialog(Bindings::from(controls), this, server->serverPort());
    dialog->setKeepsPlace(windowSettings.locked);
    dialog->setNetworkChoice(simulatorChoice.describe());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const ControlsSection shownControls = dialog->controls();
    const bool shownLock = windowSettings.locked;
    connect(dialog, &QDialog::accepted, this, [this, dialog, shownControls, shownLock] {
        // Only what the pilot changed in the dialog is written, by the
        // writer, as every change of the file is: a section edited by hand
        // meanwhile keeps the edit. The log says so if the disk will not
        // take them.
        if (dialog->controls() != shownControls) {
            controls = dialog->controls();
            writer.saveControls(controls);
        }
        if (dialog->keepsPlace() != shownLock) {
            windowSettings.locked = dialog->keepsPlace();
            writer.saveWindow(windowSettings);
        }
        qCInfo(lcWindow, "Lantrel: hardware controls: the new bindings are saved and apply now");
        setUpHardwareControls();
    });
    controlsDialog = dialog;
    // Beside the panel, as the exit question: the panel stays on top, and
    // over its knobs the dialog would be half hidden.
    if (const QScreen *here = screen())
        dialog->move(placeBeside(frameGeometry(), dialog->sizeHint().expandedTo(dialog->size())
                                                      + QSize(0, TitleBarAllowance),
                                 here->availableGeometry()));
    qCInfo(lcWindow, "Lantrel: hardware controls: the dialog is open");
    // The pilot asked for it (a second launch, the desktop action): it takes
    // the keyboard, the panel still never does.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Only the bindings that hold an entry, in the order of their keys: the
// file leaves an action without one out, the dialog lists it empty.
static ControlsSection boundOnly(ControlsSection section)
{
    section.erase(std::remove_if(section.begin(), section.end(), [](const auto &entry) { return entry.second.isEmpty(); }),
                  section.end());
    std::sort(section.begin(), section.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return section;
}

// A pilot may edit the settings file by hand while the panel runs. The
// sections the panel does not own, [Controls] and [Window], are read again
// when the file changes and apply at once; the panel's own keys are merged
// into the file as it is at each write. So nothing typed by hand is
// overwritten, and the dialog opens on what the file says. A write
// replaces the file (the panel's, and most editors'), which ends a watch on
// it: its folder is watched as well, and the file again once it is back.
// The registry on Windows has no such file.
void MainWindow::watchSettingsFile()
{
#ifndef Q_OS_WIN
    settingsWatcher = new QFileSystemWatcher(this);
    const QString file = store.fileName();
    QDir().mkpath(QFileInfo(file).absolutePath());
    settingsWatcher->addPath(QFileInfo(file).absolutePath());
    if (QFileInfo::exists(file))
        settingsWatcher->addPath(file);
    // A write makes and renames a temporary file and a lock beside it: one
    // reading once they are done.
    handEditSettle = new QTimer(this);
    handEditSettle->setSingleShot(true);
    handEditSettle->setInterval(100);
    connect(handEditSettle, &QTimer::timeout, this, &MainWindow::readHandEdits);
    connect(settingsWatcher, &QFileSystemWatcher::fileChanged, handEditSettle, qOverload<>(&QTimer::start));
    connect(settingsWatcher, &QFileSystemWatcher::directoryChanged, handEditSettle, qOverload<>(&QTimer::start));
#endif
}

void MainWindow::readHandEdits()
{
    // While the panel's own change is on its way to the disk (a slow one
    // takes seconds), the file holds what was there before it, which is no
    // hand edit: read once the writer is done, as its write changes the
    // file again anyway.
    if (writer.isBusy()) {
        handEditSettle->start();
        return;
    }
    const QString file = store.fileName();
    if (QFileInfo(file).isFile() && !settingsWatcher->files().contains(file))
        settingsWatcher->addPath(file);
    const StoredSettings stored = store.readAll();
    const bool controlsChanged = boundOnly(stored.controls) != boundOnly(controls);
    if (!controlsChanged && stored.window.locked == windowSettings.locked)
        return;
    qCInfo(lcWindow).noquote() << "Lantrel: the settings file" << file
                               << "was changed by hand: its [Controls] and [Window] apply now";
    controls = stored.controls;
    windowSettings = stored.window;
    if (controlsChanged)
        setUpHardwareControls();
}

// Wired as the mouse surface's knobs are: the step, then the save.
void MainWindow::turnKnobsWith(KnobSource *source)
{
    connect(source, &KnobSource::frequencyUp, controller, &Controller::frequencyUp);
    connect(source, &KnobSource::frequencyDown, controller, &Controller::frequencyDown);
    connect(source, &KnobSource::frequencyUp, this, &MainWindow::scheduleSave);
    connect(source, &KnobSource::frequencyDown, this, &MainWindow::scheduleSave);
}

void MainWindow::followScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &MainWindow::placeOnScreen);
    connect(screen, &QScreen::availableGeometryChanged, this, &MainWindow::placeOnScreen);
}

// A frameless panel partly off the screen (a monitor that is gone, a lower
// resolution) could not be grabbed again. It is shown wholly on the screen
// that holds most of its stored place, but the stored place stays the
// remembered one: the panel returns there once it is visible again.
void MainWindow::placeOnScreen()
{
    if (moving)
        return;
    // The primary screen first: it takes a panel that no screen shows.
    QList<QRect> areas;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        areas << screen->availableGeometry();
    const QPoint place = placeOnScreens(rememberedPosition, size(), areas);
    if (place != pos())
        move(place);
}

void MainWindow::setLinkNote(const QString &note)
{
    linkNote = note;
    updateLinkToolTip();
}

void MainWindow::linkSimulators(const SimulatorChoice &choice)
{
    simulatorChoice = choice;
    delete simulators;
    simulators = nullptr;
    if (choice.kind == SimulatorChoice::Script)
        return;
    simulators = new SimulatorLinks(choice, this);
    connect(simulators, &SimulatorLink::linked, controller, &Controller::simulatorLinked);
    connect(simulators, &SimulatorLink::unlinked, controller, &Controller::simulatorUnlinked);
    connect(simulators, &SimulatorLink::aircraftKnown, controller, &Controller::aircraftKnown);
    connect(simulators, &SimulatorLink::localizerChanged, controller, &Controller::localizerChanged);
    connect(simulators, &SimulatorLink::glideslopeChanged, controller, &Controller::glideslopeChanged);
    connect(controller, &Controller::frequencySelected, simulators, &SimulatorLink::tune);
    simulators->tune(controller->selectedFrequency());
    simulators->start();
}

void MainWindow::describeLink(const QString &text)
{
    linkDescription = text;
    updateLinkToolTip();
}

// A port held by another program says more than any script state: the
// panel cannot be linked at all until it is free.
void MainWindow::updateLinkToolTip()
{
    if (!server->isListening()) {
        leds[0]->setToolTip(QStringLiteral("port %1 is held by another program; retrying").arg(server->serverPort()));
        return;
    }
    QString text = linkDescription;
    const QHostAddress peer = server->peerAddress();
    if (!peer.isNull() && !peer.isLoopback())
        text += QStringLiteral(" (from %1)").arg(peer.toString());
    const QHostAddress network = server->networkAddress();
    if (!network.isNull() && !network.isLoopback() && !server->isServingNetwork()) {
        if (server->networkError() == QAbstractSocket::AddressInUseError)
            text += QStringLiteral("; port %1 on %2 is held by another program; retrying")
                        .arg(server->serverPort())
                        .arg(network.toString());
        else
            text += QStringLiteral("; %1 is not on this computer yet; retrying").arg(network.toString());
    }
    if (!linkNote.isEmpty())
        text += QStringLiteral("; ") + linkNote;
    leds[0]->setToolTip(text);
}

// Raised, never activated: the simulator keeps the focus. broughtToFront()
// says whether the window manager showed it.
void MainWindow::bringToFront()
{
    fullScreenFollower->restore();
    raise();
}

void MainWindow::closeWindow()
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Lantrel"));
    box.setText(QStringLiteral("Do you really want to exit ?"));
    box.setStandardButtons(QMessageBox::Yes);
    box.addButton(QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    // Where the panel, always on top, hides none of it; the window
    // manager's frame is not known before it is shown, so room is left for
    // a title bar.
    const QSize framed = box.sizeHint() + QSize(0, TitleBarAllowance);
    if (const QScreen *here = screen())
        box.move(placeBeside(frameGeometry(), framed, here->availableGeometry()));
    if (box.exec() == QMessageBox::Yes)
        QCoreApplication::exit(0);
}

void MainWindow::reduceWindow()
{
    fullScreenFollower->setMinimized(true);
    setWindowState(Qt::WindowMinimized);
}

void MainWindow::startMove()
{
    if (windowSettings.locked)
        return;
    if (placedByCompositor) {
        // Wayland lets no client move itself: the compositor moves the panel
        // and never says where to, so the stored position stays as it was.
        emit systemMoveRequested();
        if (QWindow *window = windowHandle())
            window->startSystemMove();
        return;
    }
    moving = true;
    // Where the frame is, as move() takes it: a window manager that frames
    // even this frameless panel (twm) puts the client a title bar lower,
    // and a drag by the client's place would run away by that much on
    // every motion.
    geometrySnapshot = frameGeometry();
    // The pointer where the surface saw it, not where it is now: a panel
    // slowed down by the simulator reads its events late, and the pointer
    // has moved on by then. The drag would lose that distance.
    cursorSnapshot = reportedPointer.value_or(QCursor::pos());
}

void MainWindow::stopMove()
{
    moving = false;
}

void MainWindow::mouseMovedTo(int xPos, int yPos)
{
    reportedPointer = QPoint(xPos, yPos);
    if (!moving)
        return;
    rememberedPosition = QPoint(xPos + geometrySnapshot.left() - cursorSnapshot.x(),
                                yPos + geometrySnapshot.top() - cursorSnapshot.y());
    move(rememberedPosition);
    geometrySnapshot = frameGeometry();
    cursorSnapshot = *reportedPointer;
}
