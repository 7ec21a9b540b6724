// SPDX-License-Identifier: GPL-3.0-or-later
// Names up to the longest a folder holds (255 bytes): the batch writes them
// with -o and -d, and the program saves over a file of such a name that it
// opened; nothing staged is left beside them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <vector>

#include "rig.h"
#include "robustsupport.h"

namespace velmora::robust {
namespace {

// The suffix takes 4 of the bytes: 255 gives 251 letters and ".wav". Anything below 4 would wrap
// the unsigned subtraction.
std::string nameOfLength(std::size_t bytes) {
    return std::string(bytes - 4, 'N') + ".wav";
}

Bytes soundFile() {
    return canonicalWave(Format{}, testSignal(3000));
}

// A canonical header is 44 bytes, so a file must hold sample data beyond it to pass. The size test
// comes first, which keeps the four-byte read within bounds when the file is missing or empty.
bool isSoundFile(const fs::path &path) {
    const Bytes bytes = readBytes(path);
    return bytes.size() > 44 && std::string(bytes.begin(), bytes.begin() + 4) == "RIFF";
}

class LongNames : public ::testing::TestWithParam<std::size_t> {
protected:
    // Declared first because `files` is built from it; members are initialised in this order.
    TempFolder root;
    fs::path files = root / "files";
    std::string name = nameOfLength(GetParam());
    void SetUp() override { fs::create_directories(files); }
};

TEST_P(LongNames, AreWrittenByTheBatch) {
    const fs::path input = root / "in.wav";
    writeBytes(input, soundFile());
    // The input's own name for -d.
    const fs::path named = root / name;
    writeBytes(named, soundFile());
    // The runs share `files`: the -d run finds the -o run's output already there under the same
    // name, and it alone passes -y.
    const struct {
        const char *how;
        std::vector<std::string> args;
    } runs[] = {{"-o", {VELMORA_BATCH, "-g", "6", "-o", (files / name).string(), input.string()}},
                {"-d", {VELMORA_BATCH, "-g", "6", "-y", "-d", files.string(), named.string()}}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.how);
        Child batch(run.args, true);
        // Reading comes before waiting, since a child that fills the pipe would block and never
        // exit.
        const std::string said = batch.readAll();
        const int status = batch.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_TRUE(isSoundFile(files / name));
        EXPECT_EQ(namesIn(files), std::vector<std::string>{name}) << "a staged file was left";
    }
}

TEST_P(LongNames, AreSavedOverByTheProgram) {
    const fs::path source = files / name;
    writeBytes(source, soundFile());
    Rig rig(environmentAt(root / "config", root / "cache"));
    ASSERT_TRUE(rig.open(source)) << rig.lastMessage();
    ASSERT_TRUE(rig.run()) << rig.lastMessage();
    // Taken before the save, so the comparison holds whatever the save does with the temporary
    // file.
    const Bytes version = readBytes(rig.state().tempPath1);
    EXPECT_TRUE(rig.save()) << rig.lastMessage();
    EXPECT_EQ(readBytes(source), version);
    EXPECT_EQ(namesIn(files), std::vector<std::string>{name}) << "a staged file was left";
    EXPECT_TRUE(rig.program.closeRequested());
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongNames, ::testing::Values(240, 241, 250, 255),
                         [](const auto &row) { return std::to_string(row.param) + "_bytes"; });

}  // namespace
}  // namespace velmora::robust
