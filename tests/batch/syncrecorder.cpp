// SPDX-License-Identifier: GPL-3.0-or-later
// syncrecorder.cpp - preloaded into a program (LD_PRELOAD), writes down in
// order each fsync, fdatasync and rename it makes (once made, and only
// those that succeeded), with the paths they name,
// and its exit, one line each into the file $VELMORA_SYNC_LOG:
//   fsync PATH | rename FROM TO | exit
// The calls themselves are passed on unchanged, but for a sync of the path
// in $VELMORA_SYNC_FAILS, which fails with EIO, as a failing disk's would.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

void record(const std::string &line) {
    const char *log = std::getenv("VELMORA_SYNC_LOG");
    if (log == nullptr) return;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());  // one write: lines of threads never mix
    ::close(fd);
}

std::string pathOf(int fd) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

std::string pathAt(int folder, const char *name) {
    if (name[0] == '/') return name;
    const std::string base = folder == AT_FDCWD ? pathOf(AT_FDCWD) : pathOf(folder);
    return base + "/" + name;
}

template <typename F>
F next(const char *name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct AtExit {
    ~AtExit() { record("exit"); }
} atExit;

}  // namespace

extern "C" {

bool failsToSync(const std::string &path) {
    const char *failing = std::getenv("VELMORA_SYNC_FAILS");
    if (failing == nullptr || path != failing) return false;
    errno = EIO;
    return true;
}

// Each written down once it has been made, and only when it succeeded.
int fsync(int fd) {
    const std::string path = pathOf(fd);
    if (failsToSync(path)) return -1;
    const int result = next<int (*)(int)>("fsync")(fd);
    if (result == 0) record("fsync " + path);
    return result;
}

int fdatasync(int fd) {
    const std::string path = pathOf(fd);
    if (failsToSync(path)) return -1;
    const int result = next<int (*)(int)>("fdatasync")(fd);
    if (result == 0) record("fsync " + path);
    return result;
}

int rename(const char *from, const char *to) {
    const std::string line = "rename " + pathAt(AT_FDCWD, from) + " " + pathAt(AT_FDCWD, to);
    const int result = next<int (*)(const char *, const char *)>("rename")(from, to);
    if (result == 0) record(line);
    return result;
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) {
    const std::string line = "rename " + pathAt(fromFolder, from) + " " + pathAt(toFolder, to);
    const int result =
        next<int (*)(int, const char *, int, const char *)>("renameat")(fromFolder, from, toFolder, to);
    if (result == 0) record(line);
    return result;
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) {
    const std::string line = "rename " + pathAt(fromFolder, from) + " " + pathAt(toFolder, to);
    const int result = next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2")(
        fromFolder, from, toFolder, to, flags);
    if (result == 0) record(line);
    return result;
}
}
