// SPDX-License-Identifier: GPL-3.0-or-later
// auditionstream.h - live listening: the version on show, filtered with the
// section as it is set, rendered block by block for a sound output.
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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "audition/framering.h"
#include "audition/rendertap.h"
#include "audition/sectionfilter.h"
#include "audition/sourcereader.h"

namespace velmora::audition {

struct Timing {
    double fadeMs = 10;
    double readAheadSeconds = 1.0;
    double historySeconds = 0.5;  // how far back render() may bring a new state forward
    double loudnessSeconds = 10;
    std::size_t blockFrames = 256;  // render()'s own steps
    // How often the reader tops the read-ahead up when nothing else wakes it
    // (a seek, a new setting or the level match switched wake it at once).
    double refillMs = 50;
    // How far back a quick state for a new section is warmed up at most (the
    // time it takes grows with it). Every cut fits; the bound exceeds the cap
    // for boosts of 6 dB and more on the narrowest band at the lowest centre
    // (60 Hz, 1 Hz wide), which still stay within one LSB up to 12 dB (18 dB
    // when 3 Hz wide); a 24 dB boost there is audibly off until the exact
    // state takes over.
    double approximateSeconds = 20;
    bool exactCatchUp = true;  // false only to study the quick state alone
    // Test seam: runs on the reader thread before each piece it filters ahead
    // of playing (a warm-up from the start, a quick state, an exact catch-up);
    // none by default.
    std::function<void()> beforeFilterPiece;
};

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
    [[nodiscard]] bool isOpen() const { return reader_.isOpen(); }

    void setSettings(const Settings &settings);
    void setBypass(bool on) { bypass_.store(on); }
    [[nodiscard]] bool bypass() const { return bypass_.load(); }
    void setLevelMatch(bool on);
    [[nodiscard]] bool levelMatch() const { return levelMatch_.load(); }

    void seek(int64_t frame);  // the next frame played; clamped to the version
    void play();               // from the end, plays again from the start
    void pause() { playing_.store(false); }
    void playFrom(int64_t frame) {
        seek(frame);
        play();
    }
    [[nodiscard]] bool playing() const { return playing_.load(); }
    [[nodiscard]] bool finished() const { return finished_.load(); }

    [[nodiscard]] int64_t position() const;  // the next frame render() hands out
    [[nodiscard]] int64_t frames() const { return reader_.frames(); }
    [[nodiscard]] int channels() const { return reader_.channels(); }
    [[nodiscard]] int32_t sampleRate() const { return reader_.sampleRate(); }
    // The sound from position() is prepared (after open, seek, play from a position).
    [[nodiscard]] bool ready() const;
    // The settings last handed over have reached render().
    [[nodiscard]] bool settled() const;

    // Frames read ahead and not yet rendered (a snapshot).
    [[nodiscard]] int64_t bufferedFrames() const {
        return static_cast<int64_t>(ring_.written() - renderCounter_.load(std::memory_order_acquire));
    }

    // The level match in use: render() plays it from its next block on.
    [[nodiscard]] double levelMatchDb() const { return levelDb_.load(); }
    [[nodiscard]] Meters takeMeters();
    [[nodiscard]] Stats stats() const;

    // Any thread: up to `frames` of the frames render() handed out last, in
    // the stream's channels; how many (0: none to be had this time).
    [[nodiscard]] std::size_t latestRendered(int16_t *out, std::size_t frames) const {
        return tap_.latest(out, frames, reader_.channels());
    }

    // Output thread: paused, with all that was asked prepared and taken in:
    // render() has nothing to do until something more is asked.
    [[nodiscard]] bool quiet() const {
        return !playing_.load() && ready() && handovers_.empty() && !havePendingStart_;
    }
    // Called (on the user-interface thread) after each play, seek and new
    // setting, so that an output resting while paused wakes; none by default.
    void setOnAsk(std::function<void()> onAsk) { onAsk_ = std::move(onAsk); }

