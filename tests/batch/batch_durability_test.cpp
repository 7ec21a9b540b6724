// SPDX-License-Identifier: GPL-3.0-or-later
// What velmora12-batch leaves on the disk: killed outright at any moment, each
// output is either the file that was there before or the whole new one; and
// every output it counts as written was synced, file and folder, before it
// exits, as the calls it makes (written down by a preloaded recorder) show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testfiles.h"

extern char **environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct Spawned {
    pid_t pid = -1;
    int status = -1;
    bool exited = false;
    // True once it has ended (reaped), without waiting.
    bool ended() {
        if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    }
    int wait() {
        if (!exited && ::waitpid(pid, &status, 0) == pid) exited = true;
        return status;
    }
};

// This process's environment after `extra`. A recorder preloaded into a
// sanitizer build lies before the sanitizer's runtime, which has to let it.
std::vector<std::string> environmentWith(const std::vector<std::string> &extra) {
    std::vector<std::string> env(extra);
    const char *asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    for (char **e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

// The batch with `args` and `extraEnv`, standard error into `errors` (or /dev/null).
Spawned spawnBatch(std::vector<std::string> args, const std::vector<std::string> &extraEnv = {},
                   const fs::path &errors = {}) {
    args.insert(args.begin(), VELMORA_BATCH);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environmentWith(extraEnv);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string err = errors.empty() ? std::string("/dev/null") : errors.string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Spawned spawned;
    EXPECT_EQ(posix_spawn(&spawned.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

int exitStatusOf(Spawned batch) {
    const int status = batch.wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stereo tones of `frames` frames, the file's number in their pitch.
std::vector<fs::path> writeInputs(const fs::path &folder, int count, std::size_t frames) {
    fs::create_directories(folder);
    std::vector<fs::path> inputs;
    for (int i = 0; i < count; ++i) {
        std::vector<std::int16_t> tone = test::testTone(frames * 2, 2);
        for (std::size_t k = 0; k < tone.size(); k += 97) tone[k] = static_cast<std::int16_t>(i * 100);
        test::WaveLayout wave;
        wave.channels = 2;
        wave.samples = test::samples16(tone);
        inputs.push_back(folder / ("take" + std::to_string(i) + ".wav"));
        test::writeBytes(inputs.back(), test::waveFile(wave));
    }
    return inputs;
}

std::vector<std::string> runArgs(const char *gain, const fs::path &folder,
                                 const std::vector<fs::path> &inputs) {
    std::vector<std::string> args{"-g", gain, "-f", "1250", "-w", "400", "-d", folder.string()};
    for (const fs::path &input : inputs) args.push_back(input.string());
    return args;
}

std::set<std::string> namesIn(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

ino_t inodeOf(const fs::path &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The moments at which a batch replacing some outputs and writing others
// anew is killed, each a condition on its output folder.
struct Moment {
    std::string name;
    std::function<bool()> reached;
};

TEST(BatchKilled, EachOutputIsTheOldFileOrTheWholeNewOne) {
    test::TempFolder folder;
    constexpr int kFiles = 8;
    const std::vector<fs::path> inputs = writeInputs(folder.path() / "in", kFiles, 300'000);
    // The bytes before and after, from whole runs at two gains.
    const fs::path before = folder.path() / "before", after = folder.path() / "after";
    ASSERT_EQ(exitStatusOf(spawnBatch(runArgs("3", before, inputs))), 0);
    ASSERT_EQ(exitStatusOf(spawnBatch(runArgs("9", after, inputs))), 0);
    std::map<std::string, test::Bytes> old, whole;
    std::set<std::string> outputs;
    for (const fs::path &input : inputs) {
        const std::string name = input.filename().string();
        outputs.insert(name);
        old[name] = test::readBytes(before / name);
        whole[name] = test::readBytes(after / name);
        ASSERT_NE(old[name], whole[name]);
    }

    const fs::path out = folder.path() / "out";
    std::map<std::string, ino_t> oldInodes;
    const auto stagedSizes = [&] {
        std::vector<std::uintmax_t> sizes;
        for (const std::string &name : namesIn(out))
            if (std::error_code gone; name.starts_with('.')) {
                // Renamed into place, or removed, since the folder was read: not counted.
                const std::uintmax_t size = fs::file_size(out / name, gone);
                if (!gone) sizes.push_back(size);
            }
        return sizes;
    };
    const auto outputsReplaced = [&] {
        int replaced = 0;
        for (const auto &[name, inode] : oldInodes) replaced += inodeOf(out / name) != inode;
        return replaced;
    };
    const std::uintmax_t fileSize = whole.begin()->second.size();
    std::vector<Moment> moments{
        {"at once", [] { return true; }},
        {"a staged file made", [&] { return !stagedSizes().empty(); }},
        {"a staged file half written",
         [&] {
             for (const std::uintmax_t size : stagedSizes())
                 if (size >= fileSize / 2) return true;
             return false;
         }},
    };
    // Never, unless something writes into an output in place.
    moments.push_back({"an output seen shorter than a whole file", [&] {
                           for (const std::string &name : outputs) {
                               std::error_code error;
                               const std::uintmax_t size = fs::file_size(out / name, error);
                               if (!error && size < fileSize) return true;
                           }
                           return false;
                       }});
    for (int k = 1; k < kFiles / 2; ++k)
        moments.push_back(
            {std::to_string(k) + " old outputs replaced", [&, k] { return outputsReplaced() >= k; }});

    for (const Moment &moment : moments) {
        fs::remove_all(out);
        fs::create_directories(out);
        // Half the outputs are there before: those are replaced, the others written anew.
        oldInodes.clear();
        for (int i = 0; i < kFiles; i += 2) {
            const std::string name = inputs[static_cast<std::size_t>(i)].filename().string();
            test::writeBytes(out / name, old[name]);
            oldInodes[name] = inodeOf(out / name);
        }
        std::vector<std::string> args = runArgs("9", out, inputs);
        args.insert(args.end(), {"--force", "-j", "2"});
        Spawned batch = spawnBatch(args);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!moment.reached() && !batch.ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (!batch.ended()) ::kill(batch.pid, SIGKILL);
        batch.wait();

        for (const std::string &name : namesIn(out)) {
            if (name.starts_with('.')) continue;  // a staged file, under its own hidden name
            ASSERT_TRUE(outputs.contains(name)) << moment.name << ": " << name;
            const test::Bytes now = test::readBytes(out / name);
            const bool wasThere = oldInodes.contains(name);
            EXPECT_TRUE(now == whole[name] || (wasThere && now == old[name]))
                << moment.name << ": " << name << " is neither the old file nor the whole new one ("
                << now.size() << " bytes)";
        }
        for (const auto &[name, inode] : oldInodes)
            EXPECT_TRUE(fs::exists(out / name)) << moment.name << ": the old " << name << " is gone";

        // The next batch clears what the killed one staged and writes every output whole.
        ASSERT_EQ(exitStatusOf(spawnBatch(args)), 0) << moment.name;
        EXPECT_EQ(namesIn(out), outputs) << moment.name;
        for (const std::string &name : outputs) EXPECT_EQ(test::readBytes(out / name), whole[name]) << name;
    }
}

// The recorder's lines: "fsync PATH", "rename FROM TO", "exit".
std::vector<std::string> recordedCalls(const fs::path &log) {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct SyncRow {
    const char *name;
    std::vector<std::string> extra;
    bool outputsThereBefore;
    bool synced;  // false: --no-sync
};

void PrintTo(const SyncRow &row, std::ostream *out) {
    *out << row.name;
}

class BatchSyncs : public ::testing::TestWithParam<SyncRow> {};

// Each output's staged file synced before its rename, the folder synced
// after the last rename into it (and, where the batch made that folder, the
// folder above it), all before the exit; with --no-sync none, and the
// outputs are still whole.
TEST_P(BatchSyncs, OutputsReachTheDiskBeforeTheBatchEnds) {
    const SyncRow &row = GetParam();
    test::TempFolder folder;
    const std::vector<fs::path> inputs = writeInputs(folder.path() / "in", 4, 20'000);
    const fs::path out = folder.path() / "out", reference = folder.path() / "reference";
    ASSERT_EQ(exitStatusOf(spawnBatch(runArgs("6", reference, inputs))), 0);
    if (row.outputsThereBefore) {
        ASSERT_EQ(exitStatusOf(spawnBatch(runArgs("2", out, inputs))), 0);
    }
    const fs::path log = folder.path() / "calls.log";
    std::vector<std::string> args = runArgs("6", out, inputs);
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    ASSERT_EQ(exitStatusOf(spawnBatch(
                  args, {"LD_PRELOAD=" VELMORA_SYNC_RECORDER, "VELMORA_SYNC_LOG=" + log.string()})),
              0);
    for (const fs::path &input : inputs)
        EXPECT_EQ(test::readBytes(out / input.filename()), test::readBytes(reference / input.filename()));

    const std::vector<std::string> calls = recordedCalls(log);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "exit");
    const std::string outFolder = fs::weakly_canonical(out).string();
    std::set<std::string> synced;  // files synced so far
    const std::string parentFolder = fs::weakly_canonical(folder.path()).string();
    std::size_t lastRename = 0, folderSynced = 0;
    bool parentSynced = false;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        std::istringstream words(calls[i]);
        std::string call, from, to;
        words >> call >> from >> to;
        if (call == "fsync" && from == outFolder) folderSynced = i;
        if (call == "fsync" && from == parentFolder) parentSynced = true;
        if (call == "fsync") synced.insert(from);
        if (call != "rename" || fs::path(to).parent_path() != outFolder) continue;
        lastRename = i;
        EXPECT_EQ(synced.contains(from), row.synced)
            << fs::path(to).filename() << " renamed into place from " << from
            << (row.synced ? " before" : " after") << " a sync";
    }
    ASSERT_GT(lastRename, 0u) << "no output was renamed into place";
    if (row.synced)
        EXPECT_GT(folderSynced, lastRename) << "the folder was not synced after the last rename into it";
    else
        EXPECT_EQ(folderSynced, 0u) << "--no-sync synced the folder";
    // A folder the batch made lasts only with its name in the folder above.
    const bool folderMade = !row.outputsThereBefore;
    EXPECT_EQ(parentSynced, row.synced && folderMade) << "the folder above the outputs' folder";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BatchSyncs,
    ::testing::Values(SyncRow{"new", {}, false, true}, SyncRow{"replaced", {"--force"}, true, true},
                      SyncRow{"newWithoutSync", {"--no-sync"}, false, false},
                      SyncRow{"replacedWithoutSync", {"--force", "--no-sync"}, true, false}),
    [](const auto &row) { return std::string(row.param.name); });

// A folder that cannot be synced fails the batch, said, although its outputs are in place.
TEST(BatchSyncs, AFolderThatCannotBeSyncedFailsTheBatch) {
    test::TempFolder folder;
    const std::vector<fs::path> inputs = writeInputs(folder.path() / "in", 2, 20'000);
    const fs::path out = folder.path() / "out", errors = folder.path() / "errors.txt";
    fs::create_directories(out);
    const std::string failing = fs::weakly_canonical(out).string();
    const int status =
        exitStatusOf(spawnBatch(runArgs("6", out, inputs),
                                {"LD_PRELOAD=" VELMORA_SYNC_RECORDER, "VELMORA_SYNC_FAILS=" + failing},
                                errors));
    EXPECT_EQ(status, 1);
    EXPECT_NE(
        test::readText(errors).find(": the folder cannot be synced: " + std::string(std::strerror(EIO))),
        std::string::npos)
        << test::readText(errors);
    // With --no-sync nothing is synced, so nothing fails.
    std::vector<std::string> unsynced = runArgs("6", out, inputs);
    unsynced.insert(unsynced.end(), {"--force", "--no-sync"});
    EXPECT_EQ(exitStatusOf(spawnBatch(
                  unsynced, {"LD_PRELOAD=" VELMORA_SYNC_RECORDER, "VELMORA_SYNC_FAILS=" + failing})),
              0);
}

// Standard output takes the bytes a file would hold, with nothing staged, renamed or synced.
TEST(BatchStandardOutput, TakesTheFileBytesWithNothingStaged) {
    test::TempFolder folder;
    // Mono, with an odd number of bytes of samples: the engine leaves the last one to the writer.
    test::WaveLayout wave;
    wave.samples = test::samples16(test::testTone(30'001, 1));
    wave.samples.push_back(0x5a);
    const std::vector<fs::path> inputs{folder.path() / "odd.wav"};
    test::writeBytes(inputs[0], test::waveFile(wave));
    const fs::path file = folder.path() / "file.wav", piped = folder.path() / "piped.wav";
    ASSERT_EQ(exitStatusOf(spawnBatch({"-g", "6", "-o", file.string(), inputs[0].string()})), 0);
    const fs::path log = folder.path() / "calls.log";
    // Through a pipe, as a shell's pipeline gives it, and into a file as a redirection does.
    for (const bool pipeline : {true, false}) {
        fs::remove(log);
        fs::remove(piped);
        const std::string command =
            std::string("\"$0\" -g 6 -o - \"$1\"") + (pipeline ? " | cat > \"$2\"" : " > \"$2\"");
        const std::vector<std::string> env{"LD_PRELOAD=" VELMORA_SYNC_RECORDER,
                                           "VELMORA_SYNC_LOG=" + log.string()};
        std::vector<std::string> args{
            "/bin/sh", "-c", command, VELMORA_BATCH, inputs[0].string(), piped.string()};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText = environmentWith(env);
        std::vector<char *> envp;
        for (std::string &e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        Spawned shell;
        ASSERT_EQ(posix_spawn(&shell.pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        ASSERT_EQ(exitStatusOf(shell), 0);
        EXPECT_EQ(test::readBytes(piped), test::readBytes(file)) << (pipeline ? "pipe" : "file");
        for (const std::string &call : recordedCalls(log))
            EXPECT_EQ(call, "exit") << (pipeline ? "pipe" : "file") << ": " << call;
    }
}

}  // namespace
}  // namespace velmora
