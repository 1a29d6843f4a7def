/*
 * Checks the light set built from PNT, DIR and ENV sections: its pools, the light objects that tie
 * ids to slots, and the current environment. Hand-made records cover errors and transition
 * arithmetic, while generated sections are compared with precomputed bit patterns. A build fills
 * the pools, links models to lights and selects the first environment; later calls switch lights,
 * queue patch walks and move the transition on. This state lives in one LevelLights object, so the
 * order of select, advance and read calls decides what a test sees.
 */
#include "level_lights.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "error_text.h"
#include "level_light_cases.h"

namespace tovik {
namespace level_lights_test {

using test::error_of;

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Both cone angles are finite, so a build accepts the record until a test spoils one. Group and
// number form the id: pnt(1, 5) becomes 0x00010005.
PntRecord pnt(std::uint32_t group, std::uint32_t number) {
    PntRecord r;
    r.group = group;
    r.number = number;
    r.colour = {1.0f, 0.5f, 0.25f};
    r.range = 10.0f;
    r.outer_angle = 60.0f;
    r.inner_angle = 30.0f;
    return r;
}

// References hold a number without a group: in these tests a 5 in environment (1, 0) meets the
// light from pnt(1, 5).
EnvRecord env(std::uint32_t group, std::uint32_t number, std::array<std::uint32_t, 4> references) {
    EnvRecord e;
    e.group = group;
    e.number = number;
    e.references = references;
    e.near_distance = 20.0f;
    e.far_distance = 200.0f;
    e.fog_end_value = 1.0f;
    e.environment_value = -1.0f;
    return e;
}

// Fills a reference that names nothing; it lies above 65535, the largest number a lookup can
// match.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

TEST(LevelLights, RecordReadersRefuseAPartRecord) {
    // 81 and 77 are one byte more than a whole record and 43 is one byte less, so both a trailing
    // scrap and a short first record must be refused.
    const std::vector<std::uint8_t> bytes(81);
    EXPECT_EQ(error_of([&] { read_pnt_records(bytes); }),
              "level lights: PNT section of 81 bytes is not a whole number of 80-byte records");
    EXPECT_EQ(error_of([&] { read_dir_records(std::span(bytes).first(43)); }),
              "level lights: DIR section of 43 bytes is not a whole number of 44-byte records");
    EXPECT_EQ(error_of([&] { read_env_records(std::span(bytes).first(77)); }),
              "level lights: ENV section of 77 bytes is not a whole number of 76-byte records");
}

#ifdef TOVIK_HAVE_LEVEL_LIGHT_CASES

// The PNTX entry has no bytes, so a tag match by prefix could put it in place of the real PNT
// section, and the pool sizes would show it. The caller's link_pass overwrites whatever the
// selection left there.
LightSections generated_sections(bool link_pass) {
    const std::vector<LightSectionBytes> sections = {
        {"PNT", {test::kLightCasePnt, test::kLightCasePntSize}},
        {"PNTX", {test::kLightCaseDir, 0}},  // not exactly a light tag: ignored
        {"DIR", {test::kLightCaseDir, test::kLightCaseDirSize}},
        {"ENV", {test::kLightCaseEnv, test::kLightCaseEnvSize}},
    };
    LightSections s = select_level_light_pools(sections);
    s.link_pass = link_pass;
    return s;
}

// One ulp either way: the numpy model rounds the exact cosine.
void expect_cosine(float got, std::uint32_t want) {
    // Neighbouring floats of one sign have neighbouring patterns, so a difference of 1 is one ulp:
    // 0x3F000000 and 0x3EFFFFFF pass. Widening to 64 bits first keeps the subtraction from
    // wrapping when got has the smaller pattern.
    const auto a = static_cast<std::int64_t>(bits(got));
    EXPECT_LE(std::llabs(a - static_cast<std::int64_t>(want)), 1) << got;
}

TEST(LevelLights, GeneratedSectionsBuildThePoolsAndObjects) {
    for (const bool link_pass : {false, true}) {
        SCOPED_TRACE(link_pass);
        const LevelLights lights = build_level_lights(generated_sections(link_pass), {});
        ASSERT_EQ(lights.spot_pool.size(), test::kLightCaseSpotCount);
        ASSERT_EQ(lights.directional_pool.size(), test::kLightCaseDirectionalCount);
        // The point slots and the ambient light come with the DIR section; a build without one
        // leaves both pools empty. No PNT record lands in the point pool, so its slots stay
        // default.
        ASSERT_EQ(lights.point_pool.size(), 24u);
        ASSERT_EQ(lights.ambient_pool.size(), 1u);
        for (const LevelLight& free : lights.point_pool) EXPECT_EQ(free, LevelLight{});
        for (std::size_t i = 0; i < test::kLightCaseSpotCount; ++i) {
            const test::LightCaseSpot& want = test::kLightCaseSpots[i];
            const LevelLight& l = lights.spot_pool[i];
            EXPECT_EQ(l.id, want.id);
            EXPECT_EQ(l.class_code, kSpotLightClass);
            EXPECT_EQ(l.type, kSpotLightType);
            EXPECT_EQ(l.flags, want.flags);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(bits(l.colour[c]), want.colour[c]);
            EXPECT_EQ(l.position[3], 1.0f);
            EXPECT_EQ(bits(l.inverse_intensity), want.inverse_intensity);
            expect_cosine(l.cosine_outer, want.cosine_outer);
            expect_cosine(l.cosine_inner, want.cosine_inner);
            EXPECT_EQ(bits(l.value), want.value);
            // Groups as (link_pass && want.linked) ? 0 : 1, so a spot is off if the pass ran and
            // its record names a link.
            EXPECT_EQ(l.enabled, link_pass && want.linked ? 0 : 1);
            EXPECT_EQ(lights.light_objects[i], (LightObject{want.id, kSpotPool, i}));
        }
        for (std::size_t k = 0; k < test::kLightCaseDirectionalCount; ++k) {
            const LevelLight& l = lights.directional_pool[k];
            if (k >= 4) {
                // The fifth record takes a slot and gives it back.
                EXPECT_EQ(l.id, kFreeLightId);
                EXPECT_EQ(l.class_code, kReleasedLightClass);
                continue;
            }
            // A directional light's own id is its slot plus one, and the record's id is kept in
            // its light object. A spot carries the record's id in both places.
            EXPECT_EQ(l.id, k + 1);
            EXPECT_EQ(l.class_code, kDirectionalLightClass);
            EXPECT_EQ(bits(l.inverse_intensity), test::kLightCaseDirectionals[k].inverse_intensity);
            EXPECT_EQ(bits(l.value), test::kLightCaseDirectionals[k].value);
            EXPECT_EQ(lights.light_objects[test::kLightCaseSpotCount + k],
                      (LightObject{test::kLightCaseDirectionals[k].id, kDirectionalPool, k}));
            // The first environment names the first directional light only.
            EXPECT_EQ(l.enabled, k == 0 ? 1 : 0);
        }
        EXPECT_EQ(lights.light_objects.size(), test::kLightCaseSpotCount + 4);
        EXPECT_EQ(lights.ambient_pool[0].id, 1u);
        EXPECT_EQ(lights.ambient_pool[0].class_code, kAmbientLightClass);
        EXPECT_EQ(bits(lights.ambient_pool[0].inverse_intensity), test::kLightCaseAmbientInverse);
        EXPECT_EQ(lights.current_environment, 0u);
        EXPECT_EQ(lights.first_environment_lights,
                  (std::vector<std::uint32_t>{test::kLightCaseDirectionals[0].id,
                                              test::kLightCaseSpots[0].id}));
        EXPECT_TRUE(lights.environment_value.has_value());
        // The build selects environment 0 without an entry here, although it does queue patch
        // walks for models linked to that environment's lights.
        EXPECT_TRUE(lights.switch_log.empty());
    }
}

TEST(LevelLights, EnvironmentSwitchingFollowsTheModelEveryFrame) {
    LevelLights lights = build_level_lights(generated_sections(false), {});
    const float dt = std::bit_cast<float>(test::kLightCaseStep);
    for (std::size_t frame = 0; frame < test::kLightCaseFrameCount; ++frame) {
        SCOPED_TRACE(frame);
        const test::LightCaseFrame& want = test::kLightCaseFrames[frame];
        // The sign test must come before the cast, since -1 as a size_t would be a huge index.
        // Selecting before advancing means that a new transition already moves by one step in its
        // first frame.
        if (want.select >= 0) select_environment(lights, static_cast<std::size_t>(want.select));
        advance_transition(lights, dt);
        const std::array<float, 4> fog = fog_values(lights);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(fog[i]), want.fog[i]) << i;
        EXPECT_EQ(bits(near_distance(lights)), want.near_distance);
        EXPECT_EQ(frame_mode(lights), want.frame_mode);
    }
    // Environment 1 names directional light 21 and spots 11 and 12; its
    // fourth reference (65536) names nothing. Each selection switched the
    // old environment's lights off and the new one's on.
    const std::uint32_t dir20 = test::kLightCaseDirectionals[0].id;
    const std::uint32_t dir21 = test::kLightCaseDirectionals[1].id;
    const std::uint32_t s10 = test::kLightCaseSpots[0].id, s11 = test::kLightCaseSpots[1].id,
                        s12 = test::kLightCaseSpots[2].id;
    // Three selections, 0 to 1, 1 to 0 and 0 to 1, give five entries each: the lights going off
    // come first, then those coming on.
    EXPECT_EQ(lights.switch_log, (std::vector<LightSwitch>{{dir20, 0},
                                                           {s10, 0},
                                                           {dir21, 1},
                                                           {s11, 1},
                                                           {s12, 1},
                                                           {dir21, 0},
                                                           {s11, 0},
                                                           {s12, 0},
                                                           {dir20, 1},
                                                           {s10, 1},
                                                           {dir20, 0},
                                                           {s10, 0},
                                                           {dir21, 1},
                                                           {s11, 1},
                                                           {s12, 1}}));
    EXPECT_EQ(light_at(lights, kDirectionalPool, 1).enabled, 1);
    EXPECT_EQ(light_at(lights, kSpotPool, 0).enabled, 0);
    EXPECT_EQ(bits(camera_far_distance(lights)), bits(lights.far_distance() + 12.0f));
}

TEST(LevelLights, SwitchingByIdQueuesTheLinkedModelsPatchWalks) {
    const std::uint32_t s10 = test::kLightCaseSpots[0].id, s11 = test::kLightCaseSpots[1].id;
    // Each entry is a model and its keys, and a link stores the model with the key's position. Key
    // 0x00990099 matches no light and is passed over without an error. The second entry for model
    // 7 adds nothing to spot 11, which keeps position 1 from the first.
    std::vector<ModelPatchLights> links = {{7, {s10, s11, 0x00990099u}}, {9, {s11}}, {7, {s11}}};
    // A seventeenth model on spot 10 is dropped.
    for (std::uint32_t m = 100; m < 116; ++m) links.push_back({m, {s10}});
    LevelLights lights = build_level_lights(generated_sections(false), links);
    const LevelLight& spot10 = light_at(lights, kSpotPool, 0);
    const LevelLight& spot11 = light_at(lights, kSpotPool, 1);
    // Model 7 takes link 0 and models 100 to 114 take links 1 to 15, so model 115 is the one
    // dropped.
    EXPECT_EQ(spot10.link_count, 16u);
    EXPECT_EQ(spot10.links[15], (LightLink{114, 0}));
    EXPECT_EQ(spot11.link_count, 2u);
    EXPECT_EQ(spot11.links[0], (LightLink{7, 1}));
    EXPECT_EQ(spot11.links[1], (LightLink{9, 0}));

    // The first environment switched spot 10 on at build: its models were
    // told so.
    ASSERT_EQ(lights.colour_patch_walks.size(), 16u);
    // A walk holds the model, the key's position, 1 for on or 0 for off, and the light's id.
    EXPECT_EQ(lights.colour_patch_walks.front(), (ColourPatchWalk{7, 0, 1, s10}));
    EXPECT_EQ(spot10.links_on, 1);
    lights.colour_patch_walks.clear();
    lights.lights_changed = false;
    // Spot 11 was lit by the build itself, not by a switch: its models were
    // never told, so switching it off sends nothing.
    switch_off(lights, s11);
    EXPECT_EQ(spot11.enabled, 0);
    EXPECT_TRUE(lights.lights_changed);
    EXPECT_TRUE(lights.colour_patch_walks.empty());
    // Now the models are told once on and once off. The repeated switch_on adds nothing, which
    // leaves four walks: two links times two changes.
    switch_on(lights, s11);
    switch_on(lights, s11);  // already on: no walk
    switch_off(lights, s11);
    EXPECT_EQ(lights.colour_patch_walks,
              (std::vector<ColourPatchWalk>{
                  {7, 1, 1, s11}, {9, 0, 1, s11}, {7, 1, 0, s11}, {9, 0, 0, s11}}));
    EXPECT_TRUE(has_light_object(lights, s11));
    EXPECT_FALSE(has_light_object(lights, 0x00020063u));
    EXPECT_EQ(error_of([&] { switch_on(lights, 0x00020063u); }),
              "level lights: no light object with id 00020063");
}

#endif  // TOVIK_HAVE_LEVEL_LIGHT_CASES

TEST(LevelLights, BuildAndSelectionErrorsNameTheirCause) {
    struct Case {
        const char* what;
        LightSections sections;
        std::vector<ModelPatchLights> links;
        const char* error;
    };
    LightSections two_same;
    two_same.pnt = {pnt(1, 5), pnt(1, 5)};
    two_same.env = {env(1, 0, {5, kNone, kNone, kNone})};
    // The bad reference sits in the second environment, so the build has to resolve the references
    // of environments other than the one it selects.
    LightSections env_names_env;
    env_names_env.pnt = {pnt(1, 5)};
    env_names_env.env = {env(1, 0, {kNone, kNone, kNone, kNone}),
                         env(1, 1, {0, kNone, kNone, kNone})};
    // The env member stays unset here, which is an error; plain below holds an empty ENV section,
    // which builds with no current environment.
    LightSections no_env;
    no_env.pnt = {pnt(1, 5)};
    // This case inherits the ambiguous reference from two_same yet expects the link pass error, so
    // the link pass has to run before the references are resolved.
    LightSections linked_twice = two_same;
    linked_twice.pnt->at(0).link_group = 3;
    linked_twice.pnt->at(0).link_number = 4;
    linked_twice.link_pass = true;
    LightSections plain;
    plain.pnt = {pnt(1, 5)};
    plain.env = std::vector<EnvRecord>{};
    // One case spoils the outer angle and the other the inner one, so checking a single angle
    // would not satisfy both.
    LightSections nan_cone = plain;
    nan_cone.pnt->at(0).outer_angle = std::numeric_limits<float>::quiet_NaN();
    LightSections infinite_cone = plain;
    infinite_cone.pnt->at(0).inner_angle = -std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"two objects", two_same, {}, "level lights: ENV reference names more than one object"},
        {"NaN cone",
         nan_cone,
         {},
         "level lights: PNT light 00010005 has a cone angle that is not a finite number"},
        {"infinite cone",
         infinite_cone,
         {},
         "level lights: PNT light 00010005 has a cone angle that is not a finite number"},
        {"ENV names ENV",
         env_names_env,
         {},
         "level lights: ENV reference names an ENV object (activation not modelled)"},
        {"no ENV",
         no_env,
         {},
         "level lights: ENV: section missing (001c12a0 reads its count past the end of the file)"},
        {"link pass",
         linked_twice,
         {},
         "level lights: PNT link pass: the record's id names more than one object"},
        {"null model", plain, {{0, {0x00010005u}}}, "level lights: 00371c30 with a null model"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { build_level_lights(c.sections, c.links); }), c.error) << c.what;

    // No DIR section: a spot pool only, and no environment ambient light.
    const std::vector<ModelPatchLights> keyless = {{0, {}}};  // no key: never checked
    LevelLights lights = build_level_lights(plain, keyless);
    EXPECT_EQ(lights.spot_pool.size(), 1u);
    EXPECT_TRUE(lights.ambient_pool.empty() && lights.directional_pool.empty() &&
                lights.point_pool.empty());
    // An empty ENV section leaves no environment current, so these readers must throw and say
    // which value was asked for.
    EXPECT_EQ(error_of([&] { near_distance(lights); }),
              "level lights: no current environment for the near distance");
    EXPECT_EQ(error_of([&] { (void)lights.far_distance(); }),
              "level lights: no current environment for the far distance");
    EXPECT_EQ(error_of([&] { fog_values(lights); }),
              "level lights: no current environment for the fog terms");
    EXPECT_EQ(error_of([&] { frame_mode(lights); }),
              "level lights: no current environment for the frame mode");
    EXPECT_EQ(error_of([&] { camera_far_distance(lights); }),
              "level lights: no current environment for the camera far distance");
    EXPECT_EQ(error_of([&] { select_environment(lights, 0); }),
              "level lights: 001781a0 with an environment outside the registered ENV objects");
    EXPECT_EQ(error_of([&] { light_at(lights, 4, 0); }), "level lights: unknown pool");
    EXPECT_EQ(error_of([&] { light_at(lights, kSpotPool, 1); }),
              "level lights: light reference outside its pool");
    lights.light_objects.push_back(lights.light_objects.front());
    EXPECT_EQ(error_of([&] { light_object(lights, 0x00010005u); }),
              "level lights: two light objects with id 00010005");
    // Groups of 256 and numbers of 65536 or more name nothing.
    EXPECT_TRUE(find_light_objects(lights, 0x101, 5, 0).empty());
    // Cut to its field width, 0x10005 would be number 5, just as 0x101 would be group 1, and the
    // lookup would find the light; the full values have to be compared.
    EXPECT_TRUE(find_light_objects(lights, 1, 0x10005, 0).empty());
}

