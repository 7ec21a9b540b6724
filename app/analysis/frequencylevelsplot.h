// SPDX-License-Identifier: GPL-3.0-or-later
// frequencylevelsplot.h - where a spectrum lies on the monitor's plot: the plot's
// own frequency axis (columns) and decibel rows, as pure functions.
//
// Contract:
//   - The axis is the response plot's: upper frequency fmax = half the sample
//     rate, at most 20000 Hz; the logarithmic axis puts f0 * 2^(10 (x + 1) / W)
//     in column x (f0 = fmax / 1024, ten octaves across the width), the linear
//     one x * fmax / W.
//   - Rows of the response are the plot's: +24 dB at row 0, 0 dB at H / 2,
//     -24 dB at row H, truncated toward zero.
//   - A spectrum has a scale of its own, in dBFS, labelled on the plot's
//     right: +24 dBFS at row 0 down to -96 dBFS at row H, truncated toward
//     zero, so that levels of different sounds (and a sound before and after
//     the section) compare at a glance. Columns whose level is silence, and
//     everything below the scale, lie on row H (the bottom edge); levels
//     above it lie on row 0.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/frequencylevels.h"

namespace velmora::spectrum {

struct PlotFrame {
    int width = 0;   // W, pixels; more than 1
    int height = 0;  // H, pixels
    std::int32_t sampleRate = 0;
    bool logarithmic = true;
};

[[nodiscard]] double upperPlotFrequency(std::int32_t sampleRate);
// The frequency of a (fractional) column, and the column of a frequency; the
// log axis has no column for 0 Hz or less (-infinity).
[[nodiscard]] double frequencyAtColumn(double column, const PlotFrame &frame);
[[nodiscard]] double columnAtFrequency(double frequency, const PlotFrame &frame);
// Row of a level in plot decibels, within 0 ... H.
[[nodiscard]] int rowOfDecibels(double decibels, int height);

inline constexpr double kScaleTopDbfs = 24.0;
inline constexpr double kScaleBottomDbfs = -96.0;
inline constexpr double kScaleStepDbfs = 24.0;  // between two labels

// Row of a spectrum's level in dBFS, within 0 ... H; and the (fractional)
// level of a row, for reading a plot back.
[[nodiscard]] int rowOfDbfs(double dbfs, int height);
[[nodiscard]] double dbfsOfRow(double row, int height);

// The labelled levels of the scale, top first: +24, 0, -24 ... -96.
[[nodiscard]] std::vector<int> scaleLabels();

// One row for each column 0 ... W - 1: the loudest bin within the column's
// band of frequencies, or the level between the two nearest bins where the
// band is narrower than a bin.
[[nodiscard]] std::vector<int> spectrumRows(const Spectrum &spectrum, const PlotFrame &frame);

}  // namespace velmora::spectrum
