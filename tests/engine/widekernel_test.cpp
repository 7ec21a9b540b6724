// SPDX-License-Identifier: GPL-3.0-or-later
// The wide recursion against the 16-bit run's twin, and the last step, y to
// a stored sample, at the edges where rounding and saturation meet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "filterkernel.h"
#include "floatkernel.h"
#include "fpenv.h"
#include "rowname.h"
#include "widekernel.h"

namespace tessaro12 {
namespace {

using velmora::test::PrintTo;

// Gives 5000 values of a product of a sine and a cosine. The product stays within 1 in magnitude,
// so a sample stays within 32000 and the cast to 16 bits cannot overflow.
std::vector<std::int16_t> someSamples() {
    std::vector<std::int16_t> x;
    for (int i = 0; i < 5000; ++i)
        x.push_back(
            static_cast<std::int16_t>(std::lround(32000.0 * std::sin(0.091 * i) * std::cos(0.0013 * i))));
    return x;
}

const Section kBoost = scaledSection(1.0406, -1.8897, 0.8627, -1.8897, 0.9033, 90);

// 16-bit values as 32-bit integers and as floats give the 16-bit run's
// samples and unrounded state, and the float kernel's outputs.
TEST(WideKernel, SixteenBitValuesGiveTheSixteenBitRunAndTheFloatKernel) {
    // Each test that filters calls this before the first filter, so that both sides of the
    // comparison run in the same floating-point environment. The checks below ask for exact
    // equality and leave no room for a difference in mode.
    resetFloatingPoint();
    const std::vector<std::int16_t> x = someSamples();
    // filterMonoPlain works in place, so it gets a copy. The untouched x is still needed as the
    // input of the two wide runs below.
    std::vector<std::int16_t> run = x;
    SectionState runState;
    filterMonoPlain(run.data(), run.size(), kBoost, runState);

    // The values are widened, not scaled: 1000 stays 1000. The outputs are therefore in units of
    // one 16-bit step and can go straight to sixteenBitSample.
    const std::vector<std::int32_t> wideX(x.begin(), x.end());
    std::vector<long double> y(x.size());
    WideState state;
    filterWide(wideX.data(), 1, y.data(), y.size(), kBoost, state);
    // The wide outputs are still unrounded here, so each is rounded and compared with the sample
    // the 16-bit run stored. ASSERT stops at the first difference, because in a recursion the
    // outputs after it would differ too and bury the cause.
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(sixteenBitSample(y[i]).value, run[i]) << i;
    // Rounded samples can agree while the recursion has drifted by less than one step. Exact
    // equality of the carried outputs rules that out.
    EXPECT_EQ(state.y1, runState.y1);
    EXPECT_EQ(state.y2, runState.y2);

    std::vector<double> asValues;
    std::vector<float> asFloats;
    // Dividing by 32768 is exact in both types, since a 16-bit value fits a float's 24-bit
    // significand: 16384 becomes 0.5 in each. No difference in the outputs can come from the
    // inputs.
    for (const std::int16_t s : x) asValues.push_back(s / 32768.0), asFloats.push_back(s / 32768.0f);
    std::vector<long double> yf(x.size());
    WideState floatState;
    filterWide(asValues.data(), 1, yf.data(), yf.size(), kBoost, floatState);
    std::vector<float> kernel(x.size());
    FloatState kernelState;
    filterMonoFloatPlain(
        asFloats.data(), kernel.data(), kernel.size(), kBoost, kernelState, FloatOutput::unrounded);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The outputs from doubles must equal those from integers, so the wide recursion has to
        // take an input of 1.0 as 32768. floatSample then undoes that scale, which puts its result
        // in the units of the float kernel.
        ASSERT_EQ(yf[i], y[i]) << i;
        ASSERT_EQ(floatSample(yf[i]), kernel[i]) << i;
    }
}

// Interleaved channels each keep their own state: every second value filtered
// with a stride of two is the channel filtered alone.
TEST(WideKernel, AStrideReadsOneChannelOfInterleavedFrames) {
    resetFloatingPoint();
    const std::vector<std::int16_t> x = someSamples();
    std::vector<std::int32_t> interleaved, left;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Multiplying by 256 moves a 16-bit value to the top of a 24-bit range. The largest
        // product, 32000 * 256 = 8192000, fits an int easily.
        interleaved.push_back(x[i] * 256);
        // The other channel holds a constant that is not zero, so a read from the wrong slot
        // changes the outputs instead of adding nothing.
        interleaved.push_back(-7);
        left.push_back(x[i] * 256);
    }
    std::vector<long double> strided(x.size()), alone(x.size());
    WideState a, b;
    // The length counts frames, not values: 5000 outputs are made from 10000 interleaved integers.
    // Each run has its own fresh state, so both start from the same history.
    filterWide(interleaved.data(), 2, strided.data(), strided.size(), kBoost, a);
    filterWide(left.data(), 1, alone.data(), alone.size(), kBoost, b);
    EXPECT_EQ(strided, alone);
}

