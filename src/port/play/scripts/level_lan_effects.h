#pragma once
// --test-lan-effects in a LAN level: the entry's state and what it calls,
// over the LAN session's core and remote humans, the mission scripts and
// their script world, and the level's first world object.

#include "frame_test_entries.h"

namespace tovik {
class ActorWorld;
struct Population;
}  // namespace tovik

namespace tovik::play {

struct MissionScriptLevel;
namespace netbind {
class LevelLanSession;
}

LanEffectsEntry level_lan_effects(const FrameTestEntries& entries, netbind::LevelLanSession& lan,
                                  MissionScriptLevel* scripts, ActorWorld& world, const Population& population);

}  // namespace tovik::play
