// batchrun.cpp - the files of a batch, one per worker at a time.
#include "batchrun.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <ostream>
#include <set>
#include <thread>

#include "enginebinding.h"
#include "information.h"
#include "opening.h"
#include "progressbar.h"
#include "run.h"
#include "stagedcopy.h"
#include "wavheader.h"

namespace velmora::batch {

namespace {

enum class Outcome { written, refused, failed };

struct Job {
    std::filesystem::path input;
    std::filesystem::path output;
};

class Batch {
public:
    Batch(const Options &o, const Environment &e, std::vector<Job> jobs)
        : options_(o),
          env_(e),
          jobs_(std::move(jobs)),
          engine_(e.libraryDirs),
          progress_(e.errors, jobs_.size(), e.progressBar) {
        // Looked up once, not once per output against every input.
        for (const Job &job : jobs_) {
            inputPaths_.insert(job.input);
            if (const auto id = fileIdentity(job.input)) inputIds_.insert(*id);
        }
    }

    int run() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const auto workers =
            static_cast<unsigned>(std::min<std::size_t>(options_.jobs ? options_.jobs : cores, jobs_.size()));
        std::vector<std::thread> threads;
        for (unsigned i = 1; i < workers; ++i) threads.emplace_back([this] { work(); });
        work();
        for (std::thread &t : threads) t.join();
        return allWritten_ ? 0 : 1;
    }

private:
    void work() {
        for (std::size_t i = next_++; i < jobs_.size(); i = next_++) {
            if (equalise(jobs_[i]) != Outcome::written) allWritten_ = false;
            progress_.fileDone();
        }
    }

    void report(const Job &job, std::string_view text) {
        std::string line = job.input.string();
        line.append(": ").append(text);
        progress_.message(line);
    }

    Outcome refuse(const Job &job, std::string_view text) {
        report(job, text);
        return Outcome::refused;
    }

    // The same file as an input, under its own or another name.
    [[nodiscard]] bool outputIsAnInput(const Job &job) const {
        if (inputPaths_.contains(job.output)) return true;
        const std::optional<FileIdentity> id = fileIdentity(job.output);
        return id && inputIds_.contains(*id);
    }

    Outcome equalise(const Job &job) {
        const std::optional<WaveHeader> opened = openedSoundFile(job.input);
        if (!opened) return refuse(job, kInvalidFormat);
        const WaveHeader &h = *opened;
        if (const auto refusal = runRefusal(options_.gain, h.bitsPerSample, h.sampleRate))
            return refuse(job, refusal->text);
        if (outputIsAnInput(job)) return refuse(job, "Input File and Output are the same");

        const std::optional<Coefficients> c =
            engine_.calcoloCoef(options_.centreFrequency, h.sampleRate, options_.gain, options_.bandWidth);
        EqualiseRequest request = equaliseRequest(
            job.input, job.output, h, c.value_or(Coefficients{}), options_.level, env_.engineerText);
        request.date = dateText(std::time(nullptr));
        const EqualiseOutcome outcome = c ? equaliseFile(engine_, request) : EqualiseOutcome{};
        if (!outcome.written) {
            report(job, "Could not write the new version");
            return Outcome::failed;
        }
        if (outcome.samplesOutOfRange()) report(job, "Samples out of range");
        return Outcome::written;
    }

    const Options &options_;
    const Environment &env_;
    std::vector<Job> jobs_;
    std::set<std::filesystem::path> inputPaths_;
    std::set<FileIdentity> inputIds_;
    EngineBinding engine_;
    ProgressBar progress_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> allWritten_{true};
};

}  // namespace

int equaliseAll(const Options &o, const Environment &e) {
    std::vector<Job> jobs;
    std::map<std::filesystem::path, std::string> outputs;
    for (const std::string &input : o.inputs) {
        const std::filesystem::path output =
            o.outputFile.empty()
                ? std::filesystem::path(o.outputFolder) / std::filesystem::path(input).filename()
                : std::filesystem::path(o.outputFile);
        std::error_code error;
        const std::filesystem::path key = std::filesystem::weakly_canonical(output, error);
        const auto [at, fresh] = outputs.emplace(error ? output : key, input);
        if (!fresh) {
            std::fprintf(e.errors,
                         "velmora12-batch: %s and %s would both be written to %s\n",
                         at->second.c_str(),
                         input.c_str(),
                         output.c_str());
            return 2;
        }
        jobs.push_back({input, output});
    }
    return Batch(o, e, std::move(jobs)).run();
}

int describeAll(const Options &o, std::ostream &out, const Environment &e, std::time_t moment) {
    int status = 0;
    bool first = true;
    for (const std::string &input : o.inputs) {
        const std::optional<WaveHeader> opened = openedSoundFile(input);
        if (!opened) {
            std::fprintf(e.errors, "%s: %s\n", input.c_str(), std::string(kInvalidFormat).c_str());
            status = 1;
            continue;
        }
        const WaveHeader &h = *opened;
        const SoundFacts facts{std::filesystem::absolute(input).string(),
                               h.channels,
                               h.sampleRate,
                               h.bitsPerSample,
                               h.dataLength};
        const std::int32_t samples = sampleCountOf(facts).value_or(0);
        const InformationValues v =
            informationValues(facts, samples, durationOf(samples, h.sampleRate), moment);
        if (!first) out << '\n';
        first = false;
        out << "Date: " << v.date << '\n'
            << "Time: " << v.time << '\n'
            << "Input Soundfile: " << v.inputSoundfile << '\n'
            << "Sample Rate: " << v.sampleRate << '\n'
            << "Channel: " << v.channel << '\n'
            << "Bit: " << v.bit << '\n'
            << "Lenght (sec.): " << v.length << '\n'
            << "Samples: " << v.samples << '\n';
    }
    return status;
}

}  // namespace velmora::batch
