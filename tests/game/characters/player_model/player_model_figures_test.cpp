/*
 * Checks the helpers around the player's model: handing a default figure to a scores slot,
 * refusing part stream polls, re-running the attach slot computation and looking up remote
 * figures. The figure tests build a CharacterScene and catch the result in a callback. The attach
 * tests make small marker meshes, compute the slots once through attach_model as the stored
 * result, and let rerun_attach_slots compute them again and report in text how many agree. Stored
 * slots serve for comparison and must come out unchanged.
 */
#include "player_model_figures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "body_fixtures.h"
#include "character_scene.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

// The figure is built for activated agent 0 with an appearance present and record0_model false.
// Each case breaks one of these and must fail before anything is handed over.
TEST(DefaultAppearanceFigure, RefusesEveryAppearanceButTheActivatedAgents) {
    test::CharacterScene scene;
    const AppearanceManifest agent;
    struct Case {
        std::int8_t index;
        bool has_agent;
        bool record0;
        std::string error;
    };
    const std::string tail = "); only 0055d510[0] is hosted";
    // The two numbers in a message can differ: for agent -1 the appearance index is printed as 1
    // while the raw value stays -1. Agent -2 gets no such mapping and appears as -2 in both
    // places.
    const std::vector<Case> cases = {
        {0, true, true,
         "002a47e0: on an app +250 level 0055d510[0] (the agent's appearance) is not the player's "
         "model (record 0's); not hosted"},
        {-2, true, false,
         "002a47e0: the default appearance 0055d510[-2] is not the activated agent's (00493a60 = "
         "-2" +
             tail},
        {-1, true, false,
         "002a47e0: the default appearance 0055d510[1] is not the activated agent's (00493a60 = "
         "-1" +
             tail},
        {3, true, false,
         "002a47e0: the default appearance 0055d510[3] is not the activated agent's (00493a60 = "
         "3" +
             tail},
        {0, false, false,
         "002a47e0: the default appearance 0055d510[0] is not the activated agent's (00493a60 = "
         "0" +
             tail},
    };
    for (const Case& c : cases) {
        bool handed = false;
        DefaultFigureInputs inputs;
        inputs.activated_agent = c.index;
        inputs.agent_appearance = c.has_agent ? &agent : nullptr;
        inputs.record0_model = c.record0;
        inputs.player = &scene.character;
        inputs.motion_set = &scene.manifest;
        inputs.draw_scores_slot_figure = [&](ScoresSlotFigure&&) { handed = true; };
        EXPECT_EQ(error_of([&] { build_default_appearance_figure(inputs, 2); }), c.error)
            << int{c.index};
        EXPECT_FALSE(handed);
    }
}

// The slot receives a separate character with the same parts and skeleton size, but with morphs
// removed and bindings at 0. The source character must keep its own morphs, since it is still the
// player's.
TEST(DefaultAppearanceFigure, HandsACopyWithoutMorphsToTheScoresSlot) {
    test::CharacterScene scene;
    const AppearanceManifest agent;
    std::vector<ScoresSlotFigure> handed;
    DefaultFigureInputs inputs;
    inputs.activated_agent = 0;
    inputs.agent_appearance = &agent;
    inputs.player = &scene.character;
    inputs.motion_set = &scene.manifest;
    inputs.draw_scores_slot_figure = [&](ScoresSlotFigure&& f) { handed.push_back(std::move(f)); };
    build_default_appearance_figure(inputs, 3);

    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].slot, 3u);
    EXPECT_EQ(handed[0].motion_set, &scene.manifest);
    ASSERT_NE(handed[0].figure, nullptr);
    ASSERT_NE(handed[0].figure.get(), &scene.character);
    const auto& own = scene.character.parts();
    const auto& copy = handed[0].figure->parts();
    ASSERT_EQ(copy.size(), own.size());
    bool any_morph = false;
    for (std::size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(copy[i].name, own[i].name);
        EXPECT_EQ(copy[i].mesh.chunks.size(), own[i].mesh.chunks.size());
        EXPECT_EQ(copy[i].mesh.bone_count, own[i].mesh.bone_count);
        EXPECT_EQ(copy[i].morph, nullptr);
        EXPECT_EQ(copy[i].binding, 0);
        // Remembers whether the source has any morph at all. Without one, the null checks on the
        // copy would pass without proving that something was removed.
        any_morph = any_morph || own[i].morph != nullptr;
    }
    // The player's own parts keep their morphs.
    EXPECT_TRUE(any_morph);
    EXPECT_EQ(handed[0].figure->skeleton().nodes.size(), scene.character.skeleton().nodes.size());

    // Without the scores display nothing can take the figure.
    inputs.draw_scores_slot_figure = nullptr;
    EXPECT_EQ(error_of([&] { build_default_appearance_figure(inputs, 1); }),
              "002a47e0: display actor 1: the scores display slots (0035d430) are not built");
}

