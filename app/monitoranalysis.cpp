// SPDX-License-Identifier: GPL-3.0-or-later
// monitoranalysis.cpp - the background analysis of the version on show and
// its way to the monitor.
#include "monitoranalysis.h"

namespace velmora {

namespace {

// Analyses the sound on show in the background and passes its spectrum to the monitor window. A
// finished analysis posts a call through the user interface, which fetches the result and stores
// it as the last spectrum. That spectrum is kept while the window is closed and handed over when
// it opens. Work starts only while the spectrum is switched on; otherwise it is put off until
// setShown().
constexpr int kAnalysedBits = 16;

spectrum::SampleData onShow(const SessionState &s) {
    return {versionOnShow(s), s.dataOffset, s.dataLength, s.channels, s.sampleRate};
}

}  // namespace

MonitorSpectrum::MonitorSpectrum(SessionState &s, UserInterface &ui, const Settings &settings,
                                 spectrum::Analyser::Analyse analyse)
    : s_(s),
      ui_(ui),
      settings_(settings),
      self_(std::make_shared<MonitorSpectrum *>(this)),
      analyser_(
          [&ui, self = std::weak_ptr<MonitorSpectrum *>(self_)] {
              ui.post([self] {
                  if (const auto alive = self.lock()) (*alive)->takeResult();
              });
          },
          {}, std::move(analyse)) {}

MonitorSpectrum::~MonitorSpectrum() = default;

void MonitorSpectrum::setShown(bool shown) {
    shown_ = shown;
    if (shown_ && !onShowAnalysed_ && !s_.sourcePath.empty()) analyseOnShow();
}

void MonitorSpectrum::fileOpened() {
    show({});
    analyseOnShow();
}

void MonitorSpectrum::analyseOnShow() {
    const bool analysable = s_.bitsPerSample == kAnalysedBits;
    // False only for a 16-bit file met while the spectrum is off, which makes setShown(true) start
    // the analysis later. Other sample sizes count as dealt with.
    onShowAnalysed_ = shown_ || !analysable;
    if (!shown_ || !analysable) {
        cancel();
        show({});
        return;
    }
    analyser_.start(onShow(s_));
}

void MonitorSpectrum::cancel() {
    analyser_.cancel();
}

void MonitorSpectrum::monitorOpened() {
    ui_.setSpectrumAxis(settings_.logMode);
    ui_.setSpectrumShown(shown_);
    if (!last_.empty()) ui_.showSpectrum(last_);
}

void MonitorSpectrum::axisMayChange() {
    if (s_.monitorShown) ui_.setSpectrumAxis(settings_.logMode);
}

void MonitorSpectrum::takeResult() {
    std::optional<spectrum::Analysis> result = analyser_.takeResult();
    if (!result) return;  // taken already, or another analysis has begun since
    // An analysis that did not end as done clears the spectrum.
    show(result->status == spectrum::AnalysisStatus::done ? std::move(result->spectrum)
                                                          : spectrum::Spectrum{});
}

void MonitorSpectrum::show(spectrum::Spectrum spectrum) {
    last_ = std::move(spectrum);
    if (s_.monitorShown) ui_.showSpectrum(last_);
}

}  // namespace velmora
