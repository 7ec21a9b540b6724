// SPDX-License-Identifier: GPL-3.0-or-later
// Not a test: runs the program as a person would, on a generated sound file,
// and writes a picture of every window and of the whole screen at each step
// into the folder given (grab_windows <folder>). Run it under a real X server
// (xvfb-run) to see the windows as the user does, or offscreen.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <cstdio>
#include <filesystem>

#include "fader.h"
#include "frminfo.h"
#include "frmlogo.h"
#include "frmmonitor.h"
#include "frmpar.h"
#include "frmpct.h"
#include "frmtool.h"
#include "helpviewer.h"
#include "knob.h"
#include "look.h"
#include "programwindows.h"
#include "qtuserinterface.h"
#include "windowskit.h"

namespace {

QString folder;

void save(QWidget *window, const QString &name) {
    if (!window) return;
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

void saveScreen(const QString &name) {
    QApplication::processEvents();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(
            QDir(folder).filePath(QStringLiteral("screen-") + name + QStringLiteral(".png")));
}

void settle(int ms = 150) {
    QTest::qWait(ms);
}

// The real dialogs, looked at and then answered as a person would: the open
// dialog is given a file, a message box its answer.
class PeekingDialogs : public velmora::ui::QtDialogs {
public:
    std::string nextOpen;
    QMessageBox::StandardButton nextAnswer = QMessageBox::Ok;

    velmora::MessageAnswer message(QWidget *parent, std::string_view text, std::string_view title,
                                   velmora::MessageIcon icon, velmora::MessageButtons buttons) override {
        const QMessageBox::StandardButton answer = nextAnswer;
        QTimer::singleShot(300, [answer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                save(box, QStringLiteral("message"));
                saveScreen(QStringLiteral("message"));
                if (QAbstractButton *button = box->button(answer)) button->click();
            }
        });
        return QtDialogs::message(parent, text, title, icon, buttons);
    }
    std::optional<std::string> openPath(QWidget *parent, const velmora::FileDialogSetup &setup) override {
        const QString path = QString::fromStdString(nextOpen);
        QTimer::singleShot(400, [path] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                save(dialog, QStringLiteral("open-dialog"));
                // Typed into the name field and confirmed with Enter.
                if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                    name->setText(path);
                    QTest::keyClick(name, Qt::Key_Return);
                }
            }
        });
        return QtDialogs::openPath(parent, setup);
    }
};

}  // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    velmora::ui::applyLook(application);
    if (argc < 2) {
        std::fprintf(stderr, "usage: grab_windows <folder>\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    {
        // The logo on its own, with a few ticks of its animation.
        velmora::test::ScriptedDialogs dialogs;
        QTemporaryDir home;
        std::filesystem::create_directories(std::filesystem::path(home.path().toStdString()) / "config");
        ProgramWindows windows(velmora::test::testEnvironment(home.path().toStdString()), dialogs, QString());
        windows.start();
        for (int i = 0; i < 12; ++i) windows.logo()->step();
        settle(400);
        save(windows.logo(), QStringLiteral("logo"));
        saveScreen(QStringLiteral("logo"));
    }

    PeekingDialogs dialogs;
    QTemporaryDir home;
    const std::string homePath = home.path().toStdString();
    std::filesystem::create_directories(std::filesystem::path(homePath) / "config");
    auto *program = new ProgramWindows(velmora::test::testEnvironment(homePath),
                                       dialogs,
                                       QStringLiteral(VELMORA_TEST_LIBRARY_DIR "/velmora12.html"));
    ProgramWindows &w = *program;
    w.start();
    QTest::mouseClick(w.logo()->picture(), Qt::LeftButton);
    settle();
    save(w.tool(), QStringLiteral("tool-no-file"));
    {
        // A tool tip as it pops up over the open button.
        QPushButton *open = w.tool()->openButton();
        QToolTip::showText(open->mapToGlobal(QPoint(12, 30)), open->toolTip(), open);
        settle(300);
        saveScreen(QStringLiteral("tooltip"));
        QToolTip::hideText();
    }
    save(w.equaliser(), QStringLiteral("equaliser-no-file"));
    saveScreen(QStringLiteral("no-file"));

    dialogs.nextOpen = homePath + "/guitar.wav";
    velmora::test::writeWave(dialogs.nextOpen, 2, 44100, velmora::test::sine(5 * 44100, 2, 9000.0, 2000.0));
    QTest::mouseClick(w.tool()->openButton(), Qt::LeftButton);
    frmPar &eq = *w.equaliser();
    QTest::keyClick(eq.knob(velmora::Knob::gain), Qt::Key_PageUp);
    QTest::keyClick(eq.knob(velmora::Knob::frequency), Qt::Key_PageUp);
    for (int i = 0; i < 3; ++i) QTest::keyClick(eq.knob(velmora::Knob::frequency), Qt::Key_PageUp);
    QTest::keyClick(eq.knob(velmora::Knob::bandWidth), Qt::Key_PageUp);
    QTest::keyClick(eq.knob(velmora::Knob::bandWidth), Qt::Key_PageUp);
    QTest::mouseClick(eq.gainRangeToggle(), Qt::LeftButton);
    for (int i = 0; i < 2; ++i) QTest::keyClick(eq.fader(), Qt::Key_PageDown);
    eq.knob(velmora::Knob::gain)->setFocus();
    settle();
    save(w.tool(), QStringLiteral("tool-file-open"));
    save(&eq, QStringLiteral("equaliser-file-open"));

    QTest::mouseClick(w.tool()->button(velmora::ToolButton::monitor), Qt::LeftButton);
    QTest::mouseClick(w.tool()->button(velmora::ToolButton::info), Qt::LeftButton);
    settle(300);
    save(w.ui().monitor(), QStringLiteral("monitor"));
    save(w.ui().info(), QStringLiteral("info"));
    saveScreen(QStringLiteral("file-open"));

    // The processing window as the run ends: its strip drawn while the run blocked.
    QObject::connect(&w.ui(), &QtUserInterface::processingClosing, [&w] {
        save(w.ui().processingWindow(), QStringLiteral("processing"));
        saveScreen(QStringLiteral("processing"));
    });
    QTest::mouseClick(w.tool()->button(velmora::ToolButton::process), Qt::LeftButton);
    settle();
    save(w.tool(), QStringLiteral("tool-after-run"));
    saveScreen(QStringLiteral("after-run"));

    QTest::mouseClick(w.tool()->button(velmora::ToolButton::undo), Qt::LeftButton);
    settle();
    save(w.tool(), QStringLiteral("tool-after-undo"));

    QTest::mouseClick(w.tool()->helpButton(), Qt::LeftButton);
    settle(300);
    save(w.ui().help(), QStringLiteral("help"));
    saveScreen(QStringLiteral("help"));

    // The close prompt of the real message box, answered with Cancel, then No.
    QTest::mouseClick(w.tool()->button(velmora::ToolButton::redo), Qt::LeftButton);
    dialogs.nextAnswer = QMessageBox::Cancel;
    w.tool()->close();
    settle();
    dialogs.nextAnswer = QMessageBox::No;
    w.tool()->close();
    delete program;
    std::printf("pictures in %s\n", qPrintable(folder));
    return 0;
}
