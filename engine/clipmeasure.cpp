// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipmeasure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fpenv.h"
#include "recursion.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include "x87step.h"
#endif

namespace tessaro12 {
namespace {

// The magnitude of an output as the peak keeps it; not a number stays out.
inline void addToPeak(double y, ClipMeasure &m) {
    const double magnitude = std::fabs(y);
    if (magnitude > m.peak) m.peak = magnitude;
}

inline void measureOne(int16_t x, const Section &c, SectionState &s, ClipMeasure &m) {
    const long double y = nextOutput(c, s, x);
    addToPeak(static_cast<double>(y), m);
    m.outOfRange += static_cast<std::uint64_t>(!convertsInRange(y));
    advance(s, x, y);
}

}  // namespace

void measureMonoPlain(const int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                      ClipMeasure &measure) {
    const RunEnvironment environment;
    SectionState s = state;
    ClipMeasure m = measure;
    for (std::size_t i = 0; i < count; ++i) measureOne(samples[i], c, s, m);
    state = s;
    measure = m;
}

void measureStereoPlain(const int16_t *values, std::size_t count, const Section &left,
                        SectionState &leftState, ClipMeasure &leftMeasure, const Section &right,
                        SectionState &rightState, ClipMeasure &rightMeasure) {
    const RunEnvironment environment;
    SectionState ls = leftState, rs = rightState;
    ClipMeasure lm = leftMeasure, rm = rightMeasure;
    std::size_t i = 0;
    for (; i + 1 < count; i += 2) {
        measureOne(values[i], left, ls, lm);
        measureOne(values[i + 1], right, rs, rm);
    }
    if (i < count) measureOne(values[i], left, ls, lm);
    leftState = ls, rightState = rs;
    leftMeasure = lm, rightMeasure = rm;
}

#if defined(__x86_64__)

// The run's own x87 loops (filterkernel.cpp), with each output stored twice
// into small buffers: converted as the run converts it, and rounded to a
// double. Nothing on the recursion's way waits on a comparison or a flag
// (reading the x87 status word after each output halves the loop's speed);
// the count and the peak are taken from the buffers afterwards in plain code.
//
// A conversion the run finds out of range stores -32768, as does an output
// in [-32768.5, -32767.5]; the double tells the two apart, since rounding to
// a double keeps the order and both ends are doubles. Only an output within
// a double's rounding of -32768.5 cannot be told from the double alone: a
// piece with one is measured again in extended precision.

namespace {

// Outputs per piece: small enough for both buffers to stay in the
// first-level cache. Even, so that a stereo piece holds whole frames.
constexpr std::size_t kPiece = 1024;
constexpr double kLowestTie = -32768.5;
constexpr double kLowestInRangeTop = -32767.5;

struct Outputs {
    alignas(64) int16_t converted[kPiece];
    alignas(64) double rounded[kPiece];
};

struct PieceMeasure {
    std::uint64_t outOfRange[2] = {0, 0};
    double peak[2] = {0, 0};
    bool undecided = false;  // an output the double cannot place
};

// The largest magnitudes at even and at odd positions: two
// lanes of a vector, and maxpd keeps its second operand when the first is
// not a number.
void addPeaks(const double *rounded, std::size_t count, PieceMeasure &m) {
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        a = _mm_max_pd(_mm_and_pd(_mm_load_pd(rounded + i), magnitude), a);
        b = _mm_max_pd(_mm_and_pd(_mm_load_pd(rounded + i + 2), magnitude), b);
    }
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, _mm_max_pd(a, b));
    m.peak[0] = lanes[0];
    m.peak[1] = lanes[1];
    for (; i < count; ++i) {
        const double y = std::fabs(rounded[i]);
        if (y > m.peak[i % 2]) m.peak[i % 2] = y;
    }
}

// Whether one output is out of range, given what its conversion wrote.
inline void placeOne(int16_t written, double y, std::size_t lane, PieceMeasure &m) {
    if (written != INT16_MIN || (y > kLowestTie && y <= kLowestInRangeTop)) return;
    if (y == kLowestTie) m.undecided = true;
    ++m.outOfRange[lane];
}

