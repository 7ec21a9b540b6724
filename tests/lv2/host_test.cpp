// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle in a host of our own on lilv: what it declares, the rates it
// takes, block sizes, the crossfade of a change, allocation in run(),
// silence, settings out of range and the presets.
#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lilvhost.h"
#include "lv2signals.h"
#include "ports.h"
#include "rowname.h"
#include "sectionprocessor.h"

// Every allocation of the process counted while `counting` is set: the
// plugin's module calls these, not glibc's, since the executable's come first.
extern "C" {
// glibc's allocator under its internal names. The replacements below forward to these, because a
// replaced malloc that called malloc would call itself without end.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
}
namespace {
// Raised by Lv2Instance::run around lilv_instance_run, through the pointer watchRuns takes, so
// what the test host allocates for its own buffers between blocks stays out of the count.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// Called from inside the allocator, so it must not allocate itself. Relaxed order is enough for a
// plain count, as no other data is handed over through it.
void noteAllocation() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace
extern "C" {
// libstdc++'s operator new gets its memory here too, so C++ containers are counted as well. free
// is not replaced: the blocks come from glibc's own heap, and its free takes them back.
void *malloc(size_t n) {
    noteAllocation();
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) {
    noteAllocation();
    return __libc_calloc(n, size);
}
// Counted even when the block shrinks or stays where it is, since a call to realloc in run() is
// already one too many.
void *realloc(void *p, size_t n) {
    noteAllocation();
    return __libc_realloc(p, n);
}
void *memalign(size_t alignment, size_t n) {
    noteAllocation();
    return __libc_memalign(alignment, n);
}
void *aligned_alloc(size_t alignment, size_t n) {
    noteAllocation();
    return __libc_memalign(alignment, n);
}
// The block comes back through out and the failure as the return value, so a null from
// __libc_memalign turns into ENOMEM here.
int posix_memalign(void **out, size_t alignment, size_t n) {
    noteAllocation();
    *out = __libc_memalign(alignment, n);
    return *out != nullptr ? 0 : ENOMEM;
}
}

namespace {

using velmora::test::Channels;
using velmora::test::ControlValues;
using velmora::test::kMonoUri;
using velmora::test::kStereoUri;
using velmora::test::Lv2Instance;
using velmora::test::Lv2World;
using velmora::test::PrintTo;

// sine() computes its phase from this rate, so its tones have the stated pitch only in instances
// made at kRate.
constexpr double kRate = 48000;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A missing plugin is recorded as a failure and null is still returned, because gtest's ASSERT
// macros work only in functions that return void. A test that goes on to use the pointer itself
// has to check it.
const LilvPlugin *pluginOf(const char *uri) {
    const LilvPlugin *p = Lv2World::get().plugin(uri);
    EXPECT_NE(p, nullptr) << uri;
    return p;
}

// The signal is made as interleaved 16-bit values, then split into one float vector per channel,
// the shape Lv2Instance::run takes.
Channels noise(int channels, std::size_t frames) {
    const std::vector<int16_t> v = velmora::test::noisyTones(frames, channels);
    Channels c;
    for (int ch = 0; ch < channels; ++ch) c.push_back(velmora::test::channelAsFloats(v, channels, ch));
    return c;
}

// The same tone in every channel, starting at phase zero. The phase is worked out afresh in double
// from the frame number, so no rounding error builds up over a long signal.
Channels sine(int channels, std::size_t frames, double hz, float amplitude) {
    Channels c(static_cast<std::size_t>(channels), std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (auto &ch : c)
            ch[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate));
    return c;
}

const char *uriFor(int channels) {
    return channels == 1 ? kMonoUri : kStereoUri;
}

// ---- What the description declares.

struct PortRow {
    const char *name;  // the symbol
    velmora::lv2::ControlPort port;
    const char *unit;  // none: ""
    float minimum, maximum, fallback;
    const char *property;
};

class Description : public ::testing::TestWithParam<PortRow> {};

TEST_P(Description, DeclaresThePortWithItsUnitAndRange) {
    const PortRow &row = GetParam();
    Lv2World &w = Lv2World::get();
    for (const int channels : {1, 2}) {
        const LilvPlugin *plugin = pluginOf(uriFor(channels));
        ASSERT_NE(plugin, nullptr);
        // The node is needed for the lookup alone and is freed before the ASSERT below, which
        // leaves the function on failure and would leak it.
        LilvNode *symbol = lilv_new_string(w.world(), row.name);
        const LilvPort *port = lilv_plugin_get_port_by_symbol(plugin, symbol);
        lilv_node_free(symbol);
        ASSERT_NE(port, nullptr) << row.name;
        // The expected index depends on the channel count, since the mono and stereo plugins
        // differ in their number of audio ports.
        EXPECT_EQ(lilv_port_get_index(plugin, port), velmora::lv2::portIndex(row.port, channels));
        // lilv_port_get_range makes new nodes that belong to the caller, hence the three frees
        // below.
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, port, &def, &min, &max);
        ASSERT_TRUE(def && min && max) << row.name;
        EXPECT_EQ(lilv_node_as_float(min), row.minimum);
        // For freq this is 72000, the figure the lv2info test looks for as well; the two must
        // change together.
        EXPECT_EQ(lilv_node_as_float(max), row.maximum);
        EXPECT_EQ(lilv_node_as_float(def), row.fallback);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        // The collection returned belongs to this test, but the node from w.uri belongs to
        // Lv2World and must not be freed here.
        LilvNodes *units =
            lilv_port_get_value(plugin, port, w.uri("http://lv2plug.in/ns/extensions/units#unit"));
        if (*row.unit != '\0') {
            // Exactly one unit is asked for, since with several the first one compared below would
            // be an arbitrary pick.
            ASSERT_EQ(lilv_nodes_size(units), 1u) << row.name;
            EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(units)),
                         (std::string("http://lv2plug.in/ns/extensions/units#") + row.unit).c_str());
        }
        lilv_nodes_free(units);
        EXPECT_TRUE(lilv_port_has_property(plugin, port, w.uri(row.property))) << row.name;
    }
}

