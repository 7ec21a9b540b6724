// SPDX-License-Identifier: GPL-3.0-or-later
// The frequency parameters dialog: the digit-only fields, the checks of OK at
// their boundaries with the field restored and focused, the scale options
// that act at once and the typed-frequency flag set by the filling.
#include <ostream>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "freqpar.h"
#include "rowname.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

// A 44100 Hz file: the frequency limit is 16000 Hz; the scale starts at 60 ... 16000.
class FrequencyDialog : public ::testing::Test {
protected:
    // Built anew for every test and every table row, so a scale accepted in one case is gone in
    // the next.
    Session session{44100};
};

// One press of OK: the three texts entered and the outcome expected. refusedField and restoredText
// are either both null, for an accepted row, or both set. Zero can mean "not checked" for the knob
// because the lowest position in the table is 1.
struct OkCase {
    const char *name;
    const char *lower;
    const char *upper;
    const char *centre;
    const char *refusedField;  // null when accepted
    const char *restoredText;  // the refused field afterwards
    int knobPosition;          // when accepted; 0: not checked
};

// GoogleTest finds this overload by the argument's type and prints the row's name in place of the
// raw bytes of the struct.
void PrintTo(const OkCase &row, std::ostream *out) {
    *out << row.name;
}

// The rows sit on both sides of each limit. The upper limit must lie at least 100 Hz above the
// lower: 60 with 160 passes, 61 with 160 is refused. The lower one may not go under 60, nor the
// upper one over 16000. A refusal of the gap falls on the lower field, which is why an empty upper
// field is reported on Text1. The centre may equal either limit, giving knob position 1 or 100.
// The twenty-digit number must be refused like any too large value and not wrap round to a small
// one.
const OkCase kOkCases[] = {
    {"lower_60_upper_160_accepted", "60", "160", "100", nullptr, nullptr, 0},
    {"lower_61_upper_160_refused_on_lower", "61", "160", "100", "Text1", "60", 0},
    {"lower_59_refused", "59", "1000", "100", "Text1", "60", 0},
    {"upper_at_limit_accepted", "60", "16000", "1000", nullptr, nullptr, 0},
    {"upper_above_limit_refused", "60", "16001", "1000", "Text2", "16000", 0},
    {"empty_upper_refused_on_lower", "60", "", "1000", "Text1", "60", 0},
    {"empty_centre_refused", "60", "16000", "", "Text3", "60", 0},
    {"centre_above_upper_refused", "100", "5000", "5001", "Text3", "60", 0},
    {"centre_at_lower_gives_position_1", "100", "5000", "100", nullptr, nullptr, 1},
    {"centre_at_upper_gives_position_100", "100", "5000", "5000", nullptr, nullptr, 100},
    {"overlong_upper_refused", "60", "99999999999999999999", "1000", "Text2", "16000", 0},
};

// FrequencyDialog already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FrequencyOk : public FrequencyDialog, public ::testing::WithParamInterface<OkCase> {};

