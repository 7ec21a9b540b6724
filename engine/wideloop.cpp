// SPDX-License-Identifier: GPL-3.0-or-later
// The wide recursion and the storing of its outputs as x87 code, as the
// 16-bit run's loops: compiled code spills the extended state to memory on
// every sample and judges each output's range with several comparisons of
// extended values, which costs more than the recursion.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "widekernel.h"

#if defined(__x86_64__)
#include "x87step.h"
#endif

namespace tessaro12 {

#if defined(__x86_64__)

namespace {

// What the loops keep in memory, at the offsets the code names: the
// unrounded outputs (on the stack during the loop), the inputs one and two
// back and this frame's (copied aside first, so that an output written over
// its input changes nothing read after it), the constants of the store, and
// float outputs on their way to doubles.
struct alignas(16) Workspace {
    long double y[4];             // 0: channel 0's y1, y2; 32: channel 1's
    double value[6];              // 64: x1 of channels 0, 1; 80: x2; 96: x
    std::int32_t integer[6];      // 112: x1 of channels 0, 1; 120: x2; 128: x
    double below = 0;             // 136: what rounds below the range lies under it
    double above = 0;             // 144: what rounds above the range lies from it on
    std::int64_t low = 0;         // 152: stored for a y below the range
    std::int64_t high = 0;        // 160: stored for a y above it
    std::int64_t notANumber = 0;  // 168: stored for a y that is not a number
    float outputScale = 1;        // 176: from y to what is rounded
    float fullScale = 0;          // 180: the largest |y| in range, for floats
    float converted[2];           // 184, 188: float outputs before widening
    float single[6];              // 192: x1 of channels 0, 1; 200: x2; 208: x
};
static_assert(offsetof(Workspace, value) == 64 && offsetof(Workspace, integer) == 112);
static_assert(offsetof(Workspace, below) == 136 && offsetof(Workspace, above) == 144);
static_assert(offsetof(Workspace, low) == 152 && offsetof(Workspace, high) == 160);
static_assert(offsetof(Workspace, notANumber) == 168 && offsetof(Workspace, outputScale) == 176);
static_assert(offsetof(Workspace, fullScale) == 180 && offsetof(Workspace, converted) == 184);
static_assert(offsetof(Workspace, single) == 192);
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) == 16);

// The inputs: integers are multiplied in as they are (fimull widens them
// exactly); float values as they are too, against coefficients b0, b1, b2
// taken times 32768 beforehand (exact), which gives the very products of
// the value times 32768 against the coefficients.
// clang-format off
#define VELMORA_TAKE_INTEGER(CH) \
    "movl " #CH "*4(%[in]), %%eax\n\t movl %%eax, 128+" #CH "*4(%[w])\n\t"
#define VELMORA_TAKE_VALUE(CH) \
    "movq " #CH "*8(%[in]), %%rax\n\t movq %%rax, 96+" #CH "*8(%[w])\n\t"
