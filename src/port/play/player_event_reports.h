#pragma once
// What a world step did to the player that its frame record carries and the
// frame loop reports: the checkpoint label the game shows over the HUD; and
// the --hotbox-list dump of the player's hotboxes and the level's fire zones.

#include <cstdint>
#include <iosfwd>
#include <span>

namespace tovik {
struct SoloActorFrame;
class HotboxRegistry;
struct PopulationFireZone;
}  // namespace tovik

namespace tovik::play {

// Whether the label now shown has been reported.
struct CheckpointLabelMemory {
    bool reported = false;
};

// The first step whose frame carries a label prints it; the first step
// without one after that prints its end. `drawn`: the GUI overlay and the
// HUD are there to draw it, which this version does not do yet (the error
// names it).
void report_checkpoint_label(const SoloActorFrame& player, bool drawn, std::uint32_t frame,
                             CheckpointLabelMemory& memory, std::ostream& out);

// "Hotbox N type T [(ineligible)] min x y z max x y z [at x y z x axis x y z]
// links ..." for every live hotbox, then "Fire zone ID first x y z second x y
// z value v" for every fire zone.
void report_hotbox_list(const HotboxRegistry& boxes, std::span<const PopulationFireZone> fire_zones,
                        std::ostream& out);

}  // namespace tovik::play
