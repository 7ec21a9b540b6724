// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle in a real host, Debian's lv2apply, against velmora12-batch: a
// float file made from a 16-bit file, filtered with exact16 on, gives the
// batch's samples over 32768, one for one; with it off, within half a step.
// And lv2info reads the description with its ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lv2signals.h"
#include "rowname.h"
#include "testfiles.h"

// POSIX leaves the declaration of this variable to the program.
extern char **environ;

namespace {

using velmora::test::Bytes;
using velmora::test::PrintTo;
using velmora::test::TempFolder;

// Runs a program with LV2_PATH at the built bundle's folder; its standard
// output goes to `output`. The exit status, or none when it did not exit.
std::optional<int> runProgram(const std::vector<std::string> &args, const std::string &output) {
    std::vector<std::string> env;
    // An LV2_PATH inherited from the caller is dropped, so the child finds one entry, the built
    // bundle's folder, and not whichever of two it reads first.
    for (char **e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LV2_PATH=", 9) != 0) env.emplace_back(*e);
    env.emplace_back(std::string("LV2_PATH=") + VELMORA_LV2_PATH);
    // Both hold pointers into the strings of args and env, so env must be complete before its
    // pointers are taken: a later addition could move the strings. A null pointer ends each list.
    std::vector<char *> argv, envp;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as descriptor 1 and emptied first, so a second program with the same log
    // replaces the first one's text. Error output still goes where the test's own does.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The p variant looks a bare name such as lv2apply up in PATH. It returns an error number, not
    // -1, so anything but 0 means that no child was started.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    // A child ended by a signal has no exit status. The empty optional equals no number, so a test
    // that compares the result with 0 fails in that case as well.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

// A float WAVE file (format 3) with its fact chunk.
Bytes floatWave(const std::vector<float> &interleaved, int channels, int32_t rate) {
    using velmora::test::put16;
    using velmora::test::put32;
    using velmora::test::putText;
    const auto dataBytes = static_cast<uint32_t>(interleaved.size() * sizeof(float));
    const auto frames = static_cast<uint32_t>(interleaved.size() / static_cast<std::size_t>(channels));
    Bytes b;
    putText(b, "RIFF");
    // Everything after this field: the word WAVE, then the three chunks with 8 bytes of header
    // apiece. One second of mono at 44100 Hz has 176400 data bytes, which gives 4 + 26 + 12 + 8 +
    // 176400 = 176450.
    put32(b, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    putText(b, "WAVE");
    putText(b, "fmt ");
    // The 16 bytes of the basic format plus a two-byte extension length, which is the 0 written
    // last in this chunk.
    put32(b, 18);
    put16(b, 3);
    put16(b, static_cast<uint16_t>(channels));
    put32(b, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: 352800 and 8 for stereo at 44100 Hz.
    put32(b, static_cast<uint32_t>(rate) * 4u * static_cast<uint32_t>(channels));
    put16(b, static_cast<uint16_t>(4 * channels));
    put16(b, 32);
    put16(b, 0);
    putText(b, "fact");
    put32(b, 4);
    // Frames, not single values: a stereo file with 88200 values has 44100 here.
    put32(b, frames);
    putText(b, "data");
    put32(b, dataBytes);
    // The floats go out in the machine's own byte order, which fits WAVE's on a little-endian
    // machine. Four-byte samples keep the chunk's length even, so it needs no pad byte.
    const auto *bytes = reinterpret_cast<const uint8_t *>(interleaved.data());
    b.insert(b.end(), bytes, bytes + dataBytes);
    return b;
}

// The body of a RIFF file's data chunk.
Bytes dataChunk(const Bytes &file) {
    // Skips the word RIFF, the size and the word WAVE, to the first chunk's header.
    std::size_t pos = 12;
    while (pos + 8 <= file.size()) {
        uint32_t size = 0;
        std::memcpy(&size, file.data() + pos + 4, 4);
        const bool data = std::memcmp(file.data() + pos, "data", 4) == 0;
        const std::size_t body = pos + 8;
        // The end is held to the file's own length, in case the header claims more bytes than were
        // written. A file without a data chunk gives an empty result, which the tests' size checks
        // catch.
        if (data)
            return Bytes(file.begin() + static_cast<long>(body),
                         file.begin() + static_cast<long>(std::min(file.size(), body + size)));
        // RIFF pads a chunk of odd length with one byte that its size does not count: a body of 5
        // bytes takes up 6.
        pos = body + size + (size & 1);
    }
    return {};
}

// Copied byte by byte, since the buffer need not be aligned for T. Bytes at the end that do not
// fill a whole value are dropped.
template <class T>
std::vector<T> samplesOf(const Bytes &data) {
    std::vector<T> v(data.size() / sizeof(T));
    std::memcpy(v.data(), data.data(), v.size() * sizeof(T));
    return v;
}

struct ApplyRow {
    const char *name;
    int channels;
    int32_t rate;
    // Whole numbers, so that the batch program and lv2apply are handed the very same text.
    int freq, width, gain, level;
};

class InLv2apply : public ::testing::TestWithParam<ApplyRow> {};

TEST_P(InLv2apply, GivesTheBatchsSamples) {
    const ApplyRow &row = GetParam();
    TempFolder folder;
    const std::size_t frames = static_cast<std::size_t>(row.rate);  // a second
    const std::vector<int16_t> values = velmora::test::noisyTones(frames, row.channels, 3);
    velmora::test::WaveLayout layout;
    layout.channels = static_cast<int16_t>(row.channels);
    layout.sampleRate = row.rate;
    layout.samples = velmora::test::samples16(values);
    const std::string in16 = folder.file("in16.wav"), inFloat = folder.file("in-float.wav");
    velmora::test::writeBytes(in16, velmora::test::waveFile(layout));
    std::vector<float> asFloats;
    // Exact: a 16-bit value fits a float's 24-bit mantissa, and dividing by a power of two changes
    // only the exponent. The plugin thus starts from the same samples as the batch.
    for (int16_t v : values) asFloats.push_back(static_cast<float>(v) / 32768.0f);
    velmora::test::writeBytes(inFloat, floatWave(asFloats, row.channels, row.rate));

    const std::string log = folder.file("log.txt"), batchOut = folder.file("batch.wav");
    ASSERT_EQ(runProgram({VELMORA_BATCH,
                          "-f",
                          std::to_string(row.freq),
                          "-w",
                          std::to_string(row.width),
                          "-g",
                          std::to_string(row.gain),
                          "-l",
                          std::to_string(row.level),
                          "-o",
                          batchOut,
                          in16},
                         log),
              0);
    const std::vector<int16_t> batch = samplesOf<int16_t>(dataChunk(velmora::test::readBytes(batchOut)));
    // Without equal lengths the comparison by index below would pair the wrong samples or read
    // past the end.
    ASSERT_EQ(batch.size(), values.size());
    int outOfRange = 0;
    // The batch's lowest value gets special treatment below, where it may stand for a sample
    // beyond either end of the 16-bit range.
    for (int16_t v : batch) outOfRange += v == INT16_MIN;

    const char *uri =
        row.channels == 1 ? "urn:velmora12:lv2:section-mono" : "urn:velmora12:lv2:section-stereo";
    for (const char *exact16 : {"1", "0"}) {
        const std::string out = folder.file(std::string("lv2-") + exact16 + ".wav");
        ASSERT_EQ(runProgram({"lv2apply",
                              "-i",
                              inFloat,
                              "-o",
                              out,
                              "-c",
                              "freq",
                              std::to_string(row.freq),
                              "-c",
                              "width",
                              std::to_string(row.width),
                              "-c",
                              "gain",
                              std::to_string(row.gain),
                              "-c",
                              "level",
                              std::to_string(row.level),
                              "-c",
                              "exact16",
                              exact16,
                              uri},
                             log),
                  0);
        const std::vector<float> plugin = samplesOf<float>(dataChunk(velmora::test::readBytes(out)));
        ASSERT_EQ(plugin.size(), batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            // Back to the 16-bit scale, again without rounding, as the factor is a power of two.
            const float y = plugin[i] * 32768.0f, sample = static_cast<float>(batch[i]);
            if (*exact16 == '1') {
                // No tolerance: with exact16 on, the lowest value too must come out as exactly
                // -32768, that is -1.0 in the file.
                ASSERT_EQ(y, sample) << "value " << i;
            } else if (batch[i] == INT16_MIN) {
                // With exact16 off the plugin's float keeps the true size and sign. It may be a
                // real -32768, something below it, or a value from 32767.5 up, which would round
                // to 32768 and not fit; 32767.4 would still round to 32767 and fail here.
                ASSERT_TRUE(y < -32767.5f || y >= 32767.5f) << "value " << i << ": " << y;
            } else {
                // Half a step is what rounding to the nearest whole value can move a sample: 100.3
                // against 100 passes, 100.7 against 100 does not.
                ASSERT_LE(std::abs(y - sample), 0.5f) << "value " << i;
            }
        }
    }
    // Goes into the test report to show how much of a row ran out of range; no number is demanded.
    RecordProperty("samples_out_of_range", outOfRange);
}

// Cuts and boosts, wide and narrow, in mono and stereo at three rates. Two rows set a level below
// 100, so that setting is compared between the two programs as well.
const ApplyRow kApplyRows[] = {
    {"mono_44k1", 1, 44100, 1000, 100, -12, 100},
    {"stereo_44k1", 2, 44100, 3000, 800, 12, 100},
    {"mono_48k", 1, 48000, 50, 10, -24, 80},
    {"stereo_48k", 2, 48000, 5000, 2000, 3, 100},
    {"mono_96k", 1, 96000, 20000, 4000, 9, 100},
    {"stereo_96k", 2, 96000, 700, 300, -6, 55},
};
INSTANTIATE_TEST_SUITE_P(Lv2, InLv2apply, ::testing::ValuesIn(kApplyRows), velmora::test::RowName{});

// lv2info parses the description: the ports with their ranges, the latency.
TEST(Lv2info, ListsThePortsWithTheirRanges) {
    TempFolder folder;
    const std::string out = folder.file("info.txt");
    ASSERT_EQ(runProgram({"lv2info", "urn:velmora12:lv2:section-stereo"}, out), 0);
    const std::string info = velmora::test::readText(out);
    // The lines are matched as lv2info prints them, spacing and six decimals included. The
    // frequency's 72000 is the description's fixed maximum, not the lower limit that applies at a
    // given rate, and the preset labels are those of kPresetRows in the host tests.
    for (const char *expected : {"Has latency:       yes",
                                 "Symbol:      freq",
                                 "Maximum:     72000.000000",
                                 "Symbol:      width",
                                 "Maximum:     32767.000000",
                                 "Symbol:      gain",
                                 "Minimum:     -24.000000",
                                 "Symbol:      level",
                                 "Symbol:      exact16",
                                 "Symbol:      enabled",
                                 "http://lv2plug.in/ns/lv2core#enabled",
                                 "Presence +3 dB",
                                 "Hum 50 Hz cut",
                                 "Hum 60 Hz cut"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected;
}

}  // namespace
