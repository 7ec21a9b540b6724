// SPDX-License-Identifier: GPL-3.0-or-later
// streamreader.h - the audition's reader thread: reads the version ahead of
// where render() plays into the shared ring, and prepares the filter states
// render() takes over (a new place, a new section, its exact state) and the
// level match's loudness.
//
// Contract:
//   - start() and stop() run on the user-interface thread while no render()
//     runs; setSettings(), seek() and setLevelMatch() at any time from the
//     same thread. Everything else runs on the thread start() makes.
//   - The exact state at a position is that of a run from the start of the
//     file: a place is warmed up from frame 0 (or, for a seek while playing
//     far enough in, from a quick state a short way back that the exact one
//     replaces later); a new section is first handed over as a quick state
//     warmed up from rest SectionFilter::settleFrames() back (at most
//     Timing::approximateSeconds) and then exactly, filtered from frame 0.
//   - While playing, the read-ahead is topped up every Timing::refillMs;
//     paused, the thread sleeps until something is asked.
//   - Work that a later seek or setting makes useless stops at the next
//     piece; stop() ends the thread within a piece.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "audition/handover.h"
#include "audition/sectionfilter.h"
#include "audition/sourcereader.h"
#include "audition/streamtiming.h"

namespace velmora::audition {

class StreamReader {
public:
    StreamReader(const Timing &timing, const SourceReader &source, StreamShared &shared);
    ~StreamReader() { stop(); }
    StreamReader(const StreamReader &) = delete;
    StreamReader &operator=(const StreamReader &) = delete;

    // Starts the thread on the source as it is open now, at frame 0.
    void start(const Settings &settings);
    void stop();  // returns once the thread has ended

    void setSettings(const Settings &settings);
    void seek(int64_t frame, bool whilePlaying);
    void setLevelMatch(bool on);
    // After the shared playing flag changed: the reader tops the read-ahead
    // up only while playing.
    void playingChanged();

private:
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
    [[nodiscard]] bool superseded(uint64_t seekGeneration, uint64_t settingsGeneration) const;

    const Timing &timing_;
    const SourceReader &source_;
    StreamShared &shared_;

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

    // The reader thread's own.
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
};

}  // namespace velmora::audition
