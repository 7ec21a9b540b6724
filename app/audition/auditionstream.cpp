// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/auditionstream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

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

bool sameState(const SectionFilter &a, const SectionFilter &b) {
    for (int c = 0; c < 2; ++c) {
        const tessaro12::SectionState &s = a.state[c], &t = b.state[c];
        if (s.x1 != t.x1 || s.x2 != t.x2 || s.y1 != t.y1 || s.y2 != t.y2) return false;
    }
    return true;
}

std::size_t framesOf(double seconds, int32_t rate) {
    return static_cast<std::size_t>(std::max(1.0, std::ceil(seconds * rate)));
}

// Filters the same frames with two states: `values` in place with `a`, and a
// copy of them made in `copy` with `b`; whether both gave the same samples.
bool runBoth(SectionFilter &a, int16_t *values, SectionFilter &b, int16_t *copy, std::size_t frames, int ch) {
    const std::size_t bytes = frames * static_cast<std::size_t>(ch) * sizeof(int16_t);
    std::memcpy(copy, values, bytes);
    a.run(values, frames, ch);
    b.run(copy, frames, ch);
    return std::memcmp(values, copy, bytes) == 0;
}

int16_t toSample(double v) {
    const long r = std::lrint(v);
    return static_cast<int16_t>(std::clamp(r, -32768L, 32767L));
}

void raiseTo(std::atomic<uint32_t> &peak, uint32_t value) {
    uint32_t now = peak.load(std::memory_order_relaxed);
    while (value > now && !peak.compare_exchange_weak(now, value, std::memory_order_relaxed)) {}
}

}  // namespace

AuditionStream::AuditionStream(const Timing &timing) : timing_(timing) {}

AuditionStream::~AuditionStream() {
    close();
}

bool AuditionStream::open(const SourceFile &source, const Settings &settings) {
    close();
    if (!reader_.open(source)) return false;
    const int32_t rate = reader_.sampleRate();
    const auto ch = static_cast<std::size_t>(reader_.channels());
    // Room for two read-aheads: a seek's new place is read in while the old
    // one still plays and fades out.
    ring_.allocate(framesOf(2 * timing_.readAheadSeconds + timing_.historySeconds, rate),
                   framesOf(timing_.historySeconds, rate),
                   reader_.channels());
    src_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    eq_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    other_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    leavingSrc_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    leavingEq_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    leavingOther_ = std::make_unique<int16_t[]>(timing_.blockFrames * ch);
    readBuffer_ = std::make_unique<int16_t[]>(kChunkFrames * ch);
    readCopy_ = std::make_unique<int16_t[]>(kChunkFrames * ch);
    fadeFrames_ = framesOf(timing_.fadeMs / 1000.0, rate);

    // Nothing renders now: the output side starts afresh.
    Handover stale;
    while (handovers_.pop(stale)) {}
    haveSegment_ = fading_ = havePending_ = starvedNow_ = seekFading_ = havePendingStart_ = false;
    position_ = 0;
    counter_ = segmentFirstCounter_ = 0;
    renderCounter_.store(0);
    bypassMix_ = bypass_.load() ? 1 : 0;
    gainNow_ = 1;
    matchDb_ = 0;
    matchGain_ = 1;
    renderFrame_.store(0);
    playing_.store(false);
    finished_.store(false);
    levelDb_.store(0);
    loudnessFrom_ = loudnessTo_ = -1;

    std::lock_guard lock(mutex_);
    settings_ = settings;
    settingsAsked_.store(++settingsGeneration_);
    seekTarget_ = 0;
    seekFrame_.store(0);
    seekAsked_.store(++seekGeneration_);
    stop_ = false;
    worker_ = std::thread([this] { work(); });
    return true;
}

void AuditionStream::close() {
    stopWorker();
    reader_.close();
    tap_.reset();
    haveSegment_ = false;
    playing_.store(false);
}

void AuditionStream::stopWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void AuditionStream::setSettings(const Settings &settings) {
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
        settingsAsked_.store(++settingsGeneration_);
    }
    wake_.notify_one();
    asked();
}

