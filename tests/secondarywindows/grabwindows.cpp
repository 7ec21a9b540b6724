// SPDX-License-Identifier: GPL-3.0-or-later
// grab_secondary_windows <folder>: writes a picture of the monitor, the
// information window and the two dialogs for a flat response, a boost and a
// cut, to be looked at against the layout. Runs offscreen or on a display.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include "freqpar.h"
#include "frminfo.h"
#include "frmmonitor.h"
#include "frmpref.h"
#include "look.h"
#include "windowskit.h"

namespace {

struct Response {
    const char *name;
    int gain;           // dB, the gain knob's position
    int frequencyKnob;  // position 1 ... 100
    int bandWidthKnob;
};

bool save(QWidget &window, const QString &folder, const QString &name) {
    window.show();
    QTest::qWait(100);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    velmora::ui::applyLook(application);
    if (argc != 2) {
        std::fprintf(stderr, "usage: grab_secondary_windows <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    const Response responses[] = {
        {"flat", 0, 80, 50},
        {"boost", 12, 80, 50},
        {"cut", -12, 80, 50},
    };
    bool ok = true;
    for (const Response &response : responses) {
        velmora::test::Session session(44100, 44100);
        velmora::Program &program = session.program();
        program.setLogMode(true);
        program.frequencyKnobScrolled(response.frequencyKnob);
        program.bandWidthKnobScrolled(response.bandWidthKnob);
        program.gainKnobScrolled(response.gain);
        if (response.gain != 0) {
            program.processa();
        }
        const QString suffix = QString::fromLatin1(response.name);

        frmMonitor *monitor = session.openMonitor();
        ok = save(*monitor, folder, QStringLiteral("monitor_") + suffix) && ok;
        program.setLogMode(false);
        program.preferencesConfirmed();  // the labels, then the plot
        ok = save(*monitor, folder, QStringLiteral("monitor_linear_") + suffix) && ok;
        program.setLogMode(true);
        program.preferencesConfirmed();
        program.spectrumSwitched(true);  // the file's spectrum and, with a gain, the one after the section
        QTest::qWait(1500);              // the analyses in the background
        ok = save(*monitor, folder, QStringLiteral("monitor_spectrum_") + suffix) && ok;
        program.spectrumSwitched(false);
        monitor->close();

        auto *info = new frmInfo(program);
        session.ui.info = info;
        ok = save(*info, folder, QStringLiteral("info_") + suffix) && ok;
        info->close();

        frmPref preferences(program);
        ok = save(preferences, folder, QStringLiteral("preferences_") + suffix) && ok;
        if (response.gain > 0) {
            preferences.activateWindow();
            preferences.findChild<QPushButton *>(QStringLiteral("Command3D1"))->setFocus();
            ok = save(preferences, folder, QStringLiteral("preferences_ok_focused")) && ok;
        }
        preferences.reject();

        freqPar parameters(program);
        ok = save(parameters, folder, QStringLiteral("freqpar_") + suffix) && ok;
        if (response.gain > 0) {
            // A refused lower frequency: the stored value back in the focused field.
            parameters.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("61"));
            parameters.findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("160"));
            parameters.activateWindow();
            QTest::mouseClick(parameters.findChild<QPushButton *>(QStringLiteral("Command3D1")),
                              Qt::LeftButton);
            ok = save(parameters, folder, QStringLiteral("freqpar_refused")) && ok;
        }
        parameters.reject();
        QCoreApplication::processEvents();
    }
    return ok ? 0 : 1;
}
