// SPDX-License-Identifier: GPL-3.0-or-later
// The audition's frames against what libtessaro12.so writes for a run at the
// same settings, without a sound device.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "audition/cliphold.h"
#include "audition/loudness.h"
#include "auditiontest.h"
#include "rowname.h"

namespace velmora::test {
namespace {

using velmora::test::PrintTo;

using audition::AuditionStream;
using audition::Settings;
using audition::SourceFile;

constexpr int32_t kRate = 44100;
constexpr std::size_t kFrames = 4 * kRate;
constexpr std::size_t kFade = kRate / 100;  // the 10 ms of the stream's default timing

std::vector<int16_t> slice(const std::vector<int16_t> &v, std::size_t firstFrame, std::size_t frames,
                           int ch) {
    const auto c = static_cast<std::size_t>(ch);
    return {v.begin() + static_cast<std::ptrdiff_t>(firstFrame * c),
            v.begin() + static_cast<std::ptrdiff_t>((firstFrame + frames) * c)};
}

template <class Condition>
bool waitFor(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// Where two sequences first differ, for a readable failure.
std::optional<std::size_t> firstDifference(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
    if (a.size() != b.size()) return std::min(a.size(), b.size());
    const auto m = std::mismatch(a.begin(), a.end(), b.begin());
    if (m.first == a.end()) return std::nullopt;
    return static_cast<std::size_t>(m.first - a.begin());
}

// A fade of `fadeFrames` from one sound to another, frame by frame: each
// value the two mixed at the fade's weight for that frame (within a step of
// rounding, and of a quick state's own), the new sound alone after it.
template <class Weight>
void expectFade(const std::vector<int16_t> &out, const std::vector<int16_t> &from,
                const std::vector<int16_t> &to, int ch, std::size_t fadeFrames, Weight weight) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t frame = i / static_cast<std::size_t>(ch);
        const double w = frame < fadeFrames ? weight(frame, fadeFrames) : 1.0;
        const double mixed = (1 - w) * from[i] + w * to[i];
        ASSERT_LE(std::abs(out[i] - mixed), 1.5) << "frame " << frame << " of a fade of " << fadeFrames;
    }
}

// A crossfade's weight: past the last frame of the fade, the new sound alone.
double crossfadeWeight(std::size_t frame, std::size_t fadeFrames) {
    return static_cast<double>(frame + 1) / static_cast<double>(fadeFrames + 1);
}

// Bypass moves by one fade's share each frame, there at the fade's last frame.
double bypassWeight(std::size_t frame, std::size_t fadeFrames) {
    return std::min(1.0, static_cast<double>(frame + 1) / static_cast<double>(fadeFrames));
}

double loudnessOf(const std::vector<int16_t> &v, int ch) {
    audition::LoudnessMeter meter(ch, kRate);
    meter.add(v.data(), v.size() / static_cast<std::size_t>(ch));
    return meter.integrated().value_or(-1000);
}

class AuditionStreamTest : public TempFolderTest {
protected:
    SourceFile source(int channels) {
        values = programme(kFrames, channels, kRate);
        return writeSource(folder.file("source.wav"), values, channels, kRate);
    }
    std::vector<int16_t> run(const SourceFile &file, const Settings &s, bool inputComplete = true) {
        return runOutput(file, s, folder.file("run.raw"), inputComplete);
    }
    std::vector<int16_t> values;
};

struct ExactCase {
    const char *name;
    int channels;
    SectionDesign design;
    std::size_t from;
};

const ExactCase kExactCases[] = {
    {"MonoCutFromTheStart", 1, {1000, -12, 200}, 0},
    {"StereoBoostWithTheFaderAt70", 2, {3000, 9, 500, 70}, 0},
    {"MonoAfterASeek", 1, {1000, -12, 200}, 100000},
    {"StereoNarrowLowBandAfterASeek", 2, {60, 12, 3}, 123457},
    {"StereoGainZeroPlaysTheFileUnchanged", 2, {1000, 0, 200}, 5000},
    {"MonoFaderAtZeroIsSilence", 1, {1000, -6, 200, 0}, 777},
};

class ExactFrames : public AuditionStreamTest, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(ExactFrames, AreThoseOfARunFromTheSamePosition) {
    const ExactCase &c = GetParam();
    const SourceFile file = source(c.channels);
    const Settings settings = settingsFor(c.design, kRate);
    const std::vector<int16_t> expected = settings.equalised ? run(file, settings) : values;

    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, settings));
    stream.playFrom(static_cast<int64_t>(c.from));
    waitReady(stream);
    EXPECT_EQ(stream.position(), static_cast<int64_t>(c.from));
    const std::vector<int16_t> out = pull(stream, kFrames - c.from);
    EXPECT_EQ(firstDifference(out, slice(expected, c.from, kFrames - c.from, c.channels)), std::nullopt);
    EXPECT_EQ(stream.position(), static_cast<int64_t>(kFrames));
    EXPECT_EQ(stream.stats().starved, 0u);
    stream.render(std::vector<int16_t>(64).data(), 32);
    EXPECT_TRUE(stream.finished());
    EXPECT_FALSE(stream.playing());
}

