// SPDX-License-Identifier: GPL-3.0-or-later
// profile.cpp - the initialisation-file layer.
#include "settings/profile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/atomicfile.h"
#include "files/readablefile.h"

namespace velmora {

namespace {

// Finds and edits values in initialisation text held as one string. Lookups and edits work on
// lines that are views into that text, so it must outlive them; a lookup returns a copy and an
// edit builds a new string. ProfileDocument loads a file once, applies reads and writes to its
// text, and puts it on disk in save(). The free functions that take a file, section and key build
// a document for each call, so each of them reads the file again.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter where char is signed: tolower does not accept the negative values that
    // bytes above 127 would become.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "[name]" -> name; nothing for other lines.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trimmed(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    // Text after the bracket is ignored, so "[Save] x" names "Save". Without a closing bracket the
    // line is no header and may still count as a key line.
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimmed(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key, value;
};
// Only the first '=' divides: "a = b=c" gives "a" and "b=c". There is no comment syntax, but ";
// Top=5" has the key "; Top" and so does not match "Top".
std::optional<KeyLine> keyLine(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return KeyLine{trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))};
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    // A final newline makes no extra line: "a\nb\n" gives "a" and "b". A '\r' before the newline
    // stays in the line.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Said once a run on standard error: the settings stay the defaults and
// the file stays as it is.
void tellSettingsFileRefused(const std::filesystem::path &file, const std::string &why) {
    // One flag serves the whole process, so after one refused file a different one gets no
    // message. The exchange lets just one thread print.
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    std::fprintf(stderr,
                 "%s: %s: %s; it is neither read nor written\n",
                 program_invocation_short_name,
                 file.c_str(),
                 why.c_str());
}

// A settings file's bytes, or why there are none.
struct FileRead {
    // No text while tooLarge is false means that reading failed, which is not reported.
    std::optional<std::string> text;
    bool tooLarge = false;
};

// Reads the open `fd` to its end, never past the cap (a file may grow while it is read).
FileRead readCapped(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    if (st.st_size > static_cast<off_t>(kLargestProfileFile)) return {std::nullopt, true};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before it got data, so it is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {};
        if (got == 0) return {std::move(text)};
        text.append(buffer, static_cast<std::size_t>(got));
        // The size fstat gave may be out of date, so the cap is checked after each block; the text
        // passes it by at most one buffer before it is dropped.
        if (text.size() > kLargestProfileFile) return {std::nullopt, true};
    }
}

// The file's bytes; nothing when it exists but cannot be read or is no
// settings file (a FIFO, a device, larger than the cap), the empty text when
// it does not exist.
std::optional<std::string> readWholeFile(const std::filesystem::path &file) {
    const ReadableFile opened = openRegularFileForReading(file);
    if (!opened) {
        // A missing file counts as empty text, so that a first write can create it. Other failures
        // return nothing, which makes ProfileDocument refuse to save over the file.
        if (opened.error == ENOENT || opened.error == ENOTDIR) return std::string();
        // Only a refusal that carries no error number is told; the others return nothing silently.
        if (opened.error == 0) tellSettingsFileRefused(file, whyNotReadable(opened));
        return std::nullopt;
    }
    FileRead read = readCapped(opened.fd);
    ::close(opened.fd);
    if (read.tooLarge) tellSettingsFileRefused(file, "larger than 1 MB");
    return std::move(read.text);
}

