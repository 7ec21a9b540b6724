// main.cpp - velmora12-batch: equalise sound files without windows.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "batchoptions.h"
#include "batchrun.h"
#include "program.h"
#include "settings.h"

namespace {

std::filesystem::path executableFolder(const char *argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return self.parent_path();
    return std::filesystem::absolute(argv0, error).parent_path();
}

}  // namespace

int main(int argc, char **argv) {
    using namespace velmora;
    const batch::ParseResult parsed = batch::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "velmora12-batch: %s\n\n%s", parsed.error.c_str(), batch::usageText());
        return 2;
    }
    const batch::Options &options = *parsed.options;
    if (options.mode == batch::Mode::help) {
        std::fputs(batch::usageText(), stdout);
        return 0;
    }
    const ProgramEnvironment program = defaultEnvironment(executableFolder(argc > 0 ? argv[0] : ""));
    batch::Environment env;
    env.libraryDirs = program.libraryDirs;
    // The settings file is only read, never created, here.
    env.engineerText = options.engineerText.value_or(
        program.configDir.empty() ? std::string() : readEngineerText(program.configDir / kSettingsFileName));
    env.progressBar = ::isatty(STDERR_FILENO) == 1;
    if (options.mode == batch::Mode::info)
        return batch::describeAll(options, std::cout, env, std::time(nullptr));
    return batch::equaliseAll(options, env);
}
