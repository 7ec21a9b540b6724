// SPDX-License-Identifier: GPL-3.0-or-later
// interruption.cpp - the signal-waiting thread and its clean-ups.
#include "interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace velmora::batch {

namespace {

sigset_t stoppingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

Interruption &Interruption::install() {
    // Never destroyed: the waiting thread may run while the process exits.
    static Interruption *const instance = [] {
        const sigset_t set = stoppingSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        auto *created = new Interruption();
        std::thread([created] { created->waitForSignals(); }).detach();
        return created;
    }();
    return *instance;
}

Interruption::Registration::~Registration() {
    if (!owner_) return;
    std::lock_guard<std::mutex> guard(owner_->cleanUpsMutex_);
    owner_->cleanUps_.erase(id_);
}

Interruption::Registration &Interruption::Registration::operator=(Registration &&other) noexcept {
    if (this != &other) {
        this->~Registration();
        owner_ = other.owner_;
        id_ = other.id_;
        other.owner_ = nullptr;
    }
    return *this;
}

Interruption::Registration Interruption::onSignal(std::function<void()> cleanUp) {
    std::lock_guard<std::mutex> guard(cleanUpsMutex_);
    const int id = nextId_++;
    cleanUps_.emplace(id, std::move(cleanUp));
    return Registration(*this, id);
}

void Interruption::waitForSignals() {
    const sigset_t set = stoppingSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {}
    // No file step runs from here on; the workers are left to the exit.
    gate_.lock();
    {
        std::lock_guard<std::mutex> guard(cleanUpsMutex_);
        for (auto at = cleanUps_.rbegin(); at != cleanUps_.rend(); ++at) at->second();
    }
    ::_exit(128 + signal);
}

}  // namespace velmora::batch
