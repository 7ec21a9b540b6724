// SPDX-License-Identifier: GPL-3.0-or-later
// The file run shared by the mono and the stereo filter: blocks read,
// filtered in place and appended, with the progress strip before each block.
#include "tessaro12.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfenv>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "filterkernel.h"
#include "fpenv.h"

static_assert(std::endian::native == std::endian::little, "samples are filtered in place as read");

namespace tessaro12 {
namespace {

constexpr std::size_t kBlockBytes = 16384;
constexpr std::size_t kBlockValues = kBlockBytes / sizeof(int16_t);
constexpr uint16_t kFileWorkFailed = TESSARO12_FLAG_FILE_WORK;
constexpr int kStripWidth = 133;
constexpr int kStripBottom = 17;

// The strip's arithmetic runs even without a surface: its flags belong to the
// run either way. The surface's own floating-point work does not.
void drawProgress(GdiDC *hdc, int32_t k, int32_t N) {
    const double step = static_cast<double>(kStripWidth) / N;
    const auto right = static_cast<int16_t>(static_cast<int>(k * step + 1.0));
    asm volatile("" : : "r"(right));
    if (hdc == nullptr) return;
    std::fenv_t runEnvironment;
    std::fegetenv(&runEnvironment);
    hdc->ops->rectangle(hdc, -1, -1, right, kStripBottom);
    std::fesetenv(&runEnvironment);
}

// Reads until want bytes, the end of the file or an error; returns the count.
std::size_t readFully(int fd, void *buffer, std::size_t want) {
    auto *bytes = static_cast<char *>(buffer);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, bytes + got, want - got);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return got;
}

bool writeFully(int fd, const void *buffer, std::size_t size) {
    const auto *bytes = static_cast<const char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// A regular file opened for reading, or -1. Opened without waiting, so that
// a FIFO in the file's place cannot hold the run; it and a device are refused.
int openRegularInput(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens the input at the range and the output for appending; nothing is
// created or changed unless both succeed.
bool openFiles(const char *inputPath, const char *outputPath, int32_t offset, int &input, int &output) {
    input = openRegularInput(inputPath);
    if (input < 0) return false;
    if (::lseek(input, offset, SEEK_SET) != static_cast<off_t>(offset)) {
        ::close(input);
        return false;
    }
    output = ::open(outputPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (output < 0) {
        ::close(input);
        return false;
    }
    return true;
}

// Does the file transfers on a thread of its own, so that writing one batch
// of blocks and reading the one after next overlap the filtering of the
// batch in between. One job is in hand at a time: append a filtered buffer,
// then refill the same buffer from the input.
class TransferThread {
public:
    TransferThread(int input, int output) : input_(input), output_(output), thread_([this] { work(); }) {}
    TransferThread(const TransferThread &) = delete;
    TransferThread &operator=(const TransferThread &) = delete;
    ~TransferThread() { finish(); }

    // Waits for the job before, then hands this one over: write `writeBytes`
    // from `buffer` (none at the start), then read `readBytes` into it (none
    // at the end). False once a write has failed.
    bool submit(char *buffer, std::size_t writeBytes, std::size_t readBytes) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !busy_; });
        if (writeFailed_) return false;
        job_ = {buffer, writeBytes, readBytes};
        busy_ = true;
        work_.notify_one();
        return true;
    }

    // Waits for the job in hand; the bytes its read got.
    std::size_t wait() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !busy_; });
        return got_;
    }

    // Waits for the last job and stops; false when any write failed.
    bool finish() {
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !busy_; });
            stop_ = true;
            work_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
        return !writeFailed_;
    }

private:
    struct Job {
        char *buffer = nullptr;
        std::size_t writeBytes = 0, readBytes = 0;
    };

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return busy_ || stop_; });
            if (!busy_) return;
            const Job job = job_;
            lock.unlock();
            const bool written = writeFully(output_, job.buffer, job.writeBytes);
            // After a failed write nothing more is read: the run stops.
            const std::size_t got = written && inputLeft_ ? readFully(input_, job.buffer, job.readBytes) : 0;
            lock.lock();
            if (!written) writeFailed_ = true;
            if (got < job.readBytes) inputLeft_ = false;
            got_ = got;
            busy_ = false;
            idle_.notify_one();
        }
    }

    const int input_, output_;
    std::mutex mutex_;
    std::condition_variable work_, idle_;
    Job job_;
    std::size_t got_ = 0;
    bool busy_ = false, stop_ = false, writeFailed_ = false, inputLeft_ = true;
    std::thread thread_;
};