// The ranges are the processor's own, so the description and the clamping
// cannot part; the frequency's top is the highest rate's limit.
using namespace velmora::lv2;
// Bare names such as freq and width are the port constants of velmora::lv2, in scope through the
// using directive above. The two toggles take their default from a freshly made Controls, so a
// changed default there has to be matched in the description.
const PortRow kPortRows[] = {
    {"freq",
     freq,
     "hz",
     kLowestFrequency,
     static_cast<float>(frequencyLimitFor(768000)),
     kDefaultFrequency,
     LV2_CORE__integer},
    {"width", width, "hz", kLowestWidth, kHighestWidth, kDefaultWidth, LV2_CORE__integer},
    {"gain", gain, "db", kLowestGain, kHighestGain, kDefaultGain, LV2_CORE__integer},
    {"level", level, "pc", kLowestLevel, kHighestLevel, kDefaultLevel, LV2_CORE__integer},
    {"exact16", exact16, "", 0, 1, Controls{}.exact16, LV2_CORE__toggled},
    {"enabled", enabled, "", 0, 1, Controls{}.enabled, LV2_CORE__toggled},
    {"latency", latency, "frame", 0, 0, 0, LV2_CORE__reportsLatency},
};
INSTANTIATE_TEST_SUITE_P(Lv2, Description, ::testing::ValuesIn(kPortRows), velmora::test::RowName{});

TEST(Lv2Description, EnabledAndLatencyAreDesignatedAndTheLatencyIsZero) {
    Lv2World &w = Lv2World::get();
    for (const int channels : {1, 2}) {
        const LilvPlugin *plugin = pluginOf(uriFor(channels));
        ASSERT_NE(plugin, nullptr);
        // Found by its role rather than its symbol, as a host looks for its bypass switch; the
        // symbol is checked afterwards. The local name hides the port constant enabled for the
        // rest of this loop.
        const LilvPort *enabled =
            lilv_plugin_get_port_by_designation(plugin, w.uri(LV2_CORE__InputPort), w.uri(LV2_CORE__enabled));
        ASSERT_NE(enabled, nullptr);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, enabled)), "enabled");
        EXPECT_TRUE(lilv_plugin_has_latency(plugin));
        Lv2Instance instance(plugin, kRate);
        ASSERT_TRUE(instance.valid());
        // The port's float already starts at 0 from its default. Putting 99 there first means that
        // a 0 after the run was written by the plugin and is not just the old value.
        instance.set({{"latency", 99}});
        (void)instance.run(noise(channels, 100), 100);
        EXPECT_EQ(instance.control("latency"), 0.0f);
    }
}

