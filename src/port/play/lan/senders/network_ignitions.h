#pragma once
// A LAN level's fires between the consoles. Each ignition (or putting out)
// this console's combat decides goes to the others with the target's and
// the igniter's network keys; each one another console sends is queued on
// its target here and applied by this console's combat when the actor
// takes it, without being sent back.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <optional>

#include "lan_actor_keys.h"

namespace tovik {
class ActorWorld;
class CombatThrows;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {
struct CharacterActionWorld;
}

namespace tovik::play::netbind {

// The combat throws' ignition replication over the core: a target without a
// key sends nothing; no igniter sends source key -1, and an igniter that is
// no actor here with a key is refused.
std::function<void(std::uint64_t actor, std::uint64_t source, bool burning)>
network_ignition_sender(lan::LanNetCore& core,
                        std::function<std::uint32_t(std::uint64_t actor)> key_of_actor,
                        const ActorWorld& world);

class LevelLanSession;

// The received ignitions' side of the session's character actions, which
// the remote humans' ordered actions reach from now on: queued on the
// actor, applied through `throws` (none: the level has no combat, and an
// ignition it receives stops it naming that). Taken back when this goes.
class LanIgnitions {
public:
    LanIgnitions(LevelLanSession& lan, ActorWorld& world, CombatThrows* throws);
    ~LanIgnitions();
    LanIgnitions(const LanIgnitions&) = delete;
    LanIgnitions& operator=(const LanIgnitions&) = delete;

private:
    LevelLanSession& lan_;
    CharacterActionWorld& actions_;
    WorldActorStates states_;
};

}  // namespace tovik::play::netbind
