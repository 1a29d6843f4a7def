#pragma once
// The level's hotbox registry and the three diagnostic surveys that may end a
// pass right after it is built: --hotbox-survey lists the level's trigger
// boxes, --ledge-survey the flagged edges near the player's start and
// --collision-dump writes the level collision to a file a script can read.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <vector>

#include "hotbox_registry.h"
#include "population.h"
#include "solo_collision_world.h"

namespace tovik::play {

struct PlayOptions;

// The identities the level's boxes may link to: the population's objects as
// registered objects; with the mission scripts hosting the NPC AI, the NPC
// figures' actor ids, the generators and the sound objects as hosted actors,
// the kind-5 objects as world objects and the kind-2 objects as type-3
// targets; the cameras and the environments (first word << 16 | second).
HotboxHostIds level_hotbox_host_ids(const Population& population,
                                    std::span<const std::uint32_t> figure_actor_ids,
                                    bool scripts_host_npcs);

struct LevelHotboxes {
    HotboxHostIds ids;
    std::vector<PopulationHotbox> hosted_records;  // population order
    HotboxRegistry registry;
};
LevelHotboxes build_level_hotboxes(const Population& population,
                                   std::span<const std::uint32_t> figure_actor_ids,
                                   bool scripts_host_npcs);

// "Hotboxes: " and one line per hosted box, then one per unhosted box.
void print_hotbox_survey(const Population& population, const HotboxRegistry& registry,
                         std::ostream& out);

// The flagged edges of the collision within `radius` of `start` on each
// axis, nearest first (at most 80 listed), with their counts per flag byte.
void print_ledge_survey(const SoloCollisionWorld& collision, const std::array<float, 4>& start,
                        float radius, std::ostream& out);

// Every triangle within 100000 of the origin on each axis, 52 bytes each,
// to `path`; the geometry names, one "number name" line each, to `path`
// with ".names" appended. Prints "Collision dump: ".
void write_collision_dump(const SoloCollisionWorld& collision, const std::filesystem::path& path,
                          std::ostream& out);

// The first survey the options ask for, or none; a survey that ran ends the
// session with exit code 0.
enum class LevelSurvey { none, hotboxes, ledges, collision };
LevelSurvey run_level_survey(const PlayOptions& options, const Population& population,
                             const HotboxRegistry& registry, const SoloCollisionWorld& collision,
                             const std::array<float, 4>& start, std::ostream& out);

}  // namespace tovik::play