void AuditionStream::asked() const {
    if (onAsk_) onAsk_();
}

void AuditionStream::setLevelMatch(bool on) {
    levelMatch_.store(on);
    {
        std::lock_guard lock(mutex_);
        levelMatchAsked_ = on;
    }
    wake_.notify_one();
}

void AuditionStream::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, reader_.frames());
    {
        std::lock_guard lock(mutex_);
        seekTarget_ = frame;
        seekWhilePlaying_ = playing_.load();
        seekFrame_.store(frame);
        seekAsked_.store(++seekGeneration_);
    }
    finished_.store(false);
    wake_.notify_one();
    asked();
}

void AuditionStream::play() {
    if (!isOpen()) return;
    if (finished_.load() || position() >= frames()) seek(0);
    playing_.store(true);
    asked();
}

int64_t AuditionStream::position() const {
    if (seekTaken_.load() != seekAsked_.load()) return seekFrame_.load();
    return renderFrame_.load();
}

bool AuditionStream::ready() const {
    return seekStarted_.load() == seekAsked_.load() && settingsPosted_.load() == settingsAsked_.load();
}

bool AuditionStream::settled() const {
    return settingsTaken_.load() == settingsAsked_.load();
}

Meters AuditionStream::takeMeters() {
    Meters m;
    for (int c = 0; c < 2; ++c) m.peak[c] = static_cast<float>(peak_[c].exchange(0)) / 32768.0f;
    for (int c = 0; c < 2; ++c) m.clipped[c] = clipped_[c].exchange(false);
    return m;
}

Stats AuditionStream::stats() const {
    Stats s;
    s.starved = starved_.load();
    s.lateStates = late_.load();
    s.warmUps = warmUps_.load();
    s.lastWarmUpMs = warmUpMs_.load();
    s.quickStates = quickStates_.load();
    s.exactSwitches = exactSwitches_.load();
    s.exactFades = exactFades_.load();
    s.lastQuickMs = quickMs_.load();
    return s;
}

// ---- Reader thread -------------------------------------------------------

void AuditionStream::work() {
    tessaro12::resetFloatingPoint();
    uint64_t seekDone = 0, settingsDone = 0;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const Settings settings = settings_;
        const uint64_t settingsGeneration = settingsGeneration_;
        if (seekGeneration_ != seekDone) {
            const uint64_t seekGeneration = seekGeneration_;
            const int64_t target = seekTarget_;
            const bool whilePlaying = seekWhilePlaying_;
            lock.unlock();
            startSegment(target, seekGeneration, settings, settingsGeneration, whilePlaying);
            lock.lock();
            if (seekStarted_.load() == seekGeneration) {
                seekDone = seekGeneration;
                settingsDone = settingsGeneration;
            }
            continue;
        }
        const bool redo = lateGeneration_.exchange(0) == settingsDone && settingsDone != 0;
        if (settingsGeneration != settingsDone || redo) {
            lock.unlock();
            prepareSection(settings, settingsGeneration);
            lock.lock();
            if (settingsPosted_.load() == settingsGeneration) settingsDone = settingsGeneration;
            continue;
        }
        // An exact state that came too late is made again; the quick one plays on.
        if (lateExact_.exchange(0) == settingsDone && settingsDone != 0 && quickGeneration_ == settingsDone) {
            lock.unlock();
            catchUpExactly(SectionFilter::from(settings),
                           quick_,
                           quickFrame_,
                           seekStarted_.load(),
                           settingsGeneration,
                           std::chrono::steady_clock::now());
            lock.lock();
            continue;
        }
        const bool measure = levelMatchAsked_;
        lock.unlock();
        fillRing();
        if (measure) measureLoudness(settings, settingsGeneration);
        lock.lock();
        wake_.wait_for(lock, std::chrono::duration<double, std::milli>(timing_.refillMs), [&] {
            return stop_ || seekGeneration_ != seekDone || settingsGeneration_ != settingsDone ||
                   levelMatchAsked_ != measure;
        });
    }
}

bool AuditionStream::seekPending(uint64_t seekGeneration) const {
    return seekAsked_.load() != seekGeneration;
}

