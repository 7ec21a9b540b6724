// SPDX-License-Identifier: GPL-3.0-or-later
// The program: the windows around the application logic. `velmora12 FILE`
// opens FILE once the logo has gone, as if it had been chosen in the open
// dialog; an unknown option or a second file is refused with status 2.
#include <QApplication>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accessibility.h"
#include "dialogs.h"
#include "helpviewer.h"
#include "look.h"
#include "programwindows.h"

namespace {

constexpr const char *kTryHelp = "Try 'velmora12 --help'.";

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
                "Qt's own options (-style NAME, -platform NAME and the like) go to Qt.\n"
                "velmora12-batch does the same work without windows.\n",
                stdout);
            return 0;
        }
    }
    return std::nullopt;
}

// Qt's own options, which QApplication takes out of the command line, with
// one dash or two as Qt reads them: those followed by a value, those alone,
// and those whose value follows an equals sign.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {"platform",
                                                                  "platformpluginpath",
                                                                  "platformtheme",
                                                                  "plugin",
                                                                  "qwindowgeometry",
                                                                  "qwindowicon",
                                                                  "qwindowtitle",
                                                                  "session",
                                                                  "style",
                                                                  "stylesheet",
                                                                  "display",
                                                                  "geometry",
                                                                  "title",
                                                                  "icon",
                                                                  "name",
                                                                  "visual"};
constexpr std::array<std::string_view, 5> kQtFlags = {
    "reverse", "widgetcount", "testability", "nograb", "dograb"};
constexpr std::array<std::string_view, 3> kQtOptionsWithEquals = {"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N> &names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The file to open (empty: none), or why the command line is refused; and
// what Qt is given: the program's name and Qt's options, so that a file named
// like one of them after "--" stays a file.
struct CommandLine {
    std::optional<std::string> file;
    std::string refusal;
    std::vector<char *> forQt;  // ends with a null pointer, as argv does
};

// Read before the display is touched, so that a refusal needs none: the
// file, Qt's options passed over, anything else refused.
CommandLine readCommandLine(int argc, char *argv[]) {
    CommandLine line;
    line.forQt.push_back(argv[0]);
    const auto refuse = [&line](std::string why) {
        line.refusal = std::move(why);
        return line;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (line.file)
                return refuse("more than one file given ('" + argument + "' after '" + *line.file +
                              "'); one file is opened at a time");
            line.file = argument;
            continue;
        }
        const std::string_view name = std::string_view(argument).substr(argument[1] == '-' ? 2 : 1);
        if (isOneOf(name, kQtOptionsWithValue)) {
            if (i + 1 == argc) return refuse("option '" + argument + "' requires an argument");
            line.forQt.insert(line.forQt.end(), {argv[i], argv[i + 1]});
            ++i;
            continue;
        }
        const bool withEquals = std::any_of(
            kQtOptionsWithEquals.begin(), kQtOptionsWithEquals.end(), [name](std::string_view start) {
                return name.starts_with(start);
            });
        if (!isOneOf(name, kQtFlags) && !withEquals) return refuse("unknown option '" + argument + "'");
        line.forQt.push_back(argv[i]);
    }
    line.forQt.push_back(nullptr);
    return line;
}

// The windows' repaints are small (a meter's strip 25 times a second while
// the audition plays): sent as plain images they cost the window thread
// about a third less than through shared memory, whose every flush waits on
// the X server's answer. A user's own choice of the variable stands.
void sendRepaintsAsPlainImages() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

}  // namespace

int main(int argc, char *argv[]) {
    if (const auto status = answerInformationOptions(argc, argv)) return *status;
    CommandLine line = readCommandLine(argc, argv);
    if (!line.refusal.empty()) {
        std::fprintf(stderr, "velmora12: %s\n%s\n", line.refusal.c_str(), kTryHelp);
        return 2;
    }
    int qtArgc = static_cast<int>(line.forQt.size()) - 1;
    sendRepaintsAsPlainImages();
    QApplication application(qtArgc, line.forQt.data());
    QApplication::setQuitOnLastWindowClosed(false);
    velmora::ui::applyLook(application);
    velmora::ui::installAccessibility();
    const QString executableDir = QCoreApplication::applicationDirPath();
    velmora::ui::QtDialogs dialogs;
    ProgramWindows windows(
        velmora::defaultEnvironment(executableDir.toStdString()), dialogs, HelpViewer::locate(executableDir));
    if (line.file) {
        const std::string path = *line.file;  // the bytes of the name, as the file system has them
        QObject::connect(&windows, &ProgramWindows::toolWindowShown, &windows, [&windows, path] {
            windows.program().openPath(path);
        });
    }
    windows.start();
    return QApplication::exec();
}
