#pragma once
// A peer's DamageMsg that the LAN core kept for an object of this console,
// applied once a frame: to a level object through the blast objects, or to
// an actor as a damage effect for its next combat step. A record whose
// source is no longer the object that did the damage, or whose target is not
// here, is dropped with its line.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>

namespace tovik {
class ActorWorld;
class ActorWorldBlastObjects;
class ActorWorldCombat;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play {

struct ReceivedDamageContext {
    lan::LanNetCore* core = nullptr;
    ActorWorld* actors = nullptr;
    // The actor of a LAN key that is not deleted and is in the traversal;
    // none when no actor of this console has the key.
    std::function<std::optional<std::uint64_t>(std::uint32_t key)> actor_of_key;
    // The incarnation token each remote human's key had when its human was
    // made here.
    const std::map<std::uint32_t, std::uint64_t>* human_token_of_key = nullptr;
    ActorWorldBlastObjects* blast_objects = nullptr;  // null without them
    ActorWorldCombat* combat = nullptr;               // null without a combat session
    std::ostream* out = nullptr;
};

void apply_received_damage_messages(ReceivedDamageContext& context, std::uint32_t frame);

}  // namespace tovik::play
