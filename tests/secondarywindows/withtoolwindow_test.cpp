// SPDX-License-Identifier: GPL-3.0-or-later
// The secondary windows inside the whole program: opened by the tool
// window's and the equaliser window's buttons, reached by the program through
// the real user interface.
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "dialogs.h"
#include "freqpar.h"
#include "frminfo.h"
#include "frmlogo.h"
#include "frmmonitor.h"
#include "frmpar.h"
#include "frmpref.h"
#include "frmtool.h"
#include "helpviewer.h"
#include "knob.h"
#include "panel3d.h"
#include "pictures.h"
#include "programwindows.h"
#include "qtdc.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace velmora::test {
namespace {

// Takes the place of the real dialogs so that no test stops at a message box or file chooser.
// Messages are recorded and answered with OK, and open paths come from a queue that the test fills
// beforehand.
class AnsweringDialogs : public ui::Dialogs {
public:
    MessageAnswer message(QWidget *, std::string_view text, std::string_view, MessageIcon,
                          MessageButtons) override {
        messages.emplace_back(text);
        return MessageAnswer::ok;
    }
    std::optional<std::string> openPath(QWidget *, const FileDialogSetup &) override {
        // An empty queue acts like a user who cancels, and it has to be caught here because
        // front() on an empty deque is undefined.
        if (openAnswers.empty()) {
            return std::nullopt;
        }
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> savePath(QWidget *, const FileDialogSetup &) override { return std::nullopt; }
    void beep() override { ++beeps; }

    std::deque<std::optional<std::string>> openAnswers;
    std::vector<std::string> messages;
    int beeps = 0;
};

// Runs `act` on the modal dialog of type T once it is up (exec blocks the test).
template <typename T>
void whenShown(std::function<void(T &)> act) {
    // Must be called before the click that opens the dialog. The zero timer cannot fire until
    // events are processed, which happens inside the dialog's own loop. The action is captured by
    // copy because this function has returned by then.
    QTimer::singleShot(0, [act] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "the dialog did not come up";
            // Some other modal window may be up instead. Closing it ends its loop, so the test
            // fails rather than hangs.
            if (QWidget *other = QApplication::activeModalWidget()) {
                other->close();
            }
            return;
        }
        act(*dialog);
    });
}

class WithTheToolWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path root = folder.path().toStdString();
        std::filesystem::create_directories(root / "config");
        ProgramEnvironment environment;
        environment.configDir = root / "config";
        environment.cacheDir = root / "cache";
        environment.libraryDirs = {VELMORA_TEST_LIBRARY_DIR};
        // The windows are handed the scripted dialogs here, so everything opened from now on asks
        // those and not the desktop.
        windows = std::make_unique<ProgramWindows>(environment, dialogs, QString());
        windows->start();
        QTest::mouseClick(windows->logo()->picture(), Qt::LeftButton);

        soundPath = (root / "TONE.WAV").string();
        writeToneFile(soundPath, 44100, 4000);
        // The path is queued before the click, because the open button asks for it at once.
        dialogs.openAnswers.push_back(soundPath);
        QTest::mouseClick(windows->tool()->openButton(), Qt::LeftButton);
        // A fatal failure in SetUp keeps the test body from running, so each test can rely on an
        // open file.
        ASSERT_TRUE(windows->program().fileOpen());
    }

    // Returns null when no monitor came up, and callers assert on that. A window that fails to
    // become active is reported with ADD_FAILURE, which, unlike ASSERT, is allowed in a function
    // that returns a value.
    frmMonitor *pressMonitorButton() {
        QTest::mouseClick(windows->tool()->button(ToolButton::monitor), Qt::LeftButton);
        frmMonitor *monitor = windows->ui().monitor();
        if (monitor != nullptr && !QTest::qWaitForWindowActive(monitor)) {
            ADD_FAILURE() << "the monitor did not become active";
        }
        return monitor;
    }

    // Members are destroyed in reverse order, so the windows go before the dialogs they use and
    // the folder goes last. Keep this order when adding members.
    QTemporaryDir folder;
    AnsweringDialogs dialogs;
    std::unique_ptr<ProgramWindows> windows;
    std::string soundPath;
};

TEST_F(WithTheToolWindow, MonitorButtonOpensTheLabelledPlotThatFollowsTheGainKnob) {
    // The mode is set before the monitor opens, so this checks the labels it starts with rather
    // than a later relabelling.
    windows->program().setLogMode(true);
    frmMonitor *monitor = pressMonitorButton();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->label(1)->text(), QStringLiteral(" 39"));

    // The signals are emitted directly, which tests the path from the knob to the plot without
    // depending on mouse movement.
    emit windows->equaliser()->knob(Knob::frequency)->scrolled(80);
    emit windows->equaliser()->knob(Knob::bandWidth)->scrolled(40);
    emit windows->equaliser()->knob(Knob::gain)->scrolled(12);
    const QImage &canvas = monitor->plotArea()->canvas();
    int redAboveZero = 0;
    for (int x = 0; x < canvas.width(); ++x) {
        // Looks along one row a little above the middle: on a canvas 300 high, row 120 against a
        // middle of 150. The multiplication has to come first, as 40 / 100 alone is 0 in integers.
        redAboveZero += canvas.pixelColor(x, canvas.height() * 40 / 100) == QColor(Qt::red) ? 1 : 0;
    }
    EXPECT_GT(redAboveZero, 0) << "the boost is drawn";

    monitor->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(windows->ui().monitor(), nullptr);
}

