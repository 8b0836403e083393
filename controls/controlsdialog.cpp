/*
 * Lets the pilot see, add and remove the keys and controller inputs that turn the two knobs, and
 * hands the edited set back as settings entries. The tree itself is the model: its top rows are
 * the actions, the rows beneath them the bindings, and each row keeps its settings text in
 * Qt::UserRole beside the words shown. Add… starts a capture, which the next usable key press or
 * controller input ends; both routes go through addBinding(), which acts on the selected action.
 * Nothing here writes the settings: controls() and keepsPlace() read the widgets when asked.
 */
#include "controlsdialog.h"

#include "gamecontrollermodule.h"
#include "globalkeys.h"
#include "simulatorsbox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Holding Ctrl on the way to Ctrl+F9 arrives as a key press of its own. The capture passes over
// these keys and goes on waiting; otherwise it would end on Ctrl before F9 came.
bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_unknown;
}

// A binding as the pilot says it: "Ctrl+Shift+F9", "button 3 of a game
// controller", not the file's "key:Ctrl+Shift+F9".
QString pilotsWords(const QString &binding)
{
    // Cut off by length rather than split at colons, since a key's own text may hold a colon.
    if (binding.startsWith(QLatin1String("key:")))
        return QKeySequence::fromString(binding.mid(4), QKeySequence::PortableText).toString(QKeySequence::NativeText);
    // "hat:<GUID>:0:up" splits into four parts, of which 2 and 3 give "hat 0 up of a game
    // controller"; the GUID is not shown. value() gives an empty string for a part that is absent,
    // so a short text does no harm.
    const QStringList parts = binding.split(QLatin1Char(':'));
    const QString kind = parts.value(0);
    if (kind == QLatin1String("button"))
        return ControlsDialog::tr("button %1 of a game controller").arg(parts.value(2));
    if (kind == QLatin1String("hat"))
        return ControlsDialog::tr("hat %1 %2 of a game controller").arg(parts.value(2), parts.value(3));
    if (kind == QLatin1String("axis")) {
        return ControlsDialog::tr("axis %1 pushed %2 on a game controller")
            .arg(parts.value(2),
                 parts.value(3) == QLatin1String("+") ? ControlsDialog::tr("up") : ControlsDialog::tr("down"));
    }
    // Text of no known kind is shown as it stands.
    return binding;
}

// "Right knob up" as said after "turns the": "right knob up".
QString actionWords(const QTreeWidgetItem *action)
{
    const QString title = action ? action->text(0) : QString();
    // An empty title is returned as it is, because at(0) needs at least one character. No action
    // at all takes the same way out.
    return title.isEmpty() ? title : title.at(0).toLower() + title.mid(1);
}

} // namespace

