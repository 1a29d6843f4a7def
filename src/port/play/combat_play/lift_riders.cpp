/*
 * Ties each lift's rider test to the combat session, which decides from a rider's key and word
 * whether it stays.
 */
#include "lift_riders.h"

#include <sstream>
#include <stdexcept>

namespace tovik {

bool rider_handle_valid(CombatPlaySession* combat, const LiftRider& rider) {
    if (combat == nullptr) {
        std::ostringstream message;
        message << "Lift rider 0x" << std::hex << rider.key
                << ": the handle test needs the hosted backpacks";
        throw std::runtime_error(message.str());
    }
    return combat->lift_rider_valid(rider.key, rider.word);
}

void link_lift_riders(ElevatorWorld& lifts, CombatPlaySession* combat) {
    for (const auto& entry : lifts.entries()) {
        // The lambda copies the session pointer, so a replaced session needs linking again.
        entry.second->set_rider_view(
            [combat](const LiftRider& rider) { return rider_handle_valid(combat, rider); });
    }
}

}  // namespace tovik
