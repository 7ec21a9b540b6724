// SPDX-License-Identifier: GPL-3.0-or-later
// batchcommand.cpp - the batch command that reproduces a version.
#include "session/batchcommand.h"

#include <filesystem>

namespace velmora {
namespace {

// Where a run in the middle of the chain writes: the private folder's
// "$d" stays a shell variable, in double quotes.
std::string intermediate(std::size_t run) {
    return "\"$d/" + std::to_string(run) + ".wav\"";
}

// A path as one word the batch takes as a file name: never an option, never "-".
std::string pathWord(const std::string &path) {
    return shellQuoted(!path.empty() && path.front() == '-' ? "./" + path : path);
}

std::string batchRun(const RunSettings &run, const std::string &engineer, const std::string &outputWord,
                     const std::string &inputWord) {
    return std::string(kBatchProgram) + " -f " + std::to_string(run.centreFrequency) + " -w " +
           std::to_string(run.bandWidth) + " -g " + std::to_string(run.gain) + " -l " +
           std::to_string(run.outputLevel) + " --engineer " + shellQuoted(engineer) + " -o " + outputWord +
           " -- " + inputWord;
}

// "\ooo", as printf reads it.
std::string octalEscape(unsigned char byte) {
    std::string escape = "\\";
    for (const int shift : {6, 3, 0}) escape += static_cast<char>('0' + ((byte >> shift) & 7));
    return escape;
}

// The length of the UTF-8 character at `at` when it may stand in the
// clipboard's text as it is; 0 for a byte that is no part of valid UTF-8, a
// control character other than the line feed (which single quotes carry), or
// the first byte of a C1 control, all of which a terminal could act upon.
std::size_t plainCharacterLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return lead == '\n' || (lead >= 0x20 && lead != 0x7f) ? 1 : 0;
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, code = lead & 0x1f;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, code = lead & 0x0f;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, code = lead & 0x07;
    else
        return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3f);
    }
    const char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;                                // overlong, surrogate
    if (code >= 0x80 && code <= 0x9f) return 0;  // C1 control
    return length;
}

}  // namespace

std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    std::string escaped;  // bytes waiting for their printf
    const auto flushEscaped = [&] {
        if (escaped.empty()) return;
        quoted += "'\"$(printf '" + escaped + "')\"'";
        escaped.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = plainCharacterLength(text, at);
        if (length == 0) {
            escaped += octalEscape(static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        flushEscaped();
        const std::string_view character = text.substr(at, length);
        quoted += character == "'" ? std::string("'\\''") : std::string(character);
        at += length;
    }
    flushEscaped();
    return quoted + "'";
}

std::string outputBeside(const std::string &input) {
    const std::filesystem::path path(input);
    const std::string ending = path.has_extension() ? path.extension().string() : ".wav";
    return (path.parent_path() / (path.stem().string() + "-eq" + ending)).string();
}

std::optional<std::string> batchCommand(const BatchCommandRequest &request) {
    const std::vector<RunSettings> &runs = request.runs;
    if (runs.empty()) return std::nullopt;
    if (runs.size() == 1)
        return batchRun(runs.front(), request.engineer, pathWord(request.output), pathWord(request.input));
    // The chain: each run reads what the one before wrote; the folder goes
    // whatever happened, and the command's status is the chain's.
    std::string chain;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string in = i == 0 ? pathWord(request.input) : intermediate(i);
        const std::string out = i + 1 == runs.size() ? pathWord(request.output) : intermediate(i + 1);
        if (i > 0) chain += " && ";
        chain += batchRun(runs[i], request.engineer, out, in);
    }
    return "d=$(mktemp -d) && { " + chain + "; s=$?; rm -rf -- \"$d\"; [ \"$s\" -eq 0 ]; }";
}

}  // namespace velmora
