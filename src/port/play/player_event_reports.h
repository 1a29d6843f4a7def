#pragma once
// What a world step did to the player that its frame record carries and the
// frame loop reports: the checkpoint label the game shows over the HUD.

#include <cstdint>
#include <iosfwd>

namespace tovik {
struct SoloActorFrame;
}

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

}  // namespace tovik::play