    // Output thread: fills `frames` interleaved frames; silence where there
    // is nothing to play (paused, not prepared yet, the end, an empty ring).
    // Prepared changes are taken at the start, also with `frames` 0.
    void render(int16_t *out, std::size_t frames) noexcept;

private:
    struct Handover {
        // Exact: the state from frame 0 for a section already heard from a
        // quick state, with the quick one at the same frame to compare.
        enum Kind : uint8_t { Start, NewSection, Exact } kind = Start;
        uint32_t segment = 0;
        uint64_t seekGeneration = 0;
        uint64_t settingsGeneration = 0;
        int64_t frame = 0;     // where the state stands
        uint64_t counter = 0;  // Start: the ring frame number of `frame`
        SectionFilter filter;
        SectionFilter quick;        // Exact: the quick state at `frame`
        bool agreed = false;        // Exact: both gave the same samples since the quick one was handed over
        bool whilePlaying = false;  // Start: asked for while playing, so faded in over the old place
    };
    // A second state filtered beside another over the same frames, and
    // whether the two gave the same samples all along.
    struct Twin {
        SectionFilter filter;
        bool agreed = true;
    };

    // Reader thread.
    void work();
    void startSegment(int64_t target, uint64_t seekGeneration, const Settings &settings,
                      uint64_t settingsGeneration, bool whilePlaying);
    void prepareSection(const Settings &settings, uint64_t settingsGeneration);
    // Filters the file's frames [at, to) with `filter` (and `twin` beside it),
    // filling the ring meanwhile unless `settingsGeneration` is 0; false, with
    // `at` where it stopped, once superseded().
    [[nodiscard]] bool filterAhead(SectionFilter &filter, int64_t &at, int64_t to, uint64_t seekGeneration,
                                   uint64_t settingsGeneration, Twin *twin = nullptr);
    [[nodiscard]] bool filterToPlaying(SectionFilter &filter, int64_t &at, uint64_t seekGeneration,
                                       uint64_t settingsGeneration, Twin *twin = nullptr);
    [[nodiscard]] int64_t quickDistance(const SectionFilter &filter) const;
    void catchUpExactly(SectionFilter exact, SectionFilter quick, int64_t quickFrame, uint64_t seekGeneration,
                        uint64_t settingsGeneration, std::chrono::steady_clock::time_point started);
    [[nodiscard]] Handover handover(Handover::Kind kind, const SectionFilter &filter, int64_t frame,
                                    uint64_t seekGeneration, uint64_t settingsGeneration) const;
    void postSection(const SectionFilter &filter, int64_t frame, uint64_t seekGeneration,
                     uint64_t settingsGeneration);
    void post(const Handover &h);
    void fillRing();
    void measureLoudness(const Settings &settings, uint64_t settingsGeneration);
    [[nodiscard]] int64_t playingFrame() const;
    [[nodiscard]] bool seekPending(uint64_t seekGeneration) const;
    [[nodiscard]] bool superseded(uint64_t seekGeneration, uint64_t settingsGeneration) const;
    void stopWorker();
    void asked() const;  // tells the output, where it rests

    // Output thread.
    void takeHandovers();
    [[nodiscard]] bool startDue(const Handover &h) const;
    [[nodiscard]] uint64_t oldPlaceLeft(const Handover &h) const;
    void takeStart(const Handover &h);
    void releaseRing();
    void take(const Handover &h);
    void keepPending(const Handover &h);
    [[nodiscard]] bool reachable(int64_t frame) const;
    [[nodiscard]] bool inReach(const Handover &h, std::atomic<uint64_t> &lateGeneration);
    void bringForward(int64_t frame, SectionFilter &state, Twin *twin = nullptr);
    void fadeTo(const SectionFilter &state, uint64_t settingsGeneration);
    void adoptSection(const Handover &h);
    void adoptExact(const Handover &h);
    void renderBlock(int16_t *out, std::size_t frames);
    void fadeFromOldPlace(std::size_t frames);
    void renderOldPlace(std::size_t frames, std::size_t left);
    void noteMeters(const int16_t *out, std::size_t frames);  // the peaks and clips of what was played
    void mix(const int16_t *eq, const int16_t *src, int16_t *out, std::size_t frames);
    [[nodiscard]] double matchGain();

