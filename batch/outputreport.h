// SPDX-License-Identifier: GPL-3.0-or-later
// outputreport.h - what --report says about a written output: the peak of
// the samples in the file as written, and how many of them the run wrote
// out of range.
//
// Where the engine measures what it writes, the run itself gives both: how
// many values it wrote out of range, and the largest magnitude it wrote.
// Otherwise the peak is read back from the written file. The count cannot
// be: a run writes a sample out of range as -32768, which is also an
// ordinary sample value. It is 0 when the run flagged no sample out of
// range; otherwise it comes from the clip forecast of the same request (the
// engine's own arithmetic over the same input), given only when the written
// file bears it out: every clipped sample is a -32768 of the file, the run
// flagged samples out of range exactly when some clipped, and the file's
// peak is full scale once something clipped, and otherwise the forecast's
// peak rounded as the run rounds it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/clipforecast.h"

namespace velmora::batch {

// The sample values of a written file, read back.
struct WrittenSamples {
    std::uint32_t peak = 0;          // the largest magnitude, 0 ... 32768
    std::uint64_t lowestValues = 0;  // how many are -32768
};

// The `dataLength` bytes of samples after the canonical header of `path`;
// none when they cannot be read in full.
[[nodiscard]] std::optional<WrittenSamples> readWrittenSamples(const std::filesystem::path &path,
                                                               std::int32_t dataLength);

struct OutputReport {
    std::string input;                  // as given on the command line
    std::optional<std::string> output;  // none: standard output
    std::int16_t level = 100;
    std::uint32_t peak = 0;  // of the written samples, as above
    std::uint64_t outOfRange = 0;
    // A file of another format: its peak as a fraction of its full scale
    // (above 1 for a float file beyond it), in place of `peak`.
    std::optional<double> peakOfFullScale;
};

// The report of a run that flagged nothing out of range: then nothing was,
// and the written file alone gives the report, with no forecast to take.
[[nodiscard]] OutputReport reportOfRunInRange(const WrittenSamples &written);

// The report, or why the file does not bear the forecast out.
struct ReportResult {
    std::optional<OutputReport> report;
    std::string failure;
};
[[nodiscard]] ReportResult checkedReport(const WrittenSamples &written, const ClipForecast &forecast,
                                         bool flaggedOutOfRange);

// The report from the run's own measures of what it wrote, with nothing
// read back; they must agree with its flags: a run that flagged samples out
// of range counted some, and then wrote a full-scale peak.
[[nodiscard]] ReportResult measuredReport(std::uint64_t outOfRange, std::uint32_t peak,
                                          bool flaggedOutOfRange);

// 20 log10(peak / 32768) with one decimal ("-3.2", "0.0"), "-inf" for silence.
[[nodiscard]] std::string peakDbfsText(std::uint32_t peak);

// The same for a fraction of full scale.
[[nodiscard]] std::string peakDbfsText(double peakOfFullScale);

// "INPUT: peak -3.2 dBFS, 0 out of range"
[[nodiscard]] std::string reportText(const OutputReport &report);
// {"input": ..., "output": ... | null, "level": 100, "peakDbfs": -3.2 | null, "outOfRange": 0}
[[nodiscard]] std::string reportJson(const OutputReport &report);

// The line of an input refused because its data ends early, which a script
// reading the report must not take for a file written:
// {"input": ..., "output": ... | null, "error": "...", "missingBytes": 881000}
[[nodiscard]] std::string truncatedReportJson(std::string_view input,
                                              const std::optional<std::string> &output,
                                              std::string_view error, std::uint64_t missingBytes);

}  // namespace velmora::batch