TEST(PartStreamPoll, EveryPollIsRefused) {
    struct Case {
        std::uint16_t record;
        std::int32_t lod;
        std::string error;
    };
    // The cases cover both ends of the 16-bit record number and a negative LOD, which shows that
    // the values are printed as signed and unsigned decimals and that none of them is let through.
    const Case cases[] = {
        {0, 0, "00389a50: cache record 0 LOD 0 polled for a resident part"},
        {65535, -1, "00389a50: cache record 65535 LOD -1 polled for a resident part"},
        {17, 1, "00389a50: cache record 17 LOD 1 polled for a resident part"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { refuse_part_stream_poll(c.record, c.lod); }), c.error);
}

// A marker triangle naming `slot` (its first vertex's texture coordinates),
// placed apart from the others.
SkmChunk marker(int slot) {
    // The texture square is divided into four by four cells, with the slot number running along s
    // first. The 0.1 keeps the point inside its cell: slot 6 gives s 0.6 and t 0.35.
    const float s = static_cast<float>(slot % 4) / 4.0f + 0.1f;
    const float t = static_cast<float>(slot / 4) / 4.0f + 0.1f;
    // The slot number also shifts the triangle along x, so two slots do not end up with the same
    // frame by accident.
    const auto base = static_cast<float>(slot);
    return test::single_group_chunk({test::vertex_at(base, 0, 0, s, t),
                                     test::vertex_at(base + 2, 0, 0),
                                     test::vertex_at(base, 1, 0.5f)});
}

SkmModel hard_mesh(const std::vector<int>& slots) {
    SkmModel model;
    model.bone_count = 21;
    for (int slot : slots) model.chunks.push_back(marker(slot));
    return model;
}

// Computes the slots with identity node matrices, so the markers' own positions shape the frames.
// slots_present is set by hand, because a rerun ignores a model without it.
ActorAttachModel attach_model(const SkmModel& mesh, std::size_t nodes = 21) {
    ActorAttachModel model;
    model.node_matrices = test::identities(nodes);
    compute_attach_points(mesh.chunks, model.node_matrices, BoneScales{}, model.slots);
    model.slots_present = true;
    return model;
}

TEST(AttachSlotRerun, ComparesWithTheStoredSlotsAndKeepsThem) {
    // Nine markers produce ten written slots in the reports below: slot 7 has no marker of its own
    // here and is filled all the same.
    const SkmModel all = hard_mesh({0, 1, 2, 3, 4, 5, 6, 8, 9});
    const ActorAttachModel stored = attach_model(all);
    ActorAttachModel moved = stored;
    // Changing one element of one frame is enough to make that slot count as different, which
    // gives 9 of 10.
    moved.slots[4].frame[13] += 1.0f;

    const SkmModel three = hard_mesh({3});
    struct Case {
        const SkmModel* mesh;
        const ActorAttachModel* model;
        std::string text;
    };
    const Case cases[] = {
        {&all, &stored,
         "0038e100 re-run on 1HARD_BOD_DEFA0: 10 slots written, 10 / 10 identical to the "
         "activation's"},
        {&all, &moved,
         "0038e100 re-run on 1HARD_BOD_DEFA0: 10 slots written, 9 / 10 identical to the "
         "activation's"},
        // Only slot 3: the nine others differ from the stored ones.
        {&three, &stored,
         "0038e100 re-run on 1HARD_BOD_DEFA0: 1 slots written, 1 / 10 identical to the "
         "activation's"},
    };
    for (const Case& c : cases) {
        // Copied before the rerun so that the loop below can show that the stored slots were
        // compared and not overwritten.
        const AttachSet before = c.model->slots;
        std::string text(kAttachRerunNotRun);
        rerun_attach_slots({c.model, c.mesh, "1HARD_BOD_DEFA0"}, text);
        EXPECT_EQ(text, c.text);
        for (std::size_t i = 0; i < kAttachSlotCount; ++i)
            EXPECT_TRUE(attach_slot_equal(c.model->slots[i], before[i])) << i;
    }
}

