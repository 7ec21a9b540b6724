// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/soundformats.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

#include "files/readablefile.h"
#include "files/wavwriter.h"

namespace velmora {
namespace {

std::optional<Container> containerOf(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
            return Container::wav;
        case SF_FORMAT_RF64:
            return Container::rf64;
        case SF_FORMAT_FLAC:
            return Container::flac;
        default:
            return std::nullopt;
    }
}

std::optional<SampleFormat> sampleFormatOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_16:
            return SampleFormat{16, false};
        case SF_FORMAT_PCM_24:
            return SampleFormat{24, false};
        case SF_FORMAT_PCM_32:
            return SampleFormat{32, false};
        case SF_FORMAT_FLOAT:
            return SampleFormat{32, true};
        case SF_FORMAT_DOUBLE:
            return SampleFormat{64, true};
        default:
            return std::nullopt;
    }
}

int subtypeOf(const SampleFormat &s) {
    if (s.floating) return s.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
    if (s.bits == 24) return SF_FORMAT_PCM_24;
    if (s.bits == 32) return SF_FORMAT_PCM_32;
    return SF_FORMAT_PCM_16;
}

// libsndfile hands integers left-justified in 32 bits.
int shiftOf(const SampleFormat &s) {
    return 32 - s.bits;
}

std::uint64_t littleEndian(const unsigned char *bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// The data chunk's size as a WAV or RF64 header states it (RF64 in its ds64
// chunk), which libsndfile cuts to what the file holds; nothing when no data
// chunk is found.
std::optional<std::uint64_t> statedDataBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char *>(head), sizeof head)) return std::nullopt;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    std::optional<std::uint64_t> ds64Data;
    unsigned char chunk[8];
    while (in.read(reinterpret_cast<char *>(chunk), sizeof chunk)) {
        const std::uint64_t size = littleEndian(chunk + 4, 4);
        if (std::memcmp(chunk, "data", 4) == 0)
            return rf64 && size == 0xFFFFFFFFu && ds64Data ? *ds64Data : size;
        if (rf64 && std::memcmp(chunk, "ds64", 4) == 0 && size >= 16) {
            unsigned char sizes[16];
            if (!in.read(reinterpret_cast<char *>(sizes), sizeof sizes)) return std::nullopt;
            ds64Data = littleEndian(sizes + 8, 8);
            in.seekg(static_cast<std::streamoff>(size - 16 + (size & 1)), std::ios::cur);
            continue;
        }
        in.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
    }
    return std::nullopt;
}

// The frames a WAV or RF64 file announces, where more than libsndfile found.
std::int64_t announcedFrames(const std::filesystem::path &path, const SF_INFO &info, const SampleFormat &s) {
    const std::optional<std::uint64_t> bytes = statedDataBytes(path);
    const auto frameBytes =
        static_cast<std::uint64_t>(info.channels) * static_cast<std::uint64_t>(s.bits / 8);
    if (!bytes || frameBytes == 0) return info.frames;
    const std::uint64_t frames = *bytes / frameBytes;
    return frames > static_cast<std::uint64_t>(info.frames) && frames < (std::uint64_t{1} << 62)
               ? static_cast<std::int64_t>(frames)
               : info.frames;
}

// WAV (with the extensible header where the input had one or where there are
// more than two channels), RF64 where the data and the `extra` bytes of
// chunks after it would pass what a 32-bit RIFF size holds, with room for the header.
int majorFormatFor(const SoundFormat &f, std::uint64_t extra) {
    if (f.container == Container::flac) return SF_FORMAT_FLAC;
    constexpr std::uint64_t kRiffRoom = 0xFFFFFFFFull - (1u << 20);
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(f.frames, 0)) *
                                    static_cast<std::uint64_t>(f.channels) *
                                    static_cast<std::uint64_t>(f.sample.bits / 8) +
                                extra;
    if (bytes > kRiffRoom) return SF_FORMAT_RF64;
    return f.extensible || f.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
}

// Whether the data's bytes are the samples as this machine holds them
// (little-endian PCM or floats, not FLAC's frames), so that they can be read
// and written as they are: a few large reads and writes in place of
// libsndfile's many small ones, and one conversion in place of two.
bool rawDataUsable(SNDFILE *file, const SoundFormat &f) {
    if (f.container == Container::flac || std::endian::native != std::endian::little) return false;
    return sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_FALSE;
}

