// SPDX-License-Identifier: GPL-3.0-or-later
// interruption.h - SIGINT, SIGTERM and SIGHUP during a batch: its staged
// files are removed, the progress line is ended, and the process exits with
// 128 + the signal's number (130, 143, 129).
//
// install() blocks the three signals in the calling thread, so it must run
// before any other thread starts (those inherit the mask); a thread of its
// own waits for them. The file steps that create or rename a staged file
// hold holdOff() meanwhile, so the clean-up never runs between a file's
// creation and its being found, and no file appears after it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace velmora::batch {

class Interruption {
public:
    // The one instance, for the rest of the process.
    static Interruption &install();

    class Registration {
    public:
        Registration(Interruption &owner, int id) : owner_(&owner), id_(id) {}
        ~Registration();
        Registration(Registration &&other) noexcept : owner_(other.owner_), id_(other.id_) {
            other.owner_ = nullptr;
        }
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;

    private:
        Interruption *owner_;
        int id_;
    };

    // Runs `cleanUp` on a signal, the latest registered first, until the
    // Registration goes.
    [[nodiscard]] Registration onSignal(std::function<void()> cleanUp);
    [[nodiscard]] std::shared_lock<std::shared_mutex> holdOff() { return std::shared_lock(gate_); }

private:
    Interruption() = default;
    [[noreturn]] void waitForSignals();
    std::shared_mutex gate_;
    std::mutex cleanUpsMutex_;
    std::map<int, std::function<void()>> cleanUps_;
    int nextId_ = 0;
};

}  // namespace velmora::batch
