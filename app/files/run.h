// SPDX-License-Identifier: GPL-3.0-or-later
// run.h - writing one equalised version of a sound file: the canonical
// header, the samples filtered by the engine, the information chunk.
//
// The output is written into a staged file beside it and renamed over it
// only when all three parts were written, so a failed run leaves whatever
// was at the output untouched. The run and the batch front end share it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <velmora/gdi.h>

#include "basics/clock.h"  // dateText, the form of a request's date
#include "bindings/enginebinding.h"
#include "core/session.h"
#include "files/atomicfile.h"
#include "files/wavheader.h"
#include "files/wavwriter.h"

namespace velmora {

struct EqualiseRequest {
    std::filesystem::path input;
    std::filesystem::path output;
    WaveFormat format;
    std::int32_t dataLength = 0;
    std::int32_t dataOffset = 0;
    Coefficients coefficients;
    std::int16_t outputLevel = 100;
    std::string date;  // MM-DD-YYYY
    std::string engineerText;
    GdiDC *progress = nullptr;  // the engine's progress surface; null draws nothing
    // The syncs the output's commit shares with others; null syncs the file and its folder at once.
    CommitSyncs *syncs = nullptr;
    // The input's own chunks the output keeps, whole, after the information chunk.
    std::vector<std::uint8_t> keptChunks{};
};

struct EqualiseOutcome {
    bool written = false;     // the whole file is at the output
    std::uint16_t flags = 0;  // the engine's result flags
    std::string failure;      // when not written: "<file>: <what happened>"
    [[nodiscard]] bool samplesOutOfRange() const { return (flags & kFlagInvalid) != 0; }
};

// Why a run may not start (a gain of 0, not 16-bit samples, a rate below
// 16000 Hz, checked in that order): the message and its title; nothing when
// the run may go.
struct RunRefusal {
    std::string_view text;
    std::string_view title;
};
[[nodiscard]] std::optional<RunRefusal> runRefusal(std::int16_t gain, std::int16_t bitsPerSample,
                                                   std::int32_t sampleRate);
// The same, then a channel count other than 1 or 2: the engine filters one
// channel or two interleaved ones, and the canonical header describes no other.
[[nodiscard]] std::optional<RunRefusal> runRefusal(std::int16_t gain, std::int16_t bitsPerSample,
                                                   std::int32_t sampleRate, std::int16_t channels);
inline constexpr std::string_view kMonoOrStereoOnly = "Equalize only mono or stereo soundfiles";

// A run's output written step by step, for a caller that shows the user
// what happens between the steps: begin stages a file beside the output and
// writes the canonical header, filter lets the engine append the samples,
// finish appends the information chunk dated `date` and renames the staged
// file over the output. The output is replaced only when every step did its
// file work in full; a writer dropped before that removes its staged file.
// After a step that failed, failure() says what happened ("<file>: <why>")
// and reason() the why alone, for a caller that names the file itself.
class VersionWriter {
public:
    // Nothing, with `failure` set, when the staged file or its header cannot be written.
    [[nodiscard]] static std::optional<VersionWriter> begin(const EqualiseRequest &request,
                                                            std::string &failure);
    // The same, with the why alone in `reason`.
    [[nodiscard]] static std::optional<VersionWriter> begin(const EqualiseRequest &request,
                                                            std::string &failure, std::string &reason);
    // The engine's result flags; nothing when the engine cannot be had.
    [[nodiscard]] std::optional<std::uint16_t> filter(EngineBinding &engine, GdiDC *progress);
    // The same, with the count of the values the run wrote out of range where the engine keeps one.
    [[nodiscard]] std::optional<CountedRun> filterCounted(EngineBinding &engine, GdiDC *progress);
    // With AtTarget::keep a file already at the output stays, and errno is EEXIST.
    [[nodiscard]] bool finish(std::string_view date, AtTarget atTarget = AtTarget::replace);
    // Starts writing the samples written so far to the disk (see StagedFile); safe during filter().
    void startWriteback() const { staged_.startWriteback(); }
    [[nodiscard]] const std::string &failure() const { return failure_; }
    [[nodiscard]] const std::string &reason() const { return reason_; }

private:
    void failWith(std::string reason);
    void takeFlags(const std::optional<std::uint16_t> &flags);
    [[nodiscard]] std::string fileWorkReason() const;
    VersionWriter(const EqualiseRequest &request, StagedFile staged);
    EqualiseRequest request_;
    StagedFile staged_;
    bool samplesWritten_ = false;
    std::string failure_;
    std::string reason_;
};

// The three steps at once, with the request's own date and progress surface.
[[nodiscard]] EqualiseOutcome equaliseFile(EngineBinding &engine, const EqualiseRequest &request);

// The request of a run from `input`, laid out as `header` says (its format,
// data length and data offset), to `output`; without date or progress surface.
[[nodiscard]] EqualiseRequest equaliseRequest(const std::filesystem::path &input,
                                              const std::filesystem::path &output, const WaveHeader &header,
                                              const Coefficients &coefficients, std::int16_t outputLevel,
                                              std::string engineerText);

}  // namespace velmora
