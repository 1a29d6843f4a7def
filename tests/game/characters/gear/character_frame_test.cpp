/*
 * Runs the wired character pass over a player and an NPC who both carry a gun, two frames in a
 * row, first without workers and then with two. WiredFrame supplies the characters, the looks that
 * decide the part order and the gear scene. After a pass the test compares the draw ranges, the
 * surface order in the mesh and the gear records with one another's vertex and surface offsets.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "character_scene.h"
#include "gear_fixtures.h"
#include "gear_pass_hook.h"
#include "man_sort_looks.h"
#include "worker_pool.h"

namespace tovik::gear_test {
namespace {

// The player (actor 0) and one NPC (actor 1), each with the animation tests'
// four-part character and a gun of two parts at attach point 0. The player's
// look sorts its parts to 2, 0, 1, 3; the NPC's to 0, 3, 2, 1.
struct WiredFrame {
    test::CharacterScene player;
    test::CharacterScene npc;
    std::vector<bool> textured = std::vector<bool>(4, true);
    std::vector<std::uint64_t> keys = {0, 1, 2, 3};
    std::vector<std::string> names = {"body", "face", "hand_r", "hand_l"};
    NpcPartSort npc_sort;
    std::string printed;
    CharacterDrawOrder order;
    GearScene gear{2};

    // The callbacks capture `this`, so a WiredFrame has to stay where it was built: those of a
    // copy would still read the first object.
    WiredFrame() {
        player.frame();
        npc.frame();
        npc.frame();
        order.read_man_sort_table = [] { return test::man_sort_table_bytes(); };
        order.player_body = [] { return BodyPackingRecord{&test::first_look(), true}; };
        order.npc = [this](std::uint64_t actor) -> std::optional<NpcDrawParts> {
            if (actor != 1) return std::nullopt;
            return NpcDrawParts{"guard", &test::second_look(), keys, names, false, &npc_sort};
        };
        order.character_parts = [this](std::uint64_t) {
            return std::optional<std::span<const std::string>>(names);
        };
        order.draw_alpha = [](std::uint64_t) { return std::optional<std::uint32_t>(); };
        order.print = [this](std::string_view text) { printed += text; };
        order.player_part_keys = keys;
        order.player_part_names = names;

        gear.records[1] = gun_record();
        gear.part_meshes[{1, 0}] = plain_part(0);
        gear.part_meshes[{1, 1}] = plain_part(1);
        // Model 1 shows parts 0 and 1, and both actors hold it at point 0, so a frame has two guns
        // of two parts.
        gear.point_parts[1] = {0, 1};
        gear.attached[0][0] = 1;
        gear.attached[1][0] = 1;
        gear.gear.figures = {GearFigure{1, true, 0}};
    }

    // The entries point at members of this object and must not outlive it. The guard starts as a
    // copy of the player's entry, so both use the same `textured` list.
    std::vector<SkinCharacter> characters() {
        SkinCharacter you;
        you.character = &player.character;
        you.textured = &textured;
        SkinCharacter guard = you;
        guard.character = &npc.character;
        guard.actor_index = 1;
        return {you, guard};
    }
};

std::vector<std::uint32_t> surface_entries(const Mesh& mesh) {
    std::vector<std::uint32_t> out;
    for (const MeshSurface& s : mesh.surfaces) out.push_back(s.part_entry);
    return out;
}

TEST(WiredCharacterPass, OneFrameGivesThisFramesDrawRangesThenTheGearRecords) {
    // Serially and with workers; the second frame must not keep the first
    // frame's ranges.
    for (const std::uint32_t workers : {0u, 2u}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        WiredFrame f;
        WorkerPool pool(workers);
        CharacterSkinningPass pass(pool, SkinPassHost{{}, [](std::string_view) {}});
        pass.characters = f.characters();
        wire_character_pass(pass, f.order, &f.gear.gear, nullptr);
        // The mesh lives outside the frame loop, so the second pass receives one that is already
        // filled; the sizes checked below hold only if the first frame's contents are dropped.
        Mesh frame;
        for (int n = 0; n < 2; ++n) {
            SCOPED_TRACE(testing::Message() << "frame " << n);
            pass(frame);
            ASSERT_EQ(pass.placements.size(), 2u);
            const auto player_end = static_cast<std::uint32_t>(pass.placements[0].vertex_end);
            const auto npc_end = static_cast<std::uint32_t>(pass.placements[1].vertex_end);
            ASSERT_GT(player_end, 0u);
            ASSERT_GT(npc_end, player_end);
            // The fields run actor, first vertex, vertex count, first surface, surface count, part
            // order. The NPC's vertices start where the player's end.
            const std::vector<ActorDrawRange> ranges = {
                {0, 0, player_end, 0, 4, {2, 0, 1, 3}},
                {1, player_end, npc_end - player_end, 4, 4, {0, 3, 2, 1}},
            };
            EXPECT_EQ(f.order.draw_ranges, ranges);
            // The surfaces themselves are in that order; the gun parts follow.
            ASSERT_EQ(frame.surfaces.size(), 12u);
            // The guard's entries are its own order shifted past the player's four parts: 0, 3, 2,
            // 1 becomes 4, 7, 6, 5. The gun parts take 8 to 11.
            EXPECT_EQ(surface_entries(frame),
                      (std::vector<std::uint32_t>{2, 0, 1, 3, 4, 7, 6, 5, 8, 9, 10, 11}));
            // Each gun part (two chunks) after the characters, the player's
            // gun first.
            const std::vector<GearDrawRecord> records = {
                {npc_end, 2, 8, 1, 1, 0},
                {npc_end + 2, 2, 9, 1, 1, 0},
                {npc_end + 4, 2, 10, 1, 1, 0},
                {npc_end + 6, 2, 11, 1, 1, 0},
            };
            EXPECT_EQ(f.gear.gear.records, records);
            // Two guns of two parts, with two vertices a part, add 8.
            EXPECT_EQ(frame.vertices.size(), npc_end + 8u);
        }
        // Each gun is named once although two frames ran, so the text has to start afresh with a
        // frame instead of growing.
        EXPECT_EQ(f.gear.gear.weapon_text,
                  " actor 0 point 0 model 1 (LOD 0, 2 parts) actor 1 point 0 model 1 (LOD 0, 2 "
                  "parts)");
    }
}

}  // namespace
}  // namespace tovik::gear_test
