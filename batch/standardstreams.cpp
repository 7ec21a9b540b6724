// SPDX-License-Identifier: GPL-3.0-or-later
// standardstreams.cpp - spooling standard input, streaming standard output.
#include "standardstreams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora::batch {

namespace {

constexpr std::string_view kFolderPrefix = "velmora12-batch-";

std::filesystem::path temporaryBase() {
    const char *base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// True when `fd` is the folder now at `path` (a link there is not followed).
bool isFolderAt(int fd, const std::filesystem::path &path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// "velmora12-batch-" and the six characters mkdtemp puts in.
bool isPrivateFolderName(std::string_view name) {
    return name.size() == kFolderPrefix.size() + 6 && name.starts_with(kFolderPrefix);
}

// 0 when all of `in` up to its end went to `out`; else the errno.
int copyStream(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::write(out, buffer.data() + put, static_cast<std::size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            put += n;
        }
    }
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::create() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = (temporaryBase() / (std::string(kFolderPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) return std::nullopt;
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) continue;  // a cleaner took it before it was locked
        if (fd < 0) return std::nullopt;
        // A cleaner may have found the new folder unlocked and be removing it:
        // then it is given up for another. A file system without locks leaves
        // the folder unguarded, and cleaners then pass it by too.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const bool takenByACleaner = !locked && errno == EWOULDBLOCK;
        if (!takenByACleaner && isFolderAt(fd, pattern)) return PrivateFolder(pattern, fd);
        ::close(fd);
    }
    errno = EEXIST;
    return std::nullopt;
}

PrivateFolder::~PrivateFolder() {
    removeNow();
}

void PrivateFolder::removeNow() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    // The lock goes only once the folder has.
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    path_.clear();
}

int removeStalePrivateFolders() {
    int removed = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(temporaryBase(), error)) {
        const std::filesystem::path path = entry.path();
        if (!isPrivateFolderName(path.filename().string())) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Its owner holds the lock while it lives; one replaced since it was opened is not it.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            isFolderAt(fd, path)) {
            std::error_code ignored;
            if (std::filesystem::remove_all(path, ignored) > 0) ++removed;
        }
        ::close(fd);
    }
    return removed;
}

bool isUnknownStreamLength(std::uint32_t size) {
    return size == 0 || size == 0xFFFFFFFFu || size == 0x7FFFF000u;
}

namespace {

// The stream read into the staged file step by step: each step reads only
// the bytes asked for, and writes them as they come.
class StreamSpool {
public:
    StreamSpool(int in, int out) : in_(in), out_(out) {}

