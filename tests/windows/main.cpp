// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' tests run headless on one QApplication.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "accessibility.h"
#include "look.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's file dialog keeps what it last showed in the user's configuration
    // folder: a temporary one for the tests.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    velmora::ui::applyLook(application);
    velmora::ui::installAccessibility();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
