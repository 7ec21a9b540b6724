// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of every window whole in its fixed place: each caption, label
// and display measured against its box with the font it is drawn in, on the
// widget that draws it, narrowed by a tenth at most and never smaller than
// a legible size, and clear of the dialog buttons' pictures.
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogpictures.h"
#include "freqpar.h"
#include "frminfo.h"
#include "frmmonitor.h"
#include "frmpar.h"
#include "frmpref.h"
#include "frmtool.h"
#include "look.h"
#include "panel3d.h"
#include "programwindows.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace {

using velmora::ui::kNarrowestStretch;
using velmora::ui::kSmallestLegiblePixels;
using velmora::ui::textWidth;

// One text to be measured, together with what is needed to measure it. The widget is borrowed, not
// owned: it supplies the paint device for the font metrics, so the window must outlive the list.
struct PlacedText {
    std::string where;
    QString text;
    QFont font;
    QRect box;
    const QWidget *widget;
    // The default lets the rows of widgets that show a single line leave this value out.
    bool wraps = false;  // may take more than one line
};

std::string nameOf(const QWidget &widget) {
    return (widget.window()->objectName() + QLatin1Char('.') + widget.objectName()).toStdString();
}

// Asks the widget's style where it draws the text, which leaves out the indicator of a check box
// or radio button and the frame of a push button. The option needs the state and text of the real
// button, as the style may use them for its answer.
QRect buttonContents(const QAbstractButton &button, QStyle::SubElement element) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return button.style()->subElementRect(element, &option, &button);
}

// The texts a window shows, each with the font and the box it is drawn in.
std::vector<PlacedText> textsOf(const QWidget &window) {
    // findChildren searches the whole tree below the window and also matches derived classes, so a
    // class that derives from another one listed here has to be kept out of the more general loop.
    std::vector<PlacedText> texts;
    for (const auto *panel : window.findChildren<CaptionPanel *>()) {
        // A panel counts as wrapping when its box has room for two lines: with a line spacing of
        // 14 pixels that starts at a height of 28. Panels are listed even when their text is
        // empty, so they add to the count a test asks for.
        const bool wraps = panel->textBox().height() >= 2 * QFontMetrics(panel->font()).lineSpacing();
        texts.push_back({nameOf(*panel), panel->text(), panel->textFont(), panel->textBox(), panel, wraps});
    }
    for (const auto *display : window.findChildren<ValueDisplay *>())
        if (!display->text().isEmpty())
            texts.push_back(
                {nameOf(*display), display->text(), display->textFont(), display->textBox(), display});
    for (const auto *button : window.findChildren<velmora::dialogs::DialogButton *>())
        texts.push_back(
            {nameOf(*button), button->text().trimmed(), button->captionFont(), button->captionBox(), button});
    for (const auto *frame : window.findChildren<velmora::dialogs::DialogFrame *>())
        texts.push_back({nameOf(*frame), frame->caption(), frame->captionFont(), frame->captionBox(), frame});
    for (const auto *label : window.findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts.push_back({nameOf(*label), label->text(), label->font(), label->contentsRect(), label});
    for (const auto *check : window.findChildren<QCheckBox *>())
        texts.push_back({nameOf(*check),
                         check->text(),
                         check->font(),
                         buttonContents(*check, QStyle::SE_CheckBoxContents),
                         check});
    for (const auto *option : window.findChildren<QRadioButton *>())
        texts.push_back({nameOf(*option),
                         option->text(),
                         option->font(),
                         buttonContents(*option, QStyle::SE_RadioButtonContents),
                         option});
    // Dialog buttons are push buttons too and were listed above with their own caption box.
    // Without this exclusion they would be measured a second time against the box of the style,
    // which takes no account of their picture.
    for (const auto *button : window.findChildren<QPushButton *>())
        if (!button->text().isEmpty() && !qobject_cast<const velmora::dialogs::DialogButton *>(button))
            texts.push_back({nameOf(*button),
                             button->text(),
                             button->font(),
                             buttonContents(*button, QStyle::SE_PushButtonContents),
                             button});
    return texts;
}

// Checks width, height, narrowing and size with non-fatal expectations, so one run reports
// everything wrong with a text. The trace names the window, the widget and the text.
void expectWholeAndReadable(const PlacedText &placed) {
    SCOPED_TRACE(placed.where + " \"" + placed.text.toStdString() + "\"");
    const QFontMetrics metrics(placed.font, placed.widget);
    QStringList pieces{placed.text};
    // Wrapped text is judged by the strictest case, each word on a line of its own: the widest
    // word must fit the width, and as many lines as there are words must fit the height.
    if (placed.wraps) pieces = placed.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &piece : pieces)
        EXPECT_LE(textWidth(placed.font, piece, placed.widget), placed.box.width())
            << "cut or touching its edge";
    const int lines = static_cast<int>(pieces.size());
    // The leading lies between lines, so the last line does not need it, and one pixel of rounding
    // is allowed. Two lines with a spacing of 14 and a leading of 2 need 26 pixels and pass in a
    // box of 25.
    EXPECT_LE(lines * metrics.lineSpacing() - metrics.leading(), placed.box.height() + 1) << "too tall";
    const int stretch = placed.font.stretch();
    // AnyStretch has the value 0 in Qt and means that no stretch was set. It has to be accepted on
    // its own, since as a number it would look narrower than the limit.
    EXPECT_TRUE(stretch == QFont::AnyStretch || stretch >= kNarrowestStretch) << "narrowed to " << stretch;
    // Qt reports -1 here for a font whose size was set in points, so the fonts drawn have to be
    // sized in pixels to pass.
    EXPECT_GE(placed.font.pixelSize(), kSmallestLegiblePixels);
}

