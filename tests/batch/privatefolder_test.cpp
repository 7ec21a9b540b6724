// SPDX-License-Identifier: GPL-3.0-or-later
// The private folders of standard input and output against the clean-up of
// the folders dead batches left: a live folder is never taken, a dead one
// always is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "standardstreams.h"

namespace velmora::batch {
namespace {

namespace fs = std::filesystem;

// TMPDIR pointed at a fresh folder for the test's length.
class PrivateFolders : public ::testing::Test {
protected:
    void SetUp() override {
        const char *old = std::getenv("TMPDIR");
        if (old) saved_ = old;
        std::string pattern = (fs::temp_directory_path() / "velmora-folders-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        ::setenv("TMPDIR", base_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code error;
        fs::remove_all(base_, error);
    }
    fs::path base_;
    std::optional<std::string> saved_;
};

TEST_F(PrivateFolders, ALiveFolderIsKeptAndADeadOneRemoved) {
    std::optional<PrivateFolder> live = PrivateFolder::create();
    ASSERT_TRUE(live);
    // What a batch killed outright leaves: a folder of the name, unlocked, with a file in it.
    const fs::path dead = base_ / "velmora12-batch-Ab3dEf";
    fs::create_directories(dead);
    std::FILE *file = std::fopen((dead / "input.wav").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    fs::create_directories(base_ / "velmora12-batch-other-name");
    EXPECT_EQ(removeStalePrivateFolders(), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::is_directory(live->path()));
    EXPECT_TRUE(fs::exists(base_ / "velmora12-batch-other-name")) << "not a name the batch gives";
    const fs::path made = live->path();
    live.reset();
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(PrivateFolders, ACleanerRunningMeanwhileNeverTakesAFolderInUse) {
    std::atomic<bool> done{false};
    std::atomic<int> lost{0};
    std::thread cleaner([&] {
        while (!done) (void)removeStalePrivateFolders();
    });
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t) {
        users.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                std::optional<PrivateFolder> folder = PrivateFolder::create();
                if (!folder) {
                    ++lost;
                    continue;
                }
                const fs::path file = folder->path() / "input.wav";
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0) ++lost;
                if (fd >= 0) ::close(fd);
                if (!fs::exists(file)) ++lost;
            }
        });
    }
    for (std::thread &u : users) u.join();
    done = true;
    cleaner.join();
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(fs::is_empty(base_));
}

}  // namespace
}  // namespace velmora::batch
