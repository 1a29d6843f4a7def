#include "level_mission_effects.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "iso_fixture.h"
#include "level_disc_fixture.h"
#include "material_table.h"
#include "par_text_fixture.h"
#include "play_options.h"
#include "tdx_fixture.h"
#include "simulation_script_world.h"
#include "solo_los_world.h"
#include "temp_dir.h"

namespace level_mission_effects_test {
namespace {

using tovik::Population;
using tovik::PopulationEventObject;
using tovik::PopulationPlayer;
using tovik::test::error_of;
namespace fixture = tovik::level_disc_fixture;
using Members = fixture::Members;

PopulationPlayer emitter(std::uint32_t id, std::string asset) {
    PopulationPlayer record;
    record.id = id;
    record.model = std::move(asset);
    record.position = {1, 2, 3};
    record.basis = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    return record;
}

PopulationEventObject still_event(std::uint32_t id, std::uint32_t kind, std::string asset) {
    PopulationEventObject o;
    o.id = id;
    o.kind = kind;
    o.label_b = std::move(asset);
    o.position_track = {10, 0.0f, {0.0f, 1, 1, 0, 0, 0, 0, 0, 0, 0}};
    for (tovik::PopulationTrack& r : o.rotation_tracks) r = {4, 0.0f, {0, 0, 0, 0}};
    o.switch_track = {2, 0.0f, {}};
    return o;
}

// COMMON/PAR.HOG and SPECFX.HOG on a disc, an actor world with its player.
struct Effects {
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    tovik::play::PlayOptions options;
    Population population;
    std::ostringstream out;

