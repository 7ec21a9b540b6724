// SPDX-License-Identifier: GPL-3.0-or-later
#include "programwindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "auditionwindows.h"
#include "dialogs.h"
#include "frmlogo.h"
#include "frmpar.h"
#include "frmtool.h"
#include "look.h"
#include "onscreen.h"
#include "qtuserinterface.h"

namespace {

using velmora::ui::px;
using velmora::ui::twips;

// The outer size of a window, in pixels. Before a window is first shown the
// window manager has not framed it yet, so the frame is estimated from the style.
QSize outerSize(const QWidget &window) {
    // A shown window already has its real frame, so its measured size is used as it is.
    if (window.isVisible()) return window.frameGeometry().size();
    const QStyle *style = window.style();
    const int border = style->pixelMetric(QStyle::PM_DefaultFrameWidth) * 2;
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight);
    // With a frame width of 1 and a title bar of 24, border is 2, so a 400 x 300 window counts as
    // 404 x 328.
    return window.size() + QSize(2 * border, 2 * border + title);
}

// A stored position, unless it would leave the window off every screen.
void placeAt(QWidget &window, velmora::TwipsPoint position) {
    window.move(px(position.left), px(position.top));
    velmora::ui::bringOntoScreen(window);
}

}  // namespace

// The program keeps a reference to the user interface, so ui_ is declared and built before
// program_ and destroyed after it.
ProgramWindows::ProgramWindows(velmora::ProgramEnvironment environment, velmora::ui::Dialogs &dialogs,
                               QString helpFile)
    : ui_(std::make_unique<QtUserInterface>(dialogs, std::move(helpFile))),
      program_(std::make_unique<velmora::Program>(*ui_, std::move(environment))),
      onScreen_(std::make_unique<velmora::ui::OnScreenKeeper>()) {
    // The monitor moves itself to its stored position when it loads.
    QCoreApplication::instance()->installEventFilter(onScreen_.get());
}

// The windows refer to both ui_ and program_, so they are destroyed here, before the members go.
// The interface lets go of the windows first, and the audition goes before the two windows it was
// built on. If the tool window never loaded, those pointers are still null, hence the checks.
ProgramWindows::~ProgramWindows() {
    ui_->detachWindows();
    audition_.reset();
    delete logo_;
    if (tool_) tool_->allowClose();
    if (equaliser_) equaliser_->allowClose();
    tool_.reset();
    equaliser_.reset();
}

frmLogo *ProgramWindows::logo() const {
    return logo_;
}

void ProgramWindows::start() {
    if (logo_ || tool_) return;
    logo_ = new frmLogo;
    // The logo deletes itself on closing, which turns the QPointer null; from then on tool_ is
    // what stops a second start.
    logo_->setAttribute(Qt::WA_DeleteOnClose);
    connect(logo_, &frmLogo::done, this, &ProgramWindows::loadToolWindow);
    logo_->show();
}

// Needs both windows to exist, since it dereferences them unchecked. Without a primary screen the
// screen's size keeps its default.
velmora::ScreenMetrics ProgramWindows::screenMetrics() const {
    velmora::ScreenMetrics metrics;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        metrics.screenWidth = twips(screen->geometry().width());
        metrics.screenHeight = twips(screen->geometry().height());
    }
    const QSize tool = outerSize(*tool_);
    metrics.toolWidth = twips(tool.width());
    metrics.toolHeight = twips(tool.height());
    metrics.equaliserWidth = twips(outerSize(*equaliser_).width());
    return metrics;
}

void ProgramWindows::loadToolWindow() {
    if (tool_ || ended_) return;
    QtUserInterface &ui = *ui_;
    ToolCommands commands;
    // These lambdas hold references to the interface and to this object; both outlive the tool
    // window, which the destructor resets first.
    commands.openInformationWindow = [&ui] { ui.openInformationWindow(); };
    commands.openMonitorWindow = [&ui] { ui.openMonitorWindow(); };
    commands.openHelp = [&ui] { ui.openHelp(); };
    commands.openDroppedFile = [this](const QString &path) {
        program_->openPath(velmora::ui::toProgram(path));
    };
    tool_ = std::make_unique<frmTool>(*program_, std::move(commands));
    equaliser_ = std::make_unique<frmPar>(*program_);
    ui_->attach(*program_, *tool_, *equaliser_);
    connect(tool_.get(), &frmTool::ended, this, &ProgramWindows::end);
    audition_ = std::make_unique<AuditionWindows>(*program_, *ui_, *tool_, *equaliser_);
    connect(ui_.get(), &QtUserInterface::auditionRequested, audition_.get(), &AuditionWindows::open);

    // The tool window's load: settings, clean-up, session; then the equaliser
    // window's load, which disables what needs a file.
    program_->startUp(screenMetrics());
    // Positions are asked for only after startUp, which has read the settings by then.
    placeAt(*tool_, program_->savedPosition(velmora::WindowId::tool));
    placeAt(*equaliser_, program_->savedPosition(velmora::WindowId::equaliser));
    equaliser_->show();
    // Shown and activated last, so that the tool window rather than the equaliser asks for the
    // keyboard.
    tool_->show();
    tool_->activateWindow();
    emit toolWindowShown();
}

void ProgramWindows::end() {
    if (ended_) return;
    // Set before anything closes, so that a repeated signal during the closing returns at once.
    ended_ = true;
    ui_->closeSecondaryWindows();
    audition_->close();
    equaliser_->allowClose();
    equaliser_->close();
    tool_->allowClose();
    tool_->close();
    emit programEnded();
    // Only asks the event loop to return; the window objects live on until the destructor.
    QCoreApplication::quit();
}
