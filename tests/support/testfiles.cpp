// SPDX-License-Identifier: GPL-3.0-or-later
// testfiles.cpp - file helpers of the tests.
#include "testfiles.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velmora::test {

// Gives tests private folders and builds sound files in memory. The put functions append
// little-endian numbers and raw text to a byte buffer; waveFile composes a whole file from them,
// taking sample bytes such as samples16 makes from testTone's values, and writeBytes stores the
// result. TempFolder creates a folder and clears it away again, and TempFolderTest points the
// environment at one before each test.
std::filesystem::path libraryFolder() {
    return VELMORA_TEST_LIBDIR;
}

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}

TempFolder::TempFolder(const std::filesystem::path &under) {
    // mkdtemp replaces the six X in place, so afterwards the pattern holds the real folder name.
    std::string pattern = (under / "velmora-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder: " << pattern;
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error code keeps the destructor from throwing. The walk enters a folder only on the
    // increment, after its permissions have been widened.
    std::error_code error;
    // Folders a test made read-only must be writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         it != std::filesystem::recursive_directory_iterator();
         it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
}

void TempFolderTest::SetUp() {
    // Only the variables are set; the config and cache folders are not created here.
    scopedEnvironment.set("HOME", root.string());
    scopedEnvironment.set("XDG_CONFIG_HOME", (root / "config").string());
    scopedEnvironment.set("XDG_CACHE_HOME", (root / "cache").string());
}

// Each helper grows the buffer first and then fills it in place.
void put32(Bytes &out, std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    // Lowest byte first: 44100 is 0xAC44 and becomes 44 AC 00 00.
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(Bytes &out, std::uint16_t v) {
    const std::size_t at = out.size();
    out.resize(at + 2);
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void putText(Bytes &out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
}

Bytes waveFile(const WaveLayout &wave) {
    Bytes body;
    putText(body, "WAVE");
    putText(body, "fmt ");
    put32(body, wave.formatSize);
    // Bytes per frame: 4 for 16-bit stereo, 1 for 8-bit mono. The byte rate below follows from it,
    // 176400 for 16-bit stereo at 44100.
    const int block = (wave.bitsPerSample == 16 ? 2 : 1) * (wave.channels == 2 ? 2 : 1);
    put16(body, 1);
    put16(body, static_cast<std::uint16_t>(wave.channels));
    put32(body, static_cast<std::uint32_t>(wave.sampleRate));
    put32(body, static_cast<std::uint32_t>(wave.sampleRate * block));
    put16(body, static_cast<std::uint16_t>(block));
    put16(body, static_cast<std::uint16_t>(wave.bitsPerSample));
    // Zeros fill what goes beyond the 16 bytes written above, two of them for a size of 18.
    // formatSize must be at least 16, as the unsigned subtraction would wrap.
    body.insert(body.end(), wave.formatSize - 16, 0);
    // Chunks start at even offsets, so an odd size is followed by a zero byte that the size field
    // does not count.
    if (wave.formatSize % 2 != 0) body.push_back(0);
    for (const Chunk &c : wave.extra) {
        putText(body, c.id);
        put32(body, static_cast<std::uint32_t>(c.body.size()));
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2 != 0) body.push_back(0);
    }
    putText(body, "data");
    // A claimed size changes this field alone; the RIFF size below still counts the bytes really
    // present.
    put32(body, wave.claimedDataSize.value_or(static_cast<std::uint32_t>(wave.samples.size())));
    body.insert(body.end(), wave.samples.begin(), wave.samples.end());
    Bytes file;
    putText(file, "RIFF");
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes samples16(const std::vector<std::int16_t> &values) {
    Bytes out;
    // The cast keeps the bit pattern, so -2 is stored as FE FF.
    for (const std::int16_t v : values) put16(out, static_cast<std::uint16_t>(v));
    return out;
}

std::vector<std::int16_t> testTone(std::size_t count, int channels) {
    std::vector<std::int16_t> v;
    // count is in frames, so the result holds count * channels interleaved values. The amplitudes
    // add up to 11000 at most, which fits 16 bits.
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            v.push_back(static_cast<std::int16_t>(
                std::lround(8000.0 * std::sin(0.07 * static_cast<double>(i) * (c + 1)) +
                            3000.0 * std::sin(0.9 * static_cast<double>(i)))));
    return v;
}

void writeBytes(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace velmora::test
