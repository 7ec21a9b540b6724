// SPDX-License-Identifier: GPL-3.0-or-later
#include "auditiontest.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "tessaro12.h"

namespace velmora::test {

// Builds an interleaved test signal that is identical on each call, because the noise generator
// restarts from the same seed. Every channel carries a 1000 Hz tone plus its own low tone, 80 Hz
// for channel 0 and 120 Hz for channel 1, so swapped channels show up in a comparison.
std::vector<int16_t> programme(std::size_t frames, int channels, int32_t rate) {
    std::vector<int16_t> v;
    v.reserve(frames * static_cast<std::size_t>(channels));
    uint32_t noise = 12345;
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            // The unsigned multiply and add wrap modulo 2^32, which is well defined. One value is
            // drawn per sample, so channels get different noise.
            noise = noise * 1664525u + 1013904223u;
            // The top 16 bits map to -2000 up to just under 2000. With tone peaks of 6000 and 4000
            // the sum stays within about 12000, so the cast to int16_t cannot overflow.
            const double n = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 4000.0;
            v.push_back(
                static_cast<int16_t>(std::lround(6000.0 * std::sin(2 * pi * 1000.0 * t) +
                                                 4000.0 * std::sin(2 * pi * (80.0 + 40 * c) * t) + n)));
        }
    }
    return v;
}

audition::SourceFile writeSource(const std::string &path, const std::vector<int16_t> &values, int channels,
                                 int32_t rate) {
    WaveLayout wave;
    wave.channels = static_cast<int16_t>(channels);
    wave.sampleRate = rate;
    wave.samples = samples16(values);
    writeBytes(path, waveFile(wave));
    // The data length is in bytes, two per sample over all channels: 100 stereo frames give 200
    // values and 400 bytes. The offset of 44 must match where waveFile puts the first sample.
    return {path, 44, static_cast<int64_t>(values.size() * 2), channels, rate};
}

audition::Settings settingsFor(const SectionDesign &design, int32_t rate) {
    audition::Settings s;
    // A gain of exactly 0 skips the coefficient calculation and leaves the filter fields as
    // Settings initialises them; the volume is carried over either way.
    s.equalised = design.gain != 0;
    s.volume = design.volume;
    if (s.equalised)
        CALCOLO_COEF(design.centre, rate, design.gain, design.bandWidth, &s.b0, &s.b1, &s.b2, &s.a1, &s.a2);
    return s;
}

// Runs the file-based filter on the source and returns the samples it wrote. A stereo source gets
// the same coefficients and volume for both channels.
std::vector<int16_t> runOutput(const audition::SourceFile &source, const audition::Settings &s,
                               const std::string &outputPath, bool inputComplete) {
    // Removing an earlier result keeps its samples from being read back as this run's output.
    std::filesystem::remove(outputPath);
    const auto length = static_cast<int32_t>(source.dataLength);
    const auto offset = static_cast<int32_t>(source.dataOffset);
    const uint16_t flags = source.channels == 1 ? FILTRAMONO(nullptr,
                                                             source.path.c_str(),
                                                             outputPath.c_str(),
                                                             length,
                                                             offset,
                                                             s.b0,
                                                             s.b1,
                                                             s.b2,
                                                             s.a1,
                                                             s.a2,
                                                             s.volume)
                                                : FILTRASTEREO(nullptr,
                                                               source.path.c_str(),
                                                               outputPath.c_str(),
                                                               length,
                                                               offset,
                                                               s.b0,
                                                               s.b1,
                                                               s.b2,
                                                               s.a1,
                                                               s.a2,
                                                               s.volume,
                                                               s.b0,
                                                               s.b1,
                                                               s.b2,
                                                               s.a1,
                                                               s.a2,
                                                               s.volume);
    // inputComplete set to true expects the file-work flag to be clear. A mismatch is recorded
    // without stopping, so the output is still read and returned.
    EXPECT_EQ((flags & TESSARO12_FLAG_FILE_WORK) == 0, inputComplete);
    const Bytes bytes = readBytes(outputPath);
    std::vector<int16_t> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

void waitReady(const audition::AuditionStream &stream) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stream.ready() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A fatal assertion returns from this function only, which therefore has to be void; the
    // caller carries on unless it checks for the failure itself.
    ASSERT_TRUE(stream.ready());
}

// Reads the stream in uneven blocks so that block boundaries fall at irregular places. For 2000
// frames the requests are 441, 1024, 97 and finally 438, the remainder capped by min.
std::vector<int16_t> pull(audition::AuditionStream &stream, std::size_t frames) {
    const auto ch = static_cast<std::size_t>(stream.channels());
    std::vector<int16_t> out(frames * ch);
    static constexpr std::size_t kPulls[] = {441, 1024, 97, 2048, 512};
    std::size_t done = 0;
    for (std::size_t k = 0; done < frames; ++k) {
        const std::size_t n = std::min(frames - done, kPulls[k % 5]);
        stream.render(out.data(), 0);  // takes what the reader thread has prepared
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waiting until the whole block is buffered keeps the result independent of thread timing.
        // Near the end fewer than n frames may remain, so the second condition stops the wait once
        // everything left is buffered; the deadline prevents a hang.
        while (stream.bufferedFrames() < static_cast<int64_t>(n) &&
               stream.position() + stream.bufferedFrames() < stream.frames() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        stream.render(out.data() + done * ch, n);
        // Progress counts requested frames, so the loop ends even when the stream runs out first.
        done += n;
    }
    return out;
}

}  // namespace velmora::test
