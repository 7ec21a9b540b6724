// SPDX-License-Identifier: GPL-3.0-or-later
// rendertap.h - the frames the audition last handed to its output, for the
// user-interface thread to look at (the spectrum of what is heard).
//
// Contract: record() runs on the output thread inside render() and never
// allocates, locks or waits; latest() runs on any other thread, copies the
// newest frames and returns how many it copied: 0 when the output moved on
// so far meanwhile that the copy could hold frames of two passes, or when
// nothing was recorded. Every value is an atomic, so a concurrent read is
// never a data race; a seqlock's pair of counters tells a torn copy.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora::audition {

class RenderTap {
public:
    static constexpr std::size_t kCapacityFrames = 16384;  // over 0.3 s at 48 kHz
    static constexpr int kMaxChannels = 2;

    RenderTap() : values_(std::make_unique<std::atomic<int16_t>[]>(kCapacityFrames * kMaxChannels)) {}

    // Output thread: the frames just rendered, `channels` interleaved.
    void record(const int16_t *out, std::size_t frames, int channels) noexcept {
        const auto ch = static_cast<std::size_t>(std::clamp(channels, 1, kMaxChannels));
        const uint64_t first = written_.load(std::memory_order_relaxed);
        // Claimed before the values change, so that a reader who sees a new
        // value also sees the claim (the fences pair with latest()'s).
        claimed_.store(first + frames, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t f = 0; f < frames; ++f) {
            const std::size_t slot = static_cast<std::size_t>((first + f) % kCapacityFrames) * kMaxChannels;
            for (std::size_t c = 0; c < ch; ++c)
                values_[slot + c].store(out[f * ch + c], std::memory_order_relaxed);
        }
        written_.store(first + frames, std::memory_order_release);
    }

    // Any thread: up to `frames` of the newest frames, `channels` interleaved, into out.
    [[nodiscard]] std::size_t latest(int16_t *out, std::size_t frames, int channels) const {
        const auto ch = static_cast<std::size_t>(std::clamp(channels, 1, kMaxChannels));
        const uint64_t end = written_.load(std::memory_order_acquire);
        const auto n = static_cast<std::size_t>(std::min<uint64_t>({frames, end, kCapacityFrames / 2}));
        const uint64_t begin = end - n;
        for (std::size_t f = 0; f < n; ++f) {
            const std::size_t slot = static_cast<std::size_t>((begin + f) % kCapacityFrames) * kMaxChannels;
            for (std::size_t c = 0; c < ch; ++c)
                out[f * ch + c] = values_[slot + c].load(std::memory_order_relaxed);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        // Overwritten meanwhile: the oldest frame copied may have been replaced.
        if (claimed_.load(std::memory_order_relaxed) - begin > kCapacityFrames) return 0;
        return n;
    }

    // Only while no record() runs (the output stopped): forget what was heard.
    void reset() {
        written_.store(0, std::memory_order_relaxed);
        claimed_.store(0, std::memory_order_relaxed);
    }

private:
    std::unique_ptr<std::atomic<int16_t>[]> values_;
    std::atomic<uint64_t> written_{0};  // frames whose values are all stored
    std::atomic<uint64_t> claimed_{0};  // frames whose slots are being written
};

}  // namespace velmora::audition
