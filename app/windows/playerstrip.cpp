// SPDX-License-Identifier: GPL-3.0-or-later
#include "playerstrip.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

#include "audition/auditionstream.h"
#include "auditionoutput.h"
#include "files/wavheader.h"
#include "look.h"
#include "pictures.h"

namespace {

constexpr std::int16_t kPcm = 1;
constexpr std::int16_t kPlayableBits = 16;
// How often a playing strip looks whether the file has played out.
constexpr int kEndWatchMs = 50;

QPushButton *playerButton(QWidget *parent, const QPixmap &glyph) {
    auto *button = new QPushButton(parent);
    QIcon icon;
    icon.addPixmap(glyph, QIcon::Normal);
    icon.addPixmap(velmora::ui::pictures::disabledLook(glyph), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(glyph.deviceIndependentSize().toSize());  // logical pixels
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The samples of a 16-bit file as the output plays them; none for anything else.
bool playableSource(const QString &path, velmora::audition::SourceFile &source) {
    const std::string name = QFile::encodeName(path).toStdString();
    const velmora::WaveHeaderResult read = velmora::readWaveHeader(std::filesystem::path(name));
    const velmora::WaveHeader &h = read.header;
    if (!read.accepted() || h.formatTag != kPcm || h.bitsPerSample != kPlayableBits) return false;
    source = {name, h.dataOffset, h.dataLength, h.channels, h.sampleRate};
    return true;
}

}  // namespace

PlayerStrip::PlayerStrip(QWidget *parent)
    : QWidget(parent), stream_(std::make_unique<velmora::audition::AuditionStream>()) {
    namespace pictures = velmora::ui::pictures;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    back_ = playerButton(this, pictures::playerBack());
    play_ = playerButton(this, pictures::playerPlay());
    pause_ = playerButton(this, pictures::playerPause());
    stop_ = playerButton(this, pictures::playerStop());
    for (QPushButton *button : {back_, play_, pause_, stop_}) row->addWidget(button);
    connect(back_, &QPushButton::clicked, this, &PlayerStrip::rewind);
    connect(play_, &QPushButton::clicked, this, &PlayerStrip::play);
    connect(pause_, &QPushButton::clicked, this, &PlayerStrip::pause);
    connect(stop_, &QPushButton::clicked, this, &PlayerStrip::stop);
    endWatch_ = new QTimer(this);
    endWatch_->setInterval(kEndWatchMs);
    connect(endWatch_, &QTimer::timeout, this, &PlayerStrip::watchTheEnd);
    updateButtons();
}

PlayerStrip::~PlayerStrip() {
    releaseOutput();  // the output's thread calls into the stream until then
}

void PlayerStrip::open(const QString &path) {
    if (holdsFile()) close();
    file_ = path;
    // A file the output cannot play is held all the same: it plays nothing.
    if (velmora::audition::SourceFile source; playableSource(path, source))
        (void)stream_->open(source, velmora::audition::Settings{});
    updateButtons();
}

void PlayerStrip::close() {
    releaseOutput();
    stream_->close();
    file_.clear();
    state_ = State::stopped;
    updateButtons();
}

void PlayerStrip::stop() {
    // Stopping also brings the player back to the start.
    releaseOutput();
    stream_->pause();
    if (stream_->isOpen()) stream_->seek(0);
    state_ = State::stopped;
    updateButtons();
}

void PlayerStrip::rewind() {
    // While playing, the start fades in over where it was.
    if (stream_->isOpen()) stream_->seek(0);
    updateButtons();
}

void PlayerStrip::play() {
    if (!holdsFile() || !stream_->isOpen() || playing()) return;
    if (state_ == State::paused && output_ && output_->running()) {
        // The sound held in the output's buffer plays on where it stopped.
        stream_->play();
        output_->resume();
    } else {
        if (!output_) {
            output_ = std::make_unique<AuditionOutput>(*stream_);
            connect(output_.get(), &AuditionOutput::lost, this, &PlayerStrip::outputLost);
        }
        stream_->play();
        if (!output_->start()) {
            stream_->pause();
            updateButtons();
            return;
        }
    }
    state_ = State::playing;
    endWatch_->start();
    updateButtons();
}

void PlayerStrip::pause() {
    if (!playing()) return;
    // The output holds still first, so that nothing renders silence into it
    // between the two.
    output_->suspend();
    stream_->pause();
    endWatch_->stop();
    state_ = State::paused;
    updateButtons();
}

// The sound output went away while playing: the player pauses where it is,
// and play opens the output again.
void PlayerStrip::outputLost() {
    // A loss said of an output started again since is no loss of this one.
    if (!playing() || output_->running()) return;
    releaseOutput();
    stream_->pause();
    state_ = State::paused;
    updateButtons();
}

// At the end of the file the player goes back to the start, ready to play
// again, once the output has played out what it still held.
void PlayerStrip::watchTheEnd() {
    if (!playing() || stream_->playing()) return;
    if (!playedOut_.isValid()) playedOut_.start();
    if (playedOut_.elapsed() >= 2 * qint64{output_->bufferMs()}) stop();
}

void PlayerStrip::releaseOutput() {
    endWatch_->stop();
    playedOut_.invalidate();
    if (output_) output_->stop();
}

void PlayerStrip::updateButtons() {
    const bool held = holdsFile();
    const bool away = stream_->isOpen() && stream_->position() > 0;
    back_->setEnabled(held && (away || state_ != State::stopped));
    play_->setEnabled(held && state_ != State::playing);
    pause_->setEnabled(held && state_ == State::playing);
    stop_->setEnabled(held && state_ != State::stopped);
}
