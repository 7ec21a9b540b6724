// SPDX-License-Identifier: GPL-3.0-or-later
// numtext.cpp - number-to-text and rounding.
#include "basics/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velmora {

// Turns numbers into text and back, and rounds reals to whole numbers. Two rounding rules live
// side by side: the integer conversions send halves to even, working on the binary value through
// roundHalfEven, while formatFixed sends them away from zero, working on the decimal digits that
// scaledDecimal takes from a printed form. The integer conversions give nothing for a value that
// does not fit, whereas clampToInt16 saturates. The functions share no state.
std::string blankNumber(long long value) {
    std::string text = std::to_string(value);
    if (value >= 0) text.insert(text.begin(), ' ');
    return text;
}

namespace {

// Nearest integer with halves to even, independent of the rounding mode.
double roundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5) return below + 1.0;
    if (fraction < 0.5) return below;
    // An exact half: 2.5 has the even 2 below it and stays 2, while 3.5 goes to 4. For -2.5 the
    // floor is -3 and fmod gives -1, so the result is -2.
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

template <typename Int>
std::optional<Int> roundHalfEvenTo(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = roundHalfEven(value);
    // Tested after rounding but before the cast, which is undefined for a double outside the
    // target range: 32767.5 rounds to 32768 and so gives nothing for 16 bits.
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(rounded);
}

// The value scaled by 10^decimals and rounded half away from zero on its
// 15-significant-digit decimal form; nothing when that does not fit.
std::optional<long long> scaledDecimal(double magnitude, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.14e", magnitude);  // d.dddddddddddddde+XX
    std::string digits;
    digits += text[0];
    digits.append(text + 2, 14);
    const int exponent = std::atoi(text + 17);
    // 0.05 with one decimal has exponent -2, so keep is 0 and the leading 5 alone rounds the
    // result up to 1, meaning 0.1. A negative keep means less than a tenth of the last place,
    // hence 0.
    const int keep = exponent + 1 + decimals;  // digits in front of the rounding point
    if (keep < 0) return 0;
    if (keep > 17) return std::nullopt;
    long long scaled = 0;
    for (int i = 0; i < keep; ++i)
        scaled = scaled * 10 + (i < 15 ? digits[static_cast<std::size_t>(i)] - '0' : 0);
    if (keep < 15 && digits[static_cast<std::size_t>(keep)] >= '5') ++scaled;
    return scaled;
}

}  // namespace

std::optional<std::int16_t> roundHalfEvenToInt16(double value) {
    return roundHalfEvenTo<std::int16_t>(value);
}
std::int16_t clampToInt16(long long value) {
    return static_cast<std::int16_t>(std::clamp<long long>(value, INT16_MIN, INT16_MAX));
}

std::optional<std::int32_t> roundHalfEvenToInt32(double value) {
    return roundHalfEvenTo<std::int32_t>(value);
}

std::string formatFixed(double value, FixedPattern pattern) {
    const int decimals = pattern == FixedPattern::oneDecimal ? 1 : 2;
    if (!std::isfinite(value)) return "0.0";
    const std::optional<long long> scaled = scaledDecimal(std::fabs(value), decimals);
    if (!scaled) {  // beyond 10^15: no fraction left to round
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", 1, value);
        return text;
    }
    const long long unit = decimals == 1 ? 10 : 100;
    std::string fraction = std::to_string(*scaled % unit);
    // 3.05 scales to 305 and leaves 5, which needs its zero back to read 05.
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    if (pattern == FixedPattern::oneOrTwoDecimals && fraction[1] == '0') fraction.resize(1);
    // -0.04 with one decimal scales to 0 and shows as 0.0, without a sign.
    const std::string sign = (value < 0.0 && *scaled != 0) ? "-" : "";
    return sign + std::to_string(*scaled / unit) + "." + fraction;
}

std::string realToText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    std::string digits(text, result.ptr);
    if (value >= 0.0 || std::isnan(value)) digits.insert(digits.begin(), ' ');
    return digits;
}

double textToReal(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    double value = 0.0;
    // Text that does not start with a number leaves value at 0.0, and anything after the number is
    // ignored.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace velmora
