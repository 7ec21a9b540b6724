// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/frequencylevels.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>

#include <fftw3.h>

#include "basics/fullscale.h"
#include "files/fileio.h"

namespace velmora::spectrum {
namespace {

// Windows a thread reads from the file at a time.
constexpr std::size_t kWindowsPerRead = 32;
// Fewer windows than this per thread cost more in start-up than they save.
constexpr std::size_t kWindowsPerThread = 64;
constexpr unsigned kMostThreads = 8;

bool supportedSize(std::size_t n) {
    return n == 4096 || n == 8192;
}

// One real-to-complex plan per size, made once: planning in FFTW is not
// thread-safe, running a plan on other arrays (fftw_execute_dft_r2c) is.
// The plans live as long as the process: an analysis still running while
// the process exits must not find them destroyed under it.
class PlanCache {
public:
    PlanCache() = default;
    PlanCache(const PlanCache &) = delete;
    PlanCache &operator=(const PlanCache &) = delete;

    fftw_plan planFor(std::size_t n) {
        const std::lock_guard lock(mutex_);
        auto found = plans_.find(n);
        if (found != plans_.end()) return found->second;
        double *in = fftw_alloc_real(n);
        fftw_complex *out = fftw_alloc_complex(n / 2 + 1);
        const fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
        fftw_free(in);
        fftw_free(out);
        plans_.emplace(n, plan);
        return plan;
    }

private:
    std::mutex mutex_;
    std::map<std::size_t, fftw_plan> plans_;
};

fftw_plan planFor(std::size_t n) {
    static PlanCache &cache = *new PlanCache;  // never destroyed, see above
    return cache.planFor(n);
}

struct FftwFree {
    void operator()(void *p) const { fftw_free(p); }
};

// The periodic Hann window of `length` points, which overlapped by half sums
// to a constant.
std::vector<double> hannWindow(std::size_t length) {
    std::vector<double> w(length);
    const double step = 2.0 * std::numbers::pi / static_cast<double>(length);
    for (std::size_t n = 0; n < length; ++n) w[n] = 0.5 - 0.5 * std::cos(step * static_cast<double>(n));
    return w;
}

// The power of windowed, transformed stretches of samples, summed over the
// windows and channels: one per thread.
class WelchSum {
public:
    WelchSum(std::size_t fftSize, std::size_t windowLength)
        : fftSize_(fftSize),
          window_(hannWindow(windowLength)),
          plan_(planFor(fftSize)),
          in_(fftw_alloc_real(fftSize)),
          out_(fftw_alloc_complex(fftSize / 2 + 1)),
          power_(fftSize / 2 + 1, 0.0) {
        std::fill(in_.get(), in_.get() + fftSize, 0.0);
    }

    // One window of interleaved frames, each channel transformed on its own.
    void addWindow(const std::int16_t *frames, int channels) {
        const std::size_t step = static_cast<std::size_t>(channels);
        for (std::size_t c = 0; c < step; ++c) {
            const std::int16_t *x = frames + c;
            for (std::size_t n = 0; n < window_.size(); ++n) in_.get()[n] = window_[n] * x[n * step];
            fftw_execute_dft_r2c(plan_, in_.get(), out_.get());
            const fftw_complex *X = out_.get();
            for (std::size_t k = 0; k < power_.size(); ++k)
                power_[k] += X[k][0] * X[k][0] + X[k][1] * X[k][1];
            ++transforms_;
        }
    }

    void add(const WelchSum &other) {
        for (std::size_t k = 0; k < power_.size(); ++k) power_[k] += other.power_[k];
        transforms_ += other.transforms_;
    }

