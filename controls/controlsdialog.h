#ifndef CONTROLSDIALOG_H
#define CONTROLSDIALOG_H

#include "bindings.h"

#include <QDialog>
#include <QPair>

class GameControllerModule;
class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The panel's settings: the hardware controls, each knob action with its
// bindings, "Add…" to bind the next key combination pressed (or, with SDL 2,
// the next controller button, hat direction or axis pushed past half way),
// "Remove"; and whether the panel keeps its place. It edits; saving is the
// caller's.
class ControlsDialog : public QDialog
{
    Q_OBJECT

public:
    // port: the panel's, for the simulators' hook-ups.
    explicit ControlsDialog(const Bindings &bindings, QWidget *parent = nullptr, quint16 port = 10300);

    // Each action's settings key and its bindings as the file keeps them.
    ControlsSection controls() const;
    // "Keep the panel where it is": the top strip drags nothing.
    bool keepsPlace() const;
    void setKeepsPlace(bool keep);
    // What the Simulators part says of the simulators the panel finds
    // through their own network interfaces.
    void setNetworkChoice(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void startCapture();
    void stopCapture();
    void addBinding(const QString &text);
    void removeSelected();
    void selectAction(KnobAction action);
    QTreeWidgetItem *selectedAction() const;

    QTreeWidget *tree = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *removeButton = nullptr;
    QLabel *prompt = nullptr;
    QCheckBox *keepPlace = nullptr;
    GameControllerModule *controllerCapture = nullptr;
    bool capturing = false;
};

#endif // CONTROLSDIALOG_H
