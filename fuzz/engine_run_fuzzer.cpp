// SPDX-License-Identifier: GPL-3.0-or-later
// A whole engine run over a fuzzed input file, with a fuzzed length, offset,
// section and volume, into a temporary output.
//
// Input layout: 24 bytes of run parameters (see RunParameters), then the
// input file's bytes. Besides the sanitizers, every run is held against what
// the engine promises: the flags' unused bits stay 0, a refused run leaves no
// output, the output gains one sample per two bytes of range, the missing
// part of a short input counts as silence and as failed file work, and the
// samples equal a plain direct-form-I recursion over the range.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fuzzsupport.h"
#include "tessaro12.h"

namespace {

using fuzz::readFile;
using fuzz::writeFile;

std::string workFolder() {
    static const std::string folder = fuzz::makeWorkFolder("engine");
    return folder;
}

template <class T>
T take(const std::uint8_t *&data, std::size_t &size) {
    T value{};
    if (size >= sizeof(T)) {
        std::memcpy(&value, data, sizeof(T));
        data += sizeof(T);
        size -= sizeof(T);
    }
    return value;
}

struct RunParameters {
    std::uint8_t mode = 0;  // bit 0 stereo, bit 1 raw coefficients, bit 3 output exists
    std::int32_t length = 0;
    std::int32_t offset = 0;
    std::int32_t centre = 0;
    std::int32_t rate = 0;
    std::int16_t gain = 0;
    std::int16_t width = 0;
    std::int16_t volume = 0;
    std::uint8_t spare = 0;
};

struct Coefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

[[noreturn]] void fail(const char *what) {
    fuzz::fail("engine run", what);
}

// A 16-bit sample as the engine must write it: nearest, ties to even, and
// -32768 for anything out of range or not a number.
std::int16_t toSample(long double y) {
    if (!(y >= -32768.5L && y < 32767.5L)) return INT16_MIN;
    const long double r = std::nearbyint(y);
    if (r < -32768.0L || r > 32767.0L) return INT16_MIN;
    return static_cast<std::int16_t>(r);
}

struct Reference {
    long double b0, b1, b2, a1, a2;
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::int16_t step(std::int16_t sample) {
        const long double x = sample;
        const long double y = ((b2 * x2 + b1 * x1) - (a2 * y2 + a1 * y1)) + b0 * x;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return toSample(y);
    }
};

Reference referenceFor(const Coefficients &c, std::int16_t volume) {
    const double v = volume * 0.01;
    return {c.b0 * v, c.b1 * v, c.b2 * v, c.a1, c.a2};
}

// The samples of the range as the engine reads them: bytes past the end of
// the input are silence; an odd last byte is dropped.
std::vector<std::int16_t> rangeSamples(const std::uint8_t *file, std::size_t fileSize, std::int64_t offset,
                                       std::int64_t length) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(length / 2));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint8_t lo = 0, hi = 0;
        const auto at = static_cast<std::uint64_t>(offset) + 2 * i;
        if (at < fileSize) lo = file[at];
        if (at + 1 < fileSize) hi = file[at + 1];
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    return samples;
}

