// SPDX-License-Identifier: GPL-3.0-or-later
// instancehelper.cpp - a program instance that the robustness tests start,
// drive through its standard input and kill.
//
//   velmora_robust_helper hold   CONFIG CACHE SOURCE
//   velmora_robust_helper save   CONFIG CACHE SOURCE
//   velmora_robust_helper saveas CONFIG CACHE SOURCE TARGET
//
// Each starts, opens SOURCE, runs once and writes "ready". `hold` then
// waits for the end of its input. `save` and `saveas` wait for one byte,
// save (or save as TARGET), write "saved" or "failed: <message>", and wait
// for the end of their input. Nothing is cleaned up on the way out: the
// instance ends as if killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "rig.h"

namespace {

void say(const std::string &line) {
    const std::string text = line + "\n";
    (void)!::write(1, text.data(), text.size());
}

void waitForEndOfInput() {
    char c;
    while (::read(0, &c, 1) > 0) {}
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!(argc == 5 && (mode == "hold" || mode == "save")) && !(argc == 6 && mode == "saveas")) {
        std::fprintf(
            stderr, "usage: %s hold|save CONFIG CACHE SOURCE | saveas CONFIG CACHE SOURCE TARGET\n", argv[0]);
        return 2;
    }
    velmora::robust::Rig rig(velmora::robust::environmentAt(argv[2], argv[3]));
    if (!rig.open(argv[4]) || !rig.run() || rig.state().currentVersion != 2) {
        say("failed: " + rig.lastMessage());
        return 1;
    }
    say("ready");
    if (mode != "hold") {
        char go;
        if (::read(0, &go, 1) != 1) return 1;
        const bool saved = mode == "save" ? rig.save() : rig.saveAs(argv[5]);
        say(saved ? "saved" : "failed: " + rig.lastMessage());
    }
    waitForEndOfInput();
    ::_exit(0);
}
