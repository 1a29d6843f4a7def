// Tearing an NPC's AI down (actor deletion, script reset, control
// switches), resetting it to its first state, and the player stand-in mode
// in which the controller drives nothing.
#include <stdexcept>

#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_route_client.h"
#include "npc_route_manager.h"

namespace tovik {

// Yields an empty function when the NPC was loaded with the level or the link lacks either owner
// callback, so the caller can test for it. Otherwise the owner key is read only when the returned
// function runs. That function captures this, so the controller has to outlive it. A zero key or
// an absent owner makes it do nothing.
std::function<void()> NpcAiController::generator_release() {
    if (loaded_with_level != 0 || !remote_link.owner_key || !remote_link.owner_present) return {};
    return [this] {
        const std::uint32_t k = remote_link.owner_key();
        if (k == 0) return;
        if (!remote_link.owner_present(k)) return;
        if (!remote_link.release_owner) {
            throw std::runtime_error(
                "NPC AI: Deactivate's generator release (the message 0x004a4a68 to the object of "
                "+150, 00157c3c) has no network link");
        }
        remote_link.release_owner(k);
    };
}

// An active local component goes through npc_deactivate, while an active remote one is only
// unlisted and marked inactive. An already inactive component skips both, yet its route requests,
// release callback and queues are still dealt with.
void NpcAiController::destroy_component(SoloActorSimulation& who,
                                        const std::function<void()>& release) {
    actor = &who;
    bool release_route = true;
    if (component.inactive == 0) {
        if (remote == 0) {
            NpcAiHost h = host(who);
            h.eligible = [] { return false; };
            NpcActivationHost activation;
            activation.kept = [] {
                throw std::runtime_error("NPC AI: 00158550 re-entered the actor's deactivation");
            };
            if (std::function<void()> generator = generator_release()) {
                activation.released = [generator](NpcAiSystem&) { generator(); };
            }
            add_notes(npc_deactivate(component, system, h, activation));
            // The local path leaves out the release_requests call below; remote and already
            // inactive components still make it.
            release_route = false;
        } else {
            // A remote NPC's own deactivation with a non-zero word: its list
            // entries go and it counts as deactivated; the actor is left alone.
            system.think_list.remove_if(
                [this](const NpcThinkListEntry& e) { return e.component == &component; });
            system.dead_list.remove_if([this](const auto& e) { return e.first == &component; });
            component.inactive = 1;
        }
    }
    if (release_route && system.routes != nullptr)
        system.routes->release_requests(route_client->id);
    // The caller's release takes the place of release_hook, so they never both run, and an NPC
    // loaded with the level runs neither.
    if (loaded_with_level == 0) {
        if (release) {
            release();
        } else if (release_hook) {
            release_hook();
        }
    }
    component.path.deactivate_route();
    ++epoch;
    incoming.clear();
    current.clear();
}

void NpcAiController::reset_teardown(SoloActorSimulation& who) {
    const std::array<std::uint8_t, 3> root = actors().root_bytes(who);
    // The bytes are enabled, present and retired: {1, 1, 0} throws, while {1, 1, 1} or {0, 1, 0}
    // goes on to the teardown.
    if (root[0] != 0 && root[1] != 0 && root[2] == 0)
        throw std::runtime_error(
            "00148600: reset component teardown requires the deactivated actor");
    destroy_component(who, {});
}

// Every guard comes before destroy_component, so a refused delete leaves the component as it was.
void NpcAiController::delete_spawned(SoloActorSimulation& who,
                                     const std::function<void()>& release) {
    if (actors().enabled(who)) {
        throw std::runtime_error(
            "001b57c0: spawned controller teardown requires the deactivated actor");
    }
    if (loaded_with_level != 0) {
        throw std::runtime_error("00158550: spawned delete requires actor +3598");
    }
    if (!release) throw std::runtime_error("00158550: spawned delete lacks 0042df20 service");
    destroy_component(who, release);
}

void NpcAiController::reset_ai_state() {
    // Replaces the whole component, so the path and the flags have to be set up after it.
    component = NpcAiComponent{};
    component.path.route.reset();
    component.path.reset(100, start_node);
    component.ai_flags = initial_ai_flags(0);
    incoming.clear();
    current.clear();
    perception = NpcPerception{};
    path_event_seen = 0;
    resume_waits_for_route_start = 0;
}

void NpcAiController::set_player_standin(bool on) {
    const std::uint8_t value = on ? 1 : 0;
    // Setting the value it already has keeps the queued messages; only a real change drops them
    // and moves epoch.
    if (standin == value) return;
    ++epoch;
    incoming.clear();
    current.clear();
    standin = value;
}

}  // namespace tovik
