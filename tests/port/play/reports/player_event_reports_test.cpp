// The player's events in the step reports: the object action and the body
// carry of the step, the checkpoint label once when it appears and once when
// it ends (by name where its draw is missing), the hotbox list and the
// found-ledge prompt's changes.

#include "player_event_reports.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "hotbox_registry.h"
#include "population.h"
#include "actor_checkpoint.h"
#include "actor_world.h"
#include "solo_actor_frame.h"

namespace player_event_reports_test {
namespace {
// GCC 12 at -O1 and above, inlining a whole step record's destructor into
// each test body, takes the members of an optional that a test engaged by
// assignment for uninitialised, though every member is constructed. The
// library code is compiled with the warning on; only this file's tests, which
// build records field by field, leave it off.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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
    placed.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    tovik::Hotbox removed = usable;
    removed.id = 9;
    removed.removed = 1;
    boxes.boxes = {usable, placed, removed};
    tovik::PopulationFireZone zone;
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

// Each step's object action and body carry print as the step carries them:
// a rejected action names only that, an installed one its anchor's
// characters and each motion, "(retained)" for the retained motion.
TEST(PlayerEventReports, ObjectActionsAndBodyCarriesPrintTheirMotions) {
    struct Case {
        const char* what;
        // Pointed at, not copied: GCC 12 at -O2 takes a copied frame's empty
        // optionals for uninitialised members.
        const SoloActorFrame* frame;
        const char* line;
    };
    SoloActorFrame rejected;
    rejected.object_action_result = tovik::ObjectActionResult{};
    rejected.object_action_motions = {"ignored"};
    SoloActorFrame installed;
    installed.object_action_result = tovik::ObjectActionResult{};
    installed.object_action_result->ok = 1;
    installed.object_action_result->anchor = {'f', 'l', 'o', 'r'};
    installed.object_action_motions = {"push_start", ""};
    SoloActorFrame unanchored;
    unanchored.object_action_result = tovik::ObjectActionResult{};
    unanchored.object_action_result->ok = 1;
    SoloActorFrame carry;
    carry.carry_actions = {"body pickup", ""};
    const SoloActorFrame none;
    for (const Case& c :
         {Case{"none", &none, ""},
          Case{"rejected", &rejected, "Object action at frame 9: rejected\n"},
          Case{"installed", &installed,
               "Object action at frame 9: anchor 'flor' push_start (retained)\n"},
          Case{"no anchor, no motion", &unanchored, "Object action at frame 9: anchor ''\n"},
          Case{"carry", &carry, "Body carry at frame 9: body pickup (retained)\n"}}) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        tovik::play::report_object_action(*c.frame, 9, out);
        tovik::play::report_body_carry(*c.frame, 9, out);
        EXPECT_EQ(out.str(), c.line);
    }
}

// The player's life events of a step, each from its frame record, in the
// order the step reports them: a fall's damage (type and amount from the air
// state's fall trace, the health left), a death action's code with the
// motion it installed (none without one), the dead
// state, the fade-out it asks for, a revive at the checkpoint and the
// respawn timer's fade in and end of protection; then a stored checkpoint from the
// player's checkpoint record and the DamageMsg lines of the AI notifications
// (other notifications print nothing).
TEST(PlayerEventReports, TheLifeEventsCheckpointsAndDamageMessagesOfTheStep) {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    tovik::SoloActorSimulation& player =
        world.actor(world.add_player({}, nullptr, std::nullopt, {}, true));
    player.health().hit_points = 42.5f;
    player.health().armour = 30;
    SoloActorFrame frame;
    frame.fall_trace.present = 1;
    frame.fall_trace.vectors[1] = {100.0f, 100.0f, 57.5f, 12.0f};
    frame.fall_trace.vectors[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    frame.death_action_code = 9;
    frame.death_output = SoloActorFrame::DeathOutput{{}, {"jump_land_hard"}};
    frame.dead_state = 1;
    frame.notice_bytes[2] = 1;  // the death's fade-out request
    frame.revive_bytes = {1, 1};
    frame.timed_state_bytes = {1, 1, 1, 1, 1};  // the respawn fade in and the protection's end
    std::ostringstream out;
    tovik::play::report_player_life(frame, player, 7, out);
    EXPECT_EQ(out.str(),
              "Fall damage at frame 7: type 0xc amount 57.5, health 42.5\n"
              "Death at frame 7: code 9 jump_land_hard\n"
              "Dead state at frame 7\n"
              "Fade-out requested at frame 7 (0025e6e0(fader, 2, 1.0))\n"
              "Revived at the checkpoint at frame 7: health 42.5, armor 30, invulnerable\n"
              "Respawn fade-in at frame 7; control returns\n"
              "Respawn invulnerability ended at frame 7\n");
    // A death whose routine installed no motion prints its code alone.
    SoloActorFrame bare;
    bare.death_action_code = 11;
    bare.death_output = SoloActorFrame::DeathOutput{};
    std::ostringstream code_only;
    tovik::play::report_player_life(bare, player, 8, code_only);
    EXPECT_EQ(code_only.str(), "Death at frame 8: code 11\n");
    // A fall trace without damage, and a quiet step, print nothing.
    SoloActorFrame quiet;
    quiet.fall_trace.present = 1;
    std::ostringstream none;
    tovik::play::report_player_life(quiet, player, 8, none);
    tovik::play::report_checkpoint_stored(quiet, player, 8, none);
    tovik::play::report_player_damage_messages(quiet, 8, none);
    EXPECT_EQ(none.str(), "");

    tovik::ActorCheckpoint& checkpoint = player.checkpoint();
    checkpoint.transform[12] = 1.5f;
    checkpoint.transform[13] = -2.0f;
    checkpoint.transform[14] = 3.0f;
    checkpoint.health = 80;
    checkpoint.value_b = 25;
    SoloActorFrame stored;
    stored.notice_bytes[4] = 1;
    std::ostringstream lines;
    tovik::play::report_checkpoint_stored(stored, player, 9, lines);
    checkpoint.label = "GATE";
    tovik::play::report_checkpoint_stored(stored, player, 10, lines);
    stored.ai_notifications = {{0x005716F0, 40, 0x0203, 2, 1}, {0x004FF268, 0, 0, 0, 1},
                               {0x005716F0, 7, 0x0001, 1, 0}};
    tovik::play::report_player_damage_messages(stored, 11, lines);
    // The box the contact pass took (by its index in the registry, named by
    // its number) and the triggers it fired; an index past the list is none.
    tovik::HotboxRegistry boxes;
    tovik::Hotbox box;
    box.id = 4;
    box.type = 3;
    boxes.boxes = {tovik::Hotbox{}, box};
    stored.contact_list = {1, 9};
    stored.after_triggers = {131105, 131106};
    tovik::play::report_interaction(stored, boxes, 12, lines);
    tovik::play::report_interaction(quiet, boxes, 12, none);
    EXPECT_EQ(lines.str(),
              "Checkpoint stored at frame 9: (1.5, -2, 3), health 80, armor 25\n"
              "Checkpoint stored at frame 10: (1.5, -2, 3), health 80, armor 25, label GATE\n"
              "DamageMsg -> player (Damage 40, Type 2, Where 3) at frame 11: script handler\n"
              "DamageMsg -> player (Damage 7, Type 1, Where 1) at frame 11: no script handler\n"
              "Interaction at frame 12: box 4 (type 3) trigger -> 131105 trigger -> 131106\n");
    EXPECT_EQ(none.str(), "");
}

// The found-ledge prompt prints each change of the word, the return to 0
// too, and nothing while it holds; the stream is decimal again after it.
TEST(PlayerEventReports, TheFoundLedgePromptPrintsEachChangeInHexadecimal) {
    tovik::play::FoundLedgeMemory memory;
    std::ostringstream out;
    std::uint32_t frame = 0;
    for (const std::uint32_t word : {0u, 0x2au, 0x2au, 0x100u, 0u, 0u}) {
        SoloActorFrame step;
        step.ledge_word = word;
        tovik::play::report_found_ledge(step, frame++, memory, out);
        out << 10 << ";";
    }
    EXPECT_EQ(out.str(),
              "10;Found ledge (Interact prompt) at frame 1: 0x2a\n10;10;"
              "Found ledge (Interact prompt) at frame 3: 0x100\n10;"
              "Found ledge (Interact prompt) at frame 4: 0x0\n10;10;");
}

#pragma GCC diagnostic pop
}  // namespace
}  // namespace player_event_reports_test
