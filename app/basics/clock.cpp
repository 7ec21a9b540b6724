// SPDX-License-Identifier: GPL-3.0-or-later
// clock.cpp - the moment and its date and time texts.
#include "basics/clock.h"

#include <cstdio>

namespace velmora {

// An empty clock falls back to the system time; the two formatters take the moment as an argument
// and express it in local time.
std::time_t readClock(const Clock &clock) {
    return clock ? clock() : std::time(nullptr);
}

std::string dateText(std::time_t moment) {
    std::tm local{};
    ::localtime_r(&moment, &local);
    char text[48];
    // tm_mon counts from 0 and tm_year from 1900: stored 0 and 125 print as month 01, year 2025.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return text;
}

std::string timeText(std::time_t moment) {
    // Filled by localtime_r, so concurrent calls share no static buffer.
    std::tm local{};
    ::localtime_r(&moment, &local);
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace velmora