// Every -32768 written, placed by its double: out of range, in range, or
// undecided. Eight at a time, two lanes of a vector for even and odd
// positions; a group with no -32768 is passed over at once.
void addConversionsOutOfRange(const Outputs &o, std::size_t count, PieceMeasure &m) {
    const __m128i lowest = _mm_set1_epi16(INT16_MIN);
    const __m128d tie = _mm_set1_pd(kLowestTie), top = _mm_set1_pd(kLowestInRangeTop);
    __m128i outOfRange = _mm_setzero_si128(), undecided = _mm_setzero_si128();
    const std::size_t groups = count & ~std::size_t{7};
    for (std::size_t at = 0; at < groups; at += 8) {
        const __m128i eight = _mm_load_si128(reinterpret_cast<const __m128i *>(o.converted + at));
        const __m128i written = _mm_cmpeq_epi16(eight, lowest);
        if (_mm_movemask_epi8(written) == 0) continue;
        const __m128i low = _mm_unpacklo_epi16(written, written), high = _mm_unpackhi_epi16(written, written);
        const __m128i pairs[4] = {_mm_unpacklo_epi32(low, low),
                                  _mm_unpackhi_epi32(low, low),
                                  _mm_unpacklo_epi32(high, high),
                                  _mm_unpackhi_epi32(high, high)};
        for (int k = 0; k < 4; ++k) {
            const __m128d y = _mm_load_pd(o.rounded + at + 2 * k);
            const __m128d inRange = _mm_and_pd(_mm_cmpgt_pd(y, tie), _mm_cmple_pd(y, top));
            outOfRange = _mm_sub_epi64(outOfRange, _mm_andnot_si128(_mm_castpd_si128(inRange), pairs[k]));
            undecided =
                _mm_or_si128(undecided, _mm_and_si128(_mm_castpd_si128(_mm_cmpeq_pd(y, tie)), pairs[k]));
        }
    }
    alignas(16) std::uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), outOfRange);
    m.outOfRange[0] += lanes[0];
    m.outOfRange[1] += lanes[1];
    m.undecided = _mm_movemask_epi8(undecided) != 0;
    for (std::size_t i = groups; i < count; ++i) placeOne(o.converted[i], o.rounded[i], i % 2, m);
}

// The measure of the piece's outputs, at even positions in [0], odd in [1].
PieceMeasure measureOf(const Outputs &o, std::size_t count) {
    PieceMeasure m;
    addPeaks(o.rounded, count, m);
    addConversionsOutOfRange(o, count, m);
    return m;
}

