#pragma once
// Body switches and restores other consoles tell this one: each received
// record whose key names an actor here becomes a body request for the
// appearance code, with its line; a key no actor here has is dropped
// silently (its human is not placed on this console), and a switch to a
// costume this console has no packing for is dropped with its line.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "body_switch.h"
#include "lan_actor_keys.h"

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

struct BodyChangePump {
    lan::LanNetCore* core = nullptr;
    const netbind::NetworkRosters* rosters = nullptr;
    const netbind::LanActorStates* actors = nullptr;
    // The appearance code's queue of body requests.
    std::vector<BodyRequest>* pending = nullptr;
    // costume_npc_packing of a switch's costume over the play's script NPC
    // bindings and figures: raises when the costume NPC has no packing.
    std::function<void(std::uint32_t costume)> check_costume;
    std::ostream* out = nullptr;
};

void pump_body_changes(BodyChangePump& pump, std::uint32_t frame);

// A LAN level's body changes: each frame, after the client world messages,
// the received ones join the level's body requests; after the world step
// the requests reach the level's look session in queue order and the queue
// is emptied. The core, rosters, actors and `out` outlive the record.
class LevelBodyChanges {
public:
    LevelBodyChanges(lan::LanNetCore& core, const netbind::NetworkRosters& rosters,
                     const netbind::LanActorStates& actors, std::ostream& out);
    LevelBodyChanges(const LevelBodyChanges&) = delete;
    LevelBodyChanges& operator=(const LevelBodyChanges&) = delete;

    // The level's look session: the costume check of a switch, which
    // answers the costume NPC's packing word, and the run of the queued
    // requests (run_body_requests). Empty: the level has no look session, so
    // no costume NPC has a packing here (every received switch is dropped
    // with its line, the scripts' own raises) and a restore is dropped with
    // its line after the step, the body left as it is drawn.
    std::function<std::uint32_t(std::uint32_t costume)> check_costume;
    std::function<void(std::vector<BodyRequest>&)> run_requests;

    void pump(std::uint32_t frame);
    // The scripts' game::SwitchBodies or game::RestoreBody of the local
    // player: a switch's costume is checked first (its error stops the
    // level), the change goes to every client under the player's key, and
    // the request is queued for the step.
    void queue_player_body(bool restore, std::uint32_t costume);
    void run(std::uint32_t frame);
    const std::vector<BodyRequest>& pending() const { return pending_; }
    // The queue the scripts' NPC body natives append to as well.
    std::vector<BodyRequest>& queue() { return pending_; }

private:
    std::uint32_t costume_word(std::uint32_t costume) const;

    BodyChangePump pump_;
    std::vector<BodyRequest> pending_;
};

}  // namespace tovik::play
