/*
 * Turns body switches and restores into queued requests and hands them on once a frame. Received
 * records are resolved from network key to actor and checked for costume, while the local player's
 * own changes are also sent out; both end in the same pending queue. The pump step fills that
 * queue and the run step empties it, so pumping has to come first for a received change to take
 * effect in the same frame. With no look session installed, the run step only reports the requests
 * and discards them.
 */
#include "body_change_pump.h"

#include <optional>
#include <stdexcept>

#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_world_receives_takes.h"
#include "play_lan_bindings.h"
#include "player_appearance.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

namespace tovik::play {

namespace {

// The actor a body record's key names here: the local player; a spawned
// NPC, a mapped figure's actor, an authored figure's actor (each live and
// in the traversal); else a remote slot's proxy as the slot has it.
std::optional<std::uint64_t> body_change_actor(const BodyChangePump& pump, lan::LanNetCore& core,
                                               std::uint32_t key) {
    // Actor 0 is a found result here, so callers must test the optional itself and not the number
    // in it.
    if (key == core.object_manager().local_player_key()) return std::uint64_t{0};
    const netbind::NetworkRosters& rosters = *pump.rosters;
    const netbind::LanActorStates& actors = *pump.actors;
    const auto usable = [&](std::uint64_t actor) {
        return !actors.deleted(actor) && actors.traversable(actor);
    };
    // A key match on an unusable actor does not end the search: the loops go on, and a later
    // source may still answer for the same key.
    for (const auto& [actor, record] : rosters.spawned_npcs())
        if (record.key == key && usable(actor)) return actor;
    for (const auto& [actor, figure] : rosters.figure_of_actor())
        if (rosters.figure(figure).key == key && usable(actor)) return actor;
    if (rosters.authored_npc_keys.contains(key))
        for (const netbind::NpcFigure& figure : rosters.npc_figures())
            if (figure.key == key && usable(figure.actor)) return figure.actor;
    // Remote slots are not put through the usable test; a slot counts when it is not retired and
    // has a figure.
    for (const netbind::LanRemote& slot : rosters.lan_remotes)
        if (!slot.retired && slot.figure != nullptr && slot.key == key) return slot.figure->actor;
    return std::nullopt;
}

}  // namespace

void pump_body_changes(BodyChangePump& pump, std::uint32_t frame) {
    lan::LanNetCore& core = binding_core(pump.core, "pump_body_changes");
    std::ostream& out = binding_out(pump.out, "pump_body_changes");
    // Checked before any record is taken, so an incompletely wired pump throws without consuming
    // the received records.
    if (pump.rosters == nullptr || pump.actors == nullptr || pump.pending == nullptr)
        throw std::logic_error(
            "pump_body_changes without the rosters, the actor world and the body request queue");
    for (const lan::RemoteBodyNative& record : core.world_receives().take_received_body_natives()) {
        const auto actor = body_change_actor(pump, core, record.target_key);
        if (!actor) continue;
        if (!record.plain) {
            // Thrown outside the try below, so missing wiring stops the caller and is not dropped
            // as one bad record.
            if (!pump.check_costume)
                throw std::runtime_error(
                    "pump_body_changes: a body switch without the costume NPCs' packings");
            // The costume is the sender's word: one this console cannot dress
            // anybody in is that record's fault, not the end of the level.
            try {
                pump.check_costume(record.figure);
            } catch (const std::runtime_error& error) {
                out << "LAN: body switch on key 0x" << lan::hex8_text(record.target_key)
                    << " at frame " << frame << ": " << error.what() << ": dropped\n";
                continue;
            }
        }
        BodyRequest request;
        request.restore = record.plain ? 1 : 0;
        // A restore skipped the costume check above, so its figure is copied here unchecked.
        request.costume = record.figure;
        // The local player's request names no actor.
        const bool local = record.target_key == core.object_manager().local_player_key();
        // With has_key 0 the actor key carries no meaning; a remote actor 12 gives actor_key 12
        // and has_key 1.
        request.actor_key = local ? 0 : *actor;
        request.has_key = local ? 0 : 1;
        pump.pending->push_back(request);
        out << "LAN: body " << (record.plain ? "restore" : "switch") << " on key 0x"
            << lan::hex8_text(record.target_key) << " at frame " << frame << "\n";
    }
}

LevelBodyChanges::LevelBodyChanges(lan::LanNetCore& core, const netbind::NetworkRosters& rosters,
                                   const netbind::LanActorStates& actors, std::ostream& out) {
    pump_.core = &core;
    pump_.rosters = &rosters;
    pump_.actors = &actors;
    pump_.pending = &pending_;
    pump_.out = &out;
    // Only the throw matters to the pump, so the packing word is discarded. The lambda holds this
    // object and the pump points at its queue, which is why the record must stay at one address.
    pump_.check_costume = [this](std::uint32_t costume) { costume_word(costume); };
}

std::uint32_t LevelBodyChanges::costume_word(std::uint32_t costume) const {
    if (check_costume) return check_costume(costume);
    // Without a look session no figure here carries a costume packing.
    const netbind::LanActorStates& actors = *pump_.actors;
    ActorLiveness live;
    live.deleted = [&actors](std::uint64_t actor) { return actors.deleted(actor); };
    live.traversable = [&actors](std::uint64_t actor) { return actors.traversable(actor); };
    // Empty bindings and figures leave nothing to find a packing in, so this call is expected to
    // raise. The logic_error after it covers a normal return, and the runtime_error catch in
    // pump_body_changes would not swallow it.
    costume_npc_packing(costume, {}, {}, live);
    throw std::logic_error("a costume packing without a look session");
}

void LevelBodyChanges::queue_player_body(bool restore, std::uint32_t costume) {
    lan::LanNetCore& core = *pump_.core;
    // Resolved before the send and the push: if the costume is refused, nothing has gone out and
    // nothing is queued.
    const std::uint32_t word = restore ? 0 : costume_word(costume);
    const std::uint32_t key = core.object_manager().local_player_key();
    if (restore)
        core.typed_receives().send_body_native(key, key, true);
    else
        core.typed_receives().send_body_native_figure(key, key, word, true);
    BodyRequest request;
    request.restore = restore ? 1 : 0;
    request.costume = costume;
    pending_.push_back(request);
}

void LevelBodyChanges::pump(std::uint32_t frame) {
    pump_body_changes(pump_, frame);
}

void LevelBodyChanges::run(std::uint32_t frame) {
    if (pending_.empty()) return;
    if (run_requests) {
        // The queue is cleared only after this returns, so anything appended to it during the run
        // is discarded too, and an exception leaves the requests in place.
        run_requests(pending_);
        pending_.clear();
        return;
    }
    std::ostream& out = *pump_.out;
    for (const BodyRequest& request : pending_) {
        out << "LAN: body " << (request.restore != 0 ? "restore" : "switch") << " of ";
        if (request.has_key != 0)
            out << "actor " << request.actor_key;
        else
            out << "the local player";
        out << " at frame " << frame
            << ": the level has no look session (0038c920), the body stays as drawn\n";
    }
    pending_.clear();
}

}  // namespace tovik::play