// The piece's outputs into `o`; the caller holds the run's environment.
void runMonoPiece(const int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                  Outputs &o) {
    alignas(16) long double y[2] = {state.y1, state.y2};
    alignas(4) int16_t history[2] = {state.x1, state.x2};
    const int16_t *p = samples;
    const int16_t *const end = samples + count;
    int16_t *converted = o.converted;
    double *rounded = o.rounded;
    asm volatile(
        "fldt 16(%[y])\n\t fldt 0(%[y])\n\t"
        "cmpq %[p], %[end]\n\t je 2f\n"
        "1:\n\t"
        TESSARO12_STEP("%[c]", "(%[p])", "0(%[h])", "2(%[h])", "2", "2")
        "fists (%[w])\n\t"
        "fstl (%[d])\n\t"
        "ffree %%st(2)\n\t"                           // [y, y1]
        "movw 0(%[h]), %%dx\n\t movw %%dx, 2(%[h])\n\t movw (%[p]), %%dx\n\t movw %%dx, 0(%[h])\n\t"
        "addq $2, %[p]\n\t addq $2, %[w]\n\t addq $8, %[d]\n\t"
        "cmpq %[p], %[end]\n\t jne 1b\n"
        "2:\n\t"
        "fstpt 0(%[y])\n\t fstpt 16(%[y])\n\t"
        : [p] "+r"(p), [w] "+r"(converted), [d] "+r"(rounded)
        : [end] "r"(end), [c] "r"(&c), [y] "r"(y), [h] "r"(history)
        : "rdx", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    state = {history[0], history[1], y[0], y[1]};
}

// The same for an even count of interleaved values.
void runStereoPiece(const int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                    const Section &right, SectionState &rightState, Outputs &o) {
    alignas(16) long double y[4] = {leftState.y1, leftState.y2, rightState.y1, rightState.y2};
    alignas(4) int16_t history[4] = {leftState.x1, rightState.x1, leftState.x2, rightState.x2};
    const int16_t *p = values;
    const int16_t *const end = values + count;
    int16_t *converted = o.converted;
    double *rounded = o.rounded;
    asm volatile(
        "fldt 16(%[y])\n\t fldt 48(%[y])\n\t fldt 0(%[y])\n\t fldt 32(%[y])\n\t"
        "cmpq %[p], %[end]\n\t je 2f\n"
        "1:\n\t"                                        // [R1, L1, R2, L2]
        TESSARO12_STEP("%[l]", "0(%[p])", "0(%[h])", "4(%[h])", "3", "4")
        "fists 0(%[w])\n\t"
        "fstl 0(%[d])\n\t"
        "ffree %%st(4)\n\t"                           // [L, R1, L1, R2]
        TESSARO12_STEP("%[r]", "2(%[p])", "2(%[h])", "6(%[h])", "3", "4")
        "fists 2(%[w])\n\t"
        "fstl 8(%[d])\n\t"
        "ffree %%st(4)\n\t"                           // [R, L, R1, L1]
        "movl 0(%[h]), %%edx\n\t movl %%edx, 4(%[h])\n\t movl (%[p]), %%edx\n\t movl %%edx, 0(%[h])\n\t"
        "addq $4, %[p]\n\t addq $4, %[w]\n\t addq $16, %[d]\n\t"
        "cmpq %[p], %[end]\n\t jne 1b\n"
        "2:\n\t"
        "fstpt 32(%[y])\n\t fstpt 0(%[y])\n\t fstpt 48(%[y])\n\t fstpt 16(%[y])\n\t"
        : [p] "+r"(p), [w] "+r"(converted), [d] "+r"(rounded)
        : [end] "r"(end), [l] "r"(&left), [r] "r"(&right), [y] "r"(y), [h] "r"(history)
        : "rdx", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    leftState = {history[0], history[2], y[0], y[1]};
    rightState = {history[1], history[3], y[2], y[3]};
}

void add(const PieceMeasure &piece, int lane, ClipMeasure &m) {
    m.outOfRange += piece.outOfRange[lane];
    m.peak = std::max(m.peak, piece.peak[lane]);
}

}  // namespace

void measureMono(const int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                 ClipMeasure &measure) {
    const RunEnvironment environment;
    Outputs o{};
    for (std::size_t at = 0; at < count; at += kPiece) {
        const std::size_t n = std::min(kPiece, count - at);
        const SectionState before = state;
        runMonoPiece(samples + at, n, c, state, o);
        const PieceMeasure piece = measureOf(o, n);
        if (!piece.undecided) {
            add(piece, 0, measure);
            add(piece, 1, measure);
            continue;
        }
        state = before;
        measureMonoPlain(samples + at, n, c, state, measure);
    }
}

void measureStereo(const int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                   ClipMeasure &leftMeasure, const Section &right, SectionState &rightState,
                   ClipMeasure &rightMeasure) {
    const RunEnvironment environment;
    Outputs o{};
    const std::size_t whole = count & ~std::size_t{1};
    for (std::size_t at = 0; at < whole; at += kPiece) {
        const std::size_t n = std::min(kPiece, whole - at);
        const SectionState leftBefore = leftState, rightBefore = rightState;
        runStereoPiece(values + at, n, left, leftState, right, rightState, o);
        const PieceMeasure piece = measureOf(o, n);
        if (!piece.undecided) {
            add(piece, 0, leftMeasure);
            add(piece, 1, rightMeasure);
            continue;
        }
        leftState = leftBefore, rightState = rightBefore;
        measureStereoPlain(values + at, n, left, leftState, leftMeasure, right, rightState, rightMeasure);
    }
    // An odd count ends with a left value whose right partner is not there.
    if (whole < count) measureMono(values + whole, 1, left, leftState, leftMeasure);
}

#else

void measureMono(const int16_t *samples, std::size_t count, const Section &c, SectionState &state,
                 ClipMeasure &measure) {
    measureMonoPlain(samples, count, c, state, measure);
}

void measureStereo(const int16_t *values, std::size_t count, const Section &left, SectionState &leftState,
                   ClipMeasure &leftMeasure, const Section &right, SectionState &rightState,
                   ClipMeasure &rightMeasure) {
    measureStereoPlain(values, count, left, leftState, leftMeasure, right, rightState, rightMeasure);
}

#endif

}  // namespace tessaro12