// Blocks are read and written several at a time, alternating between two
// fixed buffers whatever the length of the data.
constexpr int32_t kBlocksPerTransfer = 16;
constexpr std::size_t kTransferValues = kBlockValues * kBlocksPerTransfer;

// The blocks of a run's range and the batches they are transferred in; the
// last block may be short, with an odd last byte.
class BlockPlan {
public:
    explicit BlockPlan(int32_t length)
        : rem_(length % static_cast<int32_t>(kBlockBytes)),
          blocks_(length / static_cast<int32_t>(kBlockBytes) + (rem_ != 0 ? 1 : 0)),
          batches_((blocks_ + kBlocksPerTransfer - 1) / kBlocksPerTransfer) {}

    int32_t blocks() const { return blocks_; }
    int32_t batches() const { return batches_; }
    int32_t firstBlockOf(int32_t batch) const { return batch * kBlocksPerTransfer; }
    int32_t endBlockOf(int32_t batch) const {
        return std::min(blocks_, firstBlockOf(batch) + kBlocksPerTransfer);
    }

    std::size_t bytesOf(int32_t block) const {
        return (block == blocks_ - 1 && rem_ != 0) ? static_cast<std::size_t>(rem_) : kBlockBytes;
    }
    // Zero past the last batch.
    std::size_t bytesOfBatch(int32_t batch) const {
        std::size_t bytes = 0;
        for (int32_t k = firstBlockOf(batch); k < endBlockOf(batch); ++k) bytes += bytesOf(k);
        return bytes;
    }

private:
    int32_t rem_, blocks_, batches_;
};

// Filters the blocks of one batch in place, each after its progress strip;
// returns the values filtered (an odd last byte is dropped).
template <class FilterBlock>
std::size_t filterBatch(GdiDC *hdc, const BlockPlan &plan, int32_t batch, int16_t *values,
                        FilterBlock &filterBlock) {
    std::size_t done = 0;
    for (int32_t k = plan.firstBlockOf(batch); k < plan.endBlockOf(batch); ++k) {
        drawProgress(hdc, k, plan.blocks());
        const std::size_t count = plan.bytesOf(k) / 2;
        filterBlock(values + done, count);
        done += count;
    }
    return done;
}

template <class FilterBlock>
uint16_t runBlocks(GdiDC *hdc, const char *inputPath, const char *outputPath, int32_t length, int32_t offset,
                   FilterBlock filterBlock) {
    if (inputPath == nullptr || outputPath == nullptr || length < 0 || offset < 0) return kFileWorkFailed;
    int input = -1, output = -1;
    if (!openFiles(inputPath, outputPath, offset, input, output)) return kFileWorkFailed;
    ::posix_fadvise(input, offset, length, POSIX_FADV_SEQUENTIAL);

    // Without its buffers or its thread the run cannot start; nothing is appended.
    std::unique_ptr<int16_t[]> buffers(new (std::nothrow) int16_t[2 * kTransferValues]);
    std::optional<TransferThread> transfers;
    if (buffers) {
        try {
            transfers.emplace(input, output);
        } catch (const std::system_error &) {}
    }
    if (!transfers) {
        ::close(input);
        ::close(output);
        return kFileWorkFailed;
    }
    const auto bufferOf = [&](int32_t batch) {
        return buffers.get() + static_cast<std::size_t>(batch % 2) * kTransferValues;
    };
    const auto asBytes = [](int16_t *values) { return reinterpret_cast<char *>(values); };

    const BlockPlan plan(length);
    uint16_t fileWork = 0;
    resetFloatingPoint();
    transfers->submit(asBytes(bufferOf(0)), 0, plan.bytesOfBatch(0));
    std::size_t got = transfers->wait();
    if (plan.batches() > 1) transfers->submit(asBytes(bufferOf(1)), 0, plan.bytesOfBatch(1));
    for (int32_t batch = 0; batch < plan.batches(); ++batch) {
        int16_t *const values = bufferOf(batch);
        const std::size_t bytes = plan.bytesOfBatch(batch);
        if (got < bytes) {
            // What the input lacks counts as silence, never as earlier data.
            std::memset(asBytes(values) + got, 0, bytes - got);
            fileWork = kFileWorkFailed;
        }
        const std::size_t filtered = filterBatch(hdc, plan, batch, values, filterBlock);
        // The next batch has been read meanwhile; this one is appended while
        // the next is filtered, and its buffer refilled with the one after.
        if (batch + 1 < plan.batches()) got = transfers->wait();
        if (!transfers->submit(asBytes(values), filtered * sizeof(int16_t), plan.bytesOfBatch(batch + 2)))
            break;
    }
    if (!transfers->finish()) fileWork = kFileWorkFailed;
    ::close(input);
    if (::close(output) != 0) fileWork = kFileWorkFailed;
    return static_cast<uint16_t>(takeExceptionFlags() | fileWork);
}

