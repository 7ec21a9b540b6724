// SPDX-License-Identifier: GPL-3.0-or-later
#include "floatkernel.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "recursion.h"

#if defined(__x86_64__)
#include "x87step.h"
#endif

namespace tessaro12 {
namespace {

constexpr float kFullScale = 32768.0f;
constexpr float kOneStep = 1.0f / 32768.0f;

// One output at full scale: nextOutput's grouping, with the float inputs
// widened exactly.
inline long double nextFloatOutput(const Section &c, const FloatState &s, float x) {
    const long double feedForward =
        c.b2 * static_cast<long double>(s.x2) + c.b1 * static_cast<long double>(s.x1);
    const long double feedBack = c.a2 * s.y2 + c.a1 * s.y1;
    return (feedForward - feedBack) + c.b0 * static_cast<long double>(x);
}

// The run's conversion of y = 32768 y' to a sample, back at full scale.
inline float sixteenBitOf(long double scaled) {
    const long double y = scaled * kFullScale;
    if (!convertsInRange(y)) return -1.0f;
    return static_cast<float>(std::lrint(y)) * kOneStep;
}

inline float outputOf(long double scaled, FloatOutput how) {
    return how == FloatOutput::sixteenBit ? sixteenBitOf(scaled) : static_cast<float>(scaled);
}

inline float stepPlain(float x, const Section &c, FloatState &s, FloatOutput how) {
    const long double y = nextFloatOutput(c, s, x);
    s = {x, s.x1, y, s.y1};
    return outputOf(y, how);
}

}  // namespace

void filterMonoFloatPlain(const float *in, float *out, std::size_t count, const Section &c, FloatState &state,
                          FloatOutput how) {
    FloatState s = state;
    for (std::size_t i = 0; i < count; ++i) out[i] = stepPlain(in[i], c, s, how);
    state = s;
}

void filterStereoFloatPlain(const float *const in[2], float *const out[2], std::size_t count,
                            const Section &left, FloatState &leftState, const Section &right,
                            FloatState &rightState, FloatOutput how) {
    FloatState l = leftState, r = rightState;
    for (std::size_t i = 0; i < count; ++i) {
        const float xl = in[0][i], xr = in[1][i];
        out[0][i] = stepPlain(xl, left, l, how);
        out[1][i] = stepPlain(xr, right, r, how);
    }
    leftState = l;
    rightState = r;
}

#if defined(__x86_64__)

namespace {

// What the loops keep in memory, at fixed offsets the code names: the
// unrounded outputs (loaded onto the stack for the loop), the past inputs,
// the sample being converted and the current inputs, and the scales.
struct alignas(16) Workspace {
    long double y[4];              // 0: left y1, y2; 32: right y1, y2
    float x[4];                    // 64: left x1, right x1, left x2, right x2
    int16_t sample[2];             // 80
    float fullScale = kFullScale;  // 84
    float oneStep = kOneStep;      // 88
    float current[2];              // 92: this frame's inputs, left and right
};
static_assert(offsetof(Workspace, x) == 64 && offsetof(Workspace, sample) == 80);
static_assert(offsetof(Workspace, fullScale) == 84 && offsetof(Workspace, oneStep) == 88);
static_assert(offsetof(Workspace, current) == 92);
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) == 16);

// Output of the value on top, left or right.
// clang-format off
#define VELMORA_STORE_UNROUNDED(OUT) "fsts (" OUT ",%[i],4)\n\t"
#define VELMORA_STORE_SIXTEEN(OUT)                                        \
    "fld %%st(0)\n\t fmuls 84(%[w])\n\t fistps 80(%[w])\n\t"             \
    "movswl 80(%[w]), %%edx\n\t xorps %%xmm0, %%xmm0\n\t"                \
    "cvtsi2ssl %%edx, %%xmm0\n\t mulss 88(%[w]), %%xmm0\n\t"             \
    "movss %%xmm0, (" OUT ",%[i],4)\n\t"

