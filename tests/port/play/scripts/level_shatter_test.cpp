// game::Shatter as the level set-up installs it on the script world: the
// shatter runs over the level's population records, and a part the level
// lacks stops it with a sentence naming that part; the world steps release
// spent panes, and a box breaks across its thinnest side.

#include "level_shatter.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "actor_world.h"
#include "error_text.h"
#include "level_load.h"
#include "level_textures.h"
#include "particle_renderer.h"
#include "play_particle_state.h"
#include "population.h"
#include "render_test_meshes.h"
#include "simulation_script_world.h"
#include "solo_actor_simulation.h"

namespace level_shatter_test {
namespace {

using tovik::play::LevelShatter;
using tovik::play::SimulationScriptWorld;
using tovik::test::error_of;
using Position = tovik::MissionScriptWorld::Position;

constexpr std::uint32_t kWindow = 0x00030007, kMarker = 0x00030008;

// A level of two placed objects (a window with its model, a marker without
// one) and no particle world.
struct ShatterLevel {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    std::ostringstream out;
    SimulationScriptWorld world{actors.actor(player), *actors.random_state(), out};
    tovik::Population population;
    std::unique_ptr<LevelShatter> shatter;

    ShatterLevel() {
        tovik::PopulationObject window;
        window.kind = 5;
        window.id = kWindow;
        window.model = "window.wxm";
        window.label = "OfficeWindow";
        tovik::PopulationObject marker = window;
        marker.id = kMarker;
        marker.model = "no_wxm";
        population.objects = {window, marker};
        world.frame = 12;
        shatter = tovik::play::install_level_shatter(
            {world, population, nullptr, nullptr, false, nullptr, nullptr, nullptr, nullptr, nullptr, out});
    }
    bool shatter_at(std::uint32_t glass) {
        return world.shatter(glass, Position{1, 2, 3, 1}, 0, true);
    }
};

TEST(LevelShatter, TheScriptWorldsShatterRunsOverTheLevelsRecords) {
    struct Case {
        const char* name;
        std::uint32_t glass;
        std::string line;   // the line written, when the shatter runs
        std::string error;  // the error, when it stops
    };
    const Case cases[] = {
        {"a record without a model shatters into nothing", kMarker,
         "game::Shatter(196616) at frame 12: no model (no_wxm), nothing (00230e30 -> 00231d70)\n",
         ""},
        {"a record with a model needs the level's object positions for its model entry", kWindow, "",
         "game::Shatter (00230e38): the model of GOB 196615 is not loaded (needs the population "
         "objects)"},
        {"an ID that is no population record", 5, "",
         "game::Shatter (00230de0): object 5 is not a population GOB (its +49 / +64 are not "
         "hosted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShatterLevel level;
        if (c.error.empty()) {
            EXPECT_TRUE(level.shatter_at(c.glass));
            EXPECT_EQ(level.out.str(), c.line);
        } else {
            EXPECT_EQ(error_of([&] { level.shatter_at(c.glass); }), c.error);
        }
        EXPECT_TRUE(level.shatter->instances.empty());
    }
}

TEST(LevelShatter, TheHandlerGoesWithTheLevelsShatter) {
    ShatterLevel level;
    level.shatter.reset();
    EXPECT_FALSE(level.shatter_at(kMarker)) << "no handler serves the native any more";
    EXPECT_EQ(level.out.str(), "");
}

// The pane a bounds placement breaks: the plane through the middle of the
// model's box across its thinnest side, facing the script's point.
TEST(LevelShatter, ABoundsPlacementBreaksThePlaneAcrossTheBoxsThinnestSide) {
    using tovik::particle::Quad;
    using tovik::particle::QuadMatrix;
    const QuadMatrix turned_at{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    struct Case {
        const char* name;
        tovik::WxmBounds box;
        Quad point;
        std::int32_t texture;
        std::array<Quad, 4> corners;
        Quad facing_from;  // quad.a
    };
    const Case cases[] = {
        {"upright, thin across y: the corners span x and z at the middle y",
         {{-1, -0.1f, 0, 1}, {1, 0.1f, 2, 1}, true}, {5, 0, 8, 1}, 7,
         {{{-1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 2, 1}, {-1, 0, 2, 1}}}, {5, 0, 8, 1}},
        {"thin across x: the corners span y and z",
         {{2, -3, -1, 1}, {2.5f, 3, 1, 1}, true}, {9, 9, 9, 1}, -1,
         {{{2.25f, -3, -1, 1}, {2.25f, 3, -1, 1}, {2.25f, 3, 1, 1}, {2.25f, -3, 1, 1}}}, {9, 9, 9, 1}},
        {"a point at the centre faces along the pose's thin side",
         {{-1, -0.1f, 0, 1}, {1, 0.1f, 2, 1}, true}, {5, 6, 8, 1}, -1,
         {{{-1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 2, 1}, {-1, 0, 2, 1}}}, {4, 6, 8, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quad centre{5, 6, 8, 1};
        const tovik::particle::ShatterQuad quad =
            tovik::play::bounds_shatter_quad(c.box, turned_at, centre, c.point, c.texture);
        EXPECT_EQ(quad.corners_by_matrix, 1);
        EXPECT_EQ(quad.matrix, turned_at);
        EXPECT_EQ(quad.corners, c.corners);
        EXPECT_EQ(quad.b, centre);
        EXPECT_EQ(quad.a, c.facing_from);
        EXPECT_EQ(quad.slot_given, c.texture >= 0 ? 1 : 0);
        EXPECT_EQ(quad.slot, c.texture);
    }
}

// Spent panes leave the world step by step: each released asset writes its
// line, loses its record and leaves the list, two in a row in one step.
TEST(LevelShatter, ReleasedPanesLeaveInTheSameStep) {
    ShatterLevel level;
    tovik::play::PlayParticleState particles({});
    level.shatter->particles = &particles;
    for (const std::uint32_t asset : {0x00e70001u, 0x00e70002u}) {
        tovik::ParticleObject& pane = level.shatter->instances.emplace_back(-1, asset);
        pane.released = true;
        level.shatter->assets[asset] = {asset, kWindow, {}};
    }
    std::ostringstream out;
    tovik::play::step_level_shatter(*level.shatter, 1.0f / 60.0f, 40, out);
    EXPECT_EQ(out.str(),
              "Shatter asset 0xe70001 (glass 196615) released at frame 40 (00394648: 0040c9a0, 003cb230)\n"
              "Shatter asset 0xe70002 (glass 196615) released at frame 40 (00394648: 0040c9a0, 003cb230)\n");
    EXPECT_TRUE(level.shatter->instances.empty());
    EXPECT_TRUE(level.shatter->assets.empty());
    EXPECT_EQ(level.shatter->released, 2u);
    EXPECT_EQ(particles.world.frame, 40u) << "the particle world takes the step's frame first";
    EXPECT_TRUE(tovik::play::draw_level_shatter(*level.shatter).empty());
}

// A level scene holding two objects' triangles: record 0 one triangle
// beside the pane, record 1 the pane's two, the second naming a texture
// the level did not bind and a vertex past the scene's; its placement at
// the load stands it at (10, 0, 0) turned a quarter about z.
struct PaneScene {
    tovik::play::LevelContainers containers;
    tovik::play::LevelTextures textures;
    PaneScene() {
        tovik::WxmModel& scene = containers.scene;
        const auto vertex = [](float x, float y, float z, float u, float v) {
            tovik::WxmVertex w;
            w.x = x;
            w.y = y;
            w.z = z;
            w.u = u;
            w.v = v;
            w.red = w.green = w.blue = 0.5f;
            w.alpha = 1.0f;
            return w;
        };
        // Model (1, 0, 0) at the load stands at (10, 1, 0).
        scene.vertices = {vertex(0, 0, 0, 0, 0), vertex(1, 0, 0, 0, 0), vertex(0, 0, 1, 0, 0),
                          vertex(10, 1, 0, 0.25f, 0.5f), vertex(10, -1, 0, 0.75f, 0.5f), vertex(10, 1, 2, 0.25f, 0)};
        scene.indices = {0, 1, 2, 3, 4, 5, 3, 5, 9};
        scene.materials.resize(2);
        scene.materials[0].texture = 0;
        scene.materials[1].texture = 7;  // past the decoded textures: none
        scene.meshes = {{0, 0, 3, 0}, {0, 3, 3, 0}, {1, 6, 3, 0}};
        containers.objects.resize(3);
        containers.objects[0] = {true, 0, 1};
        containers.objects[1] = {true, 1, 2};
        containers.object_placements = {std::nullopt, tovik::play::ObjectPlacement{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1},
                                        std::nullopt};
        textures.decoded.resize(1);
        textures.decoded[0].width = 1;
    }
};

// The pane's triangles are the scene's of its record, with its material's
// texture; a pose other than the load's moves them through the model's own
// space.
TEST(LevelShatter, APanesTrianglesAreItsRecordsInTheScene) {
    using tovik::particle::QuadMatrix;
    PaneScene p;
    const QuadMatrix at_load{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
    const QuadMatrix moved{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}};
    const QuadMatrix flat{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
    const std::vector<tovik::play::PaneTriangle> still = tovik::play::pane_triangles(p.containers, &p.textures, 1, at_load);
    ASSERT_EQ(still.size(), 1u) << "the triangle naming a vertex past the scene is left out";
    EXPECT_EQ(still[0].texture, &p.textures.decoded[0]);
    EXPECT_EQ(still[0].corners[1].position, (std::array<float, 3>{10, -1, 0}));
    EXPECT_EQ(still[0].corners[1].u, 0.75f);
    EXPECT_EQ(still[0].corners[1].colour, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
    // Its model point (1, 0, 0) at the load is (10, 1, 0); unturned and 5 up
    // it stands at (1, 0, 5).
    const std::vector<tovik::play::PaneTriangle> lifted = tovik::play::pane_triangles(p.containers, &p.textures, 1, moved);
    ASSERT_EQ(lifted.size(), 1u);
    EXPECT_NEAR(lifted[0].corners[0].position[0], 1.0f, 1e-6f);
    EXPECT_NEAR(lifted[0].corners[0].position[1], 0.0f, 1e-6f);
    EXPECT_NEAR(lifted[0].corners[0].position[2], 5.0f, 1e-6f);
    EXPECT_NEAR(lifted[0].corners[2].position[2], 7.0f, 1e-6f);
    // Without textures, none; a record the scene has no placement for stays
    // where the scene holds it; one that is not loaded, or none, has nothing.
    EXPECT_EQ(tovik::play::pane_triangles(p.containers, nullptr, 1, at_load)[0].texture, nullptr);
    const auto beside = tovik::play::pane_triangles(p.containers, &p.textures, 0, moved);
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].corners[1].position, (std::array<float, 3>{1, 0, 0}));
    EXPECT_TRUE(tovik::play::pane_triangles(p.containers, &p.textures, 2, at_load).empty());
    EXPECT_TRUE(tovik::play::pane_triangles(p.containers, &p.textures, 3, at_load).empty());
    // A load placement that flattens its model gives no way back to it.
    p.containers.object_placements[1] = tovik::play::ObjectPlacement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(tovik::play::pane_triangles(p.containers, &p.textures, 1, moved).empty());
    EXPECT_EQ(tovik::play::pane_triangles(p.containers, &p.textures, 1, flat).size(), 1u) << "nothing to move";
}

// Before the frame's shard draws the particle renderer takes the pictures:
// a slot the world asked for gets the picture its break made (white without
// one), a slot it released loses its texture, and the lists are emptied.
TEST(LevelShatter, TheRendererTakesEachAskedSlotsPictureAndLetsReleasedOnesGo) {
    ShatterLevel level;
    tovik::play::PlayParticleState particles({});
    level.shatter->particles = &particles;
    const tovik::Mesh mesh = tovik::test::strip_mesh(1, 1);
    const tovik::SceneCollisionGeometry collision;
    const std::vector<tovik::Texture> textures;
    std::shared_ptr<tovik::gfx::RecordingDevice> device;
    const std::unique_ptr<tovik::SceneRenderer> scene = tovik::test::recording_scene(64, 64, mesh, collision, textures, device);
    tovik::ParticleRenderer renderer(*scene);
    tovik::Texture picture;
    picture.width = 8;
    picture.height = 8;
    picture.rgba.assign(8 * 8 * 4, 200);
    level.shatter->new_pictures = {{0x40000001, picture}, {0x40000002, std::nullopt}};
    particles.world.requested_slots = {0x40000001, 0x40000002};
    tovik::play::hand_shatter_pictures(*level.shatter, renderer);
    const auto width = [&](std::int32_t slot) {
        tovik::gfx::Texture* made = renderer.texture_for_handle(slot, level.shatter->pictures.count(slot) != 0
                                                                          ? &level.shatter->pictures.at(slot)
                                                                          : nullptr);
        return made != nullptr ? made->desc().width : 0u;
    };
    EXPECT_TRUE(renderer.has_handle_texture(0x40000001));
    EXPECT_TRUE(renderer.has_handle_texture(0x40000002));
    EXPECT_EQ(level.shatter->pictures.size(), 1u);
    EXPECT_EQ(width(0x40000001), 8u);
    EXPECT_EQ(width(0x40000002), 1u) << "the renderer's white pixel";
    EXPECT_TRUE(level.shatter->new_pictures.empty());
    EXPECT_TRUE(particles.world.requested_slots.empty());
    particles.world.released_slots = {0x40000001};
    tovik::play::hand_shatter_pictures(*level.shatter, renderer);
    EXPECT_FALSE(renderer.has_handle_texture(0x40000001));
    EXPECT_TRUE(level.shatter->pictures.empty());
    EXPECT_TRUE(particles.world.released_slots.empty());
}

}  // namespace
}  // namespace level_shatter_test