// One output and the sample it must be stored as. y is in steps of the target format, so 2.5 lies
// halfway between samples 2 and 3. bits chooses the function under test, and outOfRange is the
// flag expected along with the value.
struct EdgeRow {
    const char *name;
    long double y;
    int bits;
    std::int32_t value;
    bool outOfRange;
};

class StoredSample : public ::testing::TestWithParam<EdgeRow> {};

TEST_P(StoredSample, RoundsToNearestEvenAndSaturatesOnlyPastTheRange) {
    resetFloatingPoint();
    const EdgeRow &row = GetParam();
    // Sixteen bits have a function of their own because values out of range are treated
    // differently there. 32767.5 becomes -32768, as in the 16-bit run, where saturation would give
    // 32767.
    const IntegerSample s = row.bits == 16 ? sixteenBitSample(row.y) : saturatedSample(row.y, row.bits);
    EXPECT_EQ(s.value, row.value);
    EXPECT_EQ(s.outOfRange, row.outOfRange);
}

// The limits are long double so that the fractions added in the rows survive: 8388607.4999 needs
// more digits than a float holds.
constexpr long double k24High = 8388607.0L, k24Low = -8388608.0L;
constexpr long double k32High = 2147483647.0L, k32Low = -2147483648.0L;
// The range is judged after rounding to even, which makes the two ends differ. 8388607.5 rounds to
// 8388608, one past the top, so it saturates and is flagged. -8388608.5 rounds to -8388608, which
// is still in range, so it is not flagged. Not a number has no nearest sample and is stored as 0
// with the flag set. The lowest 32-bit value is written as -2147483647 - 1 because 2147483648 does
// not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Edges, StoredSample,
    ::testing::Values(EdgeRow{"TieToEvenDown", 2.5L, 24, 2, false},
                      EdgeRow{"TieToEvenUp", 3.5L, 24, 4, false},
                      EdgeRow{"NegativeTie", -2.5L, 24, -2, false},
                      EdgeRow{"HighestJustBelowTheTie", k24High + 0.4999L, 24, 8388607, false},
                      EdgeRow{"HighTieSaturates", k24High + 0.5L, 24, 8388607, true},
                      EdgeRow{"LowTieRoundsToLow", k24Low - 0.5L, 24, -8388608, false},
                      EdgeRow{"BelowLowSaturates", k24Low - 0.5001L, 24, -8388608, true},
                      EdgeRow{"ThirtyTwoHighTie", k32High + 0.5L, 32, 2147483647, true},
                      EdgeRow{"ThirtyTwoLowTie", k32Low - 0.5L, 32, -2147483647 - 1, false},
                      EdgeRow{"NotANumber", std::numeric_limits<long double>::quiet_NaN(), 24, 0, true},
                      EdgeRow{"SixteenAsTheRun", 32767.5L, 16, -32768, true},
                      EdgeRow{"SixteenLowTie", -32768.5L, 16, -32768, false},
                      EdgeRow{"SixteenInRange", 32767.4L, 16, 32767, false}),
    velmora::test::RowName());