    explicit Effects(Members par = fixture::particle_members(),
                     Members specfx = fixture::specfx_members()) {
        open = std::make_unique<tovik::disc_test::OpenImage>(tovik::disc_test::make_iso(
            dir.path(), "effects",
            {{"GAMEDATA/COMMON/PAR.HOG", tovik::disc_test::make_hog(par)},
             {"GAMEDATA/COMMON/SPECFX.HOG", tovik::disc_test::make_hog(specfx)}}));
    }
    tovik::play::MissionEffectInputs inputs() { return {open->image, options, population, actors}; }
};

// The PLR emitters resolve in PAR.HOG by name, whatever the case; one that
// does not is counted, not refused, and every placement keeps its record's
// rotation and position.
// Each world step advances the actor world's water effects by its dt and
// prints the starts and stops the water sink recorded, in order, emptying
// the record into the level's total; a step with nothing recorded prints
// nothing and still advances them.
TEST(LevelMissionEffects, EachStepAdvancesTheWaterAndPrintsWhatTheSinkRecorded) {
    tovik::ActorWorld world = tovik::test::empty_world();
    tovik::SoloWaterSink quiet;
    world.water_effects().start_at(1.0f, 0.0f, {0, 0, 0, 1}, quiet);
    ASSERT_NE(world.water_effects().slot(0), nullptr);
    const float before = world.water_effects().slot(0)->splash_timer;
    ASSERT_GT(before, 0.05f);
    using Request = tovik::WaterEffectRequest;
    std::vector<Request> records = {{Request::kStart, 3, 0x100001, {1, 2, 3, 1}, 0},
                                    {Request::kStop, 3, 0x100001, {}, 0},
                                    {Request::kStart, 19, 0xffffffff, {}, 0}};
    std::uint64_t total = 2;
    std::ostringstream out;
    tovik::play::step_level_water(world, records, total, 0.01f, 12, out);
    EXPECT_EQ(out.str(),
              "Water effect start (001ca0e0) at frame 12: slot 3, actor 1048577 (003c9420 to "
              "004ffb50: recorded)\n"
              "Water effect stop (001ca210) at frame 12: slot 3, actor 1048577 (003c9420 to "
              "004ffb50: recorded)\n"
              "Water effect start (001ca0e0) at frame 12: slot 19, actor -1 (003c9420 to "
              "004ffb50: recorded)\n");
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(total, 5u);
    EXPECT_FLOAT_EQ(world.water_effects().slot(0)->splash_timer, before - 0.01f);

    std::ostringstream next;
    tovik::play::step_level_water(world, records, total, 0.01f, 13, next);
    EXPECT_EQ(next.str(), "");
    EXPECT_EQ(total, 5u);
    EXPECT_FLOAT_EQ(world.water_effects().slot(0)->splash_timer, before - 0.02f);
    EXPECT_EQ(error_of([&] { tovik::play::step_level_water(world, records, total, -1.0f, 14, next); }),
              "Water effect update requires finite nonnegative time");
}

TEST(LevelMissionEffects, PlrEmittersResolveInParHogAndUnresolvedOnesAreCounted) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Effects level;
    level.population.players = {emitter(0x00050001, "Player_Model"),
                                emitter(0x00050002, "nothing_here")};
    const auto effects = tovik::play::set_up_mission_particle_state(level.inputs(), level.out);
    EXPECT_EQ(level.out.str(),
              "PLR particle placements (001c1ce0 / 001c59d0): 2 assets (004daa10), 1 unresolved; "
              "zone members (00173d60), present by the zone tracker, updated by the traversal "
              "(00133420: +2d, +2c, not +2e) and drawn with --textured (0013e250 list 5120)\n");
    const auto& plr = effects->particles->plr;
    ASSERT_EQ(plr.size(), 2u);
    EXPECT_EQ(plr[0].id, 0x00050001u);
    EXPECT_EQ(plr[0].asset.effect, 0);
    EXPECT_EQ(plr[0].asset.object_id, 0x00050001u);
    EXPECT_EQ(plr[1].asset.effect, -1);
    const tovik::particle::QuadMatrix placed{
        {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    EXPECT_EQ(plr[0].matrix, placed);
    // No effect table without --weapon-models.
    EXPECT_FALSE(effects->effect_table);
    EXPECT_EQ(effects->water, nullptr);
}

// With --weapon-models the effect table comes from SPECFX.HOG: the wound
// IDs, the water sink made the actor world's, the noise and flare handles.
TEST(LevelMissionEffects, TheEffectTableGivesWoundsWaterAndVisionNoise) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Effects level;
    level.options.weapon_models = true;
    auto effects = tovik::play::set_up_mission_particle_state(level.inputs(), level.out);
    const std::string text = level.out.str();
    const std::string table =
        "Effect table (00236ff0): 11 of 26 PAR entries resolved, 15 SPECFX.HOG textures; muzzle "
        "effects (00236a20) hosted (Checkpoint 131b)\n"
        "Wound effect ids (004933d0): 1 0 2 3 0 (exit, entry, code 0xc, code 0x10, unused; "
        "00188140 -> 00232180)\n"
        "Water effects (002b2a40): splash texture FROTH_01.TDX handle 14, ripple texture "
        "A_RIPPLE1.TDX handle 13, 1 frames; world manager +e4 (002b3070 at world setup)\n"
        "Vision noise (00260a50): A_NOISE1.TDX handle 7, 16 x 16, 1 frames; flare handles 1 4 2 "
        "6 3 5 5 3 3 (the GOB glow 0025f270 reads the first, entry 0x1b)\n";
    EXPECT_NE(text.find(table), std::string::npos) << text;
    EXPECT_TRUE(effects->effect_table);
    ASSERT_NE(effects->water, nullptr);
    EXPECT_EQ(effects->water->textures.ripple_id, 13);
    EXPECT_EQ(effects->water->textures.splash_id, 14);
    ASSERT_TRUE(effects->vision);
    EXPECT_EQ(effects->vision->noise, 7);
    // The texture loader appends each name it is asked for, any case, even
    // one asked for before; a name SPECFX.HOG lacks is -1.
    const std::int32_t first = tovik::play::effect_texture_index(*effects, "flare0.tdx");
    EXPECT_EQ(first, 15);
    EXPECT_EQ(tovik::play::effect_texture_index(*effects, "FLARE0.TDX"), 16);
    EXPECT_EQ(tovik::play::effect_texture_index(*effects, "missing.tdx"), -1);
    // The sink's handlers: a water request is kept for the frame, a splash
    // spawns its table entry where the water was struck and counts what it
    // made; an entry without an asset spawns nothing.
    tovik::WaterEffectRequest request{};
    effects->water->effect_handler(request);
    EXPECT_EQ(effects->water_requests.size(), 1u);
    effects->water->particle_handler(0, {1, 2, 3, 1}, {0, 0, 0, 1});
    EXPECT_EQ(effects->spawned_components, 1u);
    effects->water->particle_handler(14, {1, 2, 3, 1}, {0, 0, 0, 1});
    EXPECT_EQ(effects->spawned_components, 1u);
    effects.reset();
}

// What the effect table derives refuses to go on: a wound effect whose PAR
// asset is missing, a ripple or noise texture without a TDX header (35
// bytes: one short of the header's last field).
TEST(LevelMissionEffects, MissingWoundEffectsAndHeaderlessTexturesStopTheSetup) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    struct Case {
        const char* name;
        bool drop_wound;
        const char* short_member;
        std::string error;
    };
    const Case cases[] = {
        {"no exit wound", true, nullptr,
         "Wound effect id 0 (004933d0) is -1 after 001368d0: 00391300's later call at 0022a308 "
         "(0022a220) would fill it and is not hosted"},
        {"a 35-byte ripple", false, "A_RIPPLE1.TDX", "002b2a40: A_RIPPLE1.TDX has no TDX header"},
        {"a 35-byte noise", false, "A_NOISE1.TDX", "00260a50: A_NOISE1.TDX has no TDX header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Members par = fixture::particle_members();
        if (c.drop_wound)
            std::erase_if(par, [](const auto& m) { return m.first == "BULFX_BLOODEXIT.PAR"; });
        Members specfx = fixture::specfx_members();
        if (c.short_member != nullptr) {
            for (auto& [name, bytes] : specfx)
                if (name == c.short_member) bytes.resize(35);
        }
        Effects level(par, specfx);
        level.options.weapon_models = true;
        EXPECT_EQ(error_of([&] {
                      tovik::play::set_up_mission_particle_state(level.inputs(), level.out);
                  }),
                  c.error);
    }
}

// The NIE kind-2 assets join the particle state, the empty material table is
// initialised once, the NI event world is built with the objects, and the
// members that wait for the combat session name it.
TEST(LevelMissionEffects, TheNiEventWorldIsBuiltWithItsParticleAssets) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Effects level;
    level.population.event_objects = {still_event(0x000c0001, 2, "beam"),
                                      still_event(0x000c0002, 2, "gone"),
                                      still_event(0x000c0003, 0, "")};
    tovik::MaterialPropertyTable materials;
    auto inputs = level.inputs();
    inputs.materials = &materials;
    const auto effects = tovik::play::set_up_mission_particle_state(inputs, level.out);
    tovik::play::set_up_mission_ni_event_world(*effects, inputs, level.out);
    const std::string text = level.out.str();
    EXPECT_NE(text.find("Material effects (004089f0): the empty table initialised (00409020: row "
                        "0 DEFAULT)\n"
                        "Particle assets: 2 NIE kind-2 (004daa10), 1 PAR definitions loaded "
                        "(00397b20 / 003a58e0), 1 unresolved\n"
                        "NI event objects: 3 (NIL: 0, NIE: 3), "),
              std::string::npos)
        << text;
    EXPECT_TRUE(materials.defaults_installed());
    ASSERT_NE(effects->ni_world, nullptr);
    EXPECT_TRUE(effects->ni_world->contains(0x000c0001));
    EXPECT_EQ(effects->particles->world.definition_count(), 1u);
    EXPECT_EQ(effects->particles->nie_assets.at(0x000c0002).effect, -1);

