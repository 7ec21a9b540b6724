// SPDX-License-Identifier: GPL-3.0-or-later
// soundformats.h - the sound files beyond 16-bit PCM WAV, read and written
// through libsndfile: 24 and 32-bit integer and 32 and 64-bit float WAV
// (WAVE_FORMAT_EXTENSIBLE and RF64 too) and 16 and 24-bit FLAC, one to
// eight channels. Samples come and go as whole numbers at their own width
// (a 24-bit sample as its 24-bit value) or as float values widened to double.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

private:
    SoundReader(sf_private_tag *file, const SoundFormat &format) : file_(file), format_(format) {}
    std::size_t readRaw(void *into, std::size_t frames);
    sf_private_tag *file_ = nullptr;
    SoundFormat format_;
    bool raw_ = false;  // the data's bytes read as they are, converted here
    std::vector<unsigned char> bytes_;
};

class SoundWriter {
public:
    // Writes into the open, empty file `fd` (left open). A WAV output is
    // written as RF64 only where its format's frames would pass 4 GB.
    [[nodiscard]] static std::optional<SoundWriter> create(int fd, const SoundFormat &format,
                                                           std::string &why);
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
    // Completes the header; false (why in `why`) when that failed.
    [[nodiscard]] bool close(std::string &why);

private:
    SoundWriter(sf_private_tag *file, const SoundFormat &format) : file_(file), format_(format) {}
    [[nodiscard]] bool writeRaw(const void *from, std::size_t frames);
    sf_private_tag *file_ = nullptr;
    SoundFormat format_;
    std::vector<std::int32_t> shifted_;
    bool raw_ = false;  // the data's bytes made here and written as they are
    std::vector<unsigned char> bytes_;
    int fd_ = -1;
};

}  // namespace velmora