TEST_F(WithTheToolWindow, InformationButtonShowsTheOpenedFile) {
    QTest::mouseClick(windows->tool()->button(ToolButton::info), Qt::LeftButton);
    frmInfo *info = windows->ui().info();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    // The window shows only the last 20 characters of the path: the 9 of "/TONE.WAV" and the 11
    // before them.
    EXPECT_EQ(info->valueUnder(QStringLiteral("Input Soundfile")).toStdString(),
              soundPath.substr(soundPath.size() - 20));
    EXPECT_EQ(info->valueUnder(QStringLiteral("Samples")), QStringLiteral(" 4000"));
}

TEST_F(WithTheToolWindow, PreferencesOkRelabelsTheOpenMonitor) {
    windows->program().setLogMode(true);
    frmMonitor *monitor = pressMonitorButton();
    ASSERT_NE(monitor, nullptr);
    // The clicks are prepared first because the preferences button does not return until its
    // dialog has closed. By the checks below, OK has already been pressed.
    whenShown<frmPref>([](frmPref &dialog) {
        QTest::mouseClick(dialog.findChild<QRadioButton *>(QStringLiteral("SSOption2")), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Command3D1")), Qt::LeftButton);
    });
    QTest::mouseClick(windows->tool()->preferencesButton(), Qt::LeftButton);

    EXPECT_FALSE(windows->program().logMode());
    // The monitor was open all along, so its labels must change in place when the mode goes from
    // logarithmic to linear.
    EXPECT_EQ(monitor->label(1)->text(), QStringLiteral("2"));
    EXPECT_EQ(monitor->label(10)->text(), QStringLiteral("KHz"));
}

TEST_F(WithTheToolWindow, SetButtonsDialogMovesTheFrequencyKnob) {
    whenShown<freqPar>([](freqPar &dialog) {
        auto *centre = dialog.findChild<QLineEdit *>(QStringLiteral("Text3"));
        // Without clearing, the typed digits would be added to the frequency already in the field.
        centre->clear();
        QTest::keyClicks(centre, QStringLiteral("1000"));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Command3D1")), Qt::LeftButton);
    });
    QTest::mouseClick(windows->equaliser()->setButton(), Qt::LeftButton);

    // One typed value is followed to three places: the program's frequency, the knob's position
    // and the display, whose text begins with a blank.
    EXPECT_EQ(windows->program().centreFrequency(), 1000);
    EXPECT_EQ(windows->equaliser()->knob(Knob::frequency)->value(), 25);
    EXPECT_EQ(windows->equaliser()->displayText(Display::frequency), QStringLiteral(" 1000"));
}

TEST_F(WithTheToolWindow, EveryWindowCarriesTheProgramIcon) {
    QTest::mouseClick(windows->tool()->button(ToolButton::info), Qt::LeftButton);
    ASSERT_NE(pressMonitorButton(), nullptr);
    ASSERT_NE(windows->ui().info(), nullptr);
    // Icons and pixmaps have no comparison by content, so both sides are turned into images and
    // compared pixel by pixel.
    const QImage icon = ui::pictures::programIcon().toImage();
    const std::pair<const char *, QWidget *> windowsShown[] = {
        {"tool", windows->tool()},
        {"equaliser", windows->equaliser()},
        {"monitor", windows->ui().monitor()},
        {"information", windows->ui().info()},
    };
    for (const auto &[name, window] : windowsShown) {
        EXPECT_EQ(window->windowIcon().pixmap(32).toImage(), icon) << name;
    }
}

TEST_F(WithTheToolWindow, ButtonsBringBackAWindowTheUserMinimised) {
    frmTool &tool = *windows->tool();
    QtUserInterface &ui = windows->ui();
    const struct {
        const char *name;
        QPushButton *button;
        // A function rather than a pointer, since none of these windows has been opened when the
        // table is built. Asking again after the second click also shows whether the window was
        // replaced.
        std::function<QWidget *()> window;
    } rows[] = {
        {"monitor", tool.button(ToolButton::monitor), [&ui] { return ui.monitor(); }},
        {"information", tool.button(ToolButton::info), [&ui] { return ui.info(); }},
        {"help", tool.helpButton(), [&ui] { return ui.help(); }},
    };
    for (const auto &row : rows) {
        QTest::mouseClick(row.button, Qt::LeftButton);
        QWidget *window = row.window();
        ASSERT_NE(window, nullptr) << row.name;
        window->showMinimized();
        // Makes sure the window really was minimised, as otherwise the checks after the second
        // click would prove nothing.
        ASSERT_TRUE(window->isMinimized()) << row.name;
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ(row.window(), window) << row.name << ": the same window, not a second one";
        EXPECT_FALSE(window->isMinimized()) << row.name;
        EXPECT_TRUE(window->isVisible()) << row.name;
    }
}

}  // namespace
}  // namespace velmora::test
