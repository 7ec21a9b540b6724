// SPDX-License-Identifier: GPL-3.0-or-later
#include "widerun.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>

#include "files/wavheader.h"
#include "filterkernel.h"
#include "fpenv.h"
#include "widekernel.h"

namespace velmora::batch {

namespace {

// The values of a block, whatever the channels: a few large reads and writes
// (256 KB of stereo floats), three blocks in hand at a time.
constexpr std::size_t kBlockValues = 65536;

SampleFormat sampleFormatOf(OutputBits bits, const SampleFormat &input) {
    switch (bits) {
        case OutputBits::sixteen:
            return {16, false};
        case OutputBits::twentyFour:
            return {24, false};
        case OutputBits::thirtyTwo:
            return {32, false};
        case OutputBits::thirtyTwoFloat:
            return {32, true};
        case OutputBits::asInput:
            break;
    }
    return input;
}

// The bits a sample's whole-number value counts at: an integer's own width,
// and 16 for floats, whose x is the value times 32768.
int scaleOf(const SampleFormat &f) {
    return f.floating ? 16 : f.bits;
}

// One block's samples, interleaved, in the vector of the format that the
// next section (or the writer) takes: whole numbers for integers, floats as
// a 32-bit float file holds them, doubles for 64-bit ones.
struct Block {
    std::size_t frames = 0;  // what it holds at most
    std::vector<std::int32_t> integers;
    std::vector<float> singles;
    std::vector<double> values;
};

enum class Kind { integers, singles, values };

Kind kindOf(const SampleFormat &f) {
    if (!f.floating) return Kind::integers;
    return f.bits == 32 ? Kind::singles : Kind::values;
}

// The samples of `kind` in `block`, from `at` on: what `use` is handed.
template <typename Use>
auto withSamples(Block &block, Kind kind, std::size_t at, Use use) {
    switch (kind) {
        case Kind::integers:
            return use(block.integers.data() + at);
        case Kind::singles:
            return use(block.singles.data() + at);
        case Kind::values:
            break;
    }
    return use(block.values.data() + at);
}

// How a section whose inputs count at `fromScale` stores its outputs.
tessaro12::WideStore storeOf(const SampleFormat &output, int fromScale) {
    using tessaro12::WideSampleKind;
    const int shift = scaleOf(output) - fromScale;
    if (output.floating)
        return {
            output.bits == 64 ? WideSampleKind::doubleValue : WideSampleKind::floatValue, output.bits, shift};
    return {output.bits == 16 ? WideSampleKind::sixteenBit : WideSampleKind::saturated, output.bits, shift};
}

// The chain of one output: the sections' states, channel by channel. The
// first section takes the input's samples, every later one the output
// samples of the one before, stored as the output's format stores them.
class Chain {
public:
    Chain(const std::vector<tessaro12::Section> &sections, int channels, const SampleFormat &input,
          const SampleFormat &output)
        : sections_(sections),
          channels_(static_cast<std::size_t>(channels)),
          input_(input),
          output_(output),
          states_(sections.size() * channels_) {}

    // Runs every section over `frames` frames of `block`; the outputs end in
    // block.values for a float output, block.integers otherwise. Only the
    // last section's outputs count as out of range.
    void run(Block &block, std::size_t frames) {
        std::uint64_t outOfRange = 0;
        for (std::size_t k = 0; k < sections_.size(); ++k) {
            const SampleFormat &from = k == 0 ? input_ : output_;
            const tessaro12::WideStore how = storeOf(output_, scaleOf(from));
            outOfRange = 0;
            // Two channels at a time, as the 16-bit run takes stereo.
            for (std::size_t ch = 0; ch < channels_; ch += 2) {
                const tessaro12::WideBlock part{frames, channels_, std::min<std::size_t>(2, channels_ - ch)};
                outOfRange +=
                    filterChannels(block, from, ch, part, sections_[k], &states_[k * channels_ + ch], how);
            }
        }
        outOfRange_ += outOfRange;
    }

