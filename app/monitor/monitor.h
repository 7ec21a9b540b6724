// SPDX-License-Identifier: GPL-3.0-or-later
// monitor.h - the monitor window's plot and labels: when the program redraws
// the response plot, what it draws, and the frequency labels it gives the
// window for the current axis mode.
//
// Contract:
//   - The window is only redrawn or labelled while it is open (monitorShown),
//     except on its own activation, which always labels it.
//   - The labels go to the window through UserInterface::showFrequencyLabels;
//     the window never asks for them.
//   - At gain 0 the plot is the flat line of a section that does nothing.
#pragma once

#include <velmora/gdi.h>

#include "bindings/graphbinding.h"
#include "core/session.h"
#include "core/userinterface.h"
#include "monitor/labels.h"
#include "settings/settings.h"

namespace velmora {

class Monitor {
public:
    // `settings` gives the axis mode (logMode) at every drawing and labelling.
    Monitor(SessionState &s, UserInterface &ui, GraphBinding &graph, const Settings &settings);

    void opened();     // monitorShown = true
    void closed();     // monitorShown = false
    void activated();  // the frequency labels of the current axis mode

    // UpdateMonitor: the plot of the section into `dc`, `width` x `height` pixels.
    void draw(GdiDC *dc, int width, int height);

    // The occasions of a refresh, each in its order.
    void redraw();                   // the gain knob, the range toggle, the frequency parameters
    void redrawUnlessGainZero();     // the frequency and band width knobs
    void refreshAfterOpening();      // plot, then labels
    void refreshAfterPreferences();  // labels, then plot

private:
    void showLabels();  // logLabels or linLabels by logMode

    SessionState &s_;
    UserInterface &ui_;
    GraphBinding &graph_;
    const Settings &settings_;
    FrequencyLabels shownLabels_;  // what the grid labels keep when POWER cannot be had
};

}  // namespace velmora
