// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp - velmora12-batch: equalise sound files without windows.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "batchoptions.h"
#include "batchrun.h"
#include "core/programfolders.h"
#include "interruption.h"
#include "settings/settings.h"

namespace {

std::filesystem::path executableFolder(const char *argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return self.parent_path();
    return std::filesystem::absolute(argv0, error).parent_path();
}

// The name signed into every output: --engineer's, else the settings file's.
std::string engineerText(const velmora::batch::Options &options, const velmora::ProgramFolders &program) {
    if (options.engineerText) return *options.engineerText;
    if (program.configDir.empty()) return {};
    return velmora::readEngineerText(program.configDir / velmora::kSettingsFileName);
}

int badUsage(const std::string &why) {
    std::fprintf(stderr, "velmora12-batch: %s\n%s\n", why.c_str(), velmora::batch::kTryHelp);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    using namespace velmora;
    // Before any thread starts, so that every thread leaves the signals to it.
    batch::Interruption &interruption = batch::Interruption::install();
    // A closed pipe on standard output is a failed write, reported, not a silent end.
    ::signal(SIGPIPE, SIG_IGN);

    const batch::ParseResult parsed = batch::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) return badUsage(parsed.error);
    const batch::Options &options = *parsed.options;
    if (options.mode == batch::Mode::help) {
        std::fputs(batch::usageText(), stdout);
        return 0;
    }
    if (options.mode == batch::Mode::version) {
        std::puts(batch::versionText());
        return 0;
    }
    if (options.mode == batch::Mode::equalise && options.writesStandardOutput() &&
        ::isatty(STDOUT_FILENO) == 1)
        return badUsage("will not write sound to a terminal; redirect standard output");

    const ProgramFolders program = programFolders(executableFolder(argc > 0 ? argv[0] : ""));
    batch::Environment env;
    env.libraryDirs = program.libraryDirs;
    // The settings file is only read, never created, here, and only when a run needs its name.
    if (options.mode == batch::Mode::equalise) env.engineerText = engineerText(options, program);
    env.progressBar = ::isatty(STDERR_FILENO) == 1;
    env.interruption = &interruption;
    if (options.mode == batch::Mode::info)
        return batch::describeAll(options, std::cout, env, std::time(nullptr));
    return batch::equaliseAll(options, env);
}
