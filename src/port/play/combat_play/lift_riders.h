#pragma once
// The lifts' rider test. Lifts carry the backpacks the combat session hands
// them (a rider is a backpack address and the object ID the backpack held at
// its +c when it boarded); a rider stays on only while the session still
// holds that backpack under that ID.
//
// Error text (std::runtime_error):
//   "Lift rider 0x<address>: the handle test needs the hosted backpacks"

#include "combat_play.h"
#include "elevator.h"

namespace tovik {

// The session's answer for the rider; without a session the test cannot be
// answered and throws rather than keep a rider it cannot vouch for.
bool rider_handle_valid(CombatPlaySession* combat, const LiftRider& rider);

// Gives every lift of the world the rider test over `combat` (none: every
// rider test throws). The session must outlive the lifts' steps.
void link_lift_riders(ElevatorWorld& lifts, CombatPlaySession* combat);

}  // namespace tovik