    Spectrum levels(std::int32_t sampleRate) const;

private:
    std::size_t fftSize_;
    std::vector<double> window_;
    fftw_plan plan_;
    std::unique_ptr<double[], FftwFree> in_;
    std::unique_ptr<fftw_complex[], FftwFree> out_;
    std::vector<double> power_;
    std::size_t transforms_ = 0;
};

double decibels(double power) {
    if (!(power > 0.0)) return kSilenceDb;
    return std::max(10.0 * std::log10(power), kSilenceDb);
}

Spectrum WelchSum::levels(std::int32_t sampleRate) const {
    Spectrum s{sampleRate, fftSize_, std::vector<double>(power_.size(), kSilenceDb)};
    if (transforms_ == 0) return s;
    double sum = 0.0, sumOfSquares = 0.0;
    for (double w : window_) {
        sum += w;
        sumOfSquares += w * w;
    }
    // Window gain: a sine of amplitude A in bin k gives |X_k| = A * sum / 2 (in
    // full-scale units), so 4 / sum^2 makes its power A^2.
    const double sineScale = 4.0 / (sum * sum) / (kFullScale * kFullScale) / static_cast<double>(transforms_);
    // A sine's power spreads over the window's noise bandwidth (1.5 bins for
    // a full Hann window); its main lobe spans 2 bins each side.
    const double noiseBandwidth = static_cast<double>(fftSize_) * sumOfSquares / (sum * sum);
    const auto halfBand = static_cast<std::ptrdiff_t>(
        std::ceil(2.0 * static_cast<double>(fftSize_) / static_cast<double>(window_.size())));
    const auto bins = static_cast<std::ptrdiff_t>(power_.size());
    for (std::ptrdiff_t k = 0; k < bins; ++k) {
        double band = 0.0;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, k - halfBand);
             j <= std::min(bins - 1, k + halfBand);
             ++j)
            band += power_[static_cast<std::size_t>(j)];
        s.levels[static_cast<std::size_t>(k)] = decibels(band * sineScale / noiseBandwidth);
    }
    return s;
}

// How a stretch of frames divides into half-overlapping windows.
struct WindowPlan {
    std::size_t length = 0;  // frames of each window
    std::size_t hop = 0;
    std::size_t count = 0;
};

WindowPlan windowPlan(std::size_t frames, std::size_t fftSize) {
    if (frames == 0) return {fftSize, fftSize / 2, 0};
    if (frames < fftSize) return {frames, frames, 1};
    return {fftSize, fftSize / 2, 1 + (frames - fftSize) / (fftSize / 2)};
}

bool validFormat(int channels, std::int32_t sampleRate) {
    return (channels == 1 || channels == 2) && sampleRate > 0;
}

// One thread's share: windows [first, last) of the file, read a few at a
// time, filtered through `section` when it is equalised.
struct FileShare {
    int fd;
    std::int64_t dataOffset;
    int channels;
    WindowPlan plan;
    std::size_t first, last;
    audition::Settings section;
    std::size_t preRoll;  // frames filtered ahead of each read, from rest
};

enum class ShareResult { done, stopped, unreadable };

// How far ahead of a stretch a state started at rest must begin for the
// filtered samples to be those of the whole run: well within a thousandth
// of an LSB, or two seconds for a section that rings on longer.
std::size_t preRollFrames(const audition::Settings &section, std::int32_t sampleRate) {
    if (!section.equalised) return 0;
    const std::int64_t settle = audition::SectionFilter::from(section).settleFrames(1e-3);
    return static_cast<std::size_t>(
        std::min<std::int64_t>(settle, 2 * static_cast<std::int64_t>(sampleRate)));
}

ShareResult analyseShare(const FileShare &share, WelchSum &sum, const std::stop_token &stop) {
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(share.channels);
    const auto channels = static_cast<std::size_t>(share.channels);
    std::vector<std::int16_t> samples;
    for (std::size_t w = share.first; w < share.last; w += kWindowsPerRead) {
        const std::size_t windows = std::min(kWindowsPerRead, share.last - w);
        const std::size_t frames = (windows - 1) * share.plan.hop + share.plan.length;
        const std::size_t firstFrame = w * share.plan.hop;
        // From the start of the file itself where it lies within the pre-roll: exact.
        const std::size_t ahead = std::min(firstFrame, share.preRoll);
        samples.resize((ahead + frames) * channels);
        const auto at = share.dataOffset + static_cast<std::int64_t>((firstFrame - ahead) * frameBytes);
        // The samples are little-endian, as the machine's own integers are.
        if (!readFullyAt(share.fd, samples.data(), (ahead + frames) * frameBytes, at))
            return ShareResult::unreadable;
        if (share.section.equalised) {
            audition::SectionFilter filter = audition::SectionFilter::from(share.section);
            filter.run(samples.data(), ahead + frames, share.channels);
        }
        const std::int16_t *first = samples.data() + ahead * channels;
        for (std::size_t i = 0; i < windows; ++i) {
            if (stop.stop_requested()) return ShareResult::stopped;
            sum.addWindow(first + i * share.plan.hop * channels, share.channels);
        }
    }
    return ShareResult::done;
}