bool finiteSet(const Coefficients &c) {
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) &&
           std::isfinite(c.a2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    RunParameters p;
    p.mode = take<std::uint8_t>(data, size);
    p.length = take<std::int32_t>(data, size);
    p.offset = take<std::int32_t>(data, size);
    p.centre = take<std::int32_t>(data, size);
    p.rate = take<std::int32_t>(data, size);
    p.gain = take<std::int16_t>(data, size);
    p.width = take<std::int16_t>(data, size);
    p.volume = take<std::int16_t>(data, size);
    p.spare = take<std::uint8_t>(data, size);
    const bool stereo = (p.mode & 1) != 0;

    Coefficients c;
    if ((p.mode & 2) != 0) {
        // Any doubles at all, non-finite ones included, taken from the file's tail.
        c.b0 = take<double>(data, size);
        c.b1 = take<double>(data, size);
        c.b2 = take<double>(data, size);
        c.a1 = take<double>(data, size);
        c.a2 = take<double>(data, size);
    } else {
        CALCOLO_COEF(p.centre, p.rate, p.gain, p.width, &c.b0, &c.b1, &c.b2, &c.a1, &c.a2);
        if (!finiteSet(c)) fail("CALCOLO_COEF gave a coefficient that is not finite");
        if (p.width == 0 && !(c.b0 == 1.0 && c.b1 == c.a1 && c.b2 == c.a2))
            fail("band width 0 is not pass-through");
    }

    // Keep the output small: a fuzzed length stays within the file plus three blocks,
    // unless it is negative, which the engine must refuse.
    std::int64_t length = p.length;
    if (length >= 0) length %= static_cast<std::int64_t>(size) + 3 * 16384 + 1;
    const std::int64_t offset = p.offset;

    const std::string input = workFolder() + "/in.raw";
    const std::string output = workFolder() + "/out.raw";
    if (!writeFile(input, data, size)) fail("cannot write the input");
    std::remove(output.c_str());
    const std::uint8_t before[3] = {0x52, 0x49, 0x46};
    const bool outputExists = (p.mode & 8) != 0;
    if (outputExists && !writeFile(output, before, sizeof before)) fail("cannot write the output");

    const auto L = static_cast<std::int32_t>(length);
    const std::uint16_t flags = stereo ? FILTRASTEREO(nullptr,
                                                      input.c_str(),
                                                      output.c_str(),
                                                      L,
                                                      p.offset,
                                                      c.b0,
                                                      c.b1,
                                                      c.b2,
                                                      c.a1,
                                                      c.a2,
                                                      p.volume,
                                                      c.b0,
                                                      c.b1,
                                                      c.b2,
                                                      c.a1,
                                                      c.a2,
                                                      p.volume)
                                       : FILTRAMONO(nullptr,
                                                    input.c_str(),
                                                    output.c_str(),
                                                    L,
                                                    p.offset,
                                                    c.b0,
                                                    c.b1,
                                                    c.b2,
                                                    c.a1,
                                                    c.a2,
                                                    p.volume);

    if ((flags & 0x7FC0) != 0) fail("bits 6 to 14 of the result are set");
    const std::vector<std::uint8_t> written = readFile(output);
    if (L < 0 || offset < 0) {
        if (flags != TESSARO12_FLAG_FILE_WORK) fail("a negative length or offset is not refused alone");
        const std::size_t expected = outputExists ? sizeof before : 0;
        if (written.size() != expected) fail("a refused run changed the output");
        return 0;
    }
    const std::size_t prior = outputExists ? sizeof before : 0;
    const auto gained = static_cast<std::size_t>(length / 2) * 2;
    if (written.size() != prior + gained) fail("the output did not gain one sample per two bytes");
    if (outputExists && std::memcmp(written.data(), before, sizeof before) != 0)
        fail("the output's start changed");
    const bool shortInput = length > 0 && offset + length > static_cast<std::int64_t>(size);
    if (shortInput != ((flags & TESSARO12_FLAG_FILE_WORK) != 0))
        fail("the file-work bit does not match the input");

    const std::vector<std::int16_t> in = rangeSamples(data, size, offset, length);
    Reference left = referenceFor(c, p.volume), right = referenceFor(c, p.volume);
    bool outOfRange = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        Reference &r = (stereo && i % 2 == 1) ? right : left;
        const std::int16_t expected = r.step(in[i]);
        if (!(r.y1 >= -32768.5L && r.y1 < 32767.5L)) outOfRange = true;
        const std::uint8_t *at = written.data() + prior + 2 * i;
        const auto got = static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
        if (got != expected) {
            std::fprintf(stderr, "sample %zu: engine %d, recursion %d\n", i, got, expected);
            fail("a sample differs from the direct-form-I recursion");
        }
    }
    // Out-of-range samples are what the invalid bit reports; with a finite set
    // and every value in range, nothing else may raise it.
    if (outOfRange && (flags & TESSARO12_FLAG_INVALID) == 0)
        fail("an out-of-range sample did not raise the invalid bit");
    if (!outOfRange && finiteSet(c) && (flags & TESSARO12_FLAG_INVALID) != 0)
        fail("invalid bit without an out-of-range sample");
    return 0;
}
