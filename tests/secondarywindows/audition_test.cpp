// SPDX-License-Identifier: GPL-3.0-or-later
// The audition window inside the whole program: opened from the tool
// window's context menu, with Ctrl+L from every window and from the help
// page; its keys, B in the equaliser window, its place, and the "Show
// spectrum" switch that it shares with the monitor.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include "auditionwindows.h"
#include "frequencylevelslayer.h"
#include "frmaudition.h"
#include "frminfo.h"
#include "frmmonitor.h"
#include "frmpar.h"
#include "frmtool.h"
#include "helpviewer.h"
#include "look.h"
#include "programwindows.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

// Drives the running program through its windows, with key presses, clicks, triggered actions and
// emitted signals, and checks the audition window against the program state behind it. A fresh
// StartedProgram is built for every test and destroyed after it, so nothing opened or switched in
// one test reaches another. The tests reach the window through window(), which can be null until
// something has opened it; that is why windowUp() tests the pointer before asking for visibility.
// Keys go through activate() first and then press(), because shortcuts depend on which window is
// active.
class AuditionWindow : public ::testing::Test {
protected:
    AuditionWindows &audition() { return *started.windows().audition(); }
    frmAudition *window() { return audition().window(); }
    bool windowUp() { return window() != nullptr && window()->isVisible(); }
    // The window made active as the user would click into it.
    static void activate(QWidget &w) {
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        // A failed ASSERT leaves only this helper, not the test that called it, and it can stand
        // here only because the function returns void.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    static void press(QWidget &w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&w, key, modifiers);
        // Lets queued signals and posted events run, so that the checks after a key press see its
        // effects.
        QCoreApplication::processEvents();
    }

    StartedProgram started;
};

