#pragma once
// The NPC transfer record: the 736 bytes in which the owner of an NPC hands
// its AI state to the console that takes the NPC over (written by 00158350,
// read by 0016e890). Every field is little-endian at a fixed offset; objects
// travel as network identities and are looked up again on reading through
// the controller's transfer link.
//
// Layout: 0..259 the AI record's fields; 272..303 eight perception words
// (last known position, sight range, view half angle, last known region,
// target priority); 304 the AI record's perception flags (+219); 305 the
// perception flags; 306..317 the watch identity and the reset frame; 320..431
// the path follower (target, direction, node point, carried words, remaining
// and segment length, route index, current, next, previous and mode nodes,
// region, flag byte at 416); 432..463 the route buffer (point, end node, start
// node, goal node, capacity); 464 the target's identity or -1; 480.. four
// perception entries of 64 bytes (identity at +8, -1 when absent).

#include <array>
#include <cstdint>
#include <functional>

namespace tovik {

struct NpcAiComponent;
struct NpcPerception;
class NpcAiController;
class NpcRouteManager;

inline constexpr std::size_t kNpcTransferRecordSize = 736;
using NpcTransferRecord = std::array<std::uint8_t, kNpcTransferRecordSize>;

struct NpcTransferLink {
    std::function<bool(std::uint64_t object, std::int32_t identity)> handle_live;
    std::function<std::uint64_t(std::int32_t identity)> lookup;  // 0 when none
    std::function<bool(std::uint64_t object)> target_known;
    std::function<void(std::uint64_t object)> target_add;
};

// Fills `out` from the AI record, its path follower and the perception;
// makes the follower's route buffer first when it has none.
void write_transfer(NpcAiComponent& c, const NpcPerception& perception, const NpcTransferLink& link,
                    NpcTransferRecord& out);
void write_transfer(NpcAiController& controller, NpcTransferRecord& out);

// The reverse copy; restores the route through the route manager when the
// record names a start node.
void read_transfer(const NpcTransferRecord& record, NpcAiComponent& c, NpcPerception& perception,
                   const NpcTransferLink& link, NpcRouteManager* routes);

}  // namespace tovik
