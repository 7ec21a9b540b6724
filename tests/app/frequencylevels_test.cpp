// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum of known signals read from real files: sine levels through
// the window's gain, averaging over channels in power, a hum found in noise,
// silence, files shorter than one window, refusals, and the background
// analyser that only ever hands over the latest file's spectrum.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/frequencylevels.h"
#include "analysis/frequencylevelsplot.h"
#include "rowname.h"
#include "testfiles.h"

namespace velmora::test {
namespace {

using spectrum::Analysis;
using spectrum::AnalysisStatus;
using spectrum::SampleData;
using spectrum::Spectrum;

constexpr std::int32_t kRate = 44100;
// 12 bytes of RIFF header, 24 of the format chunk and 8 of the data chunk's header.
constexpr std::int64_t kDataOffset = 44;  // canonical header, no other chunk

struct Tone {
    double frequency;
    double levelDb;  // of a full-scale sine; below -150 for none
};

// Peak sample value for a level: 0 dB gives 32767, -20 dB a tenth of it, 3276.7. Anything under
// the silence floor becomes exactly 0, so the -200 of a silent channel leaves no rounding residue.
double amplitudeOf(double levelDb) {
    return levelDb < spectrum::kSilenceDb ? 0.0 : 32767.0 * std::pow(10.0, levelDb / 20.0);
}

// Interleaved frames, one tone per channel.
std::vector<std::int16_t> tones(std::size_t frames, const std::vector<Tone> &channels) {
    std::vector<std::int16_t> v;
    v.reserve(frames * channels.size());
    for (std::size_t n = 0; n < frames; ++n)
        for (const Tone &t : channels)
            v.push_back(static_cast<std::int16_t>(
                std::lround(amplitudeOf(t.levelDb) * std::sin(2.0 * std::numbers::pi * t.frequency *
                                                              static_cast<double>(n) / kRate))));
    return v;
}

class SpectrumFiles : public TempFolderTest {
protected:
    // Returns the description the analysis takes, pointing at the file just written. A second call
    // with the same name reuses the path, so tests that need two files at once must name them
    // apart.
    SampleData write(const std::vector<std::int16_t> &samples, int channels, const char *name = "sound.wav") {
        WaveLayout wave;
        wave.channels = static_cast<std::int16_t>(channels);
        wave.samples = samples16(samples);
        const std::filesystem::path path = root / name;
        writeBytes(path, waveFile(wave));
        return {path, kDataOffset, static_cast<std::int64_t>(wave.samples.size()), channels, kRate, {}};
    }

