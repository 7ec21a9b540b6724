// SPDX-License-Identifier: GPL-3.0-or-later
// framering.h - the single-producer, single-consumer ring of sample frames
// between the audition's reader thread and the thread that renders for the
// sound output.
//
// Contract:
//   - allocate() runs before either thread uses the ring; everything else is
//     free of allocation, locks and system calls.
//   - Frames are numbered by a counter that only grows. The producer appends
//     with write(); the consumer reads frames by their number with copy() and
//     releases them with advanceTo().
//   - The last `history` frames before the consumer's position are kept, so
//     that the consumer may read a little way back (to bring a filter state
//     forward to where it plays).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velmora::audition {

class FrameRing {
public:
    void allocate(std::size_t capacityFrames, std::size_t historyFrames, int channels) {
        capacity_ = capacityFrames;
        history_ = std::min(historyFrames, capacityFrames / 2);
        channels_ = static_cast<std::size_t>(channels);
        values_ = std::make_unique<int16_t[]>(capacity_ * channels_);
        written_.store(0);
        read_.store(0);
    }

    // Producer: frames it may append now without touching kept ones.
    [[nodiscard]] std::size_t space() const {
        const uint64_t read = read_.load(std::memory_order_acquire);
        const uint64_t kept = read > history_ ? read - history_ : 0;
        return capacity_ - static_cast<std::size_t>(written_.load(std::memory_order_relaxed) - kept);
    }
    // Producer: appends up to `count` frames; returns how many went in.
    std::size_t write(const int16_t *frames, std::size_t count) {
        count = std::min(count, space());
        uint64_t at = written_.load(std::memory_order_relaxed);
        for (std::size_t done = 0; done < count;) {
            const std::size_t slot = static_cast<std::size_t>(at % capacity_);
            const std::size_t run = std::min(count - done, capacity_ - slot);
            std::memcpy(
                &values_[slot * channels_], frames + done * channels_, run * channels_ * sizeof(int16_t));
            done += run;
            at += run;
        }
        written_.store(at, std::memory_order_release);
        return count;
    }
    [[nodiscard]] uint64_t written() const { return written_.load(std::memory_order_acquire); }

    // Consumer: the number of the next frame it reads.
    [[nodiscard]] uint64_t readPosition() const { return read_.load(std::memory_order_acquire); }
    // Consumer: whether frames [from, from + count) may be read now.
    [[nodiscard]] bool holds(uint64_t from, std::size_t count) const {
        const uint64_t read = read_.load(std::memory_order_relaxed);
        const uint64_t kept = read > history_ ? read - history_ : 0;
        return from >= kept && from + count <= written();
    }
    // Consumer: copies frames [from, from + count), which holds() must allow.
    void copy(uint64_t from, std::size_t count, int16_t *out) const {
        for (std::size_t done = 0; done < count;) {
            const std::size_t slot = static_cast<std::size_t>((from + done) % capacity_);
            const std::size_t run = std::min(count - done, capacity_ - slot);
            std::memcpy(
                out + done * channels_, &values_[slot * channels_], run * channels_ * sizeof(int16_t));
            done += run;
        }
    }
    // Consumer: releases the frames before `position`; never beyond written().
    void advanceTo(uint64_t position) { read_.store(position, std::memory_order_release); }

    [[nodiscard]] std::size_t historyFrames() const { return history_; }

private:
    std::unique_ptr<int16_t[]> values_;
    std::size_t capacity_ = 0, history_ = 0, channels_ = 1;
    std::atomic<uint64_t> written_{0}, read_{0};
};

// A fixed queue of plain values from one thread to another, without locks.
template <class T, std::size_t N>
class SpscQueue {
public:
    // Producer: false when full.
    bool push(const T &value) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == N) return false;
        items_[tail % N] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Consumer: false when empty.
    bool pop(T &value) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        value = items_[head % N];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer: nothing to pop now.
    [[nodiscard]] bool empty() const {
        return head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire);
    }

private:
    T items_[N]{};
    std::atomic<std::size_t> head_{0}, tail_{0};
};

}  // namespace velmora::audition