// Full scale is 32768 here, so 65536 is stored as 2.0 and not cut to 1.0. Exactly -32768 is not
// yet beyond, 32768.5 is, and not a number counts as beyond although no ordinary comparison with a
// limit would be true for it.
TEST(WideKernel, FloatOutputsAreNeverClippedButCountBeyondFullScale) {
    EXPECT_EQ(floatSample(65536.0L), 2.0f);
    EXPECT_TRUE(beyondFullScale(32768.5L));
    EXPECT_FALSE(beyondFullScale(-32768.0L));
    EXPECT_TRUE(beyondFullScale(std::numeric_limits<long double>::quiet_NaN()));
}

// The x87 loops against their plain twin: every stored sample bit for bit,
// the count out of range and the state carried from one call to the next,
// over the stores, one channel or two of wider frames, and the signals where
// rounding, saturation and the extended range meet.
// How samples are held: whole numbers, floats as stored, or doubles.
enum class Samples { integers, singles, doubles };

// One run of the loop. in and out choose the buffer types and how the store. A frame holds stride
// values, of which channels are filtered, starting at firstChannel. firstChannel + channels must
// not exceed stride, and channels must not exceed 2, the number of states the test keeps. signal
// is asked for values, not frames, so its count already includes the stride.
struct LoopRow {
    const char *name;
    Samples in, out;
    WideStore how;
    std::size_t stride, firstChannel, channels;
    Section c;
    std::vector<double> (*signal)(std::size_t count);
};

// Long enough for the decaying signals to leave the normal range. With kFastDecay the output
// shrinks by a factor of 0.3, about 1.74 bits, per frame, so it needs some 9400 frames to fall
// below 2^-16382. Fewer frames could end the run before that happens.
constexpr std::size_t kLoopFrames = 12000;

