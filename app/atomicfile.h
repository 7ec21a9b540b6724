// atomicfile.h - writing a file so that its path always holds either the
// old or the new content.
//
// A StagedFile is a new file beside the target (same folder, so the same
// file system), which the caller fills by path or descriptor; commit()
// flushes it and renames it over the target. A target that is a symbolic
// link is resolved first: the file it points to is replaced and the link
// stays. The staged file takes the mode of the file it replaces (a new file
// gets 0666 less the umask). An uncommitted StagedFile removes itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class StagedFile {
public:
    [[nodiscard]] static std::optional<StagedFile> create(const std::filesystem::path &target);
    ~StagedFile();
    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&other) = delete;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    [[nodiscard]] const std::filesystem::path &path() const { return staged_; }
    [[nodiscard]] bool commit();

private:
    StagedFile(std::filesystem::path staged, std::filesystem::path target);
    std::filesystem::path staged_;
    std::filesystem::path target_;
    bool done_ = false;
};

// How the names of the staging files process `pid` makes for the resolved
// `target` begin: "." + its name + ".velmora-" + pid + "-".
[[nodiscard]] std::string stagedFilePrefix(const std::filesystem::path &target, long pid);

// The file a path finally names after following symbolic links (the path
// itself when it is not a link or the chain cannot be followed).
[[nodiscard]] std::filesystem::path resolveLinks(const std::filesystem::path &path);

// Writes `bytes` to `path` through a staged file.
[[nodiscard]] bool writeWholeFile(const std::filesystem::path &path, std::string_view bytes);
// Copies `from` byte for byte into the existing file `to`; true when all was written and flushed.
[[nodiscard]] bool copyFileContent(const std::filesystem::path &from, const std::filesystem::path &to);

}  // namespace velmora
