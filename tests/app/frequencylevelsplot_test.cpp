// SPDX-License-Identifier: GPL-3.0-or-later
// Where a spectrum lands on the monitor's plot: the response plot's own
// columns (checked against the plot library's axis) and decibel rows, and
// the rows a spectrum gives its columns.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/frequencylevelsplot.h"
#include "points.h"
#include "response.h"

namespace velmora::test {
namespace {

using spectrum::PlotFrame;
using spectrum::Spectrum;

TEST(SpectrumPlotAxis, ColumnsAndFrequenciesOfTheResponsePlot) {
    const PlotFrame log{300, 150, 44100, true};
    EXPECT_NEAR(spectrum::frequencyAtColumn(-1, log), 19.53125, 1e-9);
    EXPECT_NEAR(spectrum::frequencyAtColumn(0, log), 19.99, 0.01);
    EXPECT_NEAR(spectrum::frequencyAtColumn(169, log), 992.13, 0.01);
    EXPECT_NEAR(spectrum::frequencyAtColumn(299, log), 20000.0, 1e-9);
    EXPECT_NEAR(spectrum::columnAtFrequency(20000.0, log), 299.0, 1e-9);
    EXPECT_EQ(spectrum::columnAtFrequency(0.0, log), -INFINITY);

    const PlotFrame linear{300, 150, 44100, false};
    EXPECT_NEAR(spectrum::columnAtFrequency(1000.0, linear), 15.0, 1e-9);
    EXPECT_NEAR(spectrum::frequencyAtColumn(300, linear), 20000.0, 1e-9);
    EXPECT_EQ(spectrum::upperPlotFrequency(22050), 11025.0);
    EXPECT_EQ(spectrum::upperPlotFrequency(16000), 8000.0);
}

// Every point of the plot library's axis lies in the column this mapping
// gives its frequency, but for the centre point's own column and the one it
// pushes along.
TEST(SpectrumPlotAxis, AgreesWithThePlotLibrarysAxis) {
    struct Row {
        const char *name;
        int width;
        std::int32_t rate;
        bool logarithmic;
    };
    const Row rows[] = {{"log_monitor_44100", 325, 44100, true},
                        {"log_22050", 300, 22050, true},
                        {"linear_monitor_44100", 325, 44100, false},
                        {"linear_32000", 300, 32000, false}};
    for (const Row &row : rows) {
        const auto width = static_cast<std::int16_t>(row.width);
        const graph::PlotScale scale = graph::plotScale(width, 233, row.rate);
        const graph::Axis axis = graph::buildAxis({scale, width, 1000, row.logarithmic});
        const PlotFrame frame{row.width, 233, row.rate, row.logarithmic};
        for (std::size_t i = 0; i < axis.samples.size(); ++i) {
            if (i == axis.centreIndex || i == axis.centreIndex + 1) continue;
            const graph::AxisSample &s = axis.samples[i];
            if (s.frequency <= 0.0 || s.column < 0) continue;
            const double column = spectrum::columnAtFrequency(s.frequency, frame);
            // The log axis evaluates each column at its rule's frequency; the
            // linear one truncates an accumulated column.
            if (row.logarithmic)
                ASSERT_NEAR(column, s.column, 1e-6) << row.name << " point " << i;
            else
                ASSERT_TRUE(column > s.column - 1e-6 && column < s.column + 1) << row.name << " point " << i;
        }
    }
}

TEST(SpectrumPlotRows, TheResponsePlotsDecibelRows) {
    struct Row {
        int height;
        double decibels;
        int expected;
    };
    const Row rows[] = {{150, 24, 0},
                        {150, 12, 37},
                        {150, 3, 65},
                        {150, 0, 75},
                        {150, -3, 84},
                        {150, -12, 112},
                        {150, -24, 150},
                        {150, -40, 150},
                        {150, 30, 0},
                        {96, 3, 42},
                        {96, -3, 54},
                        {150, NAN, 150}};
    for (const Row &row : rows)
        EXPECT_EQ(spectrum::rowOfDecibels(row.decibels, row.height), row.expected)
            << row.height << " " << row.decibels;
    // The same rows as the response's within the plot.
    const graph::PlotScale scale = graph::plotScale(325, 233, 44100);
    for (double dB = -24.0; dB <= 24.0; dB += 0.37)
        ASSERT_EQ(spectrum::rowOfDecibels(dB, 233), graph::rowOf(dB, scale)) << dB;
}

Spectrum flatWithOneTone(double levelDb, double toneFrequency, double toneDb) {
    Spectrum s{44100, 8192, std::vector<double>(4097, levelDb)};
    s.levels[static_cast<std::size_t>(std::lround(toneFrequency / s.binWidth()))] = toneDb;
    return s;
}

TEST(SpectrumPlotRows, LevelsStandOnTheDbfsScale) {
    const Spectrum s = flatWithOneTone(-40.0, 1000.0, -3.0);
    for (bool logarithmic : {true, false}) {
        const PlotFrame frame{325, 233, 44100, logarithmic};
        const std::vector<int> rows = spectrum::spectrumRows(s, frame);
        ASSERT_EQ(rows.size(), 325u);
        const auto toneColumn = static_cast<std::size_t>(std::floor(spectrum::columnAtFrequency(
            s.frequencyOf(static_cast<std::size_t>(std::lround(1000.0 / s.binWidth()))), frame)));
        for (std::size_t x = 0; x < rows.size(); ++x) {
            // Narrow log columns at the bottom end lie between two bins of
            // the same level; the tone's column shows its bin, however wide.
            const int expected =
                x == toneColumn ? spectrum::rowOfDbfs(-3.0, 233) : spectrum::rowOfDbfs(-40.0, 233);
            if (x + 1 == toneColumn || x == toneColumn + 1) continue;  // may share the bin's slope
            ASSERT_EQ(rows[x], expected) << (logarithmic ? "log" : "linear") << " column " << x;
        }
    }
}

TEST(SpectrumPlotRows, TheScaleRunsFromPlus24DownToMinus96Dbfs) {
    EXPECT_EQ(spectrum::rowOfDbfs(24.0, 240), 0);
    EXPECT_EQ(spectrum::rowOfDbfs(0.0, 240), 48);
    EXPECT_EQ(spectrum::rowOfDbfs(-96.0, 240), 240);
    EXPECT_EQ(spectrum::rowOfDbfs(30.0, 240), 0) << "above: on the top edge";
    EXPECT_EQ(spectrum::rowOfDbfs(-120.0, 240), 240) << "below: on the bottom edge";
    EXPECT_EQ(spectrum::rowOfDbfs(NAN, 240), 240);
    EXPECT_DOUBLE_EQ(spectrum::dbfsOfRow(48.0, 240), 0.0);
    EXPECT_EQ(spectrum::scaleLabels(), (std::vector<int>{24, 0, -24, -48, -72, -96}));
}

// A column takes every bin of its band, the last one too: the loudest bin
// of a spectrum, put just below a column's upper edge, shows in that column
// and in no other.
TEST(SpectrumPlotRows, AColumnTakesTheLastBinOfItsBand) {
    const PlotFrame frame{10, 240, 44100, false};  // ten wide columns of 2205 Hz
    Spectrum s{44100, 8192, std::vector<double>(4097, -60.0)};
    const double upperEdge = spectrum::frequencyAtColumn(4.0, frame);  // of column 3
    const auto lastBin = static_cast<std::size_t>(std::ceil(upperEdge / s.binWidth())) - 1;
    ASSERT_LT(s.frequencyOf(lastBin), upperEdge);
    s.levels[lastBin] = -6.0;
    const std::vector<int> rows = spectrum::spectrumRows(s, frame);
    for (std::size_t x = 0; x < rows.size(); ++x)
        EXPECT_EQ(rows[x], spectrum::rowOfDbfs(x == 3 ? -6.0 : -60.0, 240)) << "column " << x;
}

TEST(SpectrumPlotRows, SilenceAndEmptySpectraLieOnTheBottomEdge) {
    const PlotFrame frame{325, 233, 44100, true};
    for (const Spectrum &s :
         {Spectrum{44100, 8192, std::vector<double>(4097, spectrum::kSilenceDb)}, Spectrum{}}) {
        const std::vector<int> rows = spectrum::spectrumRows(s, frame);
        ASSERT_EQ(rows.size(), 325u);
        for (int row : rows) ASSERT_EQ(row, 233);
    }
}

}  // namespace
}  // namespace velmora::test
