// SPDX-License-Identifier: GPL-3.0-or-later
// shownname.h - a file name as the batch's messages and text lines show it
// on a terminal.
//
// A name is shown as it is unless it holds a byte that a terminal would act
// on or cannot show: a control character (0x00 to 0x1F, 0x7F), a C1 control
// (U+0080 to U+009F) or a byte that is not part of valid UTF-8. Such a name
// is shown whole in the shell's $'...' quoting, as `ls` shows it: \a \b \t
// \n \v \f \r \e for those controls, \xHH for the other bytes, \\ and \' for
// a backslash and a quote. Pasted into bash it names the same file.
#pragma once

#include <string>
#include <string_view>

namespace velmora::batch {

[[nodiscard]] std::string shownName(std::string_view name);

}  // namespace velmora::batch
