// batchoptions.h - the command line of velmora12-batch.
//
//   velmora12-batch --gain DB [--freq HZ] [--width HZ] [--level PERCENT]
//                   [--engineer TEXT] [--jobs N] (-o OUT | --output-dir DIR) INPUT...
//   velmora12-batch --info INPUT...
//   velmora12-batch --help
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::batch {

enum class Mode { equalise, info, help };

struct Options {
    Mode mode = Mode::equalise;
    std::int16_t gain = 0;
    std::int32_t centreFrequency = 1000;
    std::int16_t bandWidth = 100;
    std::int16_t level = 100;
    std::optional<std::string> engineerText;  // none: the settings file's, if any
    unsigned jobs = 0;                        // 0: one per core
    std::string outputFile;                   // -o
    std::string outputFolder;                 // --output-dir
    std::vector<std::string> inputs;
};

struct ParseResult {
    std::optional<Options> options;  // none: bad usage
    std::string error;               // why, for the user
};

[[nodiscard]] ParseResult parseOptions(const std::vector<std::string> &arguments);
[[nodiscard]] const char *usageText();

}  // namespace velmora::batch