#define VELMORA_STEP_INTEGER(CH, Y1, Y2) \
    TESSARO12_STEP_WITH("fimull", "%[c]", "128+" #CH "*4(%[w])", "112+" #CH "*4(%[w])", \
                        "120+" #CH "*4(%[w])", Y1, Y2)
#define VELMORA_STEP_VALUE(CH, Y1, Y2) \
    TESSARO12_STEP_WITH("fmull", "%[c]", "96+" #CH "*8(%[w])", "64+" #CH "*8(%[w])", \
                        "80+" #CH "*8(%[w])", Y1, Y2)
#define VELMORA_TAKE_SINGLE(CH) \
    "movl " #CH "*4(%[in]), %%eax\n\t movl %%eax, 208+" #CH "*4(%[w])\n\t"
#define VELMORA_STEP_SINGLE(CH, Y1, Y2) \
    TESSARO12_STEP_WITH("fmuls", "%[c]", "208+" #CH "*4(%[w])", "192+" #CH "*4(%[w])", \
                        "200+" #CH "*4(%[w])", Y1, Y2)
#define VELMORA_AGE_SINGLE(CH) \
    "movl 192+" #CH "*4(%[w]), %%edx\n\t movl %%edx, 200+" #CH "*4(%[w])\n\t" \
    "movl 208+" #CH "*4(%[w]), %%edx\n\t movl %%edx, 192+" #CH "*4(%[w])\n\t"
#define VELMORA_AGE_INTEGER(CH) \
    "movl 112+" #CH "*4(%[w]), %%edx\n\t movl %%edx, 120+" #CH "*4(%[w])\n\t" \
    "movl 128+" #CH "*4(%[w]), %%edx\n\t movl %%edx, 112+" #CH "*4(%[w])\n\t"
#define VELMORA_AGE_VALUE(CH) \
    "movq 64+" #CH "*8(%[w]), %%rdx\n\t movq %%rdx, 80+" #CH "*8(%[w])\n\t" \
    "movq 96+" #CH "*8(%[w]), %%rdx\n\t movq %%rdx, 64+" #CH "*8(%[w])\n\t"

// The stores, with y on top of the stack. Integers: y at the output's scale
// judged against the range as the plain store judges it, then rounded to
// nearest even by the store itself; what lies outside (or is not a number)
// is stored out of line. Floats: y moved to full scale 1 and rounded once by
// the store; beyond full scale where not |y| <= fullScale.
#define VELMORA_STORE_INTEGER(CH, OUT) \
    "fld %%st(0)\n\t fmuls 176(%[w])\n\t" \
    "fldl 144(%[w])\n\t fucomip %%st(1), %%st\n\t jbe 3" #CH "f\n\t" \
    "fldl 136(%[w])\n\t fucomip %%st(1), %%st\n\t ja 3" #CH "f\n\t" \
    "fistpl " #CH "*4(" OUT ")\n" \
    "4" #CH ":\n\t"
// Out of line, with the value judged on top: `high` above 0, `low` below,
// `notANumber` for NaN; out of range.
#define VELMORA_INTEGER_FAR(CH, OUT) \
    "3" #CH ":\n\t fldz\n\t fucomip %%st(1), %%st\n\t fstp %%st(0)\n\t" \
    "movq 152(%[w]), %%rax\n\t cmovbq 160(%[w]), %%rax\n\t cmovpq 168(%[w]), %%rax\n\t" \
    "movl %%eax, " #CH "*4(" OUT ")\n\t incq %[count]\n\t jmp 4" #CH "b\n\t"
#define VELMORA_BEYOND \
    "fld %%st(0)\n\t fabs\n\t flds 180(%[w])\n\t fucomip %%st(1), %%st\n\t fstp %%st(0)\n\t" \
    "adcq $0, %[count]\n\t"
#define VELMORA_STORE_FLOAT(CH, OUT) \
    VELMORA_BEYOND "fld %%st(0)\n\t fmuls 176(%[w])\n\t fstps 184+" #CH "*4(%[w])\n\t" \
    "cvtss2sd 184+" #CH "*4(%[w]), %%xmm0\n\t movsd %%xmm0, " #CH "*8(" OUT ")\n\t"
#define VELMORA_STORE_SINGLE(CH, OUT) \
    VELMORA_BEYOND "fld %%st(0)\n\t fmuls 176(%[w])\n\t fstps " #CH "*4(" OUT ")\n\t"
#define VELMORA_STORE_DOUBLE(CH, OUT) \
    VELMORA_BEYOND "fld %%st(0)\n\t fmuls 176(%[w])\n\t fstpl " #CH "*8(" OUT ")\n\t"
#define VELMORA_NOTHING_FAR(CH, OUT) ""

#define VELMORA_WIDE_OPERANDS \
    : [in] "+r"(in), [out] "+r"(out), [n] "+r"(n), [count] "+r"(count) \
    : [is] "r"(inStep), [os] "r"(outStep), [c] "r"(&c), [w] "r"(&w) \
    : "rax", "rdx", "xmm0", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", \
      "st(6)", "st(7)"

// One channel: the stack holds [y1, y2], the oldest freed in place.
#define VELMORA_WIDE_MONO(TAKE, STEP, AGE, STORE, FAR) \
    asm volatile( \
        "fldt 16(%[w])\n\t fldt 0(%[w])\n" \
        "1:\n\t" \
        TAKE(0) STEP(0, "2", "2") STORE(0, "%[out]") \
        "ffree %%st(2)\n\t" \
        AGE(0) \
        "addq %[is], %[in]\n\t addq %[os], %[out]\n\t decq %[n]\n\t jnz 1b\n\t" \
        "jmp 2f\n\t" \
        FAR(0, "%[out]") \
        "2:\n\t fstpt 0(%[w])\n\t fstpt 16(%[w])\n\t" \
        VELMORA_WIDE_OPERANDS)

// Two channels in one pass, as the 16-bit run's stereo loop: the stack
// holds [R1, L1, R2, L2].
#define VELMORA_WIDE_PAIR(TAKE, STEP, AGE, STORE, FAR) \
    asm volatile( \
        "fldt 16(%[w])\n\t fldt 48(%[w])\n\t fldt 0(%[w])\n\t fldt 32(%[w])\n" \
        "1:\n\t" \
        TAKE(0) TAKE(1) \
        STEP(0, "3", "4") STORE(0, "%[out]") "ffree %%st(4)\n\t" \
        STEP(1, "3", "4") STORE(1, "%[out]") "ffree %%st(4)\n\t" \
        AGE(0) AGE(1) \
        "addq %[is], %[in]\n\t addq %[os], %[out]\n\t decq %[n]\n\t jnz 1b\n\t" \
        "jmp 2f\n\t" \
        FAR(0, "%[out]") FAR(1, "%[out]") \
        "2:\n\t fstpt 32(%[w])\n\t fstpt 0(%[w])\n\t fstpt 48(%[w])\n\t fstpt 16(%[w])\n\t" \
        VELMORA_WIDE_OPERANDS)

#define VELMORA_WIDE_LOOP(TAKE, STEP, AGE, STORE, FAR) \
    do { \
        if (pair) \
            VELMORA_WIDE_PAIR(TAKE, STEP, AGE, STORE, FAR); \
        else \
            VELMORA_WIDE_MONO(TAKE, STEP, AGE, STORE, FAR); \
    } while (false)
// The loop for one kind of input, with the store of the output's type (the
// integer kinds differ only in the store's constants).
#define VELMORA_STORING(TAKE, STEP, AGE) \
    do { \
        if constexpr (std::is_same_v<Out, std::int32_t>) \
            VELMORA_WIDE_LOOP(TAKE, STEP, AGE, VELMORA_STORE_INTEGER, VELMORA_INTEGER_FAR); \
        else if constexpr (std::is_same_v<Out, float>) \
            VELMORA_WIDE_LOOP(TAKE, STEP, AGE, VELMORA_STORE_SINGLE, VELMORA_NOTHING_FAR); \
        else if (how.kind == WideSampleKind::floatValue) \
            VELMORA_WIDE_LOOP(TAKE, STEP, AGE, VELMORA_STORE_FLOAT, VELMORA_NOTHING_FAR); \
        else \
            VELMORA_WIDE_LOOP(TAKE, STEP, AGE, VELMORA_STORE_DOUBLE, VELMORA_NOTHING_FAR); \
    } while (false)
// clang-format on

constexpr bool valuesIn(const std::int32_t *) {
    return false;
}
constexpr bool valuesIn(const double *) {
    return true;
}
constexpr bool valuesIn(const float *) {
    return true;
}

// b0, b1, b2 times 32768 for inputs taken as float values; nothing where a
// product would leave the doubles (no design gives such a coefficient).
std::optional<Section> sectionForValues(const Section &c) {
    const Section s{c.b0 * 32768.0, c.b1 * 32768.0, c.b2 * 32768.0, c.a1, c.a2};
    if (!std::isfinite(s.b0) || !std::isfinite(s.b1) || !std::isfinite(s.b2)) return std::nullopt;
    return s;
}

template <typename In>
void loadState(Workspace &w, const WideState *states, std::size_t channels) {
    for (std::size_t ch = 0; ch < channels; ++ch) {
        w.y[2 * ch] = states[ch].y1;
        w.y[2 * ch + 1] = states[ch].y2;
        if constexpr (std::is_same_v<In, double>) {
            w.value[ch] = static_cast<double>(states[ch].x1 / 32768.0L);
            w.value[2 + ch] = static_cast<double>(states[ch].x2 / 32768.0L);
        } else if constexpr (std::is_same_v<In, float>) {
            w.single[ch] = static_cast<float>(states[ch].x1 / 32768.0L);
            w.single[2 + ch] = static_cast<float>(states[ch].x2 / 32768.0L);
        } else {
            w.integer[ch] = static_cast<std::int32_t>(states[ch].x1);
            w.integer[2 + ch] = static_cast<std::int32_t>(states[ch].x2);
        }
    }
}

template <typename In>
void saveState(const Workspace &w, WideState *states, std::size_t channels) {
    for (std::size_t ch = 0; ch < channels; ++ch) {
        states[ch].y1 = w.y[2 * ch];
        states[ch].y2 = w.y[2 * ch + 1];
        if constexpr (std::is_same_v<In, double>) {
            states[ch].x1 = static_cast<long double>(w.value[ch]) * 32768.0L;
            states[ch].x2 = static_cast<long double>(w.value[2 + ch]) * 32768.0L;
        } else if constexpr (std::is_same_v<In, float>) {
            states[ch].x1 = static_cast<long double>(w.single[ch]) * 32768.0L;
            states[ch].x2 = static_cast<long double>(w.single[2 + ch]) * 32768.0L;
        } else {
            states[ch].x1 = w.integer[ch];
            states[ch].x2 = w.integer[2 + ch];
        }
    }
}

// The constants of the store: the range of integers, the scale factors.
void prepareStore(Workspace &w, const WideStore &how) {
    const bool sixteen = how.kind == WideSampleKind::sixteenBit;
    const int bits = sixteen ? 16 : how.bits;
    // In unsigned arithmetic: a 64-bit (double) output's range is the whole of int64.
    const auto high = static_cast<std::int64_t>((std::uint64_t{1} << (bits - 1)) - 1), low = -high - 1;
    // Rounded to nearest even, y goes past high from high + 1/2 on and below
    // low only under low - 1/2; both exact as doubles.
    w.above = static_cast<double>(high) + 0.5;
    w.below = static_cast<double>(low) - 0.5;
    // 16 bits as the 16-bit run converts: -32768 for anything out of range.
    w.low = low;
    w.high = sixteen ? low : high;
    w.notANumber = sixteen ? low : 0;
    const bool floating = how.kind == WideSampleKind::floatValue || how.kind == WideSampleKind::doubleValue;
    // A float output is y / 32768 at the output's scale; in range up to full scale there.
    w.outputScale = std::ldexp(1.0f, floating ? how.shift - 15 : how.shift);
    w.fullScale = std::ldexp(1.0f, 15 - how.shift);
}

// Whether the loops can take the data as it is laid out: the kinds that
// the output's type holds, a shift that the store's constants hold, and a
// stride whose steps in bytes fit the loop's registers.
template <typename Out>
bool loopTakes(const WideStore &how) {
    const bool floating = how.kind == WideSampleKind::floatValue || how.kind == WideSampleKind::doubleValue;
    const bool bitsHeld = how.kind != WideSampleKind::saturated || how.bits == 24 || how.bits == 32;
    const bool held = std::is_same_v<Out, std::int32_t>
                          ? !floating
                          : (std::is_same_v<Out, double> ? floating : how.kind == WideSampleKind::floatValue);
    return held && bitsHeld && how.shift >= -16 && how.shift <= 16;
}

}  // namespace

template <typename In, typename Out>
std::uint64_t filterWideStored(const In *in, Out *out, const WideBlock &block, const Section &section,
                               WideState *states, const WideStore &how) {
    const std::optional<Section> forValues = valuesIn(in) ? sectionForValues(section) : section;
    if (!forValues || !loopTakes<Out>(how) || block.channels < 1 || block.channels > 2)
        return filterWideStoredPlain(in, out, block, section, states, how);
    if (block.frames == 0) return 0;
    const Section &c = *forValues;
    const bool pair = block.channels == 2;
    Workspace w{};
    loadState<In>(w, states, block.channels);
    prepareStore(w, how);
    std::uint64_t count = 0;
    std::size_t n = block.frames;
    const std::size_t inStep = block.stride * sizeof(In), outStep = block.stride * sizeof(Out);
    if constexpr (std::is_same_v<In, std::int32_t>)
        VELMORA_STORING(VELMORA_TAKE_INTEGER, VELMORA_STEP_INTEGER, VELMORA_AGE_INTEGER);
    else if constexpr (std::is_same_v<In, float>)
        VELMORA_STORING(VELMORA_TAKE_SINGLE, VELMORA_STEP_SINGLE, VELMORA_AGE_SINGLE);
    else
        VELMORA_STORING(VELMORA_TAKE_VALUE, VELMORA_STEP_VALUE, VELMORA_AGE_VALUE);
    saveState<In>(w, states, block.channels);
    return count;
}

#else

template <typename In, typename Out>
std::uint64_t filterWideStored(const In *in, Out *out, const WideBlock &block, const Section &c,
                               WideState *states, const WideStore &how) {
    return filterWideStoredPlain(in, out, block, c, states, how);
}

#endif

// Every pair of the input and output types.
#define VELMORA_WIDE_STORED(IN, OUT)         \
    template std::uint64_t filterWideStored( \
        const IN *, OUT *, const WideBlock &, const Section &, WideState *, const WideStore &);
VELMORA_WIDE_STORED(std::int32_t, std::int32_t)
VELMORA_WIDE_STORED(std::int32_t, float)
VELMORA_WIDE_STORED(std::int32_t, double)
VELMORA_WIDE_STORED(float, std::int32_t)
VELMORA_WIDE_STORED(float, float)
VELMORA_WIDE_STORED(float, double)
VELMORA_WIDE_STORED(double, std::int32_t)
VELMORA_WIDE_STORED(double, float)
VELMORA_WIDE_STORED(double, double)

}  // namespace tessaro12
