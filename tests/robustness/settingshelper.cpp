// SPDX-License-Identifier: GPL-3.0-or-later
// settingshelper.cpp - a program instance that starts and ends at once, so
// that a test sees what one whole run says about its settings file.
//
//   velmora_robust_settings CONFIG CACHE
//
// Reads the settings at the start and writes them at the end, then writes
// "ended" on standard output.
#include <cstdio>

#include "rig.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CONFIG CACHE\n", argv[0]);
        return 2;
    }
    velmora::robust::Rig rig(velmora::robust::environmentAt(argv[1], argv[2]));
    if (!rig.program.closeRequested()) return 1;
    std::puts("ended");
    return 0;
}
