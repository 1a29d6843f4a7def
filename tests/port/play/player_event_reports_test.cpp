// The player's checkpoint label in the step reports: once when it appears,
// once when it ends, and by name where its draw is missing.

#include "player_event_reports.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "hotbox_registry.h"
#include "population.h"
#include "solo_actor_frame.h"

namespace player_event_reports_test {
namespace {

using tovik::SoloActorFrame;
using tovik::play::CheckpointLabelMemory;
using tovik::play::report_checkpoint_label;

// The memory object carries the state between steps: a line is due when the label's presence
// changes, not on each step that has it.
TEST(PlayerEventReports, ACheckpointLabelShownForManyStepsPrintsItsLineAndItsEndOnce) {
    SoloActorFrame shown;
    shown.checkpoint_label = SoloActorFrame::CheckpointLabel{"CHECKPOINT", {}};
    const SoloActorFrame plain;
    CheckpointLabelMemory memory;
    std::ostringstream out;
    // The index is the frame number: the label is there for frames 1 to 3, gone at 4 and 5, and
    // back at 6. That gives a start at 1, an end at 4 and a new start at 6.
    const SoloActorFrame* steps[] = {&plain, &shown, &shown, &shown, &plain, &plain, &shown};
    for (std::uint32_t frame = 0; frame < std::size(steps); ++frame) {
        report_checkpoint_label(*steps[frame], false, frame, memory, out);
    }
    EXPECT_EQ(out.str(),
              "Checkpoint label at frame 1: \"CHECKPOINT\" (003d0ef0, not drawn without --gui-overlay)\n"
              "Checkpoint label ended at frame 4\n"
              "Checkpoint label at frame 6: \"CHECKPOINT\" (003d0ef0, not drawn without --gui-overlay)\n");
    // The last step still shows the label, so the memory has to remain set for a later end line.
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
    // The error comes before any output, so no line claims a label that was not drawn.
    EXPECT_EQ(out.str(), "");
    // Without a label there is nothing to draw.
    EXPECT_NO_THROW(report_checkpoint_label(SoloActorFrame{}, true, 4, memory, out));
}

// Three boxes cover the printed forms: one in place with links, one moved and not armed, and one
// removed that must not appear.
TEST(PlayerEventReports, TheHotboxListNamesEachLiveBoxWithItsPlacementThenTheFireZones) {
    tovik::HotboxRegistry boxes;
    tovik::Hotbox usable;
    usable.id = 7;
    usable.type = 3;
    usable.armed = 1;
    usable.bounds_min = {-1, -2, 0};
    usable.bounds_max = {1, 2, 3};
    usable.links = {11, 12};
    tovik::Hotbox placed = usable;
    placed.id = 8;
    placed.armed = 0;  // not armed: ineligible
    placed.links.clear();
    placed.has_transform = 1;
    placed.translation = {5, 6, 7};
    // The first three numbers, 0 1 0, are what the report prints as the x axis. The bounds are
    // printed as stored, without the move to 5 6 7.
    placed.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    tovik::Hotbox removed = usable;
    removed.id = 9;
    removed.removed = 1;
    boxes.boxes = {usable, placed, removed};
    tovik::PopulationFireZone zone;
    // Printed in decimal: 0x00110001 is 17 * 65536 + 1 = 1114113.
    zone.id = 0x00110001;
    zone.vector_a = {1, 2, 3};
    zone.vector_b = {4, 5, 6};
    zone.scalar_a = 0.5f;
    const tovik::PopulationFireZone zones[] = {zone};
    std::ostringstream out;
    tovik::play::report_hotbox_list(boxes, zones, out);
    EXPECT_EQ(out.str(),
              "Hotbox 7 type 3 min -1 -2 0 max 1 2 3 links 11 12\n"
              "Hotbox 8 type 3 (ineligible) min -1 -2 0 max 1 2 3 at 5 6 7 x axis 0 1 0 links\n"
              "Fire zone 1114113 first 1 2 3 second 4 5 6 value 0.5\n");
}

}  // namespace
}  // namespace player_event_reports_test
