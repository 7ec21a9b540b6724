// SPDX-License-Identifier: GPL-3.0-or-later
// The program: the windows around the application logic. `velmora12 FILE`
// opens FILE once the logo has gone, as if it had been chosen in the open dialog.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string_view>

#include <string>

#include "accessibility.h"
#include "dialogs.h"
#include "helpviewer.h"
#include "look.h"
#include "programwindows.h"

namespace {

// --help and --version answer on standard output before any window or display
// is touched, so they work in a terminal without one; the exit status when
// one of them was given.
std::optional<int> answerInformationOptions(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") break;
        if (argument == "--version") {
            std::fputs("velmora12 " VELMORA_VERSION "\n", stdout);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(
                "Usage: velmora12 [FILE.wav]\n"
                "       velmora12 --help | --version\n"
                "\n"
                "Parametric equaliser for 16-bit WAV files; FILE.wav is opened at start-up.\n"
                "velmora12-batch does the same work without windows.\n",
                stdout);
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (const auto status = answerInformationOptions(argc, argv)) return *status;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    velmora::ui::applyLook(application);
    velmora::ui::installAccessibility();
    const QString executableDir = QCoreApplication::applicationDirPath();
    velmora::ui::QtDialogs dialogs;
    ProgramWindows windows(
        velmora::defaultEnvironment(executableDir.toStdString()), dialogs, HelpViewer::locate(executableDir));
    if (argc == 2 && argv[1][0] != '-') {
        const std::string path = argv[1];  // the bytes of the name, as the file system has them
        QObject::connect(&windows, &ProgramWindows::toolWindowShown, &windows, [&windows, path] {
            windows.program().openPath(path);
        });
    }
    windows.start();
    return QApplication::exec();
}