INSTANTIATE_TEST_SUITE_P(Audition, ExactFrames, ::testing::ValuesIn(kExactCases), RowName());

TEST_F(AuditionStreamTest, ANewSectionCrossfadesAndThenPlaysExactlyWhatItsRunWrites) {
    for (const int ch : {1, 2}) {
        SCOPED_TRACE(ch);
        const SourceFile file = source(ch);
        const Settings before = settingsFor({1000, -12, 200}, kRate);
        const Settings after = settingsFor({1000, 6, 300, 90}, kRate);
        const std::vector<int16_t> runBefore = run(file, before), runAfter = run(file, after);

        AuditionStream stream;
        ASSERT_TRUE(stream.open(file, before));
        stream.play();
        waitReady(stream);
        const std::vector<int16_t> first = pull(stream, 30011);
        const auto p = static_cast<std::size_t>(stream.position());
        stream.setSettings(after);
        waitReady(stream);
        const std::vector<int16_t> rest = pull(stream, kFrames - p);
        EXPECT_TRUE(stream.settled());

        EXPECT_EQ(firstDifference(first, slice(runBefore, 0, p, ch)), std::nullopt);
        expectFade(slice(rest, 0, 2 * kFade, ch),
                   slice(runBefore, p, 2 * kFade, ch),
                   slice(runAfter, p, 2 * kFade, ch),
                   ch,
                   kFade,
                   crossfadeWeight);
        EXPECT_EQ(firstDifference(slice(rest, kFade, kFrames - p - kFade, ch),
                                  slice(runAfter, p + kFade, kFrames - p - kFade, ch)),
                  std::nullopt);
    }
}

TEST_F(AuditionStreamTest, SettingsFasterThanTheyArePreparedEndOnTheLastOne) {
    const SourceFile file = source(2);
    const Settings last = settingsFor({2000, -9, 400}, kRate);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, settingsFor({1000, -12, 200}, kRate)));
    stream.play();
    waitReady(stream);
    std::vector<int16_t> ignored = pull(stream, 10000);
    for (int16_t gain = -12; gain <= 12; ++gain) {
        stream.setSettings(settingsFor({1000, gain, 200}, kRate));
        ignored = pull(stream, 97);
    }
    stream.setSettings(last);
    waitReady(stream);
    ignored = pull(stream, 2 * kFade);  // any fades still under way end here
    const auto p = static_cast<std::size_t>(stream.position());
    const std::vector<int16_t> out = pull(stream, kFrames - p);
    EXPECT_EQ(firstDifference(out, slice(run(file, last), p, kFrames - p, 2)), std::nullopt);
    EXPECT_EQ(stream.stats().lateStates, 0u);
}

// Far enough into a file that a new section is first heard from a quick
// state, warmed up from rest at most 20 s back.
class QuickStateTest : public AuditionStreamTest {
protected:
    static constexpr std::size_t kLongFrames = 32 * kRate;
    static constexpr std::size_t kAt = 22 * kRate;
    static constexpr int kChannels = 2;

