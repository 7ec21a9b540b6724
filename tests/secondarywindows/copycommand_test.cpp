// SPDX-License-Identifier: GPL-3.0-or-later
// "Copy batch command" inside the whole program: the tool window's context
// menu entry after "Audition", and Ctrl+Shift+C from every window, both
// putting the program's command for the version on show on the clipboard.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include "auditionwindows.h"
#include "frmaudition.h"
#include "frminfo.h"
#include "frmmonitor.h"
#include "frmpar.h"
#include "frmtool.h"
#include "programwindows.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

// Checks that the batch command reaches the clipboard from the tool window's menu and by shortcut
// from five windows. SetUp() makes a processed version with a gain of -6 and empties the clipboard
// last, so text found there afterwards comes from the command under test. The clipboard belongs to
// the whole application and not to the fixture, so it has to be cleared again wherever one test
// copies more than once.
class CopyBatchCommand : public ::testing::Test {
protected:
    void SetUp() override {
        (void)started.openNewFile("TONE.WAV");
        started.program().gainKnobScrolled(-6);
        started.program().processa();
        QGuiApplication::clipboard()->clear();
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
    static void activate(QWidget &w) {
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        // On failure this ends only the helper; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    StartedProgram started;
};

TEST_F(CopyBatchCommand, TheToolWindowsContextMenuHoldsItAfterAudition) {
    const QList<QAction *> entries = started.windows().tool()->actions();
    // The exact size guards the indexing below, and it also means that adding an entry to this
    // menu requires a change here.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Audition"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Copy batch command"));
    EXPECT_EQ(entries[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    entries[1]->trigger();
    EXPECT_TRUE(clipboard().startsWith(QStringLiteral("velmora12-batch -f "))) << clipboard().toStdString();
    // The -6 is the gain set in SetUp(), which shows that the command carries the session's values
    // and not just a fixed text.
    EXPECT_TRUE(clipboard().contains(QStringLiteral(" -g -6 "))) << clipboard().toStdString();
}

TEST_F(CopyBatchCommand, CtrlShiftCCopiesItFromEveryWindow) {
    QtUserInterface &ui = started.windows().ui();
    ui.openMonitorWindow();
    ui.openInformationWindow();
    // The audition window has to be open before the table takes its pointer.
    started.windows().audition()->open();
    const std::pair<const char *, QWidget *> windows[] = {
        {"tool", started.windows().tool()},
        {"equaliser", started.windows().equaliser()},
        {"monitor", ui.monitor()},
        {"information", ui.info()},
        {"audition", started.windows().audition()->window()},
    };
    for (const auto &[name, w] : windows) {
        ASSERT_NE(w, nullptr) << name;
        // Without this the text copied in the previous row would satisfy the check for the next
        // one.
        QGuiApplication::clipboard()->clear();
        activate(*w);
        QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::processEvents();
        // Only the program name is compared, since the menu test looks at an argument as well.
        EXPECT_TRUE(clipboard().startsWith(QStringLiteral("velmora12-batch "))) << name;
    }
}

}  // namespace
}  // namespace velmora::test
