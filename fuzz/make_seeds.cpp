// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzz targets' seed corpora: make_seeds OUTPUT_FOLDER makes
// OUTPUT_FOLDER/<target>/<seed> for every target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "wavbytes.h"

namespace fs = std::filesystem;
using namespace velmora::robust;

namespace {

using Seeds = std::vector<std::pair<std::string, Bytes>>;

// Text stops at the first zero byte when a literal becomes the std::string argument, so seeds that
// need zero bytes inside are built as Bytes directly.
Bytes textBytes(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

// Sound files of every shape the reader meets: canonical, longer format
// chunks, extra chunks, odd sizes, EXTENSIBLE, other sample formats, lies.
Seeds waveSeeds() {
    const Format mono;
    Format stereo;
    stereo.channels = 2;
    const Bytes samples = samplesBytes(testSignal(64));
    Format format18 = mono;
    Chunk fmt18 = formatChunk(format18);
    // Two zero bytes lengthen the 16-byte PCM format body to 18: they are the extension's size
    // field, saying that no extension follows.
    fmt18.body.push_back(0);
    fmt18.body.push_back(0);
    Format eightBit = mono;
    // Only the format chunk differs in this seed and the float one; the data chunk behind them
    // keeps the same sample bytes.
    eightBit.bitsPerSample = 8;
    Format float32 = mono;
    float32.tag = 3;
    float32.bitsPerSample = 32;
    Chunk oddJunk{"JUNK", Bytes{1, 2, 3}, std::nullopt, true};
    // RIFF pads an odd body to an even length. After these three bytes with no pad, a reader that
    // skips one anyway lands on the second byte of the next chunk's name.
    Chunk oddJunkNoPad{"JUNK", Bytes{1, 2, 3}, std::nullopt, false};
    // 64 in little-endian order, the number of samples asked of testSignal above; change the two
    // together.
    Chunk fact{"fact", Bytes{64, 0, 0, 0}, std::nullopt, true};
    Bytes info = textBytes("INFOISFT");
    // The ISFT entry's own size: the five letters and the closing zero pushed below. The whole
    // list body is then 4 + 4 + 4 + 6 = 18 bytes, even, so it needs no pad.
    putU32(info, 6);
    // The std::string matters: a loop over the bare literal would also visit its terminating zero
    // and make the text seven bytes against the declared 6.
    for (char ch : std::string("abcde")) info.push_back(static_cast<std::uint8_t>(ch));
    info.push_back(0);
    Chunk list{"LIST", info, std::nullopt, true};
    Chunk longData = dataChunk(samples);
    // Declares the largest 32-bit size while the body stays as short as before, so the size runs
    // far past the end of the file.
    longData.size = 0xFFFFFFFFu;
    Bytes truncated = canonicalWave(mono, testSignal(64));
    // 60 bytes keep the 44-byte header and 16 bytes of data, while the header still declares all
    // the samples.
    truncated.resize(60);
    Bytes headerOnly = canonicalWave(mono, {});
    // The cut falls inside the format chunk: its body starts at byte 20, so 10 of its 16 bytes
    // remain.
    headerOnly.resize(30);

    return {
        {"canonical-mono", canonicalWave(mono, testSignal(64))},
        {"canonical-stereo", canonicalWave(stereo, testSignal(64))},
        {"format-18", RiffFile{"RIFF", "WAVE", std::nullopt, {fmt18, dataChunk(samples)}}.bytes()},
        {"fact-before-data",
         RiffFile{"RIFF", "WAVE", std::nullopt, {formatChunk(mono), fact, dataChunk(samples)}}.bytes()},
        {"list-and-junk",
         RiffFile{"RIFF", "WAVE", std::nullopt, {formatChunk(mono), list, oddJunk, dataChunk(samples)}}
             .bytes()},
        {"odd-chunk-no-pad",
         RiffFile{"RIFF", "WAVE", std::nullopt, {formatChunk(mono), oddJunkNoPad, dataChunk(samples)}}
             .bytes()},
        {"odd-data",
         RiffFile{"RIFF", "WAVE", std::nullopt, {formatChunk(mono), dataChunk(Bytes{1, 2, 3})}}.bytes()},
        {"data-size-max", RiffFile{"RIFF", "WAVE", std::nullopt, {formatChunk(mono), longData}}.bytes()},
        {"data-before-format",
         RiffFile{"RIFF", "WAVE", std::nullopt, {dataChunk(samples), formatChunk(mono)}}.bytes()},
        {"extensible-pcm",
         RiffFile{"RIFF",
                  "WAVE",
                  std::nullopt,
                  {{"fmt ", extensibleFormatBody(stereo, 1), std::nullopt, true}, dataChunk(samples)}}
             .bytes()},
        {"extensible-float",
         RiffFile{"RIFF",
                  "WAVE",
                  std::nullopt,
                  {{"fmt ", extensibleFormatBody(mono, 3), std::nullopt, true}, dataChunk(samples)}}
             .bytes()},
        {"eight-bit",
         RiffFile{"RIFF", "WAVE", std::nullopt, {formatChunk(eightBit), dataChunk(samples)}}.bytes()},
        {"float", RiffFile{"RIFF", "WAVE", std::nullopt, {formatChunk(float32), dataChunk(samples)}}.bytes()},
        {"not-wave", RiffFile{"RIFF", "AVI ", std::nullopt, {formatChunk(mono), dataChunk(samples)}}.bytes()},
        {"truncated-data", truncated},
        {"short-header", headerOnly},
    };
}

// The settings file as the program writes it, and as people edit it, each
// behind the byte that picks the key and number the target writes.
Seeds settingsSeeds() {
    Seeds files = {
        {"as-written",
         textBytes("[Monitor mode]\nLog. mode=True\n[Save windows position]\nSave=True\n"
                   "[Tool window position]\nTop= 1575\nLeft= 3000\n"
                   "[Equalizer window position]\nTop= 4200\nLeft= 2350\n"
                   "[Monitor window position]\nTop= 4200\nLeft=-9000\n")},
        {"first-start",
         textBytes("[Monitor mode]\r\nLog. mode=False\r\n[Save windows position]\r\nSave=False\r\n")},
        {"odd-lines",
         textBytes("; note\n[ Monitor mode ]\n Log. mode = true \nnot a pair\n=x\n[]\n[Tool window position\n"
                   "Top=99999999999\nLeft=-0x10\n\n[Save windows position]\nSave=True\nSave=False\n")},
        {"one-section-extremes", textBytes("[Tool window position]\nTop=99999999999\nLeft=-99999999999\n")},
        {"empty", Bytes{}},
        {"binary", Bytes{0, 0xFF, '[', 0, ']', '\n', 0x80, '=', 0x7F, '\r'}},
    };
    std::uint8_t choice = 0;
    // The first file gets 37, the next 74, up to 222 for the sixth, so each has a different byte.
    // The file named empty thus holds one byte, 185.
    for (auto &[name, bytes] : files) bytes.insert(bytes.begin(), choice += 37);
    return files;
}

// Run parameters (mode, length, offset, centre, rate, gain, width, volume,
// spare) before a sound file's bytes.
Bytes runParameters(std::uint8_t mode, std::int32_t length, std::int32_t offset, std::int32_t centre,
                    std::int32_t rate, std::int16_t gain, std::int16_t width, std::int16_t volume) {
    // Braces make one byte holding the mode; parentheses would make that many zero bytes. The
    // order and widths below must match the take calls in engine_run_fuzzer.cpp, which read the
    // fields back one after another.
    Bytes out{mode};
    // The cast keeps the bit pattern, so a length of -2 is written as 0xFFFFFFFE and read back as
    // -2.
    putU32(out, static_cast<std::uint32_t>(length));
    putU32(out, static_cast<std::uint32_t>(offset));
    putU32(out, static_cast<std::uint32_t>(centre));
    putU32(out, static_cast<std::uint32_t>(rate));
    putU16(out, static_cast<std::uint16_t>(gain));
    putU16(out, static_cast<std::uint16_t>(width));
    putU16(out, static_cast<std::uint16_t>(volume));
    // The spare byte brings the head to 1 + 4 * 4 + 3 * 2 + 1 = 24 bytes. Without it the target
    // would take the sound file's first byte as spare, and offset 44 would no longer meet the
    // first sample.
    out.push_back(0);
    return out;
}

Bytes joined(Bytes head, const Bytes &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Seeds engineSeeds() {
    Format stereo;
    stereo.channels = 2;
    // 9000 samples are 18000 bytes, so length 18000 at offset 44 covers exactly the data.
    const Bytes mono = canonicalWave(Format{}, testSignal(9000));
    const Bytes both = canonicalWave(stereo, testSignal(9000, 7));
    // At volume 300 a sample of 32000 is scaled to 96000 before the boost, well outside 16 bits.
    std::vector<std::int16_t> loud(600, 32000);
    const Bytes loudFile = canonicalWave(Format{}, loud);
    // Length 16385 is one byte over a 16384-byte block, and its odd last byte is dropped. In
    // past-the-end, offset 17000 leaves 1044 bytes of an 18044-byte file, and the rest of the
    // 40000 counts as silence. Mode 8 starts with an existing output, which the negative length
    // must leave unchanged.
    return {
        {"mono-boost", joined(runParameters(0, 18000, 44, 1000, 44100, 12, 100, 100), mono)},
        {"mono-cut-two-blocks", joined(runParameters(0, 16385, 44, 1000, 44100, -12, 100, 100), mono)},
        {"stereo-boost", joined(runParameters(1, 18000, 44, 3000, 48000, 24, 500, 80), both)},
        {"stereo-odd-length", joined(runParameters(1, 1001, 45, 60, 16000, 6, 20, 100), both)},
        {"past-the-end", joined(runParameters(0, 40000, 17000, 1000, 22050, -24, 2000, 100), mono)},
        {"overflowing", joined(runParameters(8, 1200, 44, 100, 44100, 24, 1000, 300), loudFile)},
        {"pass-through", joined(runParameters(0, 18000, 44, 1000, 44100, 12, 0, 100), mono)},
        {"negative-offset", joined(runParameters(0, 100, -1, 1000, 44100, 12, 100, 100), mono)},
        {"negative-length", joined(runParameters(8, -2, 44, 1000, 44100, 12, 100, 100), mono)},
        {"zero-rate", joined(runParameters(0, 2000, 44, 1000, 0, 12, 100, 100), mono)},
    };
}

// The sound files again, each behind a byte of knob positions.
Seeds programSeeds() {
    Seeds files = waveSeeds();
    std::uint8_t knobs = 0;
    // The sum wraps at 256: the fifth file gets 265 - 256 = 9. As 53 is odd, no value returns
    // within 256 files.
    for (auto &[name, bytes] : files) bytes.insert(bytes.begin(), knobs += 53);
    return files;
}

bool writeSeeds(const fs::path &folder, const Seeds &seeds) {
    fs::create_directories(folder);
    for (const auto &[name, bytes] : seeds) {
        // The seed's name becomes the file name, so names must differ within a list or the later
        // seed replaces the earlier. A second run overwrites its own files and leaves others in
        // the folder alone.
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A file that could not be opened shows here too, since the failed open leaves the stream
        // in a failed state.
        if (!out) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    // The first failure ends the chain, so later folders are not written. The wave seeds serve two
    // targets as they are, while program_open_fuzzer gets them behind its extra byte.
    const bool ok = writeSeeds(root / "wave_header_fuzzer", waveSeeds()) &&
                    writeSeeds(root / "settings_fuzzer", settingsSeeds()) &&
                    writeSeeds(root / "engine_run_fuzzer", engineSeeds()) &&
                    writeSeeds(root / "program_open_fuzzer", programSeeds()) &&
                    writeSeeds(root / "sound_formats_fuzzer", waveSeeds());
    return ok ? 0 : 1;
}
