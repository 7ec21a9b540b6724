// SPDX-License-Identifier: GPL-3.0-or-later
// The secondary windows with the keyboard alone: Escape closes each (the
// frequency parameters as CANCEL, with the values it found), and the
// audition window's every control is reached with Tab and does its thing
// with Space or its own key.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auditionwindows.h"
#include "fader.h"
#include "freqpar.h"
#include "frmaudition.h"
#include "frminfo.h"
#include "frmpar.h"
#include "programwindows.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

// The key goes to whichever widget holds the focus, and to the window itself only when none does,
// so a run of Tab presses carries on from where the last one landed. Events are processed before
// returning, so callers can check the outcome at once.
void press(QWidget &w, Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, key);
    QCoreApplication::processEvents();
}

class WindowKeys : public ::testing::Test {
protected:
    // The file has to be open before the knobs are moved, since the boost is meant for that sound.
    // Twelve dB is a gain of about 3.98, so at the full boost a 16-bit peak above roughly 8230
    // already passes 32767.
    void SetUp() override {
        // A loud sine under a +12 dB boost: it clips at full level, so "Safe level" has work.
        const std::string path = started.folder() + "/LOUD.WAV";
        writeWave(path, 2, 44100, sine(8820, 2, 20000.0, 202.0));
        started.openPath(path);
        started.program().frequencyKnobScrolled(25);
        started.program().bandWidthKnobScrolled(100);
        started.program().gainKnobScrolled(12);
    }
    // The checks are EXPECT because the ASSERT macros return nothing and cannot stand in a
    // function that returns a reference. The window is made active so that the keys sent later
    // find a focused widget.
    frmAudition &openAudition() {
        started.windows().audition()->open();
        frmAudition *window = started.windows().audition()->window();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(activateWindow(*window));
        return *window;
    }
    StartedProgram started;
};

TEST_F(WindowKeys, EscapeClosesTheInformationWindow) {
    started.windows().ui().openInformationWindow();
    // A QPointer turns null when its window is deleted, so the wait below can accept either a
    // hidden window or a deleted one without touching freed memory.
    QPointer<frmInfo> info = started.windows().ui().info();
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(activateWindow(*info));
    press(*info, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return info.isNull() || !info->isVisible(); }));
}

TEST_F(WindowKeys, EscapeClosesTheAuditionWindow) {
    frmAudition &window = openAudition();
    press(window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(started.program().audition().windowOpen());
}

// The dialog is shown without exec, so the test keeps control, can type into it and can still read
// its result after it closes.
TEST_F(WindowKeys, EscapeInATypedFieldCancelsTheFrequencyParameters) {
    const FrequencyScale before = started.program().frequencyScale();
    freqPar dialog(started.program());
    // The spy has to exist before the first key is typed, or an early beep would go uncounted.
    QSignalSpy beeps(&dialog, &freqPar::beeped);
    ASSERT_TRUE(activateWindow(dialog));
    auto *lower = dialog.findChild<QLineEdit *>(QStringLiteral("Text1"));
    ASSERT_NE(lower, nullptr);
    lower->setFocus();
    // With the old text selected, typing replaces it, so the field holds a real unsaved edit when
    // Escape arrives.
    lower->selectAll();
    QTest::keyClicks(lower, QStringLiteral("25"));
    press(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(beeps.count(), 0) << "Escape is no refused key";
    EXPECT_EQ(started.program().frequencyScale().lower, before.lower);
}

TEST_F(WindowKeys, TabReachesEveryControlOfTheAuditionWindowInOrder) {
    frmAudition &window = openAudition();
    // The list below takes only enabled controls. A button that became enabled halfway through the
    // Tab presses would shift the order, so this waits for it first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<QPushButton *>(QStringLiteral("safeLevelButton"))->isEnabled(); }));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("positionSlider"))
        << "the window opens on the position, where Space plays";
    // The play button is disabled here, with no sound output; the rest are
    // reached as they are read, left to right and top to bottom.
    std::vector<const char *> order;
    for (const char *name : {"backButton",
                             "playButton",
                             "positionSlider",
                             "bypassButton",
                             "levelMatchBox",
                             "spectrumBox",
                             "safeLevelButton"})
        if (window.findChild<QWidget *>(QString::fromLatin1(name))->isEnabled()) order.push_back(name);
    // Seven names are tried and only the play button may be missing, which leaves at least six.
    ASSERT_GE(order.size(), 6u);
    window.findChild<QWidget *>(QString::fromLatin1(order.front()))->setFocus(Qt::TabFocusReason);
    // The modulo makes the last press wrap round: with six controls, presses 1 to 5 expect entries
    // 1 to 5 and press 6 expects entry 0 again.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        press(window, Qt::Key_Tab);
        const char *expected = order[i % order.size()];
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), expected) << "after Tab " << i;
    }
}

TEST_F(WindowKeys, SpaceTogglesTheFocusedCheckBoxAndTheLettersDoTheRest) {
    frmAudition &window = openAudition();
    QSignalSpy plays(&window, &frmAudition::playRequested);
    auto *levelMatch = window.findChild<QCheckBox *>(QStringLiteral("levelMatchBox"));
    auto *spectrum = window.findChild<QCheckBox *>(QStringLiteral("spectrumBox"));
    const bool spectrumBefore = spectrum->isChecked();
    spectrum->setFocus(Qt::TabFocusReason);
    press(window, Qt::Key_Space);
    EXPECT_NE(spectrum->isChecked(), spectrumBefore) << "Space toggles the focused check box";
    EXPECT_EQ(plays.count(), 0) << "and plays nothing";

    // The same key now goes to the slider. The spy's count is cumulative, so the zero above and
    // the one below together show that only this press asked for playing.
    window.findChild<QSlider *>(QStringLiteral("positionSlider"))->setFocus(Qt::TabFocusReason);
    press(window, Qt::Key_Space);
    EXPECT_EQ(plays.count(), 1) << "Space on the slider plays";

    // The focus is still on the slider here, so M has to work without the check box being focused.
    const bool matched = levelMatch->isChecked();
    press(window, Qt::Key_M);
    EXPECT_NE(levelMatch->isChecked(), matched) << "M switches the level match";

    auto *safe = window.findChild<QPushButton *>(QStringLiteral("safeLevelButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return safe->isEnabled(); }));
    press(window, Qt::Key_S);
    // The level is read only once the button is enabled, because the search need not be over when
    // the key press returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return safe->isEnabled(); })) << "the level searched";
    EXPECT_LT(started.program().state().outputLevel, 100) << "S sets the safe level";
    // The fader runs against the level: an output level of 80 puts it at 20.
    EXPECT_EQ(started.windows().equaliser()->fader()->value(), 100 - started.program().state().outputLevel);
}

}  // namespace
}  // namespace velmora::test