// Whether filtering ahead for these generations is of no more use: the stream
// closes, or another seek or setting (unless 0: any) was asked for since.
bool AuditionStream::superseded(uint64_t seekGeneration, uint64_t settingsGeneration) const {
    return stop_.load() || seekPending(seekGeneration) ||
           (settingsGeneration != 0 && settingsAsked_.load() != settingsGeneration);
}

bool AuditionStream::filterAhead(SectionFilter &filter, int64_t &at, int64_t to, uint64_t seekGeneration,
                                 uint64_t settingsGeneration, Twin *twin) {
    const int ch = reader_.channels();
    while (at < to) {
        if (timing_.beforeFilterPiece) timing_.beforeFilterPiece();
        if (superseded(seekGeneration, settingsGeneration)) return false;
        const auto n = static_cast<std::size_t>(std::min<int64_t>(kChunkFrames, to - at));
        reader_.read(at, n, readBuffer_.get());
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

void AuditionStream::post(const Handover &h) {
    while (!handovers_.push(h)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop_.load()) return;
    }
}

// The new place starts from the exact state, or, for a seek while playing
// far enough in, from a quick one that the exact state replaces later.
void AuditionStream::startSegment(int64_t target, uint64_t seekGeneration, const Settings &settings,
                                  uint64_t settingsGeneration, bool whilePlaying) {
    const auto started = std::chrono::steady_clock::now();
    SectionFilter filter = SectionFilter::from(settings);
    const int64_t back = filter.equalised ? quickDistance(filter) : 0;
    const bool quick = whilePlaying && filter.equalised && target > back;
    int64_t at = quick ? target - back : 0;
    if (filter.equalised && !filterAhead(filter, at, target, seekGeneration, 0)) return;
    if (quick) {
        quickStates_.fetch_add(1);
        quickMs_.store(msSince(started));
    } else if (filter.equalised) {
        warmUps_.fetch_add(1);
        warmUpMs_.store(msSince(started));
    }
    ++segment_;
    Handover h = handover(Handover::Start, filter, target, seekGeneration, settingsGeneration);
    h.counter = ring_.written();
    h.whilePlaying = whilePlaying;
    post(h);
    segmentStart_ = readFrame_ = target;
    segmentFirstCounter_ = h.counter;
    quickGeneration_ = 0;
    settingsPosted_.store(settingsGeneration);
    seekStarted_.store(seekGeneration);
    // render() waits for the new place's first frames: they come first.
    fillRing();
    if (!quick) return;
    quick_ = filter;
    quickFrame_ = target;
    quickGeneration_ = settingsGeneration;
    if (timing_.exactCatchUp)
        catchUpExactly(
            SectionFilter::from(settings), filter, target, seekGeneration, settingsGeneration, started);
}

int64_t AuditionStream::playingFrame() const {
    if (renderSegment_.load(std::memory_order_acquire) != segment_) return segmentStart_;
    return renderFrame_.load(std::memory_order_relaxed);
}

void AuditionStream::prepareSection(const Settings &settings, uint64_t settingsGeneration) {
    const auto started = std::chrono::steady_clock::now();
    const uint64_t seekGeneration = seekStarted_.load();
    const SectionFilter filter = SectionFilter::from(settings);
    if (!filter.equalised) {
        postSection(filter, playingFrame(), seekGeneration, settingsGeneration);
        return;
    }
    const int64_t back = quickDistance(filter);
    if (playingFrame() <= back) {
        // Near the start the exact state is as quick to make.
        SectionFilter exact = filter;
        int64_t at = 0;
        if (!filterToPlaying(exact, at, seekGeneration, settingsGeneration)) return;
        warmUps_.fetch_add(1);
        warmUpMs_.store(msSince(started));
        postSection(exact, at, seekGeneration, settingsGeneration);
        return;
    }
    SectionFilter quick = filter;
    int64_t at = playingFrame() - back;
    if (!filterToPlaying(quick, at, seekGeneration, settingsGeneration)) return;
    quickStates_.fetch_add(1);
    quickMs_.store(msSince(started));
    postSection(quick, at, seekGeneration, settingsGeneration);
    quick_ = quick;
    quickFrame_ = at;
    quickGeneration_ = settingsGeneration;
    if (timing_.exactCatchUp) catchUpExactly(filter, quick, at, seekGeneration, settingsGeneration, started);
}

int64_t AuditionStream::quickDistance(const SectionFilter &filter) const {
    const auto cap = static_cast<int64_t>(framesOf(timing_.approximateSeconds, reader_.sampleRate()));
    return std::min(cap, filter.settleFrames(kQuickTolerance));
}

bool AuditionStream::filterToPlaying(SectionFilter &filter, int64_t &at, uint64_t seekGeneration,
                                     uint64_t settingsGeneration, Twin *twin) {
    // Playing moves on meanwhile, far slower.
    for (int64_t target = playingFrame(); at < target; target = playingFrame())
        if (!filterAhead(filter, at, target, seekGeneration, settingsGeneration, twin)) return false;
    return true;
}

AuditionStream::Handover AuditionStream::handover(Handover::Kind kind, const SectionFilter &filter,
                                                  int64_t frame, uint64_t seekGeneration,
                                                  uint64_t settingsGeneration) const {
    Handover h;
    h.kind = kind;
    h.segment = segment_;
    h.seekGeneration = seekGeneration;
    h.settingsGeneration = settingsGeneration;
    h.frame = frame;
    h.filter = filter;
    return h;
}

void AuditionStream::postSection(const SectionFilter &filter, int64_t frame, uint64_t seekGeneration,
                                 uint64_t settingsGeneration) {
    post(handover(Handover::NewSection, filter, frame, seekGeneration, settingsGeneration));
    settingsPosted_.store(settingsGeneration);
}

// The quick state goes on playing while the exact one is filtered from frame 0
// up to where the quick one was made, then both run side by side up to where
// playing is, and render() swaps them.
void AuditionStream::catchUpExactly(SectionFilter exact, SectionFilter quick, int64_t quickFrame,
                                    uint64_t seekGeneration, uint64_t settingsGeneration,
                                    std::chrono::steady_clock::time_point started) {
    int64_t at = 0;
    if (!filterAhead(exact, at, quickFrame, seekGeneration, settingsGeneration)) return;
    Twin twin{quick, true};
    if (!filterToPlaying(exact, at, seekGeneration, settingsGeneration, &twin)) return;
    warmUps_.fetch_add(1);
    warmUpMs_.store(msSince(started));
    Handover h = handover(Handover::Exact, exact, at, seekGeneration, settingsGeneration);
    h.quick = twin.filter;
    h.agreed = twin.agreed;
    post(h);
}

// Reads the place being played up to the read-ahead: counted from where
// render() is, or from the place's first frame while the old place plays.
void AuditionStream::fillRing() {
    if (segment_ == 0) return;
    const auto readAhead = static_cast<uint64_t>(framesOf(timing_.readAheadSeconds, reader_.sampleRate()));
    while (readFrame_ < reader_.frames()) {
        const uint64_t from = std::max(segmentFirstCounter_, ring_.readPosition());
        const uint64_t ahead = ring_.written() - from;
        const int64_t room = ahead < readAhead ? static_cast<int64_t>(readAhead - ahead) : 0;
        const auto n = static_cast<std::size_t>(std::min<int64_t>({static_cast<int64_t>(kChunkFrames),
                                                                   static_cast<int64_t>(ring_.space()),
                                                                   room,
                                                                   reader_.frames() - readFrame_}));
        if (n == 0) return;
        reader_.read(readFrame_, n, readBuffer_.get());
        ring_.write(readBuffer_.get(), n);
        readFrame_ += static_cast<int64_t>(n);
    }
}

void AuditionStream::measureLoudness(const Settings &settings, uint64_t settingsGeneration) {
    const int64_t now = playingFrame();
    const bool inWindow = loudnessSegment_ == segment_ && now >= loudnessFrom_ && now < loudnessTo_;
    if (inWindow && loudnessSettings_ == settingsGeneration) return;
    const int64_t from = inWindow ? loudnessFrom_ : now;
    const int64_t to = std::min<int64_t>(
        reader_.frames(),
        from + static_cast<int64_t>(framesOf(timing_.loudnessSeconds, reader_.sampleRate())));
    const int ch = reader_.channels();
    LoudnessMeter source(ch, reader_.sampleRate()), equalised(ch, reader_.sampleRate());
    // The equalised part starts from a state at rest a little before it.
    SectionFilter filter = SectionFilter::from(settings);
    int64_t at = std::max<int64_t>(0, from - static_cast<int64_t>(framesOf(1.0, reader_.sampleRate())));
    while (at < to) {
        const auto n = static_cast<std::size_t>(std::min<int64_t>(kChunkFrames, to - at));
        const int64_t inside = std::max<int64_t>(0, from - at);
        reader_.read(at, n, readBuffer_.get());
        if (static_cast<std::size_t>(inside) < n)
            source.add(readBuffer_.get() + inside * ch, n - static_cast<std::size_t>(inside));
        filter.run(readBuffer_.get(), n, ch);
        if (static_cast<std::size_t>(inside) < n)
            equalised.add(readBuffer_.get() + inside * ch, n - static_cast<std::size_t>(inside));
        at += static_cast<int64_t>(n);
        fillRing();
        if (superseded(seekStarted_.load(), settingsGeneration)) return;
    }
    const double db = audition::levelMatchDb(source.integrated(), equalised.integrated());
    levelDb_.store(db);  // the only value published: render() makes its gain from it
    loudnessFrom_ = from;
    loudnessTo_ = to;
    loudnessSettings_ = settingsGeneration;
    loudnessSegment_ = segment_;
}

// ---- Output thread -------------------------------------------------------

// A new place waits, and what follows it in the queue with it, until
// startDue() lets it in.
void AuditionStream::takeHandovers() {
    Handover h;
    for (;;) {
        if (havePendingStart_) {
            if (!startDue(pendingStart_)) return;
            havePendingStart_ = false;
            takeStart(pendingStart_);
        }
        if (!handovers_.pop(h)) return;
        if (h.kind == Handover::Start) {
            pendingStart_ = h;
            havePendingStart_ = true;
        } else if (haveSegment_ && h.segment == playingSegment_ && (fading_ || seekFading_)) {
            keepPending(h);
        } else if (haveSegment_ && h.segment == playingSegment_) {
            take(h);
        }
    }
}

// Frames of the old place still read ahead to fade out under a seek asked
// for while playing, up to one fade's worth.
uint64_t AuditionStream::oldPlaceLeft(const Handover &h) const {
    if (!h.whilePlaying || !playing_.load(std::memory_order_relaxed) || !haveSegment_ || h.counter < counter_)
        return 0;
    const auto left = static_cast<uint64_t>(std::max<int64_t>(0, reader_.frames() - position_));
    return std::min<uint64_t>({h.counter - counter_, left, fadeFrames_});
}

// While playing, the old place goes on until the new one has its first
// frames to fade in.
bool AuditionStream::startDue(const Handover &h) const {
    if (oldPlaceLeft(h) == 0) return true;
    const auto wanted = static_cast<uint64_t>(std::min<int64_t>(
        static_cast<int64_t>(fadeFrames_ + timing_.blockFrames), reader_.frames() - h.frame));
    return ring_.written() - h.counter >= wanted;
}

// Plays on from the place a seek asked for, with the state the reader made
// there; while playing, the old place fades out under it, with the section
// (or the two a fade joins) it had. A seek within a seek's fade replaces the
// place fading in; the one fading out goes on.
void AuditionStream::takeStart(const Handover &h) {
    if (!playing_.load(std::memory_order_relaxed)) seekFading_ = false;
    if (!seekFading_) {
        leavingFrames_ = oldPlaceLeft(h);
        seekFading_ = leavingFrames_ > 0;
        leaving_ = active_;
        leavingIncoming_ = incoming_;
        leavingFading_ = fading_;
        leavingFadePos_ = fadePos_;
        leavingCounter_ = counter_;
        seekFadePos_ = 0;
    }
    haveSegment_ = true;
    playingSegment_ = h.segment;
    segmentCounter_ = counter_ = h.counter;
    releaseRing();
    position_ = h.frame;
    active_ = h.filter;
    activeGeneration_ = h.settingsGeneration;
    fading_ = havePending_ = starvedNow_ = segmentFed_ = false;
    renderFrame_.store(position_, std::memory_order_relaxed);
    renderSegment_.store(h.segment, std::memory_order_release);
    seekTaken_.store(h.seekGeneration);
    settingsTaken_.store(h.settingsGeneration);
}

// Lets the reader reuse what was played; the old place's frames stay while it fades out.
void AuditionStream::releaseRing() {
    renderCounter_.store(counter_, std::memory_order_release);
    ring_.advanceTo(seekFading_ ? leavingCounter_ : counter_);
}

// While a fade runs, the newest handover waits; the exact state of a setting
// stands in for its quick one.
void AuditionStream::keepPending(const Handover &h) {
    if (havePending_ && h.settingsGeneration < pending_.settingsGeneration) return;
    pending_ = h;
    havePending_ = true;
}

void AuditionStream::take(const Handover &h) {
    if (h.settingsGeneration > activeGeneration_)
        adoptSection(h);
    else if (h.kind == Handover::Exact && h.settingsGeneration == activeGeneration_)
        adoptExact(h);
}

// Whether a state made at `frame` can be brought forward through the ring's
// history to where playing is.
bool AuditionStream::reachable(int64_t frame) const {
    const int64_t behind = position_ - frame;
    return behind >= 0 && static_cast<uint64_t>(behind) <= counter_ - segmentCounter_ &&
           ring_.holds(counter_ - static_cast<uint64_t>(behind), static_cast<std::size_t>(behind));
}

// A state made too far back is counted late, and `lateGeneration` tells the
// reader to make it again.
bool AuditionStream::inReach(const Handover &h, std::atomic<uint64_t> &lateGeneration) {
    if (reachable(h.frame)) return true;
    late_.fetch_add(1);
    lateGeneration.store(h.settingsGeneration);
    return false;
}

// Runs `state` over the ring's history from `frame`, where it was made, up to
// where playing is; `twin`, when given, over the same frames beside it.
void AuditionStream::bringForward(int64_t frame, SectionFilter &state, Twin *twin) {
    const int ch = reader_.channels();
    const uint64_t end = counter_;
    for (uint64_t at = end - static_cast<uint64_t>(position_ - frame); at < end;) {
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(timing_.blockFrames, end - at));
        ring_.copy(at, n, other_.get());
        if (twin)
            twin->agreed = runBoth(state, other_.get(), twin->filter, eq_.get(), n, ch) && twin->agreed;
        else
            state.run(other_.get(), n, ch);
        at += n;
    }
}

