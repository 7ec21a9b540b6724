// SPDX-License-Identifier: GPL-3.0-or-later
// The keys that work from every window: each clicks its button wherever the
// focus is, and F6 / Ctrl+Tab go round the program's open windows.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include "frmpar.h"
#include "frmtool.h"
#include "programkeys.h"
#include "programwindows.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

struct KeyRow {
    const char *name;
    QKeySequence keys;
    const char *window;  // whose button the key clicks
    const char *button;
    friend void PrintTo(const KeyRow &row, std::ostream *out) { *out << row.name; }
};

class ProgramKeys : public ::testing::TestWithParam<KeyRow> {
protected:
    QWidget *windowNamed(const char *name) {
        if (QLatin1String(name) == QLatin1String("frmTool")) return started.windows().tool();
        return started.windows().equaliser();
    }
    StartedProgram started;
};

TEST_P(ProgramKeys, ClickTheirButtonFromTheOtherWindow) {
    started.openNewFile("take.wav", 4000, 2);
    started.program().gainKnobScrolled(6);  // a run has something to do
    QWidget *owner = windowNamed(GetParam().window);
    auto *button = owner->findChild<QAbstractButton *>(QString::fromLatin1(GetParam().button));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    // A dialog the click opens is answered at once, as a user pressing CANCEL would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start(20);
    QWidget *other = owner == started.windows().tool() ? static_cast<QWidget *>(started.windows().equaliser())
                                                       : started.windows().tool();
    ASSERT_TRUE(activateWindow(*other));
    const QKeyCombination combination = GetParam().keys[0];
    QTest::keyClick(other, combination.key(), combination.keyboardModifiers());
    EXPECT_EQ(clicks.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ProgramKeys,
    ::testing::Values(
        KeyRow{"RunWithCtrlR", QKeySequence(Qt::CTRL | Qt::Key_R), "frmTool", "SSCommand7"},
        KeyRow{"InfoWithCtrlI", QKeySequence(Qt::CTRL | Qt::Key_I), "frmTool", "SSCommand5"},
        KeyRow{"MonitorWithCtrlM", QKeySequence(Qt::CTRL | Qt::Key_M), "frmTool", "SSCommand9"},
        KeyRow{"PreferencesWithCtrlComma", QKeySequence(Qt::CTRL | Qt::Key_Comma), "frmTool", "SSCommand10"},
        KeyRow{"GainRangeWithCtrlG", QKeySequence(Qt::CTRL | Qt::Key_G), "frmPar", "GRange"},
        KeyRow{"SetWithCtrlF", QKeySequence(Qt::CTRL | Qt::Key_F), "frmPar", "SSCommand3"}),
    [](const auto &row) { return std::string(row.param.name); });

// A window that had the keyboard closes with Escape: the window the user
// came from gets the keyboard back, so the program's keys (here Ctrl+F, the
// frequency parameters) still work without a click on a window first.
struct ClosingRow {
    const char *name;
    QKeyCombination opens;
    const char *from;  // the window the keys are pressed in, and which has the keyboard again
    bool modal;        // closed from within its own event loop
};

void PrintTo(const ClosingRow &row, std::ostream *out) {
    *out << row.name;
}

class KeyboardAfterClosing : public ::testing::TestWithParam<ClosingRow> {
protected:
    QWidget *windowNamed(const char *name) {
        if (QLatin1String(name) == QLatin1String("frmTool")) return started.windows().tool();
        return started.windows().equaliser();
    }
    StartedProgram started;
};

TEST_P(KeyboardAfterClosing, GoesBackToTheWindowItCameFrom) {
    const ClosingRow &row = GetParam();
    started.openNewFile("take.wav", 4000, 2);
    QWidget *from = windowNamed(row.from);
    ASSERT_TRUE(activateWindow(*from));
    QTimer escape;
    // Escape once the dialog has the keyboard, as a user's key comes to it.
    QObject::connect(&escape, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && QApplication::activeWindow() == modal) {
            escape.stop();
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    if (row.modal) escape.start(20);
    QTest::keyClick(from, row.opens.key(), row.opens.keyboardModifiers());
    if (!row.modal) {
        QWidget *opened = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            opened = QApplication::activeWindow();
            return opened != nullptr && opened != from;
        })) << "the keys opened a window of its own";
        QTest::keyClick(opened, Qt::Key_Escape);
        ASSERT_FALSE(opened->isVisible());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == from; }))
        << "the keyboard is with " << (QApplication::activeWindow() ? "another window" : "no window");

    auto *set = started.windows().equaliser()->findChild<QAbstractButton *>(QStringLiteral("SSCommand3"));
    ASSERT_NE(set, nullptr);
    QSignalSpy clicks(set, &QAbstractButton::clicked);
    escape.start(20);
    QTest::keyClick(QApplication::activeWindow(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(clicks.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, KeyboardAfterClosing,
    ::testing::Values(ClosingRow{"Preferences", QKeyCombination(Qt::CTRL, Qt::Key_Comma), "frmTool", true},
                      ClosingRow{"FrequencyParameters", QKeyCombination(Qt::CTRL, Qt::Key_F), "frmPar", true},
                      ClosingRow{"Information", QKeyCombination(Qt::CTRL, Qt::Key_I), "frmPar", false},
                      ClosingRow{"Monitor", QKeyCombination(Qt::CTRL, Qt::Key_M), "frmTool", false},
                      ClosingRow{"Help", QKeyCombination(Qt::Key_F1), "frmPar", false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(WindowCycling, GoesRoundTheWindowsInOrderBothWays) {
    QWidget a, b, c;
    const QList<QWidget *> windows{&a, &b, &c};
    EXPECT_EQ(velmora::ui::neighbourWindow(windows, &a, 1), &b);
    EXPECT_EQ(velmora::ui::neighbourWindow(windows, &c, 1), &a) << "round from the last";
    EXPECT_EQ(velmora::ui::neighbourWindow(windows, &a, -1), &c) << "back from the first";
    EXPECT_EQ(velmora::ui::neighbourWindow(windows, nullptr, 1), &a) << "none active: the first";
    EXPECT_EQ(velmora::ui::neighbourWindow({&a}, &a, 1), nullptr) << "nowhere else to go";
    EXPECT_EQ(velmora::ui::neighbourWindow({}, nullptr, 1), nullptr);
}

TEST(WindowCycling, F6GoesFromTheToolWindowToTheEqualiserAndBack) {
    StartedProgram started;
    frmTool &tool = *started.windows().tool();
    frmPar &equaliser = *started.windows().equaliser();
    ASSERT_TRUE(activateWindow(tool));
    EXPECT_EQ(velmora::ui::programWindowsInOrder().front(), &tool);
    QTest::keyClick(&tool, Qt::Key_F6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &equaliser; }));
    QTest::keyClick(&equaliser, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &tool; }))
        << "round again, the only two open";
}

// Tab goes round the tool window's controls; the window itself, which the
// context-menu keys also serve, is no stop of its own, where no focus shows.
TEST(ContextMenuKeys, LeaveTabToTheToolWindowsControls) {
    StartedProgram started;
    started.openNewFile("take.wav", 4000, 2);
    frmTool &tool = *started.windows().tool();
    ASSERT_TRUE(activateWindow(tool));
    tool.openButton()->setFocus(Qt::TabFocusReason);
    int stops = 0;
    do {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_NE(focused, &tool) << "after " << stops << " stops";
        ASSERT_TRUE(tool.isAncestorOf(focused));
        ASSERT_LT(++stops, 40) << "Tab never came round to the open button";
    } while (QApplication::focusWidget() != tool.openButton());
}

// The monitor holds only pictures; its context menu ("Show spectrum") must
// still be reached from the keyboard, as the tool window's ("Audition").
TEST(ContextMenuKeys, ShiftF10AndTheMenuKeyOpenTheMonitorsAndTheToolWindowsMenus) {
    StartedProgram started;
    started.openNewFile("take.wav", 4000, 2);
    started.windows().ui().openMonitorWindow();
    QWidget *monitor = started.windows().ui().monitor();
    ASSERT_NE(monitor, nullptr);
    for (QWidget *window : {monitor, static_cast<QWidget *>(started.windows().tool())}) {
        for (const QKeyCombination keys :
             {QKeyCombination(Qt::SHIFT, Qt::Key_F10), QKeyCombination(Qt::Key_Menu)}) {
            SCOPED_TRACE(window->metaObject()->className());
            ASSERT_TRUE(activateWindow(*window));
            QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
            QWidget *popup = nullptr;
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }));
            auto *menu = qobject_cast<QMenu *>(popup);
            ASSERT_NE(menu, nullptr);
            ASSERT_FALSE(menu->actions().isEmpty());
            EXPECT_EQ(menu->actions().front()->text(),
                      window == monitor ? QStringLiteral("Show spectrum") : QStringLiteral("Audition"));
            EXPECT_EQ(menu->activeAction(), menu->actions().front()) << "so that Return takes it at once";
            menu->close();
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        }
    }
}

}  // namespace
}  // namespace velmora::test
