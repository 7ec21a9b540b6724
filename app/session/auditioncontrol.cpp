// SPDX-License-Identifier: GPL-3.0-or-later
// auditioncontrol.cpp - the audition bound to the version on show.
#include "session/auditioncontrol.h"

#include <algorithm>
#include <vector>

#include "session/versions.h"

namespace velmora {

namespace {

// Keeps one audio stream tied to the version the session shows while the audition window is open.
// bindOnShow() opens the file, restores the place and starts the output; release() notes the
// place, stops the output and closes the file. Because the place outlives the binding, a release()
// followed by bindOnShow() carries on at the same time in the new version. The view is told of
// each change, and the refresh calls report progress in between.
constexpr int kPlayableBits = 16;

}  // namespace

AuditionControl::AuditionControl(const SessionState &s, const MonitorSpectrum &spectrum)
    : s_(s), spectrum_(spectrum) {}

AuditionControl::~AuditionControl() {
    // This may still call the view to stop its output, so an attached view has to outlive this
    // object or be detached first.
    release();
}

void AuditionControl::attach(AuditionView *view) {
    // Released while view_ still points to the old view, because that is the one whose output has
    // to stop.
    if (view_ && view != view_) release();
    view_ = view;
}

void AuditionControl::windowOpened() {
    windowOpen_ = true;
    if (!view_) return;
    view_->showBypass(bypass_);
    view_->showSpectrumSwitch(spectrum_.shown());
    bindOnShow();
}

void AuditionControl::windowClosed() {
    release();
    // Has to follow release(), which stores the stream's playing state in this same field.
    keptPlaying_ = false;  // closing the window stops the sound
    windowOpen_ = false;
    if (view_) view_->showPlaying(false);
}

audition::SourceFile AuditionControl::onShow() const {
    return {versionOnShow(s_), s_.dataOffset, s_.dataLength, s_.channels, s_.sampleRate};
}

bool AuditionControl::boundTo(const audition::SourceFile &file) const {
    return bound_ && stream_.isOpen() && bound_->path == file.path && bound_->dataOffset == file.dataOffset &&
           bound_->dataLength == file.dataLength && bound_->channels == file.channels &&
           bound_->sampleRate == file.sampleRate;
}

void AuditionControl::keepPlace() {
    // A closed stream leaves the kept place alone. The second release(), made inside bindOnShow(),
    // therefore does not wipe out what the first one noted.
    if (!stream_.isOpen()) return;
    keptFrame_ = stream_.position();
    keptRate_ = stream_.sampleRate();
    keptPlaying_ = stream_.playing();
}

void AuditionControl::release() {
    keepPlace();
    takeHeardSpectrumAway();
    // The output pulls from the stream on its own thread, so it has to stop before the stream is
    // closed.
    if (outputRunning_ && view_) view_->stopOutput();
    outputRunning_ = false;
    stream_.close();
    bound_.reset();
}

void AuditionControl::bindOnShow() {
    if (!windowOpen_ || !view_ || s_.sourcePath.empty()) return;
    const audition::SourceFile file = onShow();
    // Already bound to the same file and layout, so the sound goes on undisturbed. After a
    // release() this never holds, which makes a file rewritten under the same path open afresh.
    if (boundTo(file)) return;
    release();
    settings_ = auditionSettings(s_);
    // On failure bound_ stays empty and the kept place survives, so a later playable version still
    // resumes there.
    if (s_.bitsPerSample != kPlayableBits || !stream_.open(file, settings_)) {
        view_->showLength(0, std::max(1, s_.sampleRate), std::clamp<int>(s_.channels, 1, 2));
        view_->showPlaying(false);
        return;
    }
    bound_ = file;
    stream_.setBypass(bypass_);
    stream_.setLevelMatch(levelMatch_);
    // The same time in the new version, held to its length.
    const std::int64_t frame =
        keptRate_ > 0 ? keptFrame_ * stream_.sampleRate() / keptRate_ : std::int64_t{0};
    // Taken before the clamp below hides it. The place is converted by rate: frame 88200 kept at
    // 44100 Hz becomes 96000 at 48000 Hz, both two seconds in.
    const bool beyondTheEnd = frame >= stream_.frames();
    stream_.seek(std::clamp<std::int64_t>(frame, 0, stream_.frames()));
    view_->showLength(stream_.frames(), stream_.sampleRate(), stream_.channels());
    view_->showPosition(stream_.position());
    outputRunning_ = view_->startOutput(stream_);
    view_->showSoundOutput(outputRunning_);
    // Held at the end of a shorter version, it has played out (play starts it from the start).
    if (keptPlaying_ && outputRunning_ && !beyondTheEnd) stream_.play();
    view_->showPlaying(stream_.playing());
}

void AuditionControl::sectionChanged() {
    const audition::Settings settings = auditionSettings(s_);
    if (settings == settings_) return;
    settings_ = settings;
    // With no stream open, remembering the settings is enough, since bindOnShow() reads them again
    // from the session.
    if (stream_.isOpen()) stream_.setSettings(settings_);
}

void AuditionControl::spectrumSwitched(bool shown) {
    if (!shown) takeHeardSpectrumAway();
    if (view_ && windowOpen_) view_->showSpectrumSwitch(shown);
}

void AuditionControl::play() {
    if (!stream_.isOpen() || !view_) return;
    // The output may be missing because it failed to start at binding or was lost since, so each
    // play tries again before the stream is set going.
    if (!outputRunning_) {
        outputRunning_ = view_->startOutput(stream_);
        view_->showSoundOutput(outputRunning_);
        if (!outputRunning_) return;
    }
    stream_.play();
    view_->showPlaying(true);
}

void AuditionControl::outputLost() {
    if (!outputRunning_ || !view_) return;
    view_->stopOutput();
    // Cleared so that a later release() does not stop the output twice and play() knows to start
    // it again.
    outputRunning_ = false;
    stream_.pause();
    view_->showSoundOutput(false);
    view_->showPlaying(false);
}

void AuditionControl::pause() {
    stream_.pause();
    if (view_) view_->showPlaying(false);
}

void AuditionControl::backToStart() {
    seek(0);
}

void AuditionControl::seek(std::int64_t frame) {
    if (!stream_.isOpen()) return;
    stream_.seek(std::clamp<std::int64_t>(frame, 0, stream_.frames()));
    if (view_) view_->showPosition(stream_.position());
}

void AuditionControl::setBypass(bool on) {
    // Kept here as well as in the stream, so that the next binding can apply it again.
    bypass_ = on;
    stream_.setBypass(on);
    if (view_ && windowOpen_) view_->showBypass(on);
}

void AuditionControl::setLevelMatch(bool on) {
    levelMatch_ = on;
    stream_.setLevelMatch(on);
}

void AuditionControl::refresh() {
    if (!view_ || !stream_.isOpen()) return;
    view_->showPosition(stream_.position());
    view_->showPlaying(stream_.playing());
    view_->showMeters(stream_.takeMeters());
}

bool AuditionControl::heardSpectrumWanted() const {
    return view_ && stream_.isOpen() && stream_.playing() && spectrum_.shown() && s_.monitorShown;
}

void AuditionControl::refreshHeardSpectrum() {
    if (!heardSpectrumWanted()) {
        takeHeardSpectrumAway();
        return;
    }
    // Nothing rendered since the line on show was taken: it would be the same line.
    const std::int64_t at = stream_.position();
    // The position stands in for new sound: if it has not moved since the last line, the work is
    // skipped.
    if (heardShown_ && at == heardAt_) return;
    const auto channels = static_cast<std::size_t>(stream_.channels());
    std::vector<std::int16_t> frames(spectrum::kShortTermPoints * channels);
    const std::size_t got = stream_.latestRendered(frames.data(), spectrum::kShortTermPoints);
    // The line on show and heardAt_ stay as they were, so the next refresh tries again.
    if (got < spectrum::kShortTermPoints) return;  // the output moved on meanwhile: the next refresh
    view_->showHeardSpectrum(spectrum::shortTermSpectrum(frames, stream_.channels(), stream_.sampleRate()));
    heardShown_ = true;
    heardAt_ = at;
}

void AuditionControl::takeHeardSpectrumAway() {
    // Callers may come here repeatedly; the view is told to clear the line only once.
    if (!heardShown_) return;
    heardShown_ = false;
    if (view_) view_->showHeardSpectrum({});
}

}  // namespace velmora
