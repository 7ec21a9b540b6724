// SPDX-License-Identifier: GPL-3.0-or-later
// The clip forecast against real runs of the engine on the same files: the
// count it gives is the count of samples a run writes out of range, and the
// safe level is the last one at which a run raises no "out of range" flag.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/clipforecast.h"
#include "bindings/enginebinding.h"
#include "enginetest.h"
#include "rowname.h"
#include "testfiles.h"

namespace {

using enginetest::referenceFilter;
using enginetest::Samples;
using enginetest::testSignal;
using velmora::ClipForecast;
using velmora::ForecastSource;
using velmora::ForecastStatus;
using velmora::test::Bytes;
using velmora::test::PrintTo;
using velmora::test::TempFolder;

// The order here is f0, gain, bandWidth, so {150, 12, 300} means f0 150, gain 12 and bandWidth
// 300.
struct Section {
    std::int32_t f0;
    std::int16_t gain, bandWidth;
};

// A sound file with a chunk before its data, so that the data does not start at 44.
struct SoundFile {
    // What the forecast and the engine read from: path, start and length of the data in bytes, and
    // channels. The values beside it are the same samples in memory, for the reference filter.
    ForecastSource source;
    Samples values;
};

SoundFile writeSound(const TempFolder &dir, const std::string &name, int channels, const Samples &values) {
    velmora::test::WaveLayout wave;
    wave.channels = static_cast<std::int16_t>(channels);
    wave.extra = {{"LIST", Bytes(14, 'x')}};
    wave.samples = velmora::test::samples16(values);
    const Bytes bytes = velmora::test::waveFile(wave);
    const std::string path = dir.file(name);
    velmora::test::writeBytes(path, bytes);
    // The search starts after the 12-byte RIFF header and leaves out the literal's terminating
    // zero. The LIST body is all x, so the first match is the chunk's id; the samples start 8
    // bytes later, past id and size.
    const auto data = std::search(bytes.begin() + 12, bytes.end(), std::begin("data"), std::end("data") - 1);
    const auto offset = static_cast<std::int64_t>(data - bytes.begin()) + 8;
    return {{path, offset, static_cast<std::int64_t>(wave.samples.size()), channels}, values};
}

// Takes one channel out of interleaved samples: from 1 with step 2 gives the right one. With an
// odd count the left channel comes out one sample longer.
Samples channelOf(const Samples &values, std::size_t from, std::size_t step) {
    Samples out;
    for (std::size_t i = from; i < values.size(); i += step) out.push_back(values[i]);
    return out;
}

class ClipForecastTest : public testing::Test {
protected:
    TempFolder dir;
    velmora::EngineBinding engine{{velmora::test::libraryFolder()}};

    // The rate is fixed at 44100 for the whole file, so a section stands for the same filter in
    // each test.
    velmora::Coefficients design(const Section &s) {
        return engine.calcoloCoef(s.f0, 44100, s.gain, s.bandWidth).value();
    }

    // Flags and samples of one run. The engine writes a sample it cannot convert as -32768, so
    // counting that value gives the number out of range, provided no valid output rounds to it;
    // referencePeak checks that.
    struct Run {
        std::uint16_t flags;
        Samples written;
        [[nodiscard]] bool outOfRange() const { return (flags & velmora::kFlagInvalid) != 0; }
        [[nodiscard]] std::uint64_t minimumCount() const {
            return static_cast<std::uint64_t>(std::count(written.begin(), written.end(), INT16_MIN));
        }
    };

    // A real run over the same range, as the program makes it.
    Run run(const ForecastSource &s, const velmora::Coefficients &c, std::int16_t level) {
        // Tests run the engine several times into the same name. Removing the file first means
        // that a run which writes nothing cannot pass with the samples of the one before.
        const std::string out = dir.file("out.raw");
        std::filesystem::remove(out);
        // The engine takes 32-bit length and offset while ForecastSource holds 64-bit ones; the
        // fixtures are far below that limit.
        const auto length = static_cast<std::int32_t>(s.dataLength);
        const auto offset = static_cast<std::int32_t>(s.dataOffset);
        const auto flags = s.channels == 2
                               ? engine.filtrastereo(nullptr, s.path, out, length, offset, c, level)
                               : engine.filtramono(nullptr, s.path, out, length, offset, c, level);
        return {flags.value(), enginetest::toSamples(velmora::test::readBytes(out))};
    }

