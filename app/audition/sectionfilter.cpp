// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/sectionfilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::audition {

SectionFilter SectionFilter::from(const Settings &settings) {
    SectionFilter filter;
    filter.equalised = settings.equalised;
    if (settings.equalised)
        filter.section = tessaro12::scaledSection(
            settings.b0, settings.b1, settings.b2, settings.a1, settings.a2, settings.volume);
    return filter;
}

int64_t SectionFilter::settleFrames(double tolerance) const {
    if (!equalised) return 0;
    constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    // Poles of z^2 + a1 z + a2: a pair at radius sqrt(a2) and angle theta, or
    // two real ones.
    const long double a1 = section.a1, a2 = section.a2;
    const long double discriminant = a1 * a1 / 4 - a2;
    const bool pair = discriminant < 0;
    const long double radius = pair ? std::sqrt(a2) : std::fabs(a1) / 2 + std::sqrt(discriminant);
    // sin(theta) for a pair; for real poles 1 - radius gives the same bounds.
    const long double spread = pair ? std::sqrt(-discriminant) / radius : 1 - radius;
    if (!(radius < 1) || !(spread > 0) || !(tolerance > 0)) return kNever;
    // The outputs in the state are below full scale times the l1 norm of the
    // impulse response, at most (|b0| + |b1| + |b2|) / ((1 - radius) sin(theta));
    // a difference in them rings on at most 2 radius^n / sin(theta) times as
    // large after n frames (for real poles (n + 1) radius^n, the extra term).
    const long double numerator = std::fabs(section.b0) + std::fabs(section.b1) + std::fabs(section.b2);
    const long double largest = 32768.0L * numerator / ((1 - radius) * spread);
    const long double ringing = 2 / spread;
    const long double perFrame = -std::log(radius);
    long double frames = std::log(largest * ringing / tolerance) / perFrame;
    if (!pair) frames += std::log(frames + 1) / perFrame;
    if (!(frames < static_cast<long double>(kNever) / 2)) return kNever;
    return std::max<int64_t>(0, static_cast<int64_t>(std::ceil(frames)));
}

void SectionFilter::run(int16_t *values, std::size_t frames, int channels) {
    if (!equalised) return;
    if (channels == 1)
        tessaro12::filterMono(values, frames, section, state[0]);
    else
        tessaro12::filterStereo(values, 2 * frames, section, state[0], section, state[1]);
}

}  // namespace velmora::audition

namespace velmora {

audition::Settings auditionSettings(const SessionState &s) {
    audition::Settings settings;
    settings.equalised = s.gain != 0;
    if (settings.equalised) {
        const Coefficients &c = s.coefficients;
        settings.b0 = c.b0, settings.b1 = c.b1, settings.b2 = c.b2, settings.a1 = c.a1, settings.a2 = c.a2;
    }
    settings.volume = s.outputLevel;
    return settings;
}

}  // namespace velmora
