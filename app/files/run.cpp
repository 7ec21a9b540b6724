// SPDX-License-Identifier: GPL-3.0-or-later
// run.cpp - one equalised version: header, engine, information chunk.
#include "files/run.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmora {

// The first rule broken gives the message: an 8-bit file at 8000 Hz is refused for its bits, not
// its rate. Exactly 16000 Hz passes.
std::optional<RunRefusal> runRefusal(std::int16_t gain, std::int16_t bitsPerSample, std::int32_t sampleRate) {
    if (gain == 0) return RunRefusal{"GAIN = 0 ", "ERROR !"};
    if (bitsPerSample != 16) return RunRefusal{"Equalize only professional 16-bit soundfiles", "NOTICE !"};
    if (sampleRate < 16000)
        return RunRefusal{"Sample rate must be greater (or equal) than 16000 Hz", "NOTICE !"};
    return std::nullopt;
}

std::optional<RunRefusal> runRefusal(std::int16_t gain, std::int16_t bitsPerSample, std::int32_t sampleRate,
                                     std::int16_t channels) {
    // The shorter check goes first, so a 24-bit file of six channels is refused for its bits.
    if (const auto refusal = runRefusal(gain, bitsPerSample, sampleRate)) return refusal;
    if (channels != 1 && channels != 2) return RunRefusal{kMonoOrStereoOnly, "NOTICE !"};
    return std::nullopt;
}

