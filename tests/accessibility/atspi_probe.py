#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Finds the running program over AT-SPI as a screen reader would: the
equaliser's three knobs and its fader as named sliders whose values and
ranges are the numbers their displays show (Hz, dB, percent), the tool
window's buttons by their tool-tip names; then turns the gain knob through
AT-SPI, reads the value back and counts the value changes announced on the
way, sets the centre frequency in Hz, and runs the equalisation, whose end
must come as a notification. Prints every mismatch and exits non-zero on
any."""
import sys
import time

import pyatspi
from gi.repository import GLib

APPLICATION = "velmora12"
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def wait_for(what, find, seconds=40.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree changes while windows come and go
            found = None
        if found:
            return found
        time.sleep(0.2)
    sys.exit(f"FAIL {what} did not appear within {seconds:.0f} s")


def pump():
    """Delivers the events that have come in to their listeners."""
    while GLib.MainContext.default().pending():
        GLib.MainContext.default().iteration(False)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APPLICATION:
            return app
    return None


def descendants(app, role):
    return pyatspi.findAllDescendants(app, lambda node: node is not None and node.getRole() == role)


def by_name(nodes):
    return {node.name: node for node in nodes}


def enabled_sliders(app):
    sliders = by_name(descendants(app, pyatspi.ROLE_SLIDER))
    gain = sliders.get("Gain")
    # The file opened at start enables the knobs and fills their displays.
    if gain and gain.getState().contains(pyatspi.STATE_SENSITIVE) and gain.description:
        return sliders
    return None


app = wait_for("the application", application)
sliders = wait_for("the equaliser's enabled knobs", lambda: enabled_sliders(app))

#          name          value  minimum maximum description
expected = [("Freq", 60, 60, 16000, "60 Hz"),
            ("Gain", 0, -12, 12, "0 dB"),
            ("Volume", 100, 0, 100, "100%")]
for name, value, minimum, maximum, description in expected:
    slider = sliders.get(name)
    if slider is None:
        failures.append(f"no slider named {name!r} among {sorted(sliders)}")
        continue
    number = slider.queryValue()
    check(f"{name} value", round(number.currentValue), value)
    check(f"{name} minimum", round(number.minimumValue), minimum)
    check(f"{name} maximum", round(number.maximumValue), maximum)
    check(f"{name} description", slider.description, description)
if "Band Width" not in sliders:
    failures.append(f"no slider named 'Band Width' among {sorted(sliders)}")
else:
    width = sliders["Band Width"]
    check("Band Width description ends in Hz", width.description.endswith(" Hz"), True)
    check("Band Width value is the Hz shown", f"{round(width.queryValue().currentValue)} Hz", width.description)

buttons = by_name(descendants(app, pyatspi.ROLE_PUSH_BUTTON))
for name in ("Open file", "Save", "Save As", "Preferences", "Undo", "Redo", "Info", "Monitor", "Process",
             "Help", "Play", "Stop"):
    if name not in buttons:
        failures.append(f"no push button named {name!r} among {sorted(buttons)}")

# Turning the gain knob from the screen reader: the program hears it, the
# display follows, and every step is announced as a value change.
if "Gain" in sliders:
    gain = sliders["Gain"]
    announced = []
    listener = lambda event: announced.append(event.source.name)
    pyatspi.Registry.registerEventListener(listener, "object:property-change:accessible-value")
    gain.queryValue().currentValue = -6

    def gain_announced():
        pump()
        return gain.description == "\u22126 dB" and announced.count("Gain") >= 6

    wait_for("six announced steps down to -6 dB", gain_announced, seconds=10)
    check("Gain value after setting", round(gain.queryValue().currentValue), -6)
    pyatspi.Registry.deregisterEventListener(listener, "object:property-change:accessible-value")


# The centre frequency set in Hz: the knob turns to the position nearest to it.
if "Freq" in sliders:
    freq = sliders["Freq"]
    freq.queryValue().currentValue = 1000

    def centre_near_1000():
        pump()
        value = round(freq.queryValue().currentValue)
        return abs(value - 1000) <= 30 and freq.description == f"{value} Hz"

    wait_for("the centre frequency near 1000 Hz", centre_near_1000, seconds=10)

# The end of a run comes as a notification that a screen reader speaks when it shows.
shown = []
showing = lambda event: shown.append((event.source.getRole(), event.source.name)) if event.detail1 else None
pyatspi.Registry.registerEventListener(showing, "object:state-changed:showing")
if "Process" in buttons:
    process = buttons["Process"].queryAction()
    press = next(i for i in range(process.nActions) if process.getName(i) == "Press")
    process.doAction(press)

    def run_announced():
        pump()
        return any(role == pyatspi.ROLE_NOTIFICATION and name.startswith("Equalisation done, ")
                   for role, name in shown)

    wait_for("the end of the run announced", run_announced, seconds=30)
pyatspi.Registry.deregisterEventListener(showing, "object:state-changed:showing")

for failure in failures:
    print("FAIL", failure)
if failures:
    sys.exit(1)
print("atspi: sliders", sorted(sliders), "and", len(buttons), "push buttons found")
