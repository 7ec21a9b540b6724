// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and end of the program as a person meets them: the logo, the tool
// and equaliser windows, what can be used before and after the first file,
// and closing with the save prompt.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>

#include "core/session.h"
#include "fader.h"
#include "frmlogo.h"
#include "frmpar.h"
#include "frmtool.h"
#include "helpviewer.h"
#include "knob.h"
#include "playerstrip.h"
#include "programwindows.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace {

using velmora::ToolButton;
using velmora::test::ScriptedDialogs;
using velmora::test::StartedProgram;

// Fixture that builds the windows but leaves start() to the test, so the logo phase can be watched
// from its first moment. Tests that want the program past the logo use StartedProgram instead.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // The config folder has to exist before ProgramWindows is constructed, because the
        // environment handed to the constructor is built from the same temporary path.
        std::filesystem::create_directories(std::filesystem::path(folder.path().toStdString()) / "config");
        windows = std::make_unique<ProgramWindows>(
            velmora::test::testEnvironment(folder.path().toStdString()), dialogs, QString());
    }
    // The order of these members matters: C++ destroys them in reverse, so the windows go first,
    // while the scripted dialogs they were given and the folder on disk still exist.
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<ProgramWindows> windows;
};

TEST_F(Startup, LogoComesFirstAndAClickBringsTheToolAndEqualiserWindows) {
    // The spy is attached before start() so that a tool window shown too early would be counted as
    // well.
    QSignalSpy shown(windows.get(), &ProgramWindows::toolWindowShown);
    windows->start();
    ASSERT_NE(windows->logo(), nullptr);
    EXPECT_TRUE(windows->logo()->isVisible());
    EXPECT_EQ(windows->tool(), nullptr) << "the tool window waits for the logo";
    // Checking the interval and that the timer runs stands in for waiting seven seconds; what
    // happens on timeout is tested separately by firing the signal by hand.
    EXPECT_EQ(windows->logo()->endTimer().interval(), 7000);
    EXPECT_TRUE(windows->logo()->endTimer().isActive());
    EXPECT_EQ(windows->logo()->size(), QSize(361, 235));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    // Centres are whole pixels and get rounded, so a small difference is accepted: one pixel off
    // in both directions gives a Manhattan length of 2 and still passes.
    EXPECT_LE((windows->logo()->geometry().center() - screenCentre).manhattanLength(), 2)
        << "centred on the screen";

    QTest::mouseClick(windows->logo()->picture(), Qt::LeftButton);
    // Events queued by the click are handled here, before the test looks at which windows exist.
    QApplication::processEvents();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(windows->logo(), nullptr) << "the logo is unloaded";
    ASSERT_NE(windows->tool(), nullptr);
    ASSERT_NE(windows->equaliser(), nullptr);
    EXPECT_TRUE(windows->tool()->isVisible());
    EXPECT_TRUE(windows->equaliser()->isVisible());
    EXPECT_EQ(windows->tool()->windowTitle(), QStringLiteral("Velmora Pro  v. 1.2"));
    EXPECT_EQ(windows->equaliser()->windowTitle(), QStringLiteral("Velmora"));
    EXPECT_EQ(windows->tool()->size(), QSize(489, 34));
    EXPECT_EQ(windows->equaliser()->size(), QSize(176, 281));
    // The monitor and information windows are not merely hidden at this point, they have not been
    // created; the session state has to agree that no monitor is shown.
    EXPECT_EQ(windows->ui().monitor(), nullptr);
    EXPECT_EQ(windows->ui().info(), nullptr);
    EXPECT_FALSE(windows->program().state().monitorShown);
}

