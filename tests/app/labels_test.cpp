// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's label texts, with the plot library's real POWER.
#include <gtest/gtest.h>

#include "bindings/graphbinding.h"
#include "monitor/labels.h"
#include "testfiles.h"

namespace velmora {
namespace {

using test::libraryFolder;

// The binding is static, so it is made on the first call and shared by all later ones. The
// returned function uses it without a capture and stays valid after this one returns.
PowerFunction realPower() {
    static GraphBinding graph({libraryFolder()});
    return [](double b, double e) { return graph.power(b, e); };
}

TEST(FrequencyLabels, LogarithmicAxis) {
    struct Row {
        std::int32_t rate;
        FrequencyLabels expected;
    };
    // The label below "Hz" is half the plot's upper frequency, which is half the rate but at most
    // 20000 Hz; each one further down halves again. So 44100 and 40000 agree, while 22050 starts
    // from 11025: 5512.5 gives "5.5K", 2756 gives "2.8K".
    const Row rows[] = {
        {44100, {"0", " 39", " 78", " 156", " 312", " 625", "1.3K", "2.5K", "5.0K", "10.0K", "Hz"}},
        {22050, {"0", " 22", " 43", " 86", " 172", " 345", " 689", "1.4K", "2.8K", "5.5K", "Hz"}},
        {32000, {"0", " 31", " 62", " 125", " 250", " 500", "1.0K", "2.0K", "4.0K", "8.0K", "Hz"}},
        {40000, {"0", " 39", " 78", " 156", " 312", " 625", "1.3K", "2.5K", "5.0K", "10.0K", "Hz"}},
    };
    for (const Row &row : rows) EXPECT_EQ(logLabels(row.rate, realPower()), row.expected) << row.rate;
}

TEST(FrequencyLabels, LogarithmicAxisWithoutThePlotLibraryKeepsTheGridLabels) {
    const FrequencyLabels previous{"0", "a", "b", "c", "d", "e", "f", "g", "h", "i", "Hz"};
    // An empty result stands for the absent library; the letters could not come from any
    // calculation.
    const PowerFunction missing = [](double, double) { return std::optional<double>(); };
    EXPECT_EQ(logLabels(44100, missing, previous), previous);
}

TEST(FrequencyLabels, LinearAxis) {
    struct Row {
        std::int32_t rate;
        FrequencyLabels expected;
    };
    // Steps are a tenth of the upper frequency: 22050 gives 1102.5 Hz, shown as "1.1". Above 20000
    // Hz, as with 44100, the labels are whole numbers.
    const Row rows[] = {
        {22050, {"0", "1.1", "2.2", "3.3", "4.4", "5.5", "6.6", "7.7", "8.8", "9.9", "KHz"}},
        {44100, {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "KHz"}},
        // Exactly 20000 Hz at the top takes the computed branch.
        {40000, {"0", "2.0", "4.0", "6.0", "8.0", "10.0", "12.0", "14.0", "16.0", "18.0", "KHz"}},
    };
    for (const Row &row : rows) EXPECT_EQ(linLabels(row.rate), row.expected) << row.rate;
}

TEST(GainLabels, FromBottomToTop) {
    const std::array<std::string, 7> expected{"-24", "-12", "-3", "0", "+3", "+12", "+24"};
    EXPECT_EQ(gainLabels(), expected);
}

}  // namespace
}  // namespace velmora
