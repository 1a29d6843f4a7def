#pragma once
// The live object that an NPC method another console sent names by its
// object ID: the level's NPC books (its actors, their object IDs and the
// remote humans) and its objects (path nodes, GOBs, NI event objects and
// live boxes), with the combat session's host-object lookup once the level
// has combat. The LAN level's received NPC messages resolve their objects
// through it. Game thread only.

#include <cstdint>
#include <functional>
#include <optional>

namespace tovik {
class NiEventWorld;
}

namespace tovik::play {

struct LevelLoad;

namespace netbind {
class LanActorKeys;
}

using MethodTargets = std::function<std::optional<std::uint64_t>(std::uint32_t id)>;

// `host_object` is the combat session's object lookup (a handle, 0 for
// none); empty: no host object answers (a level without combat). Every
// referent outlives the lookup.
MethodTargets level_method_targets(LevelLoad& load, const NiEventWorld* ni_world,
                                   const netbind::LanActorKeys& keys,
                                   std::function<std::uint64_t(std::int32_t id)> host_object);

}  // namespace tovik::play
