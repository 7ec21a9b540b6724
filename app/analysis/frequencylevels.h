// SPDX-License-Identifier: GPL-3.0-or-later
// frequencylevels.h - the spectrum of a sound file's samples, for drawing under the
// monitor's response: the long-term average of a whole file, and a short-term
// spectrum of one block for live listening.
//
// Contract:
//   - Welch's method: Hann windows (periodic) of fftSize points, 4096 or 8192,
//     with 50% overlap; the power of every window and of every channel is
//     averaged. A file shorter than one window is analysed as one Hann window
//     of its own length, zero-padded to fftSize.
//   - Levels are in dBFS as a sine reads them: a full-scale sine (amplitude
//     32768) reads 0 dB at its frequency wherever it falls between two bins.
//     Each bin's level is the power of the five bins around it (wider for a
//     window shorter than fftSize) divided by the window's noise bandwidth,
//     so a sine's whole main lobe counts; noise reads its power in that band.
//   - Silence (and a bin with no power) reads kSilenceDb.
//   - longTermSpectrum reads the file with pread from several threads; it
//     stops between windows once `stop` is requested and then says so. A data
//     range beyond the file's end is cut at the end. Nothing here throws for
//     a bad file; channels other than 1 or 2 or a rate of 0 or less are
//     refused.
//   - The FFT plans are made once per size, under a lock (planning is not
//     thread-safe in FFTW); running them from many threads at once is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "audition/sectionfilter.h"
#include "basics/latestjob.h"

namespace velmora::spectrum {

inline constexpr double kSilenceDb = -150.0;
inline constexpr std::size_t kLongTermPoints = 8192;
inline constexpr std::size_t kShortTermPoints = 4096;

// Where a file's 16-bit sample data lies, and the section it is heard
// through: the spectrum of what a run at those settings would write, the
// engine's own samples (each thread's share of the file filtered from rest
// far enough ahead of it that the ringing of the start has died away).
struct SampleData {
    std::filesystem::path path;
    std::int64_t dataOffset = 0;  // bytes from the start of the file
    std::int64_t dataLength = 0;  // bytes
    int channels = 1;             // 1 or 2, interleaved left first
    std::int32_t sampleRate = 0;
    audition::Settings section;  // not equalised: the samples as they are
};

struct Spectrum {
    std::int32_t sampleRate = 0;
    std::size_t fftSize = 0;
    std::vector<double> levels;  // dBFS of bins 0 ... fftSize / 2

    [[nodiscard]] bool empty() const { return levels.empty(); }
    [[nodiscard]] double binWidth() const;  // Hz
    [[nodiscard]] double frequencyOf(std::size_t bin) const;
    [[nodiscard]] double levelAt(double frequency) const;  // the nearest bin's level
    [[nodiscard]] double peakLevel() const;
};

enum class AnalysisStatus { done, cancelled, unreadable, unsupported };

struct Analysis {
    AnalysisStatus status = AnalysisStatus::done;
    Spectrum spectrum;  // empty unless done
};

struct AnalysisOptions {
    std::size_t fftSize = kLongTermPoints;  // 4096 or 8192
    unsigned threads = 0;                   // 0: one per core, at most 8
};

// The long-term average spectrum of the file's sample data, on the calling thread.
[[nodiscard]] Analysis longTermSpectrum(const SampleData &data, std::stop_token stop = {},
                                        const AnalysisOptions &options = {});

// The spectrum of one block of interleaved samples (about 100 ms of the
// sound being played), for live listening; cheap enough for the
// user-interface thread. Empty for channels other than 1 or 2 or a rate of 0
// or less.
[[nodiscard]] Spectrum shortTermSpectrum(std::span<const std::int16_t> interleaved, int channels,
                                         std::int32_t sampleRate, std::size_t fftSize = kShortTermPoints);

// Runs longTermSpectrum on a worker thread of its own. start() stops the
// analysis under way (waiting the few milliseconds until it sees the stop)
// and begins a new one; only the latest one's result is ever taken.
class Analyser {
public:
    // Told on the worker thread when the latest analysis has a result to
    // take; must not call back into the analyser from there.
    using Ready = std::function<void()>;
    // What the worker runs; null: longTermSpectrum with the options. Tests
    // put a gate in front of it to hold an analysis under way.
    using Analyse = std::function<Analysis(const SampleData &, std::stop_token)>;

    explicit Analyser(Ready ready = {}, AnalysisOptions options = {}, Analyse analyse = {});

    void start(const SampleData &data);
    void cancel();
    // The latest analysis's result, once; nothing while it runs or after it was cancelled.
    [[nodiscard]] std::optional<Analysis> takeResult();

private:
    AnalysisOptions options_;
    Analyse analyse_;
    LatestJob<Analysis> job_;  // last: its worker is joined before the rest goes
};

}  // namespace velmora::spectrum
