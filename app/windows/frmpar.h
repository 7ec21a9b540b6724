// SPDX-License-Identifier: GPL-3.0-or-later
// frmpar.h - the equaliser window: the section's three knobs with their
// displays, the gain-range toggle with its lamp, the "Set" button of the
// frequency parameters, and the output-level fader.
//
// Every movement routes at once to the program's handler; the program sets
// the displays, ranges and positions back through QtUserInterface. A knob's
// value can also be typed (double-click its display, or Enter on the knob):
// gain and band width setting turn the knob there, position by position, as
// the user's own turn; the centre frequency goes to the program as the
// frequency parameters dialog hands it on. The
// window cannot be closed on its own: it goes when the program ends.
#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

#include "core/userinterface.h"

class CaptionPanel;
class Fader;
class Knob;
class Panel3D;
class QLabel;
class QPixmap;
class QPushButton;
class ValueDisplay;
class ValueEntry;

namespace velmora {
class Program;
}

class frmPar : public QWidget {
    Q_OBJECT
public:
    explicit frmPar(velmora::Program &program, QWidget *parent = nullptr);

    void setSectionControlsEnabled(bool enabled);
    void setDisplay(velmora::Display display, const QString &text);
    QString displayText(velmora::Display display) const;
    void setKnobRange(velmora::Knob knob, int minimum, int maximum);
    void setKnobPosition(velmora::Knob knob, int position);
    void setKnobsVisible(bool visible);
    void setGainRangeToggle(bool down);
    void setGainRangeLamp(bool on);
    bool gainRangeLampOn() const { return lampOn_; }
    int faderPosition() const;
    void setFaderPosition(int position);  // reports nothing back

    ::Knob *knob(velmora::Knob which) const;
    QPushButton *gainRangeToggle() const { return GRange_; }
    QPushButton *setButton() const { return SSCommand3_; }
    Fader *fader() const { return Mixer4_; }
    QLabel *lamp() const { return Picture1_; }
    ValueEntry *valueEntry() const { return entry_; }
    const velmora::Program &program() const { return program_; }

    // Opens the field for typing the value of a knob's display (not the
    // output level's); nothing while the knobs are disabled.
    void openValueEntry(velmora::Knob which);

    void allowClose() { closable_ = true; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildSectionPanel();
    void buildLevelPanel();
    void addKeysAndTips();
    ::Knob *namedKnob(const char *name, QRect place);
    static ValueDisplay *valueDisplay(const char *name, QWidget *container, QRect place);
    static QLabel *hiddenPicture(const char *name, const QPixmap &image, QWidget *container);
    ValueDisplay *display(velmora::Display which) const;
    ValueDisplay *display(velmora::Knob which) const;
    bool takeTypedValue(velmora::Knob which, long value);
    bool takeTypedCentre(long centre);
    void refuseTypedValue(const QString &stored, const QString &why);

    velmora::Program &program_;
    Panel3D *Panel3D1_ = nullptr;
    QLabel *Picture3_ = nullptr;         // the lamp-off image, hidden
    QLabel *Picture2_ = nullptr;         // the lamp-on image, hidden
    QLabel *Picture1_ = nullptr;         // the gain-range lamp
    ::Knob *Knob3_ = nullptr;            // gain
    ::Knob *Knob2_ = nullptr;            // band width
    ::Knob *Knob1_ = nullptr;            // centre frequency
    ValueDisplay *Panel3D2_ = nullptr;   // centre frequency
    ValueDisplay *Panel3D3_ = nullptr;   // band width
    ValueDisplay *Panel3D4_ = nullptr;   // gain
    QPushButton *SSCommand3_ = nullptr;  // "Set"
    QPushButton *GRange_ = nullptr;      // gain range +-12 / +-24 dB
    Panel3D *SSPanel3_ = nullptr;
    Fader *Mixer4_ = nullptr;
    ValueDisplay *Panel3D5_ = nullptr;        // output level
    ValueEntry *entry_ = nullptr;             // over a knob's display while the user types its value
    std::optional<velmora::Knob> entryKnob_;  // whose value the field takes
    bool lampOn_ = false;
    bool closable_ = false;
};