void AuditionStream::fadeTo(const SectionFilter &state, uint64_t settingsGeneration) {
    incoming_ = state;
    incomingGeneration_ = settingsGeneration;
    fading_ = true;
    fadePos_ = 0;
}

void AuditionStream::adoptSection(const Handover &h) {
    if (!inReach(h, lateGeneration_)) return;
    SectionFilter state = h.filter;
    bringForward(h.frame, state);
    fadeTo(state, h.settingsGeneration);
    settingsTaken_.store(h.settingsGeneration);
}

// Brings the exact and the quick state forward side by side; when the quick
// one is the one playing and both gave the same samples all along, the exact
// one takes over without a step, else it fades in.
void AuditionStream::adoptExact(const Handover &h) {
    if (!inReach(h, lateExact_)) return;
    SectionFilter exact = h.filter;
    Twin quick{h.quick, h.agreed};
    bringForward(h.frame, exact, &quick);
    exactSwitches_.fetch_add(1, std::memory_order_relaxed);
    if (quick.agreed && sameState(quick.filter, active_)) {
        active_ = exact;
        return;
    }
    exactFades_.fetch_add(1, std::memory_order_relaxed);
    fadeTo(exact, h.settingsGeneration);
}

void AuditionStream::render(int16_t *out, std::size_t frames) noexcept {
    const auto ch = static_cast<std::size_t>(std::max(1, reader_.channels()));
    if (!reader_.isOpen()) {
        std::memset(out, 0, frames * ch * sizeof(int16_t));
        return;
    }
    tessaro12::resetFloatingPoint();
    takeHandovers();
    std::size_t done = 0;
    while (done < frames && haveSegment_ && playing_.load(std::memory_order_relaxed)) {
        if (position_ >= reader_.frames()) {
            // The end of a place a seek has left is not the end of playing: the new place follows.
            if (!seekPending(seekTaken_.load(std::memory_order_relaxed))) {
                finished_.store(true);
                playing_.store(false);
            }
            break;
        }
        if (!fading_ && !seekFading_ && havePending_) {
            havePending_ = false;
            take(pending_);
        }
        const uint64_t counter = counter_;
        const uint64_t available = ring_.written() - counter;
        const auto n = static_cast<std::size_t>(
            std::min<uint64_t>({frames - done,
                                timing_.blockFrames,
                                available,
                                static_cast<uint64_t>(reader_.frames() - position_)}));
        if (n == 0) {
            // Right after a new start the reader has had no time yet: not a shortfall.
            if (!starvedNow_ && segmentFed_) starved_.fetch_add(1);
            starvedNow_ = true;
            break;
        }
        starvedNow_ = false;
        segmentFed_ = true;
        ring_.copy(counter, n, src_.get());
        renderBlock(out + done * ch, n);
        counter_ = counter + n;
        releaseRing();
        position_ += static_cast<int64_t>(n);
        renderFrame_.store(position_, std::memory_order_relaxed);
        done += n;
    }
    if (done < frames) std::memset(out + done * ch, 0, (frames - done) * ch * sizeof(int16_t));
    noteMeters(out, done);
    tap_.record(out, frames, reader_.channels());
}

