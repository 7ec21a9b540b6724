// SPDX-License-Identifier: GPL-3.0-or-later
// enginebinding.h - the filter engine libtessaro12.so, bound by file name
// at the first call of one of its functions.
//
// Each call returns nothing when the library or the function cannot be
// had: an error of that step, never a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <velmora/gdi.h>

#include "bindings/librarybinding.h"
#include "core/session.h"

namespace velmora {

inline constexpr const char *kEngineFileName = "libtessaro12.so";

// Bit 0 of the result flags: a sample fell outside the 16-bit range.
inline constexpr std::uint16_t kFlagInvalid = 0x0001;
// Bit 15: the run could not do its file work in full.
inline constexpr std::uint16_t kFlagFileWork = 0x8000;

extern "C" {
using CalcoloCoefFn = void (*)(std::int32_t centre_freq, std::int32_t sample_rate, std::int16_t gain_db,
                               std::int16_t band_width, double *b0, double *b1, double *b2, double *a1,
                               double *a2);
using FiltraMonoFn = std::uint16_t (*)(GdiDC *hdc, const char *input_path, const char *output_path,
                                       std::int32_t data_length, std::int32_t data_offset, double b0,
                                       double b1, double b2, double a1, double a2, std::int16_t volume);
using FiltraStereoFn = std::uint16_t (*)(GdiDC *hdc, const char *input_path, const char *output_path,
                                         std::int32_t data_length, std::int32_t data_offset, double lb0,
                                         double lb1, double lb2, double la1, double la2,
                                         std::int16_t left_volume, double rb0, double rb1, double rb2,
                                         double ra1, double ra2, std::int16_t right_volume);
using FiltraMonoMeasuredFn = std::uint16_t (*)(GdiDC *hdc, const char *input_path, const char *output_path,
                                               std::int32_t data_length, std::int32_t data_offset, double b0,
                                               double b1, double b2, double a1, double a2,
                                               std::int16_t volume, std::uint64_t *out_of_range,
                                               std::uint32_t *peak);
using FiltraStereoMeasuredFn = std::uint16_t (*)(GdiDC *hdc, const char *input_path, const char *output_path,
                                                 std::int32_t data_length, std::int32_t data_offset,
                                                 double lb0, double lb1, double lb2, double la1, double la2,
                                                 std::int16_t left_volume, double rb0, double rb1, double rb2,
                                                 double ra1, double ra2, std::int16_t right_volume,
                                                 std::uint64_t *out_of_range, std::uint32_t *peak);
}

// A run's result flags, with the count of the values it wrote out of range
// and the largest magnitude among all it wrote (0 ... 32768), when the
// engine measures them (an engine without the measured runs does not).
struct CountedRun {
    std::uint16_t flags = 0;
    std::optional<std::uint64_t> outOfRange;
    std::optional<std::uint32_t> peak;
};

class EngineBinding {
public:
    explicit EngineBinding(std::vector<std::filesystem::path> folders);

    [[nodiscard]] std::optional<Coefficients> calcoloCoef(std::int32_t centreFrequency,
                                                          std::int32_t sampleRate, std::int16_t gain,
                                                          std::int16_t bandWidth);
    [[nodiscard]] std::optional<std::uint16_t> filtramono(GdiDC *dc, const std::string &input,
                                                          const std::string &output, std::int32_t dataLength,
                                                          std::int32_t dataOffset, const Coefficients &c,
                                                          std::int16_t level);
    // Both channels get the same section and level.
    [[nodiscard]] std::optional<std::uint16_t> filtrastereo(GdiDC *dc, const std::string &input,
                                                            const std::string &output,
                                                            std::int32_t dataLength, std::int32_t dataOffset,
                                                            const Coefficients &c, std::int16_t level);
    // The same runs, counting the values written out of range where the
    // engine can; nothing when the engine cannot be had at all.
    [[nodiscard]] std::optional<CountedRun> filtramonoCounted(GdiDC *dc, const std::string &input,
                                                              const std::string &output,
                                                              std::int32_t dataLength,
                                                              std::int32_t dataOffset, const Coefficients &c,
                                                              std::int16_t level);
    // Whether the engine measures its runs: then the counted runs give the count and the peak.
    [[nodiscard]] bool measuresRuns();
    [[nodiscard]] std::optional<CountedRun> filtrastereoCounted(GdiDC *dc, const std::string &input,
                                                                const std::string &output,
                                                                std::int32_t dataLength,
                                                                std::int32_t dataOffset,
                                                                const Coefficients &c, std::int16_t level);

private:
    LibraryBinding library_;
};

}  // namespace velmora
