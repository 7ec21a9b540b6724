// SPDX-License-Identifier: GPL-3.0-or-later
// batchoptions.h - the command line of velmora12-batch, parsed with
// getopt_long: long options take their value as "--gain=6" or "--gain 6",
// short ones as "-g6" or "-g 6" (also "-g -6"), options and inputs may be
// mixed, "--" ends the options, and a unique prefix of a long option serves.
//
//   velmora12-batch (-g DB [-f HZ] [-w HZ] [-l PERCENT] | --section F,W,G[,L]...) [--no-clip]
//                   [--bits 16|24|32|32f] [--keep-metadata] [--engineer TEXT] [-j N] [-y | -n] [--no-sync] [--report [--json]] (-o OUT | -d DIR) INPUT...
//   velmora12-batch --info [--json] INPUT...
//   velmora12-batch --help | --version
//
// An INPUT of "-" is standard input; "-o -" is standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::batch {

enum class Mode { equalise, info, help, version };

// The sample format of the outputs: the input's own unless --bits says.
enum class OutputBits { asInput, sixteen, twentyFour, thirtyTwo, thirtyTwoFloat };

// One section of a chain (--section F,W,G[,L]).
struct SectionSettings {
    std::int32_t centreFrequency = 1000;
    std::int16_t bandWidth = 100;
    std::int16_t gain = 0;
    std::int16_t level = 100;
    friend bool operator==(const SectionSettings &, const SectionSettings &) = default;
};

// What to do with an output that already exists.
enum class Clobber { refuse, overwrite, skip };

inline constexpr const char *kStandardStream = "-";

struct Options {
    Mode mode = Mode::equalise;
    std::int16_t gain = 0;
    std::int32_t centreFrequency = 1000;
    std::int16_t bandWidth = 100;
    std::int16_t level = 100;
    std::optional<std::string> engineerText;  // none: the settings file's, if any
    unsigned jobs = 0;                        // 0: one per core
    std::string outputFile;                   // -o; "-" is standard output
    std::string outputFolder;                 // -d, --output-dir
    Clobber clobber = Clobber::refuse;
    bool noClip = false;  // lower the level of a file where it would clip
    bool report = false;  // the peak and the samples out of range of each file written
    bool json = false;    // --info or --report as one JSON object a line
    // Each output on the disk before the batch reports it written; --no-sync gives that up.
    bool sync = true;
    // The input's own bext, iXML, cue  and LIST chunks (FLAC: its comments) kept in the output.
    bool keepMetadata = false;
    OutputBits bits = OutputBits::asInput;
    // The sections in order, each run on the output of the one before; one
    // section, also when given as -g/-f/-w/-l, which the fields above then hold.
    std::vector<SectionSettings> sections;
    std::vector<std::string> inputs;

    [[nodiscard]] bool readsStandardInput() const;
    [[nodiscard]] bool writesStandardOutput() const { return outputFile == kStandardStream; }
};

struct ParseResult {
    std::optional<Options> options;  // none: bad usage
    std::string error;               // one line, why, for the user
};

// `arguments` without the program name.
[[nodiscard]] ParseResult parseOptions(const std::vector<std::string> &arguments);
[[nodiscard]] const char *usageText();
// "velmora12-batch 1.2".
[[nodiscard]] const char *versionText();
// The line after a usage error.
inline constexpr const char *kTryHelp = "Try 'velmora12-batch --help'.";

}  // namespace velmora::batch