void AuditionStream::noteMeters(const int16_t *out, std::size_t frames) {
    const auto ch = static_cast<std::size_t>(reader_.channels());
    uint32_t peak[2] = {0, 0};
    bool clipped[2] = {false, false};
    for (std::size_t i = 0; i < frames * ch; ++i) {
        const int v = out[i];
        peak[i % ch] = std::max<uint32_t>(peak[i % ch], static_cast<uint32_t>(std::abs(v)));
        clipped[i % ch] = clipped[i % ch] || v == 32767 || v == -32768;
    }
    for (std::size_t c = 0; c < ch; ++c) {
        raiseTo(peak_[c], peak[c]);
        if (clipped[c]) clipped_[c].store(true);
    }
}

void AuditionStream::renderBlock(int16_t *out, std::size_t frames) {
    const int ch = reader_.channels();
    const std::size_t values = frames * static_cast<std::size_t>(ch);
    std::memcpy(eq_.get(), src_.get(), values * sizeof(int16_t));
    active_.run(eq_.get(), frames, ch);
    if (fading_) {
        std::memcpy(other_.get(), src_.get(), values * sizeof(int16_t));
        incoming_.run(other_.get(), frames, ch);
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t step = fadePos_ + i;
            for (int c = 0; c < ch; ++c) {
                const std::size_t k = i * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c);
                if (step >= fadeFrames_) {
                    eq_[k] = other_[k];
                } else {
                    const double w = static_cast<double>(step + 1) / static_cast<double>(fadeFrames_ + 1);
                    eq_[k] = toSample((1 - w) * eq_[k] + w * other_[k]);
                }
            }
        }
        fadePos_ += frames;
        if (fadePos_ >= fadeFrames_) {
            active_ = incoming_;
            activeGeneration_ = incomingGeneration_;
            fading_ = false;
        }
    }
    if (seekFading_) fadeFromOldPlace(frames);
    mix(eq_.get(), src_.get(), out, frames);
}

