#pragma once
// The world services four AI modes need beyond the host itself: the attack
// stages, follow (mode 9), carrying a body (mode 8) and going to a body
// (mode 7). The controller owns one of each and binds their members to
// itself; most forward to the combat link or the route manager and raise
// their own message when that service is missing at call time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "npc_combat_link.h"

namespace tovik {

struct NpcRouteBuffer;

struct NpcAttackHost {
    std::uint32_t seed = 0;
    std::function<NpcVec4f(std::uint64_t key, std::int32_t part)> eye_c0;
    std::function<NpcVec4f(std::uint64_t key)> position_f4;
    std::function<std::uint8_t()> inventory_84;
    std::function<std::int32_t(std::uint8_t slot)> slot_item;
    std::function<bool()> reloading_a0;
    std::function<bool()> can_attack;
    std::function<bool()> burst_latch;
    std::function<std::int32_t()> held_class;
    std::function<bool()> ready;
    std::function<bool()> full_auto;
    std::function<std::int32_t()> clip;
    std::function<std::uint8_t()> byte_33e4;
    std::function<std::optional<std::array<std::uint8_t, 2>>()> secondary;
    std::function<bool()> secondary_slot1_415;
    std::function<void(std::uint64_t target, std::int32_t item, std::int32_t part)> aim;
    std::function<std::array<float, 2>()> aim_block;
    std::function<std::vector<NpcFireNoticeCall>()> discharge;
    std::function<std::uint32_t()> random;
    std::function<bool()> route_head_pending;
    std::function<void(const NpcVec4f& point, std::int32_t region)> route_to_point;
    std::function<bool()> reload_allowed;
    std::function<std::int32_t(std::uint64_t key)> weapon_rating_of;
    std::function<void(std::int32_t weapon)> select_item;
};

struct NpcFollowHost {
    std::uint64_t self = 0;
    std::uint8_t point_ends_at_node = 0;
    std::function<NpcMatrix16(std::uint64_t key)> world_f4;
    std::function<NpcVec4f(std::uint64_t key)> position_e8;
    std::function<float(std::uint64_t key)> speed;
    std::function<std::optional<NpcVec4f>(std::uint64_t key)> velocity_74;
    std::function<std::int32_t(std::uint64_t key)> hold_4c;
    std::function<std::int32_t(const NpcVec4f& point, std::int32_t hint,
                               std::optional<float> height, const std::string& caller)>
        region_at;
    std::function<void()> release_routes;
    std::function<void(std::int32_t start, std::int32_t destination, std::int32_t third,
                       const NpcVec4f& point, const std::shared_ptr<NpcRouteBuffer>& buffer)>
        request_route;
    std::function<std::optional<std::uint8_t>(const NpcVec4f& point, std::int32_t region)>
        route_to_point;
};

struct NpcCarryHost {
    std::function<std::int32_t(std::uint64_t key)> hold_4c;
    std::function<NpcVec4f(std::uint64_t key)> head_row3;
    std::function<std::optional<std::uint8_t>(std::int32_t node)> route_to_node;
    std::function<std::optional<std::uint8_t>(const NpcVec4f& point, std::int32_t region)>
        route_to_point;
};

struct NpcGoToBodyHost {
    std::function<NpcMatrix16(std::uint64_t key)> world_f4;
    std::function<std::int32_t(const NpcVec4f& point, std::int32_t hint,
                               std::optional<float> height)>
        region_at;
    std::function<std::optional<std::uint8_t>(const NpcVec4f& point, std::int32_t region)>
        route_to_point;
};

// "NPC AI attack host: <member>" (or "NPC AI cover host: <member>" in the
// cover modes) when the member is empty; the member otherwise.
template <class Member>
const Member& attack_member(const Member& member, const char* name, bool cover = false) {
    if (!member) {
        throw std::runtime_error(
            std::string(cover ? "NPC AI cover host: " : "NPC AI attack host: ") + name);
    }
    return member;
}

}  // namespace tovik
