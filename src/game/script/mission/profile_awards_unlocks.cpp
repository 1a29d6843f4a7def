// The unlocks the port's cheats make from the boot resources: levels and
// rank rewards on the front end's agent.

#include <stdexcept>

#include "agent_data.h"
#include "agent_refill.h"
#include "awards_registration.h"

namespace tovik {
namespace {

constexpr std::size_t kProfileAwardsUnlocksUnlockBits = 0xB08;
constexpr std::uint32_t kUnlockBitCount = 576;

}  // namespace

// Refuses a bit past the 576 (72 bytes, 0xB08 through 0xB4F) before writing it. The cast makes a
// negative level bit a huge number, so the same test stops it. A throw leaves the bits set so far
// and does not reach the lock, which opens after the whole table has passed.
void ProfileAwards::unlock_levels(AgentData& record, bool& level_lock) const {
    for (const AwardLevelRow& level : registries.levels) {
        const auto bit = static_cast<std::uint32_t>(level.unlock_bit);
        if (bit >= kUnlockBitCount)
            throw std::runtime_error("port unlock levels: a level bit lies past agent +b4f");
        set_agent_record_bit(record, kProfileAwardsUnlocksUnlockBits, level.unlock_bit);
    }
    level_lock = false;
}

// Gives the rewards of the first award list, then sets the caller's extra bits, each range-checked
// just before its write.
void ProfileAwards::unlock_rank_parts(AgentData& record,
                                      const std::vector<std::uint32_t>& rank_bits) const {
    for (const AwardTableListEntry& reward : tables.award_lists[0])
        agent_unlock(record, tables, reward.extra);
    for (const std::uint32_t bit : rank_bits) {
        if (bit >= kUnlockBitCount) throw std::runtime_error("port cheat: an unlock bit past +b4f");
        set_agent_record_bit(record, kProfileAwardsUnlocksUnlockBits,
                             static_cast<std::int32_t>(bit));
    }
}

}  // namespace tovik
