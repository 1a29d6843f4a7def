/*
 * Exercises shade_vision_modes on small hand-built meshes, once with thermal vision on and once
 * with night vision on. The thermal tests shade one mesh in place, then read back texture indices,
 * coordinates, draw fields and the printed summary, or the error text when the input is refused.
 * The night tests rebuild the mesh for each frame number and let the Shading object carry the
 * recorded slots and counters from one frame to the next. Frames must therefore be fed in rising
 * order on one scene, because the ghosts seen at a frame depend on the frames shaded before it.
 */
#include "vision_mode_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "gear_fixtures.h"

namespace tovik::vision_test {
namespace {

using test::error_of;

using gear_test::Bone;
using gear_test::Draw;
using gear_test::PartEntry;
using gear_test::Surface;
using gear_test::TestMesh;
using gear_test::Vertex;
using Shading = VisionShading<TestMesh, Draw>;

// Class 0 is left without a texture while 1 to 4 have one, so a part of class 0 can be refused as
// unbound without further setup.
std::vector<ThermalImage> five_images() {
    std::vector<ThermalImage> images(5);
    for (std::size_t k = 1; k < 5; ++k) images[k].texture = Texture{};
    return images;
}

// Coordinates, colour and the g values start at numbers that shading does not produce here (0.25,
// 0.75, 0.5, 0.3), so a vertex that was skipped can be told from one that was rewritten.
Vertex normal_vertex(float nx, float ny, float nz) {
    Vertex v;
    v.nx = nx;
    v.ny = ny;
    v.nz = nz;
    v.u = 0.25f;
    v.v = 0.75f;
    v.r = v.g = v.b = v.a = 0.5f;
    v.g0 = v.g1 = v.g2 = 0.3f;
    return v;
}

// The camera's x axis is world y, its y axis world -x: a = (0, -1, 0) and
// b = (1, 0, 0).
const ConsoleMatrix kTurnedCamera = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1};

// The shading member holds pointers to its sibling members and lambdas that capture this. A copied
// or moved scene would still refer to the old object, so build it in place and change its members
// there.
struct ThermalScene {
    TestMesh mesh;
    std::vector<Draw> draws{Draw{}};
    std::vector<ActorDrawRange> ranges;
    std::vector<GearDrawRecord> records;
    std::vector<ThermalImage> images = five_images();
    std::vector<std::uint8_t> classes{2, 3};
    VisionModes modes{0, 1};
    std::vector<std::string> lines;
    Shading shading;

    ThermalScene() {
        // The player's two parts (drawn in the order 1, 0), then a gun part
        // and an all-flare part.
        mesh.vertices = {normal_vertex(0, -1, 0), normal_vertex(1, 0, 0), normal_vertex(0, 0, 1),
                         normal_vertex(1, 0, 0)};
        mesh.part_entries.resize(4);
        // Each surface has its own part entry and the default gpu_draw of 0, which means no GPU
        // draw. A nonzero gpu_draw counts from one.
        mesh.surfaces = {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 0}, {3, 0, 0, 0}};
        ranges = {ActorDrawRange{0, 0, 2, 0, 2, {1, 0}}};
        // In these records the first two values are the first vertex and the vertex count, the
        // fifth is the thermal class and the last marks an all-flare part. Vertex 2 is thus class
        // 1 and vertex 3 is class 4.
        records = {GearDrawRecord{2, 1, 2, 1, 1, 0}, GearDrawRecord{3, 1, 3, 1, 4, 1}};
        shading.modes = &modes;
        shading.draw_ranges = &ranges;
        shading.part_classes = [this](std::uint64_t) { return classes; };
        shading.gear_records = &records;
        shading.gpu_draws = &draws;
        shading.thermal_images = &images;
        // A class image's texture index is this base plus the class, so class 3 becomes 23.
        shading.thermal_base = 20;
        shading.print = [this](std::string_view line) { lines.emplace_back(line); };
    }

    // The entry list and ghost ranges are throwaway arguments here, since no thermal test looks at
    // ghosts.
    void shade(std::uint32_t frame = 9) {
        std::vector<GhostDrawEntry> entries;
        std::map<std::uint64_t, GhostSurfaceRange> ghost_ranges;
        shade_vision_modes(shading, mesh, kTurnedCamera, 0.5f, VisionDrawState{}, 0, {}, entries,
                           ghost_ranges, frame);
    }
};

