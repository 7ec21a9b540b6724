// SPDX-License-Identifier: GPL-3.0-or-later
// monitorfrequencylevels.cpp - the background analysis of the version on show and
// its way to the monitor.
#include "analysis/monitorfrequencylevels.h"

#include "audition/sectionfilter.h"

namespace velmora {

namespace {

// Keeps two spectra of the version on show, one as it is and one through the section, each with
// its own analyser. A finished analysis posts a task to the user-interface thread, which takes the
// result, stores it and passes it to an open monitor. The analysers are started and cancelled
// independently, so a change of the section leaves the plain spectrum alone.
constexpr int kAnalysedBits = 16;

spectrum::SampleData onShow(const SessionState &s) {
    return {versionOnShow(s), s.dataOffset, s.dataLength, s.channels, s.sampleRate, {}};
}

// Hands the analyser's result to `take` on the user-interface thread, while
// the spectrum object is still there.
spectrum::Analyser::Ready postTo(UserInterface &ui, std::weak_ptr<MonitorSpectrum *> self,
                                 void (MonitorSpectrum::*take)()) {
    // The weak pointer is locked inside the posted task, not on the worker, because the object may
    // go between posting and running. The interface is held by reference and must outlive the
    // analysers.
    return [&ui, self, take] {
        ui.post([self, take] {
            if (const auto alive = self.lock()) ((*alive)->*take)();
        });
    };
}

}  // namespace

// Members are initialised in the order of their declaration: self_ exists before postTo uses it,
// and analyser_ copies `analyse` before after_ moves it away.
MonitorSpectrum::MonitorSpectrum(SessionState &s, UserInterface &ui, Settings &settings,
                                 spectrum::Analyser::Analyse analyse, bool afterSection)
    : s_(s),
      ui_(ui),
      settings_(settings),
      afterSection_(afterSection),
      self_(std::make_shared<MonitorSpectrum *>(this)),
      analyser_(postTo(ui, self_, &MonitorSpectrum::takeResult), {}, analyse),
      after_(postTo(ui, self_, &MonitorSpectrum::takeAfterResult), {}, std::move(analyse)) {}

MonitorSpectrum::~MonitorSpectrum() = default;

void MonitorSpectrum::setShown(bool shown) {
    settings_.showSpectrum = shown;  // once used, kept in the settings at the end
    if (shown && !onShowAnalysed_ && !s_.sourcePath.empty()) analyseOnShow();
    if (s_.monitorShown) ui_.setSpectrumShown(shown);
}

void MonitorSpectrum::fileOpened() {
    show({});
    analyseOnShow();
}

void MonitorSpectrum::analyseOnShow() {
    const bool analysable = s_.bitsPerSample == kAnalysedBits;
    // Sound of another sample size counts as dealt with, so the switch does not try it again.
    // 16-bit sound met while the switch is off leaves this false, and setShown(true) then starts
    // the analysis.
    onShowAnalysed_ = shown() || !analysable;
    if (!shown() || !analysable) {
        // Cancelled before the spectra are emptied, so that no earlier result can fill them again.
        cancel();
        show({});
        showAfter({});
        return;
    }
    analyser_.start(onShow(s_));
    analyseAfter();
}

void MonitorSpectrum::sectionChanged() {
    if (shown() && !s_.sourcePath.empty() && s_.bitsPerSample == kAnalysedBits) analyseAfter();
}

void MonitorSpectrum::analyseAfter() {
    spectrum::SampleData data = onShow(s_);
    data.section = auditionSettings(s_);
    if (!afterSection_ || !data.section.equalised) {
        // An analysis of the previous settings may still be running; without the cancel its curve
        // would appear after this one is cleared.
        after_.cancel();
        showAfter({});
        return;
    }
    after_.start(data);
}

void MonitorSpectrum::cancel() {
    analyser_.cancel();
    after_.cancel();
}

void MonitorSpectrum::monitorOpened() {
    ui_.setSpectrumAxis(settings_.logMode);
    ui_.setSpectrumShown(shown());
    if (!last_.empty()) ui_.showSpectrum(last_);
    if (!lastAfter_.empty()) ui_.showAfterSpectrum(lastAfter_);
}

void MonitorSpectrum::axisMayChange() {
    if (s_.monitorShown) ui_.setSpectrumAxis(settings_.logMode);
}

void MonitorSpectrum::takeResult() {
    std::optional<spectrum::Analysis> result = analyser_.takeResult();
    if (!result) return;  // taken already, or another analysis has begun since
    // A failed analysis replaces the kept spectrum with an empty one, rather than leaving an older
    // curve standing.
    show(result->status == spectrum::AnalysisStatus::done ? std::move(result->spectrum)
                                                          : spectrum::Spectrum{});
}

void MonitorSpectrum::takeAfterResult() {
    std::optional<spectrum::Analysis> result = after_.takeResult();
    if (!result) return;
    showAfter(result->status == spectrum::AnalysisStatus::done ? std::move(result->spectrum)
                                                               : spectrum::Spectrum{});
}

void MonitorSpectrum::show(spectrum::Spectrum spectrum) {
    // Stored whether or not the monitor is open, since monitorOpened hands it on later. An open
    // monitor is given empty spectra too.
    last_ = std::move(spectrum);
    if (s_.monitorShown) ui_.showSpectrum(last_);
}

void MonitorSpectrum::showAfter(spectrum::Spectrum spectrum) {
    lastAfter_ = std::move(spectrum);
    if (s_.monitorShown) ui_.showAfterSpectrum(lastAfter_);
}

}  // namespace velmora
