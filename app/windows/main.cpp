// The program: the windows around the application logic. `velmora12 FILE`
// opens FILE once the logo has gone, as if it had been chosen in the open dialog.
#include <QApplication>

#include <string>

#include "dialogs.h"
#include "helpviewer.h"
#include "look.h"
#include "programwindows.h"

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    velmora::ui::applyLook(application);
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
