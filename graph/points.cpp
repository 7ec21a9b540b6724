// SPDX-License-Identifier: GPL-3.0-or-later
#include "points.h"

#include <algorithm>
#include <cmath>

namespace velmora::graph {
namespace {

// Appends samples up to a limit below kMaxCurvePoints; the index of the next
// sample is also the point counter the log axis derives its columns from.
class AxisWriter {
public:
    explicit AxisWriter(Axis &axis) : axis_(axis) {}

    std::size_t next() const { return axis_.samples.size(); }
    bool below(std::size_t limit) const { return next() < limit; }
    void append(int16_t column, double frequency) { axis_.samples.push_back({column, frequency}); }
    // The log axis puts the point of index n in column n - 2.
    void appendAtIndexColumn(double frequency) {
        append(static_cast<int16_t>(static_cast<long>(next()) - 2), frequency);
    }
    void markCentre() { axis_.centreIndex = next(); }

private:
    Axis &axis_;
};

// The last slot before the cap is kept for the centre point.
constexpr std::size_t kBeforeCentre = kMaxCurvePoints - 1;

// f0 * 2^(10 m / W): the frequency that follows the point of index m.
double logFrequencyAfter(std::size_t m, const AxisRequest &r) {
    const double exponent = static_cast<double>(m) / r.width * 10.0;
    return r.scale.f0 * std::pow(2.0, exponent);
}

void buildLogAxis(const AxisRequest &r, AxisWriter &out) {
    const PlotScale &s = r.scale;
    const double centre = r.centreFrequency;
    double f = 0.0;
    if (s.f0 > 0.0) {
        do {
            out.appendAtIndexColumn(f);
            f = f + s.df;
        } while (f < s.f0 && out.below(kBeforeCentre));
    }
    f = s.f0;
    if (centre > s.f0) {
        do {
            out.appendAtIndexColumn(f);
            f = logFrequencyAfter(out.next() - 1, r);
        } while (f < centre && out.below(kBeforeCentre));
    }
    out.markCentre();
    out.appendAtIndexColumn(centre);
    if (f <= s.fmax) {
        while (out.below(kMaxCurvePoints)) {
            out.appendAtIndexColumn(f);
            f = logFrequencyAfter(out.next() - 1, r);
            if (!(f <= s.fmax)) break;
        }
    }
}

void buildLinearAxis(const AxisRequest &r, AxisWriter &out) {
    const PlotScale &s = r.scale;
    const double centre = r.centreFrequency;
    const double dx = s.df * s.xpf;
    double f = 0.0;
    // Column and frequency accumulate by repeated addition: the last step
    // lands at or just above fmax as rounding decides.
    if (centre > 0.0) {
        double xr = 0.0;
        do {
            out.append(truncateToCoordinate(xr), f);
            xr = xr + dx;
            f = f + s.df;
        } while (f < centre && out.below(kBeforeCentre));
    }
    out.markCentre();
    out.append(truncateToCoordinate(s.xpf * centre), centre);
    if (f <= s.fmax) {
        double xr = s.xpf * f;
        while (out.below(kMaxCurvePoints)) {
            out.append(truncateToCoordinate(xr), f);
            xr = xr + dx;
            f = f + s.df;
            if (!(f <= s.fmax)) break;
        }
    }
}

std::size_t cappedCount(double count) {
    if (!(count < static_cast<double>(kMaxCurvePoints))) return kMaxCurvePoints;
    return count > 0.0 ? static_cast<std::size_t>(count) : 0;
}

}  // namespace

std::size_t axisCapacity(const AxisRequest &r) {
    const PlotScale &s = r.scale;
    const double width = r.width;
    // Up to W + 3 points to fmax on the log axis (the lead-in of a plot wider
    // than 1025 pixels takes from the same count), W + 1 on the linear one.
    double count = width + 4.0;
    const double centre = r.centreFrequency;
    if (centre > s.fmax) {
        // The rising part runs on past fmax up to the centre frequency.
        count +=
            r.logarithmic ? width * 0.1 * std::log2(centre / s.fmax) + 2.0 : (centre - s.fmax) / s.df + 2.0;
    }
    return cappedCount(count);
}

Axis buildAxis(const AxisRequest &request) {
    Axis axis;
    axis.samples.reserve(axisCapacity(request));
    AxisWriter out(axis);
    if (request.logarithmic)
        buildLogAxis(request, out);
    else
        buildLinearAxis(request, out);
    return axis;
}

CurvePoints curvePoints(const Axis &axis, const PlotScale &scale, double sampleRate, const Coefficients &c) {
    CurvePoints curve;
    curve.points.reserve(axis.samples.size() + 2);
    for (std::size_t i = 0; i < axis.samples.size(); ++i) {
        const AxisSample &sample = axis.samples[i];
        const double gain = gainAt(sample.frequency, sampleRate, c);
        if (i == axis.centreIndex) curve.centreGain = gain;
        curve.points.push_back({sample.column, rowOf(gain, scale)});
    }
    curve.count = static_cast<int>(axis.samples.size());
    curve.points.resize(axis.samples.size() + 2);
    return curve;
}

}  // namespace velmora::graph
