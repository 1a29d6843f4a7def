#pragma once
// A partner refills its weapons from backpacks and crates when nothing else
// claims it: in its live step it either drives its pickup trip (walk to a
// node near the backpack, then route to points beside it, then take what
// the pickup choice names) or, every scan interval, looks at the backpacks
// near it, says what it sees when that changes, and may start a trip. What
// it would take and which backpack is the partner kit's choice.
//
// Error text (std::runtime_error): "Coop partner pickups: the host's <slot> is not linked"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "coop_follow.h"
#include "coop_partner_jobs.h"
#include "coop_partner_kit.h"

namespace tovik {

struct CoopPickupHost {
    // The combat session: the partner's backpack list, the number of
    // backpacks and whether one is gone, the backpack object's word at 12,
    // and the take (answers the HUD notices it produced).
    std::function<std::vector<PartnerBackpackRead>()> partner_backpacks;
    std::function<std::uint64_t()> backpack_count;
    std::function<bool(std::uint64_t backpack)> backpack_gone;
    std::function<std::uint32_t(std::uint64_t backpack)> backpack_word;
    std::function<std::int32_t(std::uint64_t backpack, std::optional<std::int32_t> item)> take;
    std::function<PartnerAgentView()> partner_view;
    std::function<PartnerAgentView()> player_view;
    // The NPC controller.
    std::function<void(std::int32_t speed_class)> set_travel_speed;
    std::function<void()> clear_path_event;
    std::function<std::optional<std::uint8_t>()> take_path_event;
    std::function<bool()> destination_reached;
    std::function<std::int32_t(std::int32_t node)> move_to_node;
    std::function<std::optional<bool>(const CoopPoint& point)> route_to_point;
    std::function<std::int32_t()> ai_mode;
    std::function<bool()> mode_request_pending;
};

// Why pickups are not allowed now; the first that applies names it.
struct CoopPickupBusy {
    bool player_in_combat = false;
    bool engaged = false;
    bool box = false;
    bool command = false;  // an errand or an assist
    bool ladder = false;
    bool climb = false;  // the buddy latch
    bool crumb_pending = false;
    bool other = false;  // cover role, a move order, a record loadout, no session
    bool any() const {
        return player_in_combat || engaged || box || command || ladder || climb || crumb_pending ||
               other;
    }
};

struct CoopPickupFrame {
    std::uint32_t frame = 0;
    std::int32_t script_npc = 0;
    CoopPoint partner{0, 0, 0, 1};
    CoopPoint player{0, 0, 0, 1};
    bool pickups_on = false;  // partner_pickups, a loadout other than record, a hosted session
    CoopPickupBusy busy;
    const WeaponDatabase* database = nullptr;
    // Backpacks that other partners' active trips go to.
    std::vector<std::uint64_t> claimed;
};

struct CoopPickupState {
    PartnerPickupTrip& trip;
    std::string& last_scan;
    std::optional<CoopPoint>& follow_point;
    CoopFollowState& follow;
    bool& point_route_pending;
    std::int32_t& pending_move_node;
};

// Ends the trip: logs the reason, puts the backpack on the cooldown list
// and forgets the partner's route requests.
void coop_end_pickup_trip(const CoopPartnerJobs& jobs, const CoopPickupHost& host,
                          const PartnerTripLimits& limits, CoopPickupState state,
                          const std::string& reason);

// The live step's pickup item: the trip in progress, or the scan.
void coop_pickup_step(const CoopPartnerJobs& jobs, const CoopPickupHost& host,
                      const PartnerTripLimits& limits, const CoopFollowSettings& follow,
                      const CoopPickupFrame& now, CoopPickupState state);

}  // namespace tovik
