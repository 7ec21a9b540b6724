// SPDX-License-Identifier: GPL-3.0-or-later
// soundfiles.h - the sound files the windows' tests open: 16-bit files with
// a canonical header, written with the shared test files' WAV writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

// A sine of the given amplitude, `cycles` periods over the `frames`, the
// same sample in every channel.
std::vector<std::int16_t> sine(int frames, int channels, double amplitude, double cycles = 40.0);

// A 16-bit sound file with a canonical header holding `samples` as they stand.
void writeWave(const std::string &path, int channels, std::int32_t sampleRate,
               const std::vector<std::int16_t> &samples);

// A 16-bit mono sound file with a canonical header: a quiet 1 kHz tone.
void writeToneFile(const std::string &path, std::int32_t sampleRate, int frames);

}  // namespace velmora::test
