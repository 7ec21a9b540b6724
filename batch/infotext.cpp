// SPDX-License-Identifier: GPL-3.0-or-later
// infotext.cpp - the information of an input as text and as JSON.
#include "infotext.h"

#include <cstdio>

#include "basics/numtext.h"
#include "files/run.h"
#include "session/information.h"
#include "session/section.h"
#include "shownname.h"

namespace velmora::batch {

namespace {

// Turns a filled-in InputInfo into lines for a person or one JSON object for a script. Both forms
// take their computed figures from derived(), which chooses between the libsndfile format and the
// WAVE header fields, so the two agree on length, limit and missing bytes. JSON strings go through
// jsonString, which relies on utf8SequenceLength to tell characters from stray bytes. No file is
// read here: the caller supplies the header, the fields and the moment.
struct Derived {
    std::int64_t samples = 0;
    double seconds = 0;
    std::optional<std::int32_t> frequencyLimit;
    std::uint64_t missingBytes = 0;
    std::uint64_t announcedBytes = 0;
};

// The bytes of samples of a file read through libsndfile that its header
// announces and the file lacks.
void noteMissingSamples(const InputInfo &info, Derived &d) {
    const SoundFormat &f = *info.sound;
    // A negative held count is turned away here as well, since the casts below would make the
    // shortfall an enormous unsigned number.
    if (f.container == Container::flac || info.soundFramesHeld >= f.frames || info.soundFramesHeld < 0)
        return;
    // Whole bytes per sample times channels: 24-bit stereo is 2 * 3 = 6. With 1000 frames
    // announced and 900 held, that gives 6000 bytes announced and 600 missing.
    const auto frameBytes =
        static_cast<std::uint64_t>(f.channels) * static_cast<std::uint64_t>(f.sample.bits / 8);
    d.announcedBytes = static_cast<std::uint64_t>(f.frames) * frameBytes;
    d.missingBytes = static_cast<std::uint64_t>(f.frames - info.soundFramesHeld) * frameBytes;
}

Derived derived(const InputInfo &info) {
    const WaveHeader &h = info.header;
    Derived d;
    // This branch must come first and return: the frame count is 64-bit here, while the header
    // path below counts in 32 bits.
    if (info.sound) {
        d.samples = info.sound->frames;
        // A rate of zero gives a length of 0 rather than an infinity or NaN, which JSON has no way
        // to write.
        d.seconds = info.sound->sampleRate > 0
                        ? static_cast<double>(d.samples) / static_cast<double>(info.sound->sampleRate)
                        : 0.0;
        d.frequencyLimit = frequencyLimitFor(h.sampleRate);
        noteMissingSamples(info, d);
        return d;
    }
    d.samples = sampleFramesOf(h, info.fields);
    d.seconds = durationOf(static_cast<std::int32_t>(d.samples), h.sampleRate);
    d.frequencyLimit = frequencyLimitFor(h.sampleRate);
    d.missingBytes = missingDataBytes(h, info.fields);
    // Set even when nothing is missing, so missingBytes alone tells whether a file is short.
    d.announcedBytes = info.fields.announcedDataLength;
    return d;
}

std::string channelText(std::int16_t channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    // The signed field is read as unsigned: a stored -1 shows as 65535 channels.
    return std::to_string(static_cast<std::uint16_t>(channels)) + " channels";
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The first byte is read before any length test, so the view must not be empty. The loop in
    // jsonString keeps to this by stopping at the end of the text.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte under A0 would spell a character that fits in two bytes, so it
        // is refused as overlong.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The same for four bytes: F0 with a second byte under 90 is overlong, and F4 with one
        // above 8F would pass U+10FFFF, the last code point.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

namespace {

std::string escaped(unsigned code) {
    // Room for the six characters of the escape and the terminating null; the codes passed here
    // need no more than four hex digits.
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", code);
    return text;
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8SequenceLength(text.substr(i));
        if (length == 0) {
            out += escaped(0xDC00u + c);
            ++i;
            continue;
        }
        // The tests on c can match only single-byte characters, because a longer sequence has a
        // lead byte of C2 or more and falls through to be copied whole.
        if (c == '"' || c == '\\')
            out.append(1, '\\').append(1, static_cast<char>(c));
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F)
            out += escaped(c);
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out + "\"";
}

std::string infoText(const InputInfo &info) {
    const WaveHeader &h = info.header;
    const Derived d = derived(info);
    std::string text;
    text += "Date: " + dateText(info.moment) + "\n";
    text += "Time: " + timeText(info.moment) + "\n";
    text +=
        "Input Soundfile: " + (info.path.empty() ? std::string("(standard input)") : shownName(info.path)) +
        "\n";
    text += "Sample Rate: " + std::to_string(h.sampleRate) + " Hz\n";
    text += "Channel: " + channelText(h.channels) + "\n";
    text += "Bit: " + std::to_string(h.bitsPerSample) + "\n";
    if (info.sound) text += "Format: " + formatName(*info.sound) + "\n";
    text += "Length: " + formatFixed(d.seconds, FixedPattern::oneOrTwoDecimals) + " s\n";
    text += "Samples: " + std::to_string(d.samples) + "\n";
    // The last two lines appear only when they have something to say, whereas the JSON form keeps
    // both keys, with null or 0.
    if (d.frequencyLimit) text += "Frequency limit: " + std::to_string(*d.frequencyLimit) + " Hz\n";
    if (d.missingBytes) text += "Missing: " + missingDataText(d.missingBytes, d.announcedBytes) + "\n";
    return text;
}

std::string infoJson(const InputInfo &info) {
    const WaveHeader &h = info.header;
    const Derived d = derived(info);
    char seconds[32];
    // Nine significant digits at most, with trailing zeros dropped; a very short length may come
    // out with an exponent, which JSON numbers allow.
    std::snprintf(seconds, sizeof seconds, "%.9g", d.seconds);
    std::string json = "{\"input\": " + jsonString(info.input);
    json += ", \"path\": " + (info.path.empty() ? std::string("null") : jsonString(info.path));
    json += ", \"date\": " + jsonString(dateText(info.moment));
    json += ", \"time\": " + jsonString(timeText(info.moment));
    json += ", \"sampleRate\": " + std::to_string(h.sampleRate);
    json += ", \"channels\": " + std::to_string(static_cast<std::uint16_t>(h.channels));
    json += ", \"bitsPerSample\": " + std::to_string(h.bitsPerSample);
    json += ", \"dataOffset\": " + std::to_string(h.dataOffset);
    json += ", \"dataLength\": " + std::to_string(h.dataLength);
    json += ", \"samples\": " + std::to_string(d.samples);
    json += ", \"seconds\": " + std::string(seconds);
    json += ", \"frequencyLimit\": " + (d.frequencyLimit ? std::to_string(*d.frequencyLimit) : "null");
    json += ", \"missingBytes\": " + std::to_string(d.missingBytes);
    // The one key that may be absent: its presence tells a script that the file was read through
    // libsndfile.
    if (info.sound) json += ", \"format\": " + jsonString(formatName(*info.sound));
    // jsonString escapes line breaks, so even a file name containing one cannot split the object
    // over two lines.
    return json + "}\n";
}

std::string missingDataText(std::uint64_t missing, std::uint64_t announced) {
    return std::to_string(missing) + " of its " + std::to_string(announced) + " bytes of samples";
}

// Uses the same "input" key as infoJson, so a script can match a failure to its argument and tell
// it by the "error" key.
std::string infoJsonError(std::string_view input, std::string_view error) {
    return "{\"input\": " + jsonString(input) + ", \"error\": " + jsonString(error) + "}\n";
}

}  // namespace velmora::batch
