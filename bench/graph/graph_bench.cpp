// SPDX-License-Identifier: GPL-3.0-or-later
// One GRAPH call for the program's plot area against a surface that does
// nothing, so the figure is the library's own work.
#include <cmath>
#include <numbers>

#include <benchmark/benchmark.h>

#include "graph.h"

namespace {

GdiObject nextObject = 100;

int noRectangle(GdiDC *, int, int, int, int) {
    return 1;
}
GdiObject newObject(GdiDC *, int, int, GdiColor) {
    return ++nextObject;
}
GdiObject newBrush(GdiDC *, GdiColor) {
    return ++nextObject;
}
GdiObject selectObject(GdiDC *, GdiObject obj) {
    return obj;
}
int deleteObject(GdiDC *, GdiObject) {
    return 1;
}
void noMove(GdiDC *, int, int) {}
int polygon(GdiDC *, const GdiPoint *points, int count) {
    benchmark::DoNotOptimize(points);
    return count;
}

const GdiOps kNoOps = {noRectangle, newObject, newBrush, selectObject, deleteObject, noMove, noMove, polygon};

// A 12 dB boost at 1 kHz, one octave wide, at 44100 Hz.
struct Section {
    double b0, b1, b2, a1, a2;
};

Section boost() {
    const double a = std::pow(10.0, 12.0 / 40.0);
    const double w0 = 2.0 * std::numbers::pi * 1000.0 / 44100.0;
    const double alpha = std::sin(w0) / (2.0 * 1.41);
    const double a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0,
            -2.0 * std::cos(w0) / a0,
            (1.0 - alpha * a) / a0,
            -2.0 * std::cos(w0) / a0,
            (1.0 - alpha / a) / a0};
}

void graphCall(benchmark::State &state) {
    GdiDC dc{&kNoOps};
    const Section s = boost();
    const auto logAxis = static_cast<int16_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(GRAPH(&dc, 330, 233, 44100, 1000, s.b0, s.b1, s.b2, s.a1, s.a2, logAxis));
    state.SetLabel(logAxis ? "330 px, log axis" : "330 px, linear axis");
}

}  // namespace

BENCHMARK(graphCall)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
