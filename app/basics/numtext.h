// SPDX-License-Identifier: GPL-3.0-or-later
// numtext.h - number-to-text and rounding, as every display, label and
// settings value of the program uses them.
//
// Contract:
//   - blankNumber: decimal text with a blank before zero and positive values
//     and a minus sign before negative ones (1575 -> " 1575", -3 -> "-3").
//   - roundHalfEven: nearest integer, halves to even; nothing when the value
//     is not finite or does not fit the target type (the caller abandons
//     that step, as the program does with an arithmetic error).
//   - formatFixed: the patterns "0.0" and "0.0#": at least one decimal, at
//     most one or two; halves are rounded away from zero on the value's
//     15-digit decimal form, no leading blank.
//   - realToText: the blank-prefixed text of a real value with up to 15
//     significant digits (39.0625 -> " 39.0625"); textToReal reads it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

[[nodiscard]] std::string blankNumber(long long value);

[[nodiscard]] std::optional<std::int16_t> roundHalfEvenToInt16(double value);
// A whole number held in 16 bits, the nearest end of the range when it does not fit.
[[nodiscard]] std::int16_t clampToInt16(long long value);
[[nodiscard]] std::optional<std::int32_t> roundHalfEvenToInt32(double value);

enum class FixedPattern {
    oneDecimal,        // "0.0"
    oneOrTwoDecimals,  // "0.0#"
};
[[nodiscard]] std::string formatFixed(double value, FixedPattern pattern);

[[nodiscard]] std::string realToText(double value);
[[nodiscard]] double textToReal(std::string_view text);

}  // namespace velmora
