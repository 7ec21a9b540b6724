// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmtool.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include <utility>

#include "accessibility.h"
#include "frmpref.h"
#include "look.h"
#include "panel3d.h"
#include "pictures.h"
#include "playerstrip.h"
#include "programkeys.h"
#include "session/program.h"

namespace {

using velmora::ToolButton;
using velmora::ui::px;
using velmora::ui::twipsRect;
namespace pictures = velmora::ui::pictures;

// Lays out the tool bar window and turns clicks, shortcuts and dropped files into calls on the
// program or on the callbacks in commands_. In the other direction, setButtonEnabled() and
// setLamp() change what the bar shows. The constructor depends on its order: the panel comes
// before the controls placed on it, the two lamp images before the first setLamp(), and the
// buttons before their shortcuts. Closing goes through the program, which can refuse; once it
// agrees, ending_ stays set and ended() is emitted.
QIcon twoLooks(const QPixmap &enabled) {
    QIcon icon;
    icon.addPixmap(enabled, QIcon::Normal);
    // Qt takes this picture while the button is disabled; without it Qt would derive a greyed one
    // from the normal picture.
    icon.addPixmap(pictures::disabledLook(enabled), QIcon::Disabled);
    return icon;
}

// A single dropped local sound file, or nothing.
QString droppedSoundFile(const QMimeData *data) {
    // Several files dropped together are refused as a whole; the first is not picked out.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    // Only the name's last suffix counts, in either case: "a.b.WAV" passes, "a.wav.bak" does not.
    // The file's content is not looked at.
    return QFileInfo(path).suffix().compare(QStringLiteral("wav"), Qt::CaseInsensitive) == 0 ? path
                                                                                             : QString();
}

// Calling an empty std::function throws, so a callback that was not supplied makes its button do
// nothing instead.
void run(const std::function<void()> &command) {
    if (command) command();
}

}  // namespace

frmTool::frmTool(velmora::Program &program, ToolCommands commands, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      program_(program),
      commands_(std::move(commands)) {
    setObjectName(QStringLiteral("frmTool"));
    setWindowTitle(QString::fromLatin1(kInitialCaption));
    setWindowIcon(pictures::programIcon());
    setFixedSize(px(7335), px(510));
    velmora::ui::paintWithPanelColour(*this);
    // Without this Qt delivers no drag or drop events to the window.
    setAcceptDrops(true);

    Panel3D1_ = new Panel3D(this, 1, 3);
    Panel3D1_->setObjectName(QStringLiteral("Panel3D1"));
    Panel3D1_->setGeometry(twipsRect(0, 0, 7335, 525));

    // Created in the tab order.
    SSCommand1_ = pictureButton("SSCommand1", 120, 70, pictures::openFolder(), QStringLiteral("Open file"));
    // Places are in twips. Buttons are 375 wide but these stand 360 apart, so neighbours overlap
    // by 15: the first ends at 120 + 375 = 495 and this one starts at 480.
    SSCommand2_ = pictureButton("SSCommand2", 480, 70, pictures::disk(), QStringLiteral("Save"));
    SSCommand3_ = pictureButton("SSCommand3", 840, 70, pictures::diskQuestion(), QStringLiteral("Save As"));
    SSCommand10_ = pictureButton("SSCommand10", 1200, 75, pictures::letterP(), QStringLiteral("Preferences"));
    SSCommand4_ = pictureButton("SSCommand4", 1560, 75, pictures::arrowLeft(), QStringLiteral("Undo"));
    SSCommand6_ = pictureButton("SSCommand6", 1920, 75, pictures::arrowRight(), QStringLiteral("Redo"));
    // A step of 600 instead of 360 leaves a gap here: Redo ends at 1920 + 375 = 2295, and this
    // button starts at 2520.
    SSCommand5_ = pictureButton("SSCommand5", 2520, 75, pictures::letterI(), QStringLiteral("Info"));
    SSCommand9_ = pictureButton("SSCommand9", 2880, 75, pictures::monitorScreen(), QStringLiteral("Monitor"));

    MMControl1_ = new PlayerStrip(Panel3D1_);
    MMControl1_->setObjectName(QStringLiteral("MMControl1"));
    MMControl1_->setGeometry(twipsRect(3480, 75, 1560, 375));
    MMControl1_->setToolTip(QStringLiteral("Player"));

    SSCommand7_ = new QPushButton(QStringLiteral("OK"), Panel3D1_);
    SSCommand7_->setObjectName(QStringLiteral("SSCommand7"));
    SSCommand7_->setGeometry(twipsRect(5280, 75, 855, 375));
    SSCommand7_->setFont(velmora::ui::sansFont(false));
    SSCommand7_->setToolTip(QStringLiteral("Process"));

    // The two hidden pictures at the lamp's place hold its images; the lamp shows a copy of one.
    Picture2_ = hiddenLampPicture("Picture2", pictures::lampRed());
    Picture3_ = hiddenLampPicture("Picture3", pictures::lampGrey());
    Picture1_ = new QLabel(Panel3D1_);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->setGeometry(twipsRect(6360, 120, 240, 240));
    velmora::ui::paintWithPanelColour(*Picture1_);
    // Needs all three labels, since it copies a picture from one of the hidden two into Picture1_.
    setLamp(false);

    SSCommand8_ = pictureButton("SSCommand8", 6840, 75, pictures::helpQuestion(), QStringLiteral("Help"));

    connect(SSCommand1_, &QPushButton::clicked, this, [this] { program_.openFile(); });
    connect(SSCommand2_, &QPushButton::clicked, this, [this] { program_.save(); });
    connect(SSCommand3_, &QPushButton::clicked, this, [this] { program_.saveAs(); });
    // A new dialog for each click, because frmPref notes the values to restore on CANCEL when it
    // is constructed. exec() returns once the dialog is closed.
    connect(SSCommand10_, &QPushButton::clicked, this, [this] { frmPref(program_, this).exec(); });
    connect(SSCommand4_, &QPushButton::clicked, this, [this] { program_.undo(); });
    connect(SSCommand6_, &QPushButton::clicked, this, [this] { program_.redo(); });
    // The callback is looked up in commands_ at the click, through run(), which passes over an
    // empty one.
    connect(SSCommand5_, &QPushButton::clicked, this, [this] { run(commands_.openInformationWindow); });
    connect(SSCommand9_, &QPushButton::clicked, this, [this] { run(commands_.openMonitorWindow); });
    connect(SSCommand7_, &QPushButton::clicked, this, [this] { program_.processa(); });
    connect(SSCommand8_, &QPushButton::clicked, this, [this] { run(commands_.openHelp); });

    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), SSCommand1_);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), SSCommand2_);
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), SSCommand3_);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), SSCommand4_);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), SSCommand6_);
    addShortcut(QKeySequence(Qt::Key_F1), SSCommand8_);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), SSCommand7_);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), SSCommand5_);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), SSCommand9_);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), SSCommand10_);
    velmora::ui::addWindowCycling(*this);
    velmora::ui::keepKeyboardInProgram(*this);
}

