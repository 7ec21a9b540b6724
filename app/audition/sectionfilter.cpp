#include "sectionfilter.h"

namespace velmora::audition {

SectionFilter SectionFilter::from(const Settings &settings) {
    SectionFilter filter;
    filter.equalised = settings.equalised;
    if (settings.equalised)
        filter.section = tessaro12::scaledSection(
            settings.b0, settings.b1, settings.b2, settings.a1, settings.a2, settings.volume);
    return filter;
}

void SectionFilter::run(int16_t *values, std::size_t frames, int channels) {
    if (!equalised) return;
    if (channels == 1)
        tessaro12::filterMono(values, frames, section, state[0]);
    else
        tessaro12::filterStereo(values, 2 * frames, section, state[0], section, state[1]);
}

}  // namespace velmora::audition
