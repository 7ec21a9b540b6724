// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/streamreader.h"

#include <algorithm>
#include <chrono>

#include "audition/loudness.h"
#include "fpenv.h"

namespace velmora::audition {
namespace {

// Frames the reader thread reads or filters at a time.
constexpr std::size_t kChunkFrames = 16384;
// How close a quick state's unrounded outputs come to the exact ones, in LSB:
// far below the half that would round differently.
constexpr double kQuickTolerance = 1.0 / (1 << 20);

double msSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

StreamReader::StreamReader(const Timing &timing, const SourceReader &source, StreamShared &shared)
    : timing_(timing), source_(source), shared_(shared) {}

// The worker does not exist yet, so the buffers and window fields can be set without the mutex.
// Raising both generations makes the first pass of work() find a seek to frame 0 pending, so the
// opening segment is started on the same path as a later seek.
void StreamReader::start(const Settings &settings) {
    const auto ch = static_cast<std::size_t>(source_.channels());
    readBuffer_ = std::make_unique<int16_t[]>(kChunkFrames * ch);
    readCopy_ = std::make_unique<int16_t[]>(kChunkFrames * ch);
    segmentFirstCounter_ = 0;
    loudnessFrom_ = loudnessTo_ = -1;
    std::lock_guard lock(mutex_);
    settings_ = settings;
    shared_.settingsAsked.store(++settingsGeneration_);
    seekTarget_ = 0;
    shared_.seekFrame.store(0);
    shared_.seekAsked.store(++seekGeneration_);
    stop_ = false;
    worker_ = std::thread([this] { work(); });
}

// The flag changes under the mutex, so the worker cannot miss it between its check and its wait.
// Filtering and post() also look at it without the mutex, so the join does not have to wait for a
// long warm-up to finish.
void StreamReader::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

// Keeps just the newest settings: several calls made while the worker is busy come down to the
// last one. The published generation lets superseded() end filtering for the older ones.
void StreamReader::setSettings(const Settings &settings) {
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
        shared_.settingsAsked.store(++settingsGeneration_);
    }
    wake_.notify_one();
}

void StreamReader::seek(int64_t frame, bool whilePlaying) {
    {
        std::lock_guard lock(mutex_);
        seekTarget_ = frame;
        seekWhilePlaying_ = whilePlaying;
        // Stored before the generation, so a thread that sees the new generation does not find the
        // frame of an older seek.
        shared_.seekFrame.store(frame);
        shared_.seekAsked.store(++seekGeneration_);
    }
    wake_.notify_one();
}

void StreamReader::playingChanged() {
    {
        // Taken so that the reader is either waiting or yet to look at playing.
        std::lock_guard lock(mutex_);
    }
    wake_.notify_one();
}

void StreamReader::setLevelMatch(bool on) {
    {
        std::lock_guard lock(mutex_);
        levelMatchAsked_ = on;
    }
    wake_.notify_one();
}

// Takes requests in a fixed order: a seek, then new settings, then an exact state to make again,
// and only then reading ahead and loudness. The slow work runs with the mutex released, and the
// loop then starts from the top, so that a request made meanwhile is seen before less urgent work.
void StreamReader::work() {
    tessaro12::resetFloatingPoint();
    uint64_t seekDone = 0, settingsDone = 0;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Copied together under the mutex, so the generation belongs to exactly these settings.
        const Settings settings = settings_;
        const uint64_t settingsGeneration = settingsGeneration_;
        if (seekGeneration_ != seekDone) {
            const uint64_t seekGeneration = seekGeneration_;
            const int64_t target = seekTarget_;
            const bool whilePlaying = seekWhilePlaying_;
            lock.unlock();
            startSegment(target, seekGeneration, settings, settingsGeneration, whilePlaying);
            lock.lock();
            // startSegment() returns without publishing the generation when it was overtaken; the
            // seek then stays pending and the next pass takes the newest target. A finished
            // segment was made with these settings, so they need no separate handover.
            if (shared_.seekStarted.load() == seekGeneration) {
                seekDone = seekGeneration;
                settingsDone = settingsGeneration;
            }
            continue;
        }
        // The exchange consumes the report, and a report about older settings is dropped. As 0
        // stands for no report, the second test keeps it from matching.
        const bool redo = shared_.lateGeneration.exchange(0) == settingsDone && settingsDone != 0;
        if (settingsGeneration != settingsDone || redo) {
            lock.unlock();
            prepareSection(settings, settingsGeneration);
            lock.lock();
            // Not yet posted means prepareSection() gave up, so the settings stay pending.
            if (shared_.settingsPosted.load() == settingsGeneration) settingsDone = settingsGeneration;
            continue;
        }
        // An exact state that came too late is made again; the quick one plays on.
        if (shared_.lateExact.exchange(0) == settingsDone && settingsDone != 0 &&
            quickGeneration_ == settingsDone) {
            lock.unlock();
            catchUpExactly(SectionFilter::from(settings),
                           quick_,
                           quickFrame_,
                           shared_.seekStarted.load(),
                           settingsGeneration,
                           std::chrono::steady_clock::now());
            lock.lock();
            continue;
        }
        const bool measure = levelMatchAsked_;
        lock.unlock();
        // Before the loudness, which takes longer, so that playing has frames in the meantime.
        fillRing();
        if (measure) measureLoudness(settings, settingsGeneration);
        lock.lock();
        const bool playing = shared_.playing.load();
        // Compares with the values this pass worked from, so a request that arrived while the
        // mutex was released ends the wait at once.
        const auto asked = [&] {
            return stop_ || seekGeneration_ != seekDone || settingsGeneration_ != settingsDone ||
                   levelMatchAsked_ != measure || shared_.playing.load() != playing;
        };
        // Paused, nothing is played out of the read-ahead: it stays full until asked.
        if (playing)
            wake_.wait_for(lock, std::chrono::duration<double, std::milli>(timing_.refillMs), asked);
        else
            wake_.wait(lock, asked);
    }
}

