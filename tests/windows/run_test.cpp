// SPDX-License-Identifier: GPL-3.0-or-later
// A run on a small file and what follows it: the processing window and its
// strip, the busy lamp, the caption, undo and redo, Save, Save As, and the
// close prompt.
#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>

#include "basics/clock.h"
#include "core/session.h"
#include "expectedrun.h"
#include "fader.h"
#include "frmpar.h"
#include "frmpct.h"
#include "frmtool.h"
#include "helpviewer.h"
#include "knob.h"
#include "playerstrip.h"
#include "programwindows.h"
#include "qtdc.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace {

using velmora::MessageAnswer;
using velmora::ToolButton;
using velmora::test::StartedProgram;

// 16384 bytes make one block of the engine: a file of five blocks and a bit.
constexpr int kFrames = 5 * 8192 + 1000;

// Fixture for the tests of a run. googletest builds a new one for each test, so a test starts with
// its own program, its own source file and nothing run yet.
class Run : public ::testing::Test {
protected:
    // The gain has to leave zero here, because a run at gain zero is refused with a message.
    // Opening the file also uses up one open dialog, which is why later tests count 2 after Ctrl+O
    // and still 1 after a drop.
    void SetUp() override {
        source = started.openNewFile("song.wav", kFrames);
        QTest::keyClick(eq().knob(velmora::Knob::gain), Qt::Key_PageUp);  // +10 dB
    }
    frmPar &eq() { return *started.windows().equaliser(); }
    frmTool &tool() { return *started.windows().tool(); }
    QPushButton &button(ToolButton b) { return *tool().button(b); }
    // Hands out a reference, so what a test reads through it follows the program as it goes on. A
    // test that needs the settings of one moment must copy them.
    const velmora::SessionState &state() { return started.program().state(); }
    void click(QPushButton &b) { QTest::mouseClick(&b, Qt::LeftButton); }
    // The run is over when this returns, since the click is handled synchronously and the engine
    // blocks the event loop. The tests can therefore check the outcome on the next line, but
    // anything to be seen during the run needs a RunWatcher set up beforehand.
    void process() { click(button(ToolButton::process)); }
    QString caption() { return tool().windowTitle(); }

    StartedProgram started;
    std::string source;
};

// What the screen showed while the engine worked: the lamp, the pointer, and
// the strip's width at every paint of the progress area.
struct RunWatcher : QObject {
    // Both connections have this object as their context, so they end with it. The watcher must
    // exist before the run starts, as the signals come from inside the click on the process
    // button.
    explicit RunWatcher(QtUserInterface &ui, frmTool &tool) : tool_(tool) {
        connect(&ui, &QtUserInterface::processingShown, this, [this, &ui] {
            frmPct *window = ui.processingWindow();
            // Visibility and exposure are read before the attempt to close below, which would hide
            // the window if it succeeded.
            windowShown = window && window->isVisible();
            windowExposed = window && window->exposed();
            caption = window ? window->windowTitle() : QString();
            // QWidget::close() returns false when the window refuses to close, so this tries the
            // real thing instead of asking a flag. The member starts as true, so a signal that
            // never came would fail the test too.
            closable = window && window->close();
            picture = window ? window->picture() : nullptr;
            if (picture) picture->installEventFilter(this);
        });
        connect(&ui, &QtUserInterface::processingClosing, this, [this] {
            // The filter comes off while the picture still exists; the processing window is gone
            // by the time the run returns.
            if (picture) picture->removeEventFilter(this);
        });
    }
    // Sees each event of the picture before the picture itself does, and takes one sample per
    // paint. The three vectors are filled together, so one index means the same paint in all of
    // them.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && picture) {
            const QImage &canvas = picture->canvas();
            int width = 0;
            // Counts the unbroken run of strip-coloured pixels from the left edge along the middle
            // row. The mask drops the alpha byte, so only the colour counts. A canvas with no
            // strip yet gives 0, and the width check ends the loop on a full one.
            while (width < canvas.width() &&
                   (canvas.pixel(width, canvas.height() / 2) & 0xFFFFFF) == 0x0000C0)
                ++width;
            stripWidths.push_back(width);
            lampRed.push_back(tool_.lampOn());
            hourglass.push_back(QApplication::overrideCursor() &&
                                QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        }
        // False lets the paint go on to the picture; true would swallow it and nothing would be
        // drawn.
        return false;
    }
    frmTool &tool_;
    PictureBox *picture = nullptr;
    bool windowShown = false;
    bool windowExposed = false;  // on the screen before the run blocks the event loop
    bool closable = true;
    QString caption;
    std::vector<int> stripWidths;
    std::vector<bool> lampRed;
    std::vector<bool> hourglass;
};