    // Up to `count` bytes into `bytes` and the file; false when the stream
    // ended (or failed) before all came.
    bool pass(std::uint8_t *bytes, std::size_t count) {
        std::size_t got = 0;
        while (got < count && error_ == 0) {
            const ssize_t n = ::read(in_, bytes + got, count - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = errno;
            if (n <= 0) break;
            if (!put(bytes + got, static_cast<std::size_t>(n))) break;
            got += static_cast<std::size_t>(n);
        }
        return got == count && error_ == 0;
    }

    // Up to `count` bytes more into the file, the room checked as they go;
    // false when the stream ended (or failed) before all came.
    bool copy(std::uint64_t count) {
        std::vector<std::uint8_t> buffer(1 << 16);
        std::uint64_t sinceCheck = kRoomCheckEvery;
        while (count > 0) {
            if (sinceCheck >= kRoomCheckEvery) {
                if (!roomFor(std::min(count, kRoomCheckEvery))) return false;
                sinceCheck = 0;
            }
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
            const std::size_t before = taken_;
            const bool all = pass(buffer.data(), piece);
            sinceCheck += taken_ - before;
            count -= taken_ - before;
            if (!all) return false;
        }
        return true;
    }

    // Whether `bytes` more leave the file system its reserve; ENOSPC otherwise.
    bool roomFor(std::uint64_t bytes) {
        struct statvfs fs {};
        if (::fstatvfs(out_, &fs) != 0) return true;  // nothing known: the writes will tell
        const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
        const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * unit;
        const std::uint64_t reserve =
            std::min<std::uint64_t>(kReserve, static_cast<std::uint64_t>(fs.f_blocks) * unit / 20);
        if (free >= reserve && free - reserve >= bytes) return true;
        error_ = ENOSPC;
        return false;
    }

    // Whether the stream has ended: reads (and keeps) one byte more to know.
    bool atEnd() {
        std::uint8_t byte = 0;
        const std::size_t before = taken_;
        pass(&byte, 1);
        return taken_ == before;
    }

    [[nodiscard]] int error() const { return error_; }
    [[nodiscard]] std::size_t taken() const { return taken_; }

private:
    static constexpr std::uint64_t kRoomCheckEvery = 16u << 20;
    static constexpr std::uint64_t kReserve = 64u << 20;

    bool put(const std::uint8_t *bytes, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const ssize_t n = ::write(out_, bytes + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error_ = errno;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        taken_ += count;
        return true;
    }

    int in_, out_;
    int error_ = 0;
    std::size_t taken_ = 0;
};

std::uint32_t le32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool isId(const std::uint8_t *p, const char *id) {
    return std::memcmp(p, id, 4) == 0;
}

// An RF64 file (whose lengths its ds64 chunk holds) or a FLAC stream
// (perhaps behind an ID3 tag), which libsndfile reads: staged whole, to the
// end of the stream, as a RIFF file of unknown length is.
bool isWholeStreamFormat(const std::uint8_t *head) {
    return (isId(head, "RF64") && isId(head + 8, "WAVE")) || isId(head, "fLaC") ||
           std::memcmp(head, "ID3", 3) == 0;
}

// The chunks that readWaveHeader walks, read from the stream as it walks them.
Spooled spoolChunks(StreamSpool &spool, bool throughRiffEnd) {
    // As many chunks as the header reader walks before it gives up.
    constexpr int kMaxChunks = 1 << 20;
    constexpr std::uint64_t kLargest = INT32_MAX;
    std::array<std::uint8_t, 12> head{};
    if (!spool.pass(head.data(), 12)) return {spool.error(), {}};
    if (isWholeStreamFormat(head.data())) {
        spool.copy(std::numeric_limits<std::uint64_t>::max());
        return {spool.error(), {}};
    }
    if (!isId(head.data(), "RIFF") || !isId(head.data() + 8, "WAVE")) return {spool.error(), {}};
    const std::uint32_t riffSize = le32(head.data() + 4);
    bool haveFormat = false;
    std::uint64_t position = 12;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        if (!spool.pass(head.data(), 8)) return {spool.error(), {}};
        const std::uint32_t size = le32(head.data() + 4);
        const std::uint64_t body = position + 8;
        if (isId(head.data(), "data")) {
            if (!haveFormat) return {};
            if (!isUnknownStreamLength(size)) {
                const std::uint64_t end = body + size;
                if (spool.roomFor(size) && spool.copy(size) && throughRiffEnd &&
                    !isUnknownStreamLength(riffSize) && riffSize + 8ull > end &&
                    spool.roomFor(riffSize + 8ull - end))
                    spool.copy(riffSize + 8ull - end);
                return {spool.error(), {}};
            }
            // Up to the end of the stream, but no further than a length the header can hold.
            const std::uint64_t most = kLargest - body;
            if (spool.copy(most) && !spool.atEnd()) return {spool.error(), WaveRefusal::tooLarge};
            return {spool.error(), {}};
        }
        if (isId(head.data(), "fmt ") && !haveFormat) {
            if (size < 16) return {};
            haveFormat = true;
        }
        const std::uint64_t next = body + size + (size & 1u);
        if (next + 8 > kLargest) return {spool.error(), WaveRefusal::tooLarge};
        if (!spool.copy(next - body)) return {spool.error(), {}};
        position = next;
    }
    return {};
}

}  // namespace

Spooled spoolSoundStream(int in, int out, bool throughRiffEnd) {
    StreamSpool spool(in, out);
    Spooled spooled = spoolChunks(spool, throughRiffEnd);
    if (::close(out) != 0 && spooled.error == 0) spooled.error = errno;
    return spooled;
}

void settleStreamedLength(const std::filesystem::path &file) {
    const WaveHeaderResult read = readWaveHeader(file);
    if (!read.accepted()) return;  // refused later, with its reason
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    std::array<std::uint8_t, 4> size{};
    const off_t at = read.header.dataOffset - 4;
    if (::fstat(fd, &st) == 0 && ::pread(fd, size.data(), 4, at) == 4) {
        const std::uint32_t claimed =
            size[0] | size[1] << 8 | size[2] << 16 | static_cast<std::uint32_t>(size[3]) << 24;
        const auto held =
            static_cast<std::uint64_t>(st.st_size) - static_cast<std::uint64_t>(read.header.dataOffset);
        if (isUnknownStreamLength(claimed) && claimed != held) {
            const auto actual = static_cast<std::uint32_t>(std::min<std::uint64_t>(held, 0xFFFFFFFFu));
            const std::array<std::uint8_t, 4> put{static_cast<std::uint8_t>(actual),
                                                  static_cast<std::uint8_t>(actual >> 8),
                                                  static_cast<std::uint8_t>(actual >> 16),
                                                  static_cast<std::uint8_t>(actual >> 24)};
            (void)::pwrite(fd, put.data(), 4, at);
        }
    }
    ::close(fd);
}

int streamInto(const std::filesystem::path &file, int out) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int copied = copyStream(in, out);
    ::close(in);
    return copied;
}

int streamToStandardOutput(const std::filesystem::path &file) {
    return streamInto(file, STDOUT_FILENO);
}

}  // namespace velmora::batch