// Whether filtering ahead for these generations is of no more use: the stream
// closes, or another seek or setting (unless 0: any) was asked for since.
bool StreamReader::superseded(uint64_t seekGeneration, uint64_t settingsGeneration) const {
    // Reads atomics alone, so filtering can ask between pieces without taking the mutex.
    return stop_.load() || shared_.seekPending(seekGeneration) ||
           (settingsGeneration != 0 && shared_.settingsAsked.load() != settingsGeneration);
}

// Brings the filter's state from frame `at` to `to`; the filtered samples themselves are thrown
// away. Going from 0 to 40000 takes pieces of 16384, 16384 and 7232 frames. `at` moves with each
// finished piece, so it matches the state even when false is returned. The buffer is shared with
// fillRing(), which may therefore run only once a piece is done.
bool StreamReader::filterAhead(SectionFilter &filter, int64_t &at, int64_t to, uint64_t seekGeneration,
                               uint64_t settingsGeneration, Twin *twin) {
    const int ch = source_.channels();
    while (at < to) {
        if (timing_.beforeFilterPiece) timing_.beforeFilterPiece();
        if (superseded(seekGeneration, settingsGeneration)) return false;
        const auto n = static_cast<std::size_t>(std::min<int64_t>(kChunkFrames, to - at));
        source_.read(at, n, readBuffer_.get());
        // runBoth() stands before the &&, so both states still advance after they have once
        // disagreed.
        if (twin)
            twin->agreed =
                runBoth(filter, readBuffer_.get(), twin->filter, readCopy_.get(), n, ch) && twin->agreed;
        else
            filter.run(readBuffer_.get(), n, ch);
        at += static_cast<int64_t>(n);
        // While a new section is warmed up the old one goes on playing.
        if (settingsGeneration != 0) fillRing();
    }
    return true;
}

// Waits for render() to make room when the queue is full. It runs on the worker thread, the
// queue's single producer, and gives up once the stream stops, as nobody may be emptying the queue
// by then.
void StreamReader::post(const Handover &h) {
    while (!shared_.handovers.push(h)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop_.load()) return;
    }
}

