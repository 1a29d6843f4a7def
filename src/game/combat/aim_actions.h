#pragma once
// The aim actions the NPC AI issues for its actors (001a92a0): switch the
// upper-body aim mode, aim at a point or at an object's eye node or
// position, set a second aim point, choose an aim object. Also the held-item
// facts the session hands its pad combat hooks, the guard of the pad weapon
// block's host and the row-vector point transform of the aim view.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "combat_hosts.h"
#include "held_reticle.h"
#include "weapon_database.h"
#include "weapon_discharge.h"

namespace tovik {

// A needed member that is empty fails with "Actor aim action (001a92a0):
// host <name> required".
struct ActorAimHost {
    std::uint8_t active = 0;  // aim points are stored only when set
    std::function<void(std::uint8_t on)> secondary_mode;
    std::function<std::uint64_t(std::int32_t id)> find_object;  // 0: none
    std::function<std::int32_t(std::uint64_t object)> object_id;
    std::function<CombatPoint(std::uint64_t object, std::int32_t node)> eye_c0;
    std::function<CombatPoint(std::uint64_t object)> point_e0;
};

// One actor's aim record.
struct ActorAimState {
    std::uint8_t aim_set = 0;
    CombatPoint aim_point{};
    std::uint64_t aim_object = 0;
    std::int32_t aim_object_id = -1;
    std::int32_t word = 0;
    std::uint8_t second_point_set = 0;
    CombatPoint second_point{};
    friend bool operator==(const ActorAimState&, const ActorAimState&) = default;
};

struct AimAction {
    std::uint8_t opcode = 0;
    std::uint8_t kind = 0;
    std::int32_t first = 0;  // its low byte is a flag for kinds 1
    std::int32_t second = 0;
    std::int32_t node = 0;
    CombatPoint point{};
};

// Opcodes 0x39 (aim), 0x3A (aim off), 0x3D (second point), 0x3E (aim object)
// and 0x3F (no aim object) are taken; any other is not (false).
bool apply_aim_action(ActorAimState& state, const AimAction& action, const ActorAimHost& host);
// Object 0 means none (id -1).
void set_aim_object(ActorAimState& state, const ActorAimHost& host, std::uint64_t object);

// The held item's facts the pad combat hooks and the reticle read.
using HeldItemFacts = HudCrosshairRecord;

// Present 0 without a record.
HeldItemFacts held_item_facts(const WeaponRecord* record);
// The record's mode byte when a record is given and the reticle cycle
// (`next_held_index` with the hand check on) gives an index of 0 or more;
// else 0.
std::uint8_t next_held_mode(std::int32_t cycling, std::int32_t request, const WeaponRecord* record,
                            const std::optional<std::int32_t>& cycle);

// The pad weapon block's host once the member it needs exists; else "Pad
// weapon block: host <name> required".
template <class Host, class Member>
const Host& pad_weapon_block_host(const Host& host, const Member& member, std::string_view name) {
    require_host_member(member, "Pad weapon block", name);
    return host;
}

// x row 0 + y row 1 + z row 2 + w row 3.
CombatPoint transform_point(const CombatMatrix& frame, const CombatPoint& point);

}  // namespace tovik
