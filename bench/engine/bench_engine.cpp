// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's hot path: the filter loop over memory next to the bare
// recursion, and a whole-file run next to sox on the same file.
//
//   bench_engine [benchmark options]   Google Benchmark over one block
//   bench_engine --whole-file [--dir D] the report: loop figures, whole-file
//                                      time, sox's time, peak resident sizes
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "benchsignal.h"
#include "filterkernel.h"
#include "tessaro12.h"
#include "x87step.h"

// Measures a stereo filter at three scales: one block in memory, as many blocks as a ten-minute
// file holds, and the file itself through FILTRASTEREO. Every measurement uses the section from
// cutSection, so the loop, the bare recursions, the whole-file run and sox can be set side by
// side. With --whole-file the program writes its own input, times the loops and the file, then
// starts itself twice with --rss-run to read peak memory from fresh processes. Otherwise Google
// Benchmark drives the BM_ functions.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using tessaro12::Section;
using tessaro12::SectionState;

// Counted in 16-bit values, not frames: 8192 values are 4096 stereo frames or 16 KiB.
constexpr std::size_t kBlockValues = 8192;
constexpr int32_t kRate = 44100;
// Lengths go to FILTRASTEREO as int32_t: 600 s * 44100 * 4 bytes = 105,840,000 fits, and the limit
// lies near 12,170 s.
constexpr int32_t kSeconds = 600;

// The same cut is spelled out again in the sox arguments in wholeFileReport (1000 Hz, 100 Hz wide,
// -12 dB); change both together or the ratio compares different filters.
Section cutSection() {
    Section s{};
    CALCOLO_COEF(1000, kRate, -12, 100, &s.b0, &s.b1, &s.b2, &s.a1, &s.a2);
    return s;
}

// Radians per frame: 0.0712 * 44100 / 2π is a tone of about 500 Hz.
constexpr double kToneStep = 0.0712;

std::vector<int16_t> signal(std::size_t count, uint32_t seed) {
    return velmora::bench::toneInNoise(count, seed, kToneStep);
}

