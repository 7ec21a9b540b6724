// SPDX-License-Identifier: GPL-3.0-or-later
// batchcommand.h - the velmora12-batch command that makes, from the opened
// file, the version on show: one batch run per run of the program, chained
// through intermediate files in a private folder that goes at the end.
//
// Contract:
//   - Every path and the engineer text reach the shell in single quotes, so
//     that no name, however spelled, changes what the command does: an
//     embedded quote is closed, escaped and reopened ('\''), a name that
//     begins with "-" is written "./-..." so that it is neither an option nor
//     standard input/output, and the input follows "--".
//   - The command is valid UTF-8 with no control character but the line feed
//     (so the clipboard's text carries it unchanged, and pasting it into a
//     terminal does nothing but type it): any other byte goes in as
//     "$(printf '\ooo')", which gives that byte back.
//   - The command ends with the status of the batch: 0 only when every run
//     wrote its file; the final output is never replaced (no -y).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"

namespace velmora {

inline constexpr std::string_view kBatchProgram = "velmora12-batch";

struct BatchCommandRequest {
    std::string input;     // the opened file
    std::string output;    // the file the command writes
    std::string engineer;  // IENG of every run's information chunk
    std::vector<RunSettings> runs;
};

// `text` as one word for a POSIX shell, in single quotes.
[[nodiscard]] std::string shellQuoted(std::string_view text);

// "<folder>/<name>-eq<ending>" beside `input` (".wav" for a name without an ending).
[[nodiscard]] std::string outputBeside(const std::string &input);

// The whole command for `request`, or none without runs (the opened file
// itself is on show, and there is nothing for the batch to do).
[[nodiscard]] std::optional<std::string> batchCommand(const BatchCommandRequest &request);

}  // namespace velmora