    const tovik::NiEventWorldHost& host = effects->host;
    EXPECT_EQ(error_of([&] { host.blast({}); }),
              "00239960: the blast 0021a200 is not hosted without --combat");
    EXPECT_EQ(error_of([&] { host.model_bounds(0x000c0001); }),
              "0023a250: NIE 786433 has no loaded model asset (0023c3c0)");
    EXPECT_EQ(host.camera_player_slot(1), std::nullopt);
    EXPECT_TRUE(host.camera_player_slot(0).has_value());
    EXPECT_TRUE(host.default_authority);
    EXPECT_FALSE(host.networked);
    // The sound manager comes later: the event objects' sound refuses until then.
    EXPECT_EQ(error_of([&] { host.sound_manager({}); }),
              "00239780: the sound manager 004ffb50 is not hosted");
}

// An event camera's look for the player is answered by the level's
// collision: over an empty field nothing blocks it; a level without a
// collision world sees nobody and says so once, and neither ends the level.
TEST(LevelMissionEffects, TheEventCamerasLineOfSightIsTheLevelsCollision) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Effects level;
    const tovik::NpcLosWorld los = tovik::solo_los_world(level.actors.collision_world());
    tovik::NiLineOfSightQuery query;
    query.start = {0, 2, 1, 1};
    query.direction = {0, 8, 0, 0};
    query.actor = level.player;
    struct Case {
        const char* name;
        const tovik::NpcLosWorld* los;
        bool blocked;
        const char* log;
    };
    const Case cases[] = {
        {"the level's collision", &los, false, ""},
        {"no collision world", nullptr, true,
         "NI event camera (0017e1b0): no collision world for its line of sight; it sees nobody\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        auto inputs = level.inputs();
        inputs.los = c.los;
        tovik::NiEventWorldHost host;
        tovik::play::fill_ni_event_host(host, inputs, out);
        ASSERT_TRUE(host.line_of_sight);
        EXPECT_EQ(host.line_of_sight(query), c.blocked);
        EXPECT_EQ(host.line_of_sight(query), c.blocked);
        EXPECT_EQ(out.str(), c.log);
    }
}

// The scripts' NI event natives: Enable/Disable print what they switched,
// a camera action on an object that is no camera is still served, and the
// handlers go with the effects.
TEST(LevelMissionEffects, TheScriptsSwitchEventObjectsThroughTheNiEventWorld) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    Effects level;
    level.population.event_objects = {still_event(0x000c0003, 0, "")};
    level.population.players = {emitter(0x000b0001, "beam")};
    tovik::MaterialPropertyTable materials;
    tovik::play::SimulationScriptWorld world(level.actors.actor(level.player),
                                             *level.actors.random_state(), level.out);
    auto inputs = level.inputs();
    inputs.materials = &materials;
    inputs.script_world = &world;
    auto effects = tovik::play::set_up_mission_particle_state(inputs, level.out);
    tovik::play::set_up_mission_ni_event_world(*effects, inputs, level.out);
    level.out.str("");
    EXPECT_TRUE(world.set_event_object_enabled(0x000c0003, false));
    EXPECT_TRUE(world.set_event_object_enabled(0x000c0003, true));
    EXPECT_EQ(level.out.str(),
              "NIE 786435 disabled (002378a0 -> 0023bdc0: +2c = 0 on it and its NIE children), "
              "kind 0\n"
              "NIE 786435 enabled (002378d0 -> 0023be50: +2c = 1 on it and its NIE children), "
              "kind 0\n");
    EXPECT_TRUE(world.set_event_camera(0x000c0003, false));
    // The PLR placement's natives come with the NI event world.
    EXPECT_TRUE(world.set_particle_object_enabled(0x000b0001, false));
    EXPECT_FALSE(effects->particles->plr.at(0).asset.enabled);
    effects.reset();
    EXPECT_FALSE(world.set_event_object_enabled(0x000c0003, true));
    EXPECT_FALSE(world.set_event_camera(0x000c0003, false));
    EXPECT_FALSE(world.set_particle_object_enabled(0x000b0001, true));
}

}  // namespace
}  // namespace level_mission_effects_test