// The label serves as a store for its pixmap, which setLamp() reads. The explicit hide() keeps it
// hidden when the panel is shown; the panel owns it as its parent.
QLabel *frmTool::hiddenLampPicture(const char *name, const QPixmap &image) {
    auto *picture = new QLabel(Panel3D1_);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setGeometry(twipsRect(6360, 120, 270, 270));
    velmora::ui::paintWithPanelColour(*picture);
    picture->setPixmap(image);
    picture->hide();
    return picture;
}

// left and top are twips within the panel, while the icon size is in pixels. The panel owns the
// button, so nothing here deletes it.
QPushButton *frmTool::pictureButton(const char *name, int left, int top, const QPixmap &picture,
                                    const QString &tip) {
    auto *button = new QPushButton(Panel3D1_);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(twipsRect(left, top, 375, 375));
    button->setIcon(twoLooks(picture));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tip);
    return button;
}

void frmTool::addShortcut(const QKeySequence &keys, QPushButton *button) {
    // The shortcuts work from every window of the program, as the buttons'
    // own clicks: a disabled button ignores them.
    velmora::ui::addProgramShortcut(*this, keys, *button);
}

// Maps the program's name for a button to the widget. Open, Preferences and Help have no case
// here, so setButtonEnabled() cannot reach them.
QPushButton *frmTool::button(ToolButton which) const {
    switch (which) {
        case ToolButton::save:
            return SSCommand2_;
        case ToolButton::saveAs:
            return SSCommand3_;
        case ToolButton::undo:
            return SSCommand4_;
        case ToolButton::redo:
            return SSCommand6_;
        case ToolButton::info:
            return SSCommand5_;
        case ToolButton::monitor:
            return SSCommand9_;
        case ToolButton::process:
            return SSCommand7_;
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when an enumerator is added without a case.
    return nullptr;
}

// Disabling a button also silences its keyboard shortcut, which acts as a click on it.
void frmTool::setButtonEnabled(ToolButton which, bool enabled) {
    if (QPushButton *b = button(which)) b->setEnabled(enabled);
}

// The flag and the picture change before the accessibility notice goes out, so whoever reads the
// lamp in answer to it finds the new state. The call from the constructor skips the repaint, as
// nothing is visible yet.
void frmTool::setLamp(bool on) {
    lampOn_ = on;
    Picture1_->setPixmap((on ? Picture2_ : Picture3_)->pixmap());
    velmora::ui::notifyAccessibleValueChanged(Picture1_);
    // Shown at once: the run that follows blocks the event loop.
    if (Picture1_->isVisible()) Picture1_->repaint();
}

void frmTool::closeEvent(QCloseEvent *event) {
    // The program has already agreed to end, so a further close passes without asking it again or
    // emitting ended() twice.
    if (ending_) {
        event->accept();
        return;
    }
    // A refusal leaves the window open and ending_ unset, so the next attempt to close asks again.
    if (!program_.closeRequested()) {
        event->ignore();
        return;
    }
    // Set before ended() is emitted: if a slot connected to it closes this window again, that
    // close takes the first branch.
    ending_ = true;
    event->accept();
    emit ended();
}

// Qt sends the drop only if the drag was accepted on entry, so other files, and drags while Open
// is disabled, are turned away here.
void frmTool::dragEnterEvent(QDragEnterEvent *event) {
    if (!droppedSoundFile(event->mimeData()).isEmpty() && SSCommand1_->isEnabled())
        event->acceptProposedAction();
}

void frmTool::dropEvent(QDropEvent *event) {
    // The path is worked out anew from the drop's own data, as nothing is kept from the drag's
    // entry.
    const QString path = droppedSoundFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    openDroppedFile(path);
}

// The path goes on to the callback, not to the program directly; an empty callback makes this a
// no-op.
void frmTool::openDroppedFile(const QString &path) {
    if (commands_.openDroppedFile) commands_.openDroppedFile(path);
}