TEST(LevelLights, TransitionRestartsFromTheOldEnvironmentWithTheProgressAsDuration) {
    LightSections s;
    s.pnt = {pnt(1, 5)};
    // A DIR section that is present but empty still gives the ambient light read below; with none,
    // ambient_pool[0] would not exist.
    s.dir = std::vector<DirRecord>{};
    s.env = {env(1, 0, {kNone, kNone, kNone, kNone}), env(1, 1, {kNone, kNone, kNone, kNone}),
             env(1, 2, {kNone, kNone, kNone, kNone})};
    (*s.env)[1].near_distance = 60.0f;
    (*s.env)[1].ambient_colour = {0.0f, 0.0f, 0.0f};
    (*s.env)[2].near_distance = 100.0f;
    LevelLights lights = build_level_lights(s, {});
    select_environment(lights, 1);
    // An all-zero colour saturates its inverse intensity.
    EXPECT_EQ(lights.ambient_pool[0].inverse_intensity, 3.4028235e38f);
    // 20 + (60 - 20) * 0.25 = 30, so the first transition lasts one unit of time.
    advance_transition(lights, 0.25f);
    EXPECT_EQ(near_distance(lights), 30.0f);
    select_environment(lights, 1);  // the current one again: nothing at all
    EXPECT_EQ(lights.transition.t, 0.25f);
    select_environment(lights, 2);
    // The progress reached, 0.25, becomes the new duration. The blend starts at 60, not at the 30
    // it had reached, so the near distance jumps at this moment.
    EXPECT_EQ(lights.transition.duration, 0.25f);
    EXPECT_EQ(near_distance(lights), 60.0f);  // from 1's stored values
    // Half of 0.25 has passed: 60 + (100 - 60) * 0.5 = 80. The same step again reaches the end and
    // stops the blend.
    advance_transition(lights, 0.125f);
    EXPECT_EQ(near_distance(lights), 80.0f);
    advance_transition(lights, 0.125f);
    EXPECT_FALSE(lights.transition.blending);
    EXPECT_EQ(near_distance(lights), 100.0f);
}

}  // namespace level_lights_test
}  // namespace tovik