    [[nodiscard]] std::uint64_t samplesOutOfRange() const { return outOfRange_; }

private:
    std::uint64_t filterChannels(Block &block, const SampleFormat &from, std::size_t ch,
                                 const tessaro12::WideBlock &part, const tessaro12::Section &c,
                                 tessaro12::WideState *states, const tessaro12::WideStore &how) const {
        return withSamples(block, kindOf(from), ch, [&](const auto *in) {
            return withSamples(block, kindOf(output_), ch, [&](auto *out) {
                return tessaro12::filterWideStored(in, out, part, c, states, how);
            });
        });
    }

    const std::vector<tessaro12::Section> &sections_;
    std::size_t channels_;
    SampleFormat input_, output_;
    std::vector<tessaro12::WideState> states_;
    std::uint64_t outOfRange_ = 0;
};

std::uint64_t frameBytesOf(const SoundFormat &f) {
    return static_cast<std::uint64_t>(f.channels) * static_cast<std::uint64_t>(f.sample.bits / 8);
}

// The largest magnitude among `count` values, or `start`: several maxima
// side by side, so that no comparison waits on the one before; a value that
// is not a number is passed over.
template <typename Value>
double largestMagnitude(const Value *values, std::size_t count, double start) {
    constexpr std::size_t kLanes = 4;
    const auto from = static_cast<Value>(start);  // a magnitude of these values, or 0
    Value largest[kLanes] = {from, from, from, from};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k) {
            const Value m = std::fabs(values[i + k]);
            largest[k] = m > largest[k] ? m : largest[k];
        }
    for (; i < count; ++i) largest[0] = std::fabs(values[i]) > largest[0] ? std::fabs(values[i]) : largest[0];
    return std::max({largest[0], largest[1], largest[2], largest[3]});
}
double largestMagnitude(const std::int32_t *values, std::size_t count, double start) {
    std::int32_t low = 0, high = 0;
    for (std::size_t i = 0; i < count; ++i) {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    return std::max(
        start,
        static_cast<double>(std::max(-static_cast<std::int64_t>(low), static_cast<std::int64_t>(high))));
}

// Whether no value is infinite or not a number: x - x is 0 for every
// other value, and not a number for those; the sums side by side.
template <typename Value>
bool allFinite(const Value *values, std::size_t count) {
    constexpr std::size_t kLanes = 4;
    Value sums[kLanes] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k) sums[k] += values[i + k] - values[i + k];
    for (; i < count; ++i) sums[0] += values[i] - values[i];
    return sums[0] + sums[1] + sums[2] + sums[3] == 0;
}

// A block for frames of `channels`, with the vectors of the kinds the input
// and the output take (the chain reads the one and writes the other).
Block blockFor(int channels, const SampleFormat &input, const SampleFormat &output) {
    Block block;
    block.frames = kBlockValues / static_cast<std::size_t>(channels);
    const std::size_t count = block.frames * static_cast<std::size_t>(channels);
    for (const Kind kind : {kindOf(input), kindOf(output)}) {
        if (kind == Kind::integers) block.integers.resize(count);
        if (kind == Kind::singles) block.singles.resize(count);
        if (kind == Kind::values) block.values.resize(count);
    }
    return block;
}

// The next block of the input, in the vector of its kind.
std::size_t readBlock(SoundReader &reader, Block &block) {
    return withSamples(block, kindOf(reader.format().sample), 0, [&](auto *samples) {
        return reader.read(samples, block.frames);
    });
}

bool writeBlock(SoundWriter &writer, Block &block, std::size_t frames, const SampleFormat &output) {
    return withSamples(
        block, kindOf(output), 0, [&](const auto *samples) { return writer.write(samples, frames); });
}

// A thread of its own for one kind of job (reading blocks, or writing
// them), one job in hand at a time: handed over, then waited for.
class JobThread {
public:
    explicit JobThread(std::function<void(Block &, std::size_t)> job)
        : job_(std::move(job)), thread_([this] { work(); }) {}
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;
    ~JobThread() {
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !busy_; });
            stop_ = true;
        }
        work_.notify_one();
        thread_.join();
    }

    // Waits for the job in hand, then hands this one over.
    void submit(Block &block, std::size_t frames) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !busy_; });
        block_ = &block;
        frames_ = frames;
        busy_ = true;
        work_.notify_one();
    }

    // Waits for the job in hand; what it did is seen after this returns.
    void wait() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !busy_; });
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return busy_ || stop_; });
            if (!busy_) return;
            lock.unlock();
            job_(*block_, frames_);
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    const std::function<void(Block &, std::size_t)> job_;
    std::mutex mutex_;
    std::condition_variable work_, idle_;
    Block *block_ = nullptr;
    std::size_t frames_ = 0;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

