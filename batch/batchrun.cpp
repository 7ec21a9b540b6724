// SPDX-License-Identifier: GPL-3.0-or-later
// batchrun.cpp - the files of a batch, one per worker at a time.
#include "batchrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <thread>

#include "bindings/enginebinding.h"
#include "files/atomicfile.h"
#include "files/privatefolder.h"
#include "files/run.h"
#include "files/soundformats.h"
#include "files/stagedcopy.h"
#include "files/wavheader.h"
#include "headerfields.h"
#include "infotext.h"
#include "inputchecks.h"
#include "levelchoice.h"
#include "outputplacement.h"
#include "outputreport.h"
#include "progressbar.h"
#include "session/information.h"
#include "session/opening.h"
#include "shownname.h"
#include "standardstreams.h"
#include "streamedrun.h"
#include "widerun.h"

namespace velmora::batch {

namespace {

enum class Outcome { written, skipped, refused, failed };

struct Job {
    std::string given;                  // as on the command line
    std::string name;                   // for messages
    std::filesystem::path input;        // what the engine reads
    std::filesystem::path output;       // what the run writes: the destination, or a private file
    std::filesystem::path destination;  // where the result ends up; empty: standard output
    bool fromStandardInput = false;
    // The input's header, read once for the whole of the file's run.
    WaveHeaderResult header;
    // The destination is a character device or a pipe: the result is streamed
    // into it, as into standard output, never staged beside it or renamed.
    bool streamedToDestination = false;
    // Written into a private folder and removed once streamed or used: never synced.
    bool transient = false;
    [[nodiscard]] bool streamed() const { return destination.empty() || streamedToDestination; }
    // The destination as messages show it.
    [[nodiscard]] std::string shownDestination() const {
        return destination.empty() ? "standard output" : shownName(destination.string());
    }
};

// A character device (/dev/null, a terminal) or a FIFO, links followed.
bool isDeviceOrPipe(const std::filesystem::path &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

// The file steps that create or rename a staged file, kept apart from a signal's clean-up.
std::shared_lock<std::shared_mutex> holdOff(const Environment &e) {
    static std::shared_mutex unused;
    return e.interruption ? e.interruption->holdOff() : std::shared_lock(unused);
}

std::optional<Interruption::Registration> onSignal(const Environment &e, std::function<void()> cleanUp) {
    std::optional<Interruption::Registration> registration;
    if (e.interruption) registration.emplace(e.interruption->onSignal(std::move(cleanUp)));
    return registration;
}

std::string reasonOf(int error, std::string_view otherwise) {
    return error != 0 ? std::string(std::strerror(error)) : std::string(otherwise);
}

// False, said on `errors`, when what went to standard output was not all written.
bool standardOutputWritten(bool written, std::FILE *errors) {
    if (written) return true;
    std::fprintf(errors, "velmora12-batch: standard output: %s\n", reasonOf(errno, "write error").c_str());
    return false;
}

struct Written {
    EqualiseOutcome outcome;
    std::string failure;                // why it was not written
    bool outputTaken = false;           // something else came to the output meanwhile, and stays
    bool standardOutputFailed = false;  // a write into standard output failed: `failure` says why
    // The values the run wrote out of range, and the largest magnitude it
    // wrote, where the engine measured them.
    std::optional<std::uint64_t> outOfRange;
    std::optional<std::uint32_t> peak;
    // The run was done but not kept, as its caller asked: nothing is at the output.
    bool notKept = false;
    // Then no level could be found to run at: `failure` says why.
    bool levelRefused = false;     // every level clips
    bool levelUnreadable = false;  // the samples could not be read
};

// Whether a run with these result flags is put in place; any run is, unless said otherwise.
using KeepRun = std::function<bool(std::uint16_t flags)>;

Written engineMissing() {
    Written missing;
    missing.failure = std::string("the filter engine ") + kEngineFileName + " cannot be loaded";
    return missing;
}

// The engine's progress surface, passed through, that also starts the
// writeback of the file being written every few blocks: the disk then
// works while the engine filters, and the sync before the rename finds
// little left to write.
class WritebackSurface {
public:
    WritebackSurface(GdiDC *inner, std::function<void()> startWriteback)
        : inner_(inner), startWriteback_(std::move(startWriteback)) {
        static const GdiOps ops{
            &WritebackSurface::rectangle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        dc_.base.ops = &ops;
        dc_.owner = this;
    }
    WritebackSurface(const WritebackSurface &) = delete;
    WritebackSurface &operator=(const WritebackSurface &) = delete;
    [[nodiscard]] GdiDC *surface() { return &dc_.base; }

private:
    // A megabyte of samples.
    static constexpr unsigned kBlocksBetweenWritebacks = 64;
    struct Surface {
        GdiDC base;
        WritebackSurface *owner;
    };
    static int rectangle(GdiDC *dc, int left, int top, int right, int bottom) {
        WritebackSurface &self = *reinterpret_cast<Surface *>(dc)->owner;
        if (++self.blocks_ % kBlocksBetweenWritebacks == 0) self.startWriteback_();
        return self.inner_->ops->rectangle(self.inner_, left, top, right, bottom);
    }
    Surface dc_{};
    GdiDC *inner_;
    std::function<void()> startWriteback_;
    unsigned blocks_ = 0;
};

class Batch {
public:
    Batch(const Options &o, const Environment &e, std::vector<Job> jobs)
        : options_(o),
          env_(e),
          jobs_(withHeaders(std::move(jobs))),
          sizes_(sampleBytesOf(jobs_)),
          syncs_(o.sync),
          engine_(e.libraryDirs),
          progress_(e.errors, jobs_.size(), totalOf(sizes_), e.progressBar),
          cleanUp_(onSignal(e, [this] { removeStagedFilesAndEnd(); })) {
        // Looked up once, not once per output against every input.
        for (const Job &job : jobs_) {
            if (job.fromStandardInput) continue;
            inputPaths_.insert(job.input);
            if (const auto id = fileIdentity(job.input)) inputIds_.insert(*id);
        }
    }

    int run() {
        removeWhatDeadWritersLeft();
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const auto workers =
            static_cast<unsigned>(std::min<std::size_t>(options_.jobs ? options_.jobs : cores, jobs_.size()));
        coresToSpare_ = 2 * workers < cores;
        std::vector<std::thread> threads;
        for (unsigned i = 1; i < workers; ++i) threads.emplace_back([this] { work(); });
        work();
        for (std::thread &t : threads) t.join();
        const bool synced = foldersSynced();
        progress_.end();
        return allWritten_ && synced && reportsWritten() ? 0 : 1;
    }

private:
    static std::vector<Job> withHeaders(std::vector<Job> jobs) {
        for (Job &job : jobs) job.header = readWaveHeader(job.input);
        return jobs;
    }
    static std::vector<std::uint64_t> sampleBytesOf(const std::vector<Job> &jobs) {
        std::vector<std::uint64_t> sizes;
        // One header read per input: where it is not a 16-bit WAV the file's own reader says.
        for (const Job &job : jobs)
            sizes.push_back(job.header.accepted() ? static_cast<std::uint64_t>(job.header.header.dataLength)
                                                  : sampleBytesToDo(job.input));
        return sizes;
    }

    // The renames of the batch made lasting: each output folder synced once,
    // before the exit status says the outputs are written.
    bool foldersSynced() {
        std::filesystem::path failed;
        if (syncs_.syncFolders(failed)) return true;
        const int error = errno;
        const std::string shown = failed.empty() ? std::string(".") : shownName(failed.string());
        progress_.message("velmora12-batch: " + shown +
                          ": the folder cannot be synced: " + std::strerror(error));
        return false;
    }

    // The syncs an output's commit shares.
    CommitSyncs *syncsFor(const Job &job) { return job.transient || job.streamed() ? &unsynced_ : &syncs_; }
    static std::uint64_t totalOf(const std::vector<std::uint64_t> &sizes) {
        std::uint64_t total = 0;
        for (const std::uint64_t s : sizes) total += s;
        return total;
    }

    void work() {
        for (std::size_t i = next_++; i < jobs_.size(); i = next_++) {
            {
                FileProgress fileProgress(progress_, sizes_[i]);
                const Outcome outcome = equalise(jobs_[i], fileProgress);
                if (outcome == Outcome::refused || outcome == Outcome::failed) allWritten_ = false;
            }
            progress_.fileDone();
        }
    }

    // A batch or save killed outright leaves its staged files; live writers' stay.
    void removeWhatDeadWritersLeft() const {
        std::set<std::filesystem::path> folders;
        for (const Job &job : jobs_)
            if (!job.streamed()) folders.insert(resolveLinks(job.destination).parent_path());
        for (const std::filesystem::path &folder : folders) (void)removeStaleStagedFiles(folder);
    }

    // On a signal: no worker creates or renames a staged file meanwhile. A
    // worker may hold the bar while its line waits on a full pipe; the exit
    // does not wait for that.
    void removeStagedFilesAndEnd() {
        std::vector<std::filesystem::path> outputs;
        for (const Job &job : jobs_) outputs.push_back(job.output);
        removeStagedFiles(outputs, ::getpid());
        (void)progress_.endWithin(std::chrono::seconds(1));
    }

    // "INPUT: text" on standard error, above the progress line.
    void tell(const Job &job, std::string_view text) {
        std::string line = job.name;
        line.append(": ").append(text);
        progress_.message(line);
    }

    Outcome refuse(const Job &job, std::string_view text) {
        tell(job, text);
        return Outcome::refused;
    }

    Outcome fail(const Job &job, std::string_view text) {
        tell(job, text);
        return Outcome::failed;
    }

    // The report goes where the sound does not: standard output, or standard error with -o -.
    [[nodiscard]] bool reportsToStandardOutput() const { return !options_.writesStandardOutput(); }

    void printReport(const Job &job, OutputReport r, std::int16_t level) {
        r.input = options_.json ? job.given : job.name;
        if (!job.destination.empty()) r.output = job.destination.string();
        r.level = level;
        printReportLine(options_.json ? reportJson(r) : reportText(r));
    }

    void printReportLine(const std::string &line) {
        if (reportsToStandardOutput())
            progress_.print(stdout, line);
        else
            progress_.message(line);
    }

    // An input whose data ends early is refused, and the report says so too.
    Outcome refuseTruncated(const Job &job, std::uint64_t missing, std::uint32_t announced) {
        const std::string why =
            "the data ends early: " + missingDataText(missing, announced) + " are missing";
        // A text line on standard error would only repeat the message.
        if (options_.report && (options_.json || reportsToStandardOutput())) {
            std::optional<std::string> output;
            if (!job.destination.empty()) output = job.destination.string();
            printReportLine(options_.json ? truncatedReportJson(job.given, output, why, missing)
                                          : job.name + ": " + why);
        }
        return refuse(job, why);
    }

    // False, said on standard error, when a report line could not be written.
    bool reportsWritten() {
        if (!options_.report || !reportsToStandardOutput()) return true;
        return standardOutputWritten(std::fflush(stdout) == 0 && std::ferror(stdout) == 0, env_.errors);
    }

    // What --report says of the file just written at `job.output`: the run's own measures of
    // it, or where the engine keeps none, the file read back and checked against the forecast.
    static ReportResult measureWritten(const Job &job, const EqualiseRequest &request,
                                       const ForecastSource &source, std::optional<ClipForecast> forecast,
                                       const Written &run) {
        const bool flagged = run.outcome.samplesOutOfRange();
        if (run.outOfRange && run.peak) return measuredReport(*run.outOfRange, *run.peak, flagged);
        const std::optional<WrittenSamples> written = readWrittenSamples(job.output, request.dataLength);
        if (!written) return {std::nullopt, "the written file could not be read back"};
        if (!forecast && !flagged) return {reportOfRunInRange(*written), {}};
        if (!forecast) forecast = forecastClipping(source, request.coefficients, request.outputLevel);
        return checkedReport(*written, *forecast, flagged);
    }

    // The same file as an input, under its own or another name.
    [[nodiscard]] bool outputIsAnInput(const Job &job) const {
        if (job.destination.empty()) return false;
        if (inputPaths_.contains(job.destination)) return true;
        const std::optional<FileIdentity> id = fileIdentity(job.destination);
        return id && inputIds_.contains(*id);
    }

    [[nodiscard]] static bool exists(const std::filesystem::path &path) {
        // A name that cannot be looked up (too long, say) is no file: its writing tells why.
        std::error_code error;
        const std::filesystem::file_type type = std::filesystem::symlink_status(path, error).type();
        return !path.empty() && type != std::filesystem::file_type::not_found &&
               type != std::filesystem::file_type::none;
    }

    Outcome refuseExisting(const Job &job) {
        if (options_.clobber == Clobber::skip) return Outcome::skipped;
        return refuse(job, job.shownDestination() + " exists already; use --force to replace it");
    }

    // A WAV file of another width whose channel count libsndfile will not
    // open: said as such, not as the 16-bit path's refusal of its width.
    [[nodiscard]] static std::optional<std::string> wideChannelRefusal(const Job &job) {
        const WaveHeaderResult &r = job.header;
        const WaveHeader &h = r.header;
        if (!r.accepted() || h.bitsPerSample == 16 || (h.channels >= 1 && h.channels <= kMostChannels))
            return std::nullopt;
        return std::to_string(static_cast<std::uint16_t>(h.channels)) + " channels: 1 to " +
               std::to_string(kMostChannels) + " can be equalised";
    }

    // 24 or 32-bit outputs of a 16-bit WAV file are libsndfile's to write.
    [[nodiscard]] bool widensSixteenBits() const {
        return options_.bits != OutputBits::asInput && options_.bits != OutputBits::sixteen;
    }

    // The sections of the chain for a file at `sampleRate`, or why not.
    std::variant<std::vector<tessaro12::Section>, std::string> sectionsFor(std::int32_t sampleRate) {
        std::vector<tessaro12::Section> sections;
        for (const SectionSettings &s : options_.sections) {
            if (const auto refusal = runRefusal(s.gain, 16, sampleRate)) return std::string(refusal->text);
            if (const auto why = frequencyRefusal(s.centreFrequency, sampleRate)) return *why;
            const std::optional<Coefficients> c =
                engine_.calcoloCoef(s.centreFrequency, sampleRate, s.gain, s.bandWidth);
            if (!c) return engineMissing().failure;
            if (!designHolds(*c, s.gain))
                return designRefusal(s.centreFrequency, s.bandWidth, s.gain, sampleRate);
            sections.push_back(tessaro12::scaledSection(c->b0, c->b1, c->b2, c->a1, c->a2, s.level));
        }
        return sections;
    }

    Outcome equaliseWide(const Job &job, FileProgress &progress) {
        std::string why;
        std::optional<SoundReader> reader = SoundReader::open(job.input, why);
        if (!reader) return refuse(job, why);
        followOnTheBar(*reader, progress);
        const SoundFormat &in = reader->format();
        auto sections = sectionsFor(in.sampleRate);
        if (const auto *refusal = std::get_if<std::string>(&sections)) return refuse(job, *refusal);
        const std::optional<SampleFormat> sample = outputSampleFormat(in, options_.bits, why);
        if (!sample) return refuse(job, why);
        if (outputIsAnInput(job)) return refuse(job, "Input File and Output are the same");
        if (!job.streamed() && options_.clobber != Clobber::overwrite && exists(job.destination))
            return refuseExisting(job);
        SoundFormat out = in;
        out.sample = *sample;
        std::vector<tessaro12::Section> chain = std::get<0>(sections);
        std::int16_t level = options_.sections.front().level;
        if (options_.noClip) {
            const SectionSettings &s = options_.sections.front();
            const std::optional<Coefficients> c =
                engine_.calcoloCoef(s.centreFrequency, in.sampleRate, s.gain, s.bandWidth);
            if (!c) return fail(job, engineMissing().failure);
            const tessaro12::Section unscaled{c->b0, c->b1, c->b2, c->a1, c->a2};
            const std::optional<std::int16_t> found =
                wideLevelWithoutClipping(job.input, out, unscaled, s.level, why);
            if (!found) return refuse(job, why);
            level = *found;
            chain = {tessaro12::scaledSection(c->b0, c->b1, c->b2, c->a1, c->a2, level)};
        }
        std::optional<StagedFile> staged = [&] {
            errno = 0;
            const auto hold = holdOff(env_);
            return StagedFile::create(job.output);
        }();
        const auto cannotWrite = [&](const std::string &reason) {
            return fail(job, "Could not write the new version to " + job.shownDestination() + ": " + reason);
        };
        if (!staged) return cannotWrite(reasonOf(errno, "cannot be created"));
        std::optional<SoundWriter> writer = SoundWriter::create(
            staged->descriptor(), out, why, options_.keepMetadata ? reader->metadata() : KeptMetadata{});
        if (!writer) return cannotWrite(why);
        const WideOutcome outcome = filterWhole(*reader, &*writer, out, chain);
        if (!outcome.refusal.empty()) return refuse(job, outcome.refusal);
        if (!outcome.written) return cannotWrite(outcome.failure);
        if (!writer->close(why)) return cannotWrite(why);
        errno = 0;
        const AtTarget atTarget = placement(job);
        const bool committed = [&] {
            const auto hold = holdOff(env_);
            return staged->commit(atTarget, syncsFor(job));
        }();
        if (!committed && atTarget == AtTarget::keep && errno == EEXIST) return refuseExisting(job);
        if (!committed) return cannotWrite(reasonOf(errno, "cannot be put in place"));
        if (outcome.samplesOutOfRange > 0) tell(job, "Samples out of range");
        if (const Outcome streamed = streamIfStreamed(job); streamed != Outcome::written) return streamed;
        if (options_.noClip) tell(job, levelMessage(level, options_.sections.front().level));
        if (options_.report) {
            OutputReport report;
            report.outOfRange = outcome.samplesOutOfRange;
            report.peakOfFullScale = outcome.peakOfFullScale;
            printReport(job, report, level);
        }
        return Outcome::written;
    }

    // A plain 16-bit WAV file of one or two channels, as its header (already
    // read) shows, takes the run; any other file is for libsndfile to tell.
    [[nodiscard]] static bool takesTheWideRun(const Job &job) {
        const WaveHeader &h = job.header.header;
        if (job.header.accepted() && h.bitsPerSample == 16 && (h.channels == 1 || h.channels == 2))
            return false;
        return batch::takesTheWideRun(job.input);
    }

    Outcome equalise(const Job &job, FileProgress &progress) {
        if (takesTheWideRun(job) || widensSixteenBits()) return equaliseWide(job, progress);
        if (const auto why = wideChannelRefusal(job)) return refuse(job, *why);
        if (options_.sections.size() > 1) return equaliseChain(job, progress);
        return equaliseWith(options_.sections.front(), job, progress);
    }

    // A chain on a 16-bit WAV file: one run per section, each on the file the
    // one before wrote into a private folder, the last into the output.
    Outcome equaliseChain(const Job &job, FileProgress &progress) {
        std::optional<PrivateFolder> folder = [&] {
            const auto hold = holdOff(env_);
            return PrivateFolder::create();
        }();
        if (!folder) return fail(job, std::string("cannot make a temporary folder: ") + std::strerror(errno));
        Job step = job;
        for (std::size_t k = 0; k < options_.sections.size(); ++k) {
            const bool last = k + 1 == options_.sections.size();
            if (!last) {
                step.destination = step.output = folder->path() / ("section-" + std::to_string(k) + ".wav");
                step.streamedToDestination = false;
                step.transient = true;
            } else {
                step.destination = job.destination;
                step.output = job.output;
                step.streamedToDestination = job.streamedToDestination;
                step.transient = job.transient;
            }
            const Outcome outcome = equaliseWith(options_.sections[k], step, progress);
            if (outcome != Outcome::written) return outcome;
            step.input = step.output;
            step.header = readWaveHeader(step.input);
            step.fromStandardInput = false;
        }
        return Outcome::written;
    }

    // What a run of one section on a 16-bit WAV file takes, gathered step by step.
    struct RunPlan {
        WaveHeader header;
        std::optional<Coefficients> coefficients;  // none: the engine cannot be loaded
        std::int16_t level = 100;
        std::optional<ClipForecast> forecast;  // at `level`, once measured
        // --no-clip's `level` is an estimate for the run at it to bear out,
        // from this forecast at the level asked for.
        std::optional<ClipForecast> toBearOut;
        // --no-clip's `level` is the one asked for, run at once with the
        // forecast at it beside the run, for a level below should it clip.
        bool requestedFirst = false;
        [[nodiscard]] ForecastSource source(const Job &job) const {
            return {job.input.string(), header.dataOffset, header.dataLength, header.channels};
        }
    };
    // Where a step ends the file's run, how; nothing when the run goes on.
    using Stop = std::optional<Outcome>;

    Outcome equaliseWith(const SectionSettings &section, const Job &job, FileProgress &progress) {
        RunPlan plan;
        if (const Stop stop = acceptHeader(job, plan)) return *stop;
        if (const Stop stop = acceptSection(section, job, plan.header)) return *stop;
        if (const Stop stop = acceptDestination(job)) return *stop;
        if (const Stop stop = design(section, job, plan)) return *stop;
        if (const Stop stop = chooseLevel(section, job, plan)) return *stop;
        return writeAndTell(section, job, plan, progress);
    }

    // The program's opening checks, then the data the header announces all there.
    Stop acceptHeader(const Job &job, RunPlan &plan) {
        const std::variant<WaveHeader, std::string> opened =
            openInput(job.input, !job.fromStandardInput, job.header);
        if (const auto *why = std::get_if<std::string>(&opened)) return refuse(job, *why);
        plan.header = std::get<WaveHeader>(opened);
        const HeaderFields fields = headerFields(job.input, plan.header);
        if (const std::uint64_t missing = missingDataBytes(plan.header, fields))
            return refuseTruncated(job, missing, fields.announcedDataLength);
        return std::nullopt;
    }

    // The run's own refusals, then what it would write wrong.
    Stop acceptSection(const SectionSettings &section, const Job &job, const WaveHeader &h) {
        if (const auto refusal = runRefusal(section.gain, h.bitsPerSample, h.sampleRate))
            return refuse(job, refusal->text);
        if (const auto why = channelRefusal(h.channels)) return refuse(job, *why);
        if (const auto why = frequencyRefusal(section.centreFrequency, h.sampleRate))
            return refuse(job, *why);
        return std::nullopt;
    }

    Stop acceptDestination(const Job &job) {
        if (outputIsAnInput(job)) return refuse(job, "Input File and Output are the same");
        if (!job.streamed() && options_.clobber != Clobber::overwrite && exists(job.destination))
            return refuseExisting(job);
        return std::nullopt;
    }

    // The section's coefficients; a design that does not hold is refused.
    Stop design(const SectionSettings &section, const Job &job, RunPlan &plan) {
        const WaveHeader &h = plan.header;
        plan.coefficients =
            engine_.calcoloCoef(section.centreFrequency, h.sampleRate, section.gain, section.bandWidth);
        if (plan.coefficients && !designHolds(*plan.coefficients, section.gain))
            return refuse(
                job, designRefusal(section.centreFrequency, section.bandWidth, section.gain, h.sampleRate));
        return std::nullopt;
    }

    // The section's level, or with --no-clip the highest at which nothing clips.
    Stop chooseLevel(const SectionSettings &section, const Job &job, RunPlan &plan) {
        plan.level = section.level;
        if (!plan.coefficients || !options_.noClip) return std::nullopt;
        // A run streamed straight out cannot be taken back: its level is found first.
        if (goesStraightToStandardOutput(job))
            return takeLevel(
                job, levelWithoutClipping(plan.source(job), *plan.coefficients, section.level), plan);
        // On a core of its own the forecast costs no time beside the run.
        if (coresToSpare_) {
            plan.requestedFirst = true;
            return std::nullopt;
        }
        const LevelToTry first = levelToTry(plan.source(job), *plan.coefficients, section.level);
        if (!first.known) plan.toBearOut = first.atRequested;
        return takeLevel(job, first.choice, plan);
    }

    // The run at the level asked for, kept when nothing it wrote is out of
    // range; else `plan` and `request` take the level to try below it.
    Written runFirstAtRequested(const SectionSettings &section, const Job &job, RunPlan &plan,
                                EqualiseRequest &request, FileProgress &progress) {
        const ForecastSource source = plan.source(job);
        const Coefficients c = *plan.coefficients;
        std::optional<ClipForecast> atRequested;
        Written first = [&] {
            BesideTheRun<ClipForecast> forecast(
                [source, c, level = section.level](std::stop_token stop) {
                    return forecastClipping(source, c, level, stop);
                },
                true);
            Written run = writeVersion(
                job, request, progress, [](std::uint16_t flags) { return (flags & kFlagInvalid) == 0; });
            if (run.notKept) atRequested = forecast.take();
            return run;
        }();
        if (!first.notKept) return first;
        const LevelToTry below = levelToTryBelow(source, c, section.level, *atRequested);
        // A forecast that finds nothing clips where the run clipped has not read what the run did.
        if (below.known && below.choice.level == section.level)
            return levelNotFound(first, unreadableLevel());
        if (below.choice.status != LevelChoice::Status::chosen) return levelNotFound(first, below.choice);
        plan.level = *below.choice.level;
        plan.forecast = below.choice.forecast;
        if (!below.known) plan.toBearOut = *atRequested;
        request.outputLevel = plan.level;
        return first;
    }

    // A run not kept, as the failure to find a level to run at.
    static Written levelNotFound(Written run, const LevelChoice &choice) {
        run.notKept = false;
        run.failure = choice.failure;
        run.levelRefused = choice.status == LevelChoice::Status::clipsAtEveryLevel;
        run.levelUnreadable = !run.levelRefused;
        return run;
    }

    Stop takeLevel(const Job &job, const LevelChoice &choice, RunPlan &plan) {
        if (choice.status == LevelChoice::Status::clipsAtEveryLevel) return refuse(job, choice.failure);
        if (choice.status == LevelChoice::Status::unreadable) return fail(job, choice.failure);
        plan.level = *choice.level;
        plan.forecast = choice.forecast;
        return std::nullopt;
    }

    // The run at the plan's level. An estimated level is kept only when the
    // run bears it out; else the level is searched for and run again.
    Written runAtLevel(const SectionSettings &section, const Job &job, RunPlan &plan,
                       EqualiseRequest &request, FileProgress &progress) {
        if (!plan.coefficients) return engineMissing();
        if (goesStraightToStandardOutput(job)) return writeToStandardOutput(request, progress);
        if (plan.requestedFirst) {
            plan.requestedFirst = false;
            Written first = runFirstAtRequested(section, job, plan, request, progress);
            if (!first.notKept) return first;
        }
        if (!plan.toBearOut) return writeVersion(job, request, progress);
        const ForecastSource source = plan.source(job);
        Written tried = [&] {
            LevelTrial trial(source,
                             *plan.coefficients,
                             static_cast<std::int16_t>(plan.level + 1),
                             section.level,
                             coresToSpare_);
            return writeVersion(job, request, progress, [&](std::uint16_t flags) {
                return (flags & kFlagInvalid) == 0 && trial.borneOut();
            });
        }();
        if (!tried.notKept) return tried;
        const LevelChoice choice =
            levelSearchedBelow(source, *plan.coefficients, section.level, *plan.toBearOut);
        plan.toBearOut.reset();
        if (choice.status != LevelChoice::Status::chosen) return levelNotFound(tried, choice);
        plan.level = *choice.level;
        plan.forecast = choice.forecast;
        request.outputLevel = plan.level;
        return writeVersion(job, request, progress);
    }

    Outcome writeAndTell(const SectionSettings &section, const Job &job, RunPlan &plan,
                         FileProgress &progress) {
        EqualiseRequest request = equaliseRequest(job.input,
                                                  job.output,
                                                  plan.header,
                                                  plan.coefficients.value_or(Coefficients{}),
                                                  plan.level,
                                                  env_.engineerText);
        request.date = dateText(std::time(nullptr));
        request.syncs = syncsFor(job);
        if (options_.keepMetadata) request.keptChunks = keptChunksOf(job.input);
        const bool straight = goesStraightToStandardOutput(job);
        const Written written = runAtLevel(section, job, plan, request, progress);
        if (written.levelRefused) return refuse(job, written.failure);
        if (written.levelUnreadable) return fail(job, written.failure);
        if (written.outputTaken) return refuseExisting(job);
        if (written.standardOutputFailed) return fail(job, "standard output: " + written.failure);
        if (!written.outcome.written)
            return fail(
                job, "Could not write the new version to " + job.shownDestination() + ": " + written.failure);
        if (written.outcome.samplesOutOfRange()) tell(job, "Samples out of range");
        // Measured before streaming: standard output's file, where there is one, goes once it is streamed.
        const ReportResult measured =
            options_.report ? measureWritten(job, request, plan.source(job), plan.forecast, written)
                            : ReportResult{};
        if (!straight)
            if (const Outcome streamed = streamIfStreamed(job); streamed != Outcome::written) return streamed;
        if (options_.noClip) tell(job, levelMessage(plan.level, section.level));
        if (!options_.report) return Outcome::written;
        if (!measured.report) return fail(job, "no report: " + measured.failure);
        printReport(job, *measured.report, plan.level);
        return Outcome::written;
    }

    // Standard output takes the run's bytes as they come, with no file
    // between, unless --report must read the written file back: only where
    // the engine does not measure its runs.
    [[nodiscard]] bool goesStraightToStandardOutput(const Job &job) {
        return job.destination.empty() && (!options_.report || engine_.measuresRuns());
    }

    Written writeToStandardOutput(const EqualiseRequest &request, FileProgress &progress) {
        EqualiseRequest toOut = request;
        toOut.progress = progress.surface();
        Written result;
        const std::optional<StreamedRun> run = streamRun(engine_, toOut, STDOUT_FILENO, counts());
        if (!run) return writeThroughFile(request, progress);
        result.outcome.written = run->written;
        result.outcome.flags = run->flags;
        result.outOfRange = run->outOfRange;
        result.peak = run->peak;
        result.standardOutputFailed = run->outputError != 0;
        result.failure = run->outputError != 0 ? std::strerror(run->outputError) : run->failure;
        return result;
    }

    // Standard output's run through a private file, where no pipe can be opened by path.
    Written writeThroughFile(const EqualiseRequest &request, FileProgress &progress) {
        Job job;
        job.output = request.output;
        Written written = writeVersion(job, request, progress);
        if (!written.outcome.written) return written;
        const std::string failure = streamedOut(request.output);
        ::unlink(request.output.c_str());
        written.standardOutputFailed = !failure.empty();
        written.outcome.written = failure.empty();
        written.failure = failure;
        return written;
    }

    // Without --force an output goes into place only where nothing is at its name.
    [[nodiscard]] AtTarget placement(const Job &job) const {
        return job.streamed() || options_.clobber == Clobber::overwrite ? AtTarget::replace : AtTarget::keep;
    }

    // The run's three steps, each file step kept apart from a signal's clean-up. A run
    // that `keep` does not keep is not put in place: its staged file goes.
    Written writeVersion(const Job &job, const EqualiseRequest &request, FileProgress &progress,
                         const KeepRun &keep = {}) {
        Written result;
        errno = 0;
        std::shared_lock<std::shared_mutex> hold = holdOff(env_);
        std::string failure;  // names the file, which the batch's message names itself
        std::optional<VersionWriter> writer = VersionWriter::begin(request, failure, result.failure);
        if (!writer) return result;
        // The engine opens the staged file again (creating it, were it gone) before its first block.
        progress.holdUntilFirstBlock(std::move(hold));
        WritebackSurface surface(progress.surface(), [&] {
            if (request.syncs == nullptr || request.syncs->syncing()) writer->startWriteback();
        });
        const std::optional<CountedRun> run = counts()
                                                  ? writer->filterCounted(engine_, surface.surface())
                                                  : countless(writer->filter(engine_, surface.surface()));
        progress.releaseHold();
        if (!run || (run->flags & kFlagFileWork) != 0) {
            result.failure = writer->reason();
            return result;
        }
        result.outcome.flags = run->flags;
        result.outOfRange = run->outOfRange;
        result.peak = run->peak;
        if (keep && !keep(run->flags)) {
            result.notKept = true;
            return result;
        }
        errno = 0;
        const auto finishing = holdOff(env_);
        const AtTarget atTarget = placement(job);
        result.outcome.written = writer->finish(request.date, atTarget);
        if (result.outcome.written) return result;
        result.outputTaken = atTarget == AtTarget::keep && errno == EEXIST;
        result.failure = writer->reason();
        return result;
    }

    // The runs count what they write out of range where a report gives the count.
    [[nodiscard]] bool counts() const { return options_.report; }
    static std::optional<CountedRun> countless(const std::optional<std::uint16_t> &flags) {
        if (!flags) return std::nullopt;
        return CountedRun{*flags, std::nullopt, std::nullopt};
    }

    // A streamed job's file streamed into standard output or its device, and removed.
    Outcome streamIfStreamed(const Job &job) {
        if (!job.streamed()) return Outcome::written;
        const std::string failure = job.destination.empty() ? streamedOut(job.output) : intoDevice(job);
        ::unlink(job.output.c_str());
        if (failure.empty()) return Outcome::written;
        if (job.destination.empty()) return fail(job, "standard output: " + failure);
        return fail(job, "Could not write the new version to " + job.shownDestination() + ": " + failure);
    }

    static std::string streamedOut(const std::filesystem::path &file) {
        const int error = streamToStandardOutput(file);
        return error != 0 ? std::strerror(error) : std::string();
    }

    // Into the device or pipe at the destination, as it is, neither created nor truncated.
    static std::string intoDevice(const Job &job) {
        const int fd = ::open(job.destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        struct stat st {};
        std::string failure;
        if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))
            failure = "no longer a device or a pipe";
        else if (::isatty(fd) == 1)
            failure = "will not write sound to a terminal";
        else if (const int error = streamInto(job.output, fd); error != 0)
            failure = std::strerror(error);
        if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
        return failure;
    }

    const Options &options_;
    const Environment &env_;
    std::vector<Job> jobs_;
    std::vector<std::uint64_t> sizes_;
    std::set<std::filesystem::path> inputPaths_;
    std::set<FileIdentity> inputIds_;
    CommitSyncs syncs_;
    CommitSyncs unsynced_{false};  // of files removed at once
    EngineBinding engine_;
    ProgressBar progress_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> allWritten_{true};
    bool coresToSpare_ = false;                          // for a measure beside each run
    std::optional<Interruption::Registration> cleanUp_;  // last: goes first
};

// Standard input read into `file`, header first; why it cannot be used, if it cannot.
std::optional<std::string> spoolInto(const std::filesystem::path &file, const Environment &e,
                                     bool withMetadata = false) {
    const int out = [&] {
        const auto hold = holdOff(e);
        return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }();
    if (out < 0) return std::strerror(errno);
    const Spooled spooled = spoolSoundStream(STDIN_FILENO, out, withMetadata);
    if (spooled.error != 0) return std::strerror(spooled.error);
    if (spooled.refusal)
        return std::string(kInvalidFormat) + " (" + std::string(describeRefusal(*spooled.refusal)) + ")";
    settleStreamedLength(file);
    return std::nullopt;
}

// The private folder that standard input and output, and outputs streamed
// into devices, pass through; made when first needed, removed on a signal too.
class StreamFolder {
public:
    explicit StreamFolder(const Environment &e) : env_(e) {}
    // False when the folder could not be made (said on `errors`).
    [[nodiscard]] bool ready() {
        if (folder_) return true;
        folder_ = PrivateFolder::create();
        if (!folder_) {
            std::fprintf(
                env_.errors, "velmora12-batch: cannot make a temporary folder: %s\n", std::strerror(errno));
            return false;
        }
        cleanUp_ = onSignal(env_, [this] { folder_->removeNow(); });
        return true;
    }
    [[nodiscard]] std::filesystem::path file(const std::string &name) const { return folder_->path() / name; }

private:
    const Environment &env_;
    std::optional<PrivateFolder> folder_;
    std::optional<Interruption::Registration> cleanUp_;
};

// Standard input that is a terminal would wait for a sound typed in: refused, as bad usage.
bool standardInputIsATerminal(const Options &o, const Environment &e) {
    if (!o.readsStandardInput() || ::isatty(STDIN_FILENO) != 1) return false;
    std::fprintf(e.errors,
                 "velmora12-batch: will not read sound from a terminal; redirect standard input\n%s\n",
                 kTryHelp);
    return true;
}

// The folder that holds `folder`, however the path spells it, synced.
bool parentSynced(const std::filesystem::path &folder) {
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int parent = fd < 0 ? -1 : ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = parent >= 0 && ::fsync(parent) == 0;
    const int error = errno;
    if (parent >= 0) ::close(parent);
    if (fd >= 0) ::close(fd);
    errno = error;
    return synced;
}

// The output folder, made when it is missing (its parent exists: the options are checked).
bool outputFolderReady(const Options &o, const Environment &e) {
    if (o.outputFolder.empty()) return true;
    std::error_code error;
    if (std::filesystem::is_directory(o.outputFolder, error)) return true;
    const std::string shown = shownName(o.outputFolder);
    if (::mkdir(o.outputFolder.c_str(), 0777) == 0) {
        std::fprintf(e.errors, "velmora12-batch: made the folder %s\n", shown.c_str());
        // Its outputs last only if the folder's own name does.
        if (o.sync && !parentSynced(o.outputFolder)) {
            std::fprintf(e.errors,
                         "velmora12-batch: the folder holding %s cannot be synced: %s\n",
                         shown.c_str(),
                         std::strerror(errno));
            return false;
        }
        return true;
    }
    const int why = errno;
    if (why == EEXIST && std::filesystem::is_directory(o.outputFolder, error)) return true;
    std::fprintf(
        e.errors, "velmora12-batch: cannot make the folder %s: %s\n", shown.c_str(), std::strerror(why));
    return false;
}

}  // namespace

int equaliseAll(const Options &o, const Environment &e) {
    if (standardInputIsATerminal(o, e)) return 2;
    (void)removeStalePrivateFolders();
    if (!outputFolderReady(o, e)) return 1;
    StreamFolder streams(e);
    std::vector<Job> jobs;
    std::map<std::filesystem::path, std::string> outputs;
    for (const std::string &input : o.inputs) {
        Job job;
        job.given = input;
        job.name = shownName(input);
        job.input = input;
        if (input == kStandardStream) {
            job.name = kStandardInputName;
            if (!streams.ready()) return 1;
            job.input = streams.file("input.wav");
            job.fromStandardInput = true;
            if (const std::optional<std::string> why = spoolInto(job.input, e, o.keepMetadata)) {
                std::fprintf(e.errors, "%s: %s\n", kStandardInputName, why->c_str());
                return 1;
            }
        }
        const std::string number = std::to_string(jobs.size());
        if (o.writesStandardOutput()) {
            if (!streams.ready()) return 1;
            job.output = streams.file("output.wav");
            jobs.push_back(job);
            continue;
        }
        job.destination = o.outputFile.empty() ? std::filesystem::path(o.outputFolder) /
                                                     std::filesystem::path(input).filename()
                                               : std::filesystem::path(o.outputFile);
        job.output = job.destination;
        if (isDeviceOrPipe(job.destination)) {
            if (!streams.ready()) return 1;
            job.streamedToDestination = true;
            job.output = streams.file("output-" + number + ".wav");
        }
        std::error_code error;
        const std::filesystem::path key = std::filesystem::weakly_canonical(job.destination, error);
        const auto [at, fresh] = outputs.emplace(error ? job.destination : key, input);
        if (!fresh) {
            std::fprintf(e.errors,
                         "velmora12-batch: %s and %s would both be written to %s\n",
                         shownName(at->second).c_str(),
                         job.name.c_str(),
                         job.shownDestination().c_str());
            return 2;
        }
        jobs.push_back(job);
    }
    return Batch(o, e, std::move(jobs)).run();
}

int describeAll(const Options &o, std::ostream &out, const Environment &e, std::time_t moment) {
    if (standardInputIsATerminal(o, e)) return 2;
    (void)removeStalePrivateFolders();
    StreamFolder streams(e);
    int status = 0;
    bool first = true;
    // A JSON line each, or the text blocks with a blank line between them.
    const auto print = [&](const InputInfo &info) {
        if (o.json) {
            out << infoJson(info);
        } else {
            if (!first) out << '\n';
            out << infoText(info);
        }
        first = false;
    };
    for (const std::string &input : o.inputs) {
        const bool fromStandardInput = input == kStandardStream;
        const std::string name = fromStandardInput ? kStandardInputName : shownName(input);
        std::filesystem::path path = input;
        std::optional<std::string> spoolRefusal;
        if (fromStandardInput) {
            if (!streams.ready()) return 1;
            path = streams.file("input.wav");
            spoolRefusal = spoolInto(path, e);
        }
        if (!spoolRefusal && takesTheWideRun(path)) {
            std::string why;
            const std::optional<SoundReader> reader = SoundReader::open(path, why);
            if (!reader) {
                std::fprintf(e.errors, "%s: %s\n", name.c_str(), why.c_str());
                if (o.json) out << infoJsonError(input, why);
                status = 1;
                continue;
            }
            InputInfo info;
            info.input = input;
            if (!fromStandardInput) info.path = std::filesystem::absolute(input).lexically_normal().string();
            const SoundFormat &f = reader->format();
            info.header.sampleRate = f.sampleRate;
            info.header.channels = static_cast<std::int16_t>(f.channels);
            info.header.bitsPerSample = static_cast<std::int16_t>(f.sample.bits);
            info.sound = f;
            info.soundFramesHeld = reader->framesHeld();
            info.moment = moment;
            print(info);
            continue;
        }
        const std::variant<WaveHeader, std::string> opened =
            spoolRefusal ? std::variant<WaveHeader, std::string>(*spoolRefusal)
                         : openInput(path, !fromStandardInput);
        if (const auto *why = std::get_if<std::string>(&opened)) {
            std::fprintf(e.errors, "%s: %s\n", name.c_str(), why->c_str());
            if (o.json) out << infoJsonError(input, *why);
            status = 1;
            continue;
        }
        InputInfo info;
        info.input = input;
        if (!fromStandardInput) info.path = std::filesystem::absolute(input).lexically_normal().string();
        info.header = std::get<WaveHeader>(opened);
        info.fields = headerFields(path, info.header);
        info.moment = moment;
        print(info);
    }
    out.flush();
    return standardOutputWritten(out.good(), e.errors) ? status : 1;
}

}  // namespace velmora::batch
