// SPDX-License-Identifier: GPL-3.0-or-later
// The information window: filled at its load with a new date and time, kept
// up to date while open, and showing the version on show after an undo.
#include <string>

#include <QAccessible>
#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "frminfo.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

// Each test builds a Session around a generated tone, opens the information window through
// openInformation and reads the captions back by their headings. Showing the window triggers its
// load, which makes the program send a new set of values, and session.ui.information collects
// these so that a test can count them. The window lives on the heap and disappears when it is
// closed, after which session.ui.info is null.
frmInfo *openInformation(Session &session) {
    auto *window = new frmInfo(session.program());
    // Set before show(), because showing the window triggers a filling of its own, which adds an
    // entry to session.ui.information.
    session.ui.info = window;
    if (!session.ui.information.empty()) {
        window->setValues(session.ui.information.back());  // as the tool window hands them over
    }
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// Text no longer than count comes back whole. Without that test the unsigned subtraction would
// wrap and substr would throw; 25 characters with a count of 20 give substr(5).
std::string lastCharacters(const std::string &text, std::size_t count) {
    return text.size() <= count ? text : text.substr(text.size() - count);
}

void expectFactsOfTheToneFile(const frmInfo &window, const Session &session) {
    EXPECT_EQ(window.valueUnder(QStringLiteral("Input Soundfile")).toStdString(),
              lastCharacters(session.soundPath(), 20));
    EXPECT_EQ(window.valueUnder(QStringLiteral("Sample Rate")), QStringLiteral(" 22050"));
    EXPECT_EQ(window.valueUnder(QStringLiteral("Bit")), QStringLiteral(" 16"));
    EXPECT_EQ(window.valueUnder(QStringLiteral("Channel")), QStringLiteral("mono"));
    // 11025 samples at 22050 per second last 0.5 s. The leading blanks of the other numbers are
    // part of the expected text.
    EXPECT_EQ(window.valueUnder(QStringLiteral("Lenght (sec.)")), QStringLiteral("0.5"));
    EXPECT_EQ(window.valueUnder(QStringLiteral("Samples")), QStringLiteral(" 11025"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4}$"))
                    .match(window.valueUnder(QStringLiteral("Date")))
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(window.valueUnder(QStringLiteral("Time")))
                    .hasMatch());
}

// The display keeps the path's last 20 characters; a screen reader hears it whole.
TEST(InformationWindow, TheWholePathIsTheFileDisplaysAccessibleDescription) {
    Session session(22050, 11025);
    frmInfo *window = openInformation(session);
    QWidget *display = window->findChild<QWidget *>(QStringLiteral("SSPanel2"));
    ASSERT_NE(display, nullptr);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(display);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Description).toStdString(), session.soundPath());
    window->close();
}

TEST(InformationWindow, LoadAsksForAFreshFilling) {
    Session session(22050, 11025);
    const std::size_t fillings = session.ui.information.size();
    frmInfo *window = openInformation(session);
    EXPECT_EQ(session.ui.information.size(), fillings + 1);
    expectFactsOfTheToneFile(*window, session);

    // Read before close(), since the window must not be touched once it has been closed and
    // deleted.
    const QString firstTime = window->valueUnder(QStringLiteral("Time"));
    window->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.ui.info.isNull());

    // Moves the session's clock on, so the second load shows a different time without any real
    // waiting.
    session.now += 61;
    frmInfo *again = openInformation(session);
    EXPECT_EQ(session.ui.information.size(), fillings + 2) << "each load fills it anew";
    EXPECT_NE(again->valueUnder(QStringLiteral("Time")), firstTime);
    again->close();
}

TEST(InformationWindow, ShowsTheVersionOnShowAfterAnUndo) {
    Session session(22050, 11025);
    session.program().gainKnobScrolled(6);
    session.program().processa();
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front().text;
    frmInfo *window = openInformation(session);
    window->setValues(InformationValues{});  // so that only the undo's filling can set it
    // Counted after the window's own load, so that any increase comes from undo().
    const std::size_t fillings = session.ui.information.size();

    session.program().undo();
    EXPECT_GT(session.ui.information.size(), fillings);
    expectFactsOfTheToneFile(*window, session);
    window->close();
}

TEST(InformationWindow, NothingTakesTheFocus) {
    Session session(22050, 11025);
    frmInfo *window = openInformation(session);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("INFO"));
    EXPECT_EQ(window->size(), QSize(177, 177));
    // findChildren searches recursively, so panels nested in other panels are checked too.
    for (const QWidget *child : window->findChildren<QWidget *>()) {
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->objectName().toStdString();
    }
    window->close();
}

}  // namespace
}  // namespace velmora::test