// Near full scale at `peak`, some of it above half scale.
std::vector<double> toneOf(std::size_t count, double peak) {
    // The floor makes the values whole, so they survive the conversion to an integer input
    // unchanged. The term with i % 3 shifts the phase from value to value, so neighbouring
    // channels do not carry the same samples.
    std::vector<double> v;
    for (std::size_t i = 0; i < count; ++i)
        v.push_back(std::floor(peak * 0.93 *
                               std::sin(0.0713 * static_cast<double>(i) + 0.3 * static_cast<double>(i % 3))));
    return v;
}
std::vector<double> tone24(std::size_t n) {
    return toneOf(n, 8388608.0);
}
std::vector<double> tone16AsValues(std::size_t n) {
    // The whole numbers are made first and divided afterwards. Each result is a multiple of
    // 1/32768, which float and double both hold exactly.
    std::vector<double> v = toneOf(n, 32768.0);
    for (double &s : v) s /= 32768.0;
    return v;
}
// The extremes of 32 bits, alternating, and runs of each.
std::vector<double> fullScale32(std::size_t n) {
    // Values come in blocks of seven. Every third block alternates low and high, and the others
    // repeat two lows and three highs by i % 5. Values 0 and 1 are low and high, while 7, 8 and 9
    // are all high, and 10 and 11 low.
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i)
        v.push_back((i / 7) % 3 == 0 ? (i % 2 ? 2147483647.0 : -2147483648.0)
                                     : (i % 5 < 2 ? -2147483648.0 : 2147483647.0));
    return v;
}
// Odd whole numbers, which half of them gives as ties.
std::vector<double> oddWholeNumbers(std::size_t n) {
    // The values run from -4001 to 3999 in steps of two, so their halves are one apart and all end
    // in .5. Ties then go down and up in turn: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2. The cast to
    // long has to come before the subtraction, which would wrap around in the unsigned type.
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i)
        v.push_back(static_cast<double>(2 * static_cast<long>(i % 4001) - 4001));
    return v;
}
// Halved, the values half a step beyond each end of the 16 and 24-bit
// ranges, and just inside: where saturation starts exactly.
std::vector<double> tiesAtTheEnds(std::size_t n) {
    // Half of 16777215 is 8388607.5, which rounds past the 24-bit top, while half of 16777213 is
    // 8388606.5 and rounds to 8388606. Half of -16777217 is -8388608.5 and still rounds into
    // range, but half of -16777218 is -8388609 and does not. The four values near 65535 do the
    // same for 16 bits.
    const double at[] = {
        16777215, -16777217, 16777213, -16777215, 65535, -65537, 65533, -65535, 16777216, -16777218};
    std::vector<double> v;
    // 7 and 10 share no factor, so ten values in a row visit the whole table, in the order 0, 7,
    // 4, 1 and so on.
    for (std::size_t i = 0; i < n; ++i) v.push_back(at[(i * 7) % std::size(at)]);
    return v;
}
// The same at 32 bits, as float values halved and moved up by 16 bits.
std::vector<double> tiesAtTheEndsOf32(std::size_t n) {
    // A step of 2^-31 becomes half a unit at the output. 2 - step is halved to 1 - 2^-32, and
    // times 2^31 that is 2147483647.5, exactly the upper tie. The inputs must be doubles, since 2
    // - 2^-31 needs 32 significant bits and a float would round it to 2.
    const double step = std::ldexp(1.0, -31);
    const double at[] = {2 - step, -2 - step, 2 - 3 * step, -2 + step, 2, -2 - 3 * step};
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(at[(i * 5) % std::size(at)]);
    return v;
}
// A burst, then silence long enough for the outputs to pass below the
// smallest normal extended value.
std::vector<double> burstThenSilence(std::size_t n) {
    std::vector<double> v(n, 0.0);
    // The burst counts values, so two channels get 32 frames of it, one at -0.7 and the other at
    // 0.9. The signal must have at least 64 values.
    for (std::size_t i = 0; i < 64; ++i) v[i] = i % 2 ? 0.9 : -0.7;
    return v;
}
std::vector<double> burstThenSilence24(std::size_t n) {
    std::vector<double> v = burstThenSilence(n);
    for (double &s : v) s *= 8388607.0;
    return v;
}
// Float values far beyond full scale, up to where floats overflow, and the
// smallest ones.
std::vector<double> hugeAndTinyValues(std::size_t n) {
    std::vector<double> v;
    // 1e300 does not fit a float and 5e-324 is the smallest double above zero, so a conversion to
    // single goes to infinity at one end and to zero at the other. -3e38 is still a finite float.
    const double magnitudes[] = {1e30, -3e38, 1e300, 5e-324, -1e-310, 1.0, -4.0, 1e10};
    // Each magnitude is held for three values while the sign flips at every value.
    for (std::size_t i = 0; i < n; ++i) v.push_back(magnitudes[(i / 3) % 8] * (i % 2 ? 1 : -1));
    return v;
}
// Not a number and infinities among ordinary values.
std::vector<double> notANumberAndInfinities(std::size_t n) {
    std::vector<double> v = tone16AsValues(n);
    // Once one of these enters a channel, its recursion no longer returns to ordinary numbers. The
    // first comes at value 50. With two channels, the second one stays ordinary until value 1097,
    // so a fault that leaks from one channel to the other would show.
    for (std::size_t i = 100; i < n; i += 997) v[i] = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 50; i < n; i += 1499) v[i] = std::numeric_limits<double>::infinity();
    for (std::size_t i = 70; i < n; i += 2011) v[i] = -std::numeric_limits<double>::infinity();
    return v;
}

// Compares the ten bytes that an x87 extended value occupies. The bytes after them are padding and
// may differ between equal values. Unlike ==, this tells -0 from 0, and it accepts two NaNs
// whatever their payloads.
bool sameValue(long double a, long double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 10) == 0;
}
template <typename Out>
bool sameSample(Out a, Out b) {
    if constexpr (std::is_floating_point_v<Out>)
        if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A signal's value as an input: integers clamped to 32 bits, floats beyond
// their range infinite, as a float file would hold them.
template <typename In>
In sampleOf(double v) {
    // The limit is tested in double, before any conversion: 1e300 becomes infinity with its sign,
    // 3e38 stays finite. Not a number fails the comparison and is converted as it is. Integers are
    // clamped and then cut toward zero. Clamp lets not a number through to a cast that has no
    // defined result for it, so rows with integer inputs must use finite signals.
    if constexpr (std::is_same_v<In, float>)
        return std::fabs(v) > std::numeric_limits<float>::max()
                   ? std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(v > 0 ? 1 : -1))
                   : static_cast<float>(v);
    else if constexpr (std::is_same_v<In, double>)
        return v;
    else
        return static_cast<In>(std::clamp(v, -2147483648.0, 2147483647.0));
}

