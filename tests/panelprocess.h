#ifndef PANELPROCESS_H
#define PANELPROCESS_H

#include "controller.h"
#include "ledviewer.h"
#include "realpanel.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QtTest>

namespace PanelLayout {
const QPoint digitPositions[5] = {{60, 25}, {69, 25}, {78, 25}, {93, 25}, {101, 25}};
const QPoint ledPositions[3] = {{8, 9}, {8, 25}, {8, 41}};
}

inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

inline QString xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

// The first mapped window whose name matches the pattern, or nothing.
inline QString visibleWindow(const QString &namePattern)
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern})
        .section(QLatin1Char('\n'), 0, 0);
}

// A window's place on the screen and its size, as X has them: the
// client's own corner, below any frame a window manager puts around it
// (xdotool counts a reparenting manager's frame offset twice).
inline QRect windowGeometry(const QString &window)
{
    const QString info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto field = [&info](const char *name) {
        const QRegularExpression pattern(QStringLiteral("^\\s*%1:\\s*(-?\\d+)$").arg(QLatin1String(name)),
                                         QRegularExpression::MultilineOption);
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// The real lantrel program in a real X window. Tests drive it with the real
// pointer (XTEST through xdotool) and look at it through grabs of the
// screen.
class PanelProcess : public RealPanel
{
public:
    PanelProcess()
        : RealPanel(TestsDisplay)
    {
    }

    void seed(const QPoint &position, int index1, int index2)
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("xWindowPos"), position.x());
        settings.setValue(QStringLiteral("yWindowPos"), position.y());
        settings.setValue(QStringLiteral("frequencyIndexPartId1"), index1);
        settings.setValue(QStringLiteral("frequencyIndexPartId2"), index2);
    }

    // Starts the panel and waits until its first paint is on the screen: the
    // middle LED is red until a script reports a status.
    bool runUntilShown()
    {
        QStringList arguments = extraArguments;
        if (scale != 1 && !scaledByDesktop)
            arguments << QStringLiteral("--scale") << QString::number(scale);
        run(arguments);
        // A loaded machine (the sanitizer build beside two others) has
        // taken over 15 s to start the panel: these wait for conditions,
        // and say which did not come.
        const bool mapped = QTest::qWaitFor(
            [this] {
                window = visibleWindow(QStringLiteral("^MainWindow$"));
                return !window.isEmpty() || state() == QProcess::NotRunning;
            },
            StartMs);
        if (!mapped || window.isEmpty()) {
            qWarning("the panel's window was not mapped within %d s (the panel %s)", StartMs / 1000,
                     state() == QProcess::NotRunning ? "exited" : "runs");
            return false;
        }
        if (!QTest::qWaitFor([this] { return showsLed(1, LedRed); }, StartMs)) {
            qWarning("the panel's window %s is mapped at %d,%d, but its middle LED is not seen in a grab of the screen",
                     qPrintable(window), geometry().x(), geometry().y());
            return false;
        }
        // The pointer enters the panel once, over the display where a press
        // does nothing, before a test presses anything: a press that arrives
        // with the very first pointer event can get lost on a freshly mapped
        // window. From outside it, so that it truly moves: the last test's
        // panel stood at the same place, and the pointer may be there still.
        const QPoint display = geometry().topLeft() + QPoint(80, 30) * scale;
        const QPoint outside = geometry().topLeft() - QPoint(1, 1);
        xdotool({QStringLiteral("mousemove"), QString::number(qMax(0, outside.x())), QString::number(qMax(0, outside.y()))});
        xdotool({QStringLiteral("mousemove"), QString::number(display.x()), QString::number(display.y())});
        return true;
    }

    QRect geometry() const { return windowGeometry(window); }

    QImage grab() const
    {
        const QPoint topLeft = geometry().topLeft();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, topLeft.x(), topLeft.y(), 133 * scale, 83 * scale)
            .toImage();
    }

    bool showsLed(int led, int color) const
    {
        return showsImage(grab(), PanelLayout::ledPositions[led] * scale, ledImage(color));
    }

    // The LED's image as the panel shows it at this process's scale.
    QImage ledImage(int color) const
    {
        if (scale == 1)
            return LedViewer::colorImage(color);
        const char *const names[] = {"redLed", "orangeLed", "blueLed", "greenLed"};
        return QImage(QStringLiteral(":/images/%1@%2x.png").arg(QLatin1String(names[color])).arg(scale));
    }

    // Clicks a point of the panel, in panel coordinates, with the real pointer.
    void click(const QPoint &at, int button = 1) const
    {
        const QPoint global = geometry().topLeft() + at * scale;
        xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
        xdotool({QStringLiteral("click"), QString::number(button)});
    }

    static constexpr int StartMs = 30000;

    QString window;
    // Device pixels per panel pixel: the panel's --scale, or the desktop's
    // own scale when scaledByDesktop.
    int scale = 1;
    bool scaledByDesktop = false;
    // Given to the panel after its port.
    QStringList extraArguments;
};

#endif // PANELPROCESS_H
