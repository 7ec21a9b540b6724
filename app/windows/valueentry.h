// SPDX-License-Identifier: GPL-3.0-or-later
// valueentry.h - the field that opens over a value display so that the user
// can type the value instead of turning its knob: green on black like the
// display it covers, digits only (and a leading minus where the value may be
// negative); any other key is dropped with a beep.
//
// Enter hands the number to the window's `take`; when that refuses it (and
// puts the stored value back into the field) the field stays open with its
// text selected. Escape, or the focus going elsewhere, closes it unchanged.
#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>

class ValueEntry : public QLineEdit {
    Q_OBJECT
public:
    // Returns true when the value is taken; on a refusal it has beeped (and
    // shown any message) itself.
    using Take = std::function<bool(long value)>;

    explicit ValueEntry(QWidget *parent);

    // Opens over `place` (in the parent's pixels) with `text`, all of it selected.
    void open(const QRect &place, const QString &text, bool negativeAllowed, Take take);
    void close();
    bool isOpen() const { return isVisible(); }
    void beep();  // a refusal's sound

    // The value of a text the field can hold: an optional minus, then digits,
    // read as far as they go; no digits read as 0. Far too long a number
    // stays at the 32-bit ends, which every check refuses.
    static long valueOf(const QString &text);

signals:
    void beeped();    // a key was dropped, or a value refused
    void finished();  // closed by Enter or Escape: the focus goes back where it came from

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void enter();
    bool typesAllowedText(const QKeyEvent &key) const;

    Take take_;
    bool negativeAllowed_ = false;
    bool taking_ = false;  // a message box of the check may take the focus meanwhile
};