// The mono loop: the stack holds [y1, y2]; the inputs' history at 64, 68.
#define VELMORA_MONO_LOOP(STORE)                                                          \
    asm volatile(                                                                         \
        "fldt 16(%[w])\n\t fldt 0(%[w])\n\t"                                              \
        "cmpq %[i], %[n]\n\t je 2f\n"                                                     \
        "1:\n\t"                                                                          \
        "movl (%[in],%[i],4), %%eax\n\t movl %%eax, 92(%[w])\n\t"                         \
        TESSARO12_STEP_WITH("fmuls", "%[c]", "92(%[w])", "64(%[w])", "68(%[w])", "2", "2") \
        STORE("%[out]")                                                                   \
        "ffree %%st(2)\n\t"                                                               \
        "movl 64(%[w]), %%edx\n\t movl %%edx, 68(%[w])\n\t movl %%eax, 64(%[w])\n\t"      \
        "incq %[i]\n\t cmpq %[i], %[n]\n\t jne 1b\n"                                      \
        "2:\n\t"                                                                          \
        "fstpt 0(%[w])\n\t fstpt 16(%[w])\n\t"                                            \
        : [i] "+r"(i)                                                                     \
        : [n] "r"(count), [in] "r"(in), [out] "r"(out), [c] "r"(&c), [w] "r"(&w)           \
        : "rax", "rdx", "xmm0", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", \
          "st(5)", "st(6)", "st(7)")

// The stereo loop: the stack holds [R1, L1, R2, L2], as in the run's.
#define VELMORA_STEREO_LOOP(STORE)                                                        \
    asm volatile(                                                                         \
        "fldt 16(%[w])\n\t fldt 48(%[w])\n\t fldt 0(%[w])\n\t fldt 32(%[w])\n\t"          \
        "cmpq %[i], %[n]\n\t je 2f\n"                                                     \
        "1:\n\t"                                                                          \
        "movl (%[inl],%[i],4), %%eax\n\t movl (%[inr],%[i],4), %%ecx\n\t"                   \
        "movl %%eax, 92(%[w])\n\t movl %%ecx, 96(%[w])\n\t"                               \
        TESSARO12_STEP_WITH("fmuls", "%[l]", "92(%[w])", "64(%[w])", "72(%[w])", "3", "4") \
        STORE("%[outl]")                                                                    \
        "ffree %%st(4)\n\t"                                                               \
        TESSARO12_STEP_WITH("fmuls", "%[r]", "96(%[w])", "68(%[w])", "76(%[w])", "3", "4") \
        STORE("%[outr]")                                                                    \
        "ffree %%st(4)\n\t"                                                               \
        "movl 64(%[w]), %%edx\n\t movl %%edx, 72(%[w])\n\t"                               \
        "movl 68(%[w]), %%edx\n\t movl %%edx, 76(%[w])\n\t"                               \
        "movl %%eax, 64(%[w])\n\t movl %%ecx, 68(%[w])\n\t"                               \
        "incq %[i]\n\t cmpq %[i], %[n]\n\t jne 1b\n"                                      \
        "2:\n\t"                                                                          \
        "fstpt 32(%[w])\n\t fstpt 0(%[w])\n\t fstpt 48(%[w])\n\t fstpt 16(%[w])\n\t"      \
        : [i] "+r"(i)                                                                     \
        : [n] "r"(count), [inl] "r"(in[0]), [inr] "r"(in[1]), [outl] "r"(out[0]),             \
          [outr] "r"(out[1]), [l] "r"(&left), [r] "r"(&right), [w] "r"(&w)                  \
        : "rax", "rcx", "rdx", "xmm0", "memory", "cc", "st", "st(1)", "st(2)", "st(3)",   \
          "st(4)", "st(5)", "st(6)", "st(7)")
// clang-format on

}  // namespace

// As the run's loops: the outputs stay on the x87 stack, the oldest freed in
// place; the inputs are multiplied in from memory as floats (fmuls widens
// exactly); the current frame's inputs are copied aside first, so that an
// output written over an input buffer changes nothing read after it.
void filterMonoFloat(const float *in, float *out, std::size_t count, const Section &c, FloatState &state,
                     FloatOutput how) {
    Workspace w{};
    w.y[0] = state.y1;
    w.y[1] = state.y2;
    w.x[0] = state.x1;
    w.x[1] = state.x2;
    std::size_t i = 0;
    if (how == FloatOutput::sixteenBit)
        VELMORA_MONO_LOOP(VELMORA_STORE_SIXTEEN);
    else
        VELMORA_MONO_LOOP(VELMORA_STORE_UNROUNDED);
    state = {w.x[0], w.x[1], w.y[0], w.y[1]};
}

void filterStereoFloat(const float *const in[2], float *const out[2], std::size_t count, const Section &left,
                       FloatState &leftState, const Section &right, FloatState &rightState, FloatOutput how) {
    Workspace w{};
    w.y[0] = leftState.y1;
    w.y[1] = leftState.y2;
    w.y[2] = rightState.y1;
    w.y[3] = rightState.y2;
    w.x[0] = leftState.x1;
    w.x[1] = rightState.x1;
    w.x[2] = leftState.x2;
    w.x[3] = rightState.x2;
    std::size_t i = 0;
    if (how == FloatOutput::sixteenBit)
        VELMORA_STEREO_LOOP(VELMORA_STORE_SIXTEEN);
    else
        VELMORA_STEREO_LOOP(VELMORA_STORE_UNROUNDED);
    leftState = {w.x[0], w.x[2], w.y[0], w.y[1]};
    rightState = {w.x[1], w.x[3], w.y[2], w.y[3]};
}

#else

void filterMonoFloat(const float *in, float *out, std::size_t count, const Section &c, FloatState &state,
                     FloatOutput how) {
    filterMonoFloatPlain(in, out, count, c, state, how);
}

void filterStereoFloat(const float *const in[2], float *const out[2], std::size_t count, const Section &left,
                       FloatState &leftState, const Section &right, FloatState &rightState, FloatOutput how) {
    filterStereoFloatPlain(in, out, count, left, leftState, right, rightState, how);
}

#endif

}  // namespace tessaro12
