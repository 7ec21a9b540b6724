// SPDX-License-Identifier: GPL-3.0-or-later
// frmpref.h - the preferences dialog: the monitor's axis mode and whether the
// window positions are saved at exit.
//
// The option buttons change the axis mode at once; OK keeps the check box's
// state and has the program relabel and redraw an open monitor; CANCEL (and
// Escape) put back both values the dialog found when it opened.
#pragma once

#include <QDialog>

class QCheckBox;
class QRadioButton;

namespace velmora {
class Program;
}

class frmPref : public QDialog {
    Q_OBJECT
public:
    explicit frmPref(velmora::Program &program, QWidget *parent = nullptr);

    void accept() override;  // Command3D1 "OK"
    void reject() override;  // Command3D2 "CANCEL"

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPreferences();

    velmora::Program &program_;
    const bool loadedLogMode_;
    const bool loadedSavePositions_;
    bool activated_ = false;
    QRadioButton *SSOption1_ = nullptr;  // "Log."
    QRadioButton *SSOption2_ = nullptr;  // "Linear"
    QCheckBox *SSCheck1_ = nullptr;
};
