// SPDX-License-Identifier: GPL-3.0-or-later
// batchoptions.cpp - parsing the command line.
#include "batchoptions.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <variant>

#include "shownname.h"

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must be the project version"
#endif

namespace velmora::batch {

namespace {

// A whole decimal number within [low, high]; nothing otherwise.
std::optional<long> integerIn(std::string_view text, long low, long high) {
    // from_chars takes a leading minus but no plus sign or blanks, so "+3" and " 3" are refused.
    // "3.5" stops at the point, which leaves rest short of the end, and a number too large for
    // long comes back as an error.
    long value = 0;
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest != end || text.empty() || value < low || value > high)
        return std::nullopt;
    return value;
}

// A refusal carries no options, only the reason.
ParseResult bad(std::string why) {
    return {std::nullopt, std::move(why)};
}

// Starts above every character code, so a long option without a letter cannot be mistaken for one
// of the short options.
enum LongOnly : int {
    kEngineer = 256,
    kInfo,
    kJson,
    kHelp,
    kVersion,
    kNoClip,
    kReport,
    kBits,
    kSection,
    kNoSync,
    kKeepMetadata
};

// The options that take a whole number: its range and where it goes.
struct NumberOption {
    // The key is what getopt_long returns for both the short and the long spelling, and the name
    // appears in the refusal. The range is checked before store is called, and its casts rely on
    // that: 32767 is the most a 16-bit field holds.
    int key;
    const char *name;
    long low, high;
    void (*store)(Options &, long);
};
constexpr NumberOption kNumberOptions[] = {
    {'g', "--gain", -24, 24, [](Options &o, long n) { o.gain = static_cast<std::int16_t>(n); }},
    {'f',
     "--freq",
     1,
     1'000'000,
     [](Options &o, long n) { o.centreFrequency = static_cast<std::int32_t>(n); }},
    {'w', "--width", 1, 32767, [](Options &o, long n) { o.bandWidth = static_cast<std::int16_t>(n); }},
    {'l', "--level", 0, 100, [](Options &o, long n) { o.level = static_cast<std::int16_t>(n); }},
    {'j', "--jobs", 1, 1024, [](Options &o, long n) { o.jobs = static_cast<unsigned>(n); }},
};

// With a null flag, getopt_long returns the last column. Options that have a letter return it here
// too, so both spellings share one case; help is the exception, with 'h' and kHelp handled side by
// side. The row of nulls ends the table for getopt_long and for longOptionsStartingWith.
const option kLongOptions[] = {
    {"gain", required_argument, nullptr, 'g'},
    {"freq", required_argument, nullptr, 'f'},
    {"width", required_argument, nullptr, 'w'},
    {"level", required_argument, nullptr, 'l'},
    {"jobs", required_argument, nullptr, 'j'},
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"force", no_argument, nullptr, 'y'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"engineer", required_argument, nullptr, kEngineer},
    {"no-clip", no_argument, nullptr, kNoClip},
    {"report", no_argument, nullptr, kReport},
    {"no-sync", no_argument, nullptr, kNoSync},
    {"bits", required_argument, nullptr, kBits},
    {"section", required_argument, nullptr, kSection},
    {"keep-metadata", no_argument, nullptr, kKeepMetadata},
    {"info", no_argument, nullptr, kInfo},
    {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes a missing value its own answer; getopt prints nothing.
constexpr const char *kShortOptions = ":g:f:w:l:j:o:d:ynh";

// " '--no-clip' '--no-clobber'" when more than one long option begins with `prefix`.
std::string longOptionsStartingWith(std::string_view prefix) {
    std::string names;
    int count = 0;
    for (const option *o = kLongOptions; o->name; ++o) {
        if (!std::string_view(o->name).starts_with(prefix)) continue;
        names.append(" '--").append(o->name).append("'");
        ++count;
    }
    // A single match is no ambiguity, so the caller gets an empty text and moves on to its other
    // wordings. The prefix "no-" finds three options and returns them all.
    return count > 1 ? names : std::string();
}

// getopt's own wording for what it refused, naming the option as typed.
std::string refusedOption(int answer, const char *typed) {
    const std::string_view word(typed);
    // getopt_long leaves optopt at 0 for a long option that is unknown or ambiguous, and otherwise
    // sets it to the option's key. A known long option with a wrong value therefore has to be
    // recognised by its dashes.
    const bool isLong = optopt == 0 || word.starts_with("--");
    const std::string letter(1, static_cast<char>(optopt));
    // Cut at the equals sign, so "--gian=3" is reported as '--gian'.
    const std::string name = isLong ? std::string(word.substr(0, word.find('='))) : "-" + letter;
    if (answer == ':') return "option '" + name + "' requires an argument";
    if (isLong && optopt == 0) {
        // Tried before the general answer, because getopt_long reports an ambiguous abbreviation
        // and an unknown name in the same way.
        if (const std::string several = longOptionsStartingWith(name.substr(2)); !several.empty())
            return "option '" + name + "' is ambiguous; possibilities:" + several;
    }
    // A key in optopt together with an equals sign means that the option is known but takes no
    // value, as in "--report=x".
    if (isLong && word.find('=') != std::string_view::npos && optopt != 0)
        return "option '" + name + "' doesn't allow an argument";
    return isLong ? "unrecognized option '" + name + "'" : "invalid option -- '" + letter + "'";
}

// Only these exact spellings count; "016" or "32F" gives nothing, and the caller words the
// refusal.
std::optional<OutputBits> outputBitsOf(std::string_view text) {
    if (text == "16") return OutputBits::sixteen;
    if (text == "24") return OutputBits::twentyFour;
    if (text == "32") return OutputBits::thirtyTwo;
    if (text == "32f") return OutputBits::thirtyTwoFloat;
    return std::nullopt;
}

// The fields of --section F,W,G[,L], in order, with their ranges.
struct SectionField {
    const char *name;
    long low, high;
    void (*store)(SectionSettings &, long);
};
constexpr SectionField kSectionFields[] = {
    {"frequency",
     1,
     1'000'000,
     [](SectionSettings &s, long n) { s.centreFrequency = static_cast<std::int32_t>(n); }},
    {"width", 1, 32767, [](SectionSettings &s, long n) { s.bandWidth = static_cast<std::int16_t>(n); }},
    {"gain", -24, 24, [](SectionSettings &s, long n) { s.gain = static_cast<std::int16_t>(n); }},
    {"level", 0, 100, [](SectionSettings &s, long n) { s.level = static_cast<std::int16_t>(n); }},
};
// The level, the last field, is the only one that may be left out.
constexpr std::size_t kRequiredSectionFields = 3;

// Empty fields are kept so that sectionOf can name the missing one: "1000,,6" gives "1000", "" and
// "6", a comma at the end adds an empty field, and an empty text gives one empty field. The views
// point into the caller's text and must not outlive it.
std::vector<std::string_view> fieldsOf(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        // Without another comma the count is npos, which takes the rest of the text.
        fields.push_back(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
        if (comma == std::string_view::npos) return fields;
        from = comma + 1;
    }
}

// The section, or one line naming the field that is missing or out of range.
std::variant<SectionSettings, std::string> sectionOf(std::string_view text) {
    const std::string given = "--section '" + std::string(text) + "': ";
    const std::vector<std::string_view> values = fieldsOf(text);
    if (values.size() > std::size(kSectionFields)) return given + "more than four fields (F,W,G[,L])";
    SectionSettings s;
    for (std::size_t i = 0; i < std::size(kSectionFields); ++i) {
        const SectionField &f = kSectionFields[i];
        const bool present = i < values.size() && !values[i].empty();
        // An empty field is refused even where it could have been left out: "1000,100,6" is
        // accepted, but "1000,100,6," promises a level and gives none.
        if (!present && (i < kRequiredSectionFields || i < values.size()))
            return given + "the " + f.name + " is missing (F,W,G[,L]: frequency, width, gain, level)";
        // Only an omitted level gets this far, and it keeps the default of SectionSettings.
        if (!present) break;
        const std::optional<long> n = integerIn(values[i], f.low, f.high);
        if (!n)
            return given + "the " + f.name + " takes a whole number from " + std::to_string(f.low) + " to " +
                   std::to_string(f.high) + ", not '" + std::string(values[i]) + "'";
        // The value is within the field's range by now, which the narrowing in store depends on.
        f.store(s, *n);
    }
    return s;
}

// The folder that holds `folder`, trailing slashes aside ("." for a bare name).
std::filesystem::path parentFolderOf(const std::filesystem::path &folder) {
    std::filesystem::path path = folder;
    // A trailing slash leaves a path without a file name, so "out/music/" first becomes
    // "out/music", whose parent is "out". The root has no file name either; the comparison with
    // root_path stops the loop there, as its parent is itself.
    while (path.has_filename() == false && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// What only makes sense with the whole command line known.
ParseResult checked(Options o, bool haveGain, bool haveSingle, bool forceAndSkip) {
    // Help and version need nothing else, so they are settled before missing inputs or clashing
    // options can be refused.
    if (o.mode == Mode::help || o.mode == Mode::version) return {o, {}};
    if (o.inputs.empty()) return bad("no input files");
    if (std::count(o.inputs.begin(), o.inputs.end(), kStandardStream) > 1)
        return bad("standard input ('-') can be read only once");
    // These options would have no effect on printed information, so they are refused rather than
    // silently ignored.
    if (o.mode == Mode::info && (!o.sections.empty() || o.bits != OutputBits::asInput))
        return bad("--section and --bits go with a run, not with --info");
    if (o.mode == Mode::info && (o.noClip || o.report))
        return bad("--no-clip and --report go with a run, not with --info");
    if (o.mode == Mode::info && o.keepMetadata)
        return bad("--keep-metadata goes with a run, not with --info");
    // The rules below concern writing, so --info needs neither a gain nor an output.
    if (o.mode == Mode::info) return {o, {}};
    if (o.json && !o.report) return bad("--json goes with --info or --report");
    // haveSingle records that an option was typed, not its value, so "-l 100" clashes with
    // --section although 100 is the default level.
    if (!o.sections.empty() && haveSingle)
        return bad("--section takes the place of -g, -f, -w and -l; give one or the other");
    if (o.sections.size() > 1 && (o.noClip || o.report))
        return bad("--no-clip and --report go with a single section");
    // Tests only whether a gain was given; a gain of 0 passes here.
    if (o.sections.empty() && !haveGain) return bad("--gain is required");
    if (o.sections.empty()) {
        // From here on a run has at least one section, whichever way it was written. The single
        // fields and the first section agree as well, so code may read either.
        o.sections.push_back({o.centreFrequency, o.bandWidth, o.gain, o.level});
    } else {
        const SectionSettings &first = o.sections.front();
        // The reverse copy: "--section 2000,300,6" sets the single fields to 2000, 300 and 6,
        // along with that section's level.
        o.centreFrequency = first.centreFrequency, o.bandWidth = first.bandWidth;
        o.gain = first.gain, o.level = first.level;
    }
    // The clobber field holds only the option given last, so the clash has to come in as a flag of
    // its own.
    if (forceAndSkip) return bad("--force and --no-clobber exclude each other");
    // Equal means that both are empty or both are given, and either is refused.
    if (o.outputFile.empty() == o.outputFolder.empty()) return bad("give either -o OUT or -d DIR");
    if (!o.outputFile.empty() && o.inputs.size() != 1) return bad("-o takes a single input; use -d DIR");
    if (!o.outputFolder.empty()) {
        if (o.readsStandardInput()) return bad("standard input has no file name for -d; use -o OUT");
        // A missing folder is made, once the run starts, in a folder that exists.
        std::error_code error;
        // With an error code the call does not throw; a path that does not exist gives a status
        // that exists() answers with false.
        const std::filesystem::file_status status = std::filesystem::status(o.outputFolder, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
            return bad(shownName(o.outputFolder) + " is not a folder");
        const std::filesystem::path parent = parentFolderOf(o.outputFolder);
        // Only the last folder of the path may be missing. With "a/b" and no "a", the run is
        // refused here, before any file is worked on.
        if (!std::filesystem::exists(status) && !std::filesystem::is_directory(parent, error))
            return bad("cannot make the folder " + shownName(o.outputFolder) + ": " +
                       shownName(parent.string()) + " is not a folder");
    }
    return {o, {}};
}

}  // namespace

bool Options::readsStandardInput() const {
    return std::find(inputs.begin(), inputs.end(), kStandardStream) != inputs.end();
}

// The two literals are joined when compiling, so VELMORA_VERSION has to be a quoted string.
const char *versionText() {
    return "velmora12-batch " VELMORA_VERSION;
}

// The ranges and defaults in this text are written out by hand; a change in kNumberOptions,
// kSectionFields or the defaults has to be repeated here.
const char *usageText() {
    return "Usage: velmora12-batch -g DB [-f HZ] [-w HZ] [-l PERCENT] [--no-clip] [--engineer TEXT]\n"
           "                       [-j N] [-y | -n] [--report [--json]] (-o OUT | -d DIR) INPUT...\n"
           "       velmora12-batch --section F,W,G[,L] [--section ...] [--bits 16|24|32|32f] ...\n"
           "       velmora12-batch --info [--json] INPUT...\n"
           "       velmora12-batch --help | --version\n"
           "\n"
           "Equalises 16-bit RIFF WAVE files with one parametric section and writes each\n"
           "result as a complete file: canonical header, samples, information chunk.\n"
           "24 and 32-bit integer and 32 and 64-bit float WAV, RF64 and 16 and 24-bit FLAC\n"
           "files of 1 to 8 channels are equalised too, in their own format.\n"
           "An INPUT of - reads the sound from standard input.\n"
           "\n"
           "  -g, --gain=DB         gain of the section, -24 ... 24 dB (0 is refused)\n"
           "  -f, --freq=HZ         centre frequency (default 1000), at most the file's\n"
           "                        frequency limit (16000 Hz at 44100 Hz, 18000 at 48000)\n"
           "  -w, --width=HZ        band width (default 100)\n"
           "  -l, --level=PERCENT   output level, 0 ... 100 (default 100)\n"
           "      --section=F,W,G[,L]  a section: centre frequency, band width, gain, level\n"
           "                        (default 100); given again, the sections run in order,\n"
           "                        each on the output of the one before\n"
           "      --bits=16|24|32|32f  the output's sample format (default: the input's);\n"
           "                        no dither is applied\n"
           "      --keep-metadata   keep the input's bext, iXML, cue and LIST chunks (FLAC:\n"
           "                        its comments) in the output\n"
           "      --no-clip         lower the level of a file that would clip to the highest\n"
           "                        one at which nothing does; says the level used\n"
           "      --engineer=TEXT   engineer entry of the information chunk\n"
           "                        (default: [Engineer] Name of TONARIA.INI, else empty)\n"
           "  -j, --jobs=N          files equalised at once (default: one per core)\n"
           "  -o, --output=OUT      the output of a single input; - is standard output;\n"
           "                        a device or a FIFO is written straight through\n"
           "  -d, --output-dir=DIR  each output under its input's file name in DIR\n"
           "                        (made when missing)\n"
           "  -y, --force           replace outputs that exist already\n"
           "  -n, --no-clobber      skip inputs whose output exists already (counted as done)\n"
           "                        (default: refuse them, leaving the file as it is)\n"
           "      --no-sync         do not wait for the outputs to reach the disk: faster,\n"
           "                        but a crash or power loss may then leave an output\n"
           "                        half written or missing, although it was reported written\n"
           "      --report          for each file written, its peak and samples out of range\n"
           "                        on standard output (standard error with -o -)\n"
           "      --info            print the information of each input instead\n"
           "      --json            with --info or --report: one JSON object a line\n"
           "  -h, --help            print this help and exit\n"
           "      --version         print the name and version and exit\n"
           "\n"
           "Exit status: 0 when every file was written (or skipped by -n), 1 when any\n"
           "was refused or failed, 2 for bad usage; 129, 130, 143 when stopped by\n"
           "SIGHUP, SIGINT, SIGTERM (no half-written file is left behind).\n"
           "Every output is on the disk before the exit status says it is written.\n";
}

// Collects the options as getopt_long reports them and leaves the rules between them to checked.
// The first refused option ends the parsing, so "-g 99 --help" gives the complaint about the gain
// and not the help.
ParseResult parseOptions(const std::vector<std::string> &args) {
    // getopt_long skips the first word as the program's name, which args does not contain.
    std::vector<std::string> words{"velmora12-batch"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // getopt_long wants writable strings and reorders the pointers, so it works on copies. The
    // words must not be added to after this, as that could move them and leave the pointers
    // dangling.
    for (std::string &w : words) argv.push_back(w.data());
    // The null that ends argv in main; the list of inputs stops just before it.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    Options o;
    bool haveGain = false, haveSingle = false, force = false, skip = false;
    optind = 0;  // a fresh scan, also when called again
    opterr = 0;
    for (;;) {
        const int key = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (key == -1) break;
        if (key == '?' || key == ':') {
            // A refusal needs at least one argument, so argc is 2 or more here and the bounds are
            // in order. The clamp keeps the index off the program's name and the closing null.
            const int at = std::clamp(optind - 1, 1, argc - 1);
            return bad(refusedOption(key, argv[static_cast<std::size_t>(at)]));
        }
        // Options with a whole number are handled by the table alone; a new one needs a row there
        // and in kLongOptions, but no case below.
        const auto number = std::find_if(std::begin(kNumberOptions),
                                         std::end(kNumberOptions),
                                         [key](const auto &n) { return n.key == key; });
        if (number != std::end(kNumberOptions)) {
            const std::optional<long> n = integerIn(optarg, number->low, number->high);
            if (!n)
                return bad(std::string(number->name) + " takes a whole number from " +
                           std::to_string(number->low) + " to " + std::to_string(number->high) + ", not '" +
                           optarg + "'");
            number->store(o, *n);
            haveGain = haveGain || key == 'g';
            // The number of jobs is no setting of a section, so -j may stand beside --section
            // while the other four may not.
            haveSingle = haveSingle || key != 'j';
            continue;
        }
        switch (key) {
            case 'o':
                o.outputFile = optarg;
                break;
            case 'd':
                o.outputFolder = optarg;
                break;
            case 'y':
                // The later of -y and -n decides clobber; the separate flags remember that both
                // were given, so that the pair can be refused.
                force = true, o.clobber = Clobber::overwrite;
                break;
            case 'n':
                skip = true, o.clobber = Clobber::skip;
                break;
            case kBits:
                if (const std::optional<OutputBits> bits = outputBitsOf(optarg))
                    o.bits = *bits;
                else
                    return bad(std::string("--bits takes 16, 24, 32 or 32f, not '") + optarg + "'");
                break;
            case kSection: {
                auto section = sectionOf(optarg);
                if (auto *why = std::get_if<std::string>(&section)) return bad(*why);
                // Added in the order given, which is the order in which the sections run.
                o.sections.push_back(std::get<SectionSettings>(section));
                break;
            }
            case kEngineer:
                o.engineerText = optarg;
                break;
            case kInfo:
                // Information replaces only the ordinary run, so a help or version request seen
                // earlier stands.
                o.mode = o.mode == Mode::equalise ? Mode::info : o.mode;
                break;
            case kJson:
                o.json = true;
                break;
            case kNoClip:
                o.noClip = true;
                break;
            case kNoSync:
                o.sync = false;
                break;
            case kReport:
                o.report = true;
                break;
            case kKeepMetadata:
                o.keepMetadata = true;
                break;
            case 'h':
            case kHelp:
                // Help wins over the other modes wherever it stands on the line.
                o.mode = Mode::help;
                break;
            case kVersion:
                // Version gives way to help but replaces information: "--info --version" and
                // "--version --info" both print the version.
                o.mode = o.mode == Mode::help ? o.mode : Mode::version;
                break;
            default:
                return bad("unrecognized option");
        }
    }
    // getopt_long has moved the inputs behind the options.
    o.inputs.assign(argv.begin() + optind, argv.end() - 1);
    // The flags go along because the options alone cannot show whether a value was typed or is the
    // default.
    return checked(std::move(o), haveGain, haveSingle, force && skip);
}

}  // namespace velmora::batch
