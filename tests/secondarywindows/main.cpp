// SPDX-License-Identifier: GPL-3.0-or-later
// The secondary windows' tests run headless on one QApplication.
#include <QApplication>

#include <gtest/gtest.h>

#include "accessibility.h"
#include "look.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Never the desktop's own sound server: a path where none can be.
    qputenv("PULSE_SERVER", "unix:/nonexistent/velmora-secondary-windows-test");
    QApplication application(argc, argv);
    velmora::ui::applyLook(application);
    velmora::ui::installAccessibility();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
