// SPDX-License-Identifier: GPL-3.0-or-later
// fifowatch.h - telling a step that waits in the open of a FIFO from one
// that does not, without a time limit.
//
// Opening a FIFO for reading waits for a writer; a thread waiting so sleeps
// in the kernel's wait_for_partner, which /proc shows as its wchan. The
// watch sees that, notes it, and lets the thread go on by opening the FIFO's
// other end for a moment, so that a step that would hang ends and its test
// fails instead. Where the kernel does not show wchan, nothing is seen and a
// hanging step is left to the test's own timeout.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace velmora::robust {

// True when a thread of process `pid` sleeps in the open of a FIFO.
inline bool waitsInAFifoOpen(pid_t pid) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "wchan");
        std::string where;
        if (in >> where && where == "wait_for_partner") return true;
    }
    return false;
}

// Opens `fifo` for writing and closes it again: a reader waiting in its
// open goes on and finds it empty.
inline void letFifoReadersGo(const std::filesystem::path &fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

// Polls `done` until it holds, watching process `pid`; true when it was seen
// waiting in the open of `fifo` meanwhile (and let go on).
inline bool watchUntil(pid_t pid, const std::filesystem::path &fifo, const std::function<bool()> &done) {
    bool waited = false;
    while (!done()) {
        if (waitsInAFifoOpen(pid)) {
            waited = true;
            letFifoReadersGo(fifo);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return waited;
}

// Runs `step` on a thread of its own; true when it waited in the open of `fifo` on the way.
inline bool stepWaitedOnFifo(const std::filesystem::path &fifo, const std::function<void()> &step) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        step();
        finished = true;
    });
    const bool waited = watchUntil(::getpid(), fifo, [&] { return finished.load(); });
    worker.join();
    return waited;
}

// Waits for the child `pid` to end, its status in `status`; true when it
// waited in the open of `fifo` meanwhile.
inline bool childWaitedOnFifo(pid_t pid, const std::filesystem::path &fifo, int &status) {
    return watchUntil(pid, fifo, [&] {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        return ended == pid || (ended < 0 && errno != EINTR);
    });
}

}  // namespace velmora::robust
