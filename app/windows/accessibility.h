// SPDX-License-Identifier: GPL-3.0-or-later
// accessibility.h - what a screen reader learns about the program's windows.
//
// The program's own controls draw themselves, so Qt knows nothing of them:
// an accessibility factory gives the knobs and the fader a slider's role with
// their value, range and a spoken value text ("−6 dB", "1000 Hz"), the value
// displays and caption panels a read-only text's, the lamps a status
// indicator's, the panels and picture areas a pane's and a graphic's. Stock
// widgets keep Qt's own interfaces; those without a caption of their own (the
// picture buttons, the player's buttons, the text boxes beside their caption
// panels) are named as they are polished: by their tool tip, the caption
// panels beside them, or what they do.
//
// AT-SPI carries no value text, so the sliders' values are the numbers their
// displays show (Hz, dB, percent), not the controls' positions, and the
// sliders, displays and lamps repeat the value text with its unit as their
// description, which screen readers speak after the name. The end of a run
// is announced on the tool window.
#pragma once

#include <functional>

class QAccessibleValueChangeEvent;
class QString;
class QWidget;

namespace velmora::ui {

// Installs the factory and the naming of stock widgets; once, after the
// QApplication exists. Further calls do nothing.
void installAccessibility();

// Tells assistive technology that the value (or on/off state) of `control`
// changed; the program's own setters and the value displays call it. Qt
// passes the event on only while assistive technology listens.
void notifyAccessibleValueChanged(QWidget *control);

// Hands every value change that notifyAccessibleValueChanged tells to
// `listener` too, while one is set (an empty one sets none): Qt passes the
// events on only while assistive technology listens, which a screen without
// one never does.
void listenToAccessibleValueChanges(std::function<void(const QAccessibleValueChangeEvent &)> listener);

// Tells a screen reader `message` about `window`, as a notification that
// comes into sight there and which nobody sees: how the end of a run is
// announced. Each call announces anew, the same message too.
void announce(QWidget *window, const QString &message);

}  // namespace velmora::ui
