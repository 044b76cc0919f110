/*
 * Runs the engine's loop on a thread of its own. start opens the engine on the caller's thread
 * before spawning the thread, and stop asks the loop to end and then joins it; the destructor does
 * the same.
 */
#include "simulator.h"

namespace qrv508sim {

Simulator::Simulator(SimConfig config) : engine_(std::move(config)) {}

Simulator::~Simulator() {
    stop();
}

bool Simulator::start(std::string* error) {
    std::string reason;
    if (thread_.joinable() || !engine_.open(reason)) {
        if (error)
            *error = thread_.joinable() ? "already started" : reason;
        return false;
    }
    thread_ = std::thread([this] { engine_.run(false); });
    return true;
}

void Simulator::stop() {
    if (!thread_.joinable())
        return;
    engine_.request_stop();
    thread_.join();
}

} // namespace qrv508sim
