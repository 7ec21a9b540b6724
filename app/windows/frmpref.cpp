// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmpref.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>

#include "dialogpictures.h"
#include "look.h"
#include "panel3d.h"
#include "session/program.h"

using velmora::dialogs::DialogButton;
using velmora::dialogs::DialogFrame;
using velmora::ui::px;
using velmora::ui::twipsRect;

// Builds the dialog at a fixed size and joins its controls to the program. The initialiser list
// copies the program's two settings before any control can change them, and reject() writes these
// copies back. Clicks on the mode buttons go straight to the program, while the check box is read
// only in accept(). The first show fills the controls from the program, so the copies and the
// controls start from the same values.
frmPref::frmPref(velmora::Program &program, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      program_(program),
      loadedLogMode_(program.logMode()),
      loadedSavePositions_(program.savePositions()) {
    setObjectName(QStringLiteral("frmPref"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    setFont(velmora::ui::sansFont(true));
    setFixedSize(px(2895), px(2670));
    velmora::ui::paintWithPanelColour(*this);

    auto *SSPanel1 = new Panel3D(this, 1, 3);
    SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
    SSPanel1->setGeometry(twipsRect(0, 0, 2895, 1935));

    auto *SSFrame1 = new DialogFrame(QStringLiteral("Monitor mode"), SSPanel1);
    SSFrame1->setObjectName(QStringLiteral("SSFrame1"));
    SSFrame1->setGeometry(twipsRect(240, 240, 1335, 975));

    SSOption1_ = new QRadioButton(QStringLiteral("Log."), SSFrame1);
    SSOption1_->setObjectName(QStringLiteral("SSOption1"));
    SSOption1_->setGeometry(twipsRect(120, 360, 975, 255));
    SSOption2_ = new QRadioButton(QStringLiteral("Linear"), SSFrame1);
    SSOption2_->setObjectName(QStringLiteral("SSOption2"));
    SSOption2_->setGeometry(twipsRect(120, 600, 975, 255));

    SSCheck1_ = new QCheckBox(QStringLiteral("Save windows position on exit"), SSPanel1);
    SSCheck1_->setObjectName(QStringLiteral("SSCheck1"));
    SSCheck1_->setGeometry(twipsRect(240, 1440, 2535, 255));
    // The caption gets what the mark and its spacing leave of the box, less 2 pixels: with a mark
    // of 13, a spacing of 6 and a box 169 wide, 148 remain.
    const int checkMark =
        SSCheck1_->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, SSCheck1_) +
        SSCheck1_->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, SSCheck1_);
    SSCheck1_->setFont(
        velmora::ui::fittedFont(font(), SSCheck1_->text(), SSCheck1_->width() - checkMark - 2));

    auto *Command3D1 = new DialogButton(QStringLiteral("         OK"), velmora::dialogs::tickPicture(), this);
    Command3D1->setObjectName(QStringLiteral("Command3D1"));
    Command3D1->setGeometry(twipsRect(120, 2040, 975, 495));
    auto *Command3D2 =
        new DialogButton(QStringLiteral("       CANCEL"), velmora::dialogs::crossPicture(), this);
    Command3D2->setObjectName(QStringLiteral("Command3D2"));
    Command3D2->setGeometry(twipsRect(1800, 2040, 975, 495));

    // The tab order of the controls.
    setTabOrder(SSOption1_, SSOption2_);
    setTabOrder(SSOption2_, SSCheck1_);
    setTabOrder(SSCheck1_, Command3D1);
    setTabOrder(Command3D1, Command3D2);

    // clicked comes from the user's action and not from setChecked(), so showPreferences() can
    // select a button without writing the mode back to the program.
    connect(SSOption1_, &QRadioButton::clicked, this, [this] { program_.setLogMode(true); });
    connect(SSOption2_, &QRadioButton::clicked, this, [this] { program_.setLogMode(false); });
    connect(Command3D1, &QPushButton::clicked, this, &frmPref::accept);
    connect(Command3D2, &QPushButton::clicked, this, &frmPref::reject);

    velmora::ui::centreOnScreen(*this);
}

void frmPref::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A later show of the same dialog skips the loading and keeps what the user has set in the
    // controls.
    if (!activated_) {
        activated_ = true;
        showPreferences();
    }
}

void frmPref::showPreferences() {
    // Both buttons have the frame as parent, which makes them exclusive: checking one clears the
    // other.
    QRadioButton *selected = program_.logMode() ? SSOption1_ : SSOption2_;
    selected->setChecked(true);
    // The keyboard starts on the chosen mode, so that Space there keeps it.
    selected->setFocus(Qt::TabFocusReason);
    SSCheck1_->setChecked(program_.savePositions());
}

// The mode needs no write here, as the clicks have already made it. The save setting is stored
// before preferencesConfirmed(), so the program has both values by then.
void frmPref::accept() {
    program_.setSavePositions(SSCheck1_->isChecked());
    program_.preferencesConfirmed();
    QDialog::accept();
}

// Escape arrives here too, through QDialog.
void frmPref::reject() {
    program_.setLogMode(loadedLogMode_);
    program_.setSavePositions(loadedSavePositions_);
    QDialog::reject();
}
