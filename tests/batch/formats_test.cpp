// SPDX-License-Identifier: GPL-3.0-or-later
// velmora12-batch on the formats beyond 16-bit PCM WAV: every output sample
// against a plain computation of the recursion at the format's width, chains
// against successive runs, and the inputs it must refuse.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "bindings/enginebinding.h"
#include "files/wavwriter.h"
#include "filterkernel.h"
#include "floatkernel.h"
#include "fpenv.h"
#include "rowname.h"
#include "testfiles.h"

namespace velmora {
namespace {

using velmora::test::PrintTo;

// What one run of the program left: its exit code, or -1 when the process did not exit by itself,
// and the text of its standard error and standard output. `batch` and `piped` fill it.
struct Ran {
    int status = -1;
    std::string err, out;
};

// The samples of a file as libsndfile reads them: integers at their own width, or values.
struct Sound {
    // The whole libsndfile format, container and subtype together; `floating` tells from it which
    // of the two vectors below holds the samples, and the other stays empty. Samples are
    // interleaved: frame i of channel ch is at i * channels + ch.
    int format = 0;
    int channels = 0;
    int rate = 44100;
    // Right-justified, so a 24-bit sample lies from -8388608 to 8388607, though libsndfile's int
    // calls hand it over in the top bits of 32.
    std::vector<std::int32_t> integers;
    std::vector<double> values;
};

// Takes a bare subtype, with the container bits masked off. The default of 32 answers for 32-bit
// PCM and also for the float subtypes, so where scale matters the caller asks `floating` first, or
// goes through `scaleOf`.
int bitsOf(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_16:
            return 16;
        case SF_FORMAT_PCM_24:
            return 24;
        default:
            return 32;
    }
}

// Takes the full format and masks the container off itself, unlike `bitsOf`.
bool floating(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// libsndfile's names of a FLAC file's comments (SF_STR_*) and their texts.
using Comments = std::vector<std::pair<int, std::string>>;

// Writes `s` as a file of its own format. It returns void because the ASSERT macros need that; a
// failed ASSERT leaves this function alone, and the calling test goes on. `s.channels` must not be
// 0, since the frame count is a division by it.
void writeSound(const std::filesystem::path &path, const Sound &s, const Comments &comments = {}) {
    SF_INFO info{};
    info.channels = s.channels;
    info.samplerate = s.rate;
    info.format = s.format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The comments go in before the first sample, because a FLAC file holds them in metadata
    // blocks ahead of its audio.
    for (const auto &[type, text] : comments) ASSERT_EQ(sf_set_string(f, type, text.c_str()), 0);
    const auto frames = static_cast<sf_count_t>((floating(s.format) ? s.values.size() : s.integers.size()) /
                                                static_cast<std::size_t>(s.channels));
    if (floating(s.format)) {
        // Turns off libsndfile's scaling of doubles, so that the values go to the file as they
        // stand in `s.values`, with 1.0 for full scale.
        sf_command(f, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
        EXPECT_EQ(sf_writef_double(f, s.values.data(), frames), frames);
    } else {
        // libsndfile's int calls want a sample in the top bits of 32 bits: 16-bit samples move up
        // by 16, 24-bit ones by 8, and 32-bit ones stay. At 24 bits, 1 becomes 256 and -1 becomes
        // -256; the shift is done on the unsigned value so that it works on the bit pattern alone.
        const int shift = 32 - bitsOf(s.format & SF_FORMAT_SUBMASK);
        std::vector<std::int32_t> shifted;
        for (const std::int32_t v : s.integers)
            shifted.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << shift));
        // EXPECT and not ASSERT, so that a short write is reported and the file is still closed
        // below.
        EXPECT_EQ(sf_writef_int(f, shifted.data(), frames), frames);
    }
    sf_close(f);
}

// The counterpart of `writeSound`: integers come back at their own width, floats as values. A file
// that libsndfile cannot open gives nullopt, which lets a test fail with its own message where no
// output was written.
std::optional<Sound> readSound(const std::filesystem::path &path) {
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return std::nullopt;
    Sound s;
    s.format = info.format;
    s.channels = info.channels;
    s.rate = info.samplerate;
    const std::size_t count = static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels);
    if (floating(info.format)) {
        s.values.resize(count);
        sf_readf_double(f, s.values.data(), info.frames);
    } else {
        // Sized before the read, because libsndfile writes straight into the buffer: frames times
        // channels items.
        s.integers.resize(count);
        sf_readf_int(f, s.integers.data(), info.frames);
        const int shift = 32 - bitsOf(info.format & SF_FORMAT_SUBMASK);
        // Undoes the shift of `writeSound`. It is an arithmetic shift, so the sign stays: at 24
        // bits, -256 comes back as -1.
        for (std::int32_t &v : s.integers) v >>= shift;
    }
    sf_close(f);
    return s;
}

// A tone near full scale at `scale` (the format's full-scale value), some
// frames of it above half scale so that +12 dB drives the output out of range.
std::vector<double> toneAt(std::size_t frames, int channels, double scale) {
    // Frames are interleaved, and each channel has its own pitch and phase, so channels exchanged
    // or mixed would show. Channel 0 turns by 0.0713 radians a frame, about 500 Hz at 44100 Hz,
    // channel 1 by twice that. The floor leaves whole numbers, which convert to integers without
    // loss and, divided by 32768, give exact floats. The peak is 0.9 of `scale`: 29491 at 32768.
    std::vector<double> v;
    for (std::size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            v.push_back(std::floor(scale * 0.9 * std::sin(0.0713 * static_cast<double>(i) * (ch + 1) + ch)));
    return v;
}

// The recursion written out plainly, as the engine's documentation states it.
std::vector<long double> plainRecursion(const std::vector<long double> &x, const tessaro12::Section &c) {
    // The state starts at zero, and the outputs fed back are the unrounded ones; rounding to the
    // file's format is left to `storedSample`. The sum is bracketed in a fixed order because the
    // tests compare for equality, and another order of additions can round differently. The first
    // output is b0 * x[0], the second (b1 * x[0] - a1 * y[0]) + b0 * x[1].
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::vector<long double> y;
    for (const long double xi : x) {
        const long double out = ((c.b2 * x2 + c.b1 * x1) - (c.a2 * y2 + c.a1 * y1)) + c.b0 * xi;
        // Oldest first: x2 must take x1 before x1 takes the new input, and y2 likewise from y1.
        // The other way round, both delays would hold the same sample.
        x2 = x1, x1 = xi, y2 = y1, y1 = out;
        y.push_back(out);
    }
    return y;
}

// One case of the table below. Where `bits` is empty, `outSubtype` is the input's own subtype;
// otherwise it is the one that `--bits` asks for. `gain` is what `-g` is given.
struct FormatRow {
    const char *name;
    int format;
    int channels;
    const char *bits;  // --bits, or "" for the input's own
    int outSubtype;    // what the output holds
    std::int16_t gain;
};

// Ways a y becomes the stored sample of `outSubtype`, with `shift` the bits
// from the input's scale to the output's.
double storedSample(long double y, int outSubtype, int shift) {
    // Scaling by a power of two, exact in long double. From 24 bits to a float the shift is -8: a
    // y of 4194304 becomes 16384, and divided by 32768 it is stored as 0.5.
    y = std::ldexp(y, shift);
    switch (outSubtype) {
        case SF_FORMAT_FLOAT:
            return static_cast<float>(y / 32768.0L);
        case SF_FORMAT_DOUBLE:
            return static_cast<double>(y / 32768.0L);
        case SF_FORMAT_PCM_16:
            // At 16 bits a value that does not fit becomes -32768 on either side, it is not held
            // at the nearer limit. 32767.4 is stored as 32767, but 32767.5 would round up to 32768
            // and so gives -32768. At the low end -32768.5 still rounds, half to even, to -32768,
            // hence the >= there and the < above.
            return y >= -32768.5L && y < 32767.5L ? static_cast<double>(std::lrint(y)) : -32768.0;
        default: {
            // The wider integers saturate: rounded first, then held between the limits. At 24 bits
            // these are -8388608 and 8388607, so 9000000.2 rounds to 9000000 and is stored as
            // 8388607.
            const int bits = bitsOf(outSubtype);
            const long double high = std::ldexp(1.0L, bits - 1) - 1, low = -std::ldexp(1.0L, bits - 1);
            return static_cast<double>(std::clamp(std::nearbyint(y), low, high));
        }
    }
}

// The width whose full scale the recursion works at. Float files count as 16 bits, because their
// values are multiplied by 32768 on the way in; the shift between two subtypes is the difference
// of their scales.
int scaleOf(int subtype) {
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE ? 16 : bitsOf(subtype);
}

// Shared ground of all the tests here: files go under `root`, the program is run through the
// shell, and `engine` supplies the coefficients from which the expected samples are computed
// independently of the program's output.
class Formats : public test::TempFolderTest {
protected:
    // `args` goes into the shell command as it stands, so its words are split at blanks and it may
    // carry a redirection of its own. If it has a '>', standard output is left to that redirection
    // and `stdout.txt` is not written by this run; `out` is then empty or the text of an earlier
    // run, and the caller reads its own file.
    Ran batch(const std::string &args) const {
        const auto err = root / "stderr.txt", out = root / "stdout.txt";
        const std::string command = std::string(VELMORA_BATCH) + " " + args + " 2>" + err.string() +
                                    (args.find('>') == std::string::npos ? " >" + out.string() : "");
        // The value of `std::system` is a wait status, not an exit code, so it is taken apart
        // before use.
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                test::readText(err),
                std::filesystem::exists(out) ? test::readText(out) : std::string()};
    }

    // The section the program should arrive at for the same options. The rate comes last here but
    // second in `calcoloCoef`. `level` is the percentage that `-l` takes, 100 where a run gives
    // none.
    tessaro12::Section section(std::int32_t freq, std::int16_t gain, std::int16_t width, std::int16_t level,
                               int rate) {
        const std::optional<Coefficients> c = engine.calcoloCoef(freq, rate, gain, width);
        // A function that returns a value cannot use ASSERT. If the coefficients are refused, the
        // failure is noted and the default ones keep the test running to its end.
        EXPECT_TRUE(c);
        const Coefficients k = c.value_or(Coefficients{});
        return tessaro12::scaledSection(k.b0, k.b1, k.b2, k.a1, k.a2, level);
    }

    // The batch with `stream` piped into its standard input.
    Ran piped(const std::filesystem::path &stream, const std::string &args) const {
        // The shell gives the status of a pipeline's last command, so `status` is the program's
        // and not that of `cat`. The caller puts the "-" that names standard input into `args`.
        // Both outputs are redirected here, so both files exist to be read.
        const auto err = root / "stderr.txt", out = root / "stdout.txt";
        const std::string command = "cat " + stream.string() + " | " + VELMORA_BATCH + " " + args + " 2>" +
                                    err.string() + " >" + out.string();
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readText(err), test::readText(out)};
    }

    EngineBinding engine{{test::libraryFolder()}};
};