namespace {

// "<file>: <why>", the system's words for the last failed call where it gave
// some, else `otherwise`.
std::string failureOf(const std::filesystem::path &file, int error, std::string_view otherwise) {
    return file.string() + ": " + (error != 0 ? std::string(std::strerror(error)) : std::string(otherwise));
}

std::string systemWords(int error, std::string_view otherwise) {
    return error != 0 ? std::string(std::strerror(error)) : std::string(otherwise);
}

// Where the link at `link` points, read as the kernel reads it.
std::filesystem::path linkTarget(const std::filesystem::path &link) {
    std::error_code failed;
    const std::filesystem::path target = std::filesystem::read_symlink(link, failed);
    // A link that cannot be read stands for itself, so the message still has a path to name.
    if (failed) return link;
    // A relative target counts from the link's own folder: a link /a/b to c/d gives /a/c/d.
    return target.is_absolute() ? target : link.parent_path() / target;
}

// Why no staged file could be made for `output`. The staging refuses some
// targets without a failed call (a folder, a link it does not follow, a file
// that is not regular or is read-only), and errno then still holds what an
// earlier look-up left, so those are told from the target itself first.
std::string stagingReason(const std::filesystem::path &output, int error) {
    const std::filesystem::path resolved = resolveLinks(output);
    // The prefix is empty when no link was followed, so the reason does not repeat a path the
    // caller already names.
    const std::string where = resolved == output ? "" : "the link leads to " + resolved.string() + ": ";
    struct stat st {};
    // A path ending in a slash has an empty file name; the read-only test below is then left out.
    const bool named = !resolved.filename().empty();
    // When nothing can be looked up at the target, the type tests are skipped and `error` alone
    // gives the words.
    if (::lstat(resolved.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return where + std::strerror(EISDIR);
        if (S_ISLNK(st.st_mode)) {
            // The staging refuses a planted link with EACCES; any other link it
            // stopped at leads somewhere that cannot be reached.
            if (error == EACCES)
                return where +
                       "a symbolic link of another user in a folder that others may write, not followed";
            return "the link leads to " + linkTarget(resolved).string() + ": " +
                   systemWords(error, "the file cannot be created");
        }
        if (!S_ISREG(st.st_mode)) return where + "not a regular file";
        // Only the owner's write bit is looked at, and root is exempt because permission bits do
        // not stop its writes.
        if (named && (st.st_mode & S_IWUSR) == 0 && ::geteuid() != 0) return where + "the file is read-only";
    }
    return where + systemWords(error, "the file cannot be created");
}

// Whether the file system of `folder` has less than `bytes` free.
bool lacksRoom(const std::filesystem::path &folder, std::uint64_t bytes) {
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize, and is widened
    // before the product is taken. If statvfs fails the answer is false, so a full disk is never
    // claimed without evidence.
    struct statvfs fs {};
    return ::statvfs(folder.c_str(), &fs) == 0 &&
           static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < bytes;
}

}  // namespace

void VersionWriter::failWith(std::string reason) {
    // failure_ is put together first, because the next line moves `reason` away.
    failure_ = request_.output.string() + ": " + reason;
    reason_ = std::move(reason);
}

// The request is copied, so the caller's own may go after begin. `syncs` is copied as a bare
// pointer, and what it points to must last until finish has run.
VersionWriter::VersionWriter(const EqualiseRequest &request, StagedFile staged)
    : request_(request), staged_(std::move(staged)) {}

std::optional<VersionWriter> VersionWriter::begin(const EqualiseRequest &r, std::string &failure) {
    std::string reason;
    return begin(r, failure, reason);
}

std::optional<VersionWriter> VersionWriter::begin(const EqualiseRequest &r, std::string &failure,
                                                  std::string &reason) {
    if (r.output.empty()) {
        failure = reason = "no file to write the version to";
        return std::nullopt;
    }
    // Cleared so that a refusal without a failed call does not show the error of some earlier,
    // unrelated call; 0 selects the fallback words.
    errno = 0;
    std::optional<StagedFile> staged = StagedFile::create(r.output);
    if (!staged) {
        // Saved at once, since the string and file calls below may change errno.
        const int error = errno;
        failure = failureOf(r.output, error, "cannot be replaced: not a regular file");
        reason = stagingReason(r.output, error);
        return std::nullopt;
    }
    errno = 0;
    // Only the size of the trailer is needed here. finish builds the bytes again from the same two
    // inputs, so request_ must stay unchanged between the steps for the header to agree with what
    // is appended.
    const std::size_t trailer = chunksAfterInformation(r.engineerText.size(), r.keptChunks).size();
    if (!writeCanonicalHeader(staged->path(), r.format, r.dataLength, r.engineerText.size(), trailer)) {
        const int error = errno;
        failure = failureOf(r.output, error, "the header could not be written");
        reason = systemWords(error, "the header could not be written");
        return std::nullopt;
    }
    return VersionWriter(r, std::move(*staged));
}

// Why the engine's file work fell short: the input ending before the
// samples its header announced, no room left for the output, or else what
// the engine itself can say.
std::string VersionWriter::fileWorkReason() const {
    // Called once the engine has reported a failure. The causes are tried from the most definite
    // to the least, and the last return is what remains when neither the input nor the disk
    // explains it.
    const EqualiseRequest &r = request_;
    struct stat in {};
    if (::stat(r.input.c_str(), &in) != 0)
        return std::string("the input cannot be read: ") + std::strerror(errno);
    // Widened to 64 bits so that start + wanted cannot overflow the 32-bit fields; both are taken
    // to be non-negative.
    const auto start = static_cast<std::uint64_t>(r.dataOffset);
    const auto size = static_cast<std::uint64_t>(in.st_size);
    const auto wanted = static_cast<std::uint64_t>(r.dataLength);
    // With an offset of 44, a length of 1000 and a file of 544 bytes, 544 < 1044 holds and the
    // message says 500 of its 1000 bytes. A file that ends before the offset gives 0, where the
    // unsigned difference would wrap.
    if (size < start + wanted)
        return "the input ends early: it holds " + std::to_string(size > start ? size - start : 0) +
               " of its " + std::to_string(wanted) + " bytes of samples";
    // A bare file name has no parent path, and statvfs needs a folder to ask about, hence the
    // current one.
    const std::filesystem::path folder =
        staged_.name().has_parent_path() ? staged_.name().parent_path() : ".";
    if (lacksRoom(folder, wanted + 44)) return std::strerror(ENOSPC);
    return "the samples could not be read or written in full";
}

// The engine is given the staged path, never the output itself. Any channel count other than 1
// takes the stereo call, so callers must have ruled out other counts, as the runRefusal with
// `channels` does.
std::optional<std::uint16_t> VersionWriter::filter(EngineBinding &engine, GdiDC *progress) {
    const EqualiseRequest &r = request_;
    const std::string out = staged_.path().string();
    const std::optional<std::uint16_t> flags =
        r.format.channels == 1
            ? engine.filtramono(
                  progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel)
            : engine.filtrastereo(
                  progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel);
    // The result is recorded as well as returned, because finish relies on samplesWritten_ and not
    // on the caller having looked at the flags.
    takeFlags(flags);
    return flags;
}

std::optional<CountedRun> VersionWriter::filterCounted(EngineBinding &engine, GdiDC *progress) {
    const EqualiseRequest &r = request_;
    const std::string out = staged_.path().string();
    const std::optional<CountedRun> run =
        r.format.channels == 1
            ? engine.filtramonoCounted(
                  progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel)
            : engine.filtrastereoCounted(
                  progress, r.input.string(), out, r.dataLength, r.dataOffset, r.coefficients, r.outputLevel);
    // A missing run becomes missing flags, so both filter methods share one rule for success and
    // the same messages.
    takeFlags(run ? std::optional<std::uint16_t>(run->flags) : std::nullopt);
    return run;
}

void VersionWriter::takeFlags(const std::optional<std::uint16_t> &flags) {
    const EqualiseRequest &r = request_;
    // Only the file-work bit blocks finish. A run with other flags, such as kFlagInvalid for
    // values out of range, still counts as written.
    samplesWritten_ = flags && (*flags & kFlagFileWork) == 0;
    if (!flags) {
        failure_ = std::string(kEngineFileName) + ": the filter engine cannot be loaded";
        reason_ = "the filter engine cannot be loaded";
    } else if (!samplesWritten_) {
        failure_ = r.output.string() + ": the engine could not read the samples of " + r.input.string() +
                   " or write them in full";
        reason_ = fileWorkReason();
    }
}

bool VersionWriter::finish(std::string_view date, AtTarget atTarget) {
    // Without a successful filter nothing is appended or renamed, and failure() keeps what
    // takeFlags stored; it is empty if filter was never called.
    if (!samplesWritten_) return false;
    errno = 0;
    const std::vector<std::uint8_t> trailer =
        chunksAfterInformation(request_.engineerText.size(), request_.keptChunks);
    // The chunk must be written before the commit, which puts the file in place: a failure here
    // leaves the output as it was.
    if (!writeInformationChunk(staged_.path(), request_.dataLength, date, request_.engineerText, trailer)) {
        const int error = errno;
        failWith(systemWords(error, "the information chunk could not be written"));
        // Put back because building the messages may change errno, which callers may read after a
        // false return.
        errno = error;
        return false;
    }
    errno = 0;
    // With AtTarget::keep, a file already at the output ends up here, and the restored errno lets
    // the caller tell EEXIST from other failures.
    if (!staged_.commit(atTarget, request_.syncs)) {
        const int error = errno;
        failWith(systemWords(error, "could not be put in place"));
        errno = error;
        return false;
    }
    return true;
}

EqualiseOutcome equaliseFile(EngineBinding &engine, const EqualiseRequest &r) {
    EqualiseOutcome outcome;
    std::optional<VersionWriter> writer = VersionWriter::begin(r, outcome.failure);
    // The outcome still has its defaults here, written false and flags 0, with the failure filled
    // in by begin.
    if (!writer) return outcome;
    const std::optional<std::uint16_t> flags = writer->filter(engine, r.progress);
    // Flags are passed on even when they report failed file work; finish then returns false by
    // itself, so no test of the bits is needed here.
    if (flags) {
        outcome.flags = *flags;
        outcome.written = writer->finish(r.date);
    }
    // Empty after a full success, since no step of this new writer has stored a message.
    outcome.failure = writer->failure();
    return outcome;
}

// The date, progress surface, syncs and kept chunks keep their defaults. A caller must set the
// date before equaliseFile, which hands it to finish as it stands.
EqualiseRequest equaliseRequest(const std::filesystem::path &input, const std::filesystem::path &output,
                                const WaveHeader &header, const Coefficients &coefficients,
                                std::int16_t outputLevel, std::string engineerText) {
    EqualiseRequest request;
    request.input = input;
    request.output = output;
    // The braces fill WaveFormat by position, so this order has to follow its declaration.
    request.format = {header.channels, header.sampleRate, header.bitsPerSample};
    request.dataLength = header.dataLength;
    request.dataOffset = header.dataOffset;
    request.coefficients = coefficients;
    request.outputLevel = outputLevel;
    request.engineerText = std::move(engineerText);
    return request;
}

}  // namespace velmora
