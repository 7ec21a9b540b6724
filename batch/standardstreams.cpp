// SPDX-License-Identifier: GPL-3.0-or-later
// standardstreams.cpp - spooling standard input, streaming standard output.
#include "standardstreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wavheader.h"

namespace velmora::batch {

namespace {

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
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        (std::filesystem::path(base && *base ? base : "/tmp") / "velmora12-batch-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return PrivateFolder(pattern);
}

PrivateFolder::~PrivateFolder() {
    removeNow();
}

void PrivateFolder::removeNow() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

bool isUnknownStreamLength(std::uint32_t size) {
    return size == 0 || size == 0xFFFFFFFFu || size == 0x7FFFF000u;
}

int spoolStandardInput(int out) {
    const int copied = copyStream(STDIN_FILENO, out);
    const int closed = ::close(out) == 0 ? 0 : errno;
    return copied != 0 ? copied : closed;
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

int streamToStandardOutput(const std::filesystem::path &file) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int copied = copyStream(in, STDOUT_FILENO);
    ::close(in);
    return copied;
}

}  // namespace velmora::batch
