// SPDX-License-Identifier: GPL-3.0-or-later
// opening.cpp - the name check, the header and the session of a new file.
#include "session/opening.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "basics/numtext.h"
#include "files/stagedcopy.h"
#include "session/information.h"
#include "session/sessionview.h"
#include "session/versions.h"

namespace velmora {

bool hasWaveEnding(std::string_view name) {
    // Without this, size() - 3 would wrap round for a shorter name and substr would throw. No dot
    // is asked for, so "songwav" passes too.
    if (name.size() < 3) return false;
    const std::string_view end = name.substr(name.size() - 3);
    // tolower is undefined for a negative char, hence the cast for bytes above 127.
    return std::tolower(static_cast<unsigned char>(end[0])) == 'w' &&
           std::tolower(static_cast<unsigned char>(end[1])) == 'a' &&
           std::tolower(static_cast<unsigned char>(end[2])) == 'v';
}

std::optional<WaveHeader> openedSoundFile(const std::filesystem::path &path) {
    // The empty folder turns the working-file check off, leaving the name and header checks; the
    // reason for a refusal is dropped here.
    return openSoundFileAt(path, {}).header;
}

bool isFileIn(const std::filesystem::path &path, const std::filesystem::path &folder) {
    if (folder.empty()) return false;
    const std::optional<FileIdentity> file = fileIdentity(path);
    // Two empty optionals compare equal, so without this return a path with no identity would
    // match any entry that has none either.
    if (!file) return false;
    std::error_code error;
    // A folder that cannot be opened sets `error` and gives an empty loop, so the answer is false.
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
        if (fileIdentity(entry.path()) == file) return true;
    return false;
}

OpenedSoundFile openSoundFileAt(const std::filesystem::path &path,
                                const std::filesystem::path &workingFolder) {
    const std::string name = path.filename().string();
    // `text` is kept as a view in the result, so it must outlive the call; the constants passed
    // below do.
    const auto refused = [&](std::string_view text, std::string_view why) {
        return OpenedSoundFile{std::nullopt, text, name + ": " + std::string(why)};
    };
    if (!hasWaveEnding(name)) return refused(kInvalidFormat, "the name does not end in WAV");
    // Comes before the header is read, so a working file is refused as such whatever its header
    // holds.
    if (isFileIn(path, workingFolder))
        return refused(kWorkingFile, "in use by Velmora; open a copy made with Save As");
    const WaveHeaderResult read = readWaveHeader(path);
    if (!read.accepted()) return refused(kInvalidFormat, describeRefusal(read));
    return OpenedSoundFile{read.header, {}, {}};
}

std::string missingDataText(std::string_view name, const WaveHeader &h) {
    if (!h.dataLengthClamped) return {};
    // A negative length counts as 0 here, since the cast to unsigned would otherwise turn it into
    // a huge number. The subtraction below is unsigned as well and relies on the stated length
    // being no smaller than the held one.
    const std::uint64_t held = static_cast<std::uint64_t>(std::max<std::int32_t>(h.dataLength, 0));
    const std::uint64_t missing = h.statedDataLength - held;
    // The block size of the information window's sample count.
    const int block = (h.bitsPerSample == 16 ? 2 : 1) * (h.channels == 2 ? 2 : 1);
    // For 16-bit mono at 44100, 881044 missing bytes / 2 / 44100 give 9.99 s. A rate of 0 or less
    // leaves the seconds out, which also avoids dividing by zero.
    const std::string seconds = h.sampleRate > 0
                                    ? " (" +
                                          formatFixed(static_cast<double>(missing) / block / h.sampleRate,
                                                      FixedPattern::oneOrTwoDecimals) +
                                          " s)"
                                    : std::string();
    return std::string(name) + ": the header announces " + std::to_string(h.statedDataLength) +
           " bytes of sound data, the file holds " + std::to_string(held) + ": " + std::to_string(missing) +
           " bytes" + seconds + " are missing";
}

// The stated length and the clamped flag are not kept in the session, so the missing-data text has
// to be made from the header itself.
void takeHeader(SessionState &s, const WaveHeader &h) {
    s.channels = h.channels;
    s.sampleRate = h.sampleRate;
    s.bitsPerSample = h.bitsPerSample;
    s.dataLength = h.dataLength;
    s.dataOffset = h.dataOffset;
}

WaveHeader headerOnShow(const SessionState &s) {
    // Fields the session does not hold keep the defaults of WaveHeader.
    WaveHeader h;
    h.channels = s.channels;
    h.sampleRate = s.sampleRate;
    h.bitsPerSample = s.bitsPerSample;
    h.dataLength = s.dataLength;
    h.dataOffset = s.dataOffset;
    return h;
}

void showInformation(SessionState &s, UserInterface &ui, std::time_t moment) {
    const SoundFacts facts{s.sourcePath, s.channels, s.sampleRate, s.bitsPerSample, s.dataLength};
    // The count is stored first because the duration on the next line is worked out from it.
    if (const auto count = sampleCountOf(facts)) s.sampleCount = *count;
    s.durationSeconds = durationOf(s.sampleCount, s.sampleRate);
    ui.showInformation(informationValues(facts, s.sampleCount, s.durationSeconds, moment));
}

Opening::Opening(SessionState &s, UserInterface &ui, Section &section, Monitor &monitor,
                 MonitorSpectrum &spectrum, Clock clock)
    : s_(s), ui_(ui), section_(section), monitor_(monitor), spectrum_(spectrum), clock_(std::move(clock)) {}

void Opening::openSoundFile() {
    if (const std::optional<std::string> chosen =
            ui_.chooseOpenPath({"Open File", "Wave Files (*.wav)|*.wav", false}))
        openSoundFile(*chosen);
}

void Opening::openSoundFile(const std::string &path) {
    // Checked before the question is asked, so that a file that would be refused never brings up
    // the save prompt.
    OpenedSoundFile opened = openSoundFileAt(path, workingFolder_);
    if (opened.header && s_.modified) {
        // With no question set, the file replaces the session's without asking.
        if (replacing_ && !replacing_()) return;
        // A Yes may have saved over this very file, when it is the source.
        opened = openSoundFileAt(path, workingFolder_);
    }
    // Catches a refusal by either check; the session has not been touched by this function up to
    // here.
    if (!opened.header) {
        showMessage(
            ui_, std::string(opened.refusal) + "\n" + opened.reason, kErrorTitle, MessageIcon::critical);
        return;
    }
    // Points into `opened`, which must not be assigned again below.
    const WaveHeader *header = &*opened.header;
    // From here on the session is the new file's and there is no way back, so every check that can
    // refuse belongs above. The order matters: the information and the frequency limit below read
    // the fields that takeHeader sets.
    s_.sourcePath = path;
    s_.sourceTitle = std::filesystem::path(path).filename().string();
    missingData_ = missingDataText(s_.sourceTitle, *header);
    takeHeader(s_, *header);
    showInformation();
    // A rate without a limit of its own leaves the former limit standing.
    if (const auto limit = frequencyLimitFor(s_.sampleRate)) s_.frequencyLimit = *limit;
    s_.upperFrequency = s_.frequencyLimit;
    // The centre is only ever lowered: with a limit of 11025, a centre of 15000 becomes 11025 and
    // one of 1000 stays. The knob is set afterwards, from the centre that results.
    if (s_.centreFrequency > s_.frequencyLimit) s_.centreFrequency = s_.frequencyLimit;
    section_.setFrequencyKnob();
    startVersionsAtSource(s_);
    bindPlayer(ui_, s_.sourcePath);
    ui_.setCaption(s_.sourceTitle);
    s_.filterInput = s_.sourcePath;
    // A file just opened has no run to undo, redo or save yet.
    setToolButton(s_, ui_, ToolButton::undo, false);
    setToolButton(s_, ui_, ToolButton::save, false);
    setToolButton(s_, ui_, ToolButton::redo, false);
    section_.coefficientUpdate();
    monitor_.refreshAfterOpening();
    spectrum_.fileOpened();
}

void Opening::keepWorkingFilesOf(std::filesystem::path folder) {
    workingFolder_ = std::move(folder);
}

void Opening::askBeforeReplacing(std::function<bool()> replacing) {
    replacing_ = std::move(replacing);
}

void Opening::warnOfMissingData() {
    // Empty after a complete file, a cancelled dialog or a warning already given, so calling this
    // after every opening is harmless.
    if (missingData_.empty()) return;
    const std::string text = std::string(kDataEndsEarly) + "\n" + missingData_;
    // Cleared before the message is shown, so that a call made while it is up does not warn a
    // second time.
    missingData_.clear();
    showMessage(ui_, text, kCautionTitle, MessageIcon::exclamation);
}

void Opening::showInformation() {
    // The qualified name is needed: inside the class the member hides the free function. The clock
    // is read at each call, so the window carries the time of this showing, not of the opening.
    velmora::showInformation(s_, ui_, readClock(clock_));
}

}  // namespace velmora