TEST_P(FrequencyOk, ChecksTheFieldsInOrder) {
    const OkCase &row = GetParam();
    // Copies, not references, so that they still hold the old values after OK has been pressed.
    const FrequencyScale before = session.program().frequencyScale();
    const std::int32_t centreBefore = session.program().centreFrequency();
    // The restored texts in the table, 60 and 16000, are these starting values. If the defaults
    // change, the test stops here and not with a puzzling mismatch further down.
    ASSERT_EQ(before.lower, 60);
    ASSERT_EQ(before.upper, 16000);
    ASSERT_EQ(centreBefore, 60);

    freqPar dialog(session.program());
    dialog.show();
    // Connected before the fields are set, so a beep caused by filling them from code would be
    // counted too.
    QSignalSpy beeps(&dialog, &freqPar::beeped);
    control<QLineEdit>(dialog, "Text1")->setText(QString::fromLatin1(row.lower));
    control<QLineEdit>(dialog, "Text2")->setText(QString::fromLatin1(row.upper));
    control<QLineEdit>(dialog, "Text3")->setText(QString::fromLatin1(row.centre));
    // Cleared just before the click, so that a position found later was set by OK and not by
    // earlier steps.
    session.ui.knobPositions.clear();
    QTest::mouseClick(control<QPushButton>(dialog, "Command3D1"), Qt::LeftButton);

    if (row.refusedField == nullptr) {
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(session.program().frequencyScale().lower, std::stoi(row.lower));
        EXPECT_EQ(session.program().frequencyScale().upper, std::stoi(row.upper));
        EXPECT_EQ(session.program().centreFrequency(), std::stoi(row.centre));
        EXPECT_EQ(beeps.count(), 0);
        EXPECT_TRUE(session.ui.messages.empty());
        if (row.knobPosition != 0) {
            EXPECT_EQ(session.ui.knobPositions[Knob::frequency], row.knobPosition);
        }
        // The checks below use refusedField and restoredText, which are null in an accepted row.
        return;
    }
    EXPECT_TRUE(dialog.isVisible()) << "a refusal keeps the dialog open";
    auto *refused = control<QLineEdit>(dialog, row.refusedField);
    EXPECT_EQ(refused->text().toStdString(), row.restoredText);
    // The dialog's own focus widget is asked, which does not depend on the dialog being the active
    // window.
    EXPECT_EQ(dialog.focusWidget(), refused);
    // A refusal on any field must leave the whole scale and the centre alone, including values
    // whose own fields were in order.
    EXPECT_EQ(session.program().frequencyScale().lower, before.lower);
    EXPECT_EQ(session.program().frequencyScale().upper, before.upper);
    EXPECT_EQ(session.program().centreFrequency(), centreBefore);
    // Compared as a std::string, since == on two char pointers would compare addresses. A refused
    // centre is the one case with a message box; the limits are refused without one.
    const bool centreRefused = std::string(row.refusedField) == "Text3";
    if (centreRefused) {
        ASSERT_EQ(session.ui.messages.size(), 1u);
        EXPECT_EQ(session.ui.messages[0].text, "Incompatible center frequency");
        EXPECT_EQ(session.ui.messages[0].title, "ERROR !");
        EXPECT_EQ(session.ui.messages[0].icon, MessageIcon::critical);
        EXPECT_EQ(session.ui.messages[0].buttons, MessageButtons::ok);
    } else {
        EXPECT_TRUE(session.ui.messages.empty());
    }
    // The beep may come from the dialog's signal or through the user interface, so both are added
    // up and the sum has to be one.
    EXPECT_EQ(beeps.count() + session.ui.beeps, 1) << "one beep for the refusal";
}

INSTANTIATE_TEST_SUITE_P(Boundaries, FrequencyOk, ::testing::ValuesIn(kOkCases), RowName{});

// Keys sent to an emptied field, the text that should remain and one beep per dropped key. "-1.5 "
// loses the sign, the point and the blank, which leaves 15 and makes 3 beeps.
struct TypingCase {
    const char *name;
    const char *typed;
    const char *kept;
    int beeps;
};

void PrintTo(const TypingCase &row, std::ostream *out) {
    *out << row.name;
}

const TypingCase kTypingCases[] = {
    {"digits_kept", "1234", "1234", 0},
    {"letters_dropped_with_a_beep_each", "1a2b", "12", 2},
    {"sign_point_and_blank_dropped", "-1.5 ", "15", 3},
};