    // The programme with a 60 Hz tone on top, for the narrow low bands to ring.
    SourceFile longSource() {
        values = programme(kLongFrames, kChannels, kRate);
        const double pi = std::acos(-1.0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double t = static_cast<double>(i / kChannels) / kRate;
            values[i] = static_cast<int16_t>(
                std::clamp<long>(values[i] + std::lround(3000 * std::sin(2 * pi * 60 * t)), -32768, 32767));
        }
        return writeSource(folder.file("long.wav"), values, kChannels, kRate);
    }

    // Plays on with the new section at five times the real pace, which the
    // exact warm-up outruns by far, until the exact state has been switched
    // to (or `frames`).
    std::vector<int16_t> playUntilExact(AuditionStream &stream, std::size_t frames) {
        std::vector<int16_t> out;
        while (out.size() < frames * kChannels) {
            const std::vector<int16_t> part = pull(stream, 441);
            out.insert(out.end(), part.begin(), part.end());
            if (stream.stats().exactSwitches > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return out;
    }
};

// The largest difference between two sequences of samples.
int largestDifference(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

struct QuickCase {
    const char *name;
    SectionDesign design;
};

// The narrowest band at the lowest centre, boosted and cut, and a wide one.
const QuickCase kQuickCases[] = {
    {"NarrowestBoostAt60Hz", {60, 12, 1}},
    {"NarrowBoostAt60Hz", {60, 18, 3}},
    {"NarrowestDeepCutAt60Hz", {60, -24, 1}},
    {"WideCutAt1000Hz", {1000, -12, 300}},
};

class QuickState : public QuickStateTest, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickState, StaysWithinOneLsbOfTheExactSound) {
    const SourceFile file = longSource();
    const Settings after = settingsFor(GetParam().design, kRate);
    const std::vector<int16_t> expected = run(file, after);
    audition::Timing timing;
    timing.exactCatchUp = false;
    AuditionStream stream(timing);
    ASSERT_TRUE(stream.open(file, settingsFor({1000, 6, 300}, kRate)));
    stream.playFrom(static_cast<int64_t>(kAt));
    waitReady(stream);
    std::vector<int16_t> ignored = pull(stream, 1000);
    stream.setSettings(after);
    waitReady(stream);
    ignored = pull(stream, 2 * kFade);  // the fade from the old section
    const auto p = static_cast<std::size_t>(stream.position());
    const std::size_t n = kLongFrames - p;
    EXPECT_LE(largestDifference(pull(stream, n), slice(expected, p, n, kChannels)), 1);
    EXPECT_EQ(stream.stats().quickStates, 1u);
    EXPECT_EQ(stream.stats().exactSwitches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Audition, QuickState, ::testing::ValuesIn(kQuickCases), RowName());

TEST_F(QuickStateTest, GivesWayToTheExactStateAndThenPlaysExactlyWhatItsRunWrites) {
    const SourceFile file = longSource();
    // Beyond what 20 s from rest settle: the quick state is audibly off.
    const Settings after = settingsFor({60, 24, 1}, kRate);
    const std::vector<int16_t> expected = run(file, after);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, settingsFor({1000, 6, 300}, kRate)));
    stream.playFrom(static_cast<int64_t>(kAt));
    waitReady(stream);
    std::vector<int16_t> ignored = pull(stream, 1000);
    stream.setSettings(after);
    waitReady(stream);
    ignored = pull(stream, 2 * kFade);
    const auto p = static_cast<std::size_t>(stream.position());
    const std::vector<int16_t> quick = playUntilExact(stream, kLongFrames - p - 2 * kFade);
    const audition::Stats stats = stream.stats();
    ASSERT_EQ(stats.exactSwitches, 1u);
    EXPECT_EQ(stats.quickStates, 1u);
    EXPECT_EQ(stats.exactFades, 1u);
    EXPECT_GT(largestDifference(quick, slice(expected, p, quick.size() / kChannels, kChannels)), 1);

    ignored = pull(stream, kFade);  // the fade from the quick state to the exact one
    const auto q = static_cast<std::size_t>(stream.position());
    EXPECT_EQ(firstDifference(pull(stream, kLongFrames - q), slice(expected, q, kLongFrames - q, kChannels)),
              std::nullopt);
}

TEST_F(QuickStateTest, GivesWayWithoutAFadeWhenBothGiveTheSameSamples) {
    const SourceFile file = longSource();
    const Settings after = settingsFor({1000, -12, 300}, kRate);
    const std::vector<int16_t> expected = run(file, after);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, settingsFor({1000, 6, 300}, kRate)));
    stream.playFrom(static_cast<int64_t>(kAt));
    waitReady(stream);
    std::vector<int16_t> ignored = pull(stream, 1000);
    stream.setSettings(after);
    waitReady(stream);
    ignored = pull(stream, kFade);
    const auto p = static_cast<std::size_t>(stream.position());
    std::vector<int16_t> out = playUntilExact(stream, kLongFrames - p);
    const audition::Stats stats = stream.stats();
    EXPECT_EQ(stats.exactSwitches, 1u);
    EXPECT_EQ(stats.exactFades, 0u);
    const std::vector<int16_t> rest = pull(stream, kLongFrames - p - out.size() / kChannels);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(firstDifference(out, slice(expected, p, kLongFrames - p, kChannels)), std::nullopt);
}

