// SPDX-License-Identifier: GPL-3.0-or-later
// progressbar.cpp - the terminal progress line.
#include "progressbar.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace velmora::batch {

namespace {

// The engine's block of samples.
constexpr std::uint64_t kBlockBytes = 16384;

// Counts in millions of bytes, not in units of 1048576: 1500000 bytes show as "1.5".
std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

// Rounds up, so that a remainder above zero does not show as 0:00: 61.2 seconds give "1:02".
// Minutes are not carried into hours, so 3725 seconds give "62:05".
std::string minutesAndSeconds(double seconds) {
    const auto whole = static_cast<long long>(std::ceil(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

// clock_ is declared before start_ and is therefore set when start_ calls it. The first draw
// happens at once, as no earlier one is recorded.
ProgressBar::ProgressBar(std::FILE *stream, std::size_t files, std::uint64_t bytes, bool show, Clock clock)
    : stream_(stream), files_(files), bytes_(bytes), show_(show), clock_(std::move(clock)), start_(clock_()) {
    const std::lock_guard guard(mutex_);
    drawIfDueLocked();
}

ProgressBar::~ProgressBar() {
    end();
}

// One of 4 files and 5000000 of 20000000 bytes after 2 seconds give "[#####...............] 1/4
// files, 5.0 of 20.0 MB, 2.5 MB/s, 0:06 left".
std::string ProgressBar::lineText(std::size_t filesDone, std::size_t files, std::uint64_t bytesDone,
                                  std::uint64_t bytes, double seconds) {
    constexpr std::size_t kWidth = 20;
    // With no bytes to count, the bar goes by files, and is full when there are none of those
    // either. filesDone must not exceed files there, or the count of dots would wrap; the byte
    // branch is capped by min.
    const std::size_t filled = bytes == 0
                                   ? (files == 0 ? kWidth : filesDone * kWidth / files)
                                   : static_cast<std::size_t>(std::min(bytesDone, bytes) * kWidth / bytes);
    std::string line = "[";
    line.append(filled, '#').append(kWidth - filled, '.').append("] ");
    line.append(std::to_string(filesDone)).append(1, '/').append(std::to_string(files)).append(" files, ");
    line.append(megabytes(bytesDone)).append(" of ").append(megabytes(bytes)).append(" MB");
    const double rate = seconds > 0 ? static_cast<double>(bytesDone) / seconds : 0.0;
    if (rate > 0) {
        char text[32];
        std::snprintf(text, sizeof text, ", %.1f MB/s", rate / 1e6);
        line.append(text);
        // When more bytes are done than were announced, nothing is left; the plain unsigned
        // difference would wrap to a huge time.
        const double left = static_cast<double>(bytes > bytesDone ? bytes - bytesDone : 0) / rate;
        line.append(", ").append(minutesAndSeconds(left)).append(" left");
    } else {
        line.append(", --:-- left");
    }
    return line;
}

void ProgressBar::addBytes(std::uint64_t bytes) {
    const std::lock_guard guard(mutex_);
    bytesDone_ += bytes;
    drawIfDueLocked();
}

void ProgressBar::fileDone() {
    const std::lock_guard guard(mutex_);
    ++filesDone_;
    drawIfDueLocked();
}

void ProgressBar::message(std::string_view line) {
    print(stream_, line);
}

void ProgressBar::print(std::FILE *stream, std::string_view line) {
    // Held across wiping, printing and redrawing, so that no other thread draws the bar into the
    // middle of the message.
    const std::lock_guard guard(mutex_);
    // An ended bar is not wiped: its last state stays on the terminal as a finished line.
    if (show_ && drawn_ && !ended_) {
        std::fputs("\r\033[K", stream_);
        std::fflush(stream_);
    }
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    // The bar was wiped; it comes back at its next turn.
    drawn_ = false;
    drawIfDueLocked();
}

void ProgressBar::end() {
    const std::lock_guard guard(mutex_);
    endLocked();
}

bool ProgressBar::endWithin(std::chrono::milliseconds patience) {
    const std::unique_lock guard(mutex_, patience);
    if (!guard.owns_lock()) return false;
    endLocked();
    return true;
}

// Draws whatever the redraw interval, so that the final counts are seen. ended_ makes a second
// call do nothing, as when the destructor follows end().
void ProgressBar::endLocked() {
    if (!show_ || ended_) return;
    drawLocked();
    std::fputc('\n', stream_);
    std::fflush(stream_);
    ended_ = true;
}

std::uint64_t ProgressBar::bytesDone() {
    const std::lock_guard guard(mutex_);
    return bytesDone_;
}

// There is no timer: the line changes only when a call arrives here, so its rate and time left
// stand still between calls.
void ProgressBar::drawIfDueLocked() {
    if (!show_ || ended_) return;
    if (lastDraw_ && clock_() - *lastDraw_ < kRedrawInterval) return;
    drawLocked();
}

void ProgressBar::drawLocked() {
    const auto now = clock_();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string line = "\r";
    // The erase comes after the text, clearing what a longer earlier line left behind it.
    line.append(lineText(filesDone_, files_, bytesDone_, bytes_, seconds)).append("\033[K");
    std::fputs(line.c_str(), stream_);
    std::fflush(stream_);
    lastDraw_ = now;
    drawn_ = true;
}

FileProgress::FileProgress(ProgressBar &bar, std::uint64_t length) : dc_{}, bar_(bar), length_(length) {
    static const GdiOps ops = {
        &FileProgress::rectangle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    dc_.base.ops = &ops;
    dc_.owner = this;
}

FileProgress::~FileProgress() {
    // Credits what is left even if the run stopped early, so the bar's total still adds up.
    // credited_ never passes length_, so the difference cannot wrap.
    bar_.addBytes(length_ - credited_);
}

int FileProgress::rectangle(GdiDC *dc, int, int, int, int) {
    // The cast relies on base being the first member of Surface, which gives both the same
    // address; another member put before it would break the way back to owner.
    reinterpret_cast<Surface *>(dc)->owner->blockStarts();
    return 1;
}

void FileProgress::creditTo(std::uint64_t done) {
    done = std::min(length_, done);
    // A repeated or smaller figure adds nothing: for a length of 1000, calls with 400, 300 and
    // 2000 add 400, 0 and 600.
    if (done <= credited_) return;
    bar_.addBytes(done - credited_);
    credited_ = done;
}

// Each drawing but the first means one more block was written.
void FileProgress::blockStarts() {
    releaseHold();
    // For 40000 bytes the first three drawings reach 0, 16384 and 32768; the destructor adds the
    // last 7232 if no further drawing comes. These counters have no lock, so calls on one
    // FileProgress must not overlap.
    const std::uint64_t done = std::min(length_, blocksStarted_ * kBlockBytes);
    ++blocksStarted_;
    if (done > credited_) {
        bar_.addBytes(done - credited_);
        credited_ = done;
    }
}

}  // namespace velmora::batch
