// SPDX-License-Identifier: GPL-3.0-or-later
// wavbytes.h - builds sound files byte by byte, well-formed or deliberately
// malformed, for the bad-input tests and the fuzzers' seed corpora.
//
// Header-only and free of the program's own code, so that a file is always
// made the way the test states it and never the way the reader expects it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::robust {

using Bytes = std::vector<std::uint8_t>;

inline void putU16(Bytes &out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void putU32(Bytes &out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFFu));
}

inline void putId(Bytes &out, const std::string &id) {
    for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(i < id.size() ? id[i] : ' '));
}

inline void setU32(Bytes &out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu);
}

inline void setU16(Bytes &out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xFFu);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The 16 bytes of a PCM format chunk's body (tag 1 = integer samples).
struct Format {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16;
    std::optional<std::uint16_t> blockAlign;      // default: channels * bits / 8
    std::optional<std::uint32_t> bytesPerSecond;  // default: rate * block align
};

inline std::uint16_t blockAlignOf(const Format &f) {
    return f.blockAlign.value_or(static_cast<std::uint16_t>(f.channels * ((f.bitsPerSample + 7) / 8)));
}

inline Bytes formatBody(const Format &f) {
    Bytes body;
    putU16(body, f.tag);
    putU16(body, f.channels);
    putU32(body, f.sampleRate);
    const std::uint16_t align = blockAlignOf(f);
    putU32(body, f.bytesPerSecond.value_or(f.sampleRate * align));
    putU16(body, align);
    putU16(body, f.bitsPerSample);
    return body;
}

// WAVE_FORMAT_EXTENSIBLE: the PCM body, cbSize 22, valid bits, channel mask
// and the sub-format GUID whose first two bytes are the real format tag.
inline Bytes extensibleFormatBody(Format f, std::uint16_t subFormat) {
    f.tag = 0xFFFE;
    Bytes body = formatBody(f);
    putU16(body, 22);
    putU16(body, f.bitsPerSample);
    putU32(body, f.channels == 2 ? 3u : 4u);
    putU16(body, subFormat);
    const std::uint8_t guidTail[14] = {
        0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), guidTail, guidTail + 14);
    return body;
}

// One chunk as it will stand in the file. `size` overrides the size field
// (a lie about the body); `pad` adds the pad byte after an odd body.
struct Chunk {
    std::string id;
    Bytes body;
    std::optional<std::uint32_t> size;
    bool pad = true;
};

inline Chunk formatChunk(const Format &f) {
    return {"fmt ", formatBody(f), std::nullopt, true};
}

inline Bytes samplesBytes(const std::vector<std::int16_t> &samples) {
    Bytes out;
    for (std::int16_t s : samples) putU16(out, static_cast<std::uint16_t>(s));
    return out;
}

// A deterministic, non-trivial signal: every sample differs from its neighbours.
inline std::vector<std::int16_t> testSignal(std::size_t count, std::uint32_t seed = 1) {
    std::vector<std::int16_t> samples(count);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto &s : samples) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<std::int16_t>(static_cast<std::int32_t>(x >> 16) - 32768);
        s = static_cast<std::int16_t>(s / 4);
    }
    return samples;
}

inline Chunk dataChunk(const Bytes &samples) {
    return {"data", samples, std::nullopt, true};
}

// The whole file: "RIFF", its length (file length less 8 unless overridden),
// the form type and the chunks in order.
struct RiffFile {
    std::string riff = "RIFF";
    std::string form = "WAVE";
    std::optional<std::uint32_t> riffSize;
    std::vector<Chunk> chunks;

    Bytes bytes() const {
        Bytes out;
        putId(out, riff);
        putU32(out, 0);
        putId(out, form);
        for (const Chunk &c : chunks) {
            putId(out, c.id);
            putU32(out, c.size.value_or(static_cast<std::uint32_t>(c.body.size())));
            out.insert(out.end(), c.body.begin(), c.body.end());
            if (c.pad && c.body.size() % 2 != 0) out.push_back(0);
        }
        setU32(out, 4, riffSize.value_or(static_cast<std::uint32_t>(out.size() - 8)));
        return out;
    }
};

// The canonical 44-byte-header file of 16-bit samples.
inline Bytes canonicalWave(const Format &f, const std::vector<std::int16_t> &samples) {
    return RiffFile{"RIFF", "WAVE", std::nullopt, {formatChunk(f), dataChunk(samplesBytes(samples))}}.bytes();
}

}  // namespace velmora::robust