// Holds the reader thread at its next piece of filtering, once armed, until
// opened: the reader's work stands still at a known place.
class ReaderGate {
public:
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // Reader thread, through the stream's seam.
    void pass() {
        std::unique_lock lock(mutex_);
        if (!armed_) return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !armed_; });
        held_ = false;
    }
    [[nodiscard]] bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false, held_ = false;
};

// Played near the end, a seek back waits for the state at its place to be
// filtered from the start; the old place running out meanwhile is not the
// end of playing.
TEST_F(AuditionStreamTest, ASeekBackFromNearTheEndPlaysOnFromTheNewPlace) {
    for (const int ch : {1, 2}) {
        SCOPED_TRACE(ch);
        const SourceFile file = source(ch);
        const Settings settings = settingsFor({1000, -12, 200}, kRate);
        const std::vector<int16_t> expected = run(file, settings);
        ReaderGate gate;
        audition::Timing timing;
        timing.beforeFilterPiece = [&gate] { gate.pass(); };
        AuditionStream stream(timing);
        ASSERT_TRUE(stream.open(file, settings));
        stream.playFrom(static_cast<int64_t>(kFrames) - 3000);
        waitReady(stream);
        std::vector<int16_t> ignored = pull(stream, 1000);

        constexpr std::size_t kBack = 100000;
        gate.arm();
        stream.seek(kBack);
        EXPECT_TRUE(gate.waitUntilHeld());
        std::vector<int16_t> out(4000 * static_cast<std::size_t>(ch));
        stream.render(out.data(), 4000);  // the last 2000 frames of the old place, then silence
        EXPECT_TRUE(stream.playing());
        EXPECT_FALSE(stream.finished());
        gate.open();

        waitReady(stream);
        EXPECT_EQ(firstDifference(pull(stream, 20000), slice(expected, kBack, 20000, ch)), std::nullopt);
        EXPECT_EQ(stream.position(), static_cast<int64_t>(kBack + 20000));
    }
}

// A seek while playing, as Home or a click on the position slider asks for
// it: rendered as a sink pulls, without waiting on the reader, the new place
// follows at once, faded in over the old one, with no silence between.
struct SeekCase {
    const char *name;
    int channels;
    std::size_t from, to;
};

const SeekCase kSeekCases[] = {
    {"HomeFromFarIn", 1, 100000, 0},
    {"ForwardFarIn", 2, 20000, 120000},
    {"BackFromFarIn", 1, 110000, 30000},
};

