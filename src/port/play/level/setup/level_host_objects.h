#pragma once
// The combat's host-object resolver over the level's own objects: a placed
// object (GOB), an NI event object, a live hotbox or a sound object, each
// described as a `CombatHostObject` from its combat key and handed to the
// combat session as the listed object it registers, aims at and targets.
// Without it a script's SetTarget on a placed object and a tank's body have
// nothing to resolve through.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "combat_host_objects.h"
#include "combat_play.h"

namespace tovik::play {

struct LevelGobPresence;
struct ScriptObjectPlaces;
class WxmBoundsCache;

// The listed object the session takes of a host object: its ID, its target
// point, its bounds when it has them, its enabled, present and third flags
// and its health.
ListedObject listed_host_object(const CombatHostObject& object);

// What the resolver reads of the level; a null part is one the level does
// not have.
struct LevelHostObjectInputs {
    const Population& population;
    const NiEventWorld* ni_world = nullptr;
    const std::map<std::uint32_t, float>* hit_points = nullptr;  // the mission host's, by ID
    const std::map<std::uint32_t, WxmBounds>* nie_bounds = nullptr;
    const HotboxRegistry* hotboxes = nullptr;  // the player's
    const SoundGOBJ* sound_objects = nullptr;
    // The interact objects' enabled bytes; an ID not listed is enabled.
    const std::map<std::uint32_t, std::uint8_t>* interact_states = nullptr;
    // Where the placed objects stand now (pathed objects and lifts as they
    // have moved) and their model bounds; null: at their population pose,
    // without bounds.
    const ScriptObjectPlaces* places = nullptr;
    // The terrain zones' presence of a placed object; empty in a level
    // without terrain zones, which shows every placed object.
    std::function<bool(std::uint32_t id)> gob_present = {};
};

// Installs the resolver in the session for as long as this lives.
class LevelHostObjects {
public:
    LevelHostObjects(CombatPlaySession& session, LevelHostObjectInputs inputs);
    ~LevelHostObjects();
    LevelHostObjects(const LevelHostObjects&) = delete;
    LevelHostObjects& operator=(const LevelHostObjects&) = delete;

    const CombatHostWorld& world() const { return world_; }
    // The combat key of the host object with this ID, 0 when the resolver
    // answers for none.
    std::uint64_t key_of_id(std::int32_t id) const;

private:
    CombatPlaySession& session_;
    LevelHostObjectInputs inputs_;
    CombatHostWorld world_;
};

}  // namespace tovik::play
