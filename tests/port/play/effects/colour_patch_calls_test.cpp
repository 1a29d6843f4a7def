/*
 * Queues patch calls against a tiny scene and checks what applying them touches: colour bytes,
 * mesh vertices, local copies, relight flags, patch bits, counters and the printed line. Fixture
 * points a PlayColourPatches at its own members, a test fills pending, and
 * apply_colour_patch_calls works through the queue in order. The first test takes one fixture
 * through on, on again and off, so each stage relies on the state left by the one before. The
 * second queues calls that must throw and checks how much of the queue took effect.
 */
#include "colour_patch_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "error_text.h"

namespace tovik::colour_patch_calls_test {
namespace {

// Six scene vertices, the last two a terrain batch's. Model 1 ("LAMP") has
// two copies of two patch sets: set 0 brightens vertices 0 and 1 in copy 0
// and vertices 4 (terrain) and 1 again in copy 1; set 1 touches vertex 3.
// A local copy holds scene vertices 1 and 2.
struct Fixture {
    // Each copy is given by the index of its first patch-set record, and set s is that index plus
    // s: set 0 is records 0 and 2, set 1 is records 1 and 3.
    std::vector<ColourPatchModel> models{ColourPatchModel{{0, 2}, 2, "LAMP", 0}};
    SceneVertexColours scene;
    Mesh mesh;
    std::vector<TerrainRelightState> relight{2};
    std::vector<WxmVertex> local{2};
    PlayColourPatches patches;
    std::string printed;

    Fixture() {
        scene.colour_bytes.assign(18, 64);
        scene.colour_bytes[0] = 250;  // wraps when brightened
        mesh.vertices.resize(6);
        scene.patch_sets.resize(4);
        scene.patch_set_patches = {
            WxmColourPatch{1, {WxmColourPatchSpan{0, 0, {0x000010, 0x030201}}}},
            WxmColourPatch{2, {WxmColourPatchSpan{0, 3, {0x101010}}}},
            WxmColourPatch{3, {WxmColourPatchSpan{0, 4, {0x000001}},
                               WxmColourPatchSpan{0, 1, {0x000100}}}},
            WxmColourPatch{4, {WxmColourPatchSpan{0, 3, {0x101010}}}},
        };
        scene.local_colours = {WxmVertexCopySpan{1, local.data(), 2}};
        scene.terrain_ranges = {TerrainVertexRange{4, 2}};
        for (TerrainRelightState& state : relight) state.flags = 3;
        // These pointers, the span over local and the this captured by print all refer to this
        // very object, so a copied Fixture would still work on the original's members.
        patches.models = &models;
        patches.scene = &scene;
        patches.mesh = &mesh;
        patches.relight = &relight;
        patches.print = [this](std::string_view line) { printed += line; };
    }
    std::array<std::uint8_t, 3> bytes(std::size_t v) const {
        return {scene.colour_bytes[3 * v], scene.colour_bytes[3 * v + 1],
                scene.colour_bytes[3 * v + 2]};
    }
};

TEST(ColourPatchCalls, SwitchingASetOnAndOffAgain) {
    Fixture f;
    // Model numbers count from one and set numbers from zero; then come the on state and the light
    // number, which the log prints in hex.
    f.patches.pending = {{1, 0, 1, 0xABC}};
    apply_colour_patch_calls(f.patches, nullptr, "at level start");
    EXPECT_EQ(f.printed,
              "Colour patch (003767e0) at level start: light 0xabc model LAMP set 0 on: 3 vertex "
              "colours changed over 2 copies (2 written, the rest relit by the terrain light pass; "
              "1 local colours synchronized), bits 0x1\n");
    EXPECT_TRUE(f.patches.pending.empty());
    EXPECT_EQ(f.models[0].patch_bits, 1u);
    EXPECT_EQ(f.bytes(0), (std::array<std::uint8_t, 3>{10, 64, 64}));  // 250 + 16 wraps
    // A delta's low byte goes to red: 0x030201 adds 1, 2 and 3, and the other copy's 0x000100 adds
    // 1 to green, so 64, 64, 64 becomes 65, 67, 67.
    EXPECT_EQ(f.bytes(1), (std::array<std::uint8_t, 3>{65, 67, 67}));  // both copies' deltas
    EXPECT_EQ(f.bytes(4), (std::array<std::uint8_t, 3>{65, 64, 64}));
    // Scene colours are the bytes over 128; the terrain's wait for its pass.
    EXPECT_EQ(f.mesh.vertices[0].r, 10.0f / 128);
    EXPECT_EQ(f.mesh.vertices[1].g, 67.0f / 128);
    EXPECT_EQ(f.mesh.vertices[4].r, 0.0f);
    EXPECT_EQ(f.mesh.vertices[2].r, 0.0f);  // unchanged vertices are not written
    EXPECT_EQ(f.local[0].green, 67.0f / 128);
    EXPECT_EQ(f.relight[0].flags, 0);
    EXPECT_EQ(f.relight[1].flags, 0);
    EXPECT_EQ(f.scene.patch_calls_applied, 1u);
    EXPECT_EQ(f.scene.colours_changed, 3u);

    // Already on: nothing changes.
    f.printed.clear();
    f.relight[0].flags = 3;
    // Adding the deltas twice would take vertex 0's red from 10 to 26, and one switch-off could
    // not undo that.
    f.patches.pending = {{1, 0, 1, 0xABC}};
    apply_colour_patch_calls(f.patches, nullptr, "at frame 3");
    EXPECT_EQ(f.printed,
              "Colour patch (003767e0) at frame 3: light 0xabc model LAMP set 0 on: no change (bit "
              "already set)\n");
    EXPECT_EQ(f.scene.patch_calls_applied, 1u);
    EXPECT_EQ(f.relight[0].flags, 3);

    // Off again with the renderer's updater: every run goes up for upload
    // and every byte comes back, the wrapped one included.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> uploads;
    const MeshVertexUpdater updater = [&](std::uint32_t first, std::uint32_t count) {
        uploads.emplace_back(first, count);
    };
    f.printed.clear();
    f.patches.pending = {{1, 0, 0, 0xABC}, {1, 1, 0, 0x5}};
    apply_colour_patch_calls(f.patches, &updater, "at frame 7");
    // Vertices 0 and 1 are neighbours and merge into one run of two; vertex 4 stands alone.
    EXPECT_EQ(uploads, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 2}, {4, 1}}));
    // Byte arithmetic wraps both ways: 10 - 16 gives 250 again.
    EXPECT_EQ(f.bytes(0), (std::array<std::uint8_t, 3>{250, 64, 64}));
    EXPECT_EQ(f.bytes(1), (std::array<std::uint8_t, 3>{64, 64, 64}));
    EXPECT_EQ(f.bytes(4), (std::array<std::uint8_t, 3>{64, 64, 64}));
    EXPECT_EQ(f.models[0].patch_bits, 0u);
    EXPECT_EQ(f.printed,
              "Colour patch (003767e0) at frame 7: light 0xabc model LAMP set 0 off: 3 vertex "
              "colours changed over 2 copies (2 written, the rest relit by the terrain light pass; "
              "1 local colours synchronized), bits 0x0\n"
              "Colour patch (003767e0) at frame 7: light 0x5 model LAMP set 1 off: no change (bit "
              "already clear)\n");
}