// The floor: the same x87 arithmetic per output as the filter loop, with no
// sample read, stored or kept in a history. x87 has too few registers for the
// coefficients, so they stay memory operands (always in cache) as in the loop.
long double floorOneChain(std::size_t samples, const Section &c) {
    // All three sample operands of the step point at this one value, so the loop walks through no
    // buffer.
    alignas(4) int16_t x = 1000;
    long double y = 0;
    // The loop decrements before it tests, so a count of zero would wrap round and run for 2^64
    // turns.
    if (samples == 0) return y;
    // The two fldz start the recursion from silence. Two values stay live on the x87 stack from
    // turn to turn; ffree empties the third after each step, as a push onto a register still in
    // use would overflow the stack and yield a NaN. The two closing pops leave the stack empty,
    // which the compiler expects after the asm.
    asm volatile(
        "fldz\n\t fldz\n"
        "1:\n\t"
        TESSARO12_STEP("%[c]", "(%[x])", "(%[x])", "(%[x])", "2", "2")
        "ffree %%st(2)\n\t"
        "decq %[n]\n\t jnz 1b\n\t"
        "fstp %%st(1)\n\t fstpt %[y]\n\t"
        : [n] "+r"(samples), [y] "=m"(y)
        : [c] "r"(&c), [x] "r"(&x)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    return y;
}

// Two independent recursions side by side, as the stereo loop runs them.
long double floorTwoChains(std::size_t frames, const Section &c) {
    alignas(4) int16_t x = 1000;
    long double y = 0;
    if (frames == 0) return y;
    // Four zeros, two per recursion. Each turn takes two steps, one for each recursion, so the
    // count is in frames and gives twice as many outputs. Three pops and the final store clear the
    // four live values; only the last step's output is returned, enough to give the asm a result.
    asm volatile(
        "fldz\n\t fldz\n\t fldz\n\t fldz\n"
        "1:\n\t"
        TESSARO12_STEP("%[c]", "(%[x])", "(%[x])", "(%[x])", "3", "4")
        "ffree %%st(4)\n\t"
        TESSARO12_STEP("%[c]", "(%[x])", "(%[x])", "(%[x])", "3", "4")
        "ffree %%st(4)\n\t"
        "decq %[n]\n\t jnz 1b\n\t"
        "fstp %%st(1)\n\t fstp %%st(1)\n\t fstp %%st(1)\n\t fstpt %[y]\n\t"
        : [n] "+r"(frames), [y] "=m"(y)
        : [c] "r"(&c), [x] "r"(&x)
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    return y;
}

// One block in memory, refreshed from the source before each pass.
struct BlockLoop {
    std::vector<int16_t> source = signal(kBlockValues, 11);
    // Members are initialised in the order of declaration, so block must stay below source, which
    // it copies.
    std::vector<int16_t> block = source;
    Section section = cutSection();
    // Not reset between passes, so the recursion runs on as it would through a long file; mono
    // uses left alone.
    SectionState left, right;

    void mono() {
        // The filter works in place, so without this copy each pass would filter the last one's
        // output. The copy is part of the measured time.
        std::copy(source.begin(), source.end(), block.begin());
        tessaro12::filterMono(block.data(), block.size(), section, left);
    }
    void stereo() {
        std::copy(source.begin(), source.end(), block.begin());
        tessaro12::filterStereo(block.data(), block.size(), section, left, section, right);
    }
};

void BM_FilterMono(benchmark::State &state) {
    BlockLoop loop;
    for (auto _ : state) {
        loop.mono();
        benchmark::DoNotOptimize(loop.block.data());
    }
    // An item is one 16-bit value in every benchmark here, so the mono, stereo and floor rates
    // compare directly.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockValues));
}

void BM_FilterStereo(benchmark::State &state) {
    BlockLoop loop;
    for (auto _ : state) {
        loop.stereo();
        benchmark::DoNotOptimize(loop.block.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockValues));
}

// The loop a counted run takes while its pieces clip: each output also kept
// rounded to 32 bits, by which the clipped ones are counted.
void BM_FilterStereoKeepingRounded(benchmark::State &state) {
    BlockLoop loop;
    // One slot for each value of the block, both channels interleaved.
    std::vector<int32_t> rounded(kBlockValues);
    for (auto _ : state) {
        std::copy(loop.source.begin(), loop.source.end(), loop.block.begin());
        tessaro12::filterStereoKeepingRounded(loop.block.data(),
                                              kBlockValues,
                                              loop.section,
                                              loop.left,
                                              loop.section,
                                              loop.right,
                                              rounded.data());
        benchmark::DoNotOptimize(rounded.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockValues));
}

void BM_FloorOneChain(benchmark::State &state) {
    const Section c = cutSection();
    for (auto _ : state) benchmark::DoNotOptimize(floorOneChain(kBlockValues, c));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockValues));
}

void BM_FloorTwoChains(benchmark::State &state) {
    const Section c = cutSection();
    // Half the block's values, as each turn yields two outputs: 4096 turns make the 8192 items
    // counted below.
    for (auto _ : state) benchmark::DoNotOptimize(floorTwoChains(kBlockValues / 2, c));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlockValues));
}

BENCHMARK(BM_FilterMono);
BENCHMARK(BM_FilterStereo);
BENCHMARK(BM_FilterStereoKeepingRounded);
BENCHMARK(BM_FloorOneChain);
BENCHMARK(BM_FloorTwoChains);

// ---- whole-file report ----

template <class F, class Prepare>
double bestSeconds(int repeats, F &&f, Prepare &&prepare) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// ns per 16-bit value over as many values as the 10-minute file holds.
template <class F>
double nsPerValue(F &&perBlock) {
    // Whole blocks only: 52,920,000 values / 8192 gives 6459 blocks. The result is therefore
    // divided by the 52,912,128 values really run, not by the file's count.
    constexpr std::size_t kBlocks = static_cast<std::size_t>(kRate) * kSeconds * 2 / kBlockValues;
    const double s = bestSeconds(
        3,
        [&] {
            for (std::size_t b = 0; b < kBlocks; ++b) perBlock();
        },
        [] {});
    return s * 1e9 / static_cast<double>(kBlocks * kBlockValues);
}

