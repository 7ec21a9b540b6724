// controlaccess.h - reaching a window's controls as a test drives them: by
// their object names, and at the points a pointer would use.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <QWidget>

namespace velmora::test {

// A window's control by its object name; a missing one fails the test.
template <typename T>
T *control(QWidget &window, const char *name) {
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (found == nullptr) ADD_FAILURE() << "no control " << name;
    return found;
}

// The knob's point at the angle of `value`, `radius` pixels from its centre.
QPoint knobPoint(const QWidget &knob, int minimum, int maximum, int value, double radius = 10.0);

}  // namespace velmora::test