TEST(ThermalShading, ClassesPerPartAndPerGearRecord) {
    ThermalScene s;
    // Copied before shading because the mesh is changed in place and the flare vertex must later
    // compare equal to its old self.
    const Vertex flare_before = s.mesh.vertices[3];
    s.shade();

    // Surface j draws part order[j]: surface 0 part 1 (class 3), surface 1
    // part 0 (class 2); the gun part class 1, the flare class 4.
    const std::int32_t textures[] = {23, 22, 21, 24};
    for (std::size_t e = 0; e < 4; ++e) {
        EXPECT_EQ(s.mesh.part_entries[e].texture_index, textures[e]) << e;
        EXPECT_EQ(s.mesh.part_entries[e].vertex_lighting_only, 1) << e;
    }
    const auto shaded = [](float u, float v) {
        Vertex w;
        w.u = u;
        w.v = v;
        w.r = w.g = w.b = w.a = 1;
        return w;
    };
    const auto st = [](const Vertex& v) { return std::array<float, 2>{v.u, v.v}; };
    // A coordinate is 0.5 plus half the dot product of the normal with an axis. Normal (0, -1, 0)
    // against a = (0, -1, 0) gives 0.5 + 0.5 = 1 for u, and against b = (1, 0, 0) gives 0.5 for v.
    EXPECT_EQ(st(s.mesh.vertices[0]), st(shaded(1.0f, 0.5f)));
    EXPECT_EQ(st(s.mesh.vertices[1]), st(shaded(0.5f, 1.0f)));
    EXPECT_EQ(st(s.mesh.vertices[2]), st(shaded(0.5f, 0.5f)));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.mesh.vertices[i].a, 1.0f);
        EXPECT_EQ(s.mesh.vertices[i].g1, 0.0f);
    }
    // The flare keeps its coordinates and colour but gets its class image.
    EXPECT_EQ(s.mesh.vertices[3], flare_before);
    EXPECT_EQ(s.draws[0].thermal, 1);
    // Element 1 is the y of axis a and element 3 is the x of axis b, so the two axes lie one after
    // the other in this array.
    EXPECT_EQ(s.draws[0].thermal_axes[1], -1.0f);
    EXPECT_EQ(s.draws[0].thermal_axes[3], 1.0f);
    ASSERT_EQ(s.lines.size(), 1u);
    // rfind with position 0 can match at the start alone, which makes this a prefix test. The text
    // after "r0 (" is left unchecked here.
    EXPECT_EQ(s.lines[0].rfind("Thermal shading at frame 9 (00387c00, microprogram set 4): 1 "
                               "actors, 2 vertices, rows r0 (",
                               0),
              0u)
        << s.lines[0];
    // The ranges cover the shaded vertices and leave the flare out: its untouched u of 0.25 would
    // otherwise pull the lower bound below 0.5.
    EXPECT_NE(s.lines[0].find("ST u 0.5..1 v 0.5..1; parts per class (0038a918, "
                              "texman[D_0053B360 + 2 class]): BLA 0, COO 1, WAR 1, HOT 1, FLA 1 "
                              "(of them 2 attachment / holster / shell parts, 1 on flare "
                              "programs 12 / 14)\n"),
              std::string::npos)
        << s.lines[0];
    // Shading again with the same scene adds no second line, even though the frame number differs.
    s.shade(10);
    EXPECT_EQ(s.lines.size(), 1u);
}