// ---- The rates it takes.

struct RateRow {
    const char *name;
    double rate;
    bool taken;
};

class Rates : public ::testing::TestWithParam<RateRow> {};

// The constructor of Lv2Instance hands the rate straight to the plugin and leaves the instance not
// valid() when instantiation fails, so valid() is the plugin's answer.
TEST_P(Rates, AreTakenFrom16kTo768k) {
    for (const int channels : {1, 2}) {
        Lv2Instance instance(pluginOf(uriFor(channels)), GetParam().rate);
        EXPECT_EQ(instance.valid(), GetParam().taken);
    }
}

// Both bounds are tried on the spot and one hertz outside. NaN has its own row because it compares
// as neither below nor above a bound, so a check that only rejects values outside the range would
// let it pass.
const RateRow kRateRows[] = {
    {"below_16k", 15999, false},
    {"at_16k", 16000, true},
    {"cd", 44100, true},
    {"at_768k", 768000, true},
    {"above_768k", 768001, false},
    {"zero", 0, false},
    {"not_a_number", std::nan(""), false},
};
INSTANTIATE_TEST_SUITE_P(Lv2, Rates, ::testing::ValuesIn(kRateRows), velmora::test::RowName{});

// ---- Block sizes.

struct BlockRow {
    const char *name;
    int channels;
    float exact16;
};

class BlockSizes : public ::testing::TestWithParam<BlockRow> {};

// The state carries over: random blocks of 1 to 4096 frames, in place, give
// the very samples of one block over the whole signal.
TEST_P(BlockSizes, RandomBlocksGiveTheSamplesOfOne) {
    const BlockRow &row = GetParam();
    const Channels in = noise(row.channels, 100000);
    const ControlValues settings{{"freq", 3000}, {"width", 700}, {"gain", 12}, {"exact16", row.exact16}};
    // Two instances, so that each starts from fresh state and neither hears what the other has
    // played.
    Lv2Instance whole(pluginOf(uriFor(row.channels)), kRate), pieces(pluginOf(uriFor(row.channels)), kRate);
    whole.set(settings);
    pieces.set(settings);
    pieces.runInPlace(true);
    // The block size is the whole length, 100000 frames, so the plugin's run() is called once.
    const Channels once = whole.run(in, in[0].size());
    // A fixed seed gives the same block sizes from one test run to the next, so a failure can be
    // repeated. With sizes averaging about 2048 frames, the signal is cut into some 49 blocks.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> size(1, 4096);
    const Channels cut = pieces.run(in, [&] { return size(random); });
    // The vectors are compared for equality without a tolerance, so state lost or applied twice at
    // a block's edge shows up however small its effect.
    for (int ch = 0; ch < row.channels; ++ch) EXPECT_EQ(once[ch], cut[ch]) << "channel " << ch;
}

const BlockRow kBlockRows[] = {
    {"mono", 1, 0}, {"mono_exact16", 1, 1}, {"stereo", 2, 0}, {"stereo_exact16", 2, 1}};
INSTANTIATE_TEST_SUITE_P(Lv2, BlockSizes, ::testing::ValuesIn(kBlockRows), velmora::test::RowName{});

// ---- A change mid-stream.

struct ChangeRow {
    const char *name;
    int channels;
    // Both must name the same ports. The switched instance gets `to` on top of `from`, the fresh
    // one gets `to` on top of the defaults; a port named in `from` alone would leave the two with
    // different settings, and the comparison after the fade would mean nothing.
    ControlValues from, to;
    bool toTheInput;  // the new setting plays the input unchanged
};

class Change : public ::testing::TestWithParam<ChangeRow> {};

// A step looks back one sample, so the loop starts at 1 at the earliest. With a later begin, the
// step from begin - 1 into the range counts too.
float largestStep(const std::vector<float> &v, std::size_t begin, std::size_t end) {
    float step = 0;
    for (std::size_t i = std::max<std::size_t>(begin, 1); i < end; ++i)
        step = std::max(step, std::fabs(v[i] - v[i - 1]));
    return step;
}

