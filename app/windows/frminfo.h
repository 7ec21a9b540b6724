// SPDX-License-Identifier: GPL-3.0-or-later
// frminfo.h - the information window: the facts of the opened sound file and
// the date and time at which they were read.
//
// The program fills the value displays (setValues) whether the window is shown
// or not; the window asks for a fresh filling, with a new date and time, when
// it is first shown. Nothing in it takes the keyboard focus.
#pragma once

#include <string>

#include <QString>
#include <QWidget>

class Panel3D;
class ValueDisplay;

namespace velmora {
class Program;
struct InformationValues;
}  // namespace velmora

class frmInfo : public QWidget {
    Q_OBJECT
public:
    explicit frmInfo(velmora::Program &program, QWidget *parent = nullptr);

    void setValues(const velmora::InformationValues &values);

    // The text of the value display under `caption` ("Date", "Sample Rate", ...);
    // empty for an unknown caption.
    QString valueUnder(const QString &caption) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    ValueDisplay *addField(Panel3D *container, const QString &caption, int left, int top, int width,
                           const char *captionName, const char *displayName);

    void showValue(ValueDisplay *display, const std::string &value);

    velmora::Program &program_;
    bool loaded_ = false;
    ValueDisplay *SSPanel2_ = nullptr;   // input sound file
    ValueDisplay *SSPanel7_ = nullptr;   // sample rate
    ValueDisplay *SSPanel9_ = nullptr;   // bits
    ValueDisplay *SSPanel8_ = nullptr;   // channels
    ValueDisplay *SSPanel10_ = nullptr;  // length
    ValueDisplay *SSPanel12_ = nullptr;  // samples
    ValueDisplay *SSPanel17_ = nullptr;  // date
    ValueDisplay *SSPanel18_ = nullptr;  // time
};
