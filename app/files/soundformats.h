// SPDX-License-Identifier: GPL-3.0-or-later
// soundformats.h - the sound files beyond 16-bit PCM WAV, read and written
// through libsndfile: 24 and 32-bit integer and 32 and 64-bit float WAV
// (WAVE_FORMAT_EXTENSIBLE and RF64 too) and 16 and 24-bit FLAC, one to
// eight channels. Samples come and go as whole numbers at their own width
// (a 24-bit sample as its 24-bit value) or as float values widened to double.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sf_private_tag;

namespace velmora {

enum class Container { wav, rf64, flac };

struct SampleFormat {
    int bits = 16;  // 16, 24, 32 or (floating) 32 and 64
    bool floating = false;
    friend bool operator==(const SampleFormat &, const SampleFormat &) = default;
};

struct SoundFormat {
    Container container = Container::wav;
    bool extensible = false;  // a WAVE_FORMAT_EXTENSIBLE header
    SampleFormat sample;
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0;  // as the header announces
};

inline constexpr int kMostChannels = 8;

// The input's own metadata that an output may carry: in a WAV or RF64 file
// its bext, iXML, cue  and LIST chunks, each whole (id, size, body, pad) and
// in the file's order, up to the first chunk the file does not hold whole,
// but for an information chunk this program wrote; in a FLAC file the
// Vorbis comments that libsndfile names (SF_STR_*).
struct KeptMetadata {
    std::vector<std::uint8_t> chunks;
    std::vector<std::pair<int, std::string>> comments;  // SF_STR_* and its text
    [[nodiscard]] bool empty() const { return chunks.empty() && comments.empty(); }
};

// The chunks of `path` that KeptMetadata keeps, for the 16-bit WAV path's own
// writer; none where it is no RIFF or RF64 WAVE file.
[[nodiscard]] std::vector<std::uint8_t> keptChunksOf(const std::filesystem::path &path);

// "24-bit PCM WAV", "32-bit float RF64", "16-bit FLAC".
[[nodiscard]] std::string formatName(const SoundFormat &f);

// The format of `path` where libsndfile reads it as one of the formats
// above, whatever its channels (frames as libsndfile counts them).
[[nodiscard]] std::optional<SoundFormat> probeSoundFormat(const std::filesystem::path &path);

class SoundReader {
public:
    // The reader, or why the file cannot be read (`why`).
    [[nodiscard]] static std::optional<SoundReader> open(const std::filesystem::path &path, std::string &why);
    ~SoundReader();
    SoundReader(SoundReader &&other) noexcept;
    SoundReader &operator=(SoundReader &&) = delete;
    SoundReader(const SoundReader &) = delete;
    SoundReader &operator=(const SoundReader &) = delete;

    [[nodiscard]] const SoundFormat &format() const { return format_; }
    // Up to `frames` interleaved frames; how many were read (0 at the end or on an error).
    std::size_t read(std::int32_t *values, std::size_t frames);  // integer formats
    std::size_t read(double *values, std::size_t frames);        // float formats
    std::size_t read(float *values, std::size_t frames);         // 32-bit float, as stored
    // The file's own metadata (see KeptMetadata).
    [[nodiscard]] KeptMetadata metadata() const;
    // Frames the file holds, where a WAV or RF64 header announces more
    // (format().frames); else the same as format().frames.
    [[nodiscard]] std::int64_t framesHeld() const { return framesHeld_; }
    // Called after each read with the frames read so far.
    void onRead(std::function<void(std::int64_t framesRead)> observer) { observer_ = std::move(observer); }

private:
    SoundReader(sf_private_tag *file, const SoundFormat &format, std::int64_t framesHeld, int ownFile)
        : file_(file), format_(format), framesHeld_(framesHeld), ownFile_(ownFile) {}
    void noteRead(std::int64_t frames);
    std::size_t readRaw(void *into, std::size_t frames);
    sf_private_tag *file_ = nullptr;
    SoundFormat format_;
    std::int64_t framesHeld_ = 0;
    int ownFile_ = -1;  // the file, for its chunks: libsndfile's descriptor is its own
    std::int64_t framesRead_ = 0;
    std::function<void(std::int64_t)> observer_;
    bool raw_ = false;  // the data's bytes read as they are, converted here
    std::vector<unsigned char> bytes_;
};

class SoundWriter {
public:
    // Writes into the open, empty file `fd` (left open). A WAV output is
    // written as RF64 only where its format's frames (and `kept`'s chunks)
    // would pass 4 GB. `kept` goes into the output: FLAC comments as
    // comments, chunks appended after the samples by close() (libsndfile's
    // own sf_set_chunk rounds a chunk's size up to four bytes, so that a
    // chunk would not come out as it went in).
    [[nodiscard]] static std::optional<SoundWriter> create(int fd, const SoundFormat &format,
                                                           std::string &why, KeptMetadata kept = {});
    ~SoundWriter();
    SoundWriter(SoundWriter &&other) noexcept;
    SoundWriter &operator=(SoundWriter &&) = delete;
    SoundWriter(const SoundWriter &) = delete;
    SoundWriter &operator=(const SoundWriter &) = delete;

    [[nodiscard]] bool write(const std::int32_t *values, std::size_t frames);  // at the format's width
    [[nodiscard]] bool write(const double *values, std::size_t frames);        // rounded to the format
    [[nodiscard]] bool write(const float *values, std::size_t frames);         // 32-bit float
    // Why the last write failed, in libsndfile's words.
    [[nodiscard]] std::string reason() const;
    // Completes the header and appends the kept chunks; false (why in `why`) when that failed.
    [[nodiscard]] bool close(std::string &why);

private:
    SoundWriter(sf_private_tag *file, int fd, const SoundFormat &format, std::vector<std::uint8_t> chunks)
        : file_(file), fd_(fd), format_(format), chunks_(std::move(chunks)) {}
    [[nodiscard]] bool writeRaw(const void *from, std::size_t frames);
    sf_private_tag *file_ = nullptr;
    int fd_ = -1;
    SoundFormat format_;
    std::vector<std::uint8_t> chunks_;
    std::vector<std::int32_t> shifted_;
    bool raw_ = false;  // the data's bytes made here and written as they are
    std::vector<unsigned char> bytes_;
};

}  // namespace velmora