// How far `s` lies from `b` against how far `a` does, over one window.
double distanceRatio(const std::vector<float> &s, const std::vector<float> &a, const std::vector<float> &b,
                     std::size_t begin, std::size_t end) {
    // Root of the summed squares of s - b over those of a - b: 1 where s is a, 0 where s is b. For
    // a blend s = (1 - w)a + wb the difference s - b is (1 - w)(a - b), so the result is 1 - w; w
    // = 0.3 gives 0.7. The window must be one in which a and b differ, or the division is 0 by 0.
    double num = 0, den = 0;
    for (std::size_t i = begin; i < end; ++i) {
        num += (s[i] - b[i]) * static_cast<double>(s[i] - b[i]);
        den += (a[i] - b[i]) * static_cast<double>(a[i] - b[i]);
    }
    return std::sqrt(num / den);
}

// Before the change the old setting plays untouched; over the 10 ms after it
// the output moves from the old setting's to the new one's (evenly, a tenth
// of the way a millisecond, where the new one is the input itself; else the
// new section's own start rings in as well); then the new setting plays; and
// no step is larger than the larger of the two settings' own.
TEST_P(Change, CrossfadesOverTenMillisecondsWithoutAStep) {
    const ChangeRow &row = GetParam();
    // The change falls at frame 24576, a multiple of the 128-frame block. The callback sees block
    // starts alone, so at any other frame its comparison would not come true. A millisecond is 48
    // frames, two full periods of the 2000 Hz tone, so the windows compare like with like.
    const std::size_t frames = 48000, change = 192 * 128, ms = 48;
    const Channels in = sine(row.channels, frames, 2000, 0.25f);
    const LilvPlugin *plugin = pluginOf(uriFor(row.channels));
    // One instance plays the old setting throughout, one the new setting throughout, and the third
    // changes over. By the change the first two have played 512 ms and have settled.
    Lv2Instance old(plugin, kRate), fresh(plugin, kRate), switched(plugin, kRate);
    old.set(row.from);
    fresh.set(row.to);
    switched.set(row.from);
    switched.runInPlace(true);
    const Channels a = old.run(in, 128), b = fresh.run(in, 128);
    const Channels s = switched.run(
        in,
        [] { return std::size_t{128}; },
        [&](std::size_t at) {
            // This writes the control floats only; the plugin meets them in the run() that starts
            // at this very frame.
            if (at == change) switched.set(row.to);
        });
    for (int ch = 0; ch < row.channels; ++ch) {
        for (std::size_t i = 0; i < change; ++i) ASSERT_EQ(a[ch][i], s[ch][i]) << "frame " << i;
        // The fade's weight goes up by a tenth a millisecond; where the new
        // setting is the input itself, that is all there is between them.
        double before = 1.0;
        for (std::size_t k = 0; k < 10; ++k) {
            const double ratio = distanceRatio(s[ch], a[ch], b[ch], change + k * ms, change + (k + 1) * ms);
            // The weight at the middle of the window: 0.05 for k = 0, so a ratio near 0.95, and
            // 0.95 for k = 9, so a ratio near 0.05.
            const double weight = (static_cast<double>(k) + 0.5) / 10.0;
            if (row.toTheInput) {
                // The tolerance covers the gap between the middle of a window and its root mean
                // square. In the last window the remainder falls from 0.1 to 0, whose root mean
                // square is about 0.058 and not 0.05.
                EXPECT_NEAR(ratio, 1.0 - weight, 0.06)
                    << "millisecond " << k << " of the fade, channel " << ch;
            } else {
                // The switched instance's new section starts from a different past than the one in
                // `fresh`, so no fixed curve can be expected here, only that the distance shrinks
                // from window to window.
                EXPECT_LT(ratio, before) << "millisecond " << k << " of the fade, channel " << ch;
            }
            before = ratio;
        }
        EXPECT_LT(before, 0.25) << "the fade's last millisecond, channel " << ch;
        // Measured 20 ms after the fade's end, which leaves time for the new section's start to
        // ring out.
        EXPECT_LT(distanceRatio(s[ch], a[ch], b[ch], change + 30 * ms, change + 40 * ms), 0.01)
            << "the new setting alone after the fade";
        // The steepest step of the unchanged input is about 0.065, from 0 to 0.25 times the sine
        // of 15 degrees. A jump between the two signals would stand out against the larger of the
        // two settings' own steps; 2% is left for the blend.
        const float own = std::max(largestStep(a[ch], 0, frames), largestStep(b[ch], 0, frames));
        EXPECT_LE(largestStep(s[ch], 0, frames), own * 1.02f) << "channel " << ch;
    }
}