TEST_F(AuditionWindow, TheToolWindowsContextMenuOpensIt) {
    frmTool &tool = *started.windows().tool();
    // With this policy Qt builds the context menu from the widget's own actions(), so checking
    // that list checks the menu without having to pop it up.
    EXPECT_EQ(tool.contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction *> entries = tool.actions();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Audition"));
    EXPECT_EQ(entries[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_FALSE(windowUp());
    // Triggering the action has the effect of choosing the entry, while the menu itself stays
    // closed.
    entries[0]->trigger();
    EXPECT_TRUE(windowUp());
    EXPECT_TRUE(started.program().audition().windowOpen());
}

TEST_F(AuditionWindow, ShowsTheClipForecastOfTheProgram) {
    (void)started.openNewFile("TONE.WAV");
    audition().open();
    ASSERT_TRUE(windowUp());
    auto *forecast = window()->findChild<QLabel *>(QStringLiteral("clipForecastLabel"));
    ASSERT_NE(forecast, nullptr);
    // Read straight after opening, with no wait: the window has to be given the program's last
    // text when it is opened.
    EXPECT_EQ(forecast->text(), QStringLiteral("No run at a gain of 0")) << "what the program last said";
    started.program().gainKnobScrolled(-6);
    auto *safeLevel = window()->findChild<QPushButton *>(QStringLiteral("safeLevelButton"));
    ASSERT_NE(safeLevel, nullptr);
    // The forecast for the new gain arrives later through the event loop, so the label is polled
    // while events are served. The text is streamed on failure to show what the label held
    // instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return forecast->text().startsWith(QStringLiteral("Peak after EQ")); }))
        << forecast->text().toStdString();
    EXPECT_TRUE(safeLevel->isEnabled());
}

TEST_F(AuditionWindow, CtrlLOpensItFromEveryWindow) {
    QtUserInterface &ui = started.windows().ui();
    ui.openMonitorWindow();
    ui.openInformationWindow();
    // Opened before the table is built, so that its last row holds a real window and not null.
    audition().open();
    const std::pair<const char *, QWidget *> windows[] = {
        {"tool", started.windows().tool()},
        {"equaliser", started.windows().equaliser()},
        {"monitor", ui.monitor()},
        {"information", ui.info()},
        {"audition", window()},
    };
    for (const auto &[name, w] : windows) {
        ASSERT_NE(w, nullptr) << name;
        // Each row starts with the audition window closed, so that Ctrl+L has to bring it back. In
        // the row for the audition window itself it is shown again, as it must take the key press.
        // The same object has to survive close(), since the table keeps its pointer.
        window()->close();
        if (w == window()) window()->show();
        ASSERT_FALSE(windowUp() && w != window()) << name;
        activate(*w);
        press(*w, Qt::Key_L, Qt::ControlModifier);
        EXPECT_TRUE(windowUp()) << name;
        EXPECT_EQ(QApplication::activeWindow(), window()) << name << ": in front";
    }
}

TEST_F(AuditionWindow, TheHelpPagesLinkOpensIt) {
    QtUserInterface &ui = started.windows().ui();
    ui.openHelp();
    ASSERT_NE(ui.help(), nullptr);
    // The signal is emitted directly, which spares the test from finding the link's place on the
    // page.
    emit ui.help()->browser()->anchorClicked(QUrl(QStringLiteral("velmora:audition")));
    EXPECT_TRUE(windowUp());
    emit ui.help()->browser()->anchorClicked(QUrl(QStringLiteral("#keys")));
    EXPECT_TRUE(ui.help()->isVisible()) << "the page's own links still move within it";
}

TEST_F(AuditionWindow, ItsKeysAndBInTheEqualiserWindow) {
    started.openNewFile("TONE.WAV", 44100);
    audition().open();
    AuditionControl &control = started.program().audition();
    activate(*window());
    QSignalSpy plays(window(), &frmAudition::playRequested);
    press(*window(), Qt::Key_Space);
    EXPECT_EQ(plays.count(), 1) << "Space plays (or pauses)";
    // Moves away from the start first, as otherwise a position of 0 would prove nothing about
    // Home.
    control.seek(20000);
    press(*window(), Qt::Key_Home);
    EXPECT_EQ(control.stream().position(), 0) << "Home goes back to the start";

    press(*window(), Qt::Key_B);
    // The switch is checked both in the control and in the window, here and after the second B,
    // which turns it from true back to false.
    EXPECT_TRUE(control.bypass());
    EXPECT_TRUE(window()->bypass());
    frmPar &equaliser = *started.windows().equaliser();
    activate(equaliser);
    press(equaliser, Qt::Key_B);
    EXPECT_FALSE(control.bypass()) << "B in the equaliser window";
    EXPECT_FALSE(window()->bypass()) << "and the window shows it";
    press(equaliser, Qt::Key_Space);
    // The spy still holds the one request from the earlier Space, so a count of 1 means that this
    // press added none.
    EXPECT_EQ(plays.count(), 1) << "Space stays the focused control's there";
}

TEST_F(AuditionWindow, ItsPlaceIsWhereTheUserLeftItAndOnAScreen) {
    EXPECT_EQ(audition().auditionWindowPosition(), std::nullopt) << "never shown: nothing to keep";
    audition().open();
    // The place is given in twips and converted to pixels for move(). The checks expect 3000 and
    // 1500 back exactly, so the values must survive the trip through whole pixels.
    window()->move(ui::px(3000), ui::px(1500));
    const std::optional<TwipsPoint> place = audition().auditionWindowPosition();
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->left, 3000);
    EXPECT_EQ(place->top, 1500);
    window()->close();
    EXPECT_TRUE(audition().auditionWindowPosition().has_value()) << "kept once closed";
}

TEST_F(AuditionWindow, TheSpectrumSwitchIsOneInBothWindows) {
    QtUserInterface &ui = started.windows().ui();
    ui.openMonitorWindow();
    audition().open();
    SpectrumLayer &layer = *ui.monitor()->spectrumLayer();
    auto *box = window()->findChild<QCheckBox *>(QStringLiteral("spectrumBox"));
    ASSERT_NE(box, nullptr);
    auto *entry = ui.monitor()->findChild<QAction *>(QStringLiteral("showSpectrum"));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(layer.isShown()) << "the audition window's box shows the monitor's layer";
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(started.program().spectrumShown());
    // The entry is checked by now through the box, so triggering it switches the spectrum off.
    // Box, entry, layer and program have to agree whichever window made the change.
    entry->trigger();
    EXPECT_FALSE(layer.isShown());
    EXPECT_FALSE(box->isChecked()) << "the monitor's entry unticks the box";
    EXPECT_FALSE(started.program().spectrumShown());
}

}  // namespace
}  // namespace velmora::test
