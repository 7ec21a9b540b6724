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
    QApplication application(argc, argv);
    velmora::ui::applyLook(application);
    velmora::ui::installAccessibility();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
