// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/frequencylevelsplot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::spectrum {
namespace {

// Translates between frequencies and columns and between levels and rows, keeping no state.
// spectrumRows ties the pieces together: frequencyAtColumn gives the band of a column, columnLevel
// reduces the bins in it to one level, and rowOfDbfs turns that level into a row. The axis follows
// the frame's sample rate while bins are found by the spectrum's own bin width.
constexpr double kPlotTopDb = 24.0;

// The level between the two bins around `frequency`, interpolated in decibels.
double levelBetweenBins(const Spectrum &s, double frequency) {
    // Needs a spectrum with levels and a bin width above zero; spectrumRows checks both before it
    // gets here.
    const double position = frequency / s.binWidth();
    if (!(position > 0.0)) return s.levels.front();
    const double last = static_cast<double>(s.levels.size() - 1);
    if (position >= last) return s.levels.back();
    // The position is below the last index here, so below + 1 is still a bin.
    const auto below = static_cast<std::size_t>(position);
    const double t = position - static_cast<double>(below);
    return s.levels[below] + (s.levels[below + 1] - s.levels[below]) * t;
}

// The loudest level of the bins from `low` up to, not including, `high`.
double columnLevel(const Spectrum &s, double low, double high) {
    const double width = s.binWidth();
    const double firstBin = std::ceil(std::max(low, 0.0) / width);
    const double endBin = std::min(std::ceil(high / width), static_cast<double>(s.levels.size()));
    // No bin starts within a narrow band. With bins 5.86 Hz apart, 20 to 21 Hz gives 4 for both
    // ends, so the level is interpolated at 20.5 Hz, between bins 3 and 4.
    if (!(firstBin < endBin)) return levelBetweenBins(s, (low + high) * 0.5);
    const auto first = static_cast<std::size_t>(firstBin);
    const auto end = static_cast<std::size_t>(endBin);
    return *std::max_element(s.levels.begin() + static_cast<std::ptrdiff_t>(first),
                             s.levels.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

double upperPlotFrequency(std::int32_t sampleRate) {
    return std::min(sampleRate * 0.5, 20000.0);
}

double frequencyAtColumn(double column, const PlotFrame &frame) {
    const double fmax = upperPlotFrequency(frame.sampleRate);
    if (!frame.logarithmic) return column * fmax / frame.width;
    const double f0 = fmax * 0.0009765625;
    // At 48000 Hz and a width of 1000, f0 is 19.53 Hz: column 499 lies five octaves up at 625 Hz,
    // column 999 at 20000 Hz.
    return f0 * std::pow(2.0, 10.0 * (column + 1.0) / frame.width);
}

double columnAtFrequency(double frequency, const PlotFrame &frame) {
    const double fmax = upperPlotFrequency(frame.sampleRate);
    if (!frame.logarithmic) return frequency * frame.width / fmax;
    if (!(frequency > 0.0)) return -std::numeric_limits<double>::infinity();
    const double f0 = fmax * 0.0009765625;
    return std::log2(frequency / f0) * frame.width / 10.0 - 1.0;
}

int rowOfDecibels(double decibels, int height) {
    const double ymid = height * 0.5;
    const double row = std::trunc(ymid - ymid / kPlotTopDb * decibels);
    if (!(row < height)) return height;  // NaN too: nothing drawn
    return row > 0.0 ? static_cast<int>(row) : 0;
}

int rowOfDbfs(double dbfs, int height) {
    // With a height of 240, -36 dBFS is 60 of the 120 dB down: row 120. The limits are tested
    // before the cast, as converting an out-of-range double to int is undefined.
    const double row = std::trunc((kScaleTopDbfs - dbfs) / (kScaleTopDbfs - kScaleBottomDbfs) * height);
    if (!(row < height)) return height;  // NaN too: nothing drawn
    return row > 0.0 ? static_cast<int>(row) : 0;
}

double dbfsOfRow(double row, int height) {
    return kScaleTopDbfs - row / height * (kScaleTopDbfs - kScaleBottomDbfs);
}

std::vector<int> scaleLabels() {
    std::vector<int> labels;
    for (double level = kScaleTopDbfs; level >= kScaleBottomDbfs; level -= kScaleStepDbfs)
        labels.push_back(static_cast<int>(level));
    return labels;
}

std::vector<int> spectrumRows(const Spectrum &spectrum, const PlotFrame &frame) {
    std::vector<int> rows(static_cast<std::size_t>(std::max(frame.width, 0)), frame.height);
    if (spectrum.empty() || frame.width < 2 || !(spectrum.binWidth() > 0.0)) return rows;
    for (int x = 0; x < frame.width; ++x) {
        // A column's upper frequency is the next one's lower, so no bin falls into two columns.
        const double level =
            columnLevel(spectrum, frequencyAtColumn(x, frame), frequencyAtColumn(x + 1.0, frame));
        if (level > kSilenceDb) rows[static_cast<std::size_t>(x)] = rowOfDbfs(level, frame.height);
    }
    return rows;
}

}  // namespace velmora::spectrum