// Tries the ways a second tool window could appear: a click on the strip, a late timeout and a
// further click. The signal count must stay at one and the tool window must remain the same
// object.
TEST_F(Startup, ClickOnTheStripBelowEndsTheLogoTooAndTheEndTimerOpensNoSecondToolWindow) {
    QSignalSpy shown(windows.get(), &ProgramWindows::toolWindowShown);
    windows->start();
    // A QPointer becomes null when its object is destroyed. The click may already have deleted the
    // logo together with its timer, so the timeout further down is fired only if the logo is still
    // there.
    QPointer<frmLogo> logo = windows->logo();
    QTest::mouseClick(logo->strip(), Qt::LeftButton, {}, QPoint(5, 5));
    frmTool *first = windows->tool();
    // The end timer's moment comes after the click: nothing more happens.
    if (logo) QMetaObject::invokeMethod(&logo->endTimer(), "timeout");
    // By now the click lands on the tool window itself, which must not be taken for another
    // request to end the logo.
    QTest::mouseClick(windows->tool(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(windows->tool(), first);
}

TEST_F(Startup, EndTimerAloneBringsTheToolWindow) {
    QSignalSpy shown(windows.get(), &ProgramWindows::toolWindowShown);
    windows->start();
    // QTimer's timeout is a private signal that outside code cannot emit directly, so it is
    // invoked by name through the meta-object. The slots run at once and the test need not wait
    // for the interval.
    QMetaObject::invokeMethod(&windows->logo()->endTimer(), "timeout");
    EXPECT_EQ(shown.count(), 1);
    EXPECT_NE(windows->tool(), nullptr);
}

TEST_F(Startup, ToolAndEqualiserWindowsTakeTheirDefaultPlacesOnAFirstStart) {
    windows->start();
    QTest::mouseClick(windows->logo()->picture(), Qt::LeftButton);
    // Saved positions are in twips, window positions in pixels, at 15 twips to the pixel. The
    // division drops the remainder, so 650 twips come out as 43 or 44 pixels: 1000 and 350 give 66
    // and 23, but 1500 and 850 give 100 and 56. The offset is therefore compared in twips.
    const velmora::TwipsPoint tool = windows->program().savedPosition(velmora::WindowId::tool);
    const velmora::TwipsPoint eq = windows->program().savedPosition(velmora::WindowId::equaliser);
    EXPECT_EQ(windows->tool()->pos(), QPoint(tool.left / 15, tool.top / 15));
    EXPECT_EQ(windows->equaliser()->pos(), QPoint(eq.left / 15, eq.top / 15));
    EXPECT_EQ(eq.left, tool.left - 650) << "the equaliser window lies 650 twips further left";
    EXPECT_GT(eq.top, tool.top);
}

// Which controls can be used, before and after the first file.
struct EnabledState {
    const char *name;
    // A function instead of a pointer, because the table is built before a test has created its
    // windows; the test calls it with the windows of its own program.
    std::function<QWidget *(ProgramWindows &)> control;
    bool beforeFile;
    bool afterFile;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
    // raw bytes of the struct.
    friend void PrintTo(const EnabledState &row, std::ostream *out) { *out << row.name; }
};

class EnabledStates : public ::testing::TestWithParam<EnabledState> {};

// Takes one control through three stages: freshly started, after a cancelled open dialog, and
// after a real file. The pointer is fetched once, so the widget itself has to survive the opening
// of a file and only change its state.
TEST_P(EnabledStates, FollowTheFirstFile) {
    StartedProgram started;
    QWidget *control = GetParam().control(started.windows());
    EXPECT_EQ(control->isEnabled(), GetParam().beforeFile) << "before any file";
    // The answer must be queued before the click, since the click opens the dialog that consumes
    // it. An empty optional stands for a cancel, which must leave the control as it was.
    started.dialogs.openAnswers.push_back(std::nullopt);  // the open dialog cancelled
    QTest::mouseClick(started.windows().tool()->openButton(), Qt::LeftButton);
    EXPECT_EQ(control->isEnabled(), GetParam().beforeFile) << "after a cancelled open dialog";
    started.openNewFile("first.wav");
    EXPECT_EQ(control->isEnabled(), GetParam().afterFile) << "after the first file";
}

QWidget *toolButton(ProgramWindows &w, ToolButton b) {
    return w.tool()->button(b);
}

// Three patterns occur: usable throughout (open, preferences, help), still disabled after a file
// is opened (save, undo, redo), and unlocked by the first file (the rest). The lambda at the end
// turns the row name into the test's suffix, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Program, EnabledStates,
    ::testing::Values(
        EnabledState{"Open",
                     [](ProgramWindows &w) { return static_cast<QWidget *>(w.tool()->openButton()); },
                     true,
                     true},
        EnabledState{"Preferences",
                     [](ProgramWindows &w) { return static_cast<QWidget *>(w.tool()->preferencesButton()); },
                     true,
                     true},
        EnabledState{"Help",
                     [](ProgramWindows &w) { return static_cast<QWidget *>(w.tool()->helpButton()); },
                     true,
                     true},
        EnabledState{"Save", [](ProgramWindows &w) { return toolButton(w, ToolButton::save); }, false, false},
        EnabledState{
            "SaveAs", [](ProgramWindows &w) { return toolButton(w, ToolButton::saveAs); }, false, true},
        EnabledState{"Undo", [](ProgramWindows &w) { return toolButton(w, ToolButton::undo); }, false, false},
        EnabledState{"Redo", [](ProgramWindows &w) { return toolButton(w, ToolButton::redo); }, false, false},
        EnabledState{"Info", [](ProgramWindows &w) { return toolButton(w, ToolButton::info); }, false, true},
        EnabledState{
            "Monitor", [](ProgramWindows &w) { return toolButton(w, ToolButton::monitor); }, false, true},
        EnabledState{
            "Process", [](ProgramWindows &w) { return toolButton(w, ToolButton::process); }, false, true},
        EnabledState{"FrequencyKnob",
                     [](ProgramWindows &w) {
                         return static_cast<QWidget *>(w.equaliser()->knob(velmora::Knob::frequency));
                     },
                     false,
                     true},
        EnabledState{"BandWidthKnob",
                     [](ProgramWindows &w) {
                         return static_cast<QWidget *>(w.equaliser()->knob(velmora::Knob::bandWidth));
                     },
                     false,
                     true},
        EnabledState{"GainKnob",
                     [](ProgramWindows &w) {
                         return static_cast<QWidget *>(w.equaliser()->knob(velmora::Knob::gain));
                     },
                     false,
                     true},
        EnabledState{
            "GainRangeToggle",
            [](ProgramWindows &w) { return static_cast<QWidget *>(w.equaliser()->gainRangeToggle()); },
            false,
            true},
        EnabledState{"SetButton",
                     [](ProgramWindows &w) { return static_cast<QWidget *>(w.equaliser()->setButton()); },
                     false,
                     true},
        EnabledState{"Fader",
                     [](ProgramWindows &w) { return static_cast<QWidget *>(w.equaliser()->fader()); },
                     false,
                     true},
        EnabledState{
            "PlayerPlay",
            [](ProgramWindows &w) { return static_cast<QWidget *>(w.tool()->player()->playButton()); },
            false,
            true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Program, FirstFileFillsTheEqualiserDisplaysAndSecondFileKeepsTheSection) {
    StartedProgram started;
    frmPar &eq = *started.windows().equaliser();
    // Checked before a file is opened, so the values below are known to come from the opening and
    // not from the construction of the window.
    EXPECT_EQ(eq.displayText(velmora::Display::gain), QString()) << "empty until the window fills them";
    started.openNewFile("first.wav");
    // Numbers that are not negative carry a leading blank where a minus would stand, so 60 is
    // shown as " 60"; comparisons have to include it.
    EXPECT_EQ(eq.displayText(velmora::Display::frequency), QStringLiteral(" 60"));
    EXPECT_EQ(eq.displayText(velmora::Display::gain), QStringLiteral(" 0"));
    EXPECT_EQ(eq.displayText(velmora::Display::level), QStringLiteral(" 100"));
    EXPECT_EQ(eq.knob(velmora::Knob::gain)->minimum(), -12);
    EXPECT_EQ(started.windows().tool()->windowTitle(), QStringLiteral("first.wav"));
    // One Page Up lifts the gain from 0 to 10, within the upper limit of 12. A value other than
    // the starting one is needed here, otherwise a kept section and a reset one would look alike
    // after the second file.
    QTest::keyClick(eq.knob(velmora::Knob::gain), Qt::Key_PageUp);
    started.openNewFile("second.wav");
    EXPECT_EQ(eq.displayText(velmora::Display::gain), QStringLiteral(" 10"))
        << "the section stays for later files";
    EXPECT_EQ(started.windows().tool()->windowTitle(), QStringLiteral("second.wav"));
    EXPECT_EQ(started.dialogs.openDialogs.back().title, "Open File");
}

TEST(Program, EqualiserWindowCannotBeClosedOnItsOwn) {
    StartedProgram started;
    // QWidget::close() returns false when the window turns the close event down, so this covers
    // closing by whatever route sends that event; the flag below covers the button in the title
    // bar.
    EXPECT_FALSE(started.windows().equaliser()->close());
    EXPECT_TRUE(started.windows().equaliser()->isVisible());
    EXPECT_FALSE(started.windows().equaliser()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// Closing the tool window is what ends the program. The empty message list shows that no save
// prompt appeared although a file was open, and the equaliser window has to disappear along with
// it.
TEST(Program, ClosingWithoutRunsEndsWithoutAskingAndWritesTheSettings) {
    StartedProgram started;
    QSignalSpy ended(&started.windows(), &ProgramWindows::programEnded);
    started.openNewFile("quiet.wav");
    EXPECT_TRUE(started.windows().tool()->close());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(started.dialogs.messages.empty());
    EXPECT_FALSE(started.windows().equaliser()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(started.configFolder() + "/TONARIA.INI"));
}

TEST(Program, HelpOpensAtItsTopicAndClosesAtTheEnd) {
    StartedProgram started;
    QTest::mouseClick(started.windows().tool()->helpButton(), Qt::LeftButton);
    HelpViewer *help = started.windows().ui().help();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->browser()->source().fragment() == QStringLiteral("topic10"));
    EXPECT_FALSE(help->browser()->toPlainText().isEmpty());
    // Wholly on the screen, also where that is smaller than its usual size (the
    // run at twofold scale).
    EXPECT_TRUE(help->screen()->availableGeometry().contains(help->geometry()));
    // The viewer is still used after this call, so ending the program has to hide the help window
    // and must not delete it on the spot.
    EXPECT_TRUE(started.windows().tool()->close());
    EXPECT_FALSE(help->isVisible());
}

// Where the help file is found: beside the program in the build tree, in the
// data folder of an installed program.
struct HelpPlace {
    const char *name;
    const char *helpAt;  // relative to a prefix; empty: no help file
    const char *found;   // what locate answers, relative to the prefix; empty: nothing found
    friend void PrintTo(const HelpPlace &row, std::ostream *out) { *out << row.name; }
};

class HelpFile : public ::testing::TestWithParam<HelpPlace> {};

// Lays out a small program folder under a temporary prefix: bin is present in each row, the help
// file only where the row names a place. locate is given the path of bin, as if the program stood
// there.
TEST_P(HelpFile, IsFoundBesideTheProgramOrInItsDataFolder) {
    QTemporaryDir prefix;
    QDir(prefix.path()).mkpath(QStringLiteral("bin"));
    const QString helpAt = QString::fromLatin1(GetParam().helpAt);
    if (!helpAt.isEmpty()) {
        QDir(prefix.path()).mkpath(QFileInfo(prefix.filePath(helpAt)).path());
        QFile file(prefix.filePath(helpAt));
        // Opening for writing creates an empty file, which is enough because only the path that
        // locate returns is tested, not the content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString found = HelpViewer::locate(prefix.filePath(QStringLiteral("bin")));
    const QString expected = QString::fromLatin1(GetParam().found);
    // With no help file under the prefix, the test only demands that the answer does not point
    // into it; a help file found elsewhere on the machine is no failure. Otherwise the answer must
    // equal the cleaned path, so one that still read "bin/../share" would not match.
    if (expected.isEmpty())
        EXPECT_FALSE(found.startsWith(prefix.path())) << found.toStdString();
    else
        EXPECT_EQ(found, QDir::cleanPath(prefix.filePath(expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Program, HelpFile,
    ::testing::Values(
        HelpPlace{"BesideTheProgram", "bin/velmora12.html", "bin/velmora12.html"},
        HelpPlace{"InstalledDataFolder", "share/velmora12/velmora12.html", "share/velmora12/velmora12.html"},
        HelpPlace{"Missing", "", ""}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