TEST(ColourPatchCalls, RefusedCallsLeaveTheEarlierOnesApplied) {
    struct Case {
        const char* what;
        PendingPatchCall call;
        std::string message;
    };
    // With a single model, 0 and 2 lie just either side of the valid number; set 2 equals the set
    // count, the first value out of range.
    const std::vector<Case> cases = {
        {"model 0", {0, 0, 1, 1}, "003767e0: a patch call for an unregistered model"},
        {"model 2", {2, 0, 1, 1}, "003767e0: a patch call for an unregistered model"},
        {"set 2", {1, 2, 1, 1}, "003767e0: patch set 2 past model LAMP's table"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // A valid call stands on each side of the bad one: the first must stick, the last must
        // never run.
        f.patches.pending = {{1, 1, 1, 9}, c.call, {1, 0, 1, 9}};
        EXPECT_EQ(test::error_of([&] { apply_colour_patch_calls(f.patches, nullptr, "at frame 1"); }),
                  c.message)
            << c.what;
        EXPECT_EQ(f.models[0].patch_bits, 2u) << c.what;  // set 1 only
        // Both copies of set 1 add 0x10 to each channel of vertex 3: 64 + 16 + 16 = 96.
        EXPECT_EQ(f.bytes(3), (std::array<std::uint8_t, 3>{96, 96, 96})) << c.what;
        // The queue is emptied even on a throw, so the third call is dropped and not left for the
        // next apply.
        EXPECT_TRUE(f.patches.pending.empty()) << c.what;
    }
    // A copy whose records run past the scene's.
    Fixture f;
    // Set 1 of the second copy now resolves to record 3 + 1 = 4, one past the last of the four.
    f.models[0].copies = {0, 3};
    f.patches.pending = {{1, 1, 1, 9}};
    EXPECT_EQ(test::error_of([&] { apply_colour_patch_calls(f.patches, nullptr, "at frame 1"); }),
              "003767e0: patch-set record 4 of model LAMP outside the scene's 4");
}

}  // namespace
}  // namespace tovik::colour_patch_calls_test
