// SPDX-License-Identifier: GPL-3.0-or-later
// The libsndfile-based reader and writer of the batch over fuzzed files.
//
// A file the reader accepts has 1 to 8 channels and one of the formats the
// batch equalises; its reads never give more frames than asked for; the
// recursion runs over what was read; and the first block, written in the
// same format and read back, gives the very same samples wherever libsndfile
// could write it. The metadata an output keeps is whole chunks of the ids
// kept, and comes back from the written file as it went in.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/soundformats.h"
#include "filterkernel.h"
#include "fuzzsupport.h"
#include "widekernel.h"

namespace {

constexpr std::size_t kBlockFrames = 4096;
constexpr std::int64_t kMostFrames = 1 << 18;  // enough to reach every block path, quick to run

std::string workFile(const char *name) {
    static const std::string folder = fuzz::makeWorkFolder("sound");
    return folder + "/" + name;
}

[[noreturn]] void fail(const char *what) {
    fuzz::fail("sound formats", what);
}

std::uint32_t le32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Kept chunks are whole: a kept id, a size that the bytes hold, a pad byte after an odd one.
void checkChunks(const std::vector<std::uint8_t> &chunks) {
    for (std::size_t at = 0; at < chunks.size();) {
        if (chunks.size() - at < 8) fail("a kept chunk cut inside its head");
        const std::string id(chunks.begin() + static_cast<std::ptrdiff_t>(at),
                             chunks.begin() + static_cast<std::ptrdiff_t>(at + 4));
        if (id != "bext" && id != "iXML" && id != "cue " && id != "LIST")
            fail("a chunk kept that is not to be kept");
        const std::uint64_t size = le32(chunks.data() + at + 4);
        const std::uint64_t next = at + 8 + size + (size & 1);
        if (next > chunks.size()) fail("a kept chunk runs past the bytes kept");
        at = static_cast<std::size_t>(next);
    }
}

template <typename Sample>
void readBack(const velmora::SoundFormat &format, const std::vector<Sample> &block, std::size_t frames,
              const velmora::KeptMetadata &kept) {
    const std::string path = workFile("written");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string why;
    bool written = false;
    {
        std::optional<velmora::SoundWriter> writer = velmora::SoundWriter::create(fd, format, why, kept);
        if (!writer) fail("an accepted format cannot be written");
        // libsndfile may refuse to encode what it decodes (a FLAC stream at a
        // rate its encoder does not take): a failure the batch reports, not a fault.
        written = writer->write(block.data(), frames) && writer->close(why);
    }
    ::close(fd);
    if (!written) return;
    std::optional<velmora::SoundReader> again = velmora::SoundReader::open(path, why);
    if (!again) fail("a written file cannot be read again");
    std::vector<Sample> back(block.size());
    if (again->read(back.data(), kBlockFrames) != frames) fail("the written file has another length");
    const velmora::KeptMetadata keptAgain = again->metadata();
    if (format.container == velmora::Container::flac && keptAgain.comments != kept.comments)
        fail("the comments read back differ from those written");
    if (format.container != velmora::Container::flac && keptAgain.chunks != kept.chunks)
        fail("the chunks read back differ from those written");
    const std::size_t count = frames * static_cast<std::size_t>(format.channels);
    for (std::size_t i = 0; i < count; ++i) {
        const bool same = block[i] == back[i] || (std::isnan(static_cast<double>(block[i])) &&
                                                  std::isnan(static_cast<double>(back[i])));
        if (!same) fail("a sample read back differs from the one written");
    }
}

template <typename Sample>
void readAll(velmora::SoundReader &reader, const velmora::KeptMetadata &kept) {
    const velmora::SoundFormat &f = reader.format();
    const auto channels = static_cast<std::size_t>(f.channels);
    std::vector<Sample> block(kBlockFrames * channels);
    std::vector<long double> y(kBlockFrames);
    const tessaro12::Section section{0.9, -1.8, 0.9, -1.7, 0.75};
    tessaro12::WideState state;
    std::int64_t total = 0;
    bool first = true;
    while (total < kMostFrames) {
        const std::size_t frames = reader.read(block.data(), kBlockFrames);
        if (frames > kBlockFrames) fail("a read gave more frames than asked for");
        if (frames == 0) break;
        total += static_cast<std::int64_t>(frames);
        if (!f.sample.floating && f.sample.bits < 32) {
            const std::int64_t high = (std::int64_t{1} << (f.sample.bits - 1)) - 1;
            for (std::size_t i = 0; i < frames * channels; ++i)
                if (static_cast<std::int64_t>(block[i]) > high ||
                    static_cast<std::int64_t>(block[i]) < -high - 1)
                    fail("an integer sample outside its width");
        }
        tessaro12::filterWide(block.data(), channels, y.data(), frames, section, state);
        if (first) readBack(f, block, frames, kept);
        first = false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string path = workFile("input");
    if (std::FILE *out = std::fopen(path.c_str(), "wb")) {
        if (size != 0) std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    std::string why;
    std::optional<velmora::SoundReader> reader = velmora::SoundReader::open(path, why);
    if (!reader) {
        if (why.empty()) fail("a refusal without a reason");
        return 0;
    }
    const velmora::SoundFormat &f = reader->format();
    if (f.channels < 1 || f.channels > velmora::kMostChannels)
        fail("a channel count out of range was accepted");
    if (f.frames < 0) fail("a negative length");
    const velmora::KeptMetadata kept = reader->metadata();
    checkChunks(kept.chunks);
    if (f.sample.floating)
        readAll<double>(*reader, kept);
    else
        readAll<std::int32_t>(*reader, kept);
    return 0;
}
