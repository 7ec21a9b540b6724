// SPDX-License-Identifier: GPL-3.0-or-later
// The design of one equaliser section: a cut built from a pole pair and a zero
// pair at the centre angle, its skirts corrected to unity, a boost as the cut
// turned upside down.
#include "tessaro12.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

struct CoefficientSet {
    double b0, b1, b2, a1, a2;
};

constexpr CoefficientSet kUnitySet{1.0, 0.0, 0.0, 0.0, 0.0};
// Passes come in pairs; a design that has not settled by then will not settle.
constexpr int kMaxCorrectionPasses = 64;

bool designIsDefined(int32_t f0, int32_t fs) {
    // sin(w0) = 0 where f0 is a multiple of fs/2 (f0 = 0 included).
    return fs > 0 && (2 * static_cast<int64_t>(f0)) % fs != 0;
}

// s = sqrt(1 - K g / sin(w0)), the radius of the zero pair; none where the
// radicand is negative (the depth cannot be reached with real radii).
std::optional<double> zeroRadius(double K, double g, double sinW0) {
    const double radicand = 1.0 - K * g / sinW0;
    if (!(radicand >= 0.0)) return std::nullopt;
    return std::sqrt(radicand);
}

// The larger of the gains at 0 Hz and at half the sample rate; the one at 0 Hz
// when they cannot be compared.
double largerSkirtGain(const CoefficientSet &c) {
    const double hDC = (c.b2 + c.b1 + c.b0) / (c.a2 + c.a1 + 1.0);
    const double hNy = (c.b2 - c.b1 + c.b0) / (c.a2 - c.a1 + 1.0);
    return hNy >= hDC ? hNy : hDC;
}

bool isFinite(const CoefficientSet &c) {
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) &&
           std::isfinite(c.a2);
}

// The boost of the same size: numerator and denominator swapped, normalised
// to a leading feedback coefficient of 1.
CoefficientSet reciprocal(const CoefficientSet &c) {
    return {1.0 / c.b0, c.a1 / c.b0, c.a2 / c.b0, c.b1 / c.b0, c.b2 / c.b0};
}

std::optional<CoefficientSet> designCut(int32_t f0, int32_t fs, int16_t G, int16_t B) {
    const double pi = 4.0 * std::atan(1.0);
    const double w0 = (static_cast<double>(f0) / fs) * pi * 2.0;
    const double D = -std::abs(static_cast<double>(G));
    const double r = 1.0 - (static_cast<double>(B) / fs) * pi;
    const double K = (1.0 - r) * std::sqrt(std::pow(r, 2.0) - 2.0 * r * std::cos(2.0 * w0) + 1.0);
    const double sinW0 = std::sin(w0);
    const double cosW0 = std::cos(w0);
    double g = std::exp(std::log(10.0) * 0.05 * D);

    std::optional<double> s = zeroRadius(K, g, sinW0);
    if (!s) return std::nullopt;
    // H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
    CoefficientSet c{1.0, -2.0 * *s * cosW0, std::pow(*s, 2.0), -2.0 * r * cosW0, std::pow(r, 2.0)};
    double m = largerSkirtGain(c);

    // Scale the numerator until the larger skirt gain is unity; T is the
    // correction so far, and the depth follows it so the notch stays |G| below.
    double T = m;
    double gp = g;
    for (int k = 1; (m > 1.01 || m < 0.99 || k % 2 == 0) && k <= kMaxCorrectionPasses; ++k) {
        g = m * gp;
        s = zeroRadius(K, g, sinW0);
        if (!s) return std::nullopt;
        c.b0 = 1.0 / T;
        c.b1 = cosW0 * *s * (-2.0) / T;
        c.b2 = std::pow(*s, 2.0) / T;
        m = largerSkirtGain(c);
        T = m * T;
        gp = g;
    }
    return c;
}

}  // namespace

extern "C" void CALCOLO_COEF(int32_t centre_freq, int32_t sample_rate, int16_t gain_db, int16_t band_width,
                             double *b0, double *b1, double *b2, double *a1, double *a2) {
    CoefficientSet c = kUnitySet;
    if (designIsDefined(centre_freq, sample_rate)) {
        if (auto cut = designCut(centre_freq, sample_rate, gain_db, band_width)) {
            c = gain_db > 0 ? reciprocal(*cut) : *cut;
            if (!isFinite(c)) c = kUnitySet;
        }
    }
    *b0 = c.b0;
    *b1 = c.b1;
    *b2 = c.b2;
    *a1 = c.a1;
    *a2 = c.a2;
}