// What reading a block got: the frames (none at the end), and whether no
// value is infinite or not a number.
struct Read {
    std::size_t frames = 0;
    bool finite = true;
};

Read readInto(SoundReader &reader, Block &block) {
    const std::size_t frames = readBlock(reader, block);
    const std::size_t count = frames * static_cast<std::size_t>(reader.format().channels);
    return {frames, withSamples(block, kindOf(reader.format().sample), 0, [&](const auto *samples) {
                if constexpr (std::is_same_v<decltype(samples), const std::int32_t *>)
                    return true;
                else
                    return allFinite(samples, count);
            })};
}

// The largest magnitude of the first `frames` frames of `block`, or `peak`.
double peakOf(Block &block, std::size_t frames, int channels, const SampleFormat &output, double peak) {
    const std::size_t count = frames * static_cast<std::size_t>(channels);
    return withSamples(block, kindOf(output), 0, [&](const auto *samples) {
        return largestMagnitude(samples, count, peak);
    });
}

}  // namespace

bool takesTheWideRun(const std::filesystem::path &path) {
    const WaveHeaderResult r = readWaveHeader(path);
    const WaveHeader &h = r.header;
    if (r.accepted() && h.bitsPerSample == 16 && (h.channels == 1 || h.channels == 2)) return false;
    // A plain 16-bit WAV file of one or two channels that the run's own
    // reader refuses keeps that refusal.
    const std::optional<SoundFormat> f = probeSoundFormat(path);
    return f && !(f->container == Container::wav && !f->extensible && f->sample == SampleFormat{16, false} &&
                  f->channels <= 2);
}

std::uint64_t sampleBytesToDo(const std::filesystem::path &path) {
    if (takesTheWideRun(path)) {
        const std::optional<SoundFormat> f = probeSoundFormat(path);
        if (!f) return 0;
        return static_cast<std::uint64_t>(std::max<std::int64_t>(f->frames, 0)) * frameBytesOf(*f);
    }
    const WaveHeaderResult r = readWaveHeader(path);
    return r.accepted() ? static_cast<std::uint64_t>(r.header.dataLength) : 0;
}

void followOnTheBar(SoundReader &reader, FileProgress &progress) {
    const std::uint64_t frameBytes = frameBytesOf(reader.format());
    reader.onRead([&progress, frameBytes](std::int64_t frames) {
        progress.creditTo(static_cast<std::uint64_t>(frames) * frameBytes);
    });
}

std::optional<SampleFormat> outputSampleFormat(const SoundFormat &input, OutputBits bits, std::string &why) {
    const SampleFormat out = sampleFormatOf(bits, input.sample);
    if (input.container == Container::flac && (out.floating || out.bits > 24)) {
        why = "FLAC holds 16 or 24-bit samples; --bits 32 and 32f need a WAV input";
        return std::nullopt;
    }
    return out;
}