unsigned threadsFor(const WindowPlan &plan, unsigned asked) {
    unsigned threads =
        asked != 0 ? asked : std::min(std::max(std::thread::hardware_concurrency(), 1U), kMostThreads);
    const std::size_t useful = std::max<std::size_t>(plan.count / kWindowsPerThread, 1);
    return static_cast<unsigned>(std::min<std::size_t>(threads, useful));
}

}  // namespace

double Spectrum::binWidth() const {
    return fftSize == 0 ? 0.0 : static_cast<double>(sampleRate) / static_cast<double>(fftSize);
}

double Spectrum::frequencyOf(std::size_t bin) const {
    return binWidth() * static_cast<double>(bin);
}

double Spectrum::levelAt(double frequency) const {
    if (levels.empty() || !(binWidth() > 0.0)) return kSilenceDb;
    const double bin = std::round(frequency / binWidth());
    if (!(bin >= 0.0)) return levels.front();
    if (bin >= static_cast<double>(levels.size() - 1)) return levels.back();
    return levels[static_cast<std::size_t>(bin)];
}

double Spectrum::peakLevel() const {
    return levels.empty() ? kSilenceDb : *std::max_element(levels.begin(), levels.end());
}

Analysis longTermSpectrum(const SampleData &data, std::stop_token stop, const AnalysisOptions &options) {
    if (!validFormat(data.channels, data.sampleRate) || !supportedSize(options.fftSize) ||
        data.dataOffset < 0 || data.dataLength < 0)
        return {AnalysisStatus::unsupported, {}};
    const ReadOnlyFile file(data.path);
    struct stat info {};
    if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0) return {AnalysisStatus::unreadable, {}};
    const std::int64_t present =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(info.st_size) - data.dataOffset);
    const std::int64_t frameBytes = 2 * data.channels;
    const auto frames = static_cast<std::size_t>(std::min(data.dataLength, present) / frameBytes);

    const WindowPlan plan = windowPlan(frames, options.fftSize);
    const unsigned threads = threadsFor(plan, options.threads);
    std::vector<WelchSum> sums;
    sums.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) sums.emplace_back(options.fftSize, plan.length);
    std::vector<ShareResult> results(threads, ShareResult::done);
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 0; t < threads; ++t) {
            const FileShare share{file.fd(),
                                  data.dataOffset,
                                  data.channels,
                                  plan,
                                  plan.count * t / threads,
                                  plan.count * (t + 1) / threads,
                                  data.section,
                                  preRollFrames(data.section, data.sampleRate)};
            workers.emplace_back([&, share, t] { results[t] = analyseShare(share, sums[t], stop); });
        }
    }  // joined here
    for (ShareResult r : results) {
        if (r == ShareResult::unreadable) return {AnalysisStatus::unreadable, {}};
        if (r == ShareResult::stopped) return {AnalysisStatus::cancelled, {}};
    }
    if (stop.stop_requested()) return {AnalysisStatus::cancelled, {}};
    for (unsigned t = 1; t < threads; ++t) sums[0].add(sums[t]);
    return {AnalysisStatus::done, sums[0].levels(data.sampleRate)};
}

Spectrum shortTermSpectrum(std::span<const std::int16_t> interleaved, int channels, std::int32_t sampleRate,
                           std::size_t fftSize) {
    if (!validFormat(channels, sampleRate) || !supportedSize(fftSize)) return {};
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    const WindowPlan plan = windowPlan(frames, fftSize);
    WelchSum sum(fftSize, plan.length);
    for (std::size_t w = 0; w < plan.count; ++w)
        sum.addWindow(interleaved.data() + w * plan.hop * static_cast<std::size_t>(channels), channels);
    return sum.levels(sampleRate);
}

Analyser::Analyser(Ready ready, AnalysisOptions options, Analyse analyse)
    : options_(options), analyse_(std::move(analyse)), job_(std::move(ready)) {}

void Analyser::start(const SampleData &data) {
    job_.start([this, data](std::stop_token stop) -> std::optional<Analysis> {
        Analysis analysis = analyse_ ? analyse_(data, stop) : longTermSpectrum(data, stop, options_);
        if (analysis.status == AnalysisStatus::cancelled) return std::nullopt;
        return analysis;
    });
}

void Analyser::cancel() {
    job_.cancel();
}

std::optional<Analysis> Analyser::takeResult() {
    return job_.take();
}

}  // namespace velmora::spectrum
