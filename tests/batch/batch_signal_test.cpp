// SPDX-License-Identifier: GPL-3.0-or-later
// velmora12-batch stopped by a signal in the middle of a file: it removes
// what it had staged, ends its progress line and exits with 128 + the signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "files/wavwriter.h"
#include "testfiles.h"

// The tests run the real batch as a child process, with this environment placed behind their own
// variables. They poll files, folders or a pipe until the child has reached a known point, send it
// a signal, reap it, and then look at its exit status, at what is left on the disk and at what it
// wrote to a pseudo-terminal.
extern char **environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A mono file of `bytes` bytes of silent samples, sparse on disk, that takes the engine seconds.
fs::path bigSilence(const fs::path &path, std::int32_t bytes, std::int16_t bitsPerSample = 16) {
    // The size arithmetic below is done in a signed 32-bit integer, so `bytes` has to stay at or
    // under 2147483611 for 36 + bytes not to overflow; the largest caller passes 1600000000.
    auto header = canonicalHeader({1, 44100, bitsPerSample}, bytes, 0);
    // The RIFF length of a file that ends with its samples.
    const auto riff = static_cast<std::uint32_t>(36 + bytes);
    // Bytes 4 to 7 hold the RIFF length, lowest byte first. It counts the file without its first 8
    // bytes: for 2000 bytes of samples the file has 2044, the field 2036, stored as F4 07 00 00.
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    test::writeBytes(path, test::Bytes(header.begin(), header.end()));
    // Growing the file past the written header makes the rest read as zeros, so a file of over a
    // gigabyte costs neither time nor disk space.
    fs::resize_file(path, 44 + static_cast<std::uintmax_t>(bytes));
    return path;
}

// Throws when the folder does not exist, so tests create the folder before they poll it.
bool isEmpty(const fs::path &folder) {
    return fs::is_empty(folder);
}

