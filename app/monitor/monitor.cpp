// SPDX-License-Identifier: GPL-3.0-or-later
// monitor.cpp - the monitor's refresh, plot and labels.
#include "monitor/monitor.h"

#include "basics/numtext.h"

namespace velmora {

// Keeps the monitor window's plot and labels in line with the session and the settings. The
// window's open state gates the refreshes, while draw() supplies the plot itself when asked.
// Labels are computed afresh from the sample rate and axis mode, then stored so that the next
// computation can fall back on them.
Monitor::Monitor(SessionState &s, UserInterface &ui, GraphBinding &graph, const Settings &settings)
    : s_(s), ui_(ui), graph_(graph), settings_(settings) {}

void Monitor::opened() {
    s_.monitorShown = true;
}

void Monitor::closed() {
    s_.monitorShown = false;
}

void Monitor::activated() {
    showLabels();
}

void Monitor::draw(GdiDC *dc, int width, int height) {
    // At gain 0 the session may still hold coefficients of an earlier gain, so default ones are
    // drawn instead.
    const Coefficients c = s_.gain != 0 ? s_.coefficients : Coefficients{};
    (void)graph_.graph(dc,
                       clampToInt16(width),
                       clampToInt16(height),
                       s_.sampleRate,
                       s_.centreFrequency,
                       c,
                       settings_.logMode);
}

void Monitor::redraw() {
    if (s_.monitorShown) ui_.redrawMonitor();
}

// At gain 0 the coefficients are not updated, so the plot has not changed.
void Monitor::redrawUnlessGainZero() {
    if (s_.gain != 0) redraw();
}

void Monitor::refreshAfterOpening() {
    if (!s_.monitorShown) return;
    ui_.redrawMonitor();
    showLabels();
}

void Monitor::refreshAfterPreferences() {
    if (!s_.monitorShown) return;
    showLabels();
    ui_.redrawMonitor();
}

void Monitor::showLabels() {
    const PowerFunction power = [this](double base, double exponent) { return graph_.power(base, exponent); };
    // The old labels go in as the fallback before the result replaces them.
    shownLabels_ =
        settings_.logMode ? logLabels(s_.sampleRate, power, shownLabels_) : linLabels(s_.sampleRate);
    ui_.showFrequencyLabels(shownLabels_);
}

}  // namespace velmora
