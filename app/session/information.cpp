// SPDX-License-Identifier: GPL-3.0-or-later
// information.cpp - the information window's values.
#include "session/information.h"

#include "basics/clock.h"
#include "basics/numtext.h"
#include "files/wavwriter.h"

namespace velmora {

namespace {

// The last `count` characters of a path, never cutting a UTF-8 sequence.
std::string lastCharacters(const std::string &text, std::size_t count) {
    // Each round steps back one byte, then on over continuation bytes (10xxxxxx) to the lead byte,
    // so a two-byte letter counts once. A text shorter than `count` comes back whole, because the
    // walk stops at 0.
    std::size_t start = text.size();
    for (std::size_t taken = 0; start > 0 && taken < count; ++taken) {
        --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    }
    return text.substr(start);
}

}  // namespace

std::optional<std::int32_t> sampleCountOf(const SoundFacts &f) {
    // The division is done in double so that a half survives for the rounding: with a block of 2,
    // 5 bytes give 2.5 and so 2 frames, 7 bytes give 3.5 and so 4.
    return roundHalfEvenToInt32(double(f.dataLength) / blockSize(f.bitsPerSample, f.channels));
}

double durationOf(std::int32_t sampleCount, std::int32_t sampleRate) {
    return sampleRate != 0 ? double(sampleCount) / sampleRate : 0.0;
}

InformationValues informationValues(const SoundFacts &f, std::int32_t sampleCount, double durationSeconds,
                                    std::time_t moment) {
    InformationValues v;
    v.date = dateText(moment);
    v.time = timeText(moment);
    v.inputSoundfile = lastCharacters(f.sourcePath, 20);
    v.wholePath = f.sourcePath;
    v.sampleRate = blankNumber(f.sampleRate);
    // Any channel count other than 1 reads "stereo".
    v.channel = f.channels == 1 ? "mono" : "stereo";
    v.bit = blankNumber(f.bitsPerSample);
    v.length = formatFixed(durationSeconds, FixedPattern::oneOrTwoDecimals);
    v.samples = blankNumber(sampleCount);
    return v;
}

}  // namespace velmora