// These four settings name the same four ports, as Change needs, and sit on the test tone's 2000
// Hz, where the section acts on it in full. They must stand above kChangeRows, which copies them:
// objects in one file are initialised in the order of their definitions.
const ControlValues kCut{{"freq", 2000}, {"width", 300}, {"gain", -24}, {"enabled", 1}};
const ControlValues kBoost{{"freq", 2000}, {"width", 300}, {"gain", 12}, {"enabled", 1}};
const ControlValues kBoostBypassed{{"freq", 2000}, {"width", 300}, {"gain", 12}, {"enabled", 0}};
const ControlValues kPass{{"freq", 2000}, {"width", 300}, {"gain", 0}, {"enabled", 1}};
// The last field is true where the target is gain 0 or enabled 0, since there the new setting
// leaves the input as it is and the fade can be measured exactly.
const ChangeRow kChangeRows[] = {
    {"pass_to_cut", 1, kPass, kCut, false},
    {"cut_to_boost", 2, kCut, kBoost, false},
    {"boost_to_pass", 1, kBoost, kPass, true},
    {"bypass", 2, kBoost, kBoostBypassed, true},
    {"bypass_off", 1, kBoostBypassed, kBoost, false},
};
INSTANTIATE_TEST_SUITE_P(Lv2, Change, ::testing::ValuesIn(kChangeRows), velmora::test::RowName{});

// ---- Real-time safety.

// run() allocates nothing, whatever it meets: changes of every setting
// (designs included), fades, bypass, samples not finite, settings out of range.
TEST(Lv2RealTime, RunNeverAllocates) {
    for (const int channels : {1, 2}) {
        Channels in = noise(channels, 60000);
        // One bad sample in the first channel, after the last of the changes below, which falls at
        // frame 23310.
        in[0][30001] = kNaN;
        Lv2Instance instance(pluginOf(uriFor(channels)), kRate);
        ASSERT_TRUE(instance.valid());
        // A set touches the ports it names and leaves the others, so these build on each other:
        // the third keeps the frequency of kBoost, and the fifth ends the bypass while it brings
        // in a NaN and an infinity.
        const ControlValues changes[] = {kCut,
                                         kBoost,
                                         {{"level", 40}, {"exact16", 1}},
                                         {{"enabled", 0}},
                                         {{"enabled", 1}, {"freq", kNaN}, {"width", kInf}},
                                         {{"gain", -kInf}, {"freq", 1e9f}},
                                         {{"width", 30000}}};
        std::size_t next = 0;
        // Reset for each channel count, and before the watch begins.
        allocations = 0;
        instance.watchRuns(&counting);
        const Channels out = instance.run(
            in,
            [] { return std::size_t{333}; },
            [&](std::size_t at) {
                // Blocks of 333 frames put a change at frames 3330, 6660 and so on up to 23310,
                // about 69 ms apart. A 10 ms fade is 480 frames, longer than a block, so it
                // carries over from one run() into the next. The set itself happens outside run()
                // and is not counted.
                if (at / 3330 > next && next < std::size(changes)) instance.set(changes[next++]);
            });
        EXPECT_EQ(allocations.load(), 0) << channels << " channels";
        // Shows that the signal was long enough for the whole list; otherwise a count of zero
        // would say nothing about the changes left out.
        EXPECT_EQ(next, std::size(changes));
    }
}