// Waits until `ready` holds; false after 30 s.
template <typename Ready>
bool waitFor(Ready ready) {
    // A steady clock, so that a change of the system's time neither cuts the wait short nor
    // stretches it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Short, because some of the states waited for last only a moment and a longer sleep could
        // miss them.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// `status` is the raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS. Its initial
// -1 does not count as a normal exit, so a child that could not be reaped fails the status checks.
struct Spawned {
    pid_t pid = -1;
    int status = -1;
    int wait() {
        ::waitpid(pid, &status, 0);
        return status;
    }
};

// The batch with `args`, standard input from `inputFd` (or /dev/null), standard output to `outputFd`
// (or /dev/null), standard error to the terminal `errTerminal`.
Spawned spawnBatch(std::vector<std::string> args, int inputFd, const std::string &errTerminal,
                   const std::vector<std::string> &extraEnv = {}, int outputFd = -1) {
    args.insert(args.begin(), VELMORA_BATCH);
    // These pointers lead into the strings of `args`, which therefore must not change or grow
    // until the spawn is done. The same goes for `envp` and `env` below.
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The extra variables come first because a lookup takes the first match: a test's TMPDIR wins
    // over one inherited from the caller's environment.
    std::vector<std::string> env(extraEnv);
    for (char **e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made for the child does not carry the close-on-exec flag, so a pipe end opened
    // with O_CLOEXEC still arrives as descriptor 0 or 1 while the original number closes in the
    // child.
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // O_NOCTTY keeps the pseudo-terminal from becoming the child's controlling terminal; signals
    // reach it by kill alone, not through the terminal.
    posix_spawn_file_actions_addopen(&actions, 2, errTerminal.c_str(), O_RDWR | O_NOCTTY, 0);
    Spawned spawned;
    // An EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(posix_spawn(&spawned.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

// A pseudo-terminal for the batch's standard error, so that it draws its progress line.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        // Access has to be granted and the terminal unlocked before its other side can be opened
        // by name.
        EXPECT_EQ(::grantpt(master_), 0);
        EXPECT_EQ(::unlockpt(master_), 0);
        // ptsname returns a buffer that a later call may overwrite, so the name is copied.
        name_ = ::ptsname(master_);
    }
    ~Terminal() { ::close(master_); }
    // A copy would close the same descriptor a second time.
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
    [[nodiscard]] const std::string &name() const { return name_; }
    // What was written to it, once the writer has gone.
    std::string text() const {
        std::string all;
        char buffer[4096];
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        for (;;) {
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            // Ends the loop both when the other side is closed and the text used up, which Linux
            // reports as an error, and when a side still open has nothing more to give, as the
            // descriptor no longer blocks.
            if (got <= 0) break;
            all.append(buffer, static_cast<std::size_t>(got));
        }
        return all;
    }

private:
    int master_ = -1;
    std::string name_;
};

struct SignalRow {
    const char *name;
    int signal;
    int status;
};
// 128 plus the signal's number: 128 + 2 for SIGINT, 128 + 15 for SIGTERM, 128 + 1 for SIGHUP.
constexpr SignalRow kSignals[] = {
    {"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}};

TEST(BatchSignals, StoppedWhileFilteringLeavesNothingStagedAndEndsTheProgressLine) {
    test::TempFolder folder;
    // 800 million samples, about five hours of sound at 44100 a second, so the signal arrives long
    // before the run could finish.
    const fs::path big = bigSilence(folder.path() / "big.wav", 1'600'000'000);
    for (const char *clobber : {"--force", "--no-clobber"}) {
        for (const SignalRow &row : kSignals) {
            const fs::path out = folder.path() / "out";
            fs::create_directories(out);
            // A new terminal for each run, so that the text read at the end belongs to that run.
            Terminal terminal;
            Spawned batch = spawnBatch(
                {"-g", "6", clobber, "-o", (out / "big.wav").string(), big.string()}, -1, terminal.name());
            // The staged file appears once the run has begun; the run then takes seconds.
            ASSERT_TRUE(waitFor([&] { return !isEmpty(out); })) << row.name;
            ASSERT_EQ(::kill(batch.pid, row.signal), 0);
            const int status = batch.wait();
            // WIFEXITED matters here: a batch ended by the signal's default action would show as
            // 130 in a shell too, but it would not have exited by itself, and so would not have
            // cleaned up.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.status)
                << row.name << " " << clobber << ": status " << status;
            // Checked after the wait, when the batch can no longer add or remove anything. Neither
            // a staged file nor an output may be there.
            EXPECT_TRUE(isEmpty(out))
                << row.name << " " << clobber << ": " << fs::directory_iterator(out)->path();
            const std::string said = terminal.text();
            EXPECT_NE(said.find(" left"), std::string::npos) << row.name << ": the progress line was drawn";
            // The terminal may turn a newline into a carriage return and a newline; the text ends
            // with "\n" either way.
            EXPECT_TRUE(said.ends_with("\n")) << row.name << ": the progress line was ended\n" << said;
            fs::remove_all(out);
        }
    }
}

TEST(BatchSignals, StoppedWhileReadingStandardInputLeavesNoTemporaryFile) {
    test::TempFolder folder;
    const fs::path temporary = folder.path() / "tmp";
    for (const SignalRow &row : kSignals) {
        fs::create_directories(temporary);
        int pipeFds[2];
        // The writing end stays open here until the batch has been reaped. Closing it earlier
        // would give the batch an end of input, and it could stop for that reason instead of the
        // signal.
        ASSERT_EQ(::pipe(pipeFds), 0);
        Terminal terminal;
        Spawned batch = spawnBatch({"-g", "6", "-o", (folder.path() / "out.wav").string(), "-"},
                                   pipeFds[0],
                                   terminal.name(),
                                   {"TMPDIR=" + temporary.string()});
        ::close(pipeFds[0]);
        // Half a stream: the header and some samples; the rest never comes.
        const auto header = canonicalHeader({1, 44100, 16}, 100000, 0);
        ASSERT_EQ(::write(pipeFds[1], header.data(), header.size()), static_cast<ssize_t>(header.size()));
        const std::vector<char> samples(5000, 1);
        ASSERT_EQ(::write(pipeFds[1], samples.data(), samples.size()), 5000);
        // 5044 is the 44 bytes of header plus the 5000 of samples. At that size the batch has
        // stored all it was sent and can only wait for the other 95000 bytes its header promised.
        ASSERT_TRUE(waitFor([&] {
            for (const auto &entry : fs::directory_iterator(temporary))
                if (fs::exists(entry.path() / "input.wav") &&
                    fs::file_size(entry.path() / "input.wav") == 5044)
                    return true;
            return false;
        })) << row.name;
        ASSERT_EQ(::kill(batch.pid, row.signal), 0);
        const int status = batch.wait();
        ::close(pipeFds[1]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.status)
            << row.name << ": status " << status;
        // The folder the batch made inside has to go as well, not just the input.wav in it.
        EXPECT_TRUE(isEmpty(temporary)) << row.name;
        EXPECT_FALSE(fs::exists(folder.path() / "out.wav")) << row.name;
        fs::remove_all(temporary);
    }
}

// Its status once it has exited; nothing when it is still running after 30 s (it is then killed).
std::optional<int> exitedWithin30s(Spawned &spawned) {
    // With WNOHANG waitpid returns 0 while the child runs and its pid once it is reaped, so the
    // status is already stored when the wait succeeds and no second wait is needed.
    const bool ended =
        waitFor([&] { return ::waitpid(spawned.pid, &spawned.status, WNOHANG) == spawned.pid; });
    if (ended) return spawned.status;
    ::kill(spawned.pid, SIGKILL);
    // Reaps the killed child, so that no zombie is left behind for the rest of the test run.
    spawned.wait();
    return std::nullopt;
}

TEST(BatchSignals, StoppedWhileAReportLineWaitsOnAFullPipeStillExits) {
    test::TempFolder folder;
    const fs::path in = folder.path() / "in", out = folder.path() / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    // Many short files, so that their report lines fill a small pipe nobody reads.
    std::vector<std::string> args{"-g", "6", "--report", "-j", "4", "-d", out.string()};
    const auto header = canonicalHeader({1, 44100, 16}, 200, 0);
    for (int i = 0; i < 300; ++i) {
        const fs::path file = in / ("take-with-a-rather-long-name-" + std::to_string(i) + ".wav");
        test::Bytes bytes(header.begin(), header.end());
        // Fills up the 200 bytes of samples that the header announces.
        bytes.resize(bytes.size() + 200, 1);
        test::writeBytes(file, bytes);
        args.push_back(file.string());
    }
    for (const SignalRow &row : kSignals) {
        int pipeFds[2];
        // Close-on-exec keeps the reading end out of the batch, which gets just its standard
        // output.
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        // The kernel may round the size up and returns what it really set, so the test measures
        // fullness against `room` and not against 4096.
        const int room = ::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
        ASSERT_GT(room, 0);
        Terminal terminal;
        Spawned batch = spawnBatch(args, -1, terminal.name(), {}, pipeFds[1]);
        ::close(pipeFds[1]);
        // A short write to a pipe is not split: a line that does not fit waits whole, and the pipe
        // may never fill to the last byte. Fewer than 200 free bytes therefore count as full,
        // which with a room of 4096 means 3897 or more held.
        ASSERT_TRUE(waitFor([&] {
            int held = 0;
            return ::ioctl(pipeFds[0], FIONREAD, &held) == 0 && held + 200 > room;
        })) << row.name;
        ASSERT_EQ(::kill(batch.pid, row.signal), 0);
        // A bounded wait, because a batch stuck in its write would otherwise hang the test. The
        // reading end is closed only afterwards: closing it first would make the blocked write
        // fail and so free the batch without the signal's help.
        const std::optional<int> status = exitedWithin30s(batch);
        ::close(pipeFds[0]);
        ASSERT_TRUE(status) << row.name << ": still running 30 s after the signal";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == row.status)
            << row.name << ": status " << *status;
        // Outputs finished before the signal may stay; only hidden names, those of staged files,
        // are looked for.
        for (const auto &entry : fs::directory_iterator(out))
            EXPECT_FALSE(entry.path().filename().string().starts_with("."))
                << row.name << ": " << entry.path();
        fs::remove_all(out);
        fs::create_directories(out);
    }
}

// Whether a hidden file of `folder` is free of its writer's lock.
bool holdsAnUnlockedHiddenFile(const fs::path &folder) {
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (!entry.path().filename().string().starts_with(".")) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        // The file may have been renamed or removed since the folder was read; it is then passed
        // over.
        if (fd < 0) continue;
        // The lock is refused at once if the writer holds it. If it is granted, closing the
        // descriptor gives it up again, though the test holds it for that moment.
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free) return true;
    }
    return false;
}

TEST(BatchSignals, KilledOutrightItLeavesNothingTheNextBatchDoesNotClear) {
    test::TempFolder folder;
    const fs::path input = bigSilence(folder.path() / "take.wav", 4'000'000);
    const fs::path small = bigSilence(folder.path() / "small.wav", 2000);
    const fs::path out = folder.path() / "out";
    fs::create_directories(out);
    Terminal terminal;
    Spawned batch =
        spawnBatch({"-g", "6", "--report", "-d", out.string(), input.string()}, -1, terminal.name());
    // Killed the moment it has something beside its output that is not locked, or else once done.
    ASSERT_TRUE(waitFor([&] { return holdsAnUnlockedHiddenFile(out) || fs::exists(out / "take.wav"); }));
    // This succeeds even when the batch has already finished, since a child not yet reaped can
    // still be signalled. Its status is not checked below for the same reason: both endings are
    // allowed.
    ASSERT_EQ(::kill(batch.pid, SIGKILL), 0);
    batch.wait();
    // Works on another input but into the same output folder, so what the killed batch left there
    // has to be cleared by a run that has no interest in take.wav.
    Spawned next = spawnBatch({"-g", "6", "-d", out.string(), small.string()}, -1, terminal.name());
    const int status = next.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const auto &entry : fs::directory_iterator(out))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// The private folders of batches under `temporary`, with what they hold.
std::vector<fs::path> privateFoldersIn(const fs::path &temporary) {
    // Takes every entry without a filter, so it needs a folder used by the test's own batches
    // alone.
    std::vector<fs::path> folders;
    for (const auto &entry : fs::directory_iterator(temporary)) folders.push_back(entry.path());
    return folders;
}

// Whether `folder` holds a file `name` of `atLeast` bytes.
bool holds(const fs::path &folder, const char *name, std::uintmax_t atLeast) {
    // The error code form makes a missing file, or a folder removed while it is polled, count as
    // not holding it instead of throwing.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(folder / name, error);
    return !error && size >= atLeast;
}

bool anyHolds(const fs::path &temporary, const char *name, std::uintmax_t atLeast) {
    for (const fs::path &folder : privateFoldersIn(temporary))
        if (holds(folder, name, atLeast)) return true;
    return false;
}

TEST(BatchSignals, KilledOutrightWithAStandardStreamItLeavesNothingTheNextBatchDoesNotClear) {
    test::TempFolder folder;
    const fs::path temporary = folder.path() / "tmp";
    // Two million samples of three bytes each, far more than a pipe holds, so the batch that
    // streams them stays blocked until it is killed.
    const fs::path wide = bigSilence(folder.path() / "take24.wav", 6'000'000, 24);
    const fs::path small = bigSilence(folder.path() / "small.wav", 2000);
    const std::vector<std::string> env{"TMPDIR=" + temporary.string()};
    struct Row {
        const char *name;
        std::vector<std::string> args;
        const char *file;  // what it has staged when it is killed
        std::uintmax_t size;
    };
    const Row rows[] = {
        {"reading standard input",
         {"-g", "6", "-o", (folder.path() / "out.wav").string(), "-"},
         "input.wav",
         5044},
        // A 24-bit output, staged whole before it is streamed, waits on a pipe that nobody reads.
        {"writing standard output", {"-g", "6", "-o", "-", wide.string()}, "output.wav", 6'000'000},
    };
    for (const Row &row : rows) {
        fs::create_directories(temporary);
        int in[2], out[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        Terminal terminal;
        Spawned batch = spawnBatch(row.args, in[0], terminal.name(), env, out[1]);
        ::close(in[0]);
        ::close(out[1]);
        // Sent in both rows. The row that reads a file leaves these 5044 bytes lying in the pipe,
        // which has room for them, so the writes do not block.
        const auto header = canonicalHeader({1, 44100, 16}, 100000, 0);
        ASSERT_EQ(::write(in[1], header.data(), header.size()), static_cast<ssize_t>(header.size()));
        const std::vector<char> samples(5000, 1);
        ASSERT_EQ(::write(in[1], samples.data(), samples.size()), 5000);
        ASSERT_TRUE(waitFor([&] { return anyHolds(temporary, row.file, row.size); })) << row.name;
        // A live batch beside it, whose folder a later batch must leave alone.
        int liveIn[2];
        // Close-on-exec matters for the end of input later: if this batch or the next one
        // inherited the writing end, closing it here would not end the stream.
        ASSERT_EQ(::pipe2(liveIn, O_CLOEXEC), 0);
        Spawned live = spawnBatch({"--info", "-"}, liveIn[0], terminal.name(), env);
        ::close(liveIn[0]);
        // One folder belongs to the batch about to be killed, the other to the live one. Both must
        // exist before the kill, or the next batch would not be tested on telling them apart.
        ASSERT_TRUE(waitFor([&] { return privateFoldersIn(temporary).size() == 2; })) << row.name;
        const std::vector<fs::path> before = privateFoldersIn(temporary);
        // The folders are told apart by content: the live batch has been sent nothing yet, so its
        // folder cannot hold a file of that size.
        const fs::path dead = holds(before[0], row.file, row.size) ? before[0] : before[1];
        ASSERT_EQ(::kill(batch.pid, SIGKILL), 0);
        batch.wait();
        ::close(in[1]);
        ::close(out[0]);
        // SIGKILL cannot be caught, so the batch has no chance to tidy up. Without this check the
        // test could pass with nothing for the next batch to clear.
        ASSERT_EQ(privateFoldersIn(temporary), before) << row.name << ": a kill leaves its folder";

        // Even a run that just prints information about an ordinary file has to clear the dead
        // batch's folder.
        Spawned next = spawnBatch({"--info", small.string()}, -1, terminal.name(), env);
        const int status = next.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row.name << ": status " << status;
        const std::vector<fs::path> left = privateFoldersIn(temporary);
        ASSERT_EQ(left.size(), 1u) << row.name;
        EXPECT_NE(left[0], dead) << row.name << ": the live batch's folder is kept";
        const test::Bytes whole = test::readBytes(small);
        // The whole 2044 byte file goes in at once, and closing the pipe then ends the stream, so
        // the live batch can finish normally with its folder still in place.
        ASSERT_EQ(::write(liveIn[1], whole.data(), whole.size()), static_cast<ssize_t>(whole.size()));
        ::close(liveIn[1]);
        const int liveStatus = live.wait();
        EXPECT_TRUE(WIFEXITED(liveStatus) && WEXITSTATUS(liveStatus) == 0)
            << row.name << ": the live batch went on, status " << liveStatus;
        // By now the live batch has removed its own folder as well.
        EXPECT_TRUE(fs::is_empty(temporary)) << row.name;
        fs::remove_all(temporary);
    }
}

TEST(BatchSignals, ATerminalAsStandardInputIsRefused) {
    const std::vector<std::vector<std::string>> commands{{"-g", "6", "-o", "x.wav", "-"}, {"--info", "-"}};
    for (const std::vector<std::string> &args : commands) {
        Terminal terminal;
        // The test opens the terminal's other side and passes it on as standard input, so the
        // batch sees a real terminal there.
        const int typing = ::open(terminal.name().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(typing, 0);
        Spawned batch = spawnBatch(args, typing, terminal.name());
        ::close(typing);
        // Nobody types on this terminal, so a batch that did read from it would wait forever; the
        // limit turns that into a failure.
        const std::optional<int> status = exitedWithin30s(batch);
        ASSERT_TRUE(status) << args[0] << ": still waiting on the terminal after 30 s";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << args[0] << ": status " << *status;
        EXPECT_NE(terminal.text().find(
                      "velmora12-batch: will not read sound from a terminal; redirect standard input"),
                  std::string::npos)
            << args[0];
    }
}

TEST(BatchSignals, AnInputCutShortWhileItIsFilteredIsSaidSo) {
    test::TempFolder folder;
    // Far more than the engine reads in the moment before it is held.
    const fs::path input = bigSilence(folder.path() / "big.wav", 200'000'000);
    const fs::path out = folder.path() / "out";
    fs::create_directories(out);
    Terminal terminal;
    Spawned batch =
        spawnBatch({"-g", "6", "-o", (out / "big.wav").string(), input.string()}, -1, terminal.name());
    // Held while the staged file is there, so that the input is cut short under the run.
    ASSERT_TRUE(waitFor([&] { return !isEmpty(out); }));
    // Stopping the batch fixes the point at which the input shrinks: still in the middle of the
    // run, with most of the samples unread.
    ASSERT_EQ(::kill(batch.pid, SIGSTOP), 0);
    fs::resize_file(input, 44 + 2000);
    ASSERT_EQ(::kill(batch.pid, SIGCONT), 0);
    const int status = batch.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // The file is cut to 2044 bytes, of which 44 are header, so the message has to speak of 2000
    // bytes against the 200000000 the header still claims.
    EXPECT_NE(terminal.text().find(input.string() + ": Could not write the new version to " +
                                   (out / "big.wav").string() +
                                   ": the input ends early: it holds 2000 of its 200000000 bytes of samples"),
              std::string::npos)
        << terminal.text();
    // A failed run, too, takes its staged file away and puts no shortened output in place.
    EXPECT_TRUE(isEmpty(out));
}

}  // namespace
}  // namespace velmora
