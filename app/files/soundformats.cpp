// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/soundformats.h"

#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <utility>

#include "files/readablefile.h"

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
// more than two channels), RF64 where the data would pass what a 32-bit RIFF
// size holds, with room for the header.
int majorFormatFor(const SoundFormat &f) {
    if (f.container == Container::flac) return SF_FORMAT_FLAC;
    constexpr std::uint64_t kRiffRoom = 0xFFFFFFFFull - (1u << 20);
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(f.frames, 0)) *
                                static_cast<std::uint64_t>(f.channels) *
                                static_cast<std::uint64_t>(f.sample.bits / 8);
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
SNDFILE *openForReading(const std::filesystem::path &path, SF_INFO &info, std::string &why) {
    const ReadableFile readable = openRegularFileForReading(path);
    if (!readable) {
        why = whyNotReadable(readable);
        return nullptr;
    }
    SNDFILE *file = sf_open_fd(readable.fd, SFM_READ, &info, SF_TRUE);
    if (!file) why = sf_strerror(nullptr);
    return file;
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
    SNDFILE *file = openForReading(path, info, why);
    if (!file) return std::nullopt;
    const std::optional<Container> container = containerOf(info.format);
    const std::optional<SampleFormat> sample = sampleFormatOf(info.format);
    if (!container || !sample || (*container == Container::flac && sample->floating)) {
        sf_close(file);
        why = "not a sound format this program equalises (16, 24 or 32-bit PCM or float WAV, RF64, FLAC)";
        return std::nullopt;
    }
    if (info.channels < 1 || info.channels > kMostChannels) {
        sf_close(file);
        why = std::to_string(info.channels) + " channels: 1 to " + std::to_string(kMostChannels) +
              " can be equalised";
        return std::nullopt;
    }
    SoundFormat f = formatOf(info, *container, *sample);
    // A WAV or RF64 header that announces more than the file holds is found
    // out as a FLAC stream's is: the data ends before the frames announced.
    if (f.container != Container::flac) f.frames = announcedFrames(path, info, f.sample);
    SoundReader reader(file, f);
    reader.raw_ = rawDataUsable(file, f);
    return reader;
}

SoundReader::~SoundReader() {
    if (file_) sf_close(file_);
}

SoundReader::SoundReader(SoundReader &&other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      format_(other.format_),
      raw_(other.raw_),
      bytes_(std::move(other.bytes_)) {}

// Whole frames only: a partial one at the end of the data is not a sample.
std::size_t SoundReader::readRaw(void *into, std::size_t frames) {
    const std::size_t frameBytes =
        bytesPerSample(format_.sample) * static_cast<std::size_t>(format_.channels);
    const sf_count_t got = sf_read_raw(file_, into, static_cast<sf_count_t>(frames * frameBytes));
    return got > 0 ? static_cast<std::size_t>(got) / frameBytes : 0;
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
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t SoundReader::read(float *values, std::size_t frames) {
    if (raw_ && format_.sample == SampleFormat{32, true}) return readRaw(values, frames);
    const sf_count_t got = sf_readf_float(file_, values, static_cast<sf_count_t>(frames));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::optional<SoundWriter> SoundWriter::create(int fd, const SoundFormat &format, std::string &why) {
    SF_INFO info{};
    info.channels = format.channels;
    info.samplerate = format.sampleRate;
    const int major = majorFormatFor(format);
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
    SoundWriter writer(file, format);
    writer.raw_ = rawDataUsable(file, format);
    writer.fd_ = fd;
    return writer;
}

SoundWriter::~SoundWriter() {
    if (file_) sf_close(file_);
}

SoundWriter::SoundWriter(SoundWriter &&other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      format_(other.format_),
      shifted_(std::move(other.shifted_)),
      raw_(other.raw_),
      bytes_(std::move(other.bytes_)),
      fd_(other.fd_) {}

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
    return why.empty();
}

}  // namespace velmora