class FrequencyTyping : public FrequencyDialog, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(FrequencyTyping, FieldsTakeDigitsOnly) {
    const TypingCase &row = GetParam();
    freqPar dialog(session.program());
    dialog.show();
    for (const char *name : {"Text1", "Text2", "Text3"}) {
        auto *field = control<QLineEdit>(dialog, name);
        field->clear();
        // Made inside the loop, so that the count starts at zero for each field.
        QSignalSpy beeps(&dialog, &freqPar::beeped);
        // Sends real key events one character at a time. setText() would not do here, as it sets
        // the text without any key press.
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        EXPECT_EQ(field->text().toStdString(), row.kept) << name;
        EXPECT_EQ(beeps.count(), row.beeps) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, FrequencyTyping, ::testing::ValuesIn(kTypingCases), RowName{});

TEST_F(FrequencyDialog, BackspaceEditsAndEnterIsDropped) {
    freqPar dialog(session.program());
    dialog.show();
    auto *field = control<QLineEdit>(dialog, "Text2");
    field->setFocus();
    // Puts the cursor behind the last digit without selecting anything, so Backspace removes one
    // character: 16000 becomes 1600.
    field->end(false);
    QSignalSpy beeps(&dialog, &freqPar::beeped);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("1600"));
    QTest::keyClick(field, Qt::Key_Return);
    // The spy has been listening since before Backspace, so a count of 1 says both that Backspace
    // was silent and that Enter beeped. In a QDialog, Enter can press the default button, hence
    // the check that the dialog is still open.
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(FrequencyDialog, PastedTextMustBeDigitsToo) {
    freqPar dialog(session.program());
    dialog.show();
    auto *field = control<QLineEdit>(dialog, "Text3");
    field->clear();
    QApplication::clipboard()->setText(QStringLiteral("12ab"));
    field->paste();
    // A paste is taken or refused as a whole: nothing of "12ab" stays, whereas typing "1a2b" key
    // by key keeps 12.
    EXPECT_EQ(field->text(), QString());
    QApplication::clipboard()->setText(QStringLiteral("125"));
    field->paste();
    EXPECT_EQ(field->text(), QStringLiteral("125"));
}

TEST_F(FrequencyDialog, CtrlASelectsAllAndCtrlCAndCtrlVCopyAndPasteDigits) {
    freqPar dialog(session.program());
    dialog.show();
    auto *upper = control<QLineEdit>(dialog, "Text2");
    auto *centre = control<QLineEdit>(dialog, "Text3");
    QSignalSpy beeps(&dialog, &freqPar::beeped);
    // Emptied so that the 16000 read back below must come from Ctrl+C.
    QApplication::clipboard()->clear();
    QTest::keyClick(upper, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(upper->selectedText(), QStringLiteral("16000"));
    QTest::keyClick(upper, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("16000"));
    // Selects the 60 in the field, so that the paste replaces it and does not add to it.
    QTest::keyClick(centre, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(centre, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(centre->text(), QStringLiteral("16000")) << "pasted over the selection";
    EXPECT_EQ(beeps.count(), 0);

    // Letters, a sign, a blank between digits and an empty clipboard are each refused, leaving the
    // 16000 pasted before.
    const struct {
        const char *clipboard;
        const char *kept;
    } refused[] = {{"12ab", "16000"}, {"-5", "16000"}, {"1 000", "16000"}, {"", "16000"}};
    for (const auto &row : refused) {
        QApplication::clipboard()->setText(QString::fromLatin1(row.clipboard));
        QTest::keyClick(centre, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(centre->text().toStdString(), row.kept) << row.clipboard;
    }
    // One spy serves the whole test: none for the accepted keys, four for these rows, and a fifth
    // for Ctrl+X.
    EXPECT_EQ(beeps.count(), 4) << "each refused paste beeps, as a refused key does";
    QTest::keyClick(centre, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(centre->text(), QStringLiteral("16000")) << "cutting stays refused";
    EXPECT_EQ(beeps.count(), 5);
}

TEST_F(FrequencyDialog, OpensWithTheStoredValues) {
    // Set before the dialog is made, because the dialog takes its values while being constructed;
    // it is not even shown here. Mode 2 corresponds to Option3D2, the linear scale.
    session.program().setScaleMode(2);
    freqPar dialog(session.program());
    EXPECT_EQ(control<QLineEdit>(dialog, "Text1")->text(), QStringLiteral("60"));
    EXPECT_EQ(control<QLineEdit>(dialog, "Text2")->text(), QStringLiteral("16000"));
    EXPECT_EQ(control<QLineEdit>(dialog, "Text3")->text(), QStringLiteral("60"));
    EXPECT_FALSE(control<QRadioButton>(dialog, "Option3D1")->isChecked());
    EXPECT_TRUE(control<QRadioButton>(dialog, "Option3D2")->isChecked());
}

TEST_F(FrequencyDialog, LinearThenCancelKeepsTheLinearScale) {
    freqPar dialog(session.program());
    dialog.show();
    // An edit that differs from the stored 60, so that the last check can tell discarded fields
    // from saved ones.
    control<QLineEdit>(dialog, "Text1")->setText(QStringLiteral("100"));
    QTest::mouseClick(control<QRadioButton>(dialog, "Option3D2"), Qt::LeftButton);
    EXPECT_EQ(session.program().frequencyScale().mode, 2) << "at once";
    QTest::mouseClick(control<QPushButton>(dialog, "Command3D2"), Qt::LeftButton);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Cancel drops what was typed but does not undo the scale mode, which went to the program at
    // the click on the option.
    EXPECT_EQ(session.program().frequencyScale().mode, 2);
    EXPECT_EQ(session.program().frequencyScale().lower, 60) << "the fields are discarded";
}

TEST_F(FrequencyDialog, TheFillingMarksTheCentreAsTyped) {
    // Even a cancelled dialog leaves the flag set: the next knob event shows
    // the centre frequency as it stands instead of the knob's.
    {
        // The inner block destroys the dialog before the knob moves, which shows that the flag
        // lives in the program and outlasts the dialog.
        freqPar dialog(session.program());
        dialog.show();
        QTest::mouseClick(control<QPushButton>(dialog, "Command3D2"), Qt::LeftButton);
    }
    session.program().frequencyKnobScrolled(50);
    EXPECT_EQ(session.program().centreFrequency(), 60);
    // The same position is sent twice on purpose. The first event uses up the flag and leaves the
    // centre at 60; only the second takes the knob's frequency.
    session.program().frequencyKnobScrolled(50);
    EXPECT_NE(session.program().centreFrequency(), 60) << "the flag is cleared by the first event";
}

TEST_F(FrequencyDialog, AcceptedCentreMovesTheKnobAndRedrawsAnOpenMonitor) {
    session.program().gainKnobScrolled(6);
    frmMonitor *monitor = session.openMonitor();
    // Taken after the monitor is open, so that its opening does not count and OK must cause
    // exactly one redraw.
    const int redraws = session.ui.redraws;
    freqPar dialog(session.program());
    dialog.show();
    // Only the centre is changed. The limits stay at 60 and 16000, the scale for which position 25
    // is expected.
    control<QLineEdit>(dialog, "Text3")->setText(QStringLiteral("1000"));
    QTest::mouseClick(control<QPushButton>(dialog, "Command3D1"), Qt::LeftButton);

    EXPECT_EQ(session.program().centreFrequency(), 1000);
    EXPECT_EQ(session.ui.knobPositions[Knob::frequency], 25);  // 24.78 on the 60 ... 16000 log scale
    EXPECT_EQ(session.ui.redraws, redraws + 1);
    monitor->close();
}

TEST_F(FrequencyDialog, HasItsCaptionAndFixedSize) {
    freqPar dialog(session.program());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Freq. parameters"));
    EXPECT_TRUE(dialog.isModal());
    // Read without showing the dialog, so the size has to be set during construction.
    EXPECT_EQ(dialog.size(), QSize(233, 186));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    // The leading blanks belong to the captions and are compared exactly.
    EXPECT_EQ(control<QPushButton>(dialog, "Command3D1")->text(), QStringLiteral("         OK"));
    EXPECT_EQ(control<QPushButton>(dialog, "Command3D2")->text(), QStringLiteral("       CANCEL"));
}

}  // namespace
}  // namespace velmora::test
