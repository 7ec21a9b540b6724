// SPDX-License-Identifier: GPL-3.0-or-later
// outputreport.cpp - reading a written output back and checking the forecast against it.
#include "outputreport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "files/fileio.h"
#include "infotext.h"

// Gets the peak and the out-of-range count of a finished 16-bit output and turns them into a text
// or JSON line. The figures come by one of three paths: the run's own measures, the file read back
// alone when nothing was flagged, or the file read back and held against a clip forecast. Where
// the measures or the forecast contradict the run's flag, a failure text comes back in place of a
// report. The builders leave input, output and level at their defaults, so those must be filled in
// before the line is formatted.
static_assert(std::endian::native == std::endian::little, "samples are read back as they lie");

namespace velmora::batch {

namespace {

constexpr std::int64_t kCanonicalHeaderSize = 44;
constexpr std::size_t kBlockValues = 32768;
constexpr std::uint32_t kLowestMagnitude = 32768;

// The largest and the smallest value and the -32768 values, each a plain
// loop over 16-bit values.
void addValues(const std::int16_t *values, std::size_t count, WrittenSamples &w) {
    // Both start at 0, so a block with no negative value leaves lowest at 0, and an empty block
    // changes nothing in `w`.
    std::int16_t highest = 0, lowest = 0;
    std::uint64_t lowestValues = 0;
    for (std::size_t i = 0; i < count; ++i) highest = std::max(highest, values[i]);
    for (std::size_t i = 0; i < count; ++i) lowest = std::min(lowest, values[i]);
    for (std::size_t i = 0; i < count; ++i) lowestValues += values[i] == INT16_MIN ? 1 : 0;
    // The negation is done in int because 32768 does not fit in 16 bits: a block from -32768 to
    // 1200 gives the magnitude 32768.
    const auto magnitude = static_cast<std::uint32_t>(std::max<int>(highest, -static_cast<int>(lowest)));
    w.peak = std::max(w.peak, magnitude);
    w.lowestValues += lowestValues;
}

// Whether `written` is what a run writes for the unrounded magnitude `peak`
// in range: rounded to nearest, ties to even. The forecast gives the peak as
// a double, a little coarser than the run's extended precision, so right at
// a tie either neighbour may be the run's.
bool roundsTo(double peak, std::uint32_t written) {
    // A peak of 1000.5 accepts 1000, its even neighbour, and also 1001; a peak of 1000.4 is no tie
    // and accepts 1000 alone.
    constexpr double kTieBlur = 0x1p-30;
    if (static_cast<double>(written) == std::nearbyint(peak)) return true;
    return std::fabs(std::fabs(peak - std::floor(peak)) - 0.5) < kTieBlur &&
           std::fabs(peak - written) <= 0.5 + kTieBlur;
}

std::string fileDisagrees(const std::string &what) {
    return "the written file does not bear out the clip forecast (" + what + ")";
}

}  // namespace

std::optional<WrittenSamples> readWrittenSamples(const std::filesystem::path &path, std::int32_t dataLength) {
    // Must come before the cast to unsigned below, which would turn a negative length into an
    // enormous one.
    if (dataLength < 0) return std::nullopt;
    const ReadOnlyFile file(path);
    if (file.fd() < 0) return std::nullopt;
    WrittenSamples written;
    std::vector<std::int16_t> block(kBlockValues);
    // Two bytes make one value, so an odd last byte is not read. A length of 0 skips the loop and
    // gives a peak of 0, not a failure.
    const auto total = static_cast<std::uint64_t>(dataLength) / 2;
    for (std::uint64_t done = 0; done < total;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockValues, total - done));
        // Each read names its own offset: for 100000 bytes, 32768 values are read at 44 and the
        // other 17232 at 44 + 65536 = 65580. A short read drops the whole result, since a peak
        // over part of the file could be too low.
        if (!readFullyAt(file.fd(),
                         block.data(),
                         2 * count,
                         kCanonicalHeaderSize + 2 * static_cast<std::int64_t>(done)))
            return std::nullopt;
        addValues(block.data(), count, written);
        done += count;
    }
    return written;
}

OutputReport reportOfRunInRange(const WrittenSamples &written) {
    OutputReport report;
    report.peak = written.peak;
    report.outOfRange = 0;
    return report;
}

