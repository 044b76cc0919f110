#pragma once

#include "config.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace qrv508sim {

enum class Direction { In, Out };

// Decides which datagrams are lost: the given ones first, then a seeded random fraction.
// Each direction draws from its own generator so that loss on one side does not shift the other.
class LossFilter {
public:
    explicit LossFilter(const SimConfig& config);

    // `random_applies` is false for port 69, whose loss no client recovers from on its own.
    bool drops(Direction direction, std::span<const std::uint8_t> packet, bool random_applies);

private:
    struct Side {
        std::vector<PacketRule> rules;
        double fraction = 0.0;
        std::mt19937_64 random;
    };

    Side in_;
    Side out_;
};

} // namespace qrv508sim
