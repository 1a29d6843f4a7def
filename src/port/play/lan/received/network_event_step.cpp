/*
 * Runs the frame's received network work in one fixed order, partly through callables handed in
 * and partly through the three functions here that drain a core queue themselves. Each of those
 * three turns a LAN key into an actor, prints a line and then either applies the record or skips
 * it because its object is not here. A record that cannot be found is ordinary and the loop goes
 * on, whereas a missing callable raises and ends the step for that frame.
 */
#include "network_event_step.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "lan_net_typed_receives_takes.h"

#include <stdexcept>
#include <string>

#include "play_lan_bindings.h"
#include "lan_net_generic_messages.h"
#include "lan_net_typed_receives.h"

namespace tovik::play {
namespace {

std::ostream& step_log(const NetworkEventStep& step) {
    return binding_out(step.out, "the network event step");
}

lan::LanNetCore& step_core(const NetworkEventStep& step) {
    return binding_core(step.core, "the network event step");
}

// A step of another part, or the sentence naming it.
template <class Step>
const Step& bound_step(const Step& callable, const char* what) {
    // Works for any callable that tests false when empty. The reference returned is the step's own
    // member, so nothing is copied and the step must outlive its use.
    if (!callable)
        throw std::runtime_error(std::string("the network event step: ") + what + " is not bound");
    return callable;
}

std::optional<std::uint64_t> actor_of(const NetworkEventStep& step, std::uint32_t key) {
    return bound_step(step.actor_of_key, "the play's actor/LAN key map (actor_of_lan_key)")(key);
}

}  // namespace

// Taking the records empties the core's queue into this loop, so a record skipped here is not seen
// again next frame.
void apply_received_kill_statistics(NetworkEventStep& step, std::uint32_t frame) {
    for (const auto& r : step_core(step).generic_messages().take_received_kill_statistics()) {
        const std::uint32_t victim = r.head.target_key;
        const std::optional<std::uint64_t> actor = actor_of(step, victim);
        std::ostream& out = step_log(step);
        out << "LAN (A8): cNetUpdateStatsMsg received for victim +c 0x" << lan::hex8_text(victim)
            << " (killer 0x" << lan::hex8_text(r.killer_key) << ", type "
            << static_cast<unsigned>(r.first) << ", category " << static_cast<unsigned>(r.second)
            << ")";
        // The victim is resolved before the combat callable is needed, so a level without combat
        // raises only when the victim really is an actor here.
        if (!actor) {
            out << ": no NPC actor of the key here (PORT-ONLY: dropped) at frame " << frame << "\n";
            continue;
        }
        if (!step.kill_statistics) {
            // Ends the line already begun, so the log is not left with half a line when the
            // exception leaves.
            out << "\n";
            throw std::runtime_error("cNetUpdateStatsMsg: kill statistics need --combat");
        }
        const std::vector<NpcDeathNoticeEvent> events = step.kill_statistics(*actor, r.first, r.second);
        // Counts only the events of kind 2 for the log; with kinds 2, 1, 2 it prints 2. The events
        // themselves are not used further here.
        std::size_t added = 0;
        for (const NpcDeathNoticeEvent& event : events) added += event.kind == 2 ? 1 : 0;
        out << ": 00187230 -> 00186f30 on actor " << *actor << " added " << added
            << " statistic event(s) at frame " << frame << "\n";
    }
}

// A shatter needs both ends on this console: the glass by its ID and the destroyer by its key,
// whose transform is passed on with the glass.
void apply_received_shatters(NetworkEventStep& step, std::uint32_t frame) {
    for (const auto& r : step_core(step).typed_receives().take_received_shatters()) {
        std::ostream& out = step_log(step);
        out << "LAN (134lt18): cNetShatterMsg glass " << r.glass << " destroyer 0x"
            << lan::hex8_text(r.destroyer);
        const bool glass = bound_step(step.has_glass, "the level's glass objects")(r.glass);
        const std::optional<std::uint64_t> actor = actor_of(step, r.destroyer);
        // When both are missing the line says "no glass", since the glass is tested first.
        if (!glass || !actor) {
            out << ": " << (glass ? "no destroyer" : "no glass") << " here, nothing (003167c0) at frame "
                << frame << "\n";
            continue;
        }
        if (!step.shatter) {
            out << "\n";
            throw std::runtime_error(
                "unhosted(0x003167c0): Global_Shatter of a received cNetShatterMsg without the "
                "play's shatter (needs --combat)");
        }
        out << ": Global_Shatter(glass, actor " << *actor << ", 1) at frame " << frame << "\n";
        // The destroyer's transform is read at this moment, after the frame's earlier steps have
        // run, and not taken from the message.
        step.shatter(r.glass, bound_step(step.world_transform, "the actors' world transforms")(*actor));
    }
}

// The keys come through a callable that is required every frame, even when no key is waiting.
void apply_net_deactivations(NetworkEventStep& step, std::uint32_t frame) {
    const auto& take = bound_step(step.take_net_deactivated_keys,
                                  "the LAN core's take_net_deactivated_keys (NetDeactivate)");
    for (const std::uint32_t key : take()) {
        const std::optional<std::uint64_t> actor = actor_of(step, key);
        std::ostream& out = step_log(step);
        if (!actor) {
            out << "LAN (134lt7): cDeactivateMsg for +c 0x" << lan::hex8_text(key)
                << ": no actor here at frame " << frame << "\n";
            continue;
        }
        // Deactivation runs before its line is printed, so the line stands only for an actor that
        // was really handed over.
        bound_step(step.deactivate, "the actor world's deactivation")(*actor);
        out << "LAN (134lt7): cDeactivateMsg for +c 0x" << lan::hex8_text(key) << " (actor "
            << *actor << "): 001b4970 NetDeactivate at frame " << frame << "\n";
    }
}

// Most callables here are demanded on every frame, whether or not a message came. The SpecFx one
// is the exception and is demanded only when a record is waiting.
void apply_received_network_events(NetworkEventStep& step, std::uint32_t frame) {
    lan::LanNetCore& core = step_core(step);
    bound_step(step.apply_network_actor_state, "the actors' network hooks")(frame);
    bound_step(step.log_npc_network_diagnostics, "the NPC network diagnostics")(frame);
    // The records are taken before the callable is tested, so an empty queue lets a level without
    // an effect service run on.
    const std::vector<lan::RemoteSpecFx> spec_fx = core.generic_messages().take_received_spec_fx();
    if (!spec_fx.empty()) {
        if (!step.apply_spec_fx)
            throw std::runtime_error(
                "00230ce0/00230980: network SpecFx effect service is unavailable");
        step.apply_spec_fx(spec_fx, frame);
    }
    // Filled in only when null, so world messages given their own core or log keep them. Both must
    // be set before the first call that uses step.world.
    if (step.world.core == nullptr) step.world.core = &core;
    if (step.world.out == nullptr) step.world.out = step.out;
    apply_received_sightings_and_beams(step.world, frame);
    // Statistics come before the deactivations further down, because a victim is looked up by its
    // key and the deactivation in the same frame could take that key's actor away.
    apply_received_kill_statistics(step, frame);
    bound_step(step.apply_character_actions, "the received character actions")(frame);
    apply_received_world_messages(step.world, frame);
    apply_received_shatters(step, frame);
    bound_step(step.apply_weapon_messages,
               "the LAN core's take_received_weapon_messages (cNetWeaponMsg)")(frame);
    // Bound before the queue is taken, so a missing receiver raises while the NPC messages are
    // still in the core.
    const auto& npc = bound_step(step.receive_npc_message, "receive_remote_npc_message");
    for (const auto& r : core.typed_receives().take_received_npc_messages()) npc(r, frame);
    apply_net_deactivations(step, frame);
    bound_step(step.apply_damage_messages, "the received damage messages")(frame);
}

}  // namespace tovik::play