namespace {

// What the written file must show of `outOfRange` clipped samples, which the
// run flagged or not; the failure when it does not.
std::optional<std::string> disagreement(const WrittenSamples &written, std::uint64_t outOfRange,
                                        bool flaggedOutOfRange) {
    const bool clipped = outOfRange > 0;
    if (clipped != flaggedOutOfRange)
        return fileDisagrees(flaggedOutOfRange ? "the run flagged samples out of range"
                                               : "the run flagged none out of range");
    // More -32768 values than clipped samples is no contradiction, as the rest may be ordinary
    // samples: 3 forecast against 5 in the file passes, 5 against 3 does not.
    if (outOfRange > written.lowestValues) return fileDisagrees("fewer -32768 values than clipped samples");
    if (clipped && written.peak != kLowestMagnitude) return fileDisagrees("another peak");
    return std::nullopt;
}

}  // namespace

ReportResult measuredReport(std::uint64_t outOfRange, std::uint32_t peak, bool flaggedOutOfRange) {
    const bool clipped = outOfRange > 0;
    // A peak of 32768 with a count of 0 is accepted, because an ordinary -32768 sample gives the
    // same magnitude.
    if (clipped != flaggedOutOfRange || (clipped && peak != kLowestMagnitude))
        return {std::nullopt, "the run's measures of what it wrote disagree with its result"};
    OutputReport report;
    report.peak = peak;
    report.outOfRange = outOfRange;
    return {report, {}};
}

ReportResult checkedReport(const WrittenSamples &written, const ClipForecast &forecast,
                           bool flaggedOutOfRange) {
    // A forecast that did not finish has no count to rely on, so it is turned away before its
    // other fields are read.
    if (forecast.status != ForecastStatus::done) return {std::nullopt, "the samples could not be read again"};
    if (const auto failure = disagreement(written, forecast.outOfRange, flaggedOutOfRange))
        return {std::nullopt, *failure};
    // Compared only when nothing clipped; for a clipped run, disagreement() has already required a
    // full-scale peak.
    if (forecast.outOfRange == 0 && !roundsTo(forecast.peak, written.peak))
        return {std::nullopt, fileDisagrees("another peak")};
    OutputReport report;
    // The peak is the file's, not the forecast's, which near a tie cannot tell which neighbour was
    // written. Only the count is taken from the forecast.
    report.peak = written.peak;
    report.outOfRange = forecast.outOfRange;
    return {report, {}};
}

std::string peakDbfsText(std::uint32_t peak) {
    return peakDbfsText(peak / kFullScale);
}

std::string peakDbfsText(double peakOfFullScale) {
    // Written as a negated comparison so that a NaN ends here too, along with zero, and never
    // reaches the logarithm.
    if (!(peakOfFullScale > 0)) return "-inf";
    char text[32];
    // Half of full scale, 16384 of 32768, gives -6.02 and so "-6.0"; a float file's peak of 2.0
    // gives "6.0", without a plus sign.
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(peakOfFullScale));
    // 32767 is about -0.0003 dBFS: shown as 0.0, not -0.0.
    return std::string(text) == "-0.0" ? "0.0" : text;
}

namespace {

// Has to hold in exactly the cases where peakText() gives "-inf", which JSON cannot write as a
// number; reportJson() puts null there instead.
bool silent(const OutputReport &r) {
    return r.peakOfFullScale ? !(*r.peakOfFullScale > 0) : r.peak == 0;
}

std::string peakText(const OutputReport &r) {
    return r.peakOfFullScale ? peakDbfsText(*r.peakOfFullScale) : peakDbfsText(r.peak);
}

}  // namespace

std::string reportText(const OutputReport &r) {
    return r.input + ": peak " + peakText(r) + " dBFS, " + std::to_string(r.outOfRange) + " out of range";
}

std::string reportJson(const OutputReport &r) {
    std::string json = "{\"input\": " + jsonString(r.input);
    json += ", \"output\": " + (r.output ? jsonString(*r.output) : std::string("null"));
    json += ", \"level\": " + std::to_string(r.level);
    json += ", \"peakDbfs\": " + (silent(r) ? std::string("null") : peakText(r));
    json += ", \"outOfRange\": " + std::to_string(r.outOfRange);
    return json + "}";
}

std::string truncatedReportJson(std::string_view input, const std::optional<std::string> &output,
                                std::string_view error, std::uint64_t missingBytes) {
    std::string json = "{\"input\": " + jsonString(input);
    json += ", \"output\": " + (output ? jsonString(*output) : std::string("null"));
    json += ", \"error\": " + jsonString(error);
    json += ", \"missingBytes\": " + std::to_string(missingBytes);
    return json + "}";
}

}  // namespace velmora::batch
