// The player's checkpoint label in the step reports: once when it appears,
// once when it ends, and by name where its draw is missing.

#include "player_event_reports.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "solo_actor_frame.h"

namespace player_event_reports_test {
namespace {

using tovik::SoloActorFrame;
using tovik::play::CheckpointLabelMemory;
using tovik::play::report_checkpoint_label;

TEST(PlayerEventReports, ACheckpointLabelShownForManyStepsPrintsItsLineAndItsEndOnce) {
    SoloActorFrame shown;
    shown.checkpoint_label = SoloActorFrame::CheckpointLabel{"CHECKPOINT", {}};
    const SoloActorFrame plain;
    CheckpointLabelMemory memory;
    std::ostringstream out;
    const SoloActorFrame* steps[] = {&plain, &shown, &shown, &shown, &plain, &plain, &shown};
    for (std::uint32_t frame = 0; frame < std::size(steps); ++frame) {
        report_checkpoint_label(*steps[frame], false, frame, memory, out);
    }
    EXPECT_EQ(out.str(),
              "Checkpoint label at frame 1: \"CHECKPOINT\" (003d0ef0, not drawn without --gui-overlay)\n"
              "Checkpoint label ended at frame 4\n"
              "Checkpoint label at frame 6: \"CHECKPOINT\" (003d0ef0, not drawn without --gui-overlay)\n");
    EXPECT_TRUE(memory.reported);
}

TEST(PlayerEventReports, ALabelTheOverlayWouldDrawNamesTheMissingDraw) {
    SoloActorFrame shown;
    shown.checkpoint_label = SoloActorFrame::CheckpointLabel{"CHECKPOINT", {}};
    CheckpointLabelMemory memory;
    std::ostringstream out;
    EXPECT_EQ(tovik::test::error_of([&] { report_checkpoint_label(shown, true, 3, memory, out); }),
              "The checkpoint label's draw on the in-game GUI overlay (003d0ef0 with the overlay's font set) is "
              "not built into this version yet");
    EXPECT_EQ(out.str(), "");
    // Without a label there is nothing to draw.
    EXPECT_NO_THROW(report_checkpoint_label(SoloActorFrame{}, true, 4, memory, out));
}

}  // namespace
}  // namespace player_event_reports_test
