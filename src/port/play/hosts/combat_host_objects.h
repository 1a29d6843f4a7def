#pragma once
// Level objects that are not actors but take part in combat: NI event
// objects (NIE), population objects (GOB), hotboxes and sound objects (SND),
// described on request as a `CombatHostObject` and addressed by a combat
// index whose range names the family, or by object ID. The NIE collision
// owners keep the collision geometry of NI event objects on their NI
// object's world transform and trace changes of their collision state.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "object_damage.h"
#include "population.h"
#include "zh_rotation.h"

namespace tovik {
class NiEventWorld;
class HotboxRegistry;
class SoundGOBJ;
}  // namespace tovik

namespace tovik::play {

inline constexpr std::uint64_t kNieHostBase = 0xa0000000;
inline constexpr std::uint64_t kGobHostBase = 0xb0000000;
inline constexpr std::uint64_t kHotboxHostBase = 0xf0000000;
inline constexpr std::uint64_t kSoundHostBase = 0x100000000;

struct CombatHostObject {
    std::uint32_t object_id = 0;
    float health = 0.0f;
    bool enabled = false;
    bool present = false;
    bool third_flag = false;
    ZhVector position{};
    ZhVector target_point{};
    bool has_transform = true;
    ZhVector bounds_min{};
    ZhVector bounds_max{};
    bool has_bounds = false;
    ZhMatrix world{};
    std::uint8_t first_marker = 0;
    std::uint8_t sound_or_ni_marker = 0;
    bool operator==(const CombatHostObject&) const = default;
};

// What the host objects read of the play session; pointers may be null
// where the session has no such part.
struct CombatHostWorld {
    const Population* population = nullptr;
    const NiEventWorld* ni_world = nullptr;
    const std::map<std::uint32_t, float>* nie_health = nullptr;  // the combat session's
    const std::map<std::uint32_t, WxmBounds>* nie_bounds = nullptr;
    const HotboxRegistry* hotboxes = nullptr;
    const SoundGOBJ* sound_objects = nullptr;
    // The moved pose of a pathed object (kind 2, the object world's
    // receiver) or a lift (kind 3).
    std::function<ZhMatrix(const PopulationObject& record)> moved_placement;
    // The session's four GOB callbacks, called with the GOB position.
    std::function<float(std::uint64_t gob)> gob_health;
    std::function<bool(std::uint64_t gob)> gob_enabled;
    std::function<bool(std::uint64_t gob)> gob_present;
    std::function<ZhVector(std::uint64_t gob)> gob_target_point;
    // The object's WXM bounds by GOB position (none for "no_wxm").
    std::function<std::optional<WxmBounds>(std::uint64_t gob)> gob_bounds;
    // The WXM bounds of a sound object's model; none when it has none.
    std::function<std::optional<WxmBounds>(const PopulationSoundObject& record)> sound_bounds;
};

std::optional<CombatHostObject> combat_host_object(const CombatHostWorld& world,
                                                   std::uint64_t index);

// The combat index of the object with this ID, in this order: a placed
// object, an NI event object, a sound object, a live hotbox; none when no
// family holds it.
std::optional<std::uint64_t> combat_host_index_of_id(const CombatHostWorld& world, std::uint32_t id);



// An NI event object that owns a collision geometry of the actor world.
struct NieCollisionOwner {
    std::uint32_t id = 0;
    std::uint64_t geometry = 0;
    std::string name;
    ZhMatrix last_world{};
    bool has_transform = false;
    std::uint64_t moves = 0;
    std::vector<std::array<float, 3>> vertices;
    bool colliding = false;
};

struct NieCollisionWorld {
    const NiEventWorld* ni_world = nullptr;
    std::vector<NieCollisionOwner>* owners = nullptr;
    // The actor world's move of a collision geometry.
    std::function<void(std::uint64_t geometry, const ZhMatrix& world)> move_geometry;
    std::ostream* trace = nullptr;
};

// `frame` below zero means at load.
void update_nie_collision_owners(NieCollisionWorld& world, std::int64_t frame);

}  // namespace tovik::play
