// The program's file filters as the Qt file dialog takes them.
#include <gtest/gtest.h>

#include <ostream>

#include "dialogs.h"

namespace {

struct FilterCase {
    const char *name;
    const char *filter;
    const char *expected;
    friend void PrintTo(const FilterCase &row, std::ostream *out) { *out << row.name; }
};

class NameFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NameFilters, KeepTheDescriptionAndMatchBothLetterCases) {
    EXPECT_EQ(velmora::ui::qtNameFilters(GetParam().filter).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, NameFilters,
    ::testing::Values(FilterCase{"OpenDialog", "Wave Files (*.wav)|*.wav", "Wave Files (*.wav) (*.wav *.WAV)"},
                      FilterCase{"SaveDialog", "Wave Files (*.wav)|*.wav|Raw Files (*.snd)|*.snd",
                                 "Wave Files (*.wav) (*.wav *.WAV);;Raw Files (*.snd) (*.snd *.SND)"},
                      FilterCase{"SeveralPatterns", "Sound|*.wav;*.snd", "Sound (*.wav *.WAV *.snd *.SND)"},
                      FilterCase{"DescriptionWithoutPattern", "Wave Files", ""},
                      FilterCase{"Empty", "", ""}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