// The offsets are those of a plain WAV header: the data chunk's name stands at byte 36 and the
// samples start at 44. With 41960 frames of two bytes, the samples take 83920 bytes, so the LIST
// chunk is looked for at 83964.
TEST_F(Run, WritesTheVersionFileAndMarksTheCaption) {
    process();
    EXPECT_EQ(caption(), QStringLiteral("song.wav [modified]"));
    ASSERT_FALSE(state().tempPath1.empty());
    ASSERT_TRUE(std::filesystem::exists(state().tempPath1));
    const auto bytes = velmora::test::readBytes(state().tempPath1);
    const auto sourceBytes = velmora::test::readBytes(source);
    // Comes before the slices below, which would run past the end of a version file that was too
    // short.
    ASSERT_GT(bytes.size(), sourceBytes.size());
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(std::string(bytes.begin() + 44 + kFrames * 2, bytes.begin() + 48 + kFrames * 2), "LIST");
    EXPECT_NE(velmora::test::Bytes(bytes.begin() + 44, bytes.begin() + 44 + kFrames * 2),
              velmora::test::Bytes(sourceBytes.begin() + 44, sourceBytes.end()))
        << "the samples are filtered";
    EXPECT_TRUE(button(ToolButton::save).isEnabled());
    EXPECT_TRUE(button(ToolButton::undo).isEnabled());
    EXPECT_FALSE(button(ToolButton::redo).isEnabled());
    // The player must change over to the new version by itself, as nothing here touches it after
    // the run.
    EXPECT_EQ(tool().player()->file().toStdString(), state().tempPath1) << "the new version is the one heard";
    EXPECT_EQ(started.windows().ui().processingWindow(), nullptr) << "the processing window is gone";
}

