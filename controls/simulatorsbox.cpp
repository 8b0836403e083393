#include "simulatorsbox.h"

#include "hookup.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SimulatorsBox::SimulatorsBox(quint16 port, QWidget *parent)
    : QGroupBox(tr("Simulators"), parent)
    , port(port)
{
    setObjectName(QStringLiteral("simulators"));
    auto *layout = new QVBoxLayout(this);
    network = new QLabel(this);
    network->setObjectName(QStringLiteral("simulatorsNetwork"));
    network->setWordWrap(true);
    network->hide();
    layout->addWidget(network);
    rows = new QGridLayout;
    layout->addLayout(rows);
    outcome = new QLabel(this);
    outcome->setObjectName(QStringLiteral("simulatorsOutcome"));
    outcome->setWordWrap(true);
    layout->addWidget(outcome);
    refresh();
}

void SimulatorsBox::setNetworkChoice(const QString &text)
{
    network->setText(text);
    network->setVisible(!text.isEmpty());
}

void SimulatorsBox::refresh()
{
    // The button clicked is among them, still in its clicked signal: the
    // rows go once control is back in the event loop.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    int row = 0;
    for (const Simulator simulator : {Simulator::XPlane, Simulator::Dcs}) {
        for (const QString &folder : HookUp::usualFolders(simulator)) {
            const bool installed = HookUp(simulator, folder).isInstalled();
            auto *name = new QLabel(tr("%1 in %2: %3")
                                        .arg(HookUp::title(simulator), QDir::toNativeSeparators(folder),
                                             installed ? tr("hooked up") : tr("not hooked up")),
                                    this);
            name->setWordWrap(true);
            auto *button = new QPushButton(installed ? tr("Remove") : tr("Install"), this);
            button->setObjectName(folder);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, simulator, folder, installed] {
                HookUp hookUp(simulator, folder);
                const bool done = installed ? hookUp.remove() : hookUp.install(port);
                outcome->setText((done ? QString() : tr("Not done: ")) + hookUp.said().join(QLatin1Char(' ')));
                refresh();
            });
            rows->addWidget(name, row, 0);
            rows->addWidget(button, row, 1);
            ++row;
        }
    }
    if (row == 0) {
        auto *none = new QLabel(tr("No X-Plane or DCS World was found in the usual places. "
                                   "lantrel --hook-up xplane|dcs FOLDER installs into another folder."),
                                this);
        none->setWordWrap(true);
        rows->addWidget(none, 0, 0);
    }
}