// The values a run writes out of range, counted as it writes them. Where a
// piece of a block clips, the run's loop that keeps each unrounded output
// filters it and its -32768 values are judged by their outputs. Elsewhere the
// plain loop filters it (keeping the outputs costs a little), and the piece
// is filtered again, keeping them, only when it raised the invalid flag:
// clipping comes in bursts, so after a piece that clipped the next one is
// filtered keeping them at once. The invalid flag is cleared to tell the
// pieces apart, and given back to the run's result at the end.
class OutOfRangeCount {
public:
    // Not ready when the room for the outputs and the input cannot be had.
    OutOfRangeCount()
        : outputs_(new (std::nothrow) long double[kPiece]),
          rounded_(new (std::nothrow) int32_t[kPiece]),
          input_(new (std::nothrow) int16_t[kPiece]) {}
    [[nodiscard]] bool ready() const {
        return outputs_ != nullptr && rounded_ != nullptr && input_ != nullptr;
    }
    [[nodiscard]] uint64_t total() const { return total_; }
    // The run's result flags, with the invalid flag the count cleared.
    [[nodiscard]] uint16_t withInvalid(uint16_t flags) const {
        return invalid_ ? static_cast<uint16_t>(flags | TESSARO12_FLAG_INVALID) : flags;
    }

    // Filters a block in place piece by piece: `filter(piece, count)`,
    // `filterKeeping(piece, count, outputs)` and `filterRounding(piece, count,
    // rounded)` carry the state on, `save()` gives it and `restore(saved)`
    // sets it back.
    template <class Filter, class FilterKeeping, class FilterRounding, class Save, class Restore>
    void filter(int16_t *block, std::size_t count, Filter &&filter, FilterKeeping &&filterKeeping,
                FilterRounding &&filterRounding, Save &&save, Restore &&restore) {
        for (std::size_t at = 0; at < count; at += kPiece) {
            int16_t *const piece = block + at;
            const std::size_t n = std::min(kPiece, count - at);
            if (!clipping_) {
                std::memcpy(input_.get(), piece, n * sizeof(int16_t));
                const auto before = save();
                filter(piece, n);
                if (!takeInvalid()) continue;
                std::memcpy(piece, input_.get(), n * sizeof(int16_t));
                restore(before);
            }
            // Once the run has raised inexact, the cheaper rounded store cannot add it.
            const bool inexactRaised = std::fetestexcept(FE_INEXACT) != 0;
            uint64_t clipped = 0;
            if (inexactRaised) {
                filterRounding(piece, n, rounded_.get());
                clipped = outOfRangeIn(rounded_.get(), n);
            } else {
                filterKeeping(piece, n, outputs_.get());
                clipped = outOfRangeIn(piece, n);
            }
            total_ += clipped;
            clipping_ = clipped > 0;
            // Down again before the plain loop takes the next piece.
            if (clipping_)
                invalid_ = true;
            else
                (void)takeInvalid();
        }
    }

private:
    // Values per piece: even, so that a stereo piece holds whole frames;
    // small enough for the outputs to stay in the first-level cache.
    static constexpr std::size_t kPiece = 1024;

    // Whether the invalid flag is up; it is cleared, and remembered for the result.
    bool takeInvalid() {
        if (std::fetestexcept(FE_INVALID) == 0) return false;
        std::feclearexcept(FE_INVALID);
        invalid_ = true;
        return true;
    }

