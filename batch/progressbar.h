// SPDX-License-Identifier: GPL-3.0-or-later
// progressbar.h - the progress line on a terminal's standard error, and the
// messages printed around it. On anything but a terminal only the messages
// are printed. Safe to use from several threads.
//
// The line shows the files done, the bytes of samples done of all, the rate
// and the time left; it is redrawn at most ten times a second (by the clock
// it is given) and once more when it ends. FileProgress is the engine's
// progress surface for one file: the engine draws once before each block of
// samples, which is how the bytes done are known while a file is filtered.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <velmora/gdi.h>

namespace velmora::batch {

class ProgressBar {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

    ProgressBar(std::FILE *stream, std::size_t files, std::uint64_t bytes, bool show,
                Clock clock = &std::chrono::steady_clock::now);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void addBytes(std::uint64_t bytes);
    void fileDone();
    // A line of its own, above the bar.
    void message(std::string_view line);
    // A line on another stream (standard output), with the bar wiped first
    // so that the two never share a line of a terminal.
    void print(std::FILE *stream, std::string_view line);
    // Draws the last state and ends the line; later calls print messages only.
    void end();
    // The same, unless another thread keeps the bar for longer than `patience`
    // (a line waiting on a pipe that nobody reads): a signal's clean-up must
    // not wait for it. False when the line was left as it was.
    bool endWithin(std::chrono::milliseconds patience);
    [[nodiscard]] std::uint64_t bytesDone();

    // The bar's text for the given state, without the carriage return.
    [[nodiscard]] static std::string lineText(std::size_t filesDone, std::size_t files,
                                              std::uint64_t bytesDone, std::uint64_t bytes, double seconds);

private:
    void endLocked();
    void drawIfDueLocked();
    void drawLocked();
    std::FILE *stream_;
    std::size_t files_;
    std::uint64_t bytes_;
    bool show_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::optional<std::chrono::steady_clock::time_point> lastDraw_;
    bool drawn_ = false, ended_ = false;
    std::size_t filesDone_ = 0;
    std::uint64_t bytesDone_ = 0;
    std::timed_mutex mutex_;
};

// The engine's progress surface for a file of `length` bytes of samples.
class FileProgress {
public:
    FileProgress(ProgressBar &bar, std::uint64_t length);
    ~FileProgress();  // the rest of the file counts as done
    FileProgress(const FileProgress &) = delete;
    FileProgress &operator=(const FileProgress &) = delete;
    [[nodiscard]] GdiDC *surface() { return &dc_.base; }
    // Keeps `hold` until the engine draws for its first block, which it does
    // only once it has opened its files, or until releaseHold().
    void holdUntilFirstBlock(std::shared_lock<std::shared_mutex> hold) { hold_ = std::move(hold); }
    void releaseHold() {
        if (hold_.owns_lock()) hold_.unlock();
    }
    // For a run that is no engine's: `done` bytes of the file are done (at most its length).
    void creditTo(std::uint64_t done);

private:
    struct Surface {
        GdiDC base;
        FileProgress *owner;
    };
    static int rectangle(GdiDC *dc, int left, int top, int right, int bottom);
    void blockStarts();
    Surface dc_;
    ProgressBar &bar_;
    std::uint64_t length_;
    std::uint64_t credited_ = 0;
    std::uint64_t blocksStarted_ = 0;
    std::shared_lock<std::shared_mutex> hold_;
};

}  // namespace velmora::batch
