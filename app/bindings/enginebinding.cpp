// SPDX-License-Identifier: GPL-3.0-or-later
// enginebinding.cpp - the filter engine's three exports.
#include "bindings/enginebinding.h"

namespace velmora {

// Passes the program's calls on to the engine's exported C functions, spreading a Coefficients
// value into the separate doubles they take. Each method asks library_ for its function by name on
// each call, so a library that could not be loaded before gets another try, and an absent function
// ends the step with nothing. The counted runs prefer the engine's measured exports and fall back
// on the plain runs, leaving count and peak empty. The flags are handed back as the engine gave
// them; judging them is left to the caller.
EngineBinding::EngineBinding(std::vector<std::filesystem::path> folders)
    : library_(kEngineFileName, std::move(folders)) {}

std::optional<Coefficients> EngineBinding::calcoloCoef(std::int32_t centreFrequency, std::int32_t sampleRate,
                                                       std::int16_t gain, std::int16_t bandWidth) {
    // The signature comes only from the type named here, with no check against the library, so
    // CalcoloCoefFn has to agree with the export in argument order and widths.
    const auto calcolo_coef = library_.bound<CalcoloCoefFn>("CALCOLO_COEF");
    if (!calcolo_coef) return std::nullopt;
    Coefficients c;
    // The engine writes the five results through these pointers, in the order b0, b1, b2, a1, a2.
    // No status comes back, so a set of coefficients returned here means only that the function
    // was found and called.
    calcolo_coef(centreFrequency, sampleRate, gain, bandWidth, &c.b0, &c.b1, &c.b2, &c.a1, &c.a2);
    return c;
}

std::optional<std::uint16_t> EngineBinding::filtramono(GdiDC *dc, const std::string &input,
                                                       const std::string &output, std::int32_t dataLength,
                                                       std::int32_t dataOffset, const Coefficients &c,
                                                       std::int16_t level) {
    const auto filtramono_ = library_.bound<FiltraMonoFn>("FILTRAMONO");
    if (!filtramono_) return std::nullopt;
    // The two path pointers belong to the caller's strings and hold for the length of this call.
    // The value returned is the engine's flags, so a result that is present can still report a
    // failed run, as with kFlagFileWork.
    return filtramono_(
        dc, input.c_str(), output.c_str(), dataLength, dataOffset, c.b0, c.b1, c.b2, c.a1, c.a2, level);
}

std::optional<std::uint16_t> EngineBinding::filtrastereo(GdiDC *dc, const std::string &input,
                                                         const std::string &output, std::int32_t dataLength,
                                                         std::int32_t dataOffset, const Coefficients &c,
                                                         std::int16_t level) {
    const auto filtrastereo_ = library_.bound<FiltraStereoFn>("FILTRASTEREO");
    if (!filtrastereo_) return std::nullopt;
    // The export takes a full section and level for the left channel and then another for the
    // right; the same six values go in twice, and swapping one in a single group would make the
    // channels differ.
    return filtrastereo_(dc,
                         input.c_str(),
                         output.c_str(),
                         dataLength,
                         dataOffset,
                         c.b0,
                         c.b1,
                         c.b2,
                         c.a1,
                         c.a2,
                         level,
                         c.b0,
                         c.b1,
                         c.b2,
                         c.a1,
                         c.a2,
                         level);
}

bool EngineBinding::measuresRuns() {
    // Both exports must be there: with only one of them the answer is false, although the counted
    // run of that one kind would still measure. It is also false when the library cannot be
    // loaded, and asking may itself load it.
    return library_.bound<FiltraMonoMeasuredFn>("FILTRAMONO_MEASURED") != nullptr &&
           library_.bound<FiltraStereoMeasuredFn>("FILTRASTEREO_MEASURED") != nullptr;
}

std::optional<CountedRun> EngineBinding::filtramonoCounted(GdiDC *dc, const std::string &input,
                                                           const std::string &output, std::int32_t dataLength,
                                                           std::int32_t dataOffset, const Coefficients &c,
                                                           std::int16_t level) {
    // The choice rests on this one function, not on measuresRuns, so mono can measure whatever the
    // stereo export does.
    const auto counted = library_.bound<FiltraMonoMeasuredFn>("FILTRAMONO_MEASURED");
    if (!counted) {
        const std::optional<std::uint16_t> flags =
            filtramono(dc, input, output, dataLength, dataOffset, c, level);
        if (!flags) return std::nullopt;
        // Empty count and peak say that nothing was measured, which differs from a measured count
        // of 0, meaning that no value went out of range.
        return CountedRun{*flags, std::nullopt, std::nullopt};
    }
    std::uint64_t outOfRange = 0;
    std::uint32_t peak = 0;
    // The engine fills outOfRange and peak through the last two pointers before it returns, so
    // both are read only after the call.
    const std::uint16_t flags = counted(dc,
                                        input.c_str(),
                                        output.c_str(),
                                        dataLength,
                                        dataOffset,
                                        c.b0,
                                        c.b1,
                                        c.b2,
                                        c.a1,
                                        c.a2,
                                        level,
                                        &outOfRange,
                                        &peak);
    return CountedRun{flags, outOfRange, peak};
}

std::optional<CountedRun> EngineBinding::filtrastereoCounted(GdiDC *dc, const std::string &input,
                                                             const std::string &output,
                                                             std::int32_t dataLength, std::int32_t dataOffset,
                                                             const Coefficients &c, std::int16_t level) {
    // Follows the same path as filtramonoCounted, with filtrastereo as the run to fall back on.
    const auto counted = library_.bound<FiltraStereoMeasuredFn>("FILTRASTEREO_MEASURED");
    if (!counted) {
        const std::optional<std::uint16_t> flags =
            filtrastereo(dc, input, output, dataLength, dataOffset, c, level);
        if (!flags) return std::nullopt;
        return CountedRun{*flags, std::nullopt, std::nullopt};
    }
    std::uint64_t outOfRange = 0;
    std::uint32_t peak = 0;
    // Left section and level, then the same again for the right, with the two measuring pointers
    // last. There is one count and one peak for the whole run, not one for each channel.
    const std::uint16_t flags = counted(dc,
                                        input.c_str(),
                                        output.c_str(),
                                        dataLength,
                                        dataOffset,
                                        c.b0,
                                        c.b1,
                                        c.b2,
                                        c.a1,
                                        c.a2,
                                        level,
                                        c.b0,
                                        c.b1,
                                        c.b2,
                                        c.a1,
                                        c.a2,
                                        level,
                                        &outOfRange,
                                        &peak);
    return CountedRun{flags, outOfRange, peak};
}

}  // namespace velmora