// The longest run of frames that are silent in every channel.
std::size_t longestSilence(const std::vector<int16_t> &v, int ch) {
    std::size_t longest = 0, run = 0;
    for (std::size_t f = 0; f < v.size() / static_cast<std::size_t>(ch); ++f) {
        bool silent = true;
        for (int c = 0; c < ch; ++c) silent = silent && v[f * static_cast<std::size_t>(ch) + c] == 0;
        run = silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

class SeekWhilePlaying : public AuditionStreamTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekWhilePlaying, FadesFromTheOldPlaceToTheNewWithoutSilence) {
    const SeekCase &c = GetParam();
    const SourceFile file = source(c.channels);
    const Settings settings = settingsFor({1000, -12, 200}, kRate);
    const std::vector<int16_t> expected = run(file, settings);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, settings));
    stream.playFrom(static_cast<int64_t>(c.from));
    waitReady(stream);
    std::vector<int16_t> ignored = pull(stream, 4410);
    // Playing on, the reader has filled its read-ahead (a second).
    ASSERT_TRUE(waitFor([&] { return stream.bufferedFrames() >= kRate; }));
    const auto at = static_cast<std::size_t>(stream.position());

    stream.seek(static_cast<int64_t>(c.to));
    waitReady(stream);
    // The reader has read on into the new place (or never can).
    const bool readOn =
        waitFor([&] { return stream.bufferedFrames() >= kRate + static_cast<int64_t>(kFade); });
    constexpr std::size_t kPull = 220, kHeard = 20 * kPull;  // 5 ms at a time, a tenth of a second
    const auto ch = static_cast<std::size_t>(c.channels);
    std::vector<int16_t> out(kHeard * ch);
    for (std::size_t done = 0; done < kHeard; done += kPull) stream.render(out.data() + done * ch, kPull);

    EXPECT_TRUE(readOn);
    EXPECT_LT(longestSilence(out, c.channels), 8u);
    EXPECT_EQ(stream.position(), static_cast<int64_t>(c.to + kHeard));
    EXPECT_EQ(stream.stats().starved, 0u);
    expectFade(slice(out, 0, 2 * kFade, c.channels),
               slice(expected, at, 2 * kFade, c.channels),
               slice(expected, c.to, 2 * kFade, c.channels),
               c.channels,
               kFade,
               crossfadeWeight);
    // A quick state far in: within one step of the run's own samples.
    EXPECT_LE(largestDifference(slice(out, kFade, kHeard - kFade, c.channels),
                                slice(expected, c.to + kFade, kHeard - kFade, c.channels)),
              1);
}

INSTANTIATE_TEST_SUITE_P(Audition, SeekWhilePlaying, ::testing::ValuesIn(kSeekCases), RowName());

// A seek right after a knob turn, while the new section still fades in: the
// new place is taken at once (also by a pull of no frames), with the new
// section, and the old place goes on fading from one section to the other.
TEST_F(AuditionStreamTest, ASeekWhileANewSectionFadesInIsTakenAtOnce) {
    const SourceFile file = source(2);
    const Settings before = settingsFor({1000, -12, 200}, kRate), after = settingsFor({3000, 9, 500}, kRate);
    const std::vector<int16_t> expected = run(file, after);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, before));
    stream.playFrom(20000);
    waitReady(stream);
    std::vector<int16_t> heard = pull(stream, 4410);
    stream.setSettings(after);
    waitReady(stream);
    heard = pull(stream, 100);  // into the fade
    constexpr std::size_t kTo = 120000;
    stream.seek(kTo);
    waitReady(stream);
    // The new place is taken once its first frames are read, whatever the fade.
    EXPECT_TRUE(waitFor([&] {
        stream.render(nullptr, 0);
        return stream.settled() && stream.placeTaken();
    }));
    constexpr std::size_t kHeard = 4410;
    std::vector<int16_t> out(kHeard * 2);
    for (std::size_t done = 0; done < kHeard; done += 441) stream.render(out.data() + done * 2, 441);
    EXPECT_LT(longestSilence(out, 2), 8u);
    EXPECT_EQ(stream.position(), static_cast<int64_t>(kTo + kHeard));
    EXPECT_LE(largestDifference(slice(out, kFade, kHeard - kFade, 2),
                                slice(expected, kTo + kFade, kHeard - kFade, 2)),
              1);
}

// Letting the file go (before a run or a save, at the end) stops the reader
// in the middle of filtering from the start of a long file: 4 GB of a sparse
// file here, all but 2^31 frames.
struct LetGoCase {
    const char *name;
    bool equalisedAtOpen;  // else gain 0, and a new section once playing far in
};

const LetGoCase kLetGoCases[] = {
    {"DuringTheWarmUpForAPlaceFarIn", true},
    {"DuringTheExactCatchUpForANewSection", false},
};

class LettingGo : public AuditionStreamTest, public ::testing::WithParamInterface<LetGoCase> {};

