// SPDX-License-Identifier: GPL-3.0-or-later
// streamedrun.cpp - a run's bytes in order into a descriptor.
#include "streamedrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "files/fileio.h"
#include "files/wavwriter.h"

namespace velmora::batch {

namespace {

// Empties the pipe `from` into `to` until every writer has closed it. After
// a failed write the rest is read and dropped, so that no writer waits on a
// full pipe; the errno of that write is kept.
class Relay {
public:
    Relay(int from, int to) : from_(from), to_(to), thread_([this] { run(); }) {}
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;
    ~Relay() { wait(); }
    // The errno of the write that failed, or 0, once the pipe is closed.
    int wait() {
        if (thread_.joinable()) thread_.join();
        return error_;
    }

private:
    void run() {
        // Pages moved from pipe to descriptor where the kernel can; copied where not.
        bool splicing = true;
        std::vector<char> buffer(1 << 16);
        for (;;) {
            if (splicing && error_ == 0) {
                const ssize_t moved = ::splice(from_, nullptr, to_, nullptr, 1 << 20, SPLICE_F_MOVE);
                if (moved > 0) continue;
                if (moved == 0) return;
                if (errno == EINTR) continue;
                if (errno != EINVAL && errno != ENOSYS) error_ = errno;
                splicing = false;  // also after a failed write: the read below tells
            }
            const ssize_t got = ::read(from_, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            if (error_ == 0 && !writeAll(to_, buffer.data(), static_cast<std::size_t>(got))) error_ = errno;
        }
    }

    const int from_, to_;
    int error_ = 0;
    std::thread thread_;
};

// A pipe's ends, closed when it goes.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) read = ends[0], write = ends[1];
    }
    ~Pipe() {
        closeWrite();
        if (read >= 0) ::close(read);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// "/proc/self/fd/N" when it opens the pipe's writing end.
std::optional<std::string> pathOfWriteEnd(const Pipe &pipe) {
    if (pipe.read < 0) return std::nullopt;
    const std::string path = "/proc/self/fd/" + std::to_string(pipe.write);
    struct stat held {
    }, named{};
    if (::fstat(pipe.write, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev)
        return std::nullopt;
    return path;
}

std::optional<CountedRun> filter(EngineBinding &engine, const EqualiseRequest &r, const std::string &out,
                                 bool measured) {
    const bool mono = r.format.channels == 1;
    if (measured) {
        const auto run = mono ? &EngineBinding::filtramonoCounted : &EngineBinding::filtrastereoCounted;
        return (engine.*run)(
            r.progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel);
    }
    const auto run = mono ? &EngineBinding::filtramono : &EngineBinding::filtrastereo;
    const std::optional<std::uint16_t> flags = (engine.*run)(
        r.progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel);
    if (!flags) return std::nullopt;
    return CountedRun{*flags, std::nullopt, std::nullopt};
}

}  // namespace

std::optional<StreamedRun> streamRun(EngineBinding &engine, const EqualiseRequest &r, int out,
                                     bool measured) {
    Pipe pipe;
    const std::optional<std::string> enginePath = pathOfWriteEnd(pipe);
    if (!enginePath) return std::nullopt;
    // Larger than the engine's transfers, where the system allows it.
    (void)::fcntl(pipe.write, F_SETPIPE_SZ, 1 << 20);
    StreamedRun run;
    Relay relay(pipe.read, out);
    const auto header = canonicalHeader(r.format, r.dataLength, r.engineerText.size());
    bool ours = writeAll(pipe.write, header.data(), header.size());
    std::optional<CountedRun> ran;
    if (ours) ran = filter(engine, r, *enginePath, measured);
    const bool samples = ran && (ran->flags & kFlagFileWork) == 0;
    if (samples) {
        // The engine leaves an odd data length's last byte out; a file holds a zero there.
        const char pad = 0;
        const std::vector<std::uint8_t> chunk = informationChunk(r.date, r.engineerText);
        ours = ((r.dataLength & 1) == 0 || writeAll(pipe.write, &pad, 1)) &&
               writeAll(pipe.write, chunk.data(), chunk.size());
    }
    pipe.closeWrite();
    run.outputError = relay.wait();
    if (ran) {
        run.flags = ran->flags;
        run.outOfRange = ran->outOfRange;
        run.peak = ran->peak;
    }
    run.written = samples && ours && run.outputError == 0;
    if (run.written || run.outputError != 0) return run;
    if (!ran && ours)
        run.failure = "the filter engine cannot be loaded";
    else if (!samples && ours)
        run.failure =
            "the engine could not read the samples of " + r.input.string() + " or write them in full";
    else
        run.failure = "the pipe to standard output failed";
    return run;
}

}  // namespace velmora::batch
