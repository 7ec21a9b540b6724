// batchoptions.cpp - parsing the command line.
#include "batchoptions.h"

#include <charconv>
#include <filesystem>
#include <string_view>

namespace velmora::batch {

namespace {

// A whole decimal number within [low, high]; nothing otherwise.
std::optional<long> integerIn(const std::string &text, long low, long high) {
    long value = 0;
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest != end || text.empty() || value < low || value > high)
        return std::nullopt;
    return value;
}

ParseResult bad(std::string why) {
    return {std::nullopt, std::move(why)};
}

// The options that take a whole number: its range and where it goes.
struct NumberOption {
    std::string_view name;
    long low, high;
    void (*store)(Options &, long);
};
constexpr NumberOption kNumberOptions[] = {
    {"--gain", -24, 24, [](Options &o, long n) { o.gain = static_cast<std::int16_t>(n); }},
    {"--freq", 1, 1'000'000, [](Options &o, long n) { o.centreFrequency = static_cast<std::int32_t>(n); }},
    {"--width", 1, 32767, [](Options &o, long n) { o.bandWidth = static_cast<std::int16_t>(n); }},
    {"--level", 0, 100, [](Options &o, long n) { o.level = static_cast<std::int16_t>(n); }},
    {"--jobs", 1, 1024, [](Options &o, long n) { o.jobs = static_cast<unsigned>(n); }},
};

// The options that take a text.
struct TextOption {
    std::string_view name;
    void (*store)(Options &, const std::string &);
};
constexpr TextOption kTextOptions[] = {
    {"--engineer", [](Options &o, const std::string &v) { o.engineerText = v; }},
    {"-o", [](Options &o, const std::string &v) { o.outputFile = v; }},
    {"--output-dir", [](Options &o, const std::string &v) { o.outputFolder = v; }},
};

template <typename Option, std::size_t N>
const Option *findOption(const Option (&options)[N], std::string_view name) {
    for (const Option &option : options)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

const char *usageText() {
    return "Usage: velmora12-batch --gain DB [--freq HZ] [--width HZ] [--level PERCENT]\n"
           "                       [--engineer TEXT] [--jobs N] (-o OUT | --output-dir DIR) INPUT...\n"
           "       velmora12-batch --info INPUT...\n"
           "       velmora12-batch --help\n"
           "\n"
           "Equalises 16-bit RIFF WAVE files with one parametric section and writes each\n"
           "result as a complete file: canonical header, samples, information chunk.\n"
           "\n"
           "  --gain DB           gain of the section, -24 ... 24 dB (0 is refused)\n"
           "  --freq HZ           centre frequency (default 1000)\n"
           "  --width HZ          band width (default 100)\n"
           "  --level PERCENT     output level, 0 ... 100 (default 100)\n"
           "  --engineer TEXT     engineer entry of the information chunk\n"
           "                      (default: [Engineer] Name of TONARIA.INI, else empty)\n"
           "  --jobs N            files equalised at once (default: one per core)\n"
           "  -o OUT              the output of a single input\n"
           "  --output-dir DIR    each output under its input's file name in DIR\n"
           "  --info              print the information of each input instead\n"
           "\n"
           "Exit status: 0 when every file was written, 1 when any was refused or\n"
           "failed, 2 for bad usage.\n";
}

ParseResult parseOptions(const std::vector<std::string> &args) {
    Options o;
    bool haveGain = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--help" || a == "-h") {
            o.mode = Mode::help;
            return {o, {}};
        }
        if (a == "--info") {
            o.mode = Mode::info;
            continue;
        }
        if (a == "--") {
            o.inputs.insert(o.inputs.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        const NumberOption *number = findOption(kNumberOptions, a);
        const TextOption *text = findOption(kTextOptions, a);
        if (!number && !text) {
            if (a.size() > 1 && a[0] == '-') return bad("unknown option " + a);
            o.inputs.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return bad(a + " needs a value");
        const std::string &value = args[++i];
        if (text) {
            text->store(o, value);
            continue;
        }
        const std::optional<long> n = integerIn(value, number->low, number->high);
        if (!n)
            return bad(a + " takes a whole number from " + std::to_string(number->low) + " to " +
                       std::to_string(number->high));
        number->store(o, *n);
        haveGain = haveGain || a == "--gain";
    }
    if (o.inputs.empty()) return bad("no input files");
    if (o.mode == Mode::info) return {o, {}};
    if (!haveGain) return bad("--gain is required");
    if (o.outputFile.empty() == o.outputFolder.empty()) return bad("give either -o OUT or --output-dir DIR");
    if (!o.outputFile.empty() && o.inputs.size() != 1)
        return bad("-o takes a single input; use --output-dir");
    if (!o.outputFolder.empty()) {
        std::error_code error;
        if (!std::filesystem::is_directory(o.outputFolder, error))
            return bad(o.outputFolder + " is not a folder");
    }
    return {o, {}};
}

}  // namespace velmora::batch
