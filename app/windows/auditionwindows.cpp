// SPDX-License-Identifier: GPL-3.0-or-later
#include "auditionwindows.h"

#include <QAction>
#include <QAudioDevice>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMediaDevices>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

#include "auditionoutput.h"
#include "frmaudition.h"
#include "frmmonitor.h"
#include "look.h"
#include "onscreen.h"
#include "programkeys.h"
#include "qtuserinterface.h"
#include "session/program.h"

namespace {

using velmora::ui::px;
using velmora::ui::twips;

// The screen's rate for the line of what is heard; 60 Hz where it is not told.
int screenFrameMs() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return std::clamp(static_cast<int>(1000.0 / rate), 8, 50);
}

}  // namespace

AuditionWindows::AuditionWindows(velmora::Program &program, QtUserInterface &ui, QWidget &tool,
                                 QWidget &equaliser)
    : program_(program), ui_(ui), tool_(tool), equaliser_(equaliser) {
    // One entry for the context menu and the shortcut: Ctrl+L in every window of the program.
    openAction_ = new QAction(QStringLiteral("Audition"), &tool);
    openAction_->setObjectName(QStringLiteral("auditionAction"));
    openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    openAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(openAction_, &QAction::triggered, this, &AuditionWindows::open);
    tool.addAction(openAction_);
    // The batch command that makes the version on show, Ctrl+Shift+C in every window.
    auto *copyCommand = new QAction(QStringLiteral("Copy batch command"), &tool);
    copyCommand->setObjectName(QStringLiteral("copyBatchCommandAction"));
    copyCommand->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyCommand->setShortcutContext(Qt::ApplicationShortcut);
    connect(copyCommand, &QAction::triggered, this, [this] { program_.copyBatchCommand(); });
    tool.addAction(copyCommand);
    tool.setContextMenuPolicy(Qt::ActionsContextMenu);
    velmora::ui::addContextMenuKeys(tool);

    // B toggles bypass in the equaliser window too; Space and Home stay the focused control's there.
    auto *bypassKey = new QShortcut(QKeySequence(Qt::Key_B), &equaliser);
    bypassKey->setObjectName(QStringLiteral("auditionBypassKey"));
    bypassKey->setContext(Qt::WindowShortcut);
    connect(bypassKey, &QShortcut::activated, this, &AuditionWindows::toggleBypass);

    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &AuditionWindows::refreshWhileMoving);
    heard_.setInterval(screenFrameMs());
    connect(&heard_, &QTimer::timeout, this, [this] {
        program_.audition().refreshHeardSpectrum();  // takes the line away once not wanted
        if (!program_.audition().heardSpectrumWanted()) heard_.stop();
    });
    program_.attachAudition(*this);
}

AuditionWindows::~AuditionWindows() {
    program_.audition().attach(nullptr);  // stops the output while it is still here
    ui_.attachAuditionWindow(nullptr);
    delete window_;
}

void AuditionWindows::createWindow() {
    window_ = new frmAudition;
    frmAudition *w = window_;
    velmora::AuditionControl &a = program_.audition();
    connect(w, &frmAudition::playRequested, this, [&a] { a.play(); });
    connect(w, &frmAudition::pauseRequested, this, [&a] { a.pause(); });
    connect(w, &frmAudition::backToStartRequested, this, [&a] { a.backToStart(); });
    connect(w, &frmAudition::seekRequested, this, [&a](qint64 frame) { a.seek(frame); });
    connect(w, &frmAudition::bypassToggled, this, [&a](bool on) { a.setBypass(on); });
    connect(w, &frmAudition::levelMatchToggled, this, [&a](bool on) { a.setLevelMatch(on); });
    connect(w, &frmAudition::spectrumToggled, this, [this](bool shown) { program_.spectrumSwitched(shown); });
    connect(w, &frmAudition::safeLevelRequested, this, [this] { program_.safeLevelRequested(); });
    connect(w, &frmAudition::closed, this, &AuditionWindows::windowClosed);
    w->addAction(openAction_);    // Ctrl+L brings it to the front from itself as well
    ui_.attachAuditionWindow(w);  // the clip forecast and whether "Safe level" may be used
    placeWindow();
}

