// The player's touch of a backpack through its button state: the two button
// hooks the session gives the player when backpacks live in the world, and
// the pickup that reads its requests from the button state (the console's
// 001774c8 with the state's bytes +44, +21 and word +40).

#include "combat_play_impl.h"
#include "player_buttons.h"

namespace tovik {

void CombatPlaySession::Impl::install_button_hooks(CombatPlaySession& session) {
    if (!config.backpack_world) return;
    if (config.backpacks_not_simulated)
        combat_play_fail("backpack_world and backpacks_not_simulated together");
    world.actor(config.player)
        .set_button_trigger(
            [this, &session](std::uint32_t object_id) {
                const std::optional<std::uint64_t> found = session.live_backpack_of_object(object_id);
                return found && backpack_records[*found].address != 0;
            },
            [&session](std::uint32_t object_id, PlayerButtonState& state) {
                session.backpack_pickup(object_id, state, false);
            });
}

void CombatPlaySession::backpack_pickup(std::uint32_t object_id, PlayerButtonState& state,
                                        bool from_network) {
    BackpackPickupRequest request;
    request.take_all = state.pickup_pending;
    request.open_menu = state.use_flag;
    request.menu_mode = state.box_13_count;
    backpack_pickup(object_id, request, from_network);
    state.pickup_pending = request.take_all;
    state.use_flag = request.open_menu;
}

}  // namespace tovik
