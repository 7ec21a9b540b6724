// SPDX-License-Identifier: GPL-3.0-or-later
// run.cpp - one equalised version: header, engine, information chunk.
#include "run.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmora {

// Decides whether an equalising run may start and carries it out on a staged copy of the output.
// equaliseFile() drives a VersionWriter in a fixed order: begin() stages the file and writes the
// header, filter() lets the engine process the samples into the same path, and finish() adds the
// information chunk and commits. A step that fails leaves its reason in the failure text and the
// commit is not reached.
std::optional<RunRefusal> runRefusal(std::int16_t gain, std::int16_t bitsPerSample, std::int32_t sampleRate) {
    if (gain == 0) return RunRefusal{"GAIN = 0 ", "ERROR !"};
    if (bitsPerSample != 16) return RunRefusal{"Equalize only professional 16-bit soundfiles", "NOTICE !"};
    if (sampleRate < 16000)
        return RunRefusal{"Sample rate must be greater (or equal) than 16000 Hz", "NOTICE !"};
    return std::nullopt;
}

std::optional<RunRefusal> runRefusal(std::int16_t gain, std::int16_t bitsPerSample, std::int32_t sampleRate,
                                     std::int16_t channels) {
    // The shared rules are asked first, so their message wins: a 24-bit file with four channels is
    // refused for its bits, not its channels.
    if (const auto refusal = runRefusal(gain, bitsPerSample, sampleRate)) return refusal;
    if (channels != 1 && channels != 2) return RunRefusal{kMonoOrStereoOnly, "NOTICE !"};
    return std::nullopt;
}

namespace {

// "<file>: <why>", the system's words for the last failed call where it gave
// some, else `otherwise`.
std::string failureOf(const std::filesystem::path &file, int error, std::string_view otherwise) {
    // An error of 0 means no system call left a reason, so the caller's own words are used.
    return file.string() + ": " + (error != 0 ? std::string(std::strerror(error)) : std::string(otherwise));
}

}  // namespace

VersionWriter::VersionWriter(const EqualiseRequest &request, StagedFile staged)
    : request_(request), staged_(std::move(staged)) {}

std::optional<VersionWriter> VersionWriter::begin(const EqualiseRequest &r, std::string &failure) {
    if (r.output.empty()) {
        failure = "no file to write the version to";
        return std::nullopt;
    }
    // Cleared so that an errno left over from earlier work is not reported as the reason for this
    // failure.
    errno = 0;
    std::optional<StagedFile> staged = StagedFile::create(r.output);
    if (!staged) {
        failure = failureOf(r.output, errno, "cannot be replaced: not a regular file");
        return std::nullopt;
    }
    errno = 0;
    // The header is written before any sample exists, so the data length and the size of the
    // engineer text must already be final in the request.
    if (!writeCanonicalHeader(staged->path(), r.format, r.dataLength, r.engineerText.size())) {
        failure = failureOf(r.output, errno, "the header could not be written");
        return std::nullopt;
    }
    return VersionWriter(r, std::move(*staged));
}

std::optional<std::uint16_t> VersionWriter::filter(EngineBinding &engine, GdiDC *progress) {
    const EqualiseRequest &r = request_;
    const std::string out = staged_.path().string();
    // The channel count alone picks the engine routine. Anything other than 1 goes to the stereo
    // one, so callers have to refuse other counts beforehand.
    const std::optional<std::uint16_t> flags =
        r.format.channels == 1
            ? engine.filtramono(
                  progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel)
            : engine.filtrastereo(
                  progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel);
    // True only if the engine was loaded and its flags lack kFlagFileWork. Other flags do not
    // block the version; they are handed back for the caller to judge.
    samplesWritten_ = flags && (*flags & kFlagFileWork) == 0;
    if (!flags)
        failure_ = std::string(kEngineFileName) + ": the filter engine cannot be loaded";
    else if (!samplesWritten_)
        failure_ = r.output.string() + ": the engine could not read the samples of " + r.input.string() +
                   " or write them in full";
    return flags;
}

bool VersionWriter::finish(std::string_view date, AtTarget atTarget) {
    // Without a complete set of samples nothing is committed, and failure_ keeps the reason
    // filter() gave.
    if (!samplesWritten_) return false;
    errno = 0;
    // begin() passed the size of this same engineer text to the header writer, so the text must
    // not change between the two calls.
    if (!writeInformationChunk(staged_.path(), request_.dataLength, date, request_.engineerText)) {
        failure_ = failureOf(request_.output, errno, "the information chunk could not be written");
        return false;
    }
    errno = 0;
    if (!staged_.commit(atTarget)) {
        // Building the message can itself change errno, so the value is saved first and put back
        // afterwards for a caller that examines it.
        const int error = errno;
        failure_ = failureOf(request_.output, error, "could not be put in place");
        errno = error;
        return false;
    }
    return true;
}

EqualiseOutcome equaliseFile(EngineBinding &engine, const EqualiseRequest &r) {
    EqualiseOutcome outcome;
    std::optional<VersionWriter> writer = VersionWriter::begin(r, outcome.failure);
    if (!writer) return outcome;
    const std::optional<std::uint16_t> flags = writer->filter(engine, r.progress);
    // Empty flags mean the engine never ran, so finish() is skipped. Otherwise the flags are
    // reported even when the version ends up not written.
    if (flags) {
        outcome.flags = *flags;
        outcome.written = writer->finish(r.date);
    }
    outcome.failure = writer->failure();
    return outcome;
}

EqualiseRequest equaliseRequest(const std::filesystem::path &input, const std::filesystem::path &output,
                                const WaveHeader &header, const Coefficients &coefficients,
                                std::int16_t outputLevel, std::string engineerText) {
    EqualiseRequest request;
    request.input = input;
    request.output = output;
    request.format = {header.channels, header.sampleRate, header.bitsPerSample};
    request.dataLength = header.dataLength;
    request.dataOffset = header.dataOffset;
    request.coefficients = coefficients;
    request.outputLevel = outputLevel;
    request.engineerText = std::move(engineerText);
    return request;
}

}  // namespace velmora