class WideLoop : public ::testing::TestWithParam<LoopRow> {
protected:
    // Runs the plain twin once over the whole block and the loop in pieces over the same signal,
    // then compares buffers, counts and final states. Both sides begin with the same buffer
    // contents and fresh states.
    template <typename In, typename Out>
    void expectTheLoopIsItsTwin() {
        const LoopRow &row = GetParam();
        const std::vector<double> signal = row.signal(kLoopFrames * row.stride);
        std::vector<In> in;
        for (const double v : signal) in.push_back(sampleOf<In>(v));
        // With equal types the loop reads and writes a single buffer, as a caller filtering in
        // place would, while the twin reads the separate input. Both outputs then start as copies
        // of the input. Otherwise they start filled with 77, so a write to a channel outside the
        // row's selection shows up.
        constexpr bool inPlace = std::is_same_v<In, Out>;
        std::vector<Out> plain(in.size(), Out{77}), loop(in.size(), Out{77});
        if constexpr (inPlace) plain = loop = in;
        const WideBlock whole{kLoopFrames, row.stride, row.channels};
        WideState plainStates[2], loopStates[2];
        resetFloatingPoint();
        const std::uint64_t plainCount = filterWideStoredPlain(in.data() + row.firstChannel,
                                                               plain.data() + row.firstChannel,
                                                               whole,
                                                               row.c,
                                                               plainStates,
                                                               row.how);
        // The loop in three calls, so that the state goes through memory between them.
        const std::size_t cuts[] = {0, 1, kLoopFrames / 3, kLoopFrames};
        std::uint64_t loopCount = 0;
        for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) {
            const std::size_t at = cuts[k] * row.stride + row.firstChannel;
            // The cast changes nothing when it is used, because In and Out are then the same type.
            // It is there because both arms of the conditional must compile for every pair of
            // types.
            const In *from = inPlace ? reinterpret_cast<const In *>(loop.data()) + at : in.data() + at;
            loopCount += filterWideStored(from,
                                          loop.data() + at,
                                          {cuts[k + 1] - cuts[k], row.stride, row.channels},
                                          row.c,
                                          loopStates,
                                          row.how);
        }
        // Goes over all values, not just the filtered channels, so samples between them must be
        // untouched as well.
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_TRUE(sameSample(loop[i], plain[i]))
                << "value " << i << ": " << loop[i] << " against " << plain[i] << " from " << signal[i];
        EXPECT_EQ(loopCount, plainCount);
        // A loop could store every sample correctly and still leave a wrong history for the next
        // call, so past inputs are compared as well as past outputs.
        for (std::size_t ch = 0; ch < row.channels; ++ch) {
            EXPECT_TRUE(sameValue(loopStates[ch].y1, plainStates[ch].y1)) << ch;
            EXPECT_TRUE(sameValue(loopStates[ch].y2, plainStates[ch].y2)) << ch;
            EXPECT_TRUE(sameValue(loopStates[ch].x1, plainStates[ch].x1)) << ch;
            EXPECT_TRUE(sameValue(loopStates[ch].x2, plainStates[ch].x2)) << ch;
        }
    }
};

TEST_P(WideLoop, StoresWhatThePlainTwinStores) {
    const LoopRow &row = GetParam();
    // The row names its types at run time, but the comparison needs them at compile time. The
    // outer switch picks In and this lambda picks Out, which builds all nine pairs. In appears in
    // no parameter, so it has to be given explicitly through operator().
    const auto withOutput = [&]<typename In>() {
        switch (row.out) {
            case Samples::integers:
                return expectTheLoopIsItsTwin<In, std::int32_t>();
            case Samples::singles:
                return expectTheLoopIsItsTwin<In, float>();
            case Samples::doubles:
                return expectTheLoopIsItsTwin<In, double>();
        }
    };
    switch (row.in) {
        case Samples::integers:
            return withOutput.template operator()<std::int32_t>();
        case Samples::singles:
            return withOutput.template operator()<float>();
        case Samples::doubles:
            return withOutput.template operator()<double>();
    }
}