// Stores the low byte first whatever the host's byte order: 0x1234 in 2 bytes becomes 34 12. The
// vector must already reach to at + bytes.
void putLE(std::vector<char> &h, std::size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        h[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::vector<char> waveHeader(uint32_t dataBytes) {
    std::vector<char> h(44);
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 + dataBytes - 8.
    putLE(h, 4, 36 + dataBytes, 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putLE(h, 16, 16, 4);
    // Format 1 is integer PCM, followed by two channels, the rate, bytes per second (176,400),
    // bytes per frame (4) and bits per sample.
    putLE(h, 20, 1, 2);
    putLE(h, 22, 2, 2);
    putLE(h, 24, kRate, 4);
    putLE(h, 28, kRate * 4, 4);
    putLE(h, 32, 4, 2);
    putLE(h, 34, 16, 2);
    std::memcpy(h.data() + 36, "data", 4);
    putLE(h, 40, dataBytes, 4);
    return h;
}

// Written a piece at a time: the generator holds no more than the engine does.
void writeTestFile(const std::string &path, uint32_t dataBytes) {
    velmora::bench::writeToneInNoise(path, waveHeader(dataBytes), dataBytes, kToneStep);
}

// ran is true only for a child that started, was waited for and exited with 0; seconds may be set
// even where ran is false.
struct ChildResult {
    bool ran = false;
    double seconds = 0;
};

ChildResult runChild(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    // posix_spawnp wants pointers to non-const char; they point into args, which outlives the
    // child's start.
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output is dropped so that it can't mix with the report, which is why --rss-run
    // answers through a file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The clock starts before the spawn, so the time includes starting the process as well as its
    // work.
    const auto start = Clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildResult result;
    if (spawned != 0) return result;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// The output starts as the caller leaves it: a fresh file holding the header.
void prepareOutput(const std::string &out, int32_t length) {
    // The stream closes on return, so the header is in the file before filterFile opens it by
    // name.
    std::filesystem::remove(out);
    std::ofstream header(out, std::ios::binary | std::ios::trunc);
    const std::vector<char> h = waveHeader(static_cast<uint32_t>(length));
    header.write(h.data(), static_cast<std::streamsize>(h.size()));
}

uint16_t filterFile(const std::string &in, const std::string &out, int32_t length) {
    const Section c = cutSection();
    // The 44 is the length of waveHeader's header, where the samples begin. Both channels get the
    // same section and a level of 100; the returned flags tell how the run went.
    return FILTRASTEREO(nullptr,
                        in.c_str(),
                        out.c_str(),
                        length,
                        44,
                        c.b0,
                        c.b1,
                        c.b2,
                        c.a1,
                        c.a2,
                        100,
                        c.b0,
                        c.b1,
                        c.b2,
                        c.a1,
                        c.a2,
                        100);
}

// The peak resident size of this process so far, in KiB (VmHWM).
long peakResidentKiB() {
    // The kernel's figure only rises, so it has to be read after the work. atol skips the blanks
    // behind the 6 characters of the label and stops at the unit; -1 means no such line.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A run in a fresh process, which reports its own peak resident size: the
// spawning process's peak must not count.
long childPeakKiB(const std::string &self, const std::string &in, const std::string &out, uint32_t length,
                  const std::string &report) {
    // An earlier run's report must go first, or its number could be taken for this one's. A failed
    // child or a missing report gives -1.
    std::filesystem::remove(report);
    if (!runChild({self, "--rss-run", in, out, std::to_string(length), report}).ran) return -1;
    std::ifstream text(report);
    long kib = -1;
    text >> kib;
    return kib;
}

std::string selfPath() {
    std::error_code ec;
    // The kernel's link finds the program whatever the working directory or argv[0]; the error
    // code keeps a failure from throwing.
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

int wholeFileReport(const std::string &parent) {
    std::string pattern = (std::filesystem::path(parent) / "bench-engine-XXXXXX").string();
    // mkdtemp writes the final name over the X's in pattern itself, so dir is taken from it only
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
    const auto dataBytes = static_cast<uint32_t>(kRate) * kSeconds * 4;

    BlockLoop loop;
    const Section c = cutSection();
    const double mono = nsPerValue([&] { loop.mono(); });
    const double stereo = nsPerValue([&] { loop.stereo(); });
    const double floor1 = nsPerValue([&] { benchmark::DoNotOptimize(floorOneChain(kBlockValues, c)); });
    const double floor2 = nsPerValue([&] { benchmark::DoNotOptimize(floorTwoChains(kBlockValues / 2, c)); });
    std::printf("filter loop over memory (ns per sample):\n");
    std::printf("  mono    %6.3f   floor, one recursion   %6.3f   ratio %.2f\n", mono, floor1, mono / floor1);
    std::printf(
        "  stereo  %6.3f   floor, two recursions  %6.3f   ratio %.2f\n", stereo, floor2, stereo / floor2);

    writeTestFile(in, dataBytes);
    std::printf("whole file: %u bytes of 44100 Hz stereo (%d s)\n", dataBytes + 44, kSeconds);
    uint16_t flags = 0;
    const auto length = static_cast<int32_t>(dataBytes);
    const double ours = bestSeconds(
        5, [&] { flags = filterFile(in, out, length); }, [&] { prepareOutput(out, length); });
    // Per 16-bit value, as in the loop figures: dataBytes / 2 is 52,920,000 values, so 0.1 s would
    // be about 1.89 ns. The flags are those of the last of the five runs.
    std::printf("  FILTRASTEREO   %7.3f s  (%.3f ns per sample, flags 0x%04X)\n",
                ours,
                ours * 1e9 / (dataBytes / 2.0),
                flags);

    const std::string soxOut = (dir / "sox.wav").string();
    double sox = 1e300;
    bool soxRan = false;
    for (int i = 0; i < 3; ++i) {
        std::filesystem::remove(soxOut);
        const ChildResult r = runChild({"sox", in, soxOut, "equalizer", "1000", "100h", "-12"});
        // One failure ends the attempts, but an earlier success still counts: soxRan stays true
        // and its time is used.
        if (!r.ran) break;
        soxRan = true;
        sox = std::min(sox, r.seconds);
    }
    if (soxRan)
        std::printf(
            "  sox equalizer  %7.3f s  ratio FILTRASTEREO / sox %.3f (target <= 0.25)\n", sox, ours / sox);
    else
        std::printf("  sox not found or failed: comparison skipped\n");

    const std::string self = selfPath();
    const std::string report = (dir / "rss.txt").string();
    // The run over no data gives the size of the program itself; taking it from the full run
    // leaves what filtering the file adds.
    const long empty = childPeakKiB(self, in, out, 0, report);
    const long full = childPeakKiB(self, in, out, dataBytes, report);
    if (empty > 0 && full > 0)
        std::printf(
            "peak resident size: empty run %ld KiB, whole-file run %ld KiB, difference %ld KiB "
            "(target < 8192)\n",
            empty,
            full,
            full - empty);
    else
        std::printf("peak resident size: child runs failed\n");

    // A failed clean-up is ignored and does not change the report's exit code.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // The child's side of childPeakKiB: input, output, length, report. It is handled before Google
    // Benchmark is initialised, so the peak holds only this run. A file error in the flags becomes
    // exit code 1, which runChild turns into ran = false.
    if (argc == 6 && std::strcmp(argv[1], "--rss-run") == 0) {
        const auto length = static_cast<int32_t>(std::atol(argv[4]));
        prepareOutput(argv[3], length);
        const uint16_t flags = filterFile(argv[2], argv[3], length);
        std::ofstream(argv[5]) << peakResidentKiB() << "\n";
        return (flags & TESSARO12_FLAG_FILE_WORK) ? 1 : 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--whole-file") == 0) {
        std::string parent = std::filesystem::temp_directory_path().string();
        if (argc == 4 && std::strcmp(argv[2], "--dir") == 0) parent = argv[3];
        return wholeFileReport(parent);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the options it knows from argv; whatever is left is reported and
    // stops the program.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
