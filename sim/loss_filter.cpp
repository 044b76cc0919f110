/*
 * Decides drops per direction. The first matching rule with count left wins and uses up one of its
 * count; otherwise a seeded draw against the configured fraction decides.
 */
#include "loss_filter.h"

#include "tftp_wire.h"

namespace qrv508sim {

LossFilter::LossFilter(const SimConfig& config)
    : in_{config.drop_in, config.loss_in, std::mt19937_64(config.seed)},
      out_{config.drop_out, config.loss_out, std::mt19937_64(config.seed ^ 0x9e3779b97f4a7c15ULL)} {
}

bool LossFilter::drops(Direction direction, std::span<const std::uint8_t> packet,
                       bool random_applies) {
    Side& side = direction == Direction::In ? in_ : out_;
    const std::uint16_t opcode = tftp::field16(packet, 0);
    const bool numbered = opcode == tftp::Data || opcode == tftp::Ack;
    for (PacketRule& rule : side.rules) {
        if (rule.count == 0 || rule.opcode != opcode)
            continue;
        if (rule.block && (!numbered || *rule.block != tftp::field16(packet, 2)))
            continue;
        --rule.count;
        return true;
    }
    if (!random_applies || side.fraction <= 0.0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(side.random) < side.fraction;
}

} // namespace qrv508sim
