// The program: the windows around the application logic.
#include <QApplication>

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
    windows.start();
    return QApplication::exec();
}
