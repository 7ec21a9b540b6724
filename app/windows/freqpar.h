// SPDX-License-Identifier: GPL-3.0-or-later
// freqpar.h - the frequency parameters dialog: the frequency knob's scale
// (lower and upper frequency, logarithmic or linear) and a typed centre
// frequency.
//
// The text boxes take digits and Backspace only, and Ctrl+A, Ctrl+C and a
// Ctrl+V of digits; any other key is dropped with a beep. The scale options act at once. OK hands the three fields to
// the program, which checks them; on a refusal the dialog puts the stored
// value back into the offending field, focuses it and beeps (the program has
// already shown the centre frequency's message), and stays open.
#pragma once

#include <QDialog>
#include <QRect>

class QLineEdit;
class QRadioButton;

namespace velmora {
class Program;
}

class freqPar : public QDialog {
    Q_OBJECT
public:
    explicit freqPar(velmora::Program &program, QWidget *parent = nullptr);

    void accept() override;  // Command3D1 "OK": closes only when the program accepts

signals:
    void beeped();  // after each beep, for those who cannot hear it

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *addTextBox(QWidget *container, const char *name, QRect place);
    void fillFields();
    void refuse(QLineEdit *field, long storedValue);
    void beep();

    velmora::Program &program_;
    QLineEdit *Text1_ = nullptr;         // lower frequency
    QLineEdit *Text2_ = nullptr;         // upper frequency
    QLineEdit *Text3_ = nullptr;         // centre frequency
    QRadioButton *Option3D1_ = nullptr;  // "Log."
    QRadioButton *Option3D2_ = nullptr;  // "Linear"
};