// The new place starts from the exact state, or, for a seek while playing
// far enough in, from a quick one that the exact state replaces later.
void StreamReader::startSegment(int64_t target, uint64_t seekGeneration, const Settings &settings,
                                uint64_t settingsGeneration, bool whilePlaying) {
    const auto started = std::chrono::steady_clock::now();
    SectionFilter filter = SectionFilter::from(settings);
    const int64_t back = filter.equalised ? quickDistance(filter) : 0;
    // A target no further in than `back` is reached from frame 0 with no more work, and exactly.
    // With a distance of 96000, a seek to 500000 filters from 404000, while one to 50000 filters
    // from 0.
    const bool quick = whilePlaying && filter.equalised && target > back;
    int64_t at = quick ? target - back : 0;
    // Generation 0 means that new settings do not interrupt this: work() prepares them afterwards.
    // It also keeps the old place from being read further into the ring.
    if (filter.equalised && !filterAhead(filter, at, target, seekGeneration, 0)) return;
    if (quick) {
        shared_.quickStates.fetch_add(1);
        shared_.quickMs.store(msSince(started));
    } else if (filter.equalised) {
        shared_.warmUps.fetch_add(1);
        shared_.warmUpMs.store(msSince(started));
    }
    // Raised only now, so an abandoned seek leaves the segment being played as it was.
    ++segment_;
    Handover h = handover(Handover::Start, filter, target, seekGeneration, settingsGeneration);
    // The number the new place's first frame will get in the ring, so it has to be taken before
    // fillRing() writes any.
    h.counter = shared_.ring.written();
    h.whilePlaying = whilePlaying;
    post(h);
    segmentStart_ = readFrame_ = target;
    segmentFirstCounter_ = h.counter;
    // The kept quick state belongs to the old place; 0 stops work() from catching up from it.
    quickGeneration_ = 0;
    // Both generations follow the handover, and work() reads them as the sign that it was posted.
    shared_.settingsPosted.store(settingsGeneration);
    shared_.seekStarted.store(seekGeneration);
    // render() waits for the new place's first frames: they come first.
    fillRing();
    if (!quick) return;
    // Kept as handed over, so that work() can repeat the catch-up if the exact state comes too
    // late.
    quick_ = filter;
    quickFrame_ = target;
    quickGeneration_ = settingsGeneration;
    if (timing_.exactCatchUp)
        catchUpExactly(
            SectionFilter::from(settings), filter, target, seekGeneration, settingsGeneration, started);
}

// Until render() has taken this segment, its frame still belongs to the old place, so the new
// place's start is the answer.
int64_t StreamReader::playingFrame() const {
    if (shared_.renderSegment.load(std::memory_order_acquire) != segment_) return segmentStart_;
    return shared_.renderFrame.load(std::memory_order_relaxed);
}

// Makes a state for new settings while the segment goes on playing: at once when nothing is
// equalised, from frame 0 near the start, and otherwise a quick one followed by the exact one.
// Returning early leaves settingsPosted behind, which makes work() try again.
void StreamReader::prepareSection(const Settings &settings, uint64_t settingsGeneration) {
    const auto started = std::chrono::steady_clock::now();
    const uint64_t seekGeneration = shared_.seekStarted.load();
    const SectionFilter filter = SectionFilter::from(settings);
    if (!filter.equalised) {
        // Without equalising the samples pass unchanged, so there is no history to filter.
        postSection(filter, playingFrame(), seekGeneration, settingsGeneration);
        return;
    }
    const int64_t back = quickDistance(filter);
    if (playingFrame() <= back) {
        // Near the start the exact state is as quick to make.
        SectionFilter exact = filter;
        int64_t at = 0;
        if (!filterToPlaying(exact, at, seekGeneration, settingsGeneration)) return;
        shared_.warmUps.fetch_add(1);
        shared_.warmUpMs.store(msSince(started));
        postSection(exact, at, seekGeneration, settingsGeneration);
        return;
    }
    SectionFilter quick = filter;
    int64_t at = playingFrame() - back;
    if (!filterToPlaying(quick, at, seekGeneration, settingsGeneration)) return;
    shared_.quickStates.fetch_add(1);
    shared_.quickMs.store(msSince(started));
    postSection(quick, at, seekGeneration, settingsGeneration);
    quick_ = quick;
    quickFrame_ = at;
    quickGeneration_ = settingsGeneration;
    if (timing_.exactCatchUp) catchUpExactly(filter, quick, at, seekGeneration, settingsGeneration, started);
}