std::size_t bytesPerSample(const SampleFormat &s) {
    return static_cast<std::size_t>(s.bits / 8);
}

// Little-endian integers of 2, 3 or 4 bytes to their values, and back. A
// 3-byte sample is moved as 4 bytes, all but the last: the fourth byte is
// the next sample's (read) or is written over by it (written).
void unpackIntegers(const unsigned char *bytes, std::int32_t *values, std::size_t count, int bits) {
    if (bits == 32) {
        std::memcpy(values, bytes, count * 4);
    } else if (bits == 24) {
        // arithmetic: the sign stays
        const auto signExtended = [](std::uint32_t low) { return static_cast<std::int32_t>(low << 8) >> 8; };
        std::size_t i = 0;
        for (; i + 1 < count; ++i) {
            std::uint32_t word;
            std::memcpy(&word, bytes + 3 * i, 4);
            values[i] = signExtended(word);
        }
        if (i < count) {
            const unsigned char *b = bytes + 3 * i;
            values[i] =
                signExtended(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                             static_cast<std::uint32_t>(b[2]) << 16);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t v;
            std::memcpy(&v, bytes + 2 * i, 2);
            values[i] = v;
        }
    }
}
void packIntegers(const std::int32_t *values, unsigned char *bytes, std::size_t count, int bits) {
    if (bits == 32) {
        std::memcpy(bytes, values, count * 4);
    } else if (bits == 24) {
        std::size_t i = 0;
        for (; i + 1 < count; ++i) std::memcpy(bytes + 3 * i, &values[i], 4);
        if (i < count) std::memcpy(bytes + 3 * i, &values[i], 3);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::int16_t>(values[i]);
            std::memcpy(bytes + 2 * i, &v, 2);
        }
    }
}

// The chunks an output keeps of its input's.
bool isKeptChunkId(std::string_view id) {
    return id == "bext" || id == "iXML" || id == "cue " || id == "LIST";
}

// Whether a LIST chunk's body is a list: its type, then entries that each fit
// in it (the last one perhaps without its pad byte), none of them a data
// chunk. Another is not carried into an output: readers (libsndfile among
// them) would take its inner bytes for chunks of the file.
bool isWellFormedList(const std::vector<std::uint8_t> &body) {
    if (body.size() < 4) return false;
    std::size_t at = 4;
    while (at < body.size()) {
        if (body.size() - at < 8 || std::memcmp(body.data() + at, "data", 4) == 0) return false;
        const std::uint64_t size = littleEndian(body.data() + at + 4, 4);
        if (size > body.size() - at - 8) return false;
        at += static_cast<std::size_t>(8 + size + (size & 1));
    }
    return true;
}

// A LIST chunk's body as this program's information chunk begins it: the
// entries that every output gets anew, never twice.
bool isProgramInformation(std::string_view id, const std::vector<std::uint8_t> &body) {
    const std::vector<std::uint8_t> own = informationChunk("", "");
    constexpr std::size_t kThroughSoftware = 4 + 8 + 32;  // INFO, the ISFT entry's head and text
    return id == "LIST" && body.size() >= kThroughSoftware &&
           std::equal(own.begin() + 8, own.begin() + 8 + kThroughSoftware, body.begin());
}

