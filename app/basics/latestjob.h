// SPDX-License-Identifier: GPL-3.0-or-later
// latestjob.h - one piece of background work at a time, of which only the
// latest one's result is ever taken.
//
// Contract:
//   - start() stops the work under way and waits for it (it sees its stop
//     between two blocks), then begins the new one on a thread of its own;
//     so at most one piece reads a file at a time.
//   - cancel() returns once no work runs any more.
//   - `ready` is told on the worker thread when the latest work has a
//     result; it must not call back into the job from there. A result of
//     work that was started over or cancelled meanwhile is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace velmora {

template <class Result>
class LatestJob {
public:
    using Ready = std::function<void()>;
    // Nothing: the work saw its stop and has no result.
    using Work = std::function<std::optional<Result>(std::stop_token)>;

    explicit LatestJob(Ready ready) : ready_(std::move(ready)) {}
    ~LatestJob() { cancel(); }
    LatestJob(const LatestJob &) = delete;
    LatestJob &operator=(const LatestJob &) = delete;

    void start(Work work) {
        cancel();
        std::uint64_t generation = 0;
        {
            const std::lock_guard lock(mutex_);
            generation = generation_;
        }
        worker_ = std::jthread([this, work = std::move(work), generation](std::stop_token stop) {
            finish(work(stop), generation);
        });
    }

    void cancel() {
        {
            const std::lock_guard lock(mutex_);
            ++generation_;
            result_.reset();
        }
        worker_ = std::jthread();  // requests the stop and waits for it
    }

    // The latest work's result, once; nothing while it runs or after it was dropped.
    [[nodiscard]] std::optional<Result> take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(result_, std::nullopt);
    }

private:
    void finish(std::optional<Result> result, std::uint64_t generation) {
        if (!result) return;
        {
            const std::lock_guard lock(mutex_);
            if (generation != generation_) return;
            result_ = std::move(result);
        }
        if (ready_) ready_();
    }

    Ready ready_;
    std::mutex mutex_;
    std::uint64_t generation_ = 0;  // of the latest start or cancel
    std::optional<Result> result_;
    std::jthread worker_;  // last: stopped and joined before the rest goes
};

}  // namespace velmora
