// The combat session's body-backpack callbacks (ActorCombatHostCallbacks) in
// their order; the declarations and the wiring listing come from this list.
//
// The includer defines, before including this file:
//   TOVIK_ACTOR_COMBAT_HOST_SLOT(name, console routine it serves, type...)

// clang-format off
// Whether the body an actor would pick up holds a backpack (+3464).
TOVIK_ACTOR_COMBAT_HOST_SLOT(body_pickup_test, "the body's backpack +3464", std::function<bool(std::uint64_t)>)
// The carried body's backpack box taken out of the world.
TOVIK_ACTOR_COMBAT_HOST_SLOT(backpack_hide, "00256120", std::function<void(std::uint64_t)>)
// The body's backpack dropped at the body (cTurnOnWeaponPickupMsg).
TOVIK_ACTOR_COMBAT_HOST_SLOT(weapon_pickup_switch, "001b48f8 -> 001a3250", std::function<void(std::uint64_t)>)
// The body's backpack following the body.
TOVIK_ACTOR_COMBAT_HOST_SLOT(body_pickup_notice, "the body backpack's follow", std::function<void(std::uint64_t)>)
// clang-format on
