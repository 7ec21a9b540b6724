// SPDX-License-Identifier: GPL-3.0-or-later
// auditionstream.h - live listening: the version on show, filtered with the
// section as it is set, rendered block by block for a sound output. A reader
// thread (streamreader.h) reads ahead and prepares filter states; a renderer
// (streamrenderer.h) on the output's thread takes them over through the
// handover queue (handover.h) and plays.
//
// Contract:
//   - Threads: the user-interface thread calls everything but render(); one
//     output thread calls render(). open() and close() run only while no
//     render() runs (the output stopped); the rest may run at any time.
//   - render() never allocates, takes a lock, reads a file or logs: a reader
//     thread reads ahead into a ring, and every change reaches render() as a
//     prepared value through a lock-free queue, picked up at the start of a
//     block.
//   - Exact sound: without bypass, the frames handed out are those a run at
//     the same settings writes at the same position, except during a
//     crossfade and, after a new section setting, until the exact state has
//     caught up (under 0.3 s measured at the end of a 10-minute 44.1 kHz
//     stereo file on one 2.6 GHz Xeon core). The exact state at a position is that of a run
//     from the start of the file: the reader thread filters from frame 0 up
//     to where playing is. After open, a seek while paused or play from a
//     position, the sound starts only from the exact state (ready() waits
//     for it).
//   - A seek while playing is heard at once: the new place starts from a
//     quick state, as a new section does, and the exact one follows. The
//     old place fades out over the fade time while the new one fades in
//     (no fade when the old place has nothing left to play), a section
//     fading in there going on fading in; render() takes the new place only
//     once its first frames are read, so that the sound never stops
//     meanwhile. The ring keeps room for the new place's read-
//     ahead beside the old one's.
//   - A new section is heard at once: the reader first warms a state up from
//     rest a short way back (SectionFilter::settleFrames() for a difference
//     below 2^-20 of an LSB, at most `approximateSeconds`), hands it over, and
//     then filters from frame 0 meanwhile. The exact state replaces the quick
//     one at a block boundary: without a fade when the two gave the same
//     samples from where the quick one was handed over (Stats::exactSwitches),
//     else with a crossfade (Stats::exactFades). Where the bound lies within
//     the cap, the quick state's samples are the exact ones or, rarely, one
//     LSB away.
//   - A new setting crossfades from the old section to the new one over the
//     fade time, both running meanwhile; bypass crossfades to the untouched
//     source at the same frame. Gain 0 (a set that is not equalised) plays
//     the file unchanged.
//   - Level match: while on, the bypassed source plays at the integrated
//     loudness (EBU R128) of the equalised sound over the part being played,
//     the next `loudnessSeconds` from where playing started or last moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "audition/handover.h"
#include "audition/sectionfilter.h"
#include "audition/sourcereader.h"
#include "audition/streamreader.h"
#include "audition/streamrenderer.h"
#include "audition/streamtiming.h"

namespace velmora::audition {

struct Meters {
    float peak[2] = {0, 0};            // of full scale, since the last call
    bool clipped[2] = {false, false};  // a full-scale sample since the last call
};

struct Stats {
    uint64_t starved = 0;        // times render() found the ring empty while playing
    uint64_t lateStates = 0;     // prepared states that came too late to use, and were redone
    uint64_t warmUps = 0;        // states filtered from the start of the file
    double lastWarmUpMs = 0;     // how long the last one took
    uint64_t quickStates = 0;    // new sections first heard from a state warmed up a short way back
    uint64_t exactSwitches = 0;  // quick states replaced by the exact one
    uint64_t exactFades = 0;     // of those, the ones crossfaded because the samples differed
    double lastQuickMs = 0;      // how long the last quick state took to prepare
};

class AuditionStream {
public:
    AuditionStream() : AuditionStream(Timing{}) {}
    explicit AuditionStream(const Timing &timing);
    ~AuditionStream();
    AuditionStream(const AuditionStream &) = delete;
    AuditionStream &operator=(const AuditionStream &) = delete;

    // Binds the stream to a version at frame 0, paused; false (and closed)
    // when the reader refuses it.
    [[nodiscard]] bool open(const SourceFile &source, const Settings &settings);
    void close();
    [[nodiscard]] bool isOpen() const { return source_.isOpen(); }

    void setSettings(const Settings &settings);
    void setBypass(bool on) { shared_.bypass.store(on); }
    [[nodiscard]] bool bypass() const { return shared_.bypass.load(); }
    void setLevelMatch(bool on);
    [[nodiscard]] bool levelMatch() const { return shared_.levelMatch.load(); }

    void seek(int64_t frame);  // the next frame played; clamped to the version
    void play();               // from the end, plays again from the start
    void pause();
    void playFrom(int64_t frame) {
        seek(frame);
        play();
    }
    [[nodiscard]] bool playing() const { return shared_.playing.load(); }
    [[nodiscard]] bool finished() const { return shared_.finished.load(); }

    [[nodiscard]] int64_t position() const;  // the next frame render() hands out
    [[nodiscard]] int64_t frames() const { return source_.frames(); }
    [[nodiscard]] int channels() const { return source_.channels(); }
    [[nodiscard]] int32_t sampleRate() const { return source_.sampleRate(); }
    // The sound from position() is prepared (after open, seek, play from a position).
    [[nodiscard]] bool ready() const;
    // The settings last handed over have reached render().
    [[nodiscard]] bool settled() const;
    // The place last asked for has reached render(): while playing, once its
    // first frames are there to fade in.
    [[nodiscard]] bool placeTaken() const;

    // Frames read ahead and not yet rendered (a snapshot).
    [[nodiscard]] int64_t bufferedFrames() const {
        return static_cast<int64_t>(shared_.ring.written() -
                                    shared_.renderCounter.load(std::memory_order_acquire));
    }

    // The level match in use: render() plays it from its next block on.
    [[nodiscard]] double levelMatchDb() const { return shared_.levelDb.load(); }
    [[nodiscard]] Meters takeMeters();
    [[nodiscard]] Stats stats() const;

    // Any thread: up to `frames` of the frames render() handed out last, in
    // the stream's channels; how many (0: none to be had this time).
    [[nodiscard]] std::size_t latestRendered(int16_t *out, std::size_t frames) const {
        return renderer_.latestRendered(out, frames);
    }

    // Output thread: paused, with all that was asked prepared and taken in:
    // render() has nothing to do until something more is asked.
    [[nodiscard]] bool quiet() const { return ready() && renderer_.idle(); }
    // Called (on the user-interface thread) after each play, seek and new
    // setting, so that an output resting while paused wakes; none by default.
    void setOnAsk(std::function<void()> onAsk) { onAsk_ = std::move(onAsk); }

    // Output thread: fills `frames` interleaved frames; silence where there
    // is nothing to play (paused, not prepared yet, the end, an empty ring).
    // Prepared changes are taken at the start, also with `frames` 0.
    void render(int16_t *out, std::size_t frames) noexcept { renderer_.render(out, frames); }

private:
    void asked() const;  // tells the output, where it rests

    const Timing timing_;
    SourceReader source_;
    StreamShared shared_;
    StreamReader reader_{timing_, source_, shared_};
    StreamRenderer renderer_{timing_, source_, shared_};
    std::function<void()> onAsk_;
};

}  // namespace velmora::audition
