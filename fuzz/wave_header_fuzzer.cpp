// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-file header reader over fuzzed files, in memory and on disk.
//
// Both readers must give the same answer for the same bytes, and an accepted
// header must describe the file: a "data" chunk header right before the
// samples, samples inside the file, a clamp exactly where the stated size
// runs past the end, and the offsets agreeing with each other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include <unistd.h>

#include "files/wavheader.h"
#include "fuzzsupport.h"

namespace {

std::string workFile() {
    static const std::string file = fuzz::makeWorkFolder("wave") + "/file.wav";
    return file;
}

[[noreturn]] void fail(const char *what) {
    fuzz::fail("wave header", what);
}

bool sameHeader(const velmora::WaveHeader &a, const velmora::WaveHeader &b) {
    return a.formatTag == b.formatTag && a.channels == b.channels && a.sampleRate == b.sampleRate &&
           a.bitsPerSample == b.bitsPerSample && a.formatSize == b.formatSize && a.fmtEnd == b.fmtEnd &&
           a.extraChunkSkip == b.extraChunkSkip && a.dataOffset == b.dataOffset &&
           a.dataLength == b.dataLength && a.dataLengthClamped == b.dataLengthClamped;
}

using fuzz::le32;

void checkAccepted(const velmora::WaveHeader &h, const std::uint8_t *data, std::size_t size) {
    if (h.dataOffset < 20 || h.dataLength < 0) fail("negative or impossible data position");
    const auto offset = static_cast<std::size_t>(h.dataOffset);
    const auto length = static_cast<std::size_t>(h.dataLength);
    if (offset > size || length > size - offset) fail("the samples lie outside the file");
    if (std::memcmp(data + offset - 8, "data", 4) != 0) fail("no data chunk header before the samples");
    const std::uint32_t stated = le32(data + offset - 4);
    if (h.dataLengthClamped != (stated != static_cast<std::uint32_t>(h.dataLength))) fail("clamp flag wrong");
    if (h.dataLengthClamped && offset + length != size)
        fail("a clamped length does not end at the file's end");
    if (!h.dataLengthClamped && stated != static_cast<std::uint32_t>(h.dataLength))
        fail("length differs from the chunk");
    if (h.formatSize < 16) fail("a short format chunk was accepted");
    if (h.fmtEnd + h.extraChunkSkip != h.dataOffset || h.extraChunkSkip < 0) fail("offsets disagree");
    if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        fail("identifiers not checked");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const velmora::WaveHeaderResult inMemory =
        velmora::readWaveHeader(std::span<const std::uint8_t>(data, size));
    if (inMemory.accepted()) checkAccepted(inMemory.header, data, size);
    if (velmora::describeRefusal(inMemory.refusal).empty()) fail("a refusal without a reason");

    const std::string path = workFile();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    const velmora::WaveHeaderResult onDisk = velmora::readWaveHeader(std::filesystem::path(path));
    if (onDisk.refusal != inMemory.refusal) fail("the file and the bytes are judged differently");
    if (onDisk.accepted() && !sameHeader(onDisk.header, inMemory.header))
        fail("the file and the bytes read differently");
    return 0;
}
