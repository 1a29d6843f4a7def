#pragma once
// The level's body switches: the scripts' game::SwitchBodies and
// game::RestoreBody of the player and of an NPC (or a remote human) check
// their target, tell the LAN game and queue a body request; once a frame,
// after the world step, the queued requests dress the target in the costume
// NPC's body or give back the body from before its first switch.
//
// The appearance code keeps its body records (the body backup, the Man sort
// result, the restored flag) in a figure record of its own for each of the
// level's NPC figures; while the requests run, each record holds the drawn
// figure itself, which goes back to the level's figure list afterwards.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "body_switch.h"
#include "player_appearance.h"
#include "player_look.h"

namespace tovik {
class ActorWorld;
class ActorWorldCombat;
}  // namespace tovik

namespace tovik::play {

class SimulationScriptWorld;
struct LevelFigureBuilders;
struct LevelNpcFigure;
struct PlayerDescription;
struct PlayerBody;

struct LevelBodySwitchInputs {
    LevelFigureBuilders& builders;
    std::vector<std::shared_ptr<LevelNpcFigure>>& figures;
    ActorWorld& world;
    const PlayerDescription& player;
    PlayerBody& body;
    // The level roster's records, of which record 0 (role 1) is the
    // player's appearance.
    std::vector<RosterRecord> roster;
};

class LevelBodySwitches {
public:
    explicit LevelBodySwitches(const LevelBodySwitchInputs& inputs);
    ~LevelBodySwitches();
    LevelBodySwitches(const LevelBodySwitches&) = delete;
    LevelBodySwitches& operator=(const LevelBodySwitches&) = delete;

    // The LAN game's part (the remote humans as targets, the actor keys and
    // the two sends); the other consoles' changes join `requests`.
    void lend_lan(std::function<std::vector<BodyTargetHuman>()> humans, BodyNativeLan lan,
                  std::vector<BodyRequest>& requests);

    // A --combat level's actors: a switched body's parts become the actor's
    // hit parts there, so shots find the body it wears; each change writes
    // "Body switch (port-only): actor <n>'s combat hit model now <k> parts".
    // `actors` and `out` outlive this record.
    void lend_combat(ActorWorldCombat& actors, std::ostream& out);

    // The body native on an NPC, a script NPC or a remote human.
    bool queue_npc(bool restore, std::uint32_t object_id, std::uint32_t costume);
    // The player's body native; outside a LAN game only (a LAN level's own
    // queue tells the other consoles).
    bool queue_player(bool restore, std::uint32_t costume);
    // The costume NPC's costume id of a switch (its errors stop the caller).
    std::uint32_t costume_word(std::uint32_t costume);
    // Runs the queued requests in order and empties the queue.
    void run(std::vector<BodyRequest>& requests);
    void run() { run(own_requests_); }

    // The level-start disguise (001c1e70): the level's disguise table (made
    // with the appearance registry) joins the look session, where the
    // equipment screens' disguises find it too; with DISGUISE members in the
    // level's skeleton archive the player then puts on the local client's
    // disguise (its LAN key's in a LAN game, else record 0's).
    void start_disguise(const std::optional<DisguiseTable>& table, std::string_view level,
                        const std::vector<std::string>& skeleton_members,
                        std::optional<std::uint32_t> lan_key);

    const std::vector<BodyRequest>& pending() const { return *targets_.requests; }
    const LookSession& session() const { return session_; }
    // The look session the disguise natives change the player's look in.
    LookSession& look_session() { return session_; }
    // The player's look, whose textures and changed flag the character
    // draw follows.
    PlayerLook& player_look() { return session_.player; }

private:
    // Brings the body records in line with the level's figures (a spawned
    // NPC joins, a released one leaves).
    void follow_figures();

    std::vector<std::shared_ptr<LevelNpcFigure>>& figures_;
    std::map<const LevelNpcFigure*, std::shared_ptr<PlayFigure>> records_;
    const PlayerDescription& player_;
    std::vector<RosterRecord> roster_;
    PlayerAppearanceCache player_cache_;
    LookSession session_;
    std::unique_ptr<CharacterHitModels> combat_;
    BodyNativeTargets targets_;
    std::function<std::vector<BodyTargetHuman>()> humans_;
    std::vector<BodyRequest> own_requests_;
};

// The roster as the appearance code reads it: record number, key, role (1
// the player's record), registry key (the record's model name) and the
// whole look (variant -1).
template <class Entries>
std::vector<RosterRecord> body_roster_records(const Entries& entries) {
    std::vector<RosterRecord> records;
    for (const auto& entry : entries)
        records.push_back(RosterRecord{entry.record_index, entry.record_word, entry.kind,
                                       entry.name, 0xFFFFFFFFu});
    return records;
}

// Installs the two body callbacks of the script world: the NPC's always,
// the player's outside a LAN game. Takes them off again when it goes.
class ScriptBodySwitches {
public:
    ScriptBodySwitches(SimulationScriptWorld& world, LevelBodySwitches& bodies, bool player);
    ~ScriptBodySwitches();
    ScriptBodySwitches(const ScriptBodySwitches&) = delete;
    ScriptBodySwitches& operator=(const ScriptBodySwitches&) = delete;

private:
    SimulationScriptWorld& world_;
    bool player_ = false;
};

}  // namespace tovik::play
