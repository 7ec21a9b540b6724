#include "controlaccess.h"

#include <cmath>
#include <numbers>

namespace velmora::test {

QPoint knobPoint(const QWidget &knob, int minimum, int maximum, int value, double radius) {
    const double fraction = double(value - minimum) / (maximum - minimum);
    const double degrees = 225.0 - fraction * 270.0;
    const double a = degrees * std::numbers::pi / 180.0;
    const double cx = knob.width() / 2.0, cy = knob.height() / 2.0;
    return {static_cast<int>(std::lround(cx + radius * std::cos(a))),
            static_cast<int>(std::lround(cy - radius * std::sin(a)))};
}

}  // namespace velmora::test