WideOutcome filterWhole(SoundReader &reader, SoundWriter *writer, const SoundFormat &output,
                        const std::vector<tessaro12::Section> &sections) {
    WideOutcome outcome;
    const SoundFormat &in = reader.format();
    // The run's environment: nearest even, no traps; the conversions rely on it.
    tessaro12::resetFloatingPoint();
    Chain chain(sections, in.channels, in.sample, output.sample);
    // Three blocks: one filtered while the one before is written and the one
    // after read, each on a thread of its own, so that the reading, the
    // filtering and the writing of a file overlap.
    Block blocks[3] = {blockFor(in.channels, in.sample, output.sample),
                       blockFor(in.channels, in.sample, output.sample),
                       blockFor(in.channels, in.sample, output.sample)};
    Read read;
    bool writeFailed = false;
    double peak = 0;
    JobThread reading([&](Block &block, std::size_t) { read = readInto(reader, block); });
    // After a failed write nothing more is written: the run stops.
    JobThread writing([&](Block &block, std::size_t frames) {
        peak = peakOf(block, frames, in.channels, output.sample, peak);
        if (writer && !writeFailed) writeFailed = !writeBlock(*writer, block, frames, output.sample);
    });
    reading.submit(blocks[0], 0);
    reading.wait();
    Read current = read;
    if (current.frames != 0) reading.submit(blocks[1], 0);
    std::int64_t framesRead = 0;
    for (std::size_t at = 0; current.frames != 0; at = (at + 1) % 3) {
        if (!current.finite) {
            outcome.refusal =
                "the file holds samples that are not numbers or are infinite; the run would write noise";
            return outcome;
        }
        framesRead += static_cast<std::int64_t>(current.frames);
        chain.run(blocks[at], current.frames);
        writing.wait();  // the block before, which is read into next
        if (writeFailed) break;
        writing.submit(blocks[at], current.frames);
        reading.wait();
        current = read;
        if (current.frames != 0) reading.submit(blocks[(at + 2) % 3], 0);
    }
    writing.wait();
    if (writeFailed) {
        outcome.failure = writer->reason();
        return outcome;
    }
    if (framesRead < in.frames) {
        outcome.refusal = "the data ends early: " + std::to_string(in.frames - framesRead) + " of " +
                          std::to_string(in.frames) + " frames are missing";
        return outcome;
    }
    outcome.samplesOutOfRange = chain.samplesOutOfRange();
    outcome.peakOfFullScale = peak / (output.sample.floating ? 1.0 : std::ldexp(1.0, output.sample.bits - 1));
    outcome.written = true;
    return outcome;
}

namespace {

// Samples out of range at `level`; nothing when the file cannot be run through.
std::optional<std::uint64_t> outOfRangeAt(const std::filesystem::path &input, const SoundFormat &output,
                                          const tessaro12::Section &c, std::int16_t level, std::string &why) {
    std::optional<SoundReader> reader = SoundReader::open(input, why);
    if (!reader) return std::nullopt;
    const std::vector<tessaro12::Section> sections{
        tessaro12::scaledSection(c.b0, c.b1, c.b2, c.a1, c.a2, level)};
    const WideOutcome outcome = filterWhole(*reader, nullptr, output, sections);
    if (!outcome.written) {
        why = outcome.refusal.empty() ? outcome.failure : outcome.refusal;
        return std::nullopt;
    }
    return outcome.samplesOutOfRange;
}

}  // namespace

std::optional<std::int16_t> wideLevelWithoutClipping(const std::filesystem::path &input,
                                                     const SoundFormat &output, const tessaro12::Section &c,
                                                     std::int16_t requested, std::string &why) {
    const auto clean = [&](std::int16_t level) -> std::optional<bool> {
        const std::optional<std::uint64_t> n = outOfRangeAt(input, output, c, level, why);
        if (!n) return std::nullopt;
        return *n == 0;
    };
    const std::optional<bool> atRequested = clean(requested);
    if (!atRequested) return std::nullopt;
    if (*atRequested) return requested;
    const std::optional<bool> atZero = clean(0);
    if (!atZero) return std::nullopt;
    if (!*atZero) {
        why = "clips even at level 0";
        return std::nullopt;
    }
    // low never clips, high does.
    std::int16_t low = 0, high = requested;
    while (high - low > 1) {
        const auto middle = static_cast<std::int16_t>((low + high) / 2);
        const std::optional<bool> atMiddle = clean(middle);
        if (!atMiddle) return std::nullopt;
        (*atMiddle ? low : high) = middle;
    }
    return low;
}

}  // namespace velmora::batch