// The order matters: the action rows and the prompt must exist before the bindings are loaded,
// because addBinding() hangs rows under the selected action and writes to the prompt.
ControlsDialog::ControlsDialog(const Bindings &bindings, QWidget *parent, quint16 port)
    : QDialog(parent)
{
    setWindowTitle(tr("Lantrel: settings"));
    tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    tree->setColumnCount(2);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->setRootIsDecorated(false);
    // Stops only the user from folding rows; expandItem() in addBinding() still works.
    tree->setItemsExpandable(false);
    for (const KnobAction action : knobActions) {
        auto *item = new QTreeWidgetItem(tree, {actionTitle(action)});
        // The settings key, which selectAction() compares and controls() returns; the title in
        // column 0 is for reading only.
        item->setData(0, Qt::UserRole, actionKey(action));
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
    }
    tree->expandAll();
    prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);
    // Room for three lines whatever it says, so that a message that wraps
    // never moves "Add…" from under the pointer.
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    prompt->setFixedHeight(prompt->fontMetrics().lineSpacing() * 3);
    // Loading takes the same path as a capture, so an input listed under two actions ends up under
    // the later one alone.
    for (const KeyBinding &key : bindings.keys) {
        selectAction(key.action);
        addBinding(QStringLiteral("key:") + key.keys.toString(QKeySequence::PortableText));
    }
    for (const GameControllerBinding &controller : bindings.controllers) {
        selectAction(controller.action);
        addBinding(controller.toString());
    }
    tree->setCurrentItem(tree->topLevelItem(0));
    // Drops what addBinding() said about the last binding loaded.
    prompt->clear();

    addButton = new QPushButton(tr("Add…"), this);
    removeButton = new QPushButton(tr("Remove"), this);
    connect(addButton, &QPushButton::clicked, this, &ControlsDialog::startCapture);
    connect(removeButton, &QPushButton::clicked, this, &ControlsDialog::removeSelected);
    auto *where = new QLabel(this);
    where->setWordWrap(true);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        where->setText(tr("Bound keys work on X11 (XWayland included) only: native Wayland has no global keys, "
                          "so here they do nothing. Game controllers work everywhere."));
    else
        where->setText(tr("Keys are taken from every program while the panel runs, the simulator included."));

    // For a panel placed once on a cockpit screen, where a brush of the top
    // strip would otherwise move it.
    keepPlace = new QCheckBox(tr("&Keep the panel where it is"), this);
    keepPlace->setObjectName(QStringLiteral("keepPlace"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // Reachable from the keyboard, which this dialog is mostly used with;
    // not every platform theme gives the standard button a mnemonic.
    buttons->button(QDialogButtonBox::Save)->setText(tr("&Save"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Return and Escape go to the capture while it runs, not to these.
    for (QAbstractButton *button : buttons->buttons()) {
        if (auto *push = qobject_cast<QPushButton *>(button))
            push->setAutoDefault(false);
    }

    auto *row = new QHBoxLayout;
    row->addWidget(addButton);
    row->addWidget(removeButton);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tree);
    layout->addLayout(row);
    layout->addWidget(prompt);
    layout->addWidget(where);
    layout->addWidget(keepPlace);
    layout->addWidget(new SimulatorsBox(port, this));
    layout->addWidget(buttons);
    resize(520, 360);
}

// Gives one entry per action, in the order of knobActions. An action without bindings still
// appears, with an empty list.
ControlsSection ControlsDialog::controls() const
{
    ControlsSection result;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *action = tree->topLevelItem(i);
        QStringList entries;
        for (int j = 0; j < action->childCount(); ++j)
            entries << action->child(j)->data(0, Qt::UserRole).toString();
        result << qMakePair(action->data(0, Qt::UserRole).toString().toLatin1(), entries);
    }
    return result;
}

void ControlsDialog::selectAction(KnobAction action)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == actionKey(action))
            tree->setCurrentItem(tree->topLevelItem(i));
    }
}

// The action of the current row, whether that row is the action or one of its bindings. One step
// up is enough, as the tree is two levels deep. Null when no row is current.
QTreeWidgetItem *ControlsDialog::selectedAction() const
{
    QTreeWidgetItem *item = tree->currentItem();
    if (item && item->parent())
        item = item->parent();
    return item;
}

void ControlsDialog::startCapture()
{
    capturing = true;
    addButton->setEnabled(false);
#ifdef LANTREL_HAVE_SDL2
    const QString what = tr("a key combination, or a controller's button, hat or axis,");
#else
    const QString what = tr("a key combination");
#endif
    prompt->setText(tr("Press %1 to turn the %2 (Escape: nothing).").arg(what, actionWords(selectedAction())));
#ifdef LANTREL_HAVE_SDL2
    // Made at the first capture and then kept as the dialog's child. If none could be made, keys
    // can still be captured, and the next Add… tries again.
    if (!controllerCapture) {
        controllerCapture = GameControllerModule::capturingEvery(this);
        if (controllerCapture) {
            connect(controllerCapture, &GameControllerModule::captured, this, [this](const QString &binding) {
                // The listener outlives each capture, so presses made between captures reach this
                // too and must bind nothing.
                if (!capturing)
                    return;
                addBinding(binding);
                stopCapture();
            });
        }
    }
#endif
    setFocus();
    // Brings every key to keyPressEvent(), whichever child had the focus; stopCapture() must
    // release it again.
    grabKeyboard();
}

// Leaves the prompt alone, so the outcome of the capture stays readable.
void ControlsDialog::stopCapture()
{
    capturing = false;
    releaseKeyboard();
    addButton->setEnabled(true);
}

