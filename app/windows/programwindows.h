// SPDX-License-Identifier: GPL-3.0-or-later
// programwindows.h - the program as a person runs it: the logo window, then
// the tool window and the equaliser window around one Program, to the end.
//
// Start-up: the logo shows; when it goes, the tool window loads (the program
// reads its settings and prepares the session), moves to its place and
// brings up the equaliser window. The end: closing the tool window, agreed
// by the program, closes every window and quits the event loop.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "session/program.h"

class AuditionWindows;
class frmLogo;
class frmPar;
class frmTool;
class QtUserInterface;

namespace velmora::ui {
class Dialogs;
class OnScreenKeeper;
}  // namespace velmora::ui

class ProgramWindows : public QObject {
    Q_OBJECT
public:
    // `dialogs` answers the message boxes and file dialogs; it outlives this object.
    ProgramWindows(velmora::ProgramEnvironment environment, velmora::ui::Dialogs &dialogs, QString helpFile);
    ~ProgramWindows() override;

    void start();  // shows the logo window

    velmora::Program &program() { return *program_; }
    QtUserInterface &ui() { return *ui_; }
    frmLogo *logo() const;  // null once it has gone
    frmTool *tool() const { return tool_.get(); }
    frmPar *equaliser() const { return equaliser_.get(); }
    AuditionWindows *audition() const { return audition_.get(); }
    bool ended() const { return ended_; }

signals:
    void toolWindowShown();
    void programEnded();

private:
    void loadToolWindow();
    void end();
    velmora::ScreenMetrics screenMetrics() const;

    std::unique_ptr<QtUserInterface> ui_;
    std::unique_ptr<velmora::Program> program_;
    QPointer<frmLogo> logo_;
    std::unique_ptr<frmTool> tool_;
    std::unique_ptr<frmPar> equaliser_;
    std::unique_ptr<AuditionWindows> audition_;              // goes before the windows it hangs on
    std::unique_ptr<velmora::ui::OnScreenKeeper> onScreen_;  // every window onto a screen as it shows
    bool ended_ = false;
};
