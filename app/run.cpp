// run.cpp - one equalised version: header, engine, information chunk.
#include "run.h"

#include <cstdio>

#include "atomicfile.h"

namespace velmora {

std::optional<RunRefusal> runRefusal(std::int16_t gain, std::int16_t bitsPerSample, std::int32_t sampleRate)
{
    if (gain == 0) return RunRefusal{"GAIN = 0 ", "ERROR !"};
    if (bitsPerSample != 16) return RunRefusal{"Equalize only professional 16-bit soundfiles", "NOTICE !"};
    if (sampleRate < 16000) return RunRefusal{"Sample rate must be greater (or equal) than 16000 Hz", "NOTICE !"};
    return std::nullopt;
}

EqualiseOutcome equaliseFile(EngineBinding &engine, const EqualiseRequest &r)
{
    EqualiseOutcome outcome;
    std::optional<StagedFile> staged = StagedFile::create(r.output);
    if (!staged) return outcome;
    const std::filesystem::path &out = staged->path();
    if (!writeCanonicalHeader(out, r.format, r.dataLength, r.engineerText.size())) return outcome;
    const std::optional<std::uint16_t> flags =
        r.format.channels == 1
            ? engine.filtramono(r.progress, r.input.string(), out.string(), r.dataLength, r.dataOffset,
                                r.coefficients, r.outputLevel)
            : engine.filtrastereo(r.progress, r.input.string(), out.string(), r.dataLength, r.dataOffset,
                                  r.coefficients, r.outputLevel);
    if (!flags) return outcome;
    outcome.flags = *flags;
    if ((*flags & kFlagFileWork) != 0) return outcome;
    if (!writeInformationChunk(out, r.dataLength, r.date, r.engineerText)) return outcome;
    outcome.written = staged->commit();
    return outcome;
}

std::string dateText(std::time_t moment)
{
    std::tm local{};
    ::localtime_r(&moment, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return text;
}

std::string timeText(std::time_t moment)
{
    std::tm local{};
    ::localtime_r(&moment, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace velmora