// The old place's next frames, with its own state, fade out under the new
// place's (in eq_ and src_, before the bypass mix); silence where it has
// nothing left.
void AuditionStream::fadeFromOldPlace(std::size_t frames) {
    const auto ch = static_cast<std::size_t>(reader_.channels());
    const std::size_t values = frames * ch;
    const auto left = static_cast<std::size_t>(
        std::min<uint64_t>(frames, leavingFrames_ > seekFadePos_ ? leavingFrames_ - seekFadePos_ : 0));
    std::memset(leavingSrc_.get(), 0, values * sizeof(int16_t));
    ring_.copy(leavingCounter_ + seekFadePos_, left, leavingSrc_.get());
    renderOldPlace(frames, left);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t step = seekFadePos_ + i;
        if (step >= fadeFrames_) break;
        const double w = static_cast<double>(step + 1) / static_cast<double>(fadeFrames_ + 1);
        for (std::size_t c = 0; c < ch; ++c) {
            const std::size_t k = i * ch + c;
            eq_[k] = toSample((1 - w) * leavingEq_[k] + w * eq_[k]);
            src_[k] = toSample((1 - w) * leavingSrc_[k] + w * src_[k]);
        }
    }
    seekFadePos_ += frames;
    if (seekFadePos_ >= fadeFrames_) seekFading_ = false;
}