// The settling length, but no more than the cap, which also covers a section that never settles.
// With a cap of 96000 frames, one that settles in 30000 starts 30000 back. When the cap is the
// smaller, the outputs may still differ from the exact ones, which is why the catch-up compares
// them.
int64_t StreamReader::quickDistance(const SectionFilter &filter) const {
    const auto cap = static_cast<int64_t>(framesOf(timing_.approximateSeconds, source_.sampleRate()));
    return std::min(cap, filter.settleFrames(kQuickTolerance));
}

// Chases the playing position: if it moves from 100000 to 101000 during the first stretch, another
// 1000 frames follow, until the state stands at or past the frame last seen playing. A state
// already there is left alone.
bool StreamReader::filterToPlaying(SectionFilter &filter, int64_t &at, uint64_t seekGeneration,
                                   uint64_t settingsGeneration, Twin *twin) {
    // Playing moves on meanwhile, far slower.
    for (int64_t target = playingFrame(); at < target; target = playingFrame())
        if (!filterAhead(filter, at, target, seekGeneration, settingsGeneration, twin)) return false;
    return true;
}

Handover StreamReader::handover(Handover::Kind kind, const SectionFilter &filter, int64_t frame,
                                uint64_t seekGeneration, uint64_t settingsGeneration) const {
    Handover h;
    h.kind = kind;
    h.segment = segment_;
    h.seekGeneration = seekGeneration;
    h.settingsGeneration = settingsGeneration;
    h.frame = frame;
    h.filter = filter;
    return h;
}

void StreamReader::postSection(const SectionFilter &filter, int64_t frame, uint64_t seekGeneration,
                               uint64_t settingsGeneration) {
    post(handover(Handover::NewSection, filter, frame, seekGeneration, settingsGeneration));
    // After the handover, since work() takes this generation as proof that the settings were dealt
    // with.
    shared_.settingsPosted.store(settingsGeneration);
}

// The quick state goes on playing while the exact one is filtered from frame 0
// up to where the quick one was made, then both run side by side up to where
// playing is, and render() swaps them.
void StreamReader::catchUpExactly(SectionFilter exact, SectionFilter quick, int64_t quickFrame,
                                  uint64_t seekGeneration, uint64_t settingsGeneration,
                                  std::chrono::steady_clock::time_point started) {
    int64_t at = 0;
    if (!filterAhead(exact, at, quickFrame, seekGeneration, settingsGeneration)) return;
    // The exact state now stands at quickFrame too, so from here the two filter the same frames
    // and can be compared. Being a copy, the twin leaves the caller's quick state as it was.
    Twin twin{quick, true};
    if (!filterToPlaying(exact, at, seekGeneration, settingsGeneration, &twin)) return;
    shared_.warmUps.fetch_add(1);
    shared_.warmUpMs.store(msSince(started));
    Handover h = handover(Handover::Exact, exact, at, seekGeneration, settingsGeneration);
    h.quick = twin.filter;
    h.agreed = twin.agreed;
    // settingsPosted is left alone: the quick state of these settings has already set it.
    post(h);
}