TEST_P(LettingGo, StopsFilteringFromTheStartAtOnce) {
    const SourceFile file = [&] {
        SourceFile f = writeSource(folder.file("long.wav"), {}, 1, kRate);
        f.dataLength = int64_t{0xFFFFFF00};
        std::filesystem::resize_file(f.path, static_cast<std::uintmax_t>(f.dataOffset + f.dataLength));
        return f;
    }();
    const int64_t far = file.dataLength / 2 - 1000;
    const Settings section = settingsFor({1000, -12, 200}, kRate);
    constexpr int kCloseAt = 100;  // pieces: beyond those of any quick state
    std::mutex mutex;
    std::condition_variable changed;
    int pieces = 0;
    bool closing = false;
    audition::Timing timing;
    timing.beforeFilterPiece = [&] {
        std::unique_lock lock(mutex);
        if (++pieces != kCloseAt) return;
        changed.notify_all();
        changed.wait(lock, [&] { return closing; });
    };
    AuditionStream stream(timing);
    ASSERT_TRUE(stream.open(file, GetParam().equalisedAtOpen ? section : Settings{}));
    stream.playFrom(far);
    if (!GetParam().equalisedAtOpen) {
        waitReady(stream);
        stream.setSettings(section);
    }
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return pieces >= kCloseAt; }));
        closing = true;  // also on a failure, so that the reader is never left waiting
        changed.notify_all();
    }
    stream.close();
    // Without the stop the reader goes on to the place, 2^31 frames in; with
    // it, a piece or two after the close.
    const int64_t toFilter = far / 16384;
    std::lock_guard lock(mutex);
    EXPECT_GE(pieces, kCloseAt);
    EXPECT_LT(pieces, toFilter / 2) << "of " << toFilter << " to filter";
}

INSTANTIATE_TEST_SUITE_P(Audition, LettingGo, ::testing::ValuesIn(kLetGoCases), RowName());

TEST_F(AuditionStreamTest, BypassSwitchesToTheSourceAtTheSameFrameAndBack) {
    const SourceFile file = source(1);
    const Settings settings = settingsFor({1000, -12, 200}, kRate);
    const std::vector<int16_t> runOut = run(file, settings);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, settings));
    stream.play();
    waitReady(stream);
    const std::vector<int16_t> before = pull(stream, 20000);
    stream.setBypass(true);
    const std::vector<int16_t> bypassed = pull(stream, 30000);
    stream.setBypass(false);
    const std::vector<int16_t> back = pull(stream, 30000);

    EXPECT_EQ(firstDifference(before, slice(runOut, 0, 20000, 1)), std::nullopt);
    expectFade(slice(bypassed, 0, 2 * kFade, 1),
               slice(runOut, 20000, 2 * kFade, 1),
               slice(values, 20000, 2 * kFade, 1),
               1,
               kFade,
               bypassWeight);
    EXPECT_EQ(firstDifference(slice(bypassed, kFade, 30000 - kFade, 1),
                              slice(values, 20000 + kFade, 30000 - kFade, 1)),
              std::nullopt);
    expectFade(slice(back, 0, 2 * kFade, 1),
               slice(values, 50000, 2 * kFade, 1),
               slice(runOut, 50000, 2 * kFade, 1),
               1,
               kFade,
               bypassWeight);
    EXPECT_EQ(
        firstDifference(slice(back, kFade, 30000 - kFade, 1), slice(runOut, 50000 + kFade, 30000 - kFade, 1)),
        std::nullopt);
}

