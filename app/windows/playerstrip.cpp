// SPDX-License-Identifier: GPL-3.0-or-later
#include "playerstrip.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPushButton>
#include <QUrl>

#include "look.h"
#include "pictures.h"

namespace {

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

}  // namespace

PlayerStrip::PlayerStrip(QWidget *parent) : QWidget(parent) {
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
    updateButtons();
}

PlayerStrip::~PlayerStrip() = default;

void PlayerStrip::ensurePlayer() {
    if (player_) return;
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &PlayerStrip::updateButtons);
    connect(player_, &QMediaPlayer::positionChanged, this, &PlayerStrip::updateButtons);
    // At the end of the file the player goes back to the start, ready to play again.
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) rewind();
        updateButtons();
    });
    // Errors (no sound device, an unplayable file) are the player's own business.
    connect(player_, &QMediaPlayer::errorOccurred, this, &PlayerStrip::updateButtons);
}

void PlayerStrip::open(const QString &path) {
    if (holdsFile()) close();
    file_ = path;
    // Without a sound device there is nothing to play into; the strip still holds the file.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        ensurePlayer();
        player_->setSource(QUrl::fromLocalFile(path));
    }
    updateButtons();
}

void PlayerStrip::close() {
    if (player_) {
        player_->stop();
        player_->setSource(QUrl());
    }
    file_.clear();
    updateButtons();
}

void PlayerStrip::stop() {
    // Stopping also brings the player back to the start.
    if (player_) player_->stop();
    updateButtons();
}

void PlayerStrip::rewind() {
    if (player_) player_->setPosition(0);
    updateButtons();
}

void PlayerStrip::play() {
    if (player_ && holdsFile()) player_->play();
    updateButtons();
}

void PlayerStrip::pause() {
    if (player_) player_->pause();
    updateButtons();
}

bool PlayerStrip::playing() const {
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

void PlayerStrip::updateButtons() {
    const bool held = holdsFile();
    const auto state = player_ ? player_->playbackState() : QMediaPlayer::StoppedState;
    const bool away = player_ && player_->position() > 0;
    back_->setEnabled(held && (away || state != QMediaPlayer::StoppedState));
    play_->setEnabled(held && state != QMediaPlayer::PlayingState);
    pause_->setEnabled(held && state == QMediaPlayer::PlayingState);
    stop_->setEnabled(held && state != QMediaPlayer::StoppedState);
}