class FormatTable : public Formats, public ::testing::WithParamInterface<FormatRow> {};

// Writes a tone in the row's format, runs the program on it and recomputes each channel from the
// same samples with `plainRecursion` and `storedSample`. Samples are compared for equality, not
// within a tolerance. On the way it counts the samples out of range and finds the peak, which must
// agree with what the program reports.
TEST_P(FormatTable, EverySampleIsThePlainRecursionStoredInTheOutputFormat) {
    const FormatRow &row = GetParam();
    const bool flac = (row.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    const int inSubtype = row.format & SF_FORMAT_SUBMASK;
    Sound in;
    in.format = row.format;
    in.channels = row.channels;
    // For integer formats the tone is made at the input's own full scale, 8388608 at 24 bits. For
    // floats it is made at 32768 and divided by that below, so each value is a whole number of
    // 16-bit steps and is exact even in a 32-bit float.
    const double fullScale = floating(row.format) ? 1.0 : std::ldexp(1.0, bitsOf(inSubtype) - 1);
    const std::vector<double> tone = toneAt(20000, row.channels, floating(row.format) ? 32768.0 : fullScale);
    for (const double v : tone)
        floating(row.format) ? in.values.push_back(v / 32768.0)
                             : in.integers.push_back(static_cast<std::int32_t>(v));
    // An RF64 input is named .wav too; FLAC alone has a name of its own here.
    const auto input = root / (std::string("in") + (flac ? ".flac" : ".wav"));
    const auto output = root / (std::string("out") + (flac ? ".flac" : ".wav"));
    writeSound(input, in);
    const std::string bits = *row.bits ? std::string(" --bits ") + row.bits : std::string();
    // The frequency, the width and the absent level must match the arguments of `section` below:
    // 2000, 400 and 100. Changing one without the other makes each comparison fail.
    const Ran ran = batch("-g " + std::to_string(row.gain) + " -f 2000 -w 400 --report" + bits + " -o " +
                          output.string() + " " + input.string());
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::optional<Sound> out = readSound(output);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->format & SF_FORMAT_SUBMASK, row.outSubtype);
    // A WAV output under 4 GB is a WAV file (libsndfile's RF64 writer downgrades to the extensible header).
    const int container = out->format & SF_FORMAT_TYPEMASK;
    EXPECT_TRUE(flac ? container == SF_FORMAT_FLAC
                     : container == SF_FORMAT_WAVEX || container == SF_FORMAT_WAV)
        << container;
    ASSERT_EQ(out->channels, row.channels);
    // `storedSample` rounds by the current rounding mode, and the comparison is exact, so the
    // floating-point state is reset before any expected value is worked out.
    tessaro12::resetFloatingPoint();
    const tessaro12::Section c = section(2000, row.gain, 400, 100, 44100);
    // Bits between the input's scale and the output's: -8 from 24 to 16 bits, 8 from 16 or float
    // to 24, 0 where the format is kept.
    const int shift = scaleOf(row.outSubtype) - scaleOf(inSubtype);
    const auto n = static_cast<std::size_t>(row.channels);
    std::uint64_t outOfRange = 0;
    double peak = 0;
    // Each channel is filtered by itself from a zero state, as if it were a mono file.
    for (std::size_t ch = 0; ch < n; ++ch) {
        std::vector<long double> x;
        // Picks one channel out of the interleaved samples: channel 1 of 2 takes items 1, 3, 5 and
        // so on. Floats are multiplied back to the 16-bit scale, which is exact, being a power of
        // two.
        for (std::size_t i = ch; i < tone.size(); i += n)
            x.push_back(floating(row.format) ? static_cast<long double>(in.values[i]) * 32768.0L
                                             : static_cast<long double>(in.integers[i]));
        const std::vector<long double> y = plainRecursion(x, c);
        for (std::size_t i = 0; i < y.size(); ++i) {
            const double want = storedSample(y[i], row.outSubtype, shift);
            const double got = floating(out->format) ? out->values[i * n + ch]
                                                     : static_cast<double>(out->integers[i * n + ch]);
            ASSERT_EQ(got, want) << "channel " << ch << " frame " << i;
            // The range is judged on the unrounded output at the output's scale. The stored sample
            // would no longer tell, since it has already been brought into range. At 24 bits
            // `full` is 8388608: 8388607.5 counts as past, because it rounds up to a value that
            // does not fit, while -8388608.5 does not count.
            const long double atOutput = std::ldexp(y[i], shift);
            const long double full = std::ldexp(1.0L, scaleOf(row.outSubtype) - 1);
            // Rounded past the largest value (integers), or beyond full scale (floats).
            const bool past = floating(out->format) ? std::fabs(atOutput) > full
                                                    : !(atOutput < full - 0.5L && atOutput >= -full - 0.5L);
            outOfRange += past ? 1 : 0;
            // The peak is taken from the stored samples, after any saturation, as a fraction of
            // full scale; an integer output therefore reaches 1.0 at most, and a float one may go
            // beyond it.
            peak =
                std::max(peak, std::fabs(want) / (floating(out->format) ? 1.0 : static_cast<double>(full)));
        }
    }
    // The warning must be there exactly when something went out of range. This holds for float
    // outputs too, which keep such samples unclipped but still count them.
    EXPECT_EQ(ran.err.find("Samples out of range") != std::string::npos, outOfRange > 0) << ran.err;
    char dbfs[32];
    std::snprintf(dbfs, sizeof dbfs, "%.1f", 20.0 * std::log10(peak));
    // A peak just under full scale prints as "-0.0": 8388607 of 8388608 is about -0.000001 dB. The
    // program is expected to show it without the sign.
    const std::string shown = std::string(dbfs) == "-0.0" ? "0.0" : dbfs;
    // The whole of standard output is compared, so the report must be this one line and nothing
    // else.
    EXPECT_EQ(
        ran.out,
        input.string() + ": peak " + shown + " dBFS, " + std::to_string(outOfRange) + " out of range\n");
}

