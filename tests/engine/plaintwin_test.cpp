// SPDX-License-Identifier: GPL-3.0-or-later
// The plain recursion against the x87 loops: the same sample, the same state
// and the same floating-point flags, value after value.
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "enginetest.h"
#include "filterkernel.h"
#include "fpenv.h"
#include "rowname.h"

namespace {

using namespace enginetest;
using tessaro12::Section;
using tessaro12::SectionState;
using velmora::test::PrintTo;

// Puts the volume into the section before filtering starts, so the kernels below take no volume of
// their own.
Section sectionOf(const Coefficients &c, int16_t volume) {
    return tessaro12::scaledSection(c.b0, c.b1, c.b2, c.a1, c.a2, volume);
}

// Bit for bit, so that two NaNs of the same pattern compare equal.
bool sameValue(long double a, long double b) {
    // An x87 extended value fills 10 bytes. What follows in a long double is padding with no
    // defined content and must stay out of the comparison. Comparing bytes also tells +0 from -0.
    return std::memcmp(&a, &b, 10) == 0;
}

// The two earlier inputs are compared as numbers and the two earlier outputs by their bits, since
// an output may be a NaN, which is unequal even to itself.
void expectSameState(const SectionState &plain, const SectionState &x87) {
    EXPECT_EQ(plain.x1, x87.x1);
    EXPECT_EQ(plain.x2, x87.x2);
    EXPECT_TRUE(sameValue(plain.y1, x87.y1)) << plain.y1 << " against " << x87.y1;
    EXPECT_TRUE(sameValue(plain.y2, x87.y2)) << plain.y2 << " against " << x87.y2;
}

// What one call leaves: the values, the state and the flags it raised alone.
struct MonoOutcome {
    Samples values;
    SectionState state;
    uint16_t flags;
};

// The samples and the state come in by value, so both kernels can be given the same start and
// neither alters what the other sees.
template <class Kernel>
MonoOutcome runMono(Kernel kernel, Samples values, const Section &c, SectionState state) {
    // The exception flags are sticky, so they are cleared right before the kernel and read right
    // after it. Floating-point work placed between these steps would be charged to the kernel.
    tessaro12::resetFloatingPoint();
    kernel(values.data(), values.size(), c, state);
    const uint16_t flags = tessaro12::takeExceptionFlags();
    return {std::move(values), state, flags};
}

struct StereoOutcome {
    Samples values;
    SectionState left, right;
    uint16_t flags;
};

// Does the same as runMono for interleaved values, with a section and a state for each channel and
// one flag word for both.
template <class Kernel>
StereoOutcome runStereo(Kernel kernel, Samples values, const Section &l, SectionState left, const Section &r,
                        SectionState right) {
    tessaro12::resetFloatingPoint();
    kernel(values.data(), values.size(), l, left, r, right);
    const uint16_t flags = tessaro12::takeExceptionFlags();
    return {std::move(values), left, right, flags};
}

// One conversion with its starting state, so a row can reach an output that a zero state would not
// give.
struct ValueRow {
    const char *name;
    Section set;
    SectionState state;
    int16_t x;
    int16_t sample;  // what both write
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Five times the smallest extended denormal is exact, and it is still far too small for a double
// to hold.
constexpr long double kTinyState = std::numeric_limits<long double>::denorm_min() * 5;

class OneValue : public testing::TestWithParam<ValueRow> {};

// The x87 result is checked against the table as well as against the plain loop, so the two cannot
// agree on a wrong sample unnoticed.
TEST_P(OneValue, ConvertsWithTheSameSampleStateAndFlags) {
    const ValueRow &row = GetParam();
    const MonoOutcome x87 = runMono(tessaro12::filterMono, {row.x}, row.set, row.state);
    const MonoOutcome plain = runMono(tessaro12::filterMonoPlain, {row.x}, row.set, row.state);
    EXPECT_EQ(x87.values, Samples{row.sample});
    EXPECT_EQ(plain.values, Samples{row.sample});
    EXPECT_EQ(plain.flags, x87.flags);
    expectSameState(plain.state, x87.state);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OneValue,
    testing::Values(ValueRow{"Whole", {1000, 0, 0, 0, 0}, {}, 3, 3000},
                    ValueRow{"JustBelowTheTop", {32767.4, 0, 0, 0, 0}, {}, 1, 32767},
                    ValueRow{"HalfAboveTheTop", {32767.5, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"AboveTheTopNotWhole", {32767.6, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"FarAbove", {1e6, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"BeyondSixtyFourBits", {1e30, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"JustBelowTheBottom", {-32768.4, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"HalfBelowTheBottomRoundsToEven", {-32768.5, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"BelowTheBottomNotWhole", {-32768.6, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"BelowTheBottom", {-32769.0, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"NotANumber", {kNaN, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"Infinite", {kInfinity, 0, 0, 0, 0}, {}, 1, INT16_MIN},
                    ValueRow{"InfiniteTimesZero", {kInfinity, 0, 0, 0, 0}, {}, 0, INT16_MIN},
                    ValueRow{"TieRoundsDownToEven", {2.5, 0, 0, 0, 0}, {}, 1, 2},
                    ValueRow{"TieRoundsUpToEven", {-3.5, 0, 0, 0, 0}, {}, 1, -4},
                    ValueRow{"DenormalCoefficient", {1e-310, 0, 0, 0, 0}, {}, 1, 0},
                    // An output that is itself an extended denormal.
                    ValueRow{"DenormalOutput", {0, 0, 0, -1, 0}, {0, 0, kTinyState, 0}, 0, 0},
                    ValueRow{
                        "FromTheState", {0.5, -0.25, 0.125, -1.5, 0.75}, {-3, 7, 100.25L, -40.5L}, 9, 187}),
    velmora::test::RowName());

// One signal with a section per channel. The mono tests use `left` alone, so the two expectations
// below describe that section.
struct SignalRow {
    const char *name;
    Section left, right;
    std::size_t values;
    int amplitude;
    bool overflows;   // whether the row reaches the invalid conversion
    bool silentTail;  // the second half silence: the outputs decay through denormals
};

const Coefficients kCut = design(1000, 44100, -12, 100);
const Coefficients kBoost = design(150, 44100, 12, 300);
const Coefficients kWideBoost = design(5000, 44100, 6, 2000);
// Feedback that shrinks every output to a ten-thousandth two samples on.
const Section kFastDecay = {1, 0.5, 0, 0, -1e-4};

// Supplies each test with the same signal for its row, so the single-value, frame and whole-buffer
// runs all cover the same input.
class Signal : public testing::TestWithParam<SignalRow> {
protected:
    Samples input() const {
        const SignalRow &row = GetParam();
        Samples in = testSignal(row.values, row.amplitude, 11);
        // For 6000 values, 3000 are silent. At four decimal places lost every two samples, a mono
        // output of about 10000 falls below the smallest normal extended value, near 1e-4932,
        // after some 2470 samples, so the tail is long enough.
        if (row.silentTail) std::fill(in.begin() + static_cast<std::ptrdiff_t>(in.size() / 2), in.end(), 0);
        return in;
    }
};

// One value per call, so that every value's own flags are compared.
TEST_P(Signal, MonoMatchesValueByValue) {
    const SignalRow &row = GetParam();
    // Each loop carries its own state forward, so a difference is not papered over by restarting
    // both from one side's result.
    SectionState x87State, plainState;
    bool invalid = false, denormal = false;
    for (int16_t x : input()) {
        const MonoOutcome x87 = runMono(tessaro12::filterMono, {x}, row.left, x87State);
        const MonoOutcome plain = runMono(tessaro12::filterMonoPlain, {x}, row.left, plainState);
        // Stops at the first difference, since later values depend on the state and would fail in
        // their thousands.
        ASSERT_EQ(plain.values, x87.values);
        ASSERT_EQ(plain.flags, x87.flags) << "input " << x;
        expectSameState(plain.state, x87.state);
        x87State = x87.state;
        plainState = plain.state;
        invalid = invalid || (x87.flags & kInvalid) != 0;
        denormal = denormal || (x87.flags & TESSARO12_FLAG_DENORMAL) != 0;
    }
    // These two checks guard the test data: without an overflow or denormals in the signal, the
    // matches above would say nothing about those cases.
    EXPECT_EQ(invalid, row.overflows) << "the row's signal does not show what it should";
    EXPECT_EQ(denormal, row.silentTail) << "the row's signal does not show what it should";
}

TEST_P(Signal, StereoMatchesFrameByFrame) {
    const SignalRow &row = GetParam();
    const Samples in = input();
    SectionState xl, xr, pl, pr;
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        // One frame per call, left value first, so the flags belong to two conversions at most.
        const Samples frame = {in[i], in[i + 1]};
        const StereoOutcome x87 = runStereo(tessaro12::filterStereo, frame, row.left, xl, row.right, xr);
        const StereoOutcome plain =
            runStereo(tessaro12::filterStereoPlain, frame, row.left, pl, row.right, pr);
        ASSERT_EQ(plain.values, x87.values);
        ASSERT_EQ(plain.flags, x87.flags) << "frame " << i / 2;
        expectSameState(plain.left, x87.left);
        expectSameState(plain.right, x87.right);
        // The states returned by this frame start the next one, separately for each loop and each
        // channel.
        xl = x87.left, xr = x87.right, pl = plain.left, pr = plain.right;
    }
}

// Whole buffers through the loops, with an odd count that ends on a left value.
TEST_P(Signal, WholeBuffersMatch) {
    const SignalRow &row = GetParam();
    Samples in = input();
    // Makes the count odd, 20001 for a row of 20000, so in the stereo loops the left state moves
    // one step further than the right.
    in.push_back(12345);
    const MonoOutcome x87 = runMono(tessaro12::filterMono, in, row.left, {});
    const MonoOutcome plain = runMono(tessaro12::filterMonoPlain, in, row.left, {});
    EXPECT_EQ(plain.values, x87.values);
    // Here the flags are the sum over the buffer. The tests above place a difference at its value,
    // and this one covers what a loop does between values.
    EXPECT_EQ(plain.flags, x87.flags);
    expectSameState(plain.state, x87.state);

    const StereoOutcome x87s = runStereo(tessaro12::filterStereo, in, row.left, {}, row.right, {});
    const StereoOutcome plains = runStereo(tessaro12::filterStereoPlain, in, row.left, {}, row.right, {});
    EXPECT_EQ(plains.values, x87s.values);
    EXPECT_EQ(plains.flags, x87s.flags);
    expectSameState(plains.left, x87s.left);
    expectSameState(plains.right, x87s.right);
}

// What a counting loop leaves besides the samples: each output kept, or
// its 32-bit rounding.
template <class Kept>
struct Counting {
    Samples values;
    SectionState left, right;
    // One entry per value, interleaved like the samples in a stereo run.
    std::vector<Kept> kept;
    uint16_t flags;
};

// The kernel is a pair of function pointers, and `stereo` chooses between them. The mono call uses
// the left section and state, so the right state keeps its initial value.
template <class Kept, class Kernel>
Counting<Kept> runCounting(Kernel kernel, Samples values, const SignalRow &row, bool stereo) {
    Counting<Kept> c{std::move(values), {}, {}, {}, 0};
    // Must have its full size before the call: the loop writes through a bare pointer and cannot
    // make the vector grow.
    c.kept.assign(c.values.size(), Kept{});
    tessaro12::resetFloatingPoint();
    if (stereo)
        kernel.stereo(c.values.data(), c.values.size(), row.left, c.left, row.right, c.right, c.kept.data());
    else
        kernel.mono(c.values.data(), c.values.size(), row.left, c.left, c.kept.data());
    c.flags = tessaro12::takeExceptionFlags();
    return c;
}

// The member types are taken from the x87 functions. Their plain twins must have the same
// signatures, or they could not be put into the same struct.
struct KeepingOutputs {
    decltype(&tessaro12::filterMonoKeepingOutputs) mono;
    decltype(&tessaro12::filterStereoKeepingOutputs) stereo;
};
struct KeepingRounded {
    decltype(&tessaro12::filterMonoKeepingRounded) mono;
    decltype(&tessaro12::filterStereoKeepingRounded) stereo;
};

// Tells whether a kept rounding fits a sample: -32768 and 32767 do, 32768 does not.
bool outOfSixteenBits(int32_t rounded) {
    return rounded < INT16_MIN || rounded > INT16_MAX;
}

// The loops a counted run takes, against their plain twins (the loops of
// every other machine): the same samples, state and flags, and the same
// outputs kept; rounded, the same where in range and out of range alike
// (the plain twin keeps any value out of the 16-bit range as 32768). A
// rounding loop may differ in inexact alone, which a run that takes it has
// raised already.
TEST_P(Signal, CountingLoopsMatchTheirPlainTwins) {
    const SignalRow &row = GetParam();
    Samples in = input();
    in.push_back(12345);  // an odd count ends on a left value
    const KeepingOutputs x87Outputs{tessaro12::filterMonoKeepingOutputs,
                                    tessaro12::filterStereoKeepingOutputs};
    const KeepingOutputs plainOutputs{tessaro12::filterMonoKeepingOutputsPlain,
                                      tessaro12::filterStereoKeepingOutputsPlain};
    const KeepingRounded x87Rounded{tessaro12::filterMonoKeepingRounded,
                                    tessaro12::filterStereoKeepingRounded};
    const KeepingRounded plainRounded{tessaro12::filterMonoKeepingRoundedPlain,
                                      tessaro12::filterStereoKeepingRoundedPlain};
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        const auto x87 = runCounting<long double>(x87Outputs, in, row, stereo);
        // Runs both loops from zero states on the same input, so the x87 result can serve below as
        // the baseline for the rounding loops too.
        const auto plain = runCounting<long double>(plainOutputs, in, row, stereo);
        EXPECT_EQ(plain.values, x87.values);
        EXPECT_EQ(plain.flags, x87.flags);
        expectSameState(plain.left, x87.left);
        expectSameState(plain.right, x87.right);
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_TRUE(sameValue(plain.kept[i], x87.kept[i])) << "output " << i;

        const auto x87r = runCounting<int32_t>(x87Rounded, in, row, stereo);
        const auto plainr = runCounting<int32_t>(plainRounded, in, row, stereo);
        // The rounding loops are held against the samples of the x87 loop that keeps outputs,
        // which ties the four loops of a layout to one result.
        EXPECT_EQ(plainr.values, x87.values);
        EXPECT_EQ(x87r.values, x87.values);
        // Inexact is masked out on both sides, and the remaining flags must be equal.
        EXPECT_EQ(plainr.flags & ~TESSARO12_FLAG_INEXACT, x87r.flags & ~TESSARO12_FLAG_INEXACT);
        expectSameState(plainr.left, x87.left);
        expectSameState(x87r.left, x87.left);
        expectSameState(plainr.right, x87.right);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // For an output that does not fit, the kept numbers may differ between the loops, so
            // only the fact of being out of range is compared.
            ASSERT_EQ(outOfSixteenBits(plainr.kept[i]), outOfSixteenBits(x87r.kept[i])) << "output " << i;
            if (!outOfSixteenBits(x87r.kept[i])) {
                ASSERT_EQ(plainr.kept[i], x87r.kept[i]) << "output " << i;
            }
        }
    }
}

// The second row overflows through its left section while its right one has the cut at volume 100,
// and the third puts a boost on both sides. The last row is shorter, at 6000 values, half of them
// silent.
INSTANTIATE_TEST_SUITE_P(
    Table, Signal,
    testing::Values(
        SignalRow{"Cut", sectionOf(kCut, 100), sectionOf(kCut, 73), 20000, 20000, false, false},
        SignalRow{"BoostOverflows", sectionOf(kBoost, 140), sectionOf(kCut, 100), 20000, 20000, true, false},
        SignalRow{"WideBoostOverflowsBothChannels",
                  sectionOf(kWideBoost, 150),
                  sectionOf(kWideBoost, 120),
                  20000,
                  20000,
                  true,
                  false},
        SignalRow{"DecayThroughDenormals", kFastDecay, sectionOf(kCut, 100), 6000, 20000, false, true}),
    velmora::test::RowName());

}  // namespace