// Silence plays as silence, and a minute of it after a loud burst ends in
// samples that are exactly zero.
TEST(Lv2Silence, SilenceInGivesSilenceOut) {
    for (const int channels : {1, 2}) {
        Lv2Instance instance(pluginOf(uriFor(channels)), kRate);
        instance.set({{"freq", 1000}, {"width", 100}, {"gain", 24}});
        const Channels zero(static_cast<std::size_t>(channels), std::vector<float>(48000, 0.0f));
        // At the full 24 dB of boost, so that even a tiny offset made inside the plugin would be
        // raised and seen.
        for (const auto &ch : instance.run(zero, 256))
            for (float v : ch) ASSERT_EQ(v, 0.0f);
        // The same instance goes on with its frequency and width kept, so the burst and the long
        // silence run through the state it has built up.
        instance.set({{"gain", -24}});
        (void)instance.run(noise(channels, 4800), 256);
        const Channels minute(static_cast<std::size_t>(channels), std::vector<float>(60 * 48000, 0.0f));
        const Channels out = instance.run(minute, 256);
        for (const auto &ch : out) {
            // The first 50 seconds may still ring; the last 10, from frame 2400000 on, must be
            // zero itself. A tail that merely grew smaller and smaller would fail.
            for (std::size_t i = 50 * 48000; i < ch.size(); ++i) ASSERT_EQ(ch[i], 0.0f) << i;
        }
    }
}

// ---- Settings out of range.

struct OutOfRangeRow {
    const char *name;
    // The expectation is given as a second setting and not as samples: both play the same input
    // through the plugin and must agree sample for sample.
    ControlValues given, meant;
};

class OutOfRange : public ::testing::TestWithParam<OutOfRangeRow> {};

// A value beyond its bounds plays as the nearest bound, one not a number as
// the default; nothing that is not a number comes out.
TEST_P(OutOfRange, PlaysAsTheNearestValidSetting) {
    const OutOfRangeRow &row = GetParam();
    const Channels in = noise(2, 20000);
    Lv2Instance given(pluginOf(kStereoUri), kRate), meant(pluginOf(kStereoUri), kRate);
    given.set(row.given);
    meant.set(row.meant);
    const Channels g = given.run(in, 512), m = meant.run(in, 512);
    for (int ch = 0; ch < 2; ++ch) {
        // Checked apart from the comparison below, because two infinities in the same place would
        // compare equal.
        for (float v : g[ch]) ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(g[ch], m[ch]) << "channel " << ch;
    }
}

// At 48000 Hz the frequency stops at 18000, well under the port's own maximum. Rows about freq,
// width and level carry a gain other than 0, as at 0 dB the input passes unchanged and a wrong
// value would go unseen. In the fractions row 2.5 goes to 2, its even neighbour. Toggles that are
// NaN are left out of `meant`, which stands for their defaults.
const OutOfRangeRow kOutOfRangeRows[] = {
    {"freq_above_the_rates_limit", {{"freq", 40000}, {"gain", -12}}, {{"freq", 18000}, {"gain", -12}}},
    {"freq_infinite", {{"freq", kInf}, {"gain", 6}}, {{"freq", 18000}, {"gain", 6}}},
    {"freq_not_a_number", {{"freq", kNaN}, {"gain", 6}}, {{"freq", 1000}, {"gain", 6}}},
    {"gain_beyond", {{"gain", 1e30f}}, {{"gain", 24}}},
    {"gain_minus_infinity", {{"gain", -kInf}}, {{"gain", -24}}},
    {"gain_not_a_number", {{"gain", kNaN}}, {{"gain", 0}}},
    {"width_zero", {{"width", 0}, {"gain", -6}}, {{"width", 1}, {"gain", -6}}},
    {"width_not_a_number", {{"width", kNaN}, {"gain", -6}}, {{"width", 100}, {"gain", -6}}},
    {"level_beyond", {{"level", 250}, {"gain", 3}}, {{"level", 100}, {"gain", 3}}},
    {"level_below", {{"level", -kInf}, {"gain", 3}}, {{"level", 0}, {"gain", 3}}},
    {"fractions",
     {{"freq", 999.6f}, {"width", 100.4f}, {"gain", 2.5f}},
     {{"freq", 1000}, {"width", 100}, {"gain", 2}}},
    {"toggles_not_numbers", {{"gain", 6}, {"enabled", kNaN}, {"exact16", kNaN}}, {{"gain", 6}}},
};
INSTANTIATE_TEST_SUITE_P(Lv2, OutOfRange, ::testing::ValuesIn(kOutOfRangeRows), velmora::test::RowName{});