// Where the settings last left it, else where it covers none of the
// program's other windows (the monitor where it is or will open) when the
// screen has room, else beside the tool window or below the equaliser;
// onto a screen either way.
void AuditionWindows::placeWindow() {
    if (const std::optional<velmora::TwipsPoint> saved = program_.auditionPosition()) {
        window_->move(px(saved->left), px(saved->top));
    } else if (const QScreen *screen = tool_.screen()) {
        window_->adjustSize();
        constexpr int kGap = 15;
        const QSize size = window_->frameGeometry().size();
        const QRect area = screen->availableGeometry();
        const QPoint usual =
            velmora::ui::besideOrBelow(tool_.frameGeometry(), equaliser_.frameGeometry(), size, area, kGap);
        window_->move(velmora::ui::clearOf(otherWindows(), size, area, kGap, usual));
    }
    velmora::ui::bringOntoScreen(*window_);
}

QList<QRect> AuditionWindows::otherWindows() const {
    QList<QRect> taken{tool_.frameGeometry(), equaliser_.frameGeometry()};
    if (const QWidget *monitor = ui_.monitor()) {
        taken.push_back(monitor->frameGeometry());
    } else {
        // Where the monitor loads, framed as the equaliser is.
        const velmora::TwipsPoint at = program_.savedPosition(velmora::WindowId::monitor);
        const QSize frame = equaliser_.frameGeometry().size() - equaliser_.size();
        taken.push_back(QRect(QPoint(px(at.left), px(at.top)),
                              QSize(px(frmMonitor::kWidthTwips), px(frmMonitor::kHeightTwips)) + frame));
    }
    return taken;
}

void AuditionWindows::open() {
    const bool opening = !window_ || !window_->isVisible();
    if (!window_) createWindow();
    velmora::ui::showInFront(*window_);
    shown_ = true;
    if (!opening) return;
    program_.audition().windowOpened();
    startRefreshing();
}

void AuditionWindows::startRefreshing() {
    if (!window_ || !window_->isVisible()) return;
    if (!refresh_.isActive()) refresh_.start();
    startHeardSpectrum();
}

// The line of what is heard follows at the screen's rate while it is shown
// (the monitor may open, or its spectrum be switched on, while playing).
void AuditionWindows::startHeardSpectrum() {
    if (!heard_.isActive() && program_.audition().heardSpectrumWanted()) heard_.start();
}

void AuditionWindows::refreshWhileMoving() {
    program_.audition().refresh();
    startHeardSpectrum();
    if (!window_ || (!window_->playing() && !window_->metersMoving())) refresh_.stop();
}

void AuditionWindows::close() {
    if (window_ && window_->isVisible()) window_->close();
}

void AuditionWindows::windowClosed() {
    refresh_.stop();
    heard_.stop();
    program_.audition().windowClosed();
}

void AuditionWindows::toggleBypass() {
    velmora::AuditionControl &a = program_.audition();
    if (a.windowOpen()) a.setBypass(!a.bypass());
}

bool AuditionWindows::startOutput(velmora::audition::AuditionStream &stream) {
    if (!output_) {
        output_ = std::make_unique<AuditionOutput>(stream);
        // A loss said of an output started again since is no loss of this one.
        connect(output_.get(), &AuditionOutput::lost, this, [this] {
            if (!output_->running()) program_.audition().outputLost();
        });
    }
    return output_->start();
}

void AuditionWindows::stopOutput() {
    if (output_) output_->stop();
}

void AuditionWindows::showLength(std::int64_t frames, std::int32_t sampleRate, int channels) {
    if (!window_) return;
    window_->setLength(frames, sampleRate, channels);
    // The stream asks for the file's rate; the server resamples when its device runs at another.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    window_->setOutputRate(sampleRate, device.isNull() ? 0 : device.preferredFormat().sampleRate());
}

void AuditionWindows::showPosition(std::int64_t frame) {
    if (window_) window_->setPosition(frame);
}

void AuditionWindows::showPlaying(bool playing) {
    if (window_ && window_->playing() != playing) window_->setPlaying(playing);
    if (playing) startRefreshing();
}

void AuditionWindows::showMeters(const velmora::audition::Meters &meters) {
    if (window_) window_->setMeters(meters);
}

void AuditionWindows::showSoundOutput(bool available) {
    if (window_) window_->setSoundOutput(available);
}

void AuditionWindows::showBypass(bool on) {
    if (window_) window_->setBypass(on);
}

void AuditionWindows::showSpectrumSwitch(bool shown) {
    if (window_) window_->setSpectrumShown(shown);
}

void AuditionWindows::showHeardSpectrum(const velmora::spectrum::Spectrum &spectrum) {
    ui_.showHeardSpectrum(spectrum);
}

std::optional<velmora::TwipsPoint> AuditionWindows::auditionWindowPosition() {
    if (!shown_ || !window_) return std::nullopt;
    return velmora::TwipsPoint{twips(window_->pos().x()), twips(window_->pos().y())};
}