// The fields are the kind of store, its width in bits and the shift. Sixteen bits do not use the
// saturated kind, because out of range values are replaced there and not clamped.
constexpr WideStore kTo16{WideSampleKind::sixteenBit, 16, 0};
constexpr WideStore kTo24{WideSampleKind::saturated, 24, 0};
constexpr WideStore kTo32{WideSampleKind::saturated, 32, 0};
constexpr WideStore kFloat{WideSampleKind::floatValue, 32, 0};
constexpr WideStore kDouble{WideSampleKind::doubleValue, 64, 0};
// Returns a changed copy, so the shared constants keep a shift of 0. The shift is a power of two
// between the units of the recursion and those of the store: with 8, an output of 32768 becomes
// 8388608, full scale at 24 bits.
constexpr WideStore with(WideStore s, int shift) {
    s.shift = shift;
    return s;
}
const Section kCut = scaledSection(0.9391, -1.7203, 0.8101, -1.7203, 0.7492, 100);
// Without any history an output is just half its input, so a signal can place every output exactly
// on a tie.
const Section kHalf{0.5, 0, 0, 0, 0};
// The feedback terms give poles at 0.3 and 0.2, so the tail dies quickly and smoothly.
const Section kFastDecay{0.7, 0.2, -0.1, -0.5, 0.06};
const Section kLoud = scaledSection(1.0406, -1.8897, 0.8627, -1.8897, 0.9033, 400);

