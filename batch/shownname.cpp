// SPDX-License-Identifier: GPL-3.0-or-later
// shownname.cpp - escaping the bytes of a name that a terminal would act on.
#include "shownname.h"

#include <cstdio>

#include "infotext.h"

namespace velmora::batch {

namespace {

// How many bytes of `name` from `at` one character takes when it may be
// shown as it is; 0 when its bytes must be escaped.
std::size_t showableLength(std::string_view name, std::size_t at) {
    const auto lead = static_cast<unsigned char>(name[at]);
    if (lead < 0x20 || lead == 0x7F) return 0;
    const std::size_t length = utf8SequenceLength(name.substr(at));
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0) return 0;
    return length;
}

bool needsEscapes(std::string_view name) {
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = showableLength(name, at);
        if (length == 0) return true;
        at += length;
    }
    return false;
}

std::string escapedByte(unsigned char byte) {
    struct Named {
        unsigned char byte;
        const char *text;
    };
    static constexpr Named kNamed[] = {{'\a', "\\a"},
                                       {'\b', "\\b"},
                                       {'\t', "\\t"},
                                       {'\n', "\\n"},
                                       {'\v', "\\v"},
                                       {'\f', "\\f"},
                                       {'\r', "\\r"},
                                       {0x1B, "\\e"}};
    for (const Named &named : kNamed)
        if (named.byte == byte) return named.text;
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

}  // namespace

std::string shownName(std::string_view name) {
    if (!needsEscapes(name)) return std::string(name);
    std::string shown = "$'";
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = showableLength(name, at);
        if (length == 0) {
            // A C1 control is escaped byte by byte too.
            const std::size_t bytes = utf8SequenceLength(name.substr(at)) == 2 ? 2 : 1;
            for (std::size_t i = 0; i < bytes; ++i)
                shown += escapedByte(static_cast<unsigned char>(name[at + i]));
            at += bytes;
            continue;
        }
        if (name[at] == '\\' || name[at] == '\'') shown += '\\';
        shown.append(name.substr(at, length));
        at += length;
    }
    return shown + "'";
}

}  // namespace velmora::batch