    // Groups of values looked through at once for a -32768; no branch
    // inside a group that holds one, where a clip and its neighbours alternate.
    static constexpr std::size_t kGroup = 16;
    static uint64_t outOfRangeIn(const int32_t *rounded, std::size_t count) {
        uint64_t clipped = 0;
        for (std::size_t i = 0; i < count; ++i)
            clipped += static_cast<uint64_t>(rounded[i] < INT16_MIN || rounded[i] > INT16_MAX);
        return clipped;
    }
    uint64_t outOfRangeIn(const int16_t *written, std::size_t count) const {
        uint64_t clipped = 0;
        for (std::size_t group = 0; group < count; group += kGroup) {
            const std::size_t end = std::min(count, group + kGroup);
            bool lowest = false;
            for (std::size_t i = group; i < end; ++i) lowest |= written[i] == INT16_MIN;
            if (!lowest) continue;
            for (std::size_t i = group; i < end; ++i)
                clipped += static_cast<uint64_t>(written[i] == INT16_MIN) & writtenOutOfRange(outputs_[i]);
        }
        return clipped;
    }

    std::unique_ptr<long double[]> outputs_;
    std::unique_ptr<int32_t[]> rounded_;
    std::unique_ptr<int16_t[]> input_;
    uint64_t total_ = 0;
    bool clipping_ = false;  // the piece before clipped
    bool invalid_ = false;
};

// The largest magnitude among the values a run writes, looked through as
// each block is written, while it is still in the cache. Once a -32768 is
// written the peak is full scale, and nothing more need be looked at.
class WrittenPeak {
public:
    void add(const int16_t *values, std::size_t count) {
        if (lowest_ == INT16_MIN) return;
        int16_t highest = highest_, lowest = lowest_;
        for (std::size_t i = 0; i < count; ++i) {
            highest = std::max(highest, values[i]);
            lowest = std::min(lowest, values[i]);
        }
        highest_ = highest;
        lowest_ = lowest;
    }
    [[nodiscard]] uint32_t peak() const {
        return static_cast<uint32_t>(std::max<int>(highest_, -static_cast<int>(lowest_)));
    }

private:
    int16_t highest_ = 0, lowest_ = 0;
};

// What a caller asked to know of the values a run writes; null: not asked.
struct WrittenMeasures {
    uint64_t *outOfRange = nullptr;
    uint32_t *peak = nullptr;
    [[nodiscard]] bool asked() const { return outOfRange != nullptr || peak != nullptr; }
};

template <class Filter, class FilterKeeping, class FilterRounding, class Save, class Restore>
uint16_t filterFile(GdiDC *hdc, const char *input, const char *output, int32_t length, int32_t offset,
                    Filter &&filter, FilterKeeping &&filterKeeping, FilterRounding &&filterRounding,
                    Save &&save, Restore &&restore, WrittenMeasures measures) {
    if (!measures.asked()) return runBlocks(hdc, input, output, length, offset, filter);
    if (measures.outOfRange != nullptr) *measures.outOfRange = 0;
    if (measures.peak != nullptr) *measures.peak = 0;
    OutOfRangeCount counted;
    if (measures.outOfRange != nullptr && !counted.ready()) return kFileWorkFailed;
    WrittenPeak written;
    uint16_t flags = runBlocks(hdc, input, output, length, offset, [&](int16_t *block, std::size_t count) {
        if (measures.outOfRange != nullptr)
            counted.filter(block, count, filter, filterKeeping, filterRounding, save, restore);
        else
            filter(block, count);
        if (measures.peak != nullptr) written.add(block, count);
    });
    if (measures.outOfRange != nullptr) {
        *measures.outOfRange = counted.total();
        flags = counted.withInvalid(flags);
    }
    if (measures.peak != nullptr) *measures.peak = written.peak();
    return flags;
}

uint16_t filterMonoFile(GdiDC *hdc, const char *input, const char *output, int32_t length, int32_t offset,
                        const Section &section, WrittenMeasures measures) {
    SectionState state;
    return filterFile(
        hdc,
        input,
        output,
        length,
        offset,
        [&](int16_t *values, std::size_t count) { filterMono(values, count, section, state); },
        [&](int16_t *values, std::size_t count, long double *outputs) {
            filterMonoKeepingOutputs(values, count, section, state, outputs);
        },
        [&](int16_t *values, std::size_t count, int32_t *rounded) {
            filterMonoKeepingRounded(values, count, section, state, rounded);
        },
        [&] { return state; },
        [&](const SectionState &saved) { state = saved; },
        measures);
}

