#pragma once
// How a thrown item leaves a hand: the launch request built from the
// thrower's hand, root pose and target, and the launch from an inventory
// that makes the flight state, aims it with the launch solver and notes what
// the thrower's side has to do (ammunition, fire notice, star statistics).
//
// Error texts (std::runtime_error):
//   "Throw world: the named-object lookup (0040c540) is not hosted"
//   "Inventory launch: no held slot"
// and the launch solver's own.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "thrown_flight.h"

namespace tovik {

class WeaponInventory;
struct ActorAnimationReceiverState;

struct ThrowLaunchTarget {
    std::uint64_t object = 0;
    CombatPoint point{};
    friend bool operator==(const ThrowLaunchTarget&, const ThrowLaunchTarget&) = default;
};

struct ThrowLaunchRequest {
    CombatMatrix launch_matrix{};  // the hand; row 3 is the launch position
    CombatMatrix frame_matrix{};   // the root pose: a local target offset to a level point
    CombatPoint target_point{};
    std::uint8_t has_target = 0;
    std::uint64_t target_object = 0;
    CombatPoint target_offset{};
    float launch_value = 0.0f;
    std::uint8_t fire_notice = 0;
    std::uint64_t key = 0;
    std::int32_t launch_number = 0;
    ObjectWeakHandle owner{0, -1};
};

// Kinds: 0 thrower, 1 fire target, 2 fire owner, 3 ammunition used, 4 star.
struct ThrowLaunchNote {
    std::int32_t kind = 0;
    std::uint64_t value = 0;
    float amount = 0.0f;
    std::uint8_t flag = 0;
    friend bool operator==(const ThrowLaunchNote&, const ThrowLaunchNote&) = default;
};

struct ThrowLaunch {
    ThrowLaunch() = default;
    ThrowLaunch(ThrowLaunch&&) = default;
    ThrowLaunch& operator=(ThrowLaunch&&) = default;
    ThrowLaunch(const ThrowLaunch&) = delete;
    ThrowLaunch& operator=(const ThrowLaunch&) = delete;

    ThrownItem flight;     // the new item's flight state
    CombatPoint target{};  // the point the launch aimed at
    std::vector<ThrowLaunchNote> notes;
};

using ThrowTargetLookup = std::function<std::optional<ThrowLaunchTarget>(std::uint32_t object_id)>;

// The request from the status record (target id, target offset), the value
// and the partial request's matrices, fire-notice byte and owner.
ThrowLaunchRequest make_launch_request(const ActorAnimationReceiverState& state, float launch_value,
                                       const ThrowLaunchRequest& partial,
                                       const ThrowTargetLookup& lookup);

ThrowLaunch& launch_from_inventory(ThrowLaunch& out, WeaponInventory& inventory,
                                   const WeaponDatabase& database, ThrowLaunchRequest& request,
                                   float gravity_z, const ThrownProjectileTuning& tuning);

// The launch solver's velocity for the item's position toward `target`.
void set_launch_velocity(ThrownItem& item, const WeaponRecord& record, const CombatPoint& target,
                         float launch_value, float gravity_z, const ThrownProjectileTuning& tuning);

}  // namespace tovik
