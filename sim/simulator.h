#pragma once

#include "config.h"
#include "engine.h"
#include "result.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qrv508sim {

// The simulated router on a thread of its own, for tests in the same process:
//
//   Simulator router(config);
//   ASSERT_TRUE(router.start());          // bound and serving when it returns
//   ... client works ...
//   router.wait_for_transfer(30s);
//   router.stop();
//   router.result(), router.image();
class Simulator {
public:
    explicit Simulator(SimConfig config);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool start(std::string* error = nullptr);
    void stop();

    bool wait_for_transfer(Millis timeout) const { return engine_.wait_for_transfer(timeout); }
    SimResult result() const { return engine_.result(); }
    std::vector<std::uint8_t> image() const { return engine_.image(); }

private:
    Engine engine_;
    std::thread thread_;
};

} // namespace qrv508sim
