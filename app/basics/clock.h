// SPDX-License-Identifier: GPL-3.0-or-later
// clock.h - where the program's dates and times are made: the moment, read
// from a clock that tests can set, and its texts for the information window
// and a run's information chunk.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace velmora {

// The date and time shown and written; a null clock reads the system's.
using Clock = std::function<std::time_t()>;
[[nodiscard]] std::time_t readClock(const Clock &clock);

// The date as MM-DD-YYYY and the time as HH:MM:SS, in local time.
[[nodiscard]] std::string dateText(std::time_t moment);
[[nodiscard]] std::string timeText(std::time_t moment);

}  // namespace velmora