// Each case spoils one thing in a valid scene and expects the exact message. Order matters to the
// texts: surface 0 draws part 1, so with no images at all the first class reported is 3, not 2.
TEST(ThermalShading, Refusals) {
    struct Case {
        const char* name;
        void (*arrange)(ThermalScene&);
        std::string error;
    };
    const Case cases[] = {
        {"class count", [](ThermalScene& s) { s.classes = {2}; },
         "0038a918: actor 0 draws 2 parts with 1 thermal classes"},
        {"class past five",
         [](ThermalScene& s) {
             s.classes = {2, 5};
         },
         "0038a918: thermal class 5 reads D_0053B360 + 10 past the five handles"},
        {"blank class",
         [](ThermalScene& s) {
             s.classes = {0, 1};
         },
         "0038a918: thermal class 0 binds _THER_BLA_----0"},
        {"gear class unbound", [](ThermalScene& s) { s.images[4].texture.reset(); },
         "0038a918: thermal class 4 binds _THER_FLA_----0"},
        {"no images", [](ThermalScene& s) { s.images.clear(); },
         "0038a918: thermal class 3 binds _THER_HOT_----0"},
        {"GPU draw", [](ThermalScene& s) { s.mesh.surfaces[1].gpu_draw = 2; },
         "0038a918: a surface names GPU draw 2 of the frame's 1"},
        {"part entry", [](ThermalScene& s) { s.mesh.surfaces[1].part_entry = 9; },
         "0038a918: surface 1 names part entry 9 past the mesh's 4 part entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene per case keeps one case's damage out of the next.
        ThermalScene s;
        c.arrange(s);
        EXPECT_EQ(error_of([&] { s.shade(); }), c.error);
    }
}

// The function takes the inverted camera matrix. The camera's x axis is world (0, 1, 0), so a
// becomes (0, -1, 0); its y axis (-1, 0, 0) turns into b = (1, 0, 0). Normal (-1, 0, 0) then gives
// v = 0.5 - 0.5 = 0.
TEST(ThermalShading, ProjectionIsMinusTheCamerasFirstTwoAxes) {
    const ThermalProjection p = thermal_projection(invert_rigid_matrix(kTurnedCamera));
    EXPECT_EQ(p.a[1], -1.0f);
    EXPECT_EQ(p.b[0], 1.0f);
    // A sum of absolute values is zero when every term is zero, so one check covers the four
    // remaining components.
    EXPECT_EQ(std::abs(p.a[0]) + std::abs(p.a[2]) + std::abs(p.b[1]) + std::abs(p.b[2]), 0.0f);
    EXPECT_EQ(p.st(0, -1, 0), (std::array<float, 2>{1.0f, 0.5f}));
    EXPECT_EQ(p.st(-1, 0, 0), (std::array<float, 2>{0.5f, 0.0f}));
}

// The player (actor 0, alpha 100) draws one mesh surface over three
// vertices; NPC 5 (alpha 60) a mesh surface and a GPU-drawn surface.
struct GhostScene {
    // As in the thermal scene, shading points at these members and its lambdas capture this, so
    // the scene must stay where it was built. The ghost slots live inside shading and survive the
    // mesh being replaced.
    TestMesh mesh;
    std::vector<Draw> draws;
    std::vector<ActorDrawRange> ranges;
    VisionModes modes{1, 0};
    std::map<std::uint64_t, VisionDrawState> npcs{{5, VisionDrawState{60, 7, 1}}};
    VisionDrawState player{100, 3, 1};
    std::vector<GhostDrawEntry> entries;
    std::map<std::uint64_t, GhostSurfaceRange> ghost_ranges;
    std::vector<std::string> lines;
    std::shared_ptr<const int> part = std::make_shared<const int>(1);
    // Changing this count between frames stands for a LOD change, because recorded slots then hold
    // a different number of vertices from the current draw.
    std::uint32_t player_vertices = 3;
    ConsoleMatrix camera = gear_test::translation_matrix(1, 2, 3);
    float field_of_view = 0.5f;
    Shading shading;

    GhostScene() {
        shading.modes = &modes;
        shading.draw_ranges = &ranges;
        shading.gpu_draws = &draws;
        shading.world_frame = 60;
        // Camera-relative bones carry a marker that the way back removes.
        shading.camera_relative_matrix = [](const Bone& b, const ConsoleMatrix&, float) {
            Bone out = b;
            out[0] += 1000;
            return out;
        };
        shading.world_matrix_from_camera = [](const Bone& b, const ConsoleMatrix&, float) {
            Bone out = b;
            out[0] -= 1000;
            return out;
        };
        shading.print = [this](std::string_view line) { lines.emplace_back(line); };
    }

    // The frame's mesh: every vertex sits at x = frame.
    void frame(std::uint32_t f) {
        const auto x = static_cast<float>(f);
        mesh = TestMesh{};
        // The second bone sits half a unit further than the first, so a palette entry shows both
        // its frame and its bone: frame 1 gives 1.5 for bone 1.
        draws = {Draw{part, {Bone{x}, Bone{x + 0.5f}}, 0, {}}};
        for (std::uint32_t i = 0; i < player_vertices; ++i) {
            mesh.vertices.push_back(Vertex{x, static_cast<float>(i), 0});
            mesh.indices.push_back(i);
        }
        for (std::uint32_t i = 0; i < 3; ++i) {
            mesh.vertices.push_back(Vertex{x, 10.0f + static_cast<float>(i), 0});
            mesh.indices.push_back(player_vertices + i);
        }
        mesh.part_entries.resize(3);
        // The NPC's second surface names GPU draw 1, the sole entry of draws. Three surfaces exist
        // before shading, so appended ghosts start at surface 3.
        mesh.surfaces = {{0, 0, player_vertices, 0}, {1, player_vertices, 3, 0}, {2, 0, 6, 1}};
        ranges = {ActorDrawRange{0, 0, player_vertices, 0, 1, {0}},
                  ActorDrawRange{5, player_vertices, 3, 1, 2, {0, 1}}};
        // Cleared here so that the checks after a call see that frame's ghosts alone.
        entries.clear();
        ghost_ranges.clear();
        shade_vision_modes(shading, mesh, camera, field_of_view, player, 0x80, npcs, entries,
                           ghost_ranges, f);
    }
};

// Five slots per actor have to fill first. Frame 6 is the first to find stamps 5, 4, 3, 2 and 1
// for ages 0 to 4, and ghosts are listed from oldest to newest.
TEST(NightGhosts, SixthFrameDrawsFiveGhostsPerActor) {
    GhostScene s;
    // At frame 1, ages 1 to 4 miss their stamps for two actors, which is the 8 in the line; the
    // two empty newest slots count as the 2 mismatches.
    for (std::uint32_t f = 1; f <= 5; ++f) s.frame(f);
    // At frame 1 the newest slot's stamp 0 passes its test but holds nothing.
    EXPECT_EQ(s.lines[0],
              "Night ghosts at frame 1 (0038804c, D0 60): 2 actors, 0 ghosts (player RGBAQ.A -, "
              "PTI tag 0x303e4000), 0 surfaces, 0 vertices, 0 copied indices; 0 translucent NPC "
              "ghosts, 8 slots past their stamp, 2 LOD mismatches\n");
    s.frame(6);

    ASSERT_EQ(s.entries.size(), 10u);
    const std::uint8_t player_alphas[] = {10, 20, 30, 40, 50};
    const std::uint8_t npc_alphas[] = {6, 12, 18, 24, 30};
    for (std::size_t g = 0; g < 5; ++g) {
        EXPECT_EQ(s.entries[g],
                  (GhostDrawEntry{3 + static_cast<std::uint32_t>(g), 1, player_alphas[g], 3}));
        // An NPC ghost takes two surfaces, so its first surface moves by two: 8, 10, 12, 14, 16. A
        // player ghost takes one.
        EXPECT_EQ(s.entries[5 + g],
                  (GhostDrawEntry{8 + 2 * static_cast<std::uint32_t>(g), 2, npc_alphas[g], 7}));
    }
    EXPECT_EQ(s.ghost_ranges.at(0), (GhostSurfaceRange{3, 5}));
    EXPECT_EQ(s.ghost_ranges.at(5), (GhostSurfaceRange{8, 10}));
    // The oldest ghost (age 4) shows frame 1, the newest frame 5.
    for (std::uint32_t g = 0; g < 5; ++g) {
        const Surface& ghost = s.mesh.surfaces[3 + g];
        const std::uint32_t first_vertex = s.mesh.indices.at(ghost.first_index);
        EXPECT_NEAR(s.mesh.vertices.at(first_vertex).x, 1.0f + static_cast<float>(g), 1e-5f);
        EXPECT_NEAR(s.mesh.vertices.at(first_vertex + 2).y, 2.0f, 1e-5f);
        const Surface& gpu_ghost = s.mesh.surfaces[9 + 2 * g];
        // Ghost palettes are appended after the frame's own draw, so with one-based numbering the
        // first ghost names draw 2.
        EXPECT_EQ(gpu_ghost.gpu_draw, 2 + g);
        EXPECT_EQ(s.draws.at(gpu_ghost.gpu_draw - 1).bone_palette[1][0],
                  1.5f + static_cast<float>(g));
    }
    EXPECT_EQ(s.lines.back(),
              "Night ghosts at frame 6 (0038804c, D0 60): 2 actors, 10 ghosts (player RGBAQ.A 10 "
              "20 30 40 50, PTI tag 0x303e4000), 15 surfaces, 30 vertices, 30 copied indices; 5 "
              "translucent NPC ghosts, 0 slots past their stamp, 0 LOD mismatches\n");
    EXPECT_EQ(s.shading.counters.frames, 6u);
    EXPECT_EQ(s.shading.counters.first, 1u);
    EXPECT_EQ(s.shading.counters.last, 6u);
    // Frames 1 to 6 show 0, 1, 2, 3, 4 and 5 ghosts per actor, 15 in all, and two actors make 30.
    EXPECT_EQ(s.shading.counters.drawn, 30u);
    EXPECT_EQ(night_ghost_report(s.shading.counters),
              "Night ghosts (0038804c, 0053b350 set): 6 frames (1..6), 30 ghosts drawn\n");
}

TEST(NightGhosts, ALodChangeShowsNoneUntilTheSlotsRefill) {
    GhostScene s;
    for (std::uint32_t f = 1; f <= 6; ++f) s.frame(f);
    s.player_vertices = 4;
    const auto player_ghosts = [&] {
        return s.ghost_ranges.contains(0) ? s.ghost_ranges.at(0).count : 0u;
    };
    s.frame(7);
    EXPECT_EQ(player_ghosts(), 0u);
    EXPECT_NE(s.lines.back().find("5 LOD mismatches"), std::string::npos) << s.lines.back();
    std::vector<std::uint32_t> counts;
    for (std::uint32_t f = 8; f <= 12; ++f) {
        s.frame(f);
        counts.push_back(player_ghosts());
    }
    // Frame 7 already recorded a four-vertex slot, so frame 8 shows one ghost and each further
    // frame replaces one more of the old three-vertex slots.
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
}

TEST(NightGhosts, AGapInTheFramesLeavesTheSlotsPastTheirStampUntilOverwritten) {
    GhostScene s;
    for (std::uint32_t f = 1; f <= 6; ++f) s.frame(f);
    // Frame 8 wants stamps 7 to 3 but the slots hold 6 to 2, so all five miss for both actors. At
    // frame 9 the slot written at frame 8 is the one match.
    s.frame(8);  // frame 7 not drawn
    EXPECT_TRUE(s.ghost_ranges.empty());
    EXPECT_NE(s.lines.back().find(" 10 slots past their stamp"), std::string::npos)
        << s.lines.back();
    s.frame(9);
    EXPECT_EQ(s.ghost_ranges.at(0).count, 1u);
}

TEST(NightGhosts, AnNpcWithoutADrawStateNeitherGetsNorRecordsGhosts) {
    GhostScene s;
    // The NPC still has its draw range in the mesh; only its entry in the state map is gone.
    s.npcs.clear();
    for (std::uint32_t f = 1; f <= 6; ++f) s.frame(f);
    EXPECT_FALSE(s.ghost_ranges.contains(5));
    EXPECT_FALSE(s.shading.ghosts.contains(5));
    EXPECT_EQ(s.ghost_ranges.at(0).count, 5u);
}

TEST(NightGhosts, AFieldOfViewChangeRescalesTheGhosts) {
    GhostScene s;
    // With an identity camera the rescale shows directly in world x. A vertex recorded at x = 1
    // under 0.4 appears near 2.435 under 0.8, while its y stays 1.
    s.camera = kConsoleIdentity;
    s.field_of_view = 0.4f;
    s.frame(1);
    s.field_of_view = 0.8f;
    s.frame(2);
    const float scale = std::tan(0.8f) / std::tan(0.4f);
    const Surface& ghost = s.mesh.surfaces.at(3);
    const Vertex& v = s.mesh.vertices.at(s.mesh.indices.at(ghost.first_index) + 1);
    EXPECT_NEAR(v.x, 1.0f * scale, 1e-5f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
}

TEST(NightGhosts, AlphaStampAndTagRules) {
    struct Case {
        std::uint32_t age, alpha;
        std::uint32_t ghost;
    };
    // The results fit alpha * (5 - age) / 10 rounded down: 128 at age 4 gives 12.8, hence 12, and
    // 255 at age 2 gives 76.5, hence 76.
    for (const Case c : {Case{0, 128, 64}, Case{4, 128, 12}, Case{2, 255, 76}, Case{1, 0, 0}}) {
        EXPECT_EQ(ghost_alpha(c.age, c.alpha), c.ghost) << c.age << " " << c.alpha;
    }
    // Arguments are stamp, frame and age; a slot is current when its stamp equals frame - 1 - age,
    // as in 10 - 1 - 4 = 5.
    EXPECT_TRUE(ghost_slot_fresh(9, 10, 0));
    EXPECT_FALSE(ghost_slot_fresh(8, 10, 0));
    EXPECT_TRUE(ghost_slot_fresh(5, 10, 4));
    EXPECT_FALSE(ghost_slot_fresh(0, 2, 4));  // wraps: never current near frame 0
    EXPECT_EQ(ghost_tag_word(0x80), 0x303e4000u);
    EXPECT_EQ(ghost_tag_word(0x7f), 0x302e4000u);
    std::array<std::uint32_t, 5> stamps{5, 4, 3, 2, 1};
    // The new stamp enters at the front and the oldest falls off the end, which keeps index equal
    // to age.
    push_ghost_stamp(stamps, 6);
    EXPECT_EQ(stamps, (std::array<std::uint32_t, 5>{6, 5, 4, 3, 2}));
}

}  // namespace
}  // namespace tovik::vision_test