bool readAt(int fd, std::uint8_t *out, std::size_t count, std::uint64_t at) {
    for (std::size_t done = 0; done < count;) {
        const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(at + done));
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Every chunk of the RIFF or RF64 file `fd` that an output keeps, whole and
// padded, in the file's order. The file's own chunks are walked here:
// libsndfile 1.2's chunk iterator tells no chunk's place, so that a chunk
// running into the next cannot be told, and skips no pad byte in RF64. The
// walk ends at the first chunk that the file does not hold whole.
std::vector<std::uint8_t> keptChunksIn(int fd) {
    constexpr int kMostChunks = 1 << 20;
    struct stat st {};
    std::array<std::uint8_t, 12> head{};
    if (::fstat(fd, &st) != 0 || !readAt(fd, head.data(), head.size(), 0)) return {};
    const auto fileBytes = static_cast<std::uint64_t>(st.st_size);
    const bool rf64 = std::memcmp(head.data(), "RF64", 4) == 0;
    if ((!rf64 && std::memcmp(head.data(), "RIFF", 4) != 0) || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return {};
    std::vector<std::uint8_t> kept;
    std::optional<std::uint64_t> ds64Data;
    std::uint64_t at = 12;
    for (int n = 0; n < kMostChunks && at + 8 <= fileBytes; ++n) {
        std::array<std::uint8_t, 8> chunk{};
        if (!readAt(fd, chunk.data(), chunk.size(), at)) break;
        const std::string_view id(reinterpret_cast<const char *>(chunk.data()), 4);
        std::uint64_t size = littleEndian(chunk.data() + 4, 4);
        if (rf64 && id == "data" && size == 0xFFFFFFFFu && ds64Data) size = *ds64Data;
        if (size > fileBytes - at - 8) break;
        std::array<std::uint8_t, 8> sizes{};
        if (rf64 && id == "ds64" && size >= 16 && readAt(fd, sizes.data(), sizes.size(), at + 16))
            ds64Data = littleEndian(sizes.data(), 8);
        if (isKeptChunkId(id)) {
            std::vector<std::uint8_t> body(static_cast<std::size_t>(size));
            if (!readAt(fd, body.data(), body.size(), at + 8)) break;
            if (!isProgramInformation(id, body) && (id != "LIST" || isWellFormedList(body))) {
                kept.insert(kept.end(), chunk.begin(), chunk.end());
                kept.insert(kept.end(), body.begin(), body.end());
                if (body.size() % 2 != 0) kept.push_back(0);
            }
        }
        at += 8 + size + (size & 1);
    }
    return kept;
}

// Whether the LIST chunk whose body lies in [body, end) of `fd` has an entry
// that libsndfile 1.2 may read without end: one of a size past 2 GiB, which
// it takes for a step backwards, or one that runs past the end of the list.
bool listHasEndlessEntry(int fd, std::uint64_t body, std::uint64_t end) {
    constexpr int kMostEntries = 1 << 16;
    std::uint64_t at = body + 4;  // after the list's type
    for (int n = 0; n < kMostEntries && at + 8 <= end; ++n) {
        std::array<std::uint8_t, 8> entry{};
        if (!readAt(fd, entry.data(), entry.size(), at)) return false;
        const std::uint64_t size = littleEndian(entry.data() + 4, 4);
        if (size >= 0x80000000u || at + 8 + size > end) return true;
        at += 8 + size + (size & 1);
    }
    return false;
}

// Whether the RIFF or RF64 file `fd` has a LIST chunk that libsndfile 1.2
// would read without end (see listHasEndlessEntry).
bool hasEndlessList(int fd) {
    constexpr int kMostChunks = 1 << 20;
    struct stat st {};
    std::array<std::uint8_t, 12> head{};
    if (::fstat(fd, &st) != 0 || !readAt(fd, head.data(), head.size(), 0)) return false;
    const auto fileBytes = static_cast<std::uint64_t>(st.st_size);
    if ((std::memcmp(head.data(), "RIFF", 4) != 0 && std::memcmp(head.data(), "RF64", 4) != 0) ||
        std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return false;
    std::uint64_t at = 12;
    for (int n = 0; n < kMostChunks && at + 8 <= fileBytes; ++n) {
        std::array<std::uint8_t, 8> chunk{};
        if (!readAt(fd, chunk.data(), chunk.size(), at)) return false;
        const std::uint64_t size = littleEndian(chunk.data() + 4, 4);
        const std::uint64_t end = std::min(fileBytes, at + 8 + size);
        if (std::memcmp(chunk.data(), "LIST", 4) == 0 && listHasEndlessEntry(fd, at + 8, end)) return true;
        at += 8 + size + (size & 1);
    }
    return false;
}

// The Vorbis comments of a FLAC file that libsndfile names; an empty one
// stands for none (libsndfile would refuse to write it).
std::vector<std::pair<int, std::string>> commentsIn(SNDFILE *file) {
    std::vector<std::pair<int, std::string>> comments;
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const char *text = sf_get_string(file, type); text && *text) comments.emplace_back(type, text);
    return comments;
}

bool writeAllAt(int fd, const std::uint8_t *bytes, std::size_t count, off_t at) {
    for (std::size_t done = 0; done < count;) {
        const ssize_t n = ::pwrite(fd, bytes + done, count - done, at + static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// `chunks` after the end of the WAV or RF64 file `fd` (its last chunk padded
// to an even length first), with the RIFF size (RF64: the ds64 chunk's) made
// to count them; why not, if not.
std::string appendChunks(int fd, const std::vector<std::uint8_t> &chunks) {
    struct stat st {};
    std::array<std::uint8_t, 16> head{};
    if (::fstat(fd, &st) != 0 || ::pread(fd, head.data(), head.size(), 0) != 16) return std::strerror(errno);
    auto end = static_cast<std::uint64_t>(st.st_size);
    const std::uint8_t pad = 0;
    if (end % 2 != 0 && !writeAllAt(fd, &pad, 1, static_cast<off_t>(end++))) return std::strerror(errno);
    if (!writeAllAt(fd, chunks.data(), chunks.size(), static_cast<off_t>(end))) return std::strerror(errno);
    const std::uint64_t riffSize = end + chunks.size() - 8;
    std::array<std::uint8_t, 8> size{};
    for (std::size_t i = 0; i < size.size(); ++i) size[i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    if (std::memcmp(head.data(), "RIFF", 4) == 0) {
        if (riffSize > 0xFFFFFFFFu) return "the kept chunks would take the file past 4 GB";
        return writeAllAt(fd, size.data(), 4, 4) ? "" : std::strerror(errno);
    }
    if (std::memcmp(head.data(), "RF64", 4) == 0 && std::memcmp(head.data() + 12, "ds64", 4) == 0)
        return writeAllAt(fd, size.data(), 8, 20) ? "" : std::strerror(errno);
    return "the written file is neither RIFF nor RF64";
}

}  // namespace

std::string formatName(const SoundFormat &f) {
    std::string name = std::to_string(f.sample.bits) + (f.sample.floating ? "-bit float " : "-bit PCM ");
    if (f.container == Container::flac) return std::to_string(f.sample.bits) + "-bit FLAC";
    name += f.container == Container::rf64 ? "RF64" : "WAV";
    if (f.extensible) name += " (extensible)";
    return name;
}

namespace {

// libsndfile on the descriptor of a regular file only: a FIFO or a device put
// at the path would hold sf_open until a writer came, or be read without end.
// The descriptor goes with the handle (and with a failed open).
// `duplicate`, where given, gets a descriptor of the same file of its own (or -1).
SNDFILE *openForReading(const std::filesystem::path &path, SF_INFO &info, std::string &why,
                        int *duplicate = nullptr) {
    const ReadableFile readable = openRegularFileForReading(path);
    if (!readable) {
        why = whyNotReadable(readable);
        return nullptr;
    }
    if (hasEndlessList(readable.fd)) {
        ::close(readable.fd);
        why = "a LIST chunk with an entry that does not fit in it";
        return nullptr;
    }
    if (duplicate) *duplicate = ::fcntl(readable.fd, F_DUPFD_CLOEXEC, 0);
    SNDFILE *file = sf_open_fd(readable.fd, SFM_READ, &info, SF_TRUE);
    if (file) return file;
    why = sf_strerror(nullptr);
    if (duplicate && *duplicate >= 0) ::close(std::exchange(*duplicate, -1));
    return nullptr;
}

SoundFormat formatOf(const SF_INFO &info, Container container, const SampleFormat &sample) {
    SoundFormat f;
    f.container = container;
    f.extensible = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX;
    f.sample = sample;
    f.channels = info.channels;
    f.sampleRate = info.samplerate;
    f.frames = info.frames;
    return f;
}

}  // namespace

std::optional<SoundFormat> probeSoundFormat(const std::filesystem::path &path) {
    SF_INFO info{};
    std::string why;
    SNDFILE *file = openForReading(path, info, why);
    if (!file) return std::nullopt;
    sf_close(file);
    const std::optional<Container> container = containerOf(info.format);
    const std::optional<SampleFormat> sample = sampleFormatOf(info.format);
    if (!container || !sample) return std::nullopt;
    return formatOf(info, *container, *sample);
}

std::optional<SoundReader> SoundReader::open(const std::filesystem::path &path, std::string &why) {
    SF_INFO info{};
    int own = -1;
    SNDFILE *file = openForReading(path, info, why, &own);
    if (!file) return std::nullopt;
    const std::optional<Container> container = containerOf(info.format);
    const std::optional<SampleFormat> sample = sampleFormatOf(info.format);
    const auto giveUp = [&] {
        sf_close(file);
        if (own >= 0) ::close(own);
    };
    if (!container || !sample || (*container == Container::flac && sample->floating)) {
        giveUp();
        why = "not a sound format this program equalises (16, 24 or 32-bit PCM or float WAV, RF64, FLAC)";
        return std::nullopt;
    }
    if (info.channels < 1 || info.channels > kMostChannels) {
        giveUp();
        why = std::to_string(info.channels) + " channels: 1 to " + std::to_string(kMostChannels) +
              " can be equalised";
        return std::nullopt;
    }
    SoundFormat f = formatOf(info, *container, *sample);
    // A WAV or RF64 header that announces more than the file holds is found
    // out as a FLAC stream's is: the data ends before the frames announced.
    if (f.container != Container::flac) f.frames = announcedFrames(path, info, f.sample);
    SoundReader reader(file, f, info.frames, own);
    reader.raw_ = rawDataUsable(file, f);
    return reader;
}

std::vector<std::uint8_t> keptChunksOf(const std::filesystem::path &path) {
    const ReadableFile readable = openRegularFileForReading(path);
    if (!readable) return {};
    std::vector<std::uint8_t> kept = keptChunksIn(readable.fd);
    ::close(readable.fd);
    return kept;
}

KeptMetadata SoundReader::metadata() const {
    KeptMetadata kept;
    if (format_.container == Container::flac)
        kept.comments = commentsIn(file_);
    else
        kept.chunks = ownFile_ >= 0 ? keptChunksIn(ownFile_) : std::vector<std::uint8_t>{};
    return kept;
}

void SoundReader::noteRead(std::int64_t frames) {
    framesRead_ += frames;
    if (observer_) observer_(framesRead_);
}

SoundReader::~SoundReader() {
    if (file_) sf_close(file_);
    if (ownFile_ >= 0) ::close(ownFile_);
}

SoundReader::SoundReader(SoundReader &&other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      format_(other.format_),
      framesHeld_(other.framesHeld_),
      ownFile_(std::exchange(other.ownFile_, -1)),
      framesRead_(other.framesRead_),
      observer_(std::move(other.observer_)),
      raw_(other.raw_),
      bytes_(std::move(other.bytes_)) {}

// Whole frames only: a partial one at the end of the data is not a sample.
std::size_t SoundReader::readRaw(void *into, std::size_t frames) {
    const std::size_t frameBytes =
        bytesPerSample(format_.sample) * static_cast<std::size_t>(format_.channels);
    const sf_count_t got = sf_read_raw(file_, into, static_cast<sf_count_t>(frames * frameBytes));
    const std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / frameBytes : 0;
    if (whole > 0) noteRead(static_cast<std::int64_t>(whole));
    return whole;
}

std::size_t SoundReader::read(std::int32_t *values, std::size_t frames) {
    if (raw_) {
        const std::size_t count = frames * static_cast<std::size_t>(format_.channels);
        if (format_.sample.bits == 32) return readRaw(values, frames);
        bytes_.resize(count * bytesPerSample(format_.sample));
        const std::size_t got = readRaw(bytes_.data(), frames);
        unpackIntegers(
            bytes_.data(), values, got * static_cast<std::size_t>(format_.channels), format_.sample.bits);
        return got;
    }
    const sf_count_t got = sf_readf_int(file_, values, static_cast<sf_count_t>(frames));
    if (got <= 0) return 0;
    noteRead(got);
    const int shift = shiftOf(format_.sample);
    const std::size_t count = static_cast<std::size_t>(got) * static_cast<std::size_t>(format_.channels);
    for (std::size_t i = 0; i < count; ++i) values[i] >>= shift;  // arithmetic: the sign stays
    return static_cast<std::size_t>(got);
}

std::size_t SoundReader::read(double *values, std::size_t frames) {
    if (raw_) {
        if (format_.sample.bits == 64) return readRaw(values, frames);
        bytes_.resize(frames * static_cast<std::size_t>(format_.channels) * sizeof(float));
        const std::size_t got = readRaw(bytes_.data(), frames);
        const std::size_t count = got * static_cast<std::size_t>(format_.channels);
        for (std::size_t i = 0; i < count; ++i) {
            float v;
            std::memcpy(&v, bytes_.data() + i * sizeof v, sizeof v);
            values[i] = v;
        }
        return got;
    }
    const sf_count_t got = sf_readf_double(file_, values, static_cast<sf_count_t>(frames));
    if (got <= 0) return 0;
    noteRead(got);
    return static_cast<std::size_t>(got);
}

std::size_t SoundReader::read(float *values, std::size_t frames) {
    if (raw_ && format_.sample == SampleFormat{32, true}) return readRaw(values, frames);
    const sf_count_t got = sf_readf_float(file_, values, static_cast<sf_count_t>(frames));
    if (got <= 0) return 0;
    noteRead(got);
    return static_cast<std::size_t>(got);
}

std::optional<SoundWriter> SoundWriter::create(int fd, const SoundFormat &format, std::string &why,
                                               KeptMetadata kept) {
    SF_INFO info{};
    info.channels = format.channels;
    info.samplerate = format.sampleRate;
    if (format.container == Container::flac) kept.chunks.clear();
    const int major = majorFormatFor(format, kept.chunks.size());
    info.format = major | subtypeOf(format.sample);
    if (!sf_format_check(&info)) {
        why = "libsndfile cannot write " + formatName(format);
        return std::nullopt;
    }
    SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        why = sf_strerror(nullptr);
        return std::nullopt;
    }
    // No PEAK chunk: it holds the time of writing, and the same run must give the same bytes.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    for (const auto &[type, text] : kept.comments) {
        const int error = sf_set_string(file, type, text.c_str());
        if (error == SF_ERR_NO_ERROR) continue;
        why = std::string("the comments cannot be kept: ") + sf_error_number(error);
        sf_close(file);
        return std::nullopt;
    }
    SoundWriter writer(file, fd, format, std::move(kept.chunks));
    writer.raw_ = rawDataUsable(file, format);
    return writer;
}

SoundWriter::~SoundWriter() {
    if (file_) sf_close(file_);
}

SoundWriter::SoundWriter(SoundWriter &&other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      fd_(other.fd_),
      format_(other.format_),
      chunks_(std::move(other.chunks_)),
      shifted_(std::move(other.shifted_)),
      raw_(other.raw_),
      bytes_(std::move(other.bytes_)) {}

bool SoundWriter::writeRaw(const void *from, std::size_t frames) {
    const auto bytes = static_cast<sf_count_t>(frames * bytesPerSample(format_.sample) *
                                               static_cast<std::size_t>(format_.channels));
    if (sf_write_raw(file_, from, bytes) != bytes) return false;
    // The disk set to work on what is written while the rest is made, so
    // that completing the file waits only for the last of it.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool SoundWriter::write(const std::int32_t *values, std::size_t frames) {
    if (raw_) {
        const std::size_t count = frames * static_cast<std::size_t>(format_.channels);
        if (format_.sample.bits == 32) return writeRaw(values, frames);
        bytes_.resize(count * bytesPerSample(format_.sample));
        packIntegers(values, bytes_.data(), count, format_.sample.bits);
        return writeRaw(bytes_.data(), frames);
    }
    const std::size_t count = frames * static_cast<std::size_t>(format_.channels);
    shifted_.resize(count);
    const int shift = shiftOf(format_.sample);
    for (std::size_t i = 0; i < count; ++i)
        shifted_[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) << shift);
    return sf_writef_int(file_, shifted_.data(), static_cast<sf_count_t>(frames)) ==
           static_cast<sf_count_t>(frames);
}

bool SoundWriter::write(const double *values, std::size_t frames) {
    if (raw_) {
        if (format_.sample.bits == 64) return writeRaw(values, frames);
        const std::size_t count = frames * static_cast<std::size_t>(format_.channels);
        bytes_.resize(count * sizeof(float));
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<float>(values[i]);
            std::memcpy(bytes_.data() + i * sizeof v, &v, sizeof v);
        }
        return writeRaw(bytes_.data(), frames);
    }
    return sf_writef_double(file_, values, static_cast<sf_count_t>(frames)) ==
           static_cast<sf_count_t>(frames);
}

bool SoundWriter::write(const float *values, std::size_t frames) {
    if (raw_ && format_.sample == SampleFormat{32, true}) return writeRaw(values, frames);
    return sf_writef_float(file_, values, static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames);
}

std::string SoundWriter::reason() const {
    return sf_strerror(file_);
}

bool SoundWriter::close(std::string &why) {
    if (sf_error(file_) != SF_ERR_NO_ERROR) why = sf_strerror(file_);
    const int closed = sf_close(std::exchange(file_, nullptr));
    if (closed != 0 && why.empty()) why = sf_error_number(closed);
    if (why.empty() && !chunks_.empty()) why = appendChunks(fd_, chunks_);
    return why.empty();
}

}  // namespace velmora
