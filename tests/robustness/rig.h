// SPDX-License-Identifier: GPL-3.0-or-later
// rig.h - one program instance with a scripted user, its own settings and
// cache folders, and the engine of this build.
#pragma once

#include <filesystem>
#include <string>

#include "core/session.h"
#include "fakeui.h"
#include "session/program.h"

namespace velmora::robust {

// The screen the default window positions are computed from (twips).
inline constexpr ScreenMetrics kScreen{19200, 14400, 9600, 1200, 10200};

inline ProgramEnvironment environmentAt(const std::filesystem::path &configDir,
                                        const std::filesystem::path &cacheDir, long instance = 0) {
    ProgramEnvironment env;
    env.configDir = configDir;
    env.cacheDir = cacheDir;
    env.libraryDirs = {VELMORA_LIBRARY_DIR};
    env.instance = instance;
    return env;
}

struct Rig {
    test::FakeUi ui;
    Program program;

    explicit Rig(ProgramEnvironment env) : program(ui, std::move(env)) { program.startUp(kScreen); }

    const SessionState &state() const { return program.state(); }

    // Opens `path` through the open dialog; true when no message was shown.
    bool open(const std::filesystem::path &path) {
        const std::size_t shown = ui.messages.size();
        ui.openAnswers.push_back(path.string());
        program.openFile();
        return ui.messages.size() == shown;
    }

    // A boost of 6 dB, then one run; true when no message was shown.
    bool run(int gain = 6) {
        program.gainKnobScrolled(gain);
        const std::size_t shown = ui.messages.size();
        program.processa();
        return ui.messages.size() == shown;
    }

    bool saveAs(const std::filesystem::path &target) {
        const std::size_t shown = ui.messages.size();
        ui.saveAnswers.push_back(target.string());
        program.saveAs();
        return ui.messages.size() == shown;
    }

    bool save() {
        const std::size_t shown = ui.messages.size();
        program.save();
        return ui.messages.size() == shown;
    }

    std::string lastMessage() const { return ui.messages.empty() ? std::string() : ui.messages.back().text; }
};

}  // namespace velmora::robust