TEST_F(AuditionStreamTest, LevelMatchPlaysTheSourceAtTheLoudnessOfTheEqualisedSound) {
    const SourceFile file = source(2);
    audition::Timing timing;
    timing.loudnessSeconds = 3;
    const std::size_t part = 3 * kRate;
    for (const SectionDesign design : {SectionDesign{1000, -12, 300}, SectionDesign{1000, 10, 300, 80}}) {
        SCOPED_TRACE(design.gain);
        const Settings settings = settingsFor(design, kRate);
        const double equalised = loudnessOf(slice(run(file, settings), 0, part, 2), 2);
        const double untouched = loudnessOf(slice(values, 0, part, 2), 2);
        ASSERT_GT(std::abs(equalised - untouched), 2.0);

        AuditionStream stream(timing);
        stream.setBypass(true);
        stream.setLevelMatch(true);
        ASSERT_TRUE(stream.open(file, settings));
        stream.play();
        waitReady(stream);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (stream.levelMatchDb() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double db = stream.levelMatchDb();
        EXPECT_NEAR(db, equalised - untouched, 0.5);
        // The first block ramps the gain up from unity, a step each frame, so
        // that the switch is not heard as a click.
        const std::size_t block = timing.blockFrames;
        ASSERT_TRUE(waitFor([&] { return stream.bufferedFrames() >= static_cast<int64_t>(block); }));
        std::vector<int16_t> out(block * 2);
        stream.render(out.data(), block);
        const double gain = std::pow(10.0, db / 20.0);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double ramp = 1 + (gain - 1) * static_cast<double>(i / 2 + 1) / static_cast<double>(block);
            ASSERT_LE(std::abs(out[i] - ramp * values[i]), 1.0) << "frame " << i / 2 << " of the ramp";
        }
        // The level shown is the one played: after the ramp, every sample is
        // the source at exactly that gain.
        const std::vector<int16_t> rest = pull(stream, part - block);
        out.insert(out.end(), rest.begin(), rest.end());
        std::optional<std::size_t> unmatched;
        for (std::size_t i = block * 2; i < out.size() && !unmatched; ++i)
            if (out[i] != std::clamp<long>(std::lrint(gain * values[i]), -32768, 32767)) unmatched = i;
        EXPECT_EQ(unmatched, std::nullopt);
        EXPECT_NEAR(loudnessOf(out, 2), equalised, 0.5);
    }
}

TEST_F(AuditionStreamTest, LevelMatchFollowsTheKnobs) {
    const SourceFile file = source(1);
    audition::Timing timing;
    timing.loudnessSeconds = 3;
    AuditionStream stream(timing);
    stream.setLevelMatch(true);
    ASSERT_TRUE(stream.open(file, settingsFor({1000, -12, 300}, kRate)));
    const auto settle = [&](double away) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::abs(stream.levelMatchDb() - away) < 1e-9 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    settle(0);
    const double cut = stream.levelMatchDb();
    EXPECT_LT(cut, -2);
    stream.setSettings(settingsFor({1000, 0, 300}, kRate));
    settle(cut);
    EXPECT_NEAR(stream.levelMatchDb(), 0, 1e-9);  // gain 0: the same sound
}

// Switching the level match on wakes the reader to measure; it does not wait
// for the next top-up of the read-ahead, here never.
TEST_F(AuditionStreamTest, LevelMatchSwitchedOnIsMeasuredAtOnce) {
    const SourceFile file = source(2);
    audition::Timing timing;
    timing.loudnessSeconds = 3;
    timing.refillMs = 1e9;
    AuditionStream stream(timing);
    ASSERT_TRUE(stream.open(file, settingsFor({1000, -12, 300}, kRate)));
    waitReady(stream);
    stream.setLevelMatch(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stream.levelMatchDb() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LT(stream.levelMatchDb(), -2);
}

TEST_F(AuditionStreamTest, MetersShowPeaksPerChannelAndFullScaleAsAClip) {
    std::vector<int16_t> v(2 * 20000, 0);
    for (std::size_t i = 0; i < 20000; ++i) {
        v[2 * i] = static_cast<int16_t>(i % 2 ? 16384 : -16384);
        v[2 * i + 1] = static_cast<int16_t>(i % 2 ? 1000 : -1000);
    }
    v[2 * 15000 + 1] = 32767;
    const SourceFile file = writeSource(folder.file("peaks.wav"), v, 2, kRate);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, Settings{}));
    stream.play();
    waitReady(stream);
    std::vector<int16_t> ignored = pull(stream, 10000);
    audition::Meters m = stream.takeMeters();
    EXPECT_FLOAT_EQ(m.peak[0], 0.5f);
    EXPECT_FLOAT_EQ(m.peak[1], 1000.0f / 32768.0f);
    EXPECT_FALSE(m.clipped[0]);
    EXPECT_FALSE(m.clipped[1]);
    ignored = pull(stream, 10000);
    m = stream.takeMeters();
    EXPECT_FALSE(m.clipped[0]) << "the clip was on the right channel alone";
    EXPECT_TRUE(m.clipped[1]);
    EXPECT_FALSE(stream.takeMeters().clipped[1]);

    audition::ClipHold hold;
    hold.note(true, 5000);
    hold.note(false, 5500);
    EXPECT_TRUE(hold.lit(5999));
    EXPECT_FALSE(hold.lit(6000));
}