constexpr int kWav = SF_FORMAT_WAV, kWavex = SF_FORMAT_WAVEX, kRf64 = SF_FORMAT_RF64, kFlac = SF_FORMAT_FLAC;
// Rows with an empty `bits` keep the input's format, the others cross between scales in both
// directions. In rows of four or more channels the fourth tone turns by 0.2852 radians a frame,
// about 2002 Hz at 44100 Hz, which is almost at the section's 2000 Hz and so gets nearly its full
// gain.
INSTANTIATE_TEST_SUITE_P(
    Batch, FormatTable,
    ::testing::Values(
        FormatRow{"Wav24Mono", kWav | SF_FORMAT_PCM_24, 1, "", SF_FORMAT_PCM_24, 6},
        FormatRow{"Wav24StereoSaturates", kWav | SF_FORMAT_PCM_24, 2, "", SF_FORMAT_PCM_24, 12},
        FormatRow{"Wav32SixChannels", kWav | SF_FORMAT_PCM_32, 6, "", SF_FORMAT_PCM_32, 12},
        FormatRow{"WavFloatMonoNeverClipped", kWav | SF_FORMAT_FLOAT, 1, "", SF_FORMAT_FLOAT, 12},
        FormatRow{"WavDoubleStereo", kWav | SF_FORMAT_DOUBLE, 2, "", SF_FORMAT_DOUBLE, -6},
        FormatRow{"ExtensibleEightChannels", kWavex | SF_FORMAT_PCM_24, 8, "", SF_FORMAT_PCM_24, 6},
        FormatRow{"Rf64Float", kRf64 | SF_FORMAT_FLOAT, 2, "", SF_FORMAT_FLOAT, 6},
        FormatRow{"Flac16", kFlac | SF_FORMAT_PCM_16, 2, "", SF_FORMAT_PCM_16, 12},
        FormatRow{"Flac24", kFlac | SF_FORMAT_PCM_24, 1, "", SF_FORMAT_PCM_24, 6},
        FormatRow{"Wav24To16", kWav | SF_FORMAT_PCM_24, 2, "16", SF_FORMAT_PCM_16, 6},
        FormatRow{"FloatTo24", kWav | SF_FORMAT_FLOAT, 1, "24", SF_FORMAT_PCM_24, 12},
        FormatRow{"Wav24ToFloat", kWav | SF_FORMAT_PCM_24, 1, "32f", SF_FORMAT_FLOAT, 12},
        FormatRow{"SixteenBitWavTo24", kWav | SF_FORMAT_PCM_16, 2, "24", SF_FORMAT_PCM_24, 12},
        FormatRow{"ThreeChannel16BitWav", kWav | SF_FORMAT_PCM_16, 3, "", SF_FORMAT_PCM_16, 6}),
    test::RowName());

// The 16-bit FLAC and the float file made of 16-bit samples give the very
// samples of the engine's own twins for 16-bit and float samples.
TEST_F(Formats, SixteenBitFlacAndSixteenBitFloatsGiveTheEnginesOwnSamples) {
    // The same 16-bit samples go in twice, once as integers in a FLAC file and once divided by
    // 32768 in a float file, and each output is held against the engine's own kernel for that type
    // of sample instead of the plain recursion.
    std::vector<std::int16_t> samples;
    for (const double v : toneAt(30000, 1, 32768.0)) samples.push_back(static_cast<std::int16_t>(v));
    Sound flacIn{kFlac | SF_FORMAT_PCM_16, 1, 44100, {}, {}},
        floatIn{kWav | SF_FORMAT_FLOAT, 1, 44100, {}, {}};
    for (const std::int16_t s : samples) {
        flacIn.integers.push_back(s);
        floatIn.values.push_back(s / 32768.0);
    }
    writeSound(root / "in.flac", flacIn);
    writeSound(root / "in.wav", floatIn);
    ASSERT_EQ(
        batch("-g 9 -l 80 -o " + (root / "out.flac").string() + " " + (root / "in.flac").string()).status, 0);
    ASSERT_EQ(batch("-g 9 -l 80 -o " + (root / "out.wav").string() + " " + (root / "in.wav").string()).status,
              0);

    tessaro12::resetFloatingPoint();
    // The runs above give no frequency and no width, so the 1000 and 100 here stand for the
    // program's defaults; 9 and 80 repeat `-g` and `-l`.
    const tessaro12::Section c = section(1000, 9, 100, 80, 44100);
    // A copy, because `filterMonoPlain` works in place.
    std::vector<std::int16_t> run = samples;
    tessaro12::SectionState state;
    tessaro12::filterMonoPlain(run.data(), run.size(), c, state);
    const std::optional<Sound> flacOut = readSound(root / "out.flac");
    ASSERT_TRUE(flacOut);
    EXPECT_EQ(flacOut->integers, std::vector<std::int32_t>(run.begin(), run.end()));

    // Narrowing to float loses nothing: a 16-bit whole number over 32768 fits the 24 significant
    // bits of a float.
    std::vector<float> floats(floatIn.values.begin(), floatIn.values.end()), expected(floats.size());
    tessaro12::FloatState floatState;
    tessaro12::filterMonoFloatPlain(
        floats.data(), expected.data(), floats.size(), c, floatState, tessaro12::FloatOutput::unrounded);
    const std::optional<Sound> floatOut = readSound(root / "out.wav");
    ASSERT_TRUE(floatOut);
    // Each float has an exact double, so comparing the widened values compares the float samples
    // themselves.
    EXPECT_EQ(floatOut->values, std::vector<double>(expected.begin(), expected.end()));
}

// Bad inputs, each made from a good file by `spoil`.
struct BadInputRow {
    const char *name;
    int format;
    int channels;
    // Called twice by the test: first with the samples and an empty `bytes`, before the file is
    // written, then with the file's bytes. A spoiler must therefore do no harm in the turn that is
    // not its own.
    void (*spoil)(Sound &sound, test::Bytes &bytes);
    const char *says;
};

// Half of an empty `bytes` is still empty, so the first call changes nothing. The second leaves
// the header whole, still announcing the full length.
void cutInHalf(Sound &, test::Bytes &bytes) {
    bytes.resize(bytes.size() / 2);
}
// Integer formats have no values and are left alone. Item 777 exists for any channel count, the
// tone being 50000 frames long. In the second call the change comes too late to reach the file.
void oneNotANumber(Sound &sound, test::Bytes &) {
    if (sound.values.empty()) return;
    sound.values[777] = std::nan("");
}
// With two channels, item 12345 is frame 6172 of channel 1, well inside the sound, so the infinity
// comes up after thousands of good samples.
void oneInfinity(Sound &sound, test::Bytes &) {
    if (sound.values.empty()) return;
    sound.values[12345] = -INFINITY;
}
// Bytes 22 and 23 are the channel count when the format chunk comes first: 12 bytes of RIFF
// header, 8 of chunk header and 2 of format tag go before it.
void noChannels(Sound &, test::Bytes &bytes) {
    if (bytes.size() < 24) return;  // the samples' turn
    bytes[22] = 0;                  // the format chunk's channel count
    bytes[23] = 0;
}
// For rows whose samples and bytes are already what is to be refused, such as nine channels.
void asItIs(Sound &, test::Bytes &) {}

class BadInputTable : public Formats, public ::testing::WithParamInterface<BadInputRow> {};

// Makes a good file, lets the row spoil it, and expects exit code 1, the row's reason on standard
// error and an empty output folder, which rules out a leftover temporary file there as well as a
// finished output. The input is called sound.wav whatever its format, so a FLAC stream has to be
// recognised by its content.
TEST_P(BadInputTable, IsRefusedWithItsReasonAndLeavesNothingBehind) {
    const BadInputRow &row = GetParam();
    Sound in;
    in.format = row.format;
    in.channels = row.channels;
    for (const double v : toneAt(50000, row.channels, 30000.0))
        floating(row.format) ? in.values.push_back(v / 32768.0)
                             : in.integers.push_back(static_cast<std::int32_t>(v));
    const auto input = root / "in" / "sound.wav";
    std::filesystem::create_directories(input.parent_path());
    test::Bytes unused;
    row.spoil(in, unused);  // the samples first
    writeSound(input, in);
    test::Bytes bytes = test::readBytes(input);
    row.spoil(in, bytes);  // then the file's bytes
    test::writeBytes(input, bytes);
    std::filesystem::create_directories(root / "out");
    const Ran ran = batch("-g 6 -d " + (root / "out").string() + " " + input.string());
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_NE(ran.err.find(row.says), std::string::npos) << ran.err;
    EXPECT_TRUE(std::filesystem::is_empty(root / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BadInputTable,
    ::testing::Values(
        BadInputRow{"FlacCutShort", kFlac | SF_FORMAT_PCM_24, 2, cutInHalf, "the data ends early"},
        BadInputRow{"Rf64CutShort", kRf64 | SF_FORMAT_PCM_24, 2, cutInHalf, "the data ends early"},
        BadInputRow{"Wav24CutShort", kWav | SF_FORMAT_PCM_24, 1, cutInHalf, "the data ends early"},
        BadInputRow{"FloatWithANotANumber", kWav | SF_FORMAT_FLOAT, 1, oneNotANumber, "would write noise"},
        BadInputRow{"DoubleWithAnInfinity", kWav | SF_FORMAT_DOUBLE, 2, oneInfinity, "would write noise"},
        BadInputRow{"NineChannels", kWavex | SF_FORMAT_PCM_24, 9, asItIs, "9 channels: 1 to 8"},
        BadInputRow{
            "NoChannels", kWav | SF_FORMAT_PCM_24, 1, noChannels, "0 channels: 1 to 8 can be equalised"}),
    test::RowName());

// The output stops growing partway (a file size limit, with its signal
// ignored, so that writing fails as on a full disk): the failure is reported
// and nothing is left behind, however far the reading had got ahead.
TEST_F(Formats, AWriteFailingPartwayIsReportedAndLeavesNothingBehind) {
    // 200000 stereo frames at 3 bytes a sample are 1200000 bytes, far above the limit set below,
    // so the limit is met in the middle of the samples and not at the header.
    Sound in{kWav | SF_FORMAT_PCM_24, 2, 44100, {}, {}};
    for (const double v : toneAt(200000, 2, 8388608.0)) in.integers.push_back(static_cast<std::int32_t>(v));
    writeSound(root / "in.wav", in);
    std::filesystem::create_directories(root / "out");
    const auto err = root / "stderr.txt";
    // An ignored signal stays ignored in the program the shell starts, so passing the limit makes
    // a write fail instead of killing the process. The limit is set inside this shell alone, after
    // the input has been written in full, and does not touch the test itself.
    const std::string command = "trap '' XFSZ; ulimit -f 256; " + std::string(VELMORA_BATCH) + " -g 6 -d " +
                                (root / "out").string() + " " + (root / "in.wav").string() + " 2>" +
                                err.string();
    const int status = std::system(command.c_str());
    // A process killed by the signal would have no exit code to compare, so this is settled first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(test::readText(err).find("Could not write the new version"), std::string::npos)
        << test::readText(err);
    EXPECT_TRUE(std::filesystem::is_empty(root / "out"));
}

// `args` holds the wrong options, and `says` the complete first line expected on standard error,
// without the program's name in front.
struct UsageRow {
    const char *name;
    const char *args;
    const char *says;
};

class UsageTable : public Formats, public ::testing::WithParamInterface<UsageRow> {};

// Wrong usage ends with code 2, where a refused input ends with 1. The input is /dev/null, because
// the message is to come from the options alone.
TEST_P(UsageTable, ABadSectionOrBitsIsOneLineNamingTheField) {
    const UsageRow &row = GetParam();
    const Ran ran = batch(std::string(row.args) + " -o " + (root / "out.wav").string() + " /dev/null");
    EXPECT_EQ(ran.status, 2);
    // Compares the whole first line and not a part of it; if there is no line break, find gives
    // npos and substr takes all of the text.
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), std::string("velmora12-batch: ") + row.says);
    EXPECT_FALSE(std::filesystem::exists(root / "out.wav"));
}

