// SPDX-License-Identifier: GPL-3.0-or-later
// The settings-file layer over fuzzed files.
//
// The first byte picks a key and a number; the rest is the file's text.
// In memory: writing a key reads back as written and leaves every other key
// of the program as it read before. On disk: the settings loaded, saved and
// loaded again are the same, and a third load changes nothing.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "basics/numtext.h"
#include "fuzzsupport.h"
#include "settings/profile.h"
#include "settings/settings.h"

namespace {

using Key = std::pair<std::string_view, std::string_view>;

// The section names repeat, so a key is identified only by both halves of its pair.
constexpr std::array<Key, 8> kProgramKeys = {{
    {"Monitor mode", "Log. mode"},
    {"Save windows position", "Save"},
    {"Tool window position", "Top"},
    {"Tool window position", "Left"},
    {"Equalizer window position", "Top"},
    {"Equalizer window position", "Left"},
    {"Monitor window position", "Top"},
    {"Monitor window position", "Left"},
}};

// The folder is made on the first call only; later inputs get the same path, and checkOnDisk
// overwrites the file there.
std::string workFile() {
    static const std::string file = fuzz::makeWorkFolder("settings") + "/TONARIA.INI";
    return file;
}

[[noreturn]] void fail(const char *what) {
    fuzz::fail("settings", what);
}

// Compares field by field, so a field left out here can differ between loads without checkOnDisk
// noticing.
bool sameSettings(const velmora::Settings &a, const velmora::Settings &b) {
    const auto &p = a.positions;
    const auto &q = b.positions;
    return a.logMode == b.logMode && a.savePositions == b.savePositions && p.toolTop == q.toolTop &&
           p.toolLeft == q.toolLeft && p.eqTop == q.eqTop && p.eqLeft == q.eqLeft && p.monTop == q.monTop &&
           p.monLeft == q.monLeft && a.engineerText == b.engineerText;
}

void checkInMemory(std::string_view text, std::uint8_t choice) {
    const Key &written = kProgramKeys[choice % kProgramKeys.size()];
    std::array<std::optional<std::string>, kProgramKeys.size()> before;
    // Taken before the edit; an absent key is kept as an empty optional, so a key that later
    // appears or vanishes also counts as a change.
    for (std::size_t i = 0; i < kProgramKeys.size(); ++i)
        before[i] = velmora::findProfileValue(text, kProgramKeys[i].first, kProgramKeys[i].second);

    // A value the program writes: a Boolean text or a number with its sign place.
    const int number = (static_cast<int>(choice) - 128) * 97;
    // As 16 is a multiple of the 8 keys, "True" goes only to the first key and "False" only to the
    // second. For example, choice 130 gives key 2 and the number (130 - 128) * 97 = 194.
    const std::string value = choice % 16 == 0   ? "True"
                              : choice % 16 == 1 ? "False"
                                                 : velmora::blankNumber(number);
    const std::string edited = velmora::withProfileValue(text, written.first, written.second, value);
    const std::optional<std::string> back = velmora::findProfileValue(edited, written.first, written.second);
    // Reading is expected to drop one leading blank, the sign place of a non-negative number, so "
    // 194" must come back as "194".
    const std::string trimmed = value.front() == ' ' ? value.substr(1) : value;
    if (!back || *back != trimmed) fail("a written value does not read back");
    for (std::size_t i = 0; i < kProgramKeys.size(); ++i) {
        if (kProgramKeys[i] == written) continue;
        if (velmora::findProfileValue(edited, kProgramKeys[i].first, kProgramKeys[i].second) != before[i])
            fail("writing one key changed another");
    }
}

bool writeText(const std::string &path, std::string_view text) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that the stream is closed even after a short write, and because
    // buffered bytes may fail to reach the disk only at that point.
    return std::fclose(f) == 0 && ok;
}

void checkOnDisk(std::string_view text) {
    const std::string path = workFile();
    // Being unable to write the input says nothing about the settings code, so this aborts without
    // going through fail.
    if (!writeText(path, text)) std::abort();
    const velmora::SettingsMetrics metrics{19200, 14400, 9600, 1200, 10200};
    const velmora::Settings first = velmora::loadSettings(path, metrics);
    // The first load is not held against the raw text, which may be arbitrary; the round trip is
    // judged from this save onwards.
    velmora::saveSettings(path, first);
    const velmora::Settings second = velmora::loadSettings(path, metrics);
    if (!sameSettings(first, second)) fail("saved settings load back differently");
    // Read after the second load, so the comparison below shows only what the third load does to
    // the file.
    const std::string settled = velmora::profileText(path);
    const velmora::Settings third = velmora::loadSettings(path, metrics);
    if (!sameSettings(second, third) || velmora::profileText(path) != settled)
        fail("loading settled settings changed them");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Without this check data[0] would be read out of bounds and size - 1 would wrap around.
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    checkInMemory(text, choice);
    checkOnDisk(text);
    return 0;
}