// Paused, the reader sleeps with its read-ahead full; play wakes it to top
// the read-ahead up again as render() plays it out, after a pause as at first.
TEST_F(AuditionStreamTest, PlayWakesTheReaderToTopTheReadAheadUp) {
    const SourceFile file = source(2);
    const Settings settings = settingsFor({1000, -12, 200}, kRate);
    const std::vector<int16_t> expected = run(file, settings);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, settings));
    waitReady(stream);
    std::vector<int16_t> heard;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The reader has read its second ahead and rests.
        ASSERT_TRUE(waitFor([&] { return stream.bufferedFrames() >= kRate; }));
        stream.play();
        const std::vector<int16_t> part = pull(stream, kRate / 2);
        heard.insert(heard.end(), part.begin(), part.end());
        EXPECT_TRUE(waitFor([&] { return stream.bufferedFrames() >= kRate; })) << "topped up while playing";
        stream.pause();
    }
    EXPECT_EQ(firstDifference(heard, slice(expected, 0, kRate, 2)), std::nullopt);
}

// Play at the end of the file plays it again from the start, however the
// end was reached.
struct EndCase {
    const char *name;
    bool playedThere;  // else sought there while paused
};

const EndCase kEndCases[] = {
    {"AfterASeekToTheEnd", false},
    {"AfterPlayingToTheEnd", true},
};

class PlayAtTheEnd : public AuditionStreamTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PlayAtTheEnd, PlaysFromTheStart) {
    const SourceFile file = source(2);
    const Settings settings = settingsFor({1000, -12, 200}, kRate);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, settings));
    if (GetParam().playedThere) {
        stream.playFrom(static_cast<int64_t>(kFrames) - 1000);
        waitReady(stream);
        std::vector<int16_t> ignored = pull(stream, 1000);
        ignored = pull(stream, 10);  // silence, and the end is noticed
        ASSERT_TRUE(stream.finished());
    } else {
        stream.seek(stream.frames());
        waitReady(stream);
        ASSERT_EQ(stream.position(), static_cast<int64_t>(kFrames));
    }
    stream.play();
    waitReady(stream);
    EXPECT_TRUE(stream.playing());
    EXPECT_EQ(firstDifference(pull(stream, 20000), slice(run(file, settings), 0, 20000, 2)), std::nullopt);
    EXPECT_EQ(stream.position(), 20000);
}

INSTANTIATE_TEST_SUITE_P(Audition, PlayAtTheEnd, ::testing::ValuesIn(kEndCases), RowName());

TEST_F(AuditionStreamTest, RefusesWhatItCannotPlay) {
    const SourceFile good = source(1);
    AuditionStream stream;
    SourceFile bad = good;
    bad.channels = 3;
    EXPECT_FALSE(stream.open(bad, Settings{}));
    bad = good;
    bad.path = folder.file("missing.wav");
    EXPECT_FALSE(stream.open(bad, Settings{}));
    bad = good;
    bad.path = folder.path().string();
    EXPECT_FALSE(stream.open(bad, Settings{}));
    EXPECT_FALSE(stream.isOpen());
    std::vector<int16_t> out(100, 7);
    stream.render(out.data(), 100);
    EXPECT_EQ(out, std::vector<int16_t>(100, 0));
}

TEST_F(AuditionStreamTest, AShortFilePlaysTheMissingPartAsSilenceLikeARun) {
    SourceFile file = source(1);
    file.dataLength += 2 * 1000;  // the header claims 1000 frames more than there are
    const Settings settings = settingsFor({1000, -12, 200}, kRate);
    const std::vector<int16_t> expected = run(file, settings, false);
    AuditionStream stream;
    ASSERT_TRUE(stream.open(file, settings));
    stream.play();
    waitReady(stream);
    EXPECT_EQ(firstDifference(pull(stream, kFrames + 1000), expected), std::nullopt);
}

}  // namespace
}  // namespace velmora::test
