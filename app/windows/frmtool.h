// SPDX-License-Identifier: GPL-3.0-or-later
// frmtool.h - the tool window: the document commands, the player, the
// process button with its busy lamp, and help. Closing it ends the program.
//
// Each button routes to one program operation (or opens a window through
// the commands it is given); what the window shows (caption, enabled
// buttons, the lamp) is set from the program through the user interface.
#pragma once

#include <QWidget>

#include "core/userinterface.h"
#include "toolcommands.h"

class Panel3D;
class PlayerStrip;
class QLabel;
class QPixmap;
class QPushButton;

namespace velmora {
class Program;
}

class frmTool : public QWidget {
    Q_OBJECT
public:
    frmTool(velmora::Program &program, ToolCommands commands, QWidget *parent = nullptr);

    static constexpr const char *kInitialCaption = "Velmora Pro  v. 1.2";

    void setButtonEnabled(velmora::ToolButton button, bool enabled);
    void setLamp(bool on);  // red while the engine works, grey otherwise
    bool lampOn() const { return lampOn_; }
    PlayerStrip *player() const { return MMControl1_; }

    QPushButton *button(velmora::ToolButton button) const;
    QPushButton *openButton() const { return SSCommand1_; }
    QPushButton *preferencesButton() const { return SSCommand10_; }
    QPushButton *helpButton() const { return SSCommand8_; }
    QLabel *lamp() const { return Picture1_; }

    // Lets the window close without asking the program (the end has been agreed).
    void allowClose() { ending_ = true; }

signals:
    void ended();  // the program agreed to end: the other windows go too

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QLabel *hiddenLampPicture(const char *name, const QPixmap &image);
    QPushButton *pictureButton(const char *name, int left, int top, const QPixmap &picture,
                               const QString &tip);
    void addShortcut(const QKeySequence &keys, QPushButton *button);
    void openDroppedFile(const QString &path);

    velmora::Program &program_;
    ToolCommands commands_;
    Panel3D *Panel3D1_ = nullptr;
    QPushButton *SSCommand1_ = nullptr;   // open
    QPushButton *SSCommand2_ = nullptr;   // save
    QPushButton *SSCommand3_ = nullptr;   // save as
    QPushButton *SSCommand10_ = nullptr;  // preferences
    QPushButton *SSCommand4_ = nullptr;   // undo
    QPushButton *SSCommand6_ = nullptr;   // redo
    QPushButton *SSCommand5_ = nullptr;   // information
    QPushButton *SSCommand9_ = nullptr;   // monitor
    PlayerStrip *MMControl1_ = nullptr;
    QPushButton *SSCommand7_ = nullptr;  // process ("OK")
    QLabel *Picture2_ = nullptr;         // the lamp-on image, hidden
    QLabel *Picture3_ = nullptr;         // the lamp-off image, hidden
    QLabel *Picture1_ = nullptr;         // the busy lamp
    QPushButton *SSCommand8_ = nullptr;  // help
    bool lampOn_ = false;
    bool ending_ = false;
};