void ControlsDialog::keyPressEvent(QKeyEvent *event)
{
    if (!capturing) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    if (isModifier(event->key()))
        return;
    // Escape alone cancels the capture and leaves the dialog open. With a modifier, as in
    // Ctrl+Escape, it goes on as a combination to bind.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        prompt->clear();
        stopCapture();
        return;
    }
    const QKeySequence keys(int(event->modifiers() & ~Qt::KeypadModifier) | event->key()
                            | (event->modifiers() & Qt::KeypadModifier ? int(Qt::KeypadModifier) : 0));
    // An empty answer means the keys may be bound. A refusal ends the capture as well, so another
    // try starts with Add….
    const QString problem = bareKeyProblem(keys);
    if (!problem.isEmpty())
        prompt->setText(tr("%1 is not bound: %2.").arg(keys.toString(QKeySequence::NativeText), problem));
    else
        addBinding(QStringLiteral("key:") + keys.toString(QKeySequence::PortableText));
    stopCapture();
}

// Adds a binding, given as its settings text, to the selected action; without one it does nothing.
// Every row is made here, which keeps each text at most once in the whole tree.
void ControlsDialog::addBinding(const QString &text)
{
    QTreeWidgetItem *action = selectedAction();
    if (!action)
        return;
    // One input turns one knob one way: bound elsewhere already, it moves
    // here, and the pilot is told where from.
    QString movedFrom;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *other = tree->topLevelItem(i);
        for (int j = 0; j < other->childCount(); ++j) {
            // The full settings text is compared, GUID included, so button 3 on controllers with
            // different GUIDs counts as two inputs.
            if (other->child(j)->data(0, Qt::UserRole).toString() != text)
                continue;
            if (other == action) {
                prompt->setText(tr("%1 already turns the %2.").arg(pilotsWords(text), actionWords(action)));
                return;
            }
            movedFrom = actionWords(other);
            // Deleting the row also takes it out of its parent and shifts the later ones up; the
            // loop stops here, as the text cannot occur again.
            delete other->child(j);
            break;
        }
    }
    auto *item = new QTreeWidgetItem(action, {QStringLiteral("    ") + pilotsWords(text)});
    item->setData(0, Qt::UserRole, text);
    // False while the constructor loads the bindings, so only combinations added in the open
    // dialog are tried.
    if (isVisible() && text.startsWith(QLatin1String("key:"))) {
        // Tried at once, so the pilot hears now of a combination another
        // program holds, not when the panel next starts.
        GlobalKeys probe;
        if (probe.isAvailable()) {
            // The probe needs some action to go with the keys; only the list of problems is looked
            // at.
            const KnobAction unused = KnobAction::LeftKnobUp;
            const QStringList problems =
                probe.bind({{unused, QKeySequence::fromString(text.mid(4), QKeySequence::PortableText)}});
            // Only a remark in the second column: the binding stays in the tree and controls()
            // still returns it.
            if (!problems.isEmpty())
                item->setText(1, tr("taken by another program"));
        }
    }
    if (movedFrom.isEmpty()) {
        prompt->setText(tr("%1 now turns the %2.").arg(pilotsWords(text), actionWords(action)));
    } else {
        prompt->setText(tr("%1 turned the %2; now it turns the %3.")
                            .arg(pilotsWords(text), movedFrom, actionWords(action)));
    }
    // expandAll() ran before there were any bindings, so the action is opened here to show the new
    // row.
    tree->expandItem(action);
}

void ControlsDialog::removeSelected()
{
    // Only bindings can be removed; an action's row has no parent and stays.
    QTreeWidgetItem *item = tree->currentItem();
    if (!item || !item->parent())
        return;
    QTreeWidgetItem *action = item->parent();
    delete item;
    // With the action selected, a following Add… binds to the same one.
    tree->setCurrentItem(action);
}

bool ControlsDialog::keepsPlace() const
{
    return keepPlace->isChecked();
}

void ControlsDialog::setNetworkChoice(const QString &text)
{
    if (auto *box = findChild<SimulatorsBox *>())
        box->setNetworkChoice(text);
}

void ControlsDialog::setKeepsPlace(bool keep)
{
    keepPlace->setChecked(keep);
}
