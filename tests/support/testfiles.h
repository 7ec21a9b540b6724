// SPDX-License-Identifier: GPL-3.0-or-later
// testfiles.h - file helpers of the tests: private temporary folders, sound
// files and samples built byte by byte, and file reading and writing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scopedenvironment.h"

namespace velmora::test {

using Bytes = std::vector<std::uint8_t>;

// The folder the real libtessaro12.so and libgraph.so were built into.
[[nodiscard]] std::filesystem::path libraryFolder();

// A fresh folder under the system's temporary folder, removed with all it
// holds (folders a test made read-only included) when it goes.
class TempFolder {
public:
    TempFolder();
    explicit TempFolder(const std::filesystem::path &under);  // in `under` instead of the temporary folder
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    [[nodiscard]] const std::filesystem::path &path() const { return path_; }
    [[nodiscard]] std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A temporary folder for each test; XDG_CONFIG_HOME, XDG_CACHE_HOME and HOME
// point into it meanwhile and are given back afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    ScopedEnvironment scopedEnvironment;
    TempFolder folder;
    std::filesystem::path root = folder.path();
};

struct Chunk {
    std::string id;
    Bytes body;
};

// A RIFF WAVE file: the format chunk of `formatSize` bytes (16, 18, ...),
// then `extra` chunks, then the data chunk, whose size field may claim
// more than the samples given.
struct WaveLayout {
    std::int16_t channels = 1;
    std::int32_t sampleRate = 44100;
    std::int16_t bitsPerSample = 16;
    std::uint32_t formatSize = 16;
    std::vector<Chunk> extra;
    Bytes samples;
    std::optional<std::uint32_t> claimedDataSize;
};
[[nodiscard]] Bytes waveFile(const WaveLayout &wave);
// Little-endian 16-bit samples.
[[nodiscard]] Bytes samples16(const std::vector<std::int16_t> &values);
// A tone that the section clearly changes.
[[nodiscard]] std::vector<std::int16_t> testTone(std::size_t count, int channels);

void writeBytes(const std::filesystem::path &path, const Bytes &bytes);
[[nodiscard]] Bytes readBytes(const std::filesystem::path &path);
[[nodiscard]] std::string readText(const std::filesystem::path &path);

void put32(Bytes &out, std::uint32_t v);
void put16(Bytes &out, std::uint16_t v);
void putText(Bytes &out, std::string_view text);

}  // namespace velmora::test