// Blanks skipped, an optional sign, the leading digits, saturated to the int range.
int integerOf(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long n = 0;
    for (const char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        // Held at INT_MAX + 1 after each digit, so n * 10 cannot overflow however many digits
        // follow. The extra one lets the digits of INT_MIN come out exactly once negated.
        n = std::min<long long>(n * 10 + (c - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative) n = -n;
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

}  // namespace

// Gives the empty text both for a missing file and for one that could not be read; the caller
// cannot tell them apart.
std::string profileText(const std::filesystem::path &file) {
    return readWholeFile(file).value_or(std::string());
}

std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    bool inSection = false;
    for (const std::string_view line : splitLines(text)) {
        if (const auto name = sectionName(line)) {
            // The search goes on after the section ends, so a section that appears twice is
            // searched in both places and the first match wins.
            inSection = sameName(*name, section);
        } else if (inSection) {
            if (const auto kv = keyLine(line); kv && sameName(kv->key, key)) return std::string(kv->value);
        }
    }
    return std::nullopt;
}

std::string withProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
    const std::vector<std::string_view> lines = splitLines(text);
    std::string entry(key);
    entry.append(1, '=').append(value);
    // For "[A]\nx=1\n\n[B]\n" and a new key y in A, sectionLine is 0, lastEntry is 1 and keyAt
    // stays empty, so y lands between x=1 and the blank line.
    std::optional<std::size_t> sectionLine, keyAt, lastEntry;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            // Only the first section of that name is edited. A key found only in a later one is
            // added here, where findProfileValue meets it first.
            if (inSection) break;  // the section ended without the key
            inSection = sameName(*name, section);
            if (inSection) {
                sectionLine = i;
                // Starting at the header gives a section without entries its new key directly
                // below it.
                lastEntry = i;
            }
        } else if (inSection && !trimmed(lines[i]).empty()) {
            lastEntry = i;
            if (const auto kv = keyLine(lines[i]); kv && sameName(kv->key, key)) {
                keyAt = i;
                break;
            }
        }
    }
    std::string out;
    auto emit = [&out](std::string_view line) {
        out.append(line);
        out.push_back('\n');
    };
    if (!sectionLine) {
        out.assign(text);
        if (!out.empty() && out.back() != '\n') out.push_back('\n');
        // The text "x=1" becomes "x=1\n\n[S]\nk=v\n", while an empty text gets no blank line and
        // starts with the header.
        if (!out.empty()) out.push_back('\n');
        std::string header(1, '[');
        header.append(section).push_back(']');
        emit(header);
        emit(entry);
        return out;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (keyAt && i == *keyAt) {
            // The whole line is replaced, so the key takes the caller's spelling and blanks around
            // the old '=' are gone.
            emit(entry);
            continue;
        }
        emit(lines[i]);
        // lastEntry is set whenever sectionLine is, so it holds a value here.
        if (!keyAt && i == *lastEntry) emit(entry);
    }
    return out;
}

ProfileDocument ProfileDocument::read(const std::filesystem::path &file) {
    ProfileDocument document;
    document.file_ = file;
    if (file.empty()) return document;
    const std::optional<std::string> text = readWholeFile(file);
    document.text_ = text.value_or(std::string());
    document.writable_ = text.has_value();
    return document;
}

std::string ProfileDocument::readString(std::string_view section, std::string_view key,
                                        std::string_view fallback, std::size_t size) const {
    std::string value = findProfileValue(text_, section, key).value_or(std::string(fallback));
    // The size counts a closing null, so 255 lets 254 characters through. Zero must be handled
    // first, because size - 1 would wrap around. A fallback is cut in the same way.
    if (size == 0) return {};
    if (value.size() > size - 1) value.resize(size - 1);
    return value;
}

int ProfileDocument::readInt(std::string_view section, std::string_view key, int fallback) const {
    const std::optional<std::string> value = findProfileValue(text_, section, key);
    return value ? integerOf(*value) : fallback;
}

void ProfileDocument::writeString(std::string_view section, std::string_view key, std::string_view value) {
    text_ = withProfileValue(text_, section, key, value);
    // Set even when the value is the same as before, so save() then writes the file again.
    edited_ = true;
}

bool ProfileDocument::save() {
    if (!edited_) return true;
    edited_ = false;
    return writable_ && writeWholeFile(file_, text_);
}

std::string readProfileString(const std::filesystem::path &file, std::string_view section,
                              std::string_view key, std::string_view fallback, std::size_t size) {
    return ProfileDocument::read(file).readString(section, key, fallback, size);
}

int readProfileInt(const std::filesystem::path &file, std::string_view section, std::string_view key,
                   int fallback) {
    return ProfileDocument::read(file).readInt(section, key, fallback);
}

bool writeProfileString(const std::filesystem::path &file, std::string_view section, std::string_view key,
                        std::string_view value) {
    // Starts from the file as it is now, so keys stored by earlier calls are kept.
    ProfileDocument document = ProfileDocument::read(file);
    document.writeString(section, key, value);
    return document.save();
}

}  // namespace velmora