TEST_F(Run, StripGrowsWhileTheEngineWorksWithTheLampRedAndTheHourglass) {
    RunWatcher watcher(started.windows().ui(), tool());
    EXPECT_FALSE(tool().lampOn());
    process();
    EXPECT_TRUE(watcher.windowShown);
    EXPECT_TRUE(watcher.windowExposed) << "a window not yet exposed paints nothing until the run ends";
    EXPECT_FALSE(watcher.closable) << "the user cannot close the processing window";
    EXPECT_EQ(watcher.caption, QStringLiteral("Processing...."));
    // Six blocks: the strip's right edge before each is 1, 23, 45, 67, 89, 111 (133/6 steps).
    const std::vector<int> expected = {1, 23, 45, 67, 89, 111};
    ASSERT_FALSE(watcher.stripWidths.empty());
    // Paints without a strip are left out and repeats of one width are folded together, so extra
    // repaints do no harm: 0, 1, 1, 23 becomes 1, 23. A strip that was skipped or came out of
    // order still shows.
    std::vector<int> painted;
    for (int w : watcher.stripWidths)
        if (w > 0 && (painted.empty() || painted.back() != w)) painted.push_back(w);
    EXPECT_EQ(painted, expected) << "one paint for each new strip, while the run blocks the event loop";
    for (std::size_t i = 0; i < watcher.lampRed.size(); ++i) {
        // A paint before the first strip says nothing about the engine at work, so the lamp and
        // the pointer are not checked for it.
        if (watcher.stripWidths[i] == 0) continue;
        EXPECT_TRUE(watcher.lampRed[i]) << "paint " << i;
        EXPECT_TRUE(watcher.hourglass[i]) << "paint " << i;
    }
    EXPECT_FALSE(tool().lampOn()) << "grey again once the engine has returned";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Undo and redo only change which file is on show: the player goes to the source and then back to
// the same version file, with no second run between.
TEST_F(Run, UndoShowsTheSourceAndRedoTheRunAgain) {
    process();
    click(button(ToolButton::undo));
    EXPECT_EQ(caption(), QStringLiteral("song.wav"));
    EXPECT_FALSE(button(ToolButton::undo).isEnabled());
    EXPECT_TRUE(button(ToolButton::redo).isEnabled());
    EXPECT_EQ(tool().player()->file().toStdString(), source);
    click(button(ToolButton::redo));
    EXPECT_EQ(caption(), QStringLiteral("song.wav [modified]"));
    EXPECT_TRUE(button(ToolButton::undo).isEnabled());
    EXPECT_FALSE(button(ToolButton::redo).isEnabled());
    EXPECT_EQ(tool().player()->file().toStdString(), state().tempPath1);
}

TEST_F(Run, KeyboardShortcutsWorkTheSameButtons) {
    process();
    // Qt fires a window's shortcuts only while that window is active, and activation is
    // asynchronous, hence the wait before the key.
    tool().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tool()));
    QTest::keyClick(&tool(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(caption(), QStringLiteral("song.wav"));
    eq().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&eq()));
    QTest::keyClick(eq().knob(velmora::Knob::gain), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(caption(), QStringLiteral("song.wav [modified]")) << "from the equaliser window too";
    // Read before Ctrl+S, so that the comparison does not depend on the version file still being
    // there after the save.
    const auto version = velmora::test::readBytes(state().tempPath1);
    QTest::keyClick(&tool(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(velmora::test::readBytes(source), version);
    EXPECT_FALSE(button(ToolButton::save).isEnabled());
    QTest::keyClick(&tool(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(started.dialogs.saveDialogs.size(), 1u);
    QTest::keyClick(&tool(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(started.dialogs.openDialogs.size(), 2u);
    QTest::keyClick(&tool(), Qt::Key_F1);
    ASSERT_NE(started.windows().ui().help(), nullptr);
    EXPECT_TRUE(started.windows().ui().help()->isVisible());
}

TEST_F(Run, SaveReplacesTheSourceAndDisablesSaveUndoAndRedo) {
    process();
    const auto version = velmora::test::readBytes(state().tempPath1);
    click(button(ToolButton::save));
    EXPECT_EQ(velmora::test::readBytes(source), version);
    EXPECT_EQ(caption(), QStringLiteral("song.wav"));
    EXPECT_FALSE(button(ToolButton::save).isEnabled());
    EXPECT_FALSE(button(ToolButton::undo).isEnabled());
    EXPECT_FALSE(button(ToolButton::redo).isEnabled());
    EXPECT_TRUE(button(ToolButton::saveAs).isEnabled());
    EXPECT_EQ(tool().player()->file().toStdString(), source);
}

TEST_F(Run, SaveAsCopiesTheVersionOnShowUnderTheChosenName) {
    process();
    const std::string copy = started.folder() + "/copy.wav";
    // The answer has to be queued before the click, because the dialog is opened and answered
    // inside it.
    started.dialogs.saveAnswers.push_back(copy);
    click(button(ToolButton::saveAs));
    ASSERT_EQ(started.dialogs.saveDialogs.size(), 1u);
    EXPECT_EQ(started.dialogs.saveDialogs[0].title, "Save File As");
    EXPECT_TRUE(started.dialogs.saveDialogs[0].confirmOverwrite);
    EXPECT_EQ(velmora::test::readBytes(copy), velmora::test::readBytes(state().tempPath1));
    EXPECT_EQ(caption(), QStringLiteral("song.wav [modified]")) << "the session stays as it was";
}

// What a person does from first to last: the centre turned with the wheel,
// the band width and the fader dragged, a run, Save As. The saved file holds
// exactly what the engine makes of the source with the section those
// settings design.
TEST_F(Run, TurnedByWheelAndByDraggingRunAndSavedAsGivesTheEnginesBytes) {
    ::Knob &frequency = *eq().knob(velmora::Knob::frequency);
    const QPointF middle(frequency.width() / 2.0, frequency.height() / 2.0);
    // An angle delta of 240 is two notches of an ordinary wheel, at 120 each.
    QWheelEvent notches(middle,
                        frequency.mapToGlobal(middle),
                        {},
                        QPoint(0, 240),
                        Qt::NoButton,
                        {},
                        Qt::NoScrollPhase,
                        false);
    QApplication::sendEvent(&frequency, &notches);
    ::Knob &width = *eq().knob(velmora::Knob::bandWidth);
    // The drag goes upwards, as y grows downwards in a widget: from 35 to 35 - steps, one pixel at
    // a time, far enough for five positions of the knob.
    const int steps = 5 * ::Knob::kPixelsPerPosition;
    QTest::mousePress(&width, Qt::LeftButton, {}, QPoint(20, 35));
    for (int y = 34; y >= 35 - steps; --y) QTest::mouseMove(&width, QPoint(20, y));
    QTest::mouseRelease(&width, Qt::LeftButton, {}, QPoint(20, 35 - steps));
    ::Fader &fader = *eq().fader();
    QTest::mousePress(&fader, Qt::LeftButton, {}, QPoint(fader.width() / 2, 20));
    QTest::mouseMove(&fader, QPoint(fader.width() / 2, 40));
    QTest::mouseRelease(&fader, Qt::LeftButton, {}, QPoint(fader.width() / 2, 40));
    // A copy, not the reference, so the reference run below is made from the settings as they
    // stood before the program's own run.
    const velmora::SessionState set = state();
    // Without these three checks a gesture that did nothing would go unnoticed, as both sides of
    // the final comparison would use the same unchanged setting.
    ASSERT_NE(set.centreFrequency, 60) << "the wheel turned the centre";
    ASSERT_NE(set.bandWidthSetting, 100) << "the drag turned the band width";
    ASSERT_LT(set.outputLevel, 100) << "the drag lowered the fader";

    process();
    const std::string copy = started.folder() + "/story.wav";
    started.dialogs.saveAnswers.push_back(copy);
    click(button(ToolButton::saveAs));

    // A second binding to the engine, apart from the program's, works out the reference. Save As
    // left the source file untouched, so it can still serve as the input here.
    velmora::EngineBinding engine{{velmora::test::libraryFolder()}};
    const std::optional<velmora::Coefficients> designed =
        engine.calcoloCoef(set.centreFrequency, set.sampleRate, set.gain, set.bandWidth);
    ASSERT_TRUE(designed);
    const velmora::test::Bytes expected =
        velmora::test::expectedRunBytes(engine,
                                        {.input = source,
                                         .output = started.folder() + "/reference.raw",
                                         .format = {set.channels, set.sampleRate, set.bitsPerSample},
                                         .dataLength = set.dataLength,
                                         .dataOffset = set.dataOffset,
                                         .coefficients = *designed,
                                         .outputLevel = set.outputLevel,
                                         .date = velmora::dateText(std::time_t{1766400000}),
                                         .engineerText = "",
                                         .progress = nullptr});
    EXPECT_EQ(velmora::test::readBytes(copy), expected);
}

TEST_F(Run, RunAtGainZeroIsRefusedWithItsMessage) {
    // Takes back the PageUp of SetUp, which brings the gain from 10 to 0.
    QTest::keyClick(eq().knob(velmora::Knob::gain), Qt::Key_PageDown);
    process();
    ASSERT_EQ(started.dialogs.messages.size(), 1u);
    EXPECT_EQ(started.dialogs.messages[0].text, "GAIN = 0 ");
    EXPECT_EQ(started.dialogs.messages[0].title, "ERROR !");
    // No [modified] in the caption: the refused run left no new version on show.
    EXPECT_EQ(caption(), QStringLiteral("song.wav"));
}

// One answer to the prompt and what must follow. Two flags are needed because No and Yes both end
// the program, but only Yes writes the version over the source.
struct CloseCase {
    const char *name;
    MessageAnswer answer;
    bool ends;
    bool sourceReplaced;
    friend void PrintTo(const CloseCase &row, std::ostream *out) { *out << row.name; }
};

// Takes the parameter through WithParamInterface, since Run already derives from ::testing::Test
// and TestWithParam would bring in a second one.
class ClosePrompt : public Run, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosePrompt, AsksWithTheSourcePathAndFollowsTheAnswer) {
    process();
    // Both files are read before closing, so either outcome can be compared: after Yes the source
    // must equal the version, otherwise its own earlier bytes.
    const auto sourceBefore = velmora::test::readBytes(source);
    const auto version = velmora::test::readBytes(state().tempPath1);
    started.dialogs.messageAnswers.push_back(GetParam().answer);
    QSignalSpy ended(&started.windows(), &ProgramWindows::programEnded);
    const bool closed = tool().close();
    ASSERT_EQ(started.dialogs.messages.size(), 1u);
    EXPECT_EQ(started.dialogs.messages[0].text, "Save changes to " + source + " ?");
    EXPECT_EQ(started.dialogs.messages[0].title, "Current file not saved");
    EXPECT_EQ(started.dialogs.messages[0].buttons, velmora::MessageButtons::yesNoCancel);
    EXPECT_EQ(closed, GetParam().ends);
    EXPECT_EQ(ended.count(), GetParam().ends ? 1 : 0);
    // The windows are still asked after closing, so a closed window must be hidden here and not
    // yet deleted.
    EXPECT_EQ(tool().isVisible(), !GetParam().ends);
    EXPECT_EQ(eq().isVisible(), !GetParam().ends);
    EXPECT_EQ(velmora::test::readBytes(source), GetParam().sourceReplaced ? version : sourceBefore);
    if (!GetParam().ends) {
        EXPECT_EQ(caption(), QStringLiteral("song.wav [modified]"));
        EXPECT_TRUE(std::filesystem::exists(state().tempPath1)) << "Cancel keeps the runs";
    }
}

// The lambda puts the row's name at the end of the test's name, so the names must differ and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Run, ClosePrompt,
                         ::testing::Values(CloseCase{"Cancel", MessageAnswer::cancel, false, false},
                                           CloseCase{"No", MessageAnswer::no, true, false},
                                           CloseCase{"Yes", MessageAnswer::yes, true, true}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(Run, FileDroppedOnTheToolWindowOpensAsTheOpenButtonDoes) {
    const std::string other = started.folder() + "/dropped.wav";
    velmora::test::writeWave(other, 2, 48000, velmora::test::sine(3000, 2, 5000.0));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});
    // The enter event has to come first and be accepted, as Qt passes a drop on to the widget that
    // accepted the drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tool(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tool(), &drop);
    EXPECT_EQ(caption(), QStringLiteral("dropped.wav"));
    // Rate and channels are checked besides the caption, to show that the dropped file was really
    // read and not just named.
    EXPECT_EQ(state().sampleRate, 48000);
    EXPECT_EQ(state().channels, 2);
    EXPECT_EQ(started.dialogs.openDialogs.size(), 1u) << "no dialog for a dropped file";
    EXPECT_EQ(started.windows().ui().latestInformation().channel, "stereo");

    // Data with text but no file URL must be turned away at the enter event, before any drop could
    // follow.
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&tool(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
