// run.cpp - one equalised version: header, engine, information chunk.
#include "run.h"

#include <utility>

namespace velmora {

std::optional<RunRefusal> runRefusal(std::int16_t gain, std::int16_t bitsPerSample, std::int32_t sampleRate) {
    if (gain == 0) return RunRefusal{"GAIN = 0 ", "ERROR !"};
    if (bitsPerSample != 16) return RunRefusal{"Equalize only professional 16-bit soundfiles", "NOTICE !"};
    if (sampleRate < 16000)
        return RunRefusal{"Sample rate must be greater (or equal) than 16000 Hz", "NOTICE !"};
    return std::nullopt;
}

std::optional<RunRefusal> runRefusal(std::int16_t gain, std::int16_t bitsPerSample, std::int32_t sampleRate,
                                     std::int16_t channels) {
    if (const auto refusal = runRefusal(gain, bitsPerSample, sampleRate)) return refusal;
    if (channels != 1 && channels != 2) return RunRefusal{kMonoOrStereoOnly, "NOTICE !"};
    return std::nullopt;
}

VersionWriter::VersionWriter(const EqualiseRequest &request, StagedFile staged)
    : request_(request), staged_(std::move(staged)) {}

std::optional<VersionWriter> VersionWriter::begin(const EqualiseRequest &r) {
    std::optional<StagedFile> staged = StagedFile::create(r.output);
    if (!staged || !writeCanonicalHeader(staged->path(), r.format, r.dataLength, r.engineerText.size()))
        return std::nullopt;
    return VersionWriter(r, std::move(*staged));
}

std::optional<std::uint16_t> VersionWriter::filter(EngineBinding &engine, GdiDC *progress) {
    const EqualiseRequest &r = request_;
    const std::string out = staged_.path().string();
    const std::optional<std::uint16_t> flags =
        r.format.channels == 1
            ? engine.filtramono(
                  progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel)
            : engine.filtrastereo(
                  progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel);
    samplesWritten_ = flags && (*flags & kFlagFileWork) == 0;
    return flags;
}

bool VersionWriter::finish(std::string_view date) {
    return samplesWritten_ &&
           writeInformationChunk(staged_.path(), request_.dataLength, date, request_.engineerText) &&
           staged_.commit();
}

EqualiseOutcome equaliseFile(EngineBinding &engine, const EqualiseRequest &r) {
    EqualiseOutcome outcome;
    std::optional<VersionWriter> writer = VersionWriter::begin(r);
    if (!writer) return outcome;
    const std::optional<std::uint16_t> flags = writer->filter(engine, r.progress);
    if (!flags) return outcome;
    outcome.flags = *flags;
    outcome.written = writer->finish(r.date);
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