// The old place's section over its next `left` frames (in leavingSrc_) into
// leavingEq_, a fade between two sections going on where one ran.
void AuditionStream::renderOldPlace(std::size_t frames, std::size_t left) {
    const auto ch = static_cast<std::size_t>(reader_.channels());
    std::memcpy(leavingEq_.get(), leavingSrc_.get(), frames * ch * sizeof(int16_t));
    leaving_.run(leavingEq_.get(), left, reader_.channels());
    if (!leavingFading_) return;
    std::memcpy(leavingOther_.get(), leavingSrc_.get(), frames * ch * sizeof(int16_t));
    leavingIncoming_.run(leavingOther_.get(), left, reader_.channels());
    for (std::size_t i = 0; i < left; ++i) {
        const std::size_t step = leavingFadePos_ + i;
        const double w =
            step >= fadeFrames_ ? 1.0 : static_cast<double>(step + 1) / static_cast<double>(fadeFrames_ + 1);
        for (std::size_t c = 0; c < ch; ++c) {
            const std::size_t k = i * ch + c;
            leavingEq_[k] = toSample((1 - w) * leavingEq_[k] + w * leavingOther_[k]);
        }
    }
    leavingFadePos_ += left;
}

// The gain for the level shown: made here from the published dB, so that
// levelMatchDb() never shows a level that render() does not yet play.
double AuditionStream::matchGain() {
    const double db = levelDb_.load();
    if (db != matchDb_) {
        matchDb_ = db;
        matchGain_ = std::pow(10.0, db / 20.0);
    }
    return matchGain_;
}

void AuditionStream::mix(const int16_t *eq, const int16_t *src, int16_t *out, std::size_t frames) {
    const int ch = reader_.channels();
    const double target = bypass_.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    const double gainTarget = levelMatch_.load(std::memory_order_relaxed) ? matchGain() : 1.0;
    const double bypassStep = 1.0 / static_cast<double>(fadeFrames_);
    const double gainStep = (gainTarget - gainNow_) / static_cast<double>(frames);
    const std::size_t values = frames * static_cast<std::size_t>(ch);
    if (bypassMix_ == 0 && target == 0) {
        std::memcpy(out, eq, values * sizeof(int16_t));
        gainNow_ = gainTarget;
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        if (bypassMix_ < target)
            bypassMix_ = std::min(target, bypassMix_ + bypassStep);
        else if (bypassMix_ > target)
            bypassMix_ = std::max(target, bypassMix_ - bypassStep);
        gainNow_ = i + 1 == frames ? gainTarget : gainNow_ + gainStep;
        for (int c = 0; c < ch; ++c) {
            const std::size_t k = i * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c);
            out[k] = toSample((1 - bypassMix_) * eq[k] + bypassMix_ * gainNow_ * src[k]);
        }
    }
}

}  // namespace velmora::audition