    // Outputs that round to -32768 in range would be counted with the
    // invalid ones; the fixtures must have none. The peak of the recursion.
    static long double referencePeak(const SoundFile &f, const velmora::Coefficients &c, std::int16_t level,
                                     bool &roundsToMinimum) {
        // The reference filter has a coefficient type of its own, filled in the order b0, b1, b2,
        // a1, a2.
        const enginetest::Coefficients set{c.b0, c.b1, c.b2, c.a1, c.a2};
        const auto step = static_cast<std::size_t>(f.source.channels);
        long double peak = 0;
        roundsToMinimum = false;
        // Each channel is filtered by itself, since a recursion over interleaved samples would mix
        // left into right. The peak is the larger of the channels', and one channel that rounds to
        // the minimum is enough to reject the fixture.
        for (std::size_t ch = 0; ch < step; ++ch) {
            const enginetest::Reference ref = referenceFilter(channelOf(f.values, ch, step), set, level);
            peak = std::max(peak, ref.peak);
            roundsToMinimum = roundsToMinimum || ref.roundedToMinimum > 0;
        }
        return peak;
    }
};

// The count of values covers all channels together: 150000 in stereo is 75000 frames. The last
// field is checked against the real run, not the forecast, so a row whose signal stops clipping
// fails instead of quietly testing less.
struct ForecastRow {
    const char *name;
    int channels;
    Section section;
    std::int16_t level;
    std::size_t values;
    int amplitude;
    bool clips;
};

class ForecastAgainstRun : public ClipForecastTest, public testing::WithParamInterface<ForecastRow> {};

TEST_P(ForecastAgainstRun, CountsWhatTheRunWritesOutOfRangeAndPeaksAsTheRecursion) {
    const ForecastRow &row = GetParam();
    const SoundFile f = writeSound(dir, "in.wav", row.channels, testSignal(row.values, row.amplitude, 9));
    const velmora::Coefficients c = design(row.section);
    bool roundsToMinimum = false;
    const long double peak = referencePeak(f, c, row.level, roundsToMinimum);
    // Without this, a valid -32768 would be counted by minimumCount but not by the forecast, and
    // the two counts would differ for no fault of the forecast.
    ASSERT_FALSE(roundsToMinimum) << "pick another signal";

    const ClipForecast forecast = velmora::forecastClipping(f.source, c, row.level);
    const Run r = run(f.source, c, row.level);
    ASSERT_EQ(r.outOfRange(), row.clips) << "the row's signal does not show what it should";
    EXPECT_EQ(forecast.status, ForecastStatus::done);
    EXPECT_EQ(forecast.outOfRange, r.minimumCount());
    // The peak must match the reference recursion exactly once both are doubles, so a change in
    // the order or precision of the forecast's arithmetic can fail here. The decibel figure may
    // differ in the last few bits, as it goes through a logarithm; a peak of 32768 is 0 dBFS.
    EXPECT_EQ(forecast.peak, static_cast<double>(peak));
    EXPECT_DOUBLE_EQ(forecast.peakDbfs, 20 * std::log10(static_cast<double>(peak) / 32768.0));
    EXPECT_FALSE(forecast.inputShort);
}

constexpr Section kBoost = {150, 12, 300};
constexpr Section kWideBoost = {5000, 6, 2000};
constexpr Section kCut = {1000, -12, 100};

// The first two rows share section and amplitude and differ in level, 100 against 73, so between
// them the level decides whether the signal clips. The odd counts of values make the data end off
// a round number, in stereo in the middle of a frame.
INSTANTIATE_TEST_SUITE_P(
    Table, ForecastAgainstRun,
    testing::Values(ForecastRow{"StereoBoostClips", 2, kWideBoost, 100, 150001, 31000, true},
                    ForecastRow{"StereoBoostAtLowerLevel", 2, kWideBoost, 73, 150000, 31000, false},
                    ForecastRow{"StereoLoudBoostClipsOften", 2, kBoost, 100, 100000, 30000, true},
                    ForecastRow{"MonoBoostClips", 1, kBoost, 100, 90001, 28000, true},
                    ForecastRow{"MonoCutStaysInRange", 1, kCut, 100, 90000, 28000, false}),
    velmora::test::RowName());

// Without a section the samples come from negativePeakSignal, which takes no amplitude, so that
// field is ignored in such a row.
struct SafeLevelRow {
    const char *name;
    int channels;
    std::optional<Section> section;  // none: a plain gain of 1 / 0.99
    std::size_t values;
    int amplitude;
    std::optional<std::int16_t> expected;  // checked where the row knows it
};

class SafeLevelAgainstRuns : public ClipForecastTest, public testing::WithParamInterface<SafeLevelRow> {};

// A negative peak that converts a little below -32767.5 at 99 percent: an
// estimate from the peak's magnitude and the positive limit would say 98.
Samples negativePeakSignal(std::size_t count) {
    // With a gain of 1 / 0.99, -32768 becomes about -33099 at level 100, out of range, and about
    // -32768 at level 99, which still converts because the negative side reaches to -32768.5.
    // Judged by magnitude, 32767.5 / 33099 * 100 is 98.998, which rounds down to 98.
    Samples values = testSignal(count, 8000, 4);
    for (std::size_t i = 100; i < values.size(); i += 997) values[i] = INT16_MIN;
    return values;
}

// The level is proved from both sides by real runs: it raises no flag, and the next one up does.
// That holds for rows whose answer is not known beforehand too.
TEST_P(SafeLevelAgainstRuns, RunAtTheLevelStaysInRangeAndOnePercentMoreClips) {
    const SafeLevelRow &row = GetParam();
    const Samples values =
        row.section ? testSignal(row.values, row.amplitude, 21) : negativePeakSignal(row.values);
    const SoundFile f = writeSound(dir, "in.wav", row.channels, values);
    const velmora::Coefficients c =
        row.section ? design(*row.section) : velmora::Coefficients{1 / 0.99, 0, 0, 0, 0};

    const velmora::SafeLevel safe = velmora::safeLevel(f.source, c);
    ASSERT_EQ(safe.status, ForecastStatus::done);
    ASSERT_TRUE(safe.level.has_value());
    const std::int16_t level = *safe.level;
    if (row.expected) {
        EXPECT_EQ(level, *row.expected);
    }
    EXPECT_FALSE(run(f.source, c, level).outOfRange()) << "at " << level;
    // At the highest level there is no next one to try, as in the row where nothing clips.
    if (level < velmora::kHighestOutputLevel) {
        EXPECT_TRUE(run(f.source, c, static_cast<std::int16_t>(level + 1)).outOfRange())
            << "at " << level + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SafeLevelAgainstRuns,
    testing::Values(SafeLevelRow{"StereoBoost", 2, kWideBoost, 150000, 31000, std::nullopt},
                    SafeLevelRow{"StereoLoudBoost", 2, kBoost, 100000, 30000, std::nullopt},
                    SafeLevelRow{"MonoBoost", 1, kBoost, 90001, 28000, std::nullopt},
                    SafeLevelRow{"NegativePeakJustInside", 1, std::nullopt, 20000, 0, 99},
                    SafeLevelRow{"NothingClipsAtFullLevel", 2, kCut, 50000, 20000, 100}),
    velmora::test::RowName());

// The search over a stand-in measure that clips above `safe` whatever the
// peak at full level says: where the estimate from that peak is off, the
// levels around it do not settle the answer and bisection has to find it.
struct MisleadingPeakRow {
    // The estimate is deliberately wrong for most of the safe levels the test goes through, so the
    // search has to recover from it in either direction.
    const char *name;
    std::int16_t estimate;  // what the peak at full level makes of the safe level
    bool lowestIsSilent;
};

class SafeLevelSearch : public testing::TestWithParam<MisleadingPeakRow> {};

// Takes each safe level in turn against the row's one estimate. For an estimate of 12 the peak is
// 32767.5 * 100 / 12.5 = 262140, and the limit divided by that peak gives 12.5 percent, rounded
// down to 12.
TEST_P(SafeLevelSearch, FindsTheLevelWhereverThePeakPointsTheEstimate) {
    const MisleadingPeakRow &row = GetParam();
    // Half a level above the estimate: the estimate is that level, rounded down.
    const long double peak = 32767.5L * velmora::kHighestOutputLevel / (row.estimate + 0.5L);
    // The highest level is left out as a safe one, because the check that the next level up was
    // measured would have nothing to look for.
    for (std::int16_t safe = velmora::kLowestOutputLevel; safe < velmora::kHighestOutputLevel; ++safe) {
        SCOPED_TRACE(safe);
        std::vector<std::int16_t> measured;
        const velmora::SafeLevel found =
            velmora::searchSafeLevel(row.lowestIsSilent, [&](const std::vector<std::int16_t> &levels) {
                velmora::MeasuredLevels m;
                for (const std::int16_t level : levels) {
                    // A level clips exactly when it is above the safe one. The peak is given at
                    // the highest level alone and is 0 elsewhere, so the misleading estimate can
                    // come from nowhere else.
                    m.levels.push_back(
                        {level, level == velmora::kHighestOutputLevel ? peak : 0, level > safe, {}});
                    measured.push_back(level);
                }
                return m;
            });
        ASSERT_EQ(found.status, ForecastStatus::done);
        EXPECT_EQ(found.level, std::optional<std::int16_t>(safe));
        const auto wasMeasured = [&](int level) {
            return std::find(measured.begin(), measured.end(), level) != measured.end();
        };
        // The lowest level is known clean without a read where its outputs are all 0.
        EXPECT_TRUE(wasMeasured(safe) || (safe == velmora::kLowestOutputLevel && row.lowestIsSilent))
            << "the answer was measured";
        EXPECT_TRUE(wasMeasured(safe + 1)) << "and one percent more";
    }
}

// The last row says the lowest level is not silent, so there a safe level of 0 has to be measured
// like the others and may not be taken for granted.
INSTANTIATE_TEST_SUITE_P(Table, SafeLevelSearch,
                         testing::Values(MisleadingPeakRow{"EstimateNought", 0, true},
                                         MisleadingPeakRow{"EstimateLow", 12, true},
                                         MisleadingPeakRow{"EstimateMiddle", 50, true},
                                         MisleadingPeakRow{"EstimateHigh", 97, true},
                                         MisleadingPeakRow{"EstimateTop", 99, false}),
                         velmora::test::RowName());

// A stopped or failed measure ends the search with its status and no level.
TEST(SafeLevelSearchStatus, AMeasureThatDoesNotFinishEndsTheSearch) {
    // The first read clips at every level asked for, with a peak so large that the estimate falls
    // to 0, so the search needs another read. The second reports the status under test; a count of
    // exactly 2 shows that nothing is read after that.
    for (const ForecastStatus status : {ForecastStatus::cancelled, ForecastStatus::failed}) {
        int reads = 0;
        const velmora::SafeLevel found =
            velmora::searchSafeLevel(true, [&](const std::vector<std::int16_t> &levels) {
                velmora::MeasuredLevels m;
                if (++reads == 1) {
                    for (const std::int16_t level : levels) m.levels.push_back({level, 1e9L, true, {}});
                    return m;
                }
                m.status = status;
                return m;
            });
        EXPECT_EQ(found.status, status);
        EXPECT_FALSE(found.level.has_value());
        EXPECT_EQ(reads, 2);
    }
}

// The search below a level already forecast to clip, as --no-clip makes it.
struct CleanLevelRow {
    // The clipping level is an upper bound that is itself excluded: the answer must lie below it.
    // The gain counts only where the section is missing, which is why rows with a section pass 0.
    // The samples are part of the row because the signals differ in more than length and
    // amplitude.
    const char *name;
    int channels;
    std::optional<Section> section;  // none: a plain gain of `gain`
    double gain;
    Samples values;
    std::int16_t clipping;
    std::optional<std::int16_t> expected;  // checked where the row knows it
};

// A quiet left channel beside a loud right one.
Samples loudOnTheRight(std::size_t frames) {
    // A left sample is an eighth of the right one, so 31000 stands beside 3875. The count is in
    // frames, and the result holds twice as many values. A search that looked at the left channel
    // alone would settle on too high a level.
    const Samples loud = testSignal(frames, 31000, 5);
    Samples values;
    for (std::size_t i = 0; i < frames; ++i) {
        values.push_back(static_cast<std::int16_t>(loud[i] / 8));
        values.push_back(loud[i]);
    }
    return values;
}

class CleanLevelAgainstRuns : public ClipForecastTest, public testing::WithParamInterface<CleanLevelRow> {};

// The forecast at the clipping level is made first and handed to the search, which starts from it.
// The level found is then held against real runs, against the check that stops early, and against
// a fresh forecast.
TEST_P(CleanLevelAgainstRuns, RunAtTheLevelStaysInRangeOneMoreClipsAndTheForecastIsTheLevels) {
    const CleanLevelRow &row = GetParam();
    const SoundFile f = writeSound(dir, "in.wav", row.channels, row.values);
    const velmora::Coefficients c =
        row.section ? design(*row.section) : velmora::Coefficients{row.gain, 0, 0, 0, 0};
    const ClipForecast atClipping = velmora::forecastClipping(f.source, c, row.clipping);
    // cleanLevelBelow is meant for a level that clips, so a row that does not clip there is
    // stopped before it can say anything about the search.
    ASSERT_GT(atClipping.outOfRange, 0u) << "the row's signal should clip at its level";

    const velmora::CleanLevel found = velmora::cleanLevelBelow(f.source, c, row.clipping, atClipping);
    ASSERT_EQ(found.status, ForecastStatus::done);
    ASSERT_TRUE(found.level.has_value());
    const std::int16_t level = *found.level;
    // Being strictly below also keeps level + 1 within the levels tried, at most the clipping one
    // itself.
    ASSERT_LT(level, row.clipping);
    if (row.expected) {
        EXPECT_EQ(level, *row.expected);
    }
    // safeLevel searches down from the highest level, so the two are compared where both start
    // from the same place.
    if (row.clipping == velmora::kHighestOutputLevel) {
        EXPECT_EQ(level, velmora::safeLevel(f.source, c).level) << "the program's search agrees";
    }
    const Run atLevel = run(f.source, c, level);
    EXPECT_FALSE(atLevel.outOfRange()) << "at " << level;
    EXPECT_TRUE(run(f.source, c, static_cast<std::int16_t>(level + 1)).outOfRange()) << "at " << level + 1;
    // The check that stops at the first block that clips agrees with the runs.
    const velmora::ClipCheck atLevelChecked = velmora::checkClipping(f.source, c, level);
    const velmora::ClipCheck aboveChecked =
        velmora::checkClipping(f.source, c, static_cast<std::int16_t>(level + 1));
    EXPECT_EQ(atLevelChecked.status, ForecastStatus::done);
    EXPECT_FALSE(atLevelChecked.clips) << "at " << level;
    EXPECT_EQ(aboveChecked.status, ForecastStatus::done);
    EXPECT_TRUE(aboveChecked.clips) << "at " << level + 1;

    // The forecast handed back is the one a pass at the level gives.
    ASSERT_TRUE(found.forecast.has_value());
    // Compared with plain equality: the forecast that comes with the level has to be identical to
    // that of a separate pass, so a caller need not make one.
    const ClipForecast measured = velmora::forecastClipping(f.source, c, level);
    EXPECT_EQ(found.forecast->status, ForecastStatus::done);
    EXPECT_EQ(found.forecast->outOfRange, 0u);
    EXPECT_EQ(found.forecast->peak, measured.peak);
    EXPECT_EQ(found.forecast->peakDbfs, measured.peakDbfs);
    EXPECT_EQ(found.forecast->inputShort, measured.inputShort);
}

// In the last two rows the gain is so high that the lowest levels decide. A sample of 20000 with
// gain 300 is 60000 at level 1, out of range, which leaves 0. With gain 150 it is 30000 at level
// 1, in range, and 60000 at level 2, so the answer is 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanLevelAgainstRuns,
    testing::Values(
        CleanLevelRow{
            "StereoBoostAtFullLevel", 2, kWideBoost, 0, testSignal(150000, 31000, 21), 100, std::nullopt},
        CleanLevelRow{"StereoBoostBelowARequestedLevel",
                      2,
                      kWideBoost,
                      0,
                      testSignal(150000, 31000, 21),
                      90,
                      std::nullopt},
        CleanLevelRow{"MonoLoudBoost", 1, kBoost, 0, testSignal(90001, 28000, 21), 100, std::nullopt},
        CleanLevelRow{"OnlyTheRightChannelClips", 2, kWideBoost, 0, loudOnTheRight(60000), 100, std::nullopt},
        CleanLevelRow{
            "NegativePeakJustInside", 1, std::nullopt, 1 / 0.99, negativePeakSignal(20000), 100, 99},
        // Even one percent clips: the lowest level, silent, is the answer.
        CleanLevelRow{"ClipsAtLevelOne", 1, std::nullopt, 300, testSignal(5000, 20000, 2), 1, 0},
        CleanLevelRow{"ClipsFromLevelTwo", 1, std::nullopt, 150, testSignal(5000, 20000, 2), 3, 1}),
    velmora::test::RowName());

// The level the peak points to, and where it points nowhere.
TEST(EstimatedCleanLevel, IsTheHighestBelowThePositiveLimitOrNoneWhereThePeakCannotTell) {
    const velmora::Coefficients finite{1, 0, 0, 0, 0};
    const velmora::Coefficients notANumber{std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0};
    const auto clippingWith = [](double peak) {
        // A forecast that clips is the function's starting point, so one sample out of range is
        // set along with the peak.
        ClipForecast f;
        f.peak = peak;
        f.outOfRange = 1;
        return f;
    };
    // The peak scales with the level, and the estimate is the highest level that brings it below
    // 32767.5. Twice the limit at 100 would meet the limit exactly at 50, so the answer is 49; the
    // limit itself at 100 gives 99. In the second row the limit is met at 79.5, which gives 79.
    const struct {
        const char *name;
        velmora::Coefficients coefficients;
        std::int16_t clipping;
        double peak;
        // None in three cases: a peak within the limit although samples were out of range, which a
        // plain excess cannot explain; coefficients that are not numbers; and a clipping level of
        // 0, which has nothing below it.
        std::optional<std::int16_t> estimate;
    } rows[] = {
        {"twice the limit at full level", finite, 100, 2 * 32767.5, 49},
        {"just over the limit at 80", finite, 80, 32767.5 * 80 / 79.5, 79},
        {"at the limit itself", finite, 100, 32767.5, 99},
        {"beyond at level one", finite, 1, 40000, 0},
        {"clipping below the limit: not numbers", finite, 100, 1000, std::nullopt},
        {"coefficients that are not numbers", notANumber, 100, 2 * 32767.5, std::nullopt},
        {"clipping at the lowest level", finite, 0, 40000, std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(velmora::estimatedCleanLevel(row.coefficients, row.clipping, clippingWith(row.peak)),
                  row.estimate)
            << row.name;
}

// A coefficient that is not a number makes the outputs not numbers either, and multiplying by
// level 0 does not turn them into 0. The search still finishes, so the status is done and the
// missing level is the answer, unlike a cancelled or failed search.
TEST_F(ClipForecastTest, CleanLevelBelowIsNoneWhenEvenTheLowestLevelClips) {
    const SoundFile f = writeSound(dir, "in.wav", 1, testSignal(3000));
    const velmora::Coefficients c{std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0};
    const ClipForecast atClipping = velmora::forecastClipping(f.source, c, 100);
    ASSERT_GT(atClipping.outOfRange, 0u);
    const velmora::CleanLevel found = velmora::cleanLevelBelow(f.source, c, 100, atClipping);
    EXPECT_EQ(found.status, ForecastStatus::done);
    EXPECT_FALSE(found.level.has_value());
}

TEST_F(ClipForecastTest, ShortFileCountsTheMissingPartAsSilenceAsTheRunDoes) {
    SoundFile f = writeSound(dir, "in.wav", 2, testSignal(60001, 31000, 9));
    // The range now claims 40000 bytes more than the file holds, which is 10000 stereo frames of
    // 16-bit samples. The forecast reports this as inputShort and the run by its file-work flag,
    // but both go on to the end of the range.
    f.source.dataLength += 40000;
    const velmora::Coefficients c = design(kWideBoost);
    const ClipForecast forecast = velmora::forecastClipping(f.source, c, 100);
    const Run r = run(f.source, c, 100);
    EXPECT_TRUE(forecast.inputShort);
    EXPECT_EQ(forecast.outOfRange, r.minimumCount());
    // Without samples out of range in the fixture, the equal counts above could both be 0 and
    // prove little.
    EXPECT_GT(forecast.outOfRange, 0u);
    EXPECT_NE(r.flags & velmora::kFlagFileWork, 0);
}

TEST_F(ClipForecastTest, EmptyRangeIsSilence) {
    SoundFile f = writeSound(dir, "in.wav", 1, testSignal(1000));
    // The file is there and readable; only the range is empty. The peak stays 0, whose logarithm
    // is minus infinity, and since nothing can clip the safe level is the highest.
    f.source.dataLength = 0;
    const ClipForecast forecast = velmora::forecastClipping(f.source, design(kBoost), 100);
    EXPECT_EQ(forecast.status, ForecastStatus::done);
    EXPECT_EQ(forecast.peak, 0.0);
    EXPECT_EQ(forecast.peakDbfs, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(forecast.outOfRange, 0u);
    EXPECT_EQ(velmora::safeLevel(f.source, design(kBoost)).level, velmora::kHighestOutputLevel);
}

// Describes a source by its parts, so that a row can hold values writeSound would not produce.
struct UnusableRow {
    const char *name;
    const char *path;  // in the test's folder
    std::int64_t offset, length;
    int channels;
    bool stopped;
    ForecastStatus status;
};

class Unusable : public ClipForecastTest, public testing::WithParamInterface<UnusableRow> {};

TEST_P(Unusable, ReportsWhyNothingWasForecast) {
    const UnusableRow &row = GetParam();
    // The good file and the folder are made for every row, so whether a source is usable depends
    // on the row's own fields.
    writeSound(dir, "in.wav", 2, testSignal(20000, 26000));
    std::filesystem::create_directory(dir.file("folder"));
    const ForecastSource source{dir.file(row.path), row.offset, row.length, row.channels};
    std::stop_source stop;
    // The stop is requested before the first call, so the token is already set when the forecast
    // first looks at it, and the result does not depend on timing.
    if (row.stopped) stop.request_stop();
    const velmora::Coefficients c = design(kWideBoost);
    const ClipForecast forecast = velmora::forecastClipping(source, c, 100, stop.get_token());
    EXPECT_EQ(forecast.status, row.status);
    // The count is 0 here as well as for a signal in range, so a caller has to look at the status
    // before trusting it.
    EXPECT_EQ(forecast.outOfRange, 0u);
    const velmora::SafeLevel safe = velmora::safeLevel(source, c, stop.get_token());
    EXPECT_EQ(safe.status, row.status);
    EXPECT_FALSE(safe.level.has_value());
}

// A cancelled forecast is told apart from a failed one. The negative offset is one whole sample
// and the negative length one whole stereo frame, so it is their sign and not their alignment that
// makes them unusable.
INSTANTIATE_TEST_SUITE_P(
    Table, Unusable,
    testing::Values(
        UnusableRow{"StoppedBeforeTheFirstBlock", "in.wav", 58, 80000, 2, true, ForecastStatus::cancelled},
        UnusableRow{"MissingFile", "none.wav", 58, 80000, 2, false, ForecastStatus::failed},
        UnusableRow{"Folder", "folder", 0, 80000, 2, false, ForecastStatus::failed},
        UnusableRow{"ThreeChannels", "in.wav", 58, 80000, 3, false, ForecastStatus::failed},
        UnusableRow{"NegativeOffset", "in.wav", -2, 80000, 2, false, ForecastStatus::failed},
        UnusableRow{"NegativeLength", "in.wav", 58, -4, 2, false, ForecastStatus::failed}),
    velmora::test::RowName());

}  // namespace