    // Demands a finished analysis, so refusals and cancellation call longTermSpectrum directly.
    // The check is an EXPECT because gtest's ASSERT macros need a function returning void; after a
    // failure the caller goes on with whatever spectrum came back.
    static Spectrum analysed(const SampleData &data, spectrum::AnalysisOptions options = {}) {
        Analysis a = spectrum::longTermSpectrum(data, {}, options);
        EXPECT_EQ(a.status, AnalysisStatus::done);
        return a.spectrum;
    }
};

// Frequency of the loudest bin at or above from, the lowest one on a tie. Rounding up keeps bins
// below the limit out: with 8192 points at 44100 Hz a bin is 5.38 Hz wide, so 10 Hz starts at bin
// 2, 10.77 Hz. The limit must lie within the spectrum, or the search starts beyond its end.
double peakFrequency(const Spectrum &s, double from = 0.0) {
    const auto first = s.levels.begin() + static_cast<std::ptrdiff_t>(std::ceil(from / s.binWidth()));
    return s.frequencyOf(
        static_cast<std::size_t>(std::max_element(first, s.levels.end()) - s.levels.begin()));
}

// On the plot's dBFS scale, two sines read from their files stand as far
// apart as their levels: a plot drawn relative to each one's own peak put
// both on the same row.
TEST_F(SpectrumFiles, TwoSinesStandAsFarApartOnThePlotAsTheirLevels) {
    const spectrum::PlotFrame frame{329, 233, kRate, true};
    const auto rowAtTone = [&](double levelDb, const char *name) {
        const Spectrum s = analysed(write(tones(kRate, {{1000, levelDb}}), 1, name));
        const std::vector<int> rows = spectrum::spectrumRows(s, frame);
        // Rows count downwards from the top edge, so the smallest row is the loudest.
        return *std::min_element(rows.begin(), rows.end());  // the tone's column stands highest
    };
    const int loud = rowAtTone(-6.0, "loud.wav");
    const int soft = rowAtTone(-40.0, "soft.wav");
    const double apart = spectrum::dbfsOfRow(loud, frame.height) - spectrum::dbfsOfRow(soft, frame.height);
    // -6 less -40 is 34 dB. The scale spreads 120 dB over 233 rows, about half a decibel each, so
    // the tolerance covers the rounding of both levels to whole rows.
    EXPECT_NEAR(apart, 34.0, 1.0);
    EXPECT_NEAR(spectrum::dbfsOfRow(loud, frame.height), -6.0, 1.0) << "read off the scale";
}

struct SineCase {
    const char *name;
    std::vector<Tone> channels;
    std::size_t fftSize;
    double expectedDb;  // at the first channel's frequency
};
using velmora::test::PrintTo;

// Each tone is met at both its levels and, in part, at two transform sizes, as the reading must
// depend on neither the size nor the frequency. Half the power is 10 * log10(0.5) = -3.0103 dB,
// which turns 0 into -3.0103 and -20 into -23.0103.
const SineCase kSineCases[] = {
    {"full_scale_1kHz", {{1000, 0}}, 8192, 0.0},
    {"minus20_1kHz", {{1000, -20}}, 8192, -20.0},
    {"full_scale_100Hz", {{100, 0}}, 8192, 0.0},
    {"minus20_100Hz", {{100, -20}}, 8192, -20.0},
    {"full_scale_1kHz_4096_points", {{1000, 0}}, 4096, 0.0},
    {"minus20_100Hz_4096_points", {{100, -20}}, 4096, -20.0},
    {"stereo_both_channels_1kHz", {{1000, 0}, {1000, 0}}, 8192, 0.0},
    // Averaged in power: one silent channel halves it.
    {"stereo_left_only_reads_3dB_less", {{1000, 0}, {0, -200}}, 8192, -3.0103},
    {"stereo_two_tones_each_3dB_less", {{1000, -20}, {100, -20}}, 8192, -23.0103},
};

// Only the parameter interface is added, since SpectrumFiles already brings the gtest fixture
// base; TestWithParam would bring a second one.
class SpectrumSines : public SpectrumFiles, public ::testing::WithParamInterface<SineCase> {};

TEST_P(SpectrumSines, SineReadsItsLevelAtItsFrequency) {
    const SineCase &row = GetParam();
    const int channels = static_cast<int>(row.channels.size());
    const Spectrum s = analysed(write(tones(5 * kRate, row.channels), channels), {row.fftSize, 0});
    // A real signal of N points has N / 2 + 1 distinct bins, from 0 Hz to half the rate: 4097 for
    // 8192.
    ASSERT_EQ(s.levels.size(), row.fftSize / 2 + 1);
    const double f = row.channels[0].frequency;
    EXPECT_NEAR(s.levelAt(f), row.expectedDb, 0.5);
    // The tone seldom falls on a bin: 1000 Hz lies at 185.76 bins of 5.38 Hz, so the peak is bin
    // 186, at 1001.3 Hz.
    EXPECT_NEAR(peakFrequency(s), f, s.binWidth());
    // Away from the tone, the sidelobes of the Hann window and the rounding
    // of the samples stay far down.
    EXPECT_LT(s.levelAt(f * 3.3), row.expectedDb - 60.0);
}

INSTANTIATE_TEST_SUITE_P(KnownSines, SpectrumSines, ::testing::ValuesIn(kSineCases), RowName{});

TEST_F(SpectrumFiles, HumShowsItsPeakAt60HzInNoise) {
    std::vector<std::int16_t> samples = tones(10 * kRate, {{60, -30}});
    // A fixed seed gives the same noise on every run, so the tolerances below cannot fail by
    // chance.
    std::uint32_t seed = 12345;
    for (std::int16_t &v : samples) {  // white noise about -25 dBFS
        // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator relies on.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits become a fraction from 0 up to 1, then a value within 1800 either way.
        // With the hum's peak of about 1036 the sum stays far inside 16 bits, so the cast cannot
        // overflow.
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 2.0 * 1800.0;
        v = static_cast<std::int16_t>(std::lround(v + noise));
    }
    const Spectrum s = analysed(write(samples, 1));
    // Searched from 10 Hz so that noise in the lowest bins cannot pass for the hum.
    EXPECT_NEAR(peakFrequency(s, 10.0), 60.0, s.binWidth());
    EXPECT_NEAR(s.levelAt(60.0), -30.0, 1.0);
    EXPECT_LT(s.levelAt(3000.0), -50.0) << "the noise spreads thin over the bins";
}

TEST_F(SpectrumFiles, SilenceAndAnEmptyFileReadSilent) {
    // No frames at all is still a finished analysis with a full set of bins, not a refusal.
    for (std::size_t frames : {std::size_t{44100}, std::size_t{0}}) {
        const Spectrum s = analysed(write(std::vector<std::int16_t>(frames * 2, 0), 2));
        ASSERT_EQ(s.levels.size(), 8192u / 2 + 1) << frames;
        for (double level : s.levels) ASSERT_EQ(level, spectrum::kSilenceDb) << frames;
    }
}

TEST_F(SpectrumFiles, FileShorterThanOneWindowIsOneShortWindow) {
    // 8191 is one frame short of the default window, the longest input that still takes this path.
    for (std::size_t frames : {std::size_t{2000}, std::size_t{8191}}) {
        const Spectrum s = analysed(write(tones(frames, {{1000, -20}}), 1));
        EXPECT_NEAR(s.levelAt(1000.0), -20.0, 0.5) << frames;
        // Resolved as finely as the short window allows: one of its own bins.
        EXPECT_NEAR(peakFrequency(s), 1000.0, static_cast<double>(kRate) / static_cast<double>(frames))
            << frames;
    }
}

TEST_F(SpectrumFiles, DataRangeBeyondTheFileIsCutAtItsEnd) {
    SampleData data = write(tones(kRate, {{1000, -20}}), 1);
    const Spectrum whole = analysed(data);
    // The claimed length is now ten times what the file holds. Equal levels, compared exactly,
    // show that the missing part is neither counted as silence nor averaged in.
    data.dataLength *= 10;
    EXPECT_EQ(analysed(data).levels, whole.levels);
    // Far beyond a file of one second, so no sample is read; that ends as done and silent, not as
    // unreadable.
    data.dataOffset = 1 << 30;  // nothing at all there
    for (double level : analysed(data).levels) ASSERT_EQ(level, spectrum::kSilenceDb);
}

TEST_F(SpectrumFiles, ThreadsShareTheWorkWithoutChangingTheResult) {
    const SampleData data = write(tones(20 * kRate, {{440, -6}, {3000, -12}}), 2);
    // The second option is the number of threads. Sums of floating-point powers grouped
    // differently may differ in their last digits, hence the tiny tolerance below instead of
    // equality.
    const Spectrum one = analysed(data, {8192, 1});
    const Spectrum several = analysed(data, {8192, 7});
    ASSERT_EQ(one.levels.size(), several.levels.size());
    for (std::size_t k = 0; k < one.levels.size(); ++k)
        ASSERT_NEAR(one.levels[k], several.levels[k], 1e-9) << k;
}

TEST_F(SpectrumFiles, RefusesWhatItCannotRead) {
    const SampleData good = write(tones(kRate, {{1000, 0}}), 1);
    struct Bad {
        const char *name;
        SampleData data;
        spectrum::AnalysisOptions options;
        AnalysisStatus expected;
    };
    // Copies of a readable description, each spoiled in one field, so a refusal can only come from
    // that field.
    SampleData missing = good, threeChannels = good, noRate = good, negative = good;
    missing.path = root / "missing.wav";
    threeChannels.channels = 3;
    noRate.sampleRate = 0;
    negative.dataLength = -2;
    // Files that cannot be opened or read are told apart from descriptions the analysis does not
    // take. 1000 points is even but, unlike 4096 and 8192, no power of two.
    const Bad rows[] = {
        {"missing_file", missing, {}, AnalysisStatus::unreadable},
        {"folder", {root, 0, 100, 1, kRate, {}}, {}, AnalysisStatus::unreadable},
        {"three_channels", threeChannels, {}, AnalysisStatus::unsupported},
        {"no_rate", noRate, {}, AnalysisStatus::unsupported},
        {"negative_length", negative, {}, AnalysisStatus::unsupported},
        {"odd_fft_size", good, {1000, 0}, AnalysisStatus::unsupported},
    };
    for (const Bad &row : rows) {
        const Analysis a = spectrum::longTermSpectrum(row.data, {}, row.options);
        EXPECT_EQ(a.status, row.expected) << row.name;
        EXPECT_TRUE(a.spectrum.empty()) << row.name;
    }
}

TEST_F(SpectrumFiles, StopRequestedEndsTheAnalysisAsCancelled) {
    std::stop_source stop;
    // Requested before the analysis begins, so the outcome does not depend on how fast it runs.
    stop.request_stop();
    const Analysis a = spectrum::longTermSpectrum(write(tones(kRate, {{1000, 0}}), 1), stop.get_token());
    EXPECT_EQ(a.status, AnalysisStatus::cancelled);
    EXPECT_TRUE(a.spectrum.empty());
}

TEST(ShortTermSpectrum, HundredMillisecondsOfASineReadItsLevel) {
    for (double f : {100.0, 1000.0}) {
        // A tenth of a second is 4410 frames, just enough for one transform of 4096 points.
        const std::vector<std::int16_t> block = tones(kRate / 10, {{f, -20}, {f, -20}});
        const Spectrum s = spectrum::shortTermSpectrum(block, 2, kRate);
        ASSERT_EQ(s.levels.size(), 4096u / 2 + 1);
        EXPECT_NEAR(s.levelAt(f), -20.0, 0.5) << f;
        EXPECT_NEAR(peakFrequency(s), f, s.binWidth()) << f;
    }
    EXPECT_NEAR(spectrum::shortTermSpectrum(tones(1000, {{1000, 0}}), 1, kRate).levelAt(1000.0), 0.0, 0.5)
        << "a block shorter than the transform";
    // Three channels are refused here too, but with no status to tell it the empty spectrum is the
    // only sign.
    EXPECT_TRUE(spectrum::shortTermSpectrum(tones(1000, {{1000, 0}}), 3, kRate).empty());
}

// Waits for the analyser's word that a result is there.
class ReadySignal {
public:
    void notify() {
        // The count changes under the mutex, so a waiter that has just found it too low cannot
        // miss the wake-up.
        const std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // The next result, skipping the word of one that was dropped since.
    Analysis next(spectrum::Analyser &analyser) {
        // Looks for a result before waiting, as it may have come already. If none is there, it
        // waits for the first word and looks again; if that word's result was dropped meanwhile,
        // seen is 1 and it waits for a second. There is no time limit: without a further word it
        // waits for ever.
        for (int seen = 0;; ++seen) {
            if (std::optional<Analysis> taken = analyser.takeResult()) return std::move(*taken);
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return count_ > seen; });
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST_F(SpectrumFiles, AnalyserHandsOverOnlyTheLatestFilesSpectrum) {
    // The tones differ so that the peak tells whose spectrum was handed over, and the first file
    // is ten times as long, so its analysis is likely still running when the second starts.
    const SampleData first = write(tones(5 * kRate, {{100, 0}}), 1, "first.wav");
    const SampleData second = write(tones(kRate / 2, {{1000, 0}}), 1, "second.wav");
    // Declared before the analyser and so destroyed after it: the callback holds a reference to
    // this object.
    ReadySignal ready;
    spectrum::Analyser analyser([&] { ready.notify(); });

    analyser.start(first);
    analyser.start(second);  // another file opened while the first is analysed
    const Analysis taken = ready.next(analyser);
    EXPECT_EQ(taken.status, AnalysisStatus::done);
    EXPECT_NEAR(peakFrequency(taken.spectrum), 1000.0, taken.spectrum.binWidth());
    EXPECT_FALSE(analyser.takeResult().has_value()) << "taken once";

    analyser.start(first);
    // Nothing is waited for here: once cancel returns, no result may be left to take, even if the
    // analysis had already finished.
    analyser.cancel();
    EXPECT_FALSE(analyser.takeResult().has_value()) << "a cancelled analysis leaves nothing";
}

}  // namespace
}  // namespace velmora::test
