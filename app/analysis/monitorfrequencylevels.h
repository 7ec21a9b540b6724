// SPDX-License-Identifier: GPL-3.0-or-later
// monitorfrequencylevels.h - the spectrum under the monitor's response: the
// long-term spectrum of the version on show, analysed on a worker thread and
// handed to the monitor on the user-interface thread, and the state of the
// monitor's "Show spectrum" switch.
//
// Contract:
//   - One analysis at a time, of the version on show as the session describes
//     it (path, data offset and length, channels, rate); only 16-bit sound is
//     analysed, other sizes show none.
//   - The worker's result goes to the user-interface thread through
//     UserInterface::post; there only the latest analysis's result is taken,
//     so a result of a file that has changed meanwhile is never shown. A task
//     still posted when this object has gone does nothing.
//   - The last spectrum is kept for a monitor that opens later; the monitor
//     hears of the spectrum, its axis and the switch only while it is open.
//   - The analysis runs only while the switch is on: switched on, it starts
//     for the version on show unless that one's is there already; a version
//     that comes on show while it is off drops the last spectrum.
//   - Beside it, while the switch is on, the spectrum after the section:
//     what a run at the settings would write, analysed anew after every
//     change of the section (the latest change's only) and dropped when the
//     section passes the sound unchanged (gain 0).
//   - cancel() returns once no analysis reads a file any more: it comes
//     before any version file is overwritten, deleted or replaced.
//   - The switch is the settings' showSpectrum (off while never used): set
//     here, it is kept there for the settings' write at the end, and an open
//     monitor's switch is told.
#pragma once

#include <memory>

#include "analysis/frequencylevels.h"
#include "core/session.h"
#include "core/userinterface.h"
#include "settings/settings.h"

namespace velmora {

class MonitorSpectrum {
public:
    // `settings` gives the axis mode (logMode) and holds the switch; `analyse` stands in for the
    // long-term analysis in tests (null: the real one); `afterSection` false
    // leaves out the spectrum after the section, whose tasks would mix with
    // those of a test.
    MonitorSpectrum(SessionState &s, UserInterface &ui, Settings &settings,
                    spectrum::Analyser::Analyse analyse = {}, bool afterSection = true);
    ~MonitorSpectrum();
    MonitorSpectrum(const MonitorSpectrum &) = delete;
    MonitorSpectrum &operator=(const MonitorSpectrum &) = delete;

    [[nodiscard]] bool shown() const { return settings_.showSpectrum.value_or(false); }
    void setShown(bool shown);  // the switch used on the monitor or the audition window

    void fileOpened();      // the spectrum of the last file goes, the source's is analysed
    void analyseOnShow();   // the version on show has changed, or its files are as before again
    void sectionChanged();  // the knobs, the gain range or the fader moved
    void cancel();          // stops the analysis under way and waits for it

    void monitorOpened();  // its axis, the switch and the last spectrum
    void axisMayChange();  // Preferences confirmed

private:
    void takeResult();  // on the user-interface thread, from the posted task
    void takeAfterResult();
    void show(spectrum::Spectrum spectrum);
    void showAfter(spectrum::Spectrum spectrum);
    void analyseAfter();

    SessionState &s_;
    UserInterface &ui_;
    Settings &settings_;
    bool afterSection_ = true;
    bool onShowAnalysed_ = false;  // last_ is, or will be, that of the version on show
    spectrum::Spectrum last_;
    spectrum::Spectrum lastAfter_;
    // Lets a posted task know whether this object is still there; both live
    // and die on the user-interface thread.
    std::shared_ptr<MonitorSpectrum *> self_;
    spectrum::Analyser analyser_;  // last: their workers are joined before the rest goes
    spectrum::Analyser after_;
};

}  // namespace velmora
