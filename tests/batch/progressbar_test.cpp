// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line: what it says, how often it is drawn, and the bytes the
// engine's drawing reports.
#include "progressbar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora::batch {
namespace {

using Clock = std::chrono::steady_clock;

// A stream in memory and what it holds.
class Captured {
public:
    // open_memstream keeps the addresses of buffer_ and size_ and stores into them. Both are
    // declared before stream_, so their null and zero are set first and can't overwrite what the
    // stream has put there.
    Captured() : stream_(::open_memstream(&buffer_, &size_)) {}
    ~Captured() {
        // Closing flushes and may still move the buffer, so buffer_ is only final, and only to be
        // freed, after fclose.
        std::fclose(stream_);
        std::free(buffer_);
    }
    // A copy would close the same stream and free the same buffer a second time.
    Captured(const Captured &) = delete;
    Captured &operator=(const Captured &) = delete;
    [[nodiscard]] std::FILE *stream() const { return stream_; }
    [[nodiscard]] std::string text() {
        // buffer_ and size_ are current only after a flush, and the next write may move the
        // buffer, so the text is returned as a copy.
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    char *buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE *stream_;
};

// Wiping the line for a message also starts with a carriage return, so it counts here as a draw
// too.
std::size_t drawsIn(const std::string &text) {
    std::size_t draws = 0;
    for (const char c : text) draws += c == '\r';
    return draws;
}

TEST(ProgressLine, SaysFilesBytesRateAndTimeLeft) {
    struct Row {
        const char *name;
        std::size_t filesDone, files;
        std::uint64_t bytesDone, bytes;
        double seconds;
        const char *line;
    };
    // In "under way", 120.5 of 400 MB is 30 percent, which fills 6 of the 20 marks; 120.5 MB in 2
    // s is 60.25 MB/s, and the 279.5 MB left take 4.6 s, shown as 0:05. In "minutes left", 990 MB
    // at 10 MB/s are 99 s, or 1:39. Without bytes there is no rate to divide by, so no rate is
    // shown and the time stays dashes.
    const Row rows[] = {
        {"at the start",
         0,
         16,
         0,
         400'000'000,
         0.0,
         "[....................] 0/16 files, 0.0 of 400.0 MB, --:-- left"},
        {"under way",
         3,
         16,
         120'500'000,
         400'000'000,
         2.0,
         "[######..............] 3/16 files, 120.5 of 400.0 MB, 60.2 MB/s, 0:05 left"},
        {"minutes left",
         1,
         2,
         10'000'000,
         1'000'000'000,
         1.0,
         "[....................] 1/2 files, 10.0 of 1000.0 MB, 10.0 MB/s, 1:39 left"},
        {"done",
         2,
         2,
         50'000'000,
         50'000'000,
         4.0,
         "[####################] 2/2 files, 50.0 of 50.0 MB, 12.5 MB/s, 0:00 left"},
        {"nothing to read", 1, 1, 0, 0, 1.0, "[####################] 1/1 files, 0.0 of 0.0 MB, --:-- left"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ProgressBar::lineText(row.filesDone, row.files, row.bytesDone, row.bytes, row.seconds),
                  row.line)
            << row.name;
}

TEST(ProgressLine, DrawnAtMostTenTimesASecondAndOnceMoreAtTheEnd) {
    Clock::time_point now{};
    Captured out;
    {
        // The bar reads the time through this lambda, which refers to now, so time passes only
        // where the loop moves it and the draw counts don't depend on the machine's speed.
        ProgressBar bar(out.stream(), 4, 4'000'000, true, [&] { return now; });
        // Two seconds of updates every millisecond, and a message now and then.
        for (int ms = 1; ms <= 2000; ++ms) {
            now += std::chrono::milliseconds(1);
            bar.addBytes(1000);
            if (ms % 500 == 0) bar.fileDone();
            if (ms % 700 == 0) bar.message("take" + std::to_string(ms) + ".wav: Samples out of range");
        }
        // Taken before end(), so the closing draw isn't in the counts below.
        const std::string text = out.text();
        // The first drawing, then one each 100 ms at most.
        EXPECT_LE(drawsIn(text), 1u + 20u + 2u) << text;  // + the two wiped by messages
        EXPECT_GE(drawsIn(text), 20u) << text;
        EXPECT_NE(text.find("\r\033[Ktake700.wav: Samples out of range\n"), std::string::npos);
        // The message is 34 characters long and its newline follows, so a search from 40 starts
        // behind it: every redraw since then must have stayed on the one line.
        EXPECT_EQ(text.find('\n', text.find("take1400.wav") + 40), std::string::npos) << "one line only";
        // The second call must add nothing, as an extra newline would spoil the ending checked
        // below. That ending follows from the loop: 2000 updates of 1000 bytes make 2.0 of 4.0 MB
        // in 2 s.
        bar.end();
        bar.end();
    }
    const std::string text = out.text();
    EXPECT_TRUE(
        text.ends_with("[##########..........] 4/4 files, 2.0 of 4.0 MB, 1.0 MB/s, 0:02 left\033[K\n"))
        << text;
}

TEST(ProgressLine, OnlyMessagesWhenNotOnATerminal) {
    Clock::time_point now{};
    Captured out;
    {
        // Each reading of the clock moves it on a second, so the limit on drawing can't be what
        // keeps the bar silent; the false is.
        ProgressBar bar(out.stream(), 1, 100, false, [&] { return now += std::chrono::seconds(1); });
        bar.addBytes(50);
        bar.message("a.wav: Samples out of range");
        bar.fileDone();
    }
    EXPECT_EQ(out.text(), "a.wav: Samples out of range\n");
}

TEST(ProgressLine, ALineForAnotherStreamWipesTheBarFirst) {
    Clock::time_point now{};
    Captured bar, report;
    {
        ProgressBar progress(bar.stream(), 2, 100, true, [&] { return now += std::chrono::seconds(1); });
        progress.addBytes(50);
        // Kept so that the wipe can be checked to come directly after what was on the line,
        // whatever is drawn later.
        const std::string drawn = bar.text();
        progress.print(report.stream(), "a.wav: peak -3.2 dBFS, 0 out of range");
        EXPECT_TRUE(bar.text().starts_with(drawn + "\r\033[K")) << "wiped before the line shows";
        EXPECT_EQ(report.text(), "a.wav: peak -3.2 dBFS, 0 out of range\n");
    }
    EXPECT_EQ(report.text(), "a.wav: peak -3.2 dBFS, 0 out of range\n") << "the bar stays on its own stream";
}

TEST(ProgressLine, TheEngineDrawingBeforeEachBlockCountsTheBlocksBehindIt) {
    Captured out;
    ProgressBar bar(out.stream(), 1, 40000, false);
    {
        FileProgress file(bar, 40000);  // three blocks of 16384 bytes, the last short
        GdiDC *dc = file.surface();
        const std::uint64_t before[] = {0, 16384, 32768};
        for (const std::uint64_t done : before) {
            // The engine draws before it works on a block, so the first call finds nothing done
            // and the second finds 16384 bytes done.
            dc->ops->rectangle(dc, -1, -1, 1, 17);
            EXPECT_EQ(bar.bytesDone(), done);
        }
    }
    // No drawing follows the last block, so its 7232 bytes are credited when the FileProgress goes
    // out of scope.
    EXPECT_EQ(bar.bytesDone(), 40000u) << "the whole file once it is done";
}

}  // namespace
}  // namespace velmora::batch