// A missing model, unset slots or a missing mesh means that there is nothing to compare, and the
// caller's text is left as it was. That is not an error, whereas a failure inside the computation
// is.
TEST(AttachSlotRerun, WithoutAModelOrSlotsTheTextStays) {
    const SkmModel mesh = hard_mesh({0});
    const ActorAttachModel model = attach_model(mesh);
    ActorAttachModel no_slots = model;
    no_slots.slots_present = false;
    const AttachSlotRerun cases[] = {
        {nullptr, &mesh, "A"},
        {&no_slots, &mesh, "A"},
        {&model, nullptr, "A"},
    };
    for (const AttachSlotRerun& c : cases) {
        std::string text(kAttachRerunNotRun);
        rerun_attach_slots(c, text);
        EXPECT_EQ(text, kAttachRerunNotRun);
    }
    // Errors of the attach point computation pass through.
    ActorAttachModel few = model;
    // One fewer than the 21 matrices the setup loads, the smallest shortage that has to be
    // refused.
    few.node_matrices.resize(20);
    std::string text;
    EXPECT_EQ(error_of([&] {
                  rerun_attach_slots({&few, &mesh, "A"}, text);
              }),
              "Attach points: the setup loads 21 inverse-bind matrices; the skeleton has fewer");
}

TEST(AttachSlotRerun, ReadsThePlayersLook) {
    const SkmModel mesh = hard_mesh({0, 1, 2, 3, 4, 5, 6, 8, 9});
    PlayerLook player;
    player.hard_mesh_model = &mesh;
    player.hard_mesh_name = "1HARD_GRD_DEFA0";
    std::string text(kAttachRerunNotRun);
    rerun_attach_slots(player, text);  // no attach model yet
    EXPECT_EQ(text, kAttachRerunNotRun);
    // The stored set comes from markers 0 and 3 but yields three matches. Marker 3 alone writes a
    // single slot, so marker 0 accounts for two.
    player.attach_model = attach_model(hard_mesh({0, 3}));
    rerun_attach_slots(player, text);
    EXPECT_EQ(text,
              "0038e100 re-run on 1HARD_GRD_DEFA0: 10 slots written, 3 / 10 identical to the "
              "activation's");
}

// Two slots are equal when both are absent, or when both are present with the same low byte of
// node_word and equal frames. 0x105 and 0x205 share the low byte 5 and match, while 6 does not.
// Frames are compared as floats, so a NaN differs even from itself.
TEST(AttachSlotRerun, SlotEquality) {
    AttachSlot a;
    a.present = 1;
    a.node_word = 0x105;
    a.frame = kConsoleIdentity;
    AttachSlot b = a;
    b.node_word = 0x205;  // only the node byte counts
    EXPECT_TRUE(attach_slot_equal(a, b));
    b.node_word = 6;
    EXPECT_FALSE(attach_slot_equal(a, b));
    b = a;
    b.frame[0] = std::numeric_limits<float>::quiet_NaN();
    a.frame[0] = b.frame[0];
    EXPECT_FALSE(attach_slot_equal(a, b));
    AttachSlot absent_a, absent_b;
    absent_b.frame[3] = 7.0f;  // frames of absent slots are not compared
    EXPECT_TRUE(attach_slot_equal(absent_a, absent_b));
    EXPECT_FALSE(attach_slot_equal(absent_a, a));
}

TEST(RemoteHumanFigures, FindsTheRecordIndex) {
    // The second number of an entry is the record that is searched. Record 4 appears twice and is
    // simply found, while 1 occurs only as a first number and must not match.
    const std::vector<RemoteHumanFigure> list = {{1, 4}, {2, 7}, {3, 4}};
    struct Case {
        std::uint64_t record;
        bool found;
    };
    for (const Case& c : {Case{4, true}, Case{7, true}, Case{0, false}, Case{1, false}})
        EXPECT_EQ(is_remote_human_figure(list, c.record), c.found) << c.record;
    EXPECT_FALSE(is_remote_human_figure({}, 0));
}

}  // namespace
}  // namespace tovik