// The range rows stand one step outside each limit: a frequency of 0, a gain of 25, a level of
// 101. The rows with missing fields cover one left off the end, one empty in the middle and one
// empty after the last comma.
INSTANTIATE_TEST_SUITE_P(
    Batch, UsageTable,
    ::testing::Values(
        UsageRow{"GainMissing",
                 "--section 1000,100",
                 "--section '1000,100': the gain is missing (F,W,G[,L]: frequency, width, gain, level)"},
        UsageRow{"WidthEmpty",
                 "--section 1000,,6",
                 "--section '1000,,6': the width is missing (F,W,G[,L]: frequency, width, gain, level)"},
        UsageRow{"LevelEmpty",
                 "--section 1000,100,6,",
                 "--section '1000,100,6,': the level is missing (F,W,G[,L]: frequency, width, gain, level)"},
        UsageRow{"FrequencyOutOfRange",
                 "--section 0,100,6",
                 "--section '0,100,6': the frequency takes a whole number from 1 to 1000000, not '0'"},
        UsageRow{"GainOutOfRange",
                 "--section 1000,100,25",
                 "--section '1000,100,25': the gain takes a whole number from -24 to 24, not '25'"},
        UsageRow{"LevelOutOfRange",
                 "--section 1000,100,6,101",
                 "--section '1000,100,6,101': the level takes a whole number from 0 to 100, not '101'"},
        UsageRow{"FiveFields",
                 "--section 1000,100,6,50,1",
                 "--section '1000,100,6,50,1': more than four fields (F,W,G[,L])"},
        UsageRow{"BesideGain",
                 "--section 1000,100,6 -g 3",
                 "--section takes the place of -g, -f, -w and -l; give one or the other"},
        UsageRow{"ChainWithReport",
                 "--section 1000,100,6 --section 200,100,3 --report",
                 "--no-clip and --report go with a single section"},
        UsageRow{"ChainWithNoClip",
                 "--section 1000,100,6 --section 200,100,3 --no-clip",
                 "--no-clip and --report go with a single section"},
        UsageRow{"BitsUnknown", "-g 6 --bits 20", "--bits takes 16, 24, 32 or 32f, not '20'"},
        UsageRow{"KeepMetadataWithInfo",
                 "--info --keep-metadata",
                 "--keep-metadata goes with a run, not with --info"}),
    test::RowName());

// The sound to write, and the texts expected for it. `length` is frames over rate as the program
// prints it: 24000 frames at 96000 Hz are "0.25", and 96000 at 48000 Hz are "2.0".
struct InfoRow {
    const char *name;
    int format;
    int channels;
    int rate;
    std::size_t frames;
    const char *formatText;
    const char *length;
};

class InfoTable : public Formats, public ::testing::WithParamInterface<InfoRow> {};

