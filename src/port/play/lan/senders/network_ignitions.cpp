/*
 * Connects the fires of local combat with those of the other consoles. The sender turns actor
 * indices and handles into network keys and sends at once, while LanIgnitions fills callbacks in
 * the session's shared character actions, so that a received ignition waits on its target actor
 * and reaches CombatThrows only when that actor takes it.
 */
#include "network_ignitions.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "actor_world.h"
#include "combat_throws.h"
#include "lan_net_core.h"
#include "level_lan_session.h"
#include "received_character_actions.h"
#include "solo_actor_simulation.h"
#include "lan_net_typed_receives.h"

namespace tovik::play::netbind {
namespace {

constexpr std::uint32_t kNoIgniterKey = 0xFFFFFFFFu;

}  // namespace

std::function<void(std::uint64_t, std::uint64_t, bool)> network_ignition_sender(
    lan::LanNetCore& core, std::function<std::uint32_t(std::uint64_t)> key_of_actor,
    const ActorWorld& world) {
    // The core and the world are held by reference and must outlive the returned function.
    return [&core, key_of = std::move(key_of_actor), &world](std::uint64_t actor,
                                                             std::uint64_t source, bool burning) {
        const std::uint32_t target = key_of(actor);
        if (target == 0) return;
        std::uint32_t source_key = kNoIgniterKey;
        // `source` is a handle while the key lookup takes an actor index, hence the search. Handle
        // 0 means no igniter and leaves the source key at 0xFFFFFFFF.
        if (source != 0) {
            std::optional<std::uint64_t> igniter;
            for (std::uint64_t a = 0; a < world.size() && !igniter; ++a)
                if (!world.deleted(a) && world.actor(a).handle() == source) igniter = a;
            source_key = igniter ? key_of(*igniter) : 0;
            // A real igniter whose key were 0xFFFFFFFF would read as no igniter on the other side,
            // so that value is refused along with 0.
            if (source_key == 0 || source_key == kNoIgniterKey)
                throw std::runtime_error("00186360: ignition source has no NetMap key");
        }
        static_cast<void>(core.typed_receives().send_ignition(target, source_key, burning ? 1u : 0u));
    };
}

LanIgnitions::LanIgnitions(LevelLanSession& lan, ActorWorld& world, CombatThrows* throws)
    : lan_(lan), actions_(lan.character_actions()), states_(world) {
    CharacterActionWorld& actions = actions_;
    // States that are already set are kept; the own ones only fill a gap.
    if (actions.states == nullptr) actions.states = &states_;
    lan.remote_humans().actions = &actions;
    actions.queue_ignition = [&world](std::uint64_t actor, std::uint32_t stamp,
                                      std::function<void()> apply) {
        world.actor(actor).receive_ignition(stamp, std::move(apply));
    };
    // An ignition older than the newest the actor applied is stale.
    actions.network_stamp = [&world](std::uint64_t actor) {
        return world.actor(actor).network_stamp();
    };
    actions.combat = throws != nullptr;
    actions.combat_throws = throws != nullptr;
    // Without combat `ignite` is left unset and both flags are false.
    if (throws == nullptr) return;
    actions.ignite = [throws](std::uint64_t actor, std::optional<std::uint64_t> source,
                              std::uint32_t value) {
        // An absent source becomes 0, the same sign for no igniter that the sender takes.
        throws->ignite(actor, source.value_or(0), value != 0);
    };
}

LanIgnitions::~LanIgnitions() {
    lan_.remote_humans().actions = nullptr;
    // Only the own states are taken back, as they die with this object; states set by somebody
    // else stay.
    if (actions_.states == &states_) actions_.states = nullptr;
    actions_.queue_ignition = nullptr;
    actions_.network_stamp = nullptr;
    actions_.ignite = nullptr;
    actions_.combat = false;
    actions_.combat_throws = false;
}

}  // namespace tovik::play::netbind