// ---- Presets.

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char *uri) {
    auto &uris = *static_cast<std::vector<std::string> *>(handle);
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

struct PresetRow {
    const char *name;
    const char *label;
    ControlValues values;
};

class Presets : public ::testing::TestWithParam<PresetRow> {};

TEST_P(Presets, AreInTheBundleForBothPlugins) {
    const PresetRow &row = GetParam();
    Lv2World &w = Lv2World::get();
    // Shared by both rounds, so the number for the float type stays the same, and it has to
    // outlive the states made through the map.
    std::vector<std::string> uris;
    LV2_URID_Map map{&uris, mapUri};
    for (const int channels : {1, 2}) {
        const LilvPlugin *plugin = pluginOf(uriFor(channels));
        LilvNodes *presets = lilv_plugin_get_related(plugin, w.uri(LV2_PRESETS__Preset));
        struct Found {
            LV2_URID floatType;
            ControlValues values;
            int notFloats = 0;
        } found{mapUri(&uris, LV2_ATOM__Float), {}, 0};
        bool labelled = false;
        LILV_FOREACH(nodes, i, presets) {
            const LilvNode *preset = lilv_nodes_get(presets, i);
            // A preset's port values may lie in a file of their own that loading the bundle only
            // refers to. lilv reads that file here, and the state can be made from the world only
            // afterwards.
            lilv_world_load_resource(w.world(), preset);
            LilvState *state = lilv_state_new_from_world(w.world(), &map, preset);
            ASSERT_NE(state, nullptr);
            if (std::string(lilv_state_get_label(state)) == row.label) {
                labelled = true;
                // lilv calls back once per port value. The callback is a C function pointer, so
                // the lambda captures nothing and gets `found` through the user pointer.
                lilv_state_emit_port_values(
                    state,
                    [](const char *symbol, void *into, const void *value, uint32_t size, uint32_t type) {
                        // Floats, as a host sets control ports from them.
                        auto &f = *static_cast<Found *>(into);
                        // The bytes are read as a float once both type and size say so; a value of
                        // another type, such as an integer, is counted and left unread.
                        if (type == f.floatType && size == sizeof(float))
                            f.values[symbol] = *static_cast<const float *>(value);
                        else
                            ++f.notFloats;
                    },
                    &found);
            }
            lilv_state_free(state);
        }
        // The preset nodes in the loop belong to this collection, so it is freed after the last of
        // them has been used.
        lilv_nodes_free(presets);
        EXPECT_TRUE(labelled) << channels << " channels";
        EXPECT_EQ(found.notFloats, 0);
        // A symbol the preset does not set reads as 0 here, since operator[] adds it. No row
        // expects 0, so a missing port fails like a wrong one.
        for (const auto &[symbol, value] : row.values) EXPECT_EQ(found.values[symbol], value) << symbol;
    }
}

// The hum presets take a tone at their frequency down by at least 20 dB.
TEST(Lv2Presets, HumCutsRemoveTheirHum) {
    for (const float hum : {50.0f, 60.0f}) {
        Lv2Instance instance(pluginOf(kMonoUri), kRate);
        // The numbers repeat those of the hum rows in kPresetRows and have to follow them when a
        // preset changes.
        instance.set({{"freq", hum}, {"width", 10}, {"gain", -24}});
        const Channels out = instance.run(sine(1, 5 * 48000, hum, 0.5f), 256);
        float peak = 0;
        // The first four seconds are left for the 10 Hz wide section to settle, and the last one
        // is measured.
        for (std::size_t i = 4 * 48000; i < out[0].size(); ++i) peak = std::max(peak, std::fabs(out[0][i]));
        // From an amplitude of 0.5, 20 dB down is 0.05. The full 24 dB would leave about 0.032.
        EXPECT_LT(peak, 0.05f) << hum << " Hz";
    }
}

// The label has to match the bundle's text exactly, since it is what picks the preset out. Ports
// not listed in a row are not compared.
const PresetRow kPresetRows[] = {
    {"hum_50", "Hum 50 Hz cut", {{"freq", 50}, {"width", 10}, {"gain", -24}}},
    {"hum_60", "Hum 60 Hz cut", {{"freq", 60}, {"width", 10}, {"gain", -24}}},
    {"presence", "Presence +3 dB", {{"freq", 5000}, {"width", 2000}, {"gain", 3}}},
};
INSTANTIATE_TEST_SUITE_P(Lv2, Presets, ::testing::ValuesIn(kPresetRows), velmora::test::RowName{});

}  // namespace