TEST_P(InfoTable, GivesTheFormatTheSampleCountAndTheLength) {
    const InfoRow &row = GetParam();
    Sound in;
    in.format = row.format;
    in.channels = row.channels;
    in.rate = row.rate;
    const std::size_t count = row.frames * static_cast<std::size_t>(row.channels);
    // The samples' content does not matter to `--info`, so a constant does.
    floating(row.format) ? in.values.assign(count, 0.25) : in.integers.assign(count, 1000);
    const auto input = root / "sound.wav";
    writeSound(input, in);
    const auto out = root / "info.txt";
    // The redirection in the arguments makes `batch` leave standard output alone, so the text is
    // read from info.txt and not from `ran.out`.
    const Ran ran = batch("--info " + input.string() + " >" + out.string());
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string text = test::readText(out);
    // The line breaks on both sides make these whole-line matches: "16-bit PCM WAV" does not pass
    // for "16-bit PCM WAV (extensible)".
    EXPECT_NE(text.find(std::string("\nFormat: ") + row.formatText + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSamples: " + std::to_string(row.frames) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\nLength: ") + row.length + " s\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSample Rate: " + std::to_string(row.rate) + " Hz\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Batch, InfoTable,
    ::testing::Values(
        InfoRow{"Wav24", kWav | SF_FORMAT_PCM_24, 2, 48000, 96000, "24-bit PCM WAV", "2.0"},
        InfoRow{"Wav32", kWav | SF_FORMAT_PCM_32, 1, 44100, 22050, "32-bit PCM WAV", "0.5"},
        InfoRow{"Float", kWav | SF_FORMAT_FLOAT, 1, 44100, 44100, "32-bit float WAV", "1.0"},
        InfoRow{"Double", kWav | SF_FORMAT_DOUBLE, 6, 96000, 24000, "64-bit float WAV", "0.25"},
        InfoRow{
            "Extensible", kWavex | SF_FORMAT_PCM_16, 4, 44100, 4410, "16-bit PCM WAV (extensible)", "0.1"},
        InfoRow{"Rf64", kRf64 | SF_FORMAT_PCM_24, 2, 44100, 88200, "24-bit PCM RF64", "2.0"},
        InfoRow{"Flac", kFlac | SF_FORMAT_PCM_16, 1, 32000, 80000, "16-bit FLAC", "2.5"}),
    test::RowName());

// --no-clip on a 24-bit and a float file: the level it chooses writes
// nothing out of range, and one level more does.
TEST_F(Formats, NoClipFindsALevelThatDoesNotClipWithTheNextOneUpClipping) {
    // Both formats use the same two file names, and the second run of each pass writes over the
    // first one's output, hence the `-y` on both commands.
    for (const int format : {kWav | SF_FORMAT_PCM_24, kWav | SF_FORMAT_FLOAT}) {
        Sound in;
        in.format = format;
        in.channels = 2;
        for (const double v : toneAt(20000, 2, floating(format) ? 32768.0 : 8388608.0))
            floating(format) ? in.values.push_back(v / 32768.0)
                             : in.integers.push_back(static_cast<std::int32_t>(v));
        const auto input = root / "in.wav", output = root / "out.wav";
        writeSound(input, in);
        const Ran chosen =
            batch("-g 12 -f 2000 -w 400 --no-clip --report -y -o " + output.string() + " " + input.string());
        ASSERT_EQ(chosen.status, 0) << chosen.err;
        const std::string prefix = input.string() + ": level ";
        // The chosen level is read from the message on standard error; `atoi` stops at the first
        // character that is not a digit.
        const std::size_t at = chosen.err.find(prefix);
        ASSERT_NE(at, std::string::npos) << chosen.err;
        const int level = std::atoi(chosen.err.c_str() + at + prefix.size());
        // Level 0 would make the claim empty, and at 100 there would be no level above to try:
        // `level + 1` must still be one that `-l` accepts.
        ASSERT_GT(level, 0);
        ASSERT_LT(level, 100);
        // The comma and blank in front matter: without them "10 out of range" would match too.
        EXPECT_NE(chosen.out.find(", 0 out of range"), std::string::npos) << chosen.out;
        const Ran above = batch("-g 12 -f 2000 -w 400 --report -y -l " + std::to_string(level + 1) + " -o " +
                                output.string() + " " + input.string());
        ASSERT_EQ(above.status, 0) << above.err;
        EXPECT_EQ(above.out.find(", 0 out of range"), std::string::npos) << above.out;
        EXPECT_NE(above.err.find("Samples out of range"), std::string::npos);
    }
}

// The format and channel count of the sound that both ways of running two sections start from.
struct ChainRow {
    const char *name;
    int format;
    int channels;
};

class ChainTable : public Formats, public ::testing::WithParamInterface<ChainRow> {};

// Two sections in one run write the bytes of two runs one after the other.
TEST_P(ChainTable, TwoSectionsAreTwoSuccessiveRunsByteForByte) {
    // The second of the two separate runs reads samples already stored in the file's format, so
    // equal bytes require a chain to store, round and limit between its sections as a file does.
    // The options of the second run are the same section spelled out: 200,150,-6,90 is `-f 200 -w
    // 150 -g -6 -l 90`.
    const ChainRow &row = GetParam();
    const bool flac = (row.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    const std::string ext = flac ? ".flac" : ".wav";
    Sound in;
    in.format = row.format;
    in.channels = row.channels;
    const int inSubtype = row.format & SF_FORMAT_SUBMASK;
    const double scale = floating(row.format) ? 32768.0 : std::ldexp(1.0, bitsOf(inSubtype) - 1);
    for (const double v : toneAt(20000, row.channels, scale))
        floating(row.format) ? in.values.push_back(v / 32768.0)
                             : in.integers.push_back(static_cast<std::int32_t>(v));
    const auto input = root / ("in" + ext), once = root / ("once" + ext), twice = root / ("twice" + ext),
               chained = root / ("chained" + ext);
    writeSound(input, in);
    ASSERT_EQ(batch("--section 3000,800,9 -o " + once.string() + " " + input.string()).status, 0);
    ASSERT_EQ(batch("-f 200 -w 150 -g -6 -l 90 -o " + twice.string() + " " + once.string()).status, 0);
    const Ran ran =
        batch("--section 3000,800,9 --section 200,150,-6,90 -o " + chained.string() + " " + input.string());
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(test::readBytes(chained), test::readBytes(twice));
    // Without this, a chain that dropped its second section could go unnoticed if the second run
    // changed nothing either.
    EXPECT_NE(test::readBytes(chained), test::readBytes(once));
}

INSTANTIATE_TEST_SUITE_P(Batch, ChainTable,
                         ::testing::Values(ChainRow{"SixteenBitWavMono", kWav | SF_FORMAT_PCM_16, 1},
                                           ChainRow{"SixteenBitWavStereo", kWav | SF_FORMAT_PCM_16, 2},
                                           ChainRow{"TwentyFourBitWav", kWav | SF_FORMAT_PCM_24, 2},
                                           ChainRow{"FloatWav", kWav | SF_FORMAT_FLOAT, 1},
                                           ChainRow{"Flac24", kFlac | SF_FORMAT_PCM_24, 3}),
                         test::RowName());

// A sound of `frames` frames of the tone in `format`, its samples in full scale's proportion.
Sound toneSound(int format, int channels, std::size_t frames) {
    // Integer samples are made at the subtype's full scale; floats at 32768 and then divided by
    // it, so their peak is about 0.9.
    Sound in;
    in.format = format;
    in.channels = channels;
    const int subtype = format & SF_FORMAT_SUBMASK;
    const double scale = floating(format) ? 32768.0 : std::ldexp(1.0, bitsOf(subtype) - 1);
    for (const double v : toneAt(frames, channels, scale))
        floating(format) ? in.values.push_back(v / 32768.0)
                         : in.integers.push_back(static_cast<std::int32_t>(v));
    return in;
}

// Reads four bytes, lowest first, whatever the host's byte order or the alignment of `p`. All four
// must exist.
std::uint32_t le32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Writes over eight bytes already in the file, lowest first; it does not make the file longer.
void put64At(test::Bytes &file, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The chunks of a RIFF or RF64 file after "WAVE", in order (an RF64 data
// chunk's size from the ds64 chunk).
std::vector<test::Chunk> chunksOf(const test::Bytes &file) {
    // Walks from byte 12, past "RIFF" or "RF64", the size and "WAVE". Bodies are given without
    // their pad byte, which `chunkBytes` puts back.
    std::vector<test::Chunk> chunks;
    std::uint64_t ds64Data = 0;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        std::uint64_t size = le32(&file[at + 4]);
        // The body of ds64 starts with the 8-byte RIFF size, so the data size is 16 bytes from the
        // start of the chunk. It is used when the data chunk comes, which relies on ds64 standing
        // before it.
        if (id == "ds64") ds64Data = le32(&file[at + 16]) | std::uint64_t{le32(&file[at + 20])} << 32;
        if (id == "data" && size == 0xFFFFFFFFu) size = ds64Data;
        // A chunk that claims more than the file holds is cut at the file's end; the step below
        // then passes the end and stops the loop.
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), at + 8 + size));
        chunks.push_back({id,
                          test::Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                      file.begin() + static_cast<std::ptrdiff_t>(end))});
        // Chunks start at even offsets: one of 603 bytes takes 8 + 603 + 1 = 612, though its size
        // field says 603.
        at += static_cast<std::size_t>(8 + size + (size & 1));
    }
    return chunks;
}

// A chunk as a file holds it: id, size, body and the pad byte of an odd size.
test::Bytes chunkBytes(const test::Chunk &c) {
    // The size field leaves out the pad byte: a body of 9 bytes is written with size 9 and takes
    // 18 bytes in all.
    test::Bytes out;
    test::putText(out, c.id);
    test::put32(out, static_cast<std::uint32_t>(c.body.size()));
    out.insert(out.end(), c.body.begin(), c.body.end());
    if (c.body.size() % 2 != 0) out.push_back(0);
    return out;
}

// `file` with its RIFF size (RF64: the ds64 chunk's) set to what it holds.
void settleRiffSize(test::Bytes &file) {
    // Both sizes leave out the first 8 bytes of the file. In an RF64 file the figure sits in the
    // ds64 chunk at byte 20, after 12 bytes of file header and 8 of chunk header, and the
    // four-byte field at byte 4 keeps its marker. To be called after the last byte has been added.
    if (std::memcmp(file.data(), "RF64", 4) == 0) {
        put64At(file, 20, file.size() - 8);
        return;
    }
    const auto size = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
}

// A file of the kind of `like` (RIFF or RF64) holding `chunks`.
test::Bytes fileOf(const test::Bytes &like, const std::vector<test::Chunk> &chunks) {
    // The first 12 bytes come from `like`, its old size included; `settleRiffSize` corrects that
    // at the end. For an RF64 file, ds64 must be the first of `chunks`: the fixed offsets 20 and
    // 28 count on it, and byte 28 must exist by the time the data chunk is reached.
    test::Bytes file(like.begin(), like.begin() + 12);
    const bool rf64 = std::memcmp(like.data(), "RF64", 4) == 0;
    for (const test::Chunk &c : chunks) {
        test::Bytes bytes = chunkBytes(c);
        if (rf64 && c.id == "data") {
            // The four-byte size becomes the marker that sends a reader to ds64 for the true one,
            // the same marker `chunksOf` looks for.
            std::fill(bytes.begin() + 4, bytes.begin() + 8, std::uint8_t{0xFF});
            put64At(file, 28, c.body.size());  // the ds64 chunk's data size
        }
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    settleRiffSize(file);
    return file;
}

// The bytes of a 16-bit run's date (the ICRD entry's ten characters) blanked,
// so that two runs on either side of midnight compare equal.
test::Bytes withoutDate(test::Bytes file) {
    // The entry is 4 bytes of name, 4 of size and then the text, so the ten characters lie from 8
    // to 18. The first "ICRD" in the file is taken; a file without one comes back unchanged.
    const char *const icrd = "ICRD";
    const auto at = std::search(file.begin(), file.end(), icrd, icrd + 4);
    if (at != file.end() && file.end() - at >= 18) std::fill(at + 8, at + 18, std::uint8_t{0});
    return file;
}

// Comments come in the order of libsndfile's SF_STR_ numbers, not in the file's order, so a list
// to compare with must be in that order as well. A file that cannot be opened gives an empty list,
// like one without comments.
Comments commentsOf(const std::filesystem::path &path) {
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    Comments comments;
    if (!f) return comments;
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const char *text = sf_get_string(f, type); text && *text) comments.emplace_back(type, text);
    sf_close(f);
    return comments;
}

// One case: the input's format, the output's width and how the input reaches the program.
struct MetadataRow {
    const char *name;
    int format;
    int channels;
    const char *bits;  // --bits, or "" for the input's own
    // libsndfile 1.2 skips no pad byte in an RF64 file: with a chunk of odd
    // size before the data it cannot read the file at all.
    bool evenChunksBeforeData = false;
    bool fromStandardInput = false;  // the input piped in
};

