#pragma once
// The play session's level objects at load and the lookups the other world
// hooks search: the pathed objects registered with the path world, the keys
// they reference, the WXM bounds of population objects (read from the
// level's OBJECTS.HOG, cached by model name)
// and the front-end texts; and the session's small world hooks: a world
// update inside the LAN core's load transaction, the first live remote
// player, the frames since the session started and the camera zoom sweep
// with its trace.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "animation_clip.h"
#include "lift_effects.h"
#include "object_damage.h"
#include "population.h"

namespace tovik {
struct NpcAiComponent;
struct NpcThinkListEntry;
class PathWorld;
class NiEventWorld;
struct DiscImage;
class IeScreen;
}  // namespace tovik

namespace tovik::play {

struct InteractAgents;
struct WorldActors;

struct LevelObjectLists {
    // (kind, ID) of the level's moving objects: 2 pathed object, 3 lift.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> world_objects;
};

// The level keys of a pathed object's first reference list; a pair that is
// no 0040c480 key is refused.
std::vector<std::uint32_t> pathed_reference_keys(const PopulationObject& record);

void trace_pathed_start(const LevelObjectLists& lists, PathWorld& paths, std::ostream& trace);

// The nested archive `member` of the level's OBJECTS.HOG.
using ObjectsHogReader = std::function<std::vector<std::uint8_t>(const std::string& member)>;
ObjectsHogReader objects_hog_reader(DiscImage& disc, const std::string& level_folder);

class WxmBoundsCache {
public:
    explicit WxmBoundsCache(ObjectsHogReader reader) : reader_(std::move(reader)) {}
    std::optional<WxmBounds> population_wxm_bounds(const std::vector<PopulationObject>& records,
                                                   std::uint64_t position);

private:
    ObjectsHogReader reader_;
    std::map<std::string, WxmBounds> cache_;
};

// A level animation clip: the member of GAMEDATA\COMMON\SKALEVEL.HOG decoded
// as an .SKA clip with the script world's bone count.
AnimationClip read_level_animation_clip(DiscImage& disc, const std::string& member,
                                        std::uint32_t bone_count);

// Where the game camera looks this frame: a view matrix and a vertical field
// of view in radians.
struct CameraFrame {
    ZhMatrix view{};
    float fov = 0.0f;
    bool operator==(const CameraFrame&) const = default;
};

// The field of view of NI security cameras and level camera records
// (0.567232, the bits 0x3f11361e).
float fixed_camera_fov();

struct CameraFrameSources {
    // The player camera's current matrix and field of view.
    std::function<CameraFrame()> player_camera;
    // The combat throws' active camera override (a takedown); empty without
    // a combat session.
    std::function<std::optional<CameraFrame>()> camera_override;
    // The current camera handle of the local player's camera state; 0 for
    // the player camera.
    std::function<std::uint64_t()> camera_handle;
    const NiEventWorld* ni_world = nullptr;  // null without NI event objects
    const std::vector<PopulationCamera>* cameras = nullptr;  // the level camera records
};

CameraFrame ni_event_camera_frame(const CameraFrameSources& sources);

}  // namespace tovik::play