// The minimum count keeps the test from passing on an empty or shortened list, for instance when
// widgets change their class and are no longer found.
void expectEveryTextFits(const QWidget &window, std::size_t atLeast) {
    const std::vector<PlacedText> texts = textsOf(window);
    EXPECT_GE(texts.size(), atLeast) << window.objectName().toStdString();
    for (const PlacedText &placed : texts) expectWholeAndReadable(placed);
}

class TextsFit : public ::testing::Test {
protected:
    void SetUp() override {
        // A stereo file with a name of wide letters: "stereo" and a full path display.
        started.openNewFile("WWWWWWWWWWWW.wav", 4000, 2);
        // A fatal failure in SetUp keeps the test body from running, so no window is measured in
        // its state without a file.
        ASSERT_TRUE(started.program().fileOpen());
    }
    velmora::test::StartedProgram started;
};

TEST_F(TextsFit, InTheEqualiserAndToolWindows) {
    expectEveryTextFits(*started.windows().equaliser(), 12);
    expectEveryTextFits(*started.windows().tool(), 1);
}

TEST_F(TextsFit, InTheMonitorOnBothAxes) {
    started.windows().ui().openMonitorWindow();
    frmMonitor *monitor = started.windows().ui().monitor();
    ASSERT_NE(monitor, nullptr);
    // The two axes carry different captions, so each has to be measured. The mode is set first and
    // then confirmed; the assertion on one label proves that the new captions have arrived before
    // they are measured.
    for (bool logarithmic : {true, false}) {
        started.program().setLogMode(logarithmic);
        started.program().preferencesConfirmed();
        ASSERT_EQ(monitor->label(9)->text(), logarithmic ? QStringLiteral("10.0K") : QStringLiteral("18"));
        expectEveryTextFits(*monitor, 18);
    }
}

TEST_F(TextsFit, InTheInformationWindow) {
    started.windows().ui().openInformationWindow();
    frmInfo *info = started.windows().ui().info();
    ASSERT_NE(info, nullptr);
    // Follows from the two channels of the file opened in SetUp, and shows that the window was
    // filled with that file's data.
    EXPECT_EQ(info->valueUnder(QStringLiteral("Channel")), QStringLiteral("stereo"));
    expectEveryTextFits(*info, 16);
}

TEST_F(TextsFit, InTheTwoDialogsWithTheirButtonsClearOfThePictures) {
    freqPar frequencies(started.program());
    frmPref preferences(started.program());
    for (QWidget *dialog : {static_cast<QWidget *>(&frequencies), static_cast<QWidget *>(&preferences)}) {
        expectEveryTextFits(*dialog, 6);
        for (const auto *button : dialog->findChildren<velmora::dialogs::DialogButton *>()) {
            SCOPED_TRACE(nameOf(*button));
            EXPECT_FALSE(button->captionBox().intersects(button->pictureInk()));
            // QRect::right() is the last column inside the rectangle. A picture that ends at
            // column 19 therefore needs a caption starting at 21 or later, which leaves column 20
            // blank between them.
            EXPECT_GE(button->captionBox().left(), button->pictureInk().right() + 2)
                << "a gap to the picture";
        }
    }
}

// OK and CANCEL both show their word whole in the dialog's caption font:
// bold in Preferences, regular in the frequency parameters.
TEST_F(TextsFit, OkAndCancelShareTheDialogsCaptionFontUnshrunk) {
    freqPar frequencies(started.program());
    frmPref preferences(started.program());
    const struct {
        QWidget *dialog;
        bool bold;
    } rows[] = {{&frequencies, false}, {&preferences, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dialog->objectName().toStdString());
        // The reference is the font as the program hands it out, before any fitting to a box.
        // Comparing with it is stricter than the general check, which would accept a slightly
        // narrowed caption.
        const QFont wanted = velmora::ui::sansFont(row.bold);
        for (const char *name : {"Command3D1", "Command3D2"}) {
            SCOPED_TRACE(name);
            const auto *button =
                row.dialog->findChild<velmora::dialogs::DialogButton *>(QString::fromLatin1(name));
            // Has to be fatal, because the button is dereferenced right after it.
            ASSERT_NE(button, nullptr);
            const QFont shown = button->captionFont();
            EXPECT_EQ(shown.family(), wanted.family());
            EXPECT_EQ(shown.pixelSize(), wanted.pixelSize());
            EXPECT_EQ(shown.bold(), row.bold);
            EXPECT_EQ(shown.stretch(), wanted.stretch()) << "not narrowed";
        }
    }
}

}  // namespace
