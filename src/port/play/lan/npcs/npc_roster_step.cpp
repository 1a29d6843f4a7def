/*
 * Answers the core's per-key questions about an NPC by resolving the key to a figure and then
 * reading or changing that figure's AI controller or its actor in the world. The installed lambdas
 * hold only the binding's address, so they have to be emptied before the binding goes away. The
 * step that runs ahead of a controller's AI is given separately, figure by figure, and only to
 * those the binding's filter accepts as authored.
 */
#include "npc_roster_step.h"

#include <stdexcept>
#include <utility>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "npc_ai_controller.h"
#include "npc_copy_hooks.h"
#include "npc_transfer_step.h"
#include "solo_actor_simulation.h"
#include "lan_net_npc_control.h"

namespace tovik::play::netbind {

std::int32_t closest_player_of_key(NpcNetworkBinding& binding, std::uint32_t key) {
    const NpcFigure& figure = binding.keys.ai_actor_of_npc_key(key, "0014afd0");
    // Checked after the key lookup, so an unknown key is reported as such even when the script NPC
    // host is missing too.
    if (binding.script_npcs == nullptr)
        throw std::runtime_error(
            "0014afd0: the closest player needs the script NPC host (003ce850)");
    return binding.script_npcs->closest_player_slot(figure.actor);
}

std::uint8_t npc_network_state(NpcNetworkBinding& binding, std::uint32_t key) {
    // Its bit 7 (radius activation armed) makes the console ignore a
    // deactivation request.
    return binding.keys.ai_actor_of_npc_key(key, "001573d0").controller->component.ai_flags;
}

void set_npc_network_latch(NpcNetworkBinding& binding, std::uint32_t key, bool on) {
    binding.keys.ai_actor_of_npc_key(key, "0015b810").controller->network_latch = on ? 1 : 0;
}

void set_npc_enabled(NpcNetworkBinding& binding, std::uint32_t key, bool enable) {
    // The enable flag also picks the routine named on failure: a bad key raises with 0015bf80 when
    // enabling and 0015bf90 when disabling.
    const NpcFigure& figure =
        binding.keys.ai_actor_of_npc_key(key, enable ? "0015bf80" : "0015bf90");
    binding.world.actor(figure.actor).set_enabled(enable ? 1 : 0);
}

std::array<std::uint8_t, 3> npc_lifecycle_bytes(NpcNetworkBinding& binding, std::uint32_t key) {
    const NpcFigure& figure = binding.keys.ai_actor_of_npc_key(key, "00157510");
    return binding.world.actor(figure.actor).root();
}

std::pair<std::uint32_t, float> hand_over_npc(NpcNetworkBinding& binding, std::uint32_t key) {
    const std::uint64_t actor = binding.keys.ai_actor_of_npc_key(key, "001b5190").actor;
    // Deactivation comes before the reads below, so the life state and hit points returned are
    // those the actor has after it, not before.
    binding.world.deactivate(actor, true);
    binding.out << "LAN (134lt13): 0042d360: NPC +c 0x" << lan::hex8_text(key) << " (actor "
                << actor << ") handed over: +98(1), +60(0)\n";
    SoloActorSimulation& simulation = binding.world.actor(actor);
    return {simulation.life_state(), simulation.health().hit_points};
}

void install_roster_callbacks(NpcNetworkBinding& binding, NpcTransferSources sources) {
    if (binding.core == nullptr) return;
    install_npc_copy_hooks(binding, std::move(sources));
    // Each lambda copies this pointer rather than capturing the reference parameter; what it
    // points to must still live whenever the core calls a hook.
    NpcNetworkBinding* b = &binding;
    lan::LanNetCore& core = *binding.core;
    core.npc_control().npc_closest_player = [b](std::uint32_t key) { return closest_player_of_key(*b, key); };
    core.npc_control().npc_controller_flags = [b](std::uint32_t key) { return npc_network_state(*b, key); };
    core.npc_control().npc_5d = [b](std::uint32_t key, bool on) { set_npc_network_latch(*b, key, on); };
    core.npc_control().npc_gobj_enabled = [b](std::uint32_t key, bool enable) {
        set_npc_enabled(*b, key, enable);
    };
    core.npc_control().npc_actor_root_bytes = [b](std::uint32_t key) { return npc_lifecycle_bytes(*b, key); };
    core.npc_control().npc_60 = [b](std::uint32_t key) { return hand_over_npc(*b, key); };
}

void give_authored_transfer_steps(NpcNetworkBinding& binding) {
    if (binding.core == nullptr) return;
    for (const NpcFigure& figure : binding.rosters.npc_figures())
        if (binding.filter.authored(figure))
            give_npc_transfer_step(*figure.controller, figure.key, *binding.core);
}

// Touches only the six hooks set directly by install_roster_callbacks; the copy hooks installed
// with them are not emptied here.
void clear_roster_callbacks(lan::LanNetCore& core) {
    core.npc_control().npc_closest_player = nullptr;
    core.npc_control().npc_controller_flags = nullptr;
    core.npc_control().npc_5d = nullptr;
    core.npc_control().npc_gobj_enabled = nullptr;
    core.npc_control().npc_actor_root_bytes = nullptr;
    core.npc_control().npc_60 = nullptr;
}

}  // namespace tovik::play::netbind