// Reads the place being played up to the read-ahead: counted from where
// render() is, or from the place's first frame while the old place plays.
void StreamReader::fillRing() {
    // No segment has been started, so there is no place to read from.
    if (segment_ == 0) return;
    const auto readAhead = static_cast<uint64_t>(framesOf(timing_.readAheadSeconds, source_.sampleRate()));
    while (readFrame_ < source_.frames()) {
        // Old frames still in the ring do not count towards the new place. With 50000 written,
        // 20000 played and a new place starting at 50000, `ahead` is 0 and the full read-ahead is
        // allowed. Neither value exceeds written(), so the subtraction cannot wrap.
        const uint64_t from = std::max(segmentFirstCounter_, shared_.ring.readPosition());
        const uint64_t ahead = shared_.ring.written() - from;
        const int64_t room = ahead < readAhead ? static_cast<int64_t>(readAhead - ahead) : 0;
        const auto n = static_cast<std::size_t>(std::min<int64_t>({static_cast<int64_t>(kChunkFrames),
                                                                   static_cast<int64_t>(shared_.ring.space()),
                                                                   room,
                                                                   source_.frames() - readFrame_}));
        if (n == 0) return;
        // The ring gets unfiltered frames, so those read ahead stay usable when the settings
        // change.
        source_.read(readFrame_, n, readBuffer_.get());
        shared_.ring.write(readBuffer_.get(), n);
        readFrame_ += static_cast<int64_t>(n);
    }
}

// Measures source and equalised sound over one window and publishes the difference. The window is
// kept while playing stays inside it, and measured again there for new settings, so that both
// settings are judged by the same music. A window of 480000 frames from 100000 serves until
// 580000, where the next one begins.
void StreamReader::measureLoudness(const Settings &settings, uint64_t settingsGeneration) {
    const int64_t now = playingFrame();
    const bool inWindow = loudnessSegment_ == segment_ && now >= loudnessFrom_ && now < loudnessTo_;
    if (inWindow && loudnessSettings_ == settingsGeneration) return;
    const int64_t from = inWindow ? loudnessFrom_ : now;
    const int64_t to = std::min<int64_t>(
        source_.frames(),
        from + static_cast<int64_t>(framesOf(timing_.loudnessSeconds, source_.sampleRate())));
    const int ch = source_.channels();
    LoudnessMeter source(ch, source_.sampleRate()), equalised(ch, source_.sampleRate());
    // The equalised part starts from a state at rest a little before it.
    SectionFilter filter = SectionFilter::from(settings);
    // One second of run-in, or less near the start, lets the filter ring in before anything is
    // metered.
    int64_t at = std::max<int64_t>(0, from - static_cast<int64_t>(framesOf(1.0, source_.sampleRate())));
    while (at < to) {
        const auto n = static_cast<std::size_t>(std::min<int64_t>(kChunkFrames, to - at));
        // How much of this piece is still run-in. At 48 kHz with `from` at 100000, the third piece
        // starts at 84768: 15232 frames are skipped and the last 1152 metered.
        const int64_t inside = std::max<int64_t>(0, from - at);
        source_.read(at, n, readBuffer_.get());
        if (static_cast<std::size_t>(inside) < n)
            source.add(readBuffer_.get() + inside * ch, n - static_cast<std::size_t>(inside));
        // Works in place, so the source has to be metered before this and the equalised sound
        // after it.
        filter.run(readBuffer_.get(), n, ch);
        if (static_cast<std::size_t>(inside) < n)
            equalised.add(readBuffer_.get() + inside * ch, n - static_cast<std::size_t>(inside));
        at += static_cast<int64_t>(n);
        // Overwrites readBuffer_, so it comes after both meters have had the piece.
        fillRing();
        // Leaves the window fields unset, so an interrupted measurement does not count as done.
        if (superseded(shared_.seekStarted.load(), settingsGeneration)) return;
    }
    const double db = audition::levelMatchDb(source.integrated(), equalised.integrated());
    shared_.levelDb.store(db);  // the only value published: render() makes its gain from it
    loudnessFrom_ = from;
    loudnessTo_ = to;
    loudnessSettings_ = settingsGeneration;
    loudnessSegment_ = segment_;
}

}  // namespace velmora::audition
