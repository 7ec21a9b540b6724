// SPDX-License-Identifier: GPL-3.0-or-later
// infotext.h - what --info prints about an input: lines for a person, or
// one JSON object a line for a script.
//
// JSON strings are escaped as RFC 8259 asks (quote, backslash, control
// characters); a byte that is not part of valid UTF-8 (file names are bytes)
// becomes \udcXX, the form Python's "surrogateescape" gives it, so that
// os.fsencode() of the parsed name gives the original bytes back.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "files/soundformats.h"
#include "files/wavheader.h"
#include "headerfields.h"

namespace velmora::batch {

struct InputInfo {
    std::string input;  // as given on the command line
    std::string path;   // the whole path; empty for standard input
    WaveHeader header;
    HeaderFields fields;     // of the same file
    std::time_t moment = 0;  // the date and time shown
    // A file read through libsndfile: its format and length, which the
    // header fields above (sample rate, channels, bits) then only repeat.
    std::optional<SoundFormat> sound;
    // The frames such a file holds, fewer than sound->frames where a WAV or
    // RF64 header announces more than the file holds (a FLAC stream's
    // shortfall is known only once it is decoded).
    std::int64_t soundFramesHeld = 0;
};

[[nodiscard]] std::string infoText(const InputInfo &info);
[[nodiscard]] std::string infoJson(const InputInfo &info);
// "881000 of its 882000 bytes of samples": what a file that ends early lacks.
[[nodiscard]] std::string missingDataText(std::uint64_t missing, std::uint64_t announced);
[[nodiscard]] std::string infoJsonError(std::string_view input, std::string_view error);

[[nodiscard]] std::string jsonString(std::string_view text);
// The length of the valid UTF-8 sequence that `text` begins with; 0 when it begins with none.
[[nodiscard]] std::size_t utf8SequenceLength(std::string_view text);

}  // namespace velmora::batch