// The shift comes before the rounding, which TiesToEvenFrom16To24 pins down: an input of 3 is
// halved to 1.5 and stored as 384, whereas rounding first would give 512. Rows whose stride
// exceeds their channels also check that the skipped channels stay as they were. Rows with the
// same type on both sides run in place.
INSTANTIATE_TEST_SUITE_P(
    Formats, WideLoop,
    ::testing::Values(
        LoopRow{"Mono24Saturates", Samples::integers, Samples::integers, kTo24, 1, 0, 1, kLoud, tone24},
        LoopRow{"Stereo24Saturates", Samples::integers, Samples::integers, kTo24, 2, 0, 2, kLoud, tone24},
        LoopRow{"PairInsideSixChannels32",
                Samples::integers,
                Samples::integers,
                kTo32,
                6,
                2,
                2,
                kBoost,
                fullScale32},
        LoopRow{"LastOfFiveChannels32To16",
                Samples::integers,
                Samples::integers,
                with(kTo16, -16),
                5,
                4,
                1,
                kLoud,
                fullScale32},
        LoopRow{
            "SixteenReplacesOutOfRange", Samples::integers, Samples::integers, kTo16, 2, 0, 2, kLoud, tone24},
        LoopRow{"TiesToEven24", Samples::integers, Samples::integers, kTo24, 2, 0, 2, kHalf, oddWholeNumbers},
        LoopRow{"TiesToEven16", Samples::integers, Samples::integers, kTo16, 1, 0, 1, kHalf, oddWholeNumbers},
        LoopRow{
            "TiesAtTheEndsOf24", Samples::integers, Samples::integers, kTo24, 2, 0, 2, kHalf, tiesAtTheEnds},
        LoopRow{
            "TiesAtTheEndsOf16", Samples::integers, Samples::integers, kTo16, 1, 0, 1, kHalf, tiesAtTheEnds},
        LoopRow{"TiesAtTheEndsOf32",
                Samples::doubles,
                Samples::integers,
                with(kTo32, 16),
                2,
                0,
                2,
                kHalf,
                tiesAtTheEndsOf32},
        LoopRow{"TiesToEvenFrom16To24",
                Samples::integers,
                Samples::integers,
                with(kTo24, 8),
                2,
                0,
                2,
                kHalf,
                oddWholeNumbers},
        LoopRow{
            "IntegersToFloat", Samples::integers, Samples::doubles, with(kFloat, -8), 2, 0, 2, kLoud, tone24},
        LoopRow{"IntegersToDouble",
                Samples::integers,
                Samples::doubles,
                with(kDouble, -16),
                3,
                0,
                2,
                kBoost,
                fullScale32},
        LoopRow{"DenormalTailIntegers",
                Samples::integers,
                Samples::integers,
                kTo24,
                2,
                0,
                2,
                kFastDecay,
                burstThenSilence24},
        LoopRow{
            "SinglesToSingles", Samples::singles, Samples::singles, kFloat, 2, 0, 2, kLoud, tone16AsValues},
        LoopRow{"SinglesToSinglesMono",
                Samples::singles,
                Samples::singles,
                kFloat,
                1,
                0,
                1,
                kBoost,
                tone16AsValues},
        LoopRow{"SinglesTo24",
                Samples::singles,
                Samples::integers,
                with(kTo24, 8),
                2,
                0,
                2,
                kLoud,
                tone16AsValues},
        LoopRow{"IntegersToSingles",
                Samples::integers,
                Samples::singles,
                with(kFloat, -8),
                2,
                0,
                2,
                kLoud,
                tone24},
        LoopRow{"DoublesToSingles",
                Samples::doubles,
                Samples::singles,
                kFloat,
                3,
                1,
                2,
                kBoost,
                hugeAndTinyValues},
        LoopRow{"DenormalTailSingles",
                Samples::singles,
                Samples::singles,
                kFloat,
                2,
                0,
                2,
                kFastDecay,
                burstThenSilence},
        LoopRow{"HugeSinglesTo32",
                Samples::singles,
                Samples::integers,
                with(kTo32, 16),
                2,
                0,
                2,
                kBoost,
                hugeAndTinyValues},
        LoopRow{"NotANumberInSingles",
                Samples::singles,
                Samples::singles,
                kFloat,
                2,
                0,
                2,
                kBoost,
                notANumberAndInfinities},
        LoopRow{"ValuesToFloat", Samples::doubles, Samples::doubles, kFloat, 2, 0, 2, kLoud, tone16AsValues},
        LoopRow{
            "ValuesToFloatMono", Samples::doubles, Samples::doubles, kFloat, 1, 0, 1, kBoost, tone16AsValues},
        LoopRow{"ValuesToDouble", Samples::doubles, Samples::doubles, kDouble, 2, 0, 2, kCut, tone16AsValues},
        LoopRow{"ValuesTo16", Samples::doubles, Samples::integers, kTo16, 2, 0, 2, kLoud, tone16AsValues},
        LoopRow{"ValuesTo24",
                Samples::doubles,
                Samples::integers,
                with(kTo24, 8),
                1,
                0,
                1,
                kLoud,
                tone16AsValues},
        LoopRow{"DenormalTailValues",
                Samples::doubles,
                Samples::doubles,
                kFloat,
                2,
                0,
                2,
                kFastDecay,
                burstThenSilence},
        LoopRow{"HugeValuesTo24",
                Samples::doubles,
                Samples::integers,
                with(kTo24, 8),
                2,
                0,
                2,
                kBoost,
                hugeAndTinyValues},
        LoopRow{"HugeValuesTo32",
                Samples::doubles,
                Samples::integers,
                with(kTo32, 16),
                1,
                0,
                1,
                kCut,
                hugeAndTinyValues},
        LoopRow{"HugeValuesToFloat",
                Samples::doubles,
                Samples::doubles,
                kFloat,
                2,
                0,
                2,
                kBoost,
                hugeAndTinyValues},
        LoopRow{"HugeValuesToDouble",
                Samples::doubles,
                Samples::doubles,
                kDouble,
                1,
                0,
                1,
                kCut,
                hugeAndTinyValues},
        LoopRow{"NotANumberTo24",
                Samples::doubles,
                Samples::integers,
                with(kTo24, 8),
                2,
                0,
                2,
                kBoost,
                notANumberAndInfinities},
        LoopRow{"NotANumberTo16",
                Samples::doubles,
                Samples::integers,
                kTo16,
                1,
                0,
                1,
                kBoost,
                notANumberAndInfinities},
        LoopRow{"NotANumberToFloat",
                Samples::doubles,
                Samples::doubles,
                kFloat,
                2,
                0,
                2,
                kBoost,
                notANumberAndInfinities}),
    velmora::test::RowName());

}  // namespace
}  // namespace tessaro12
