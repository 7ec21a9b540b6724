// SPDX-License-Identifier: GPL-3.0-or-later
// programtest.h - a program started on a scripted user interface, with its
// folders in a temporary folder and the real engine and plot libraries.
#pragma once

#include <memory>

#include "bindings/enginebinding.h"
#include "core/session.h"
#include "expectedrun.h"
#include "fakeui.h"
#include "files/wavwriter.h"
#include "session/program.h"
#include "testfiles.h"

namespace velmora::test {

// Tuesday 22 December 2026, 14:05:09 local time.
std::time_t fixedMoment();

class ProgramTest : public TempFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program (the tool window's and the equaliser window's load).
    void start();
    // A sound file in the temporary folder.
    std::filesystem::path sound(const std::string &name, const WaveLayout &wave) const;
    // A 16-bit file of `frames` frames of a test tone.
    std::filesystem::path tone(const std::string &name, int channels = 1, std::int32_t rate = 44100,
                               std::size_t frames = 3000, std::uint32_t formatSize = 16) const;
    // The open button with the dialog answering `path`.
    void open(const std::filesystem::path &path);
    // Sets the section up for a run: centre 1010 Hz, widest band, the given gain.
    void setSection(int gain);
    const SessionState &state() const { return program->state(); }
    std::filesystem::path temp1() const { return state().tempPath1; }
    std::filesystem::path temp2() const { return state().tempPath2; }

    // What a run from `input` must write: the canonical header, the engine's
    // own samples for the same arguments, the information chunk.
    Bytes expectedRun(const std::filesystem::path &input, std::int32_t dataOffset,
                      const std::string &engineer = "");

    ProgramEnvironment env;
    FakeUi ui;
    std::unique_ptr<Program> program;
    EngineBinding engine{{libraryFolder()}};
};

}  // namespace velmora::test
