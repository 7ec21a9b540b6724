// progressbar.cpp - the terminal progress bar.
#include "progressbar.h"

#include <string>

namespace velmora::batch {

ProgressBar::ProgressBar(std::FILE *stream, std::size_t total, bool show)
    : stream_(stream), total_(total), show_(show) {
    std::lock_guard<std::mutex> guard(mutex_);
    drawLocked();
}

ProgressBar::~ProgressBar() {
    if (show_) std::fputs("\n", stream_);
}

void ProgressBar::fileDone() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++done_;
    drawLocked();
}

void ProgressBar::message(std::string_view line) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (show_) std::fputs("\r\033[K", stream_);
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fputc('\n', stream_);
    drawLocked();
}

void ProgressBar::drawLocked() {
    if (!show_) return;
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
    std::string bar = "\r[";
    bar.append(filled, '#').append(kWidth - filled, '.').append("] ");
    bar.append(std::to_string(done_)).append(1, '/').append(std::to_string(total_));
    std::fputs(bar.c_str(), stream_);
    std::fflush(stream_);
}

}  // namespace velmora::batch
