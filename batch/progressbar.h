// progressbar.h - a progress bar on a terminal's standard error, and the
// messages printed around it. On anything but a terminal only the messages
// are printed. Safe to use from several threads.
#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

namespace velmora::batch {

class ProgressBar {
public:
    ProgressBar(std::FILE *stream, std::size_t total, bool show);
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void fileDone();
    // A line of its own, above the bar.
    void message(std::string_view line);

private:
    void drawLocked();
    std::FILE *stream_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool show_;
    std::mutex mutex_;
};

}  // namespace velmora::batch
