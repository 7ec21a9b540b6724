// SPDX-License-Identifier: GPL-3.0-or-later
// The program opening a fuzzed sound file through its open dialog, then
// turning the knobs, running, undoing and redoing, with the engine library
// bound as the program binds it.
//
// Input: one byte of knob positions, then the file. A refused file must
// show "Invalid file format" and change nothing; an accepted one must
// describe samples inside the file; a run must write a complete version
// (canonical header, the samples, the information chunk) or none at all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/session.h"
#include "fakeui.h"
#include "fuzzsupport.h"
#include "session/opening.h"
#include "session/program.h"

namespace {

struct Instance {
    std::string folder;
    velmora::test::FakeUi ui;
    std::optional<velmora::Program> program;

    Instance() {
        folder = fuzz::makeWorkFolder("program");
        velmora::ProgramEnvironment env;
        env.configDir = folder + "/config";
        env.cacheDir = folder + "/cache";
        env.libraryDirs = {VELMORA_FUZZ_LIBDIR};
        program.emplace(ui, env);
        program->startUp({19200, 14400, 9600, 1200, 10200});
    }
};

Instance &instance() {
    static Instance it;
    return it;
}

[[noreturn]] void fail(const char *what) {
    fuzz::fail("program", what);
}

using fuzz::readFile;

std::uint32_t le32(const std::vector<std::uint8_t> &b, std::size_t at) {
    return fuzz::le32(b.data() + at);
}

struct Fields {
    std::string path;
    std::int32_t dataLength, dataOffset, sampleRate;
    std::int16_t bits, channels, version;
    bool modified;
    bool operator==(const Fields &) const = default;
};

Fields fieldsOf(const velmora::SessionState &s) {
    return {s.sourcePath,
            s.dataLength,
            s.dataOffset,
            s.sampleRate,
            s.bitsPerSample,
            s.channels,
            s.currentVersion,
            s.modified};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    Instance &it = instance();
    velmora::Program &program = *it.program;
    const std::uint8_t knobs = data[0];
    ++data, --size;

    const std::string path = it.folder + "/input.wav";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

    it.ui.clearRecord();
    const Fields before = fieldsOf(program.state());
    // Over the runs of the last input the program asks before it opens a
    // file it accepts (a refused one asks nothing); they are let go.
    const bool unsaved = program.state().modified;
    if (unsaved) it.ui.messageAnswers.push_back(velmora::MessageAnswer::no);
    it.ui.openAnswers.push_back(path);
    program.openFile();
    it.ui.messageAnswers.clear();  // an answer nobody asked for
    const velmora::SessionState &s = program.state();
    std::vector<velmora::test::ShownMessage> opening = it.ui.messages;
    const bool asked = !opening.empty() && opening.front().title == "Current file not saved";
    if (asked && !unsaved) fail("asked about unsaved runs where there were none");
    if (asked) opening.erase(opening.begin());
    // A file whose data ends early opens, and then says so.
    const bool endsEarly = !opening.empty() && opening.back().text.starts_with(velmora::kDataEndsEarly);
    if (endsEarly) opening.pop_back();
    if (!opening.empty()) {
        // The refusal's fixed text, then on a line of its own the reason.
        const std::string &text = opening.back().text;
        if (text.substr(0, text.find('\n')) != "Invalid file format") fail("opening showed another message");
        if (!(fieldsOf(s) == before)) fail("a refused file changed the session");
        return 0;
    }
    if (s.sourcePath != path || s.currentVersion != 1 || s.modified)
        fail("an opened file does not start afresh");
    if (s.dataOffset < 0 || s.dataLength < 0 ||
        static_cast<std::uint64_t>(s.dataOffset) + static_cast<std::uint64_t>(s.dataLength) > size)
        fail("the samples lie outside the file");

    // Knob positions from the input's first byte; the gain is never 0 so the run goes on.
    program.frequencyKnobScrolled(1 + knobs % 100);
    program.bandWidthKnobScrolled(1 + (knobs / 3) % 100);
    program.gainRangeClicked((knobs & 0x80) != 0);
    program.gainKnobScrolled(knobs % 2 == 0 ? 12 : -7);
    program.refreshInformation();

    const std::int32_t length = s.dataLength;
    const std::vector<std::uint8_t> tempBefore = readFile(s.tempPath1);
    const std::size_t shown = it.ui.messages.size();
    program.processa();
    const bool refused =
        it.ui.messages.size() > shown && it.ui.messages[shown].text != "Samples out of range";
    if (refused) {
        if (s.currentVersion != 1 || readFile(s.tempPath1) != tempBefore)
            fail("a refused run wrote a version");
        return 0;
    }
    if (s.currentVersion != 2) fail("a run that showed no refusal made no version");
    const std::vector<std::uint8_t> version = readFile(s.tempPath1);
    if (version.size() != 44 + static_cast<std::size_t>(length) + 82) fail("the version is not complete");
    if (le32(version, 4) != version.size() - 8 || le32(version, 40) != static_cast<std::uint32_t>(length))
        fail("the version's header does not describe it");

    program.undo();
    if (s.currentVersion != 1 || s.dataOffset + s.dataLength > static_cast<std::int64_t>(size))
        fail("undo does not show the source as it was");
    program.redo();
    if (s.currentVersion != 2 || s.dataOffset != 44 || s.dataLength != length)
        fail("redo does not show the version");
    return 0;
}