class MetadataTable : public Formats, public ::testing::WithParamInterface<MetadataRow> {
protected:
    // The output of a run on `input` with the options `more`.
    test::Bytes runOn(const std::filesystem::path &input, const std::string &more) const {
        // One output name for all runs of a test, so after several calls root/out.* is the output
        // of the last one, which the test relies on when it reads the file again. The old output
        // is removed first, so that a run that writes nothing cannot pass off the previous result
        // as its own.
        const auto output = root / ("out" + input.extension().string());
        std::filesystem::remove(output);
        const std::string bits = *GetParam().bits ? std::string(" --bits ") + GetParam().bits : "";
        const std::string args =
            "-g 6 -f 2000 -w 400 --engineer abc" + bits + more + " -o " + output.string();
        // Both ways use the same options; piped in, the input is named "-" and the bytes come from
        // the same file.
        const Ran ran =
            GetParam().fromStandardInput ? piped(input, args + " -") : batch(args + " " + input.string());
        EXPECT_EQ(ran.status, 0) << ran.err;
        // Empty bytes stand for a missing output, so that a failed run shows in the comparisons
        // and does not end in a read error.
        return std::filesystem::exists(output) ? test::readBytes(output) : test::Bytes{};
    }
};

// The chunks of a WAV input (or a FLAC input's comments) come out in the
// output with --keep-metadata, as they were; without it the output is the
// very output of the input without them.
TEST_P(MetadataTable, KeepsTheInputsOwnMetadataOnlyWhenAsked) {
    const MetadataRow &row = GetParam();
    // An odd number of frames, so that mono 24-bit data is 5001 * 3 = 15003 bytes long, an odd
    // size, and the pad byte after the data comes into play.
    const Sound sound = toneSound(row.format, row.channels, 5001);
    const bool flac = (row.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    const std::string ext = flac ? ".flac" : ".wav";
    const auto bare = root / ("bare" + ext), tagged = root / ("tagged" + ext);
    writeSound(bare, sound);
    if (flac) {
        // Listed in the order of libsndfile's numbers (title, artist, date), as `commentsOf`
        // returns them.
        const Comments comments{{SF_STR_TITLE, "Take 7"}, {SF_STR_ARTIST, "Ensemble"}, {SF_STR_DATE, "2026"}};
        writeSound(tagged, sound, comments);
        // Three runs in a set order: the tagged file without the option, the bare file, and the
        // tagged file with the option. The checks on out.flac each read what the run just before
        // them wrote.
        const test::Bytes plain = runOn(tagged, "");
        EXPECT_TRUE(commentsOf(root / "out.flac").empty());
        const test::Bytes fromBare = runOn(bare, "");
        EXPECT_EQ(plain, fromBare);
        (void)runOn(tagged, " --keep-metadata");
        EXPECT_EQ(commentsOf(root / "out.flac"), comments);
        test::writeBytes(root / "plain.flac", fromBare);
        // The two FLAC files differ in their comments, so here the decoded samples are compared
        // and not the bytes.
        EXPECT_EQ(readSound(root / "out.flac")->integers, readSound(root / "plain.flac")->integers);
        return;
    }
    // Odd sizes (a pad byte each), a chunk that is not kept, the program's
    // own information chunk (given anew, never twice), chunks on both sides of the data.
    const test::Chunk bext{"bext", test::Bytes(row.evenChunksBeforeData ? 604 : 603, 'b')},
        ixml{"iXML", test::Bytes(row.evenChunksBeforeData ? 10 : 9, 'x')}, smpl{"smpl", test::Bytes(36, 's')},
        userInfo{"LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'a', 'b', 'c', 0}},
        cue{"cue ", test::Bytes(28, 'c')},
        labels{"LIST", {'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 5, 0, 0, 0, 1, 0, 0, 0, 'x', 0}};
    // The chunk comes with its id and size in front; these 8 bytes are cut off because
    // `chunkBytes` writes them again.
    const std::vector<std::uint8_t> own = informationChunk("01-02-2026", "Someone");
    const test::Chunk programInfo{"LIST", test::Bytes(own.begin() + 8, own.end())};
    const test::Bytes bareBytes = test::readBytes(bare);
    std::vector<test::Chunk> chunks;
    for (const test::Chunk &c : chunksOf(bareBytes)) {
        // The tagged file is the bare one with four chunks put before the data and three after it.
        // Its other chunks, ds64 among them, keep their places, which `fileOf` needs.
        if (c.id == "data") chunks.insert(chunks.end(), {bext, ixml, smpl, userInfo});
        chunks.push_back(c);
        if (c.id == "data") chunks.insert(chunks.end(), {programInfo, cue, labels});
    }
    test::writeBytes(tagged, fileOf(bareBytes, chunks));

    const test::Bytes fromBare = runOn(bare, "");
    ASSERT_FALSE(fromBare.empty());
    // Without the option the added chunks must leave no trace: apart from the date, the output
    // equals the bare file's to the byte.
    EXPECT_EQ(withoutDate(runOn(tagged, "")), withoutDate(fromBare));
    const test::Bytes kept = runOn(tagged, " --keep-metadata");
    // What is expected with the option: the bare file's output, padded to an even length, then the
    // kept chunks in the input's order, those from before the data included. The sampler chunk and
    // the program's own information chunk are missing from the list, as neither is carried over.
    test::Bytes expected = fromBare;
    if (expected.size() % 2 != 0) expected.push_back(0);
    for (const test::Chunk &c : {bext, ixml, userInfo, cue, labels}) {
        const test::Bytes bytes = chunkBytes(c);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    // The chunks were added behind the back of the size field, so it is set again before
    // comparing.
    settleRiffSize(expected);
    EXPECT_EQ(withoutDate(kept), withoutDate(expected));
    // A reader walks over the kept chunks to the same samples.
    test::writeBytes(root / "plain.wav", fromBare);
    // root/out.wav is still the output of the last run, the one with --keep-metadata.
    const std::optional<Sound> keptSound = readSound(root / "out.wav"),
                               plainSound = readSound(root / "plain.wav");
    ASSERT_TRUE(keptSound && plainSound);
    EXPECT_EQ(keptSound->integers, plainSound->integers);
    EXPECT_EQ(keptSound->values, plainSound->values);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, MetadataTable,
    ::testing::Values(MetadataRow{"SixteenBitWavStereo", kWav | SF_FORMAT_PCM_16, 2, ""},
                      MetadataRow{"SixteenBitWavTo24", kWav | SF_FORMAT_PCM_16, 1, "24"},
                      MetadataRow{"Wav24MonoOddData", kWav | SF_FORMAT_PCM_24, 1, ""},
                      MetadataRow{"FloatExtensible", kWavex | SF_FORMAT_FLOAT, 3, ""},
                      MetadataRow{"Rf64", kRf64 | SF_FORMAT_PCM_24, 2, "", true},
                      MetadataRow{"Flac16", kFlac | SF_FORMAT_PCM_16, 2, ""},
                      MetadataRow{"Flac24", kFlac | SF_FORMAT_PCM_24, 1, ""},
                      MetadataRow{"SixteenBitWavPipedIn", kWav | SF_FORMAT_PCM_16, 1, "", false, true},
                      MetadataRow{"Wav24PipedIn", kWav | SF_FORMAT_PCM_24, 2, "", false, true},
                      MetadataRow{"Rf64PipedIn", kRf64 | SF_FORMAT_PCM_24, 1, "", true, true},
                      MetadataRow{"FlacPipedIn", kFlac | SF_FORMAT_PCM_24, 2, "", false, true}),
    test::RowName());

// One stream. `spoil` turns a good file's bytes into what is piped in, and `refusal` is the reason
// expected when the program must turn it down.
struct StandardInputRow {
    const char *name;
    int format;
    int channels;
    void (*spoil)(test::Bytes &bytes);  // the stream made of the file's bytes
    const char *refusal;                // "": written as from the file
};

// The stream is the file itself, unchanged.
void whole(test::Bytes &) {}
// A writer into a pipe, which cannot go back to put the lengths in.
void lengthsUnknown(test::Bytes &bytes) {
    // Sets the data size and the RIFF size to all ones, leaving the samples as they are. The
    // search starts after the file header and needs a data chunk to be there, so this goes with
    // WAV rows.
    const char *const data = "data";
    const auto at = std::search(bytes.begin() + 12, bytes.end(), data, data + 4);
    std::fill(at + 4, at + 8, std::uint8_t{0xFF});
    std::fill(bytes.begin() + 4, bytes.begin() + 8, std::uint8_t{0xFF});
}
// The header stays whole and announces more than the stream gives.
void cutInHalfStream(test::Bytes &bytes) {
    bytes.resize(bytes.size() / 2);
}

class StandardInputTable : public Formats, public ::testing::WithParamInterface<StandardInputRow> {};

// What --info says of a file, but its name and the moment it was asked.
std::string withoutNameAndMoment(const std::string &info) {
    std::string kept;
    for (std::size_t at = 0; at < info.size();) {
        // With no further line break, find gives npos and the minimum makes it the end of the
        // text, so a last line without a break is still taken and then given one. Stepping past
        // `end` ends the loop.
        const std::size_t end = std::min(info.find('\n', at), info.size());
        const std::string line = info.substr(at, end - at);
        if (!line.starts_with("Input Soundfile:") && !line.starts_with("Date:") && !line.starts_with("Time:"))
            kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

// A sound piped into standard input is equalised, and described, as the
// file of its bytes is; one that ends early is refused, leaving nothing.
TEST_P(StandardInputTable, IsEqualisedAndDescribedAsTheFileIs) {
    // The reference is the program's own result on the untouched file, even where the stream was
    // altered. A stream with its lengths blotted out must therefore give the same bytes, and the
    // same description, as the file that states them.
    const StandardInputRow &row = GetParam();
    const bool flac = (row.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    const auto input = root / (flac ? "in.flac" : "in.wav"), stream = root / "stream.bin";
    writeSound(input, toneSound(row.format, row.channels, 30001));
    test::Bytes bytes = test::readBytes(input);
    row.spoil(bytes);
    test::writeBytes(stream, bytes);
    std::filesystem::create_directories(root / "out");
    // The stream's output has a folder to itself, so that an empty folder after a refusal shows
    // that nothing was left, under its own name or another.
    const auto fromFile = root / "from-file", fromStream = root / "out" / "from-stream";
    const Ran piping = piped(stream, "-g 6 -f 2000 -w 400 -o " + fromStream.string() + " -");
    if (*row.refusal) {
        EXPECT_EQ(piping.status, 1);
        // With no file name to give, the message names the input as "(standard input)".
        EXPECT_NE(piping.err.find(std::string("(standard input): ") + row.refusal), std::string::npos)
            << piping.err;
        EXPECT_TRUE(std::filesystem::is_empty(root / "out"));
        return;
    }
    ASSERT_EQ(piping.status, 0) << piping.err;
    ASSERT_EQ(batch("-g 6 -f 2000 -w 400 -o " + fromFile.string() + " " + input.string()).status, 0);
    EXPECT_EQ(test::readBytes(fromStream), test::readBytes(fromFile));

    const Ran described = piped(stream, "--info -");
    ASSERT_EQ(described.status, 0) << described.err;
    // The file's description differs in the name and perhaps in the time, which
    // `withoutNameAndMoment` takes out of both texts.
    const Ran fileInfo = batch("--info " + input.string());
    EXPECT_NE(described.out.find("Input Soundfile: (standard input)\n"), std::string::npos) << described.out;
    EXPECT_EQ(withoutNameAndMoment(described.out), withoutNameAndMoment(fileInfo.out));
}

INSTANTIATE_TEST_SUITE_P(
    Batch, StandardInputTable,
    ::testing::Values(
        StandardInputRow{"Wav24", kWav | SF_FORMAT_PCM_24, 2, whole, ""},
        StandardInputRow{"Wav24OfUnknownLength", kWav | SF_FORMAT_PCM_24, 1, lengthsUnknown, ""},
        StandardInputRow{"Float", kWav | SF_FORMAT_FLOAT, 1, whole, ""},
        StandardInputRow{"Extensible32", kWavex | SF_FORMAT_PCM_32, 4, whole, ""},
        StandardInputRow{"Rf64", kRf64 | SF_FORMAT_PCM_24, 2, whole, ""},
        StandardInputRow{"Flac16", kFlac | SF_FORMAT_PCM_16, 1, whole, ""},
        StandardInputRow{"Flac24", kFlac | SF_FORMAT_PCM_24, 2, whole, ""},
        StandardInputRow{"FlacCutShort", kFlac | SF_FORMAT_PCM_24, 2, cutInHalfStream, "the data ends early"},
        StandardInputRow{
            "Rf64CutShort", kRf64 | SF_FORMAT_PCM_24, 2, cutInHalfStream, "the data ends early"}),
    test::RowName());

// On a terminal the progress line counts a FLAC file for the bytes of its
// decoded samples, as a 16-bit WAV file counts for its data.
TEST_F(Formats, TheProgressLineCountsAFlacFileForItsSamples) {
    // The progress line is looked for on a terminal, and script(1) provides one; where it is not
    // installed, the test is skipped and not failed.
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    const auto input = root / "in.flac", output = root / "out.flac", seen = root / "terminal.txt";
    writeSound(input, toneSound(kFlac | SF_FORMAT_PCM_24, 2, 5 * 44100));  // 1323000 bytes of samples
    const std::string command = "script -qec '" + std::string(VELMORA_BATCH) + " -g 6 -o " + output.string() +
                                " " + input.string() + "' /dev/null >" + seen.string() + " </dev/null";
    // The `-e` in the command makes script return the exit code of the program it ran, so this
    // checks the program and not only script.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = test::readText(seen);
    EXPECT_NE(text.find("[####################] 1/1 files, 1.3 of 1.3 MB"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(output));
}

// An RF64 output past 4 GB, every sample of it against the plain recursion.
// It writes some 4.4 GB of real disk (the input is a sparse file: a header,
// a tone at either end, zeros between), so it runs only where the
// environment asks for it: VELMORA_LONG_TESTS=1 ctest -R Rf64OutputPastFourGigabytes.
TEST_F(Formats, LongRf64OutputPastFourGigabytesHoldsEverySample) {
    const char *asked = std::getenv("VELMORA_LONG_TESTS");
    if (!asked || std::string(asked) != "1")
        GTEST_SKIP() << "a long test: set VELMORA_LONG_TESTS=1 to run it";
    // 1450000000 frames of 3 bytes are 4350000000, above the 4294967295 that a four-byte size can
    // state, so the output has to carry its sizes in ds64.
    constexpr std::uint64_t kFrames = 1'450'000'000;  // 24-bit mono: 4.35 GB of samples
    // The data starts at byte 80: 12 of file header, 36 of ds64, 24 of the format chunk and 8 of
    // the data chunk's own header.
    constexpr std::uint64_t kToneFrames = 100'000, kDataOffset = 80;
    const std::filesystem::space_info room = std::filesystem::space(root);
    if (room.available < kFrames * 3 + (1ull << 30)) GTEST_SKIP() << "needs 5 GB free beside " << root;

    test::Bytes header;
    test::putText(header, "RF64");
    test::put32(header, 0xFFFFFFFFu);
    test::putText(header, "WAVEds64");
    test::put32(header, 28);
    // The 28 bytes of ds64's body, zero at first, then filled in by offset: the RIFF size at 20,
    // the data size at 28 and the number of frames at 36. The last four bytes stay zero, for no
    // table of further sizes.
    header.resize(header.size() + 28);
    put64At(header, 20, kDataOffset + kFrames * 3 - 8);
    put64At(header, 28, kFrames * 3);
    put64At(header, 36, kFrames);
    test::putText(header, "fmt ");
    // Sixteen bytes of plain PCM format: tag 1, one channel, 44100 frames and 132300 bytes a
    // second, 3 bytes a frame, 24 bits a sample.
    test::put32(header, 16);
    test::put16(header, 1);
    test::put16(header, 1);
    test::put32(header, 44100);
    test::put32(header, 44100 * 3);
    test::put16(header, 3);
    test::put16(header, 24);
    test::putText(header, "data");
    test::put32(header, 0xFFFFFFFFu);
    ASSERT_EQ(header.size(), kDataOffset);
    // The tone's frames: the first and the last kToneFrames; zeros between.
    const std::vector<double> tone = toneAt(kToneFrames, 1, 8388608.0);
    test::Bytes toneBytes;
    for (const double v : tone) {
        // The three low bytes of the two's complement value, lowest first: -2 is stored as FE FF
        // FF.
        const auto sample = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
        for (int i = 0; i < 3; ++i) toneBytes.push_back(static_cast<std::uint8_t>(sample >> (8 * i)));
    }
    const auto input = root / "in.rf64", output = root / "out.rf64";
    {
        // The block around the stream closes it, and so flushes it, before the program opens the
        // file.
        std::ofstream in(input, std::ios::binary);
        in.write(reinterpret_cast<const char *>(header.data()), static_cast<std::streamsize>(header.size()));
        in.write(reinterpret_cast<const char *>(toneBytes.data()),
                 static_cast<std::streamsize>(toneBytes.size()));
        // Seeking past the end leaves a gap that reads as zeros and, on a file system with sparse
        // files, takes no room. The second tone starts at 80 + 1449900000 * 3 = 4349700080 and
        // ends with the last announced frame.
        in.seekp(static_cast<std::streamoff>(kDataOffset + (kFrames - kToneFrames) * 3));
        in.write(reinterpret_cast<const char *>(toneBytes.data()),
                 static_cast<std::streamsize>(toneBytes.size()));
        ASSERT_TRUE(in.good());
    }
    const Ran ran = batch("-g 9 -f 2000 -w 400 -o " + output.string() + " " + input.string());
    ASSERT_EQ(ran.status, 0) << ran.err;

    // Only the first 48 bytes are read, the file header and ds64, as the file itself is too large
    // to take into memory for this.
    const test::Bytes head = [&] {
        std::ifstream out(output, std::ios::binary);
        test::Bytes bytes(48);
        out.read(reinterpret_cast<char *>(bytes.data()), 48);
        return bytes;
    }();
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "RF64");
    EXPECT_EQ(std::string(head.begin() + 8, head.begin() + 16), "WAVEds64");
    const std::uint64_t dataSize = le32(&head[28]) | std::uint64_t{le32(&head[32])} << 32;
    EXPECT_EQ(dataSize, kFrames * 3);
    // The RIFF size counts the whole file but its first 8 bytes.
    EXPECT_EQ(std::filesystem::file_size(output) - 8, le32(&head[20]) | std::uint64_t{le32(&head[24])} << 32);

    SF_INFO info{};
    SNDFILE *out = sf_open(output.c_str(), SFM_READ, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_24);
    EXPECT_EQ(static_cast<std::uint64_t>(info.frames), kFrames);
    tessaro12::resetFloatingPoint();
    const tessaro12::Section c = section(2000, 9, 400, 100, 44100);
    // The recursion is written out again here, because `plainRecursion` would want all 1450000000
    // samples in memory at once. The state lives outside the loops and carries over from one block
    // to the next.
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::vector<std::int32_t> block(1 << 20);
    std::uint64_t frame = 0, wrong = 0;
    // The file is mono, so a block of 1048576 items is as many frames; the loop ends when a read
    // gives none.
    while (const sf_count_t got = sf_readf_int(out, block.data(), static_cast<sf_count_t>(block.size()))) {
        for (sf_count_t i = 0; i < got; ++i, ++frame) {
            // Frames left, this one included. At the start of the closing tone it equals
            // kToneFrames and picks tone[0]; at the last frame it is 1 and picks tone[99999].
            const std::uint64_t fromEnd = kFrames - frame;
            const long double x = frame < kToneFrames ? static_cast<long double>(tone[frame])
                                  : fromEnd <= kToneFrames
                                      ? static_cast<long double>(tone[kToneFrames - fromEnd])
                                      : 0.0L;
            const long double y = ((c.b2 * x2 + c.b1 * x1) - (c.a2 * y2 + c.a1 * y1)) + c.b0 * x;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            const auto want = static_cast<std::int32_t>(storedSample(y, SF_FORMAT_PCM_24, 0));
            // The shift by 8 brings libsndfile's top-aligned sample down to 24 bits. Only the
            // first five differences are reported one by one, but all are counted, so one early
            // error does not print a billion lines.
            if ((block[static_cast<std::size_t>(i)] >> 8) != want && wrong++ < 5)
                ADD_FAILURE() << "frame " << frame << ": " << (block[static_cast<std::size_t>(i)] >> 8)
                              << ", not " << want;
        }
    }
    sf_close(out);
    EXPECT_EQ(frame, kFrames);
    EXPECT_EQ(wrong, 0u);
}

// LIST chunks that libsndfile 1.2 reads without end: an entry of a size past
// 2 GiB, which it takes for a step backwards, and one that runs past the end
// of its list. Each is refused before libsndfile opens the file: the batch
// ends, writing nothing.
struct EndlessListRow {
    // Makes the file's bytes; `root` is there for a maker that has to write a sound first.
    const char *name;
    test::Bytes (*file)(const std::filesystem::path &root);
};

test::Bytes withListEntryPastTwoGibibytes(const std::filesystem::path &root) {
    writeSound(root / "plain.wav", toneSound(kWav | SF_FORMAT_PCM_24, 1, 1000));
    test::Bytes list{0xFF, 0, 0, 0xFF};
    list.insert(list.end(), 16, 0xFF);
    list.insert(list.end(), {0xEF, 0xFF, 0xFF, 0xFF});
    std::vector<test::Chunk> chunks;
    for (const test::Chunk &c : chunksOf(test::readBytes(root / "plain.wav"))) {
        // The list goes before the data chunk, so a reader going through the chunks in order meets
        // it before any samples.
        if (c.id == "data") chunks.push_back({"LIST", list});
        chunks.push_back(c);
    }
    return fileOf(test::readBytes(root / "plain.wav"), chunks);
}

// An RF64 file the fuzzer found, whose first LIST entry claims 1.1 GB of a
// 35-byte list.
test::Bytes withListEntryPastItsList(const std::filesystem::path &) {
    // Read from the source tree, so the test needs the sources at the path they were built from.
    return test::readBytes(std::filesystem::path(VELMORA_SOURCE_DIR) /
                           "fuzz/regressions/sound_formats_fuzzer/list-entry-past-its-list");
}

class EndlessList : public Formats, public ::testing::WithParamInterface<EndlessListRow> {};

// `batch` waits without a time limit, so an endless read would show as a test that does not
// return, not as a failed check.
TEST_P(EndlessList, IsRefusedAndTheBatchEnds) {
    const auto input = root / "in" / "sound.wav";
    std::filesystem::create_directories(input.parent_path());
    std::filesystem::create_directories(root / "out");
    test::writeBytes(input, GetParam().file(root));
    const Ran ran = batch("-g 6 -d " + (root / "out").string() + " " + input.string());
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_TRUE(std::filesystem::is_empty(root / "out"));
    // For `--info` either answer will do, a description or a refusal; what is asked is that the
    // program ends by itself, which -1 would deny.
    EXPECT_NE(batch("--info " + input.string()).status, -1);
}

INSTANTIATE_TEST_SUITE_P(Rows, EndlessList,
                         ::testing::Values(EndlessListRow{"EntryPastTwoGibibytes",
                                                          withListEntryPastTwoGibibytes},
                                           EndlessListRow{"EntryPastItsList", withListEntryPastItsList}),
                         test::RowName());

// One format to cut short, and whether `--info` can tell from the header and the file's size that
// samples are missing.
struct MissingRow {
    const char *name;
    int format;
    int channels;
    bool missingShown;  // a FLAC stream's shortfall is known only once decoded
};

class MissingTable : public Formats, public ::testing::WithParamInterface<MissingRow> {};

// --info on a file cut short: the bytes of whole frames it lacks of those
// its header announces, the length and samples announced.
TEST_P(MissingTable, InfoSaysWhatAFileCutShortLacks) {
    const MissingRow &row = GetParam();
    constexpr std::size_t kFrames = 44100;
    const auto input = root / "cut.wav";
    writeSound(input, toneSound(row.format, row.channels, kFrames));
    test::Bytes bytes = test::readBytes(input);
    // Two thirds of the file, which leaves the header whole and cuts the samples, mostly not at a
    // frame's edge.
    const std::size_t cut = bytes.size() * 2 / 3;
    const char *const data = "data";
    const auto at = std::search(bytes.begin() + 12, bytes.end(), data, data + 4);
    // Taken as an offset before the bytes are cut, since the resize may invalidate the iterator.
    // In a FLAC stream the search need not find a data chunk; the offset is then not used, because
    // that row returns earlier.
    const auto dataOffset = static_cast<std::size_t>(at - bytes.begin()) + 8;
    bytes.resize(cut);
    test::writeBytes(input, bytes);
    const Ran ran = batch("--info " + input.string());
    ASSERT_EQ(ran.status, 0) << ran.err;
    // The count and the length are those the header announces, not those that are left: 44100
    // frames at 44100 Hz stay "1.0 s".
    EXPECT_NE(ran.out.find("\nSamples: " + std::to_string(kFrames) + "\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\nLength: 1.0 s\n"), std::string::npos) << ran.out;
    if (!row.missingShown) {
        EXPECT_EQ(ran.out.find("Missing:"), std::string::npos) << ran.out;
        return;
    }
    // `bitsOf` gives 32 for the float row, which is right for its 4-byte samples.
    const std::size_t frameBytes = static_cast<std::size_t>(row.channels) *
                                   static_cast<std::size_t>(bitsOf(row.format & SF_FORMAT_SUBMASK) / 8);
    // Whole frames left, a broken one counting as missing. For 24-bit stereo with a 44-byte
    // header: the file of 264644 bytes is cut to 176429, which holds 176385 / 6 = 29397 frames, so
    // 14703 * 6 = 88218 of 264600 bytes are missing.
    const std::size_t held = (cut - dataOffset) / frameBytes;
    EXPECT_NE(ran.out.find("\nMissing: " + std::to_string((kFrames - held) * frameBytes) + " of its " +
                           std::to_string(kFrames * frameBytes) + " bytes of samples\n"),
              std::string::npos)
        << ran.out;
}

INSTANTIATE_TEST_SUITE_P(Batch, MissingTable,
                         ::testing::Values(MissingRow{"Wav24", kWav | SF_FORMAT_PCM_24, 2, true},
                                           MissingRow{"Float", kWav | SF_FORMAT_FLOAT, 1, true},
                                           MissingRow{"Extensible32", kWavex | SF_FORMAT_PCM_32, 6, true},
                                           MissingRow{"Rf64", kRf64 | SF_FORMAT_PCM_24, 2, true},
                                           MissingRow{"Flac", kFlac | SF_FORMAT_PCM_24, 2, false}),
                         test::RowName());

}  // namespace
}  // namespace velmora
