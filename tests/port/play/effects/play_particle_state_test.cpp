/*
 * Drives the particle state of a level through its free functions and checks the tables, counters,
 * log text and error text they leave behind. The tests of that state build a fresh State each,
 * whose world knows definition 0 (11 particles) and definition 1 (77 particles). Effects started
 * through it become instances filed by handle. Smoke and weather fields own such instances, so
 * replacing a field must release them too. The remaining checks cover lookups fed by name sets and
 * by script engine cells.
 */
#include "play_particle_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>

#include "error_text.h"
#include "script_context.h"
#include "script_engine_tables.h"
#include "script_test_host.h"

namespace play_particle_state_test {

using namespace tovik;
using namespace tovik::play;
using particle::QuadMatrix;
using test::error_of;

// Only the particle count differs between callers, so a count seen in a log line tells which
// definition was used.
particle::ParticleDefinition short_definition(std::int32_t count) {
    namespace f = particle::par_field;
    particle::ParticleDefinition d;
    d.put<std::uint8_t>(f::kEmitterType, 1);
    d.put<std::int32_t>(f::kRepeatCount, 1);
    d.put<std::int32_t>(f::kCount, count);
    d.put<float>(f::kType1Lifetime, 50.0f);
    d.put<std::uint32_t>(f::kType1Integer, 2);
    return d;
}

// The state holds the addresses of fog and rain, so both must be declared before it and a State
// must not be copied: a copy would still point at the first one's definitions. Table type 21 leads
// to definition 0 and type 23 to definition 1.
struct State {
    particle::ParticleDefinition fog = short_definition(11);
    particle::ParticleDefinition rain = short_definition(77);
    PlayParticleState state{{&fog, &rain}};
    State() {
        state.table[21] = {0, true};
        state.table[23] = {1, true};
    }
};

const QuadMatrix kAt{particle::Quad{1, 0, 0, 0}, particle::Quad{0, 1, 0, 0},
                     particle::Quad{0, 0, 1, 0}, particle::Quad{1, 2, 3, 1}};

TEST(PlayParticleState, HandlesStartAtOneAndAreNeverReused) {
    State s;
    // Smoke and weather count separately: after two smoke starts the first weather handle is still
    // 1.
    EXPECT_EQ(start_smoke_node_effect(s.state, 0, kAt), 1u);
    EXPECT_EQ(start_smoke_node_effect(s.state, 0, kAt), 2u);
    EXPECT_EQ(start_weather_effect(s.state, 1, kAt), 1u);
    EXPECT_EQ(s.state.smoke_nodes.started, 2u);
    EXPECT_EQ(s.state.weather_instances.started, 1u);
    // The world's own error, and no handle taken.
    EXPECT_EQ(error_of([&] { start_smoke_node_effect(s.state, 5, kAt); }),
              error_of([&] { s.state.world.definition(5); }));
    // Two starts used handles 1 and 2; the refused start for definition 5 must leave 3 as the next
    // one.
    EXPECT_EQ(s.state.smoke_nodes.next, 3u);
}

// The world step's particle runtime objects: the particle world takes the
// frame, each PLR placement's live asset moves on at its place (its age and
// its instance's time grow by the step), and one without an instance or
// released stays as it is.
TEST(PlayParticleState, TheRuntimeObjectsMoveOnEachStep) {
    State s;
    s.state.plr.push_back({12, "lamp", tovik::ParticleObject(0, 12), kAt, 0.0f});
    s.state.plr.push_back({13, "off", tovik::ParticleObject(0, 13), kAt, 0.0f});
    // Only the first placement is presented, so the second has no instance and must keep age 0
    // through the steps.
    s.state.plr[0].asset.present_on(s.state.world, &kAt);
    // The steps pass frames 40, 41 and 42, so the world ends on 42, and 3 steps of 0.5 give an age
    // of 1.5.
    for (int step = 0; step < 3; ++step) step_level_particle_objects(s.state, 0.5f, 40 + step);
    EXPECT_EQ(s.state.world.frame, 42u);
    EXPECT_FLOAT_EQ(s.state.plr[0].asset.age, 1.5f);
    ASSERT_TRUE(s.state.plr[0].asset.instance);
    EXPECT_FLOAT_EQ(s.state.plr[0].asset.instance->time, 1.5f);
    EXPECT_FLOAT_EQ(s.state.plr[1].asset.age, 0.0f);
    EXPECT_FALSE(s.state.plr[1].asset.instance);
}

TEST(PlayParticleState, OneAtmosphereAtATime) {
    State s;
    std::ostringstream log;
    using Effect = MissionScriptWorld::AtmosphereEffect;
    EXPECT_TRUE(update_smoke_field(s.state, Effect{21, -1, {20.0f, 0.0f, 40.0f, 0.4f}, {}}, log));
    EXPECT_EQ(log.str(),
              "Smoke field (00232c00 -> 00235df0): type 21 (FogToronto3), disc 60, fade 20, "
              "spacing 20, strength 0.4, " +
                  std::to_string(s.state.smoke->ring_points) + " ring points per update\n");
    // Puffs placed by the field's host end with it.
    std::uint32_t seed = 1;
    const SmokeFieldHost host = smoke_field_host(
        s.state, [] { return std::optional<QuadMatrix>(kAt); },
        [&] {
            // A repeatable generator: unsigned arithmetic wraps without undefined behaviour, and
            // dropping the lowest bit leaves 31 bits, so the cast never yields a negative number.
            // From seed 1 the first state is 1103527590 and the first result 551763795.
            seed = seed * 1103515245u + 12345u;
            return static_cast<std::int32_t>(seed >> 1);
        });
    advance_smoke_field(s.state, 0.1f, host);
    // Counted now, because the next update replaces the field and its puff list.
    const std::size_t puffs = s.state.smoke->puffs.size();
    ASSERT_GT(puffs, 0u);
    EXPECT_EQ(s.state.smoke_nodes.instances.size(), puffs);

    log.str("");
    // Type 0xFFFFFFFF is logged as -1 and still starts a field, which is why the started count
    // reaches 2 below.
    EXPECT_TRUE(
        update_smoke_field(s.state, Effect{0xFFFFFFFFu, -1, {20.0f, 0.0f, 40.0f, 0.4f}, {}}, log));
    // The first 51 characters end just after "disc 6", so the rest of the line is left unchecked.
    EXPECT_EQ(log.str().substr(0, 51), "Smoke field (00232c00 -> 00235df0): type -1, disc 6");
    EXPECT_TRUE(s.state.smoke_nodes.instances.empty());
    EXPECT_EQ(s.state.smoke_nodes.removed, puffs);
    EXPECT_EQ(s.state.smoke_fields_started, 2u);

    log.str("");
    // Type 23 is 0x17 in the log. The table sends it to definition 1, hence the 77 particles.
    // Starting weather also ends the smoke field, since one atmosphere runs at a time.
    EXPECT_TRUE(update_weather_field(
        s.state, Effect{23, 300, {0.0f, 25.0f, 45.0f, 1.0f}, {10.0f, 20.0f, 0.5f}}, log));
    EXPECT_FALSE(s.state.smoke_active);
    EXPECT_TRUE(s.state.weather_active);
    EXPECT_EQ(log.str(),
              "Weather record (00232c00 -> 002348e0): type 0x17 (RainTokyo), effect id 1 (77 "
              "particles), 300 drops per pool entry, near 0, far 25, +b8 45; group (0, 0, 10, 20, "
              "0.5)\n");
    // The 10 is the first value of the effect's last group.
    EXPECT_EQ(s.state.world.wind_amplitude, 10.0f * 0.024444444f);
    // Its update's failures name the record.
    WeatherCamera camera;
    camera.present = true;
    // The box and the present camera let the update get as far as asking for a new instance, which
    // the empty host cannot supply.
    const std::vector<WeatherVolume> volumes = {{14, {-100, -100, -100, 1}, {100, 100, 100, 1}}};
    EXPECT_EQ(error_of([&] { advance_weather_field(s.state, 0.1f, camera, volumes, {}); }),
              "Weather record 00232f10 update: WeatherFieldHost: the host has no spawn_instance "
              "service.");
    // Ending the record releases its instances; one missing from the table
    // is an error.
    s.state.weather->instances.push_back({start_weather_effect(s.state, 1, kAt), 0, true, true});
    // Handle 99 was never started. It comes after a valid handle, so the valid one is already
    // released when the lookup fails, as the empty table below shows.
    s.state.weather->instances.push_back({99, 0, true, true});
    EXPECT_EQ(error_of([&] {
                  update_smoke_field(s.state, Effect{21, -1, {20, 0, 40, 0.4f}, {}}, log);
              }),
              "invalid map<K, T> key");
    EXPECT_TRUE(s.state.weather_instances.instances.empty());
}

TEST(PlayParticleState, NieAssetsMaterialDecalsAndParReads) {
    State s;
    // Asset 7 uses definition 0. Asset 8 has index -1, so making it present sets the flag but
    // creates no instance.
    s.state.nie_assets.emplace(7, tovik::ParticleObject(0));
    s.state.nie_assets.emplace(8, tovik::ParticleObject(-1));
    // Id 7 is named twice; the error text further down carries the later name, torch2.
    s.state.nie_names = {{7, "torch"}, {7, "torch2"}};
    nie_particle_presence(s.state, 8, true);
    EXPECT_TRUE(s.state.nie_assets.at(8).present);
    EXPECT_FALSE(s.state.nie_assets.at(8).instance);
    nie_particle_presence(s.state, 7, true);
    const particle::EffectInstance* first = s.state.nie_assets.at(7).instance.get();
    ASSERT_NE(first, nullptr);
    nie_particle_update(s.state, 7, 0.5f, kAt);
    EXPECT_EQ(s.state.nie_assets.at(7).age, 0.5f);
    // A reset takes the age back to 0 but keeps the instance; only ending the presence drops it.
    nie_particle_reset(s.state, 7);
    EXPECT_EQ(s.state.nie_assets.at(7).age, 0.0f);
    EXPECT_TRUE(s.state.nie_assets.at(7).instance);
    nie_particle_presence(s.state, 7, false);
    EXPECT_FALSE(s.state.nie_assets.at(7).instance);
    EXPECT_EQ(error_of([&] { nie_particle_update(s.state, 9, 0.1f, std::nullopt); }),
              "NIE 9: kind-2 asset without a particle asset");
    s.state.nie_assets.at(7).released = true;
    EXPECT_EQ(error_of([&] { nie_particle_update(s.state, 7, 0.1f, std::nullopt); }),
              "NIE 7 particle asset torch2 update: particle asset: unhosted the update of an "
              "unregistered (released type-e7) asset (0040c9a0)");

    std::ostringstream log;
    const std::set<std::string> specfx = {"BHOLE1.TDX", "FROTH_01.TDX"};
    // Indices follow the order of first request, not the order of the set: froth_01 gets 0
    // although BHOLE1 sorts before it. Case is ignored, so the third request finds index 0 again
    // and adds no texture.
    EXPECT_EQ(material_decal_index(s.state, "froth_01.tdx", specfx, log), 0);
    EXPECT_EQ(material_decal_index(s.state, "bhole1.TDX", specfx, log), 1);
    EXPECT_EQ(material_decal_index(s.state, "FROTH_01.tdx", specfx, log), 0);
    EXPECT_EQ(material_decal_index(s.state, "moss.tdx", specfx, log), -1);
    EXPECT_EQ(log.str(),
              "Material decal (004089f0 -> 00380a40 -> 0037fea0): moss.tdx is not in SPECFX.HOG; "
              "+2c = -1\n");
    EXPECT_EQ(s.state.specfx_textures.size(), 2u);
    // Repeats and misses count as requests too: four calls, of which one missed.
    EXPECT_EQ(s.state.decal_requests, 4u);
    EXPECT_EQ(s.state.decal_misses, 1u);

    const std::set<std::string> par = {"RAINTOKYO.PAR"};
    const auto read = [](const std::string& member) { return "text of " + member; };
    // The reader is handed the member name as the set spells it, not as the caller typed it.
    EXPECT_EQ(read_par_file("RainTokyo.par", par, read), "text of RAINTOKYO.PAR");
    EXPECT_EQ(read_par_file("snow.par", par, read), std::nullopt);
}

TEST(PlayParticleState, TracerScaleComesFromTheScriptEngine) {
    test::TestHost outer;
    ScriptContext script{outer, [](const std::string&) { return std::nullopt; }, 1000000, 128};
    declare_game_variables(script);
    // Engine cells keep a float as its 32-bit pattern, so 5.5 is stored as 0x40B00000 and must be
    // bit-cast, not converted.
    script.engine_cell("game::MaxFTScale") = Value{std::bit_cast<std::uint32_t>(5.5f)};
    const BulletTracerScale scale = tracer_scale_limits(script);
    EXPECT_EQ(scale.end, 5.5f);
    // The start limit is compared with the cell's declared value, so the test does not depend on
    // what that default is.
    EXPECT_EQ(scale.start, std::bit_cast<float>(
                               std::get<std::uint32_t>(script.engine_cell("game::MinFTScale"))));
    // A string in a number cell must be refused with the variable's name; the call above succeeded
    // with the same script before this change.
    script.engine_cell("game::FTPower") = Value{std::string("two")};
    EXPECT_EQ(error_of([&] { tracer_scale_limits(script); }),
              "Tracer scale: the engine variable game::FTPower is not a number cell");
}

}  // namespace play_particle_state_test
