// SPDX-License-Identifier: GPL-3.0-or-later
// auditioncontrol.h - the program's one live audition: the stream bound to
// the version on show, fed the section as it is set, and what the audition
// window and the monitor are told of it.
//
// Contract:
//   - The stream is bound only while the audition window is open. Binding
//     again (another file, a run, undo, redo, after a save) keeps the time
//     the audition stood at, held to the new version's length, and whether
//     it was playing.
//   - release() comes before any version file is overwritten, deleted or
//     replaced: it stops the output and closes the file; bindOnShow() after.
//   - sectionChanged() hands the session's coefficient set, output level and
//     whether the gain is 0 (the file plays unchanged then) to the stream,
//     only when they differ from the last set handed over.
//   - A version the audition cannot play (not 16-bit, refused by the reader)
//     shows a length of 0; without a sound output the window says so and
//     everything else goes on.
//   - Everything runs on the user-interface thread; only the stream's own
//     output thread calls its render().
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/frequencylevels.h"
#include "analysis/monitorfrequencylevels.h"
#include "audition/auditionstream.h"
#include "core/session.h"
#include "core/userinterface.h"

namespace velmora {

// What the windows side gives the audition: its sound output and its window.
class AuditionView {
public:
    virtual ~AuditionView() = default;

    // The output pulls `stream` as it is open now; false: no sound output.
    virtual bool startOutput(audition::AuditionStream &stream) = 0;
    // Returns once the output calls the stream's render() no more.
    virtual void stopOutput() = 0;

    virtual void showLength(std::int64_t frames, std::int32_t sampleRate, int channels) = 0;
    virtual void showPosition(std::int64_t frame) = 0;
    virtual void showPlaying(bool playing) = 0;
    virtual void showMeters(const audition::Meters &meters) = 0;
    virtual void showSoundOutput(bool available) = 0;
    virtual void showBypass(bool on) = 0;
    virtual void showSpectrumSwitch(bool shown) = 0;
    // The monitor's short-term line: what is heard; empty takes it away.
    virtual void showHeardSpectrum(const spectrum::Spectrum &spectrum) = 0;

    // Where the audition window stands (twips), once it has been shown.
    virtual std::optional<TwipsPoint> auditionWindowPosition() = 0;
};

class AuditionControl {
public:
    AuditionControl(const SessionState &s, const MonitorSpectrum &spectrum);
    ~AuditionControl();
    AuditionControl(const AuditionControl &) = delete;
    AuditionControl &operator=(const AuditionControl &) = delete;

    void attach(AuditionView *view);  // null: none (no windows)
    [[nodiscard]] AuditionView *view() const { return view_; }

    // The window.
    void windowOpened();
    void windowClosed();
    [[nodiscard]] bool windowOpen() const { return windowOpen_; }

    // The session.
    void release();
    void bindOnShow();
    void sectionChanged();
    void spectrumSwitched(bool shown);

    // What the window asks for.
    void play();
    void pause();
    void backToStart();
    void seek(std::int64_t frame);
    void setBypass(bool on);
    void setLevelMatch(bool on);
    // The sound output went away while open: the stream pauses where it is,
    // the window says there is no output, and play opens the output again.
    void outputLost();

    // From the window side's timers: about 25 times a second the position,
    // the playing state and the meters; at the screen's rate the spectrum of
    // what is heard, while it plays and the monitor shows the spectrum.
    void refresh();
    void refreshHeardSpectrum();
    // Whether the spectrum of what is heard is shown now: playing, with the
    // monitor showing the spectrum.
    [[nodiscard]] bool heardSpectrumWanted() const;

    [[nodiscard]] const audition::AuditionStream &stream() const { return stream_; }
    [[nodiscard]] bool bypass() const { return bypass_; }

private:
    [[nodiscard]] audition::SourceFile onShow() const;
    [[nodiscard]] bool boundTo(const audition::SourceFile &file) const;
    void keepPlace();
    void takeHeardSpectrumAway();

    const SessionState &s_;
    const MonitorSpectrum &spectrum_;
    AuditionView *view_ = nullptr;
    bool windowOpen_ = false;
    bool outputRunning_ = false;
    std::optional<audition::SourceFile> bound_;
    audition::Settings settings_;
    // Where the audition stands between bindings: a time, as a frame at a rate.
    std::int64_t keptFrame_ = 0;
    std::int32_t keptRate_ = 0;
    bool keptPlaying_ = false;
    bool bypass_ = false, levelMatch_ = false;
    bool heardShown_ = false;
    std::int64_t heardAt_ = 0;         // the stream's position when the line on show was taken
    audition::AuditionStream stream_;  // last: its reader goes before the rest
};

}  // namespace velmora
