/*
 * Turns the label carried by each frame's player record into one start line and one end line,
 * using the caller's memory between calls.
 */
#include "player_event_reports.h"

#include <ostream>
#include <stdexcept>

#include "solo_actor_frame.h"

namespace tovik::play {

void report_checkpoint_label(const SoloActorFrame& player, bool drawn, std::uint32_t frame,
                             CheckpointLabelMemory& memory, std::ostream& out) {
    if (!player.checkpoint_label) {
        if (memory.reported) out << "Checkpoint label ended at frame " << frame << "\n";
        // Clearing the flag lets a later label be reported again.
        memory.reported = false;
        return;
    }
    // A label whose text changes without a gap gets no new line, because only the flag is
    // compared.
    if (memory.reported) return;
    if (drawn) {
        throw std::runtime_error(
            "The checkpoint label's draw on the in-game GUI overlay (003d0ef0 with the overlay's font set) is "
            "not built into this version yet");
    }
    out << "Checkpoint label at frame " << frame << ": \"" << player.checkpoint_label->text
        << "\" (003d0ef0, not drawn without --gui-overlay)\n";
    memory.reported = true;
}

}  // namespace tovik::play