uint16_t filterStereoFile(GdiDC *hdc, const char *input, const char *output, int32_t length, int32_t offset,
                          const Section &left, const Section &right, WrittenMeasures measures) {
    SectionState leftState, rightState;
    return filterFile(
        hdc,
        input,
        output,
        length,
        offset,
        [&](int16_t *values, std::size_t count) {
            filterStereo(values, count, left, leftState, right, rightState);
        },
        [&](int16_t *values, std::size_t count, long double *outputs) {
            filterStereoKeepingOutputs(values, count, left, leftState, right, rightState, outputs);
        },
        [&](int16_t *values, std::size_t count, int32_t *rounded) {
            filterStereoKeepingRounded(values, count, left, leftState, right, rightState, rounded);
        },
        [&] { return std::pair(leftState, rightState); },
        [&](const std::pair<SectionState, SectionState> &saved) { std::tie(leftState, rightState) = saved; },
        measures);
}

}  // namespace
}  // namespace tessaro12

using tessaro12::Section;

extern "C" uint16_t FILTRAMONO(GdiDC *hdc, const char *input_path, const char *output_path,
                               int32_t data_length, int32_t data_offset, double b0, double b1, double b2,
                               double a1, double a2, int16_t volume) {
    return FILTRAMONO_COUNTED(
        hdc, input_path, output_path, data_length, data_offset, b0, b1, b2, a1, a2, volume, nullptr);
}

extern "C" uint16_t FILTRASTEREO(GdiDC *hdc, const char *input_path, const char *output_path,
                                 int32_t data_length, int32_t data_offset, double lb0, double lb1, double lb2,
                                 double la1, double la2, int16_t left_volume, double rb0, double rb1,
                                 double rb2, double ra1, double ra2, int16_t right_volume) {
    return FILTRASTEREO_COUNTED(hdc,
                                input_path,
                                output_path,
                                data_length,
                                data_offset,
                                lb0,
                                lb1,
                                lb2,
                                la1,
                                la2,
                                left_volume,
                                rb0,
                                rb1,
                                rb2,
                                ra1,
                                ra2,
                                right_volume,
                                nullptr);
}

extern "C" uint16_t FILTRAMONO_COUNTED(GdiDC *hdc, const char *input_path, const char *output_path,
                                       int32_t data_length, int32_t data_offset, double b0, double b1,
                                       double b2, double a1, double a2, int16_t volume,
                                       uint64_t *out_of_range) {
    return FILTRAMONO_MEASURED(hdc,
                               input_path,
                               output_path,
                               data_length,
                               data_offset,
                               b0,
                               b1,
                               b2,
                               a1,
                               a2,
                               volume,
                               out_of_range,
                               nullptr);
}

extern "C" uint16_t FILTRASTEREO_COUNTED(GdiDC *hdc, const char *input_path, const char *output_path,
                                         int32_t data_length, int32_t data_offset, double lb0, double lb1,
                                         double lb2, double la1, double la2, int16_t left_volume, double rb0,
                                         double rb1, double rb2, double ra1, double ra2, int16_t right_volume,
                                         uint64_t *out_of_range) {
    return FILTRASTEREO_MEASURED(hdc,
                                 input_path,
                                 output_path,
                                 data_length,
                                 data_offset,
                                 lb0,
                                 lb1,
                                 lb2,
                                 la1,
                                 la2,
                                 left_volume,
                                 rb0,
                                 rb1,
                                 rb2,
                                 ra1,
                                 ra2,
                                 right_volume,
                                 out_of_range,
                                 nullptr);
}

extern "C" uint16_t FILTRAMONO_MEASURED(GdiDC *hdc, const char *input_path, const char *output_path,
                                        int32_t data_length, int32_t data_offset, double b0, double b1,
                                        double b2, double a1, double a2, int16_t volume,
                                        uint64_t *out_of_range, uint32_t *peak) {
    const Section section = tessaro12::scaledSection(b0, b1, b2, a1, a2, volume);
    return tessaro12::filterMonoFile(
        hdc, input_path, output_path, data_length, data_offset, section, {out_of_range, peak});
}

extern "C" uint16_t FILTRASTEREO_MEASURED(GdiDC *hdc, const char *input_path, const char *output_path,
                                          int32_t data_length, int32_t data_offset, double lb0, double lb1,
                                          double lb2, double la1, double la2, int16_t left_volume, double rb0,
                                          double rb1, double rb2, double ra1, double ra2,
                                          int16_t right_volume, uint64_t *out_of_range, uint32_t *peak) {
    const Section left = tessaro12::scaledSection(lb0, lb1, lb2, la1, la2, left_volume);
    const Section right = tessaro12::scaledSection(rb0, rb1, rb2, ra1, ra2, right_volume);
    return tessaro12::filterStereoFile(
        hdc, input_path, output_path, data_length, data_offset, left, right, {out_of_range, peak});
}