    const Timing timing_;
    SourceReader reader_;
    FrameRing ring_;
    SpscQueue<Handover, 16> handovers_;

    // Between the user interface and the reader thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    Settings settings_;
    uint64_t settingsGeneration_ = 0;
    int64_t seekTarget_ = 0;
    uint64_t seekGeneration_ = 0;
    bool levelMatchAsked_ = false;
    bool seekWhilePlaying_ = false;  // the last seek was asked while playing: heard at once
    std::atomic<bool> stop_{false};  // written under the lock, read by the reader's loops without it
    std::thread worker_;

    // Reader thread's own.
    uint32_t segment_ = 0;
    int64_t readFrame_ = 0;
    int64_t segmentStart_ = 0;
    uint64_t segmentFirstCounter_ = 0;  // the ring frame number of segmentStart_
    int64_t loudnessFrom_ = -1, loudnessTo_ = -1;
    uint64_t loudnessSettings_ = 0;
    uint32_t loudnessSegment_ = 0;
    std::unique_ptr<int16_t[]> readBuffer_, readCopy_;
    SectionFilter quick_;  // the last quick state handed over, at quickFrame_, for quickGeneration_
    int64_t quickFrame_ = 0;
    uint64_t quickGeneration_ = 0;

    // Published across threads.
    std::atomic<bool> bypass_{false}, levelMatch_{false}, playing_{false}, finished_{false};
    std::atomic<uint64_t> seekAsked_{0}, seekStarted_{0}, seekTaken_{0};
    std::atomic<int64_t> seekFrame_{0};
    std::atomic<uint64_t> settingsAsked_{0}, settingsPosted_{0}, settingsTaken_{0}, lateGeneration_{0},
        lateExact_{0};
    std::atomic<uint32_t> renderSegment_{0};
    std::atomic<int64_t> renderFrame_{0};
    std::atomic<uint64_t> renderCounter_{0};  // the ring frame number render() plays next
    std::atomic<double> levelDb_{0};          // level match; one value, so what is shown is what plays
    std::atomic<uint32_t> peak_[2]{};
    std::atomic<bool> clipped_[2]{};
    std::atomic<uint64_t> starved_{0}, late_{0}, warmUps_{0};
    std::atomic<double> warmUpMs_{0};
    std::atomic<uint64_t> quickStates_{0}, exactSwitches_{0}, exactFades_{0};
    std::atomic<double> quickMs_{0};

    // Output thread's own.
    bool haveSegment_ = false;
    uint32_t playingSegment_ = 0;
    uint64_t activeGeneration_ = 0, incomingGeneration_ = 0;  // the settings active_ and incoming_ stand for
    uint64_t segmentCounter_ = 0;
    uint64_t counter_ = 0;  // the ring frame number of position_
    int64_t position_ = 0;
    // A seek while playing: the old place, from ring frame leavingCounter_,
    // fades out under the new one with its own state.
    // A new section fading in there goes on fading in under it.
    bool seekFading_ = false, havePendingStart_ = false, leavingFading_ = false;
    Handover pendingStart_;
    SectionFilter leaving_, leavingIncoming_;
    uint64_t leavingCounter_ = 0, leavingFrames_ = 0;  // leavingFrames_: what the old place has left to fade
    std::size_t seekFadePos_ = 0, leavingFadePos_ = 0;
    SectionFilter active_, incoming_;
    bool fading_ = false, starvedNow_ = false, havePending_ = false, segmentFed_ = false;
    Handover pending_;
    std::size_t fadePos_ = 0, fadeFrames_ = 1;
    double bypassMix_ = 0, gainNow_ = 1;
    double matchDb_ = 0, matchGain_ = 1;  // the gain made from levelDb_, and the dB it was made from
    std::unique_ptr<int16_t[]> src_, eq_, other_, leavingSrc_, leavingEq_, leavingOther_;
    RenderTap tap_;  // written by render(), read by latestRendered()
    std::function<void()> onAsk_;
};

}  // namespace velmora::audition
