/*
 * Runs one frame of combat results through the effect code and checks what comes out: lights,
 * particles, decals, splashes, counts and log lines. Small builders make weapon, bullet, wound and
 * water entries for a CombatPlayFrame, and Level owns the pools, tables and callbacks that
 * run_combat_frame_effects works on. Events are handled in order, with wounds and water hits
 * merged between them by their cursors. Tests swap out one host on the Level, such as the effect
 * table or the decal callback, to see whether the frame goes on without it or stops with an error.
 */
#include "combat_frame_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "combat_config_callbacks.h"
#include "combat_play.h"
#include "effect_fixtures.h"
#include "error_text.h"

namespace combat_frame_effects_test {

using tovik::BulletEvent;
using tovik::CombatEvent;
using tovik::CombatPlayFrame;
using tovik::CombatPoint;
using tovik::WeaponEvent;
using tovik::play::CombatFrameEffects;
using tovik::test::error_of;

constexpr float kStep = 1.0f / 60.0f;

// The first three rows are the identity and row 3 holds the position. Laid out flat, x is element
// 12, where the surface test reads 5 for a mark placed at (5, 6, 0).
tovik::CombatMatrix at(float x, float y, float z) {
    tovik::CombatMatrix m{};
    for (std::size_t i = 0; i < 3; ++i) m[i][i] = 1.0f;
    m[3] = {x, y, z, 1.0f};
    return m;
}

// The level's effect world: two handles of one short effect (handle 0 is
// never a muzzle particle), four point lights, the decal lists and a splash
// log.
struct Level {
    // effect must be declared before world, which is built from its address. The constructor below
    // also stores addresses of members and lambdas that capture this, so a Level must stay where
    // it was built, neither copied nor moved.
    tovik::particle::ParticleDefinition effect = tovik::test::short_effect_definition();
    tovik::particle::ParticleWorld world{{&effect, &effect}};
    tovik::LevelLights lights = tovik::test::free_point_pool(4);
    tovik::EffectService service;
    tovik::EffectTable table{};
    tovik::DecalLists decals;
    CombatFrameEffects effects;
    std::ostringstream out;
    std::vector<std::string> splashes;
    Level() {
        tovik::init_decal_lists(decals, 100, 20);
        // Each entry is loaded and names handle 1, so a built-in effect finds one whichever entry
        // it looks up. Tests on missing entries change the table pointer instead.
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = {1, true};
        effects.service = &service;
        effects.world = &world;
        effects.table = &table;
        effects.lights = &lights;
        // Wound ids by table index: index 0 gives id 0 and index 1 gives id 1, as the merge test
        // prints. There are five, so index 5 is refused.
        effects.wounds = {0, 1, 0, 1, 0};
        // An empty callback here means there is no decal system: hits are still counted, but no
        // mark is placed.
        effects.decals = [this] { return &decals; };
        // The objects marks go on stand still where the world has them.
        effects.decal_objects.transform = [](std::uint64_t) { return tovik::DecalObjectTransform{}; };
        effects.decal_objects.state = [](std::uint64_t) { return std::array<std::uint8_t, 3>{1, 1, 0}; };
        effects.water_splash = [this](const tovik::BulletWaterHit& hit) {
            out << "splash at (" << hit.point[0] << ", " << hit.point[1] << ")\n";
        };
    }
    // A wound's actor indexes the pair of numbers: wound_after() sets actor 1, which is printed as
    // 458754.
    void run(const CombatPlayFrame& frame, std::uint32_t number = 9) {
        tovik::play::run_combat_frame_effects(frame, effects, {458753, 458754}, number, kStep, out);
    }
};

// The tests use kind 4 for a muzzle flash and 15 for muzzle smoke. Only the kind is filled in, so
// either one is malformed until the caller adds a shot or a frame, and the refusal cases rely on
// that.
CombatEvent weapon_event(std::int32_t kind) {
    CombatEvent e;
    e.weapon.emplace();
    e.weapon->kind = kind;
    return e;
}

// Kind 4 is a surface hit here, 7 a blood decal and 12 an impact effect. A weapon's kind 4 is a
// flash, so the number has a meaning only together with the member that is set.
CombatEvent bullet_event(std::int32_t kind, std::uint64_t bullet) {
    CombatEvent e;
    e.bullet.emplace();
    e.bullet->kind = kind;
    e.bullet->bullet = bullet;
    return e;
}

// value is the light flag, value2 the particle's handle, and the shot's frame gives the place of
// the light.
CombatEvent muzzle_flash(bool light, std::int32_t effect, float x) {
    CombatEvent e = weapon_event(4);
    e.weapon->value = light ? 1 : 0;
    e.weapon->value2 = effect;
    e.weapon->shot.emplace();
    e.weapon->shot->frame = at(x, 2, 1);
    return e;
}

// The cursor's first word is the number of events that come out before the wound: 0 puts it ahead
// of event 0, and 1 puts it between events 0 and 1. table_index picks the wound id.
tovik::ActorHitLocation wound_after(std::uint64_t event, std::int32_t table_index, float x) {
    tovik::ActorHitLocation w;
    w.actor = 1;
    w.position = {x, 8, 1, 1};
    w.direction = {0, 1, 0, 0};
    w.kind = table_index;
    w.cursor.words = {event, 0};
    return w;
}

tovik::BulletWaterHit water_after(std::uint64_t event, float x) {
    tovik::BulletWaterHit hit;
    hit.point = {x, 4, 0, 1};
    hit.cursor.words = {event, 0};
    return hit;
}

TEST(CombatFrameEffects, AMuzzleFlashLightsThePointPoolAndSpawnsItsParticle) {
    Level level;
    CombatPlayFrame frame;
    frame.events.push_back(muzzle_flash(true, 1, 3.0f));
    // A weapon without its model's flash flag and with no effect spawns nothing.
    frame.events.push_back(muzzle_flash(false, 0, 4.0f));
    level.run(frame);
    const tovik::play::CombatEffectCounts& c = level.effects.counts;
    EXPECT_EQ(c.muzzle_requested, 2u);
    EXPECT_EQ(c.muzzle_lights, 1u);
    EXPECT_EQ(c.muzzle_particles, 1u);
    // The flash is lit by the step's advance, at the muzzle.
    const auto& light = level.lights.point_pool[0];
    EXPECT_EQ(light.id, 1);
    EXPECT_NE(light.enabled, 0);
    EXPECT_FLOAT_EQ(light.position[0], 3.0f);
    // An id of -1 marks a free slot, so the second flash took no light. The two active effects
    // below match the one light and the one particle.
    EXPECT_EQ(level.lights.point_pool[1].id, -1);
    EXPECT_EQ(level.service.active, 2u);
    EXPECT_EQ(level.out.str(), "");
}

// Wounds and water hits come out after the event they arose after (an index
// past the last event after every event); the events' own lines between.
TEST(CombatFrameEffects, WoundsAndSplashesAreMergedIntoTheEventOrder) {
    Level level;
    CombatPlayFrame frame;
    for (std::uint64_t bullet : {7u, 8u}) {
        CombatEvent e = bullet_event(12, bullet);
        e.bullet->value = 1;
        e.bullet->frame = at(1, 2, 3);
        frame.events.push_back(e);
    }
    // With two events, cursor 0 comes out before bullet 7, the splash's 1 falls between the
    // bullets, and 5 lies past the end and comes last. Each list must arrive in this order: a list
    // that steps back is refused, not sorted.
    frame.wound_effects = {wound_after(0, 1, 1.5f), wound_after(5, 0, 2.5f)};
    frame.water_hits = {water_after(1, 6.0f)};
    level.run(frame);
    EXPECT_EQ(level.out.str(),
              "Wound effect at frame 9: 458754 table index 1 (id 1) at (1.5, 8, 1)\n"
              "Bullet 7 impact effect 1 at frame 9 (00232460): particle component scheduled\n"
              "splash at (6, 4)\n"
              "Bullet 8 impact effect 1 at frame 9 (00232460): particle component scheduled\n"
              "Wound effect at frame 9: 458754 table index 0 (id 0) at (2.5, 8, 1)\n");
    EXPECT_EQ(level.effects.counts.wounds_requested, (std::array<std::uint64_t, 5>{1, 1, 0, 0, 0}));
    EXPECT_EQ(level.effects.counts.wounds_spawned, (std::array<std::uint64_t, 5>{1, 1, 0, 0, 0}));
    EXPECT_EQ(level.effects.counts.water_splashes, 1u);
    EXPECT_EQ(level.effects.counts.bullet_impact_effects, 2u);
}

TEST(CombatFrameEffects, ASurfaceHitLeavesItsMarkAndEffectEvenWithoutASound) {
    struct Case {
        const char* name;
        bool decal_system;
        // In both state fields 0 means none, 1 the default and 2 the material's own. A decal_state
        // other than 0 counts as a decal hit even where no mark is placed, as in the third and
        // fourth cases.
        std::uint8_t decal_state;
        std::uint8_t effect_state;
        std::int32_t marks;
        std::uint64_t effects;
        std::int32_t texture = 34;
    };
    const Case cases[] = {
        {"material mark and effect", true, 2, 2, 1, 1},
        {"default effect, no mark", true, 0, 1, 0, 1},
        {"no decal system", false, 2, 0, 0, 0},
        // The default mark's texture, where the level's effect table has
        // none: a mark drawn with it would end the frame.
        {"default mark without a texture", true, 1, 2, 0, 1, -1},
    };
    for (const Case& c : cases) {
        Level level;
        if (!c.decal_system) level.effects.decals = {};
        CombatPlayFrame frame;
        CombatEvent e = bullet_event(4, 3);
        tovik::ImpactDecal record;
        // Zero stands for a hit without a sound; mark and effect must come out regardless.
        record.sound_state = 0;
        record.decal_state = c.decal_state;
        record.texture = c.texture;
        record.blend = 8;
        record.size = 0.25f;
        record.effect_state = c.effect_state;
        record.effect = 1;
        record.frame = at(5, 6, 0);
        e.bullet->decal = record;
        frame.events.push_back(e);
        level.run(frame);
        const tovik::play::CombatEffectCounts& n = level.effects.counts;
        EXPECT_EQ(n.surface_hits, 1u) << c.name;
        EXPECT_EQ(n.surface_decal_hits, c.decal_state != 0 ? 1u : 0u) << c.name;
        EXPECT_EQ(level.decals.marks.count, c.marks) << c.name;
        EXPECT_EQ(n.surface_effects, c.effects) << c.name;
        EXPECT_EQ(n.surface_marks_untextured, c.texture < 0 ? 1u : 0u) << c.name;
        if (c.marks == 1) {
            const tovik::Decal& mark = level.decals.marks.decals[0];
            EXPECT_EQ(mark.texture, 34) << c.name;
            // The record's blend 8 comes out as flags 9, which is 8 with the lowest bit also set.
            // Its size of 0.25 becomes the half size as it is, without halving.
            EXPECT_EQ(mark.flags, 9u) << c.name;
            EXPECT_FLOAT_EQ(mark.half_size, 0.25f) << c.name;
            EXPECT_FLOAT_EQ(mark.transform[12], 5.0f) << c.name;
        }
    }
}

TEST(CombatFrameEffects, BloodGoesOnTheObjectTheRaysMeet) {
    Level level;
    // Stands in for the level's geometry. The second vector is the ray's direction, so a negative
    // z means down, and the normal given back faces up from the floor.
    level.effects.blood_rays = [](const tovik::ConsoleVector&, const tovik::ConsoleVector& along) {
        tovik::BloodRayHit hit;
        // Only the rays pointing down meet the floor object 5.
        hit.hit = along[2] < 0.0f;
        hit.kind = 1;
        hit.first_object = 5;
        hit.normal = {0, 0, 1, 0};
        return hit;
    };
    CombatPlayFrame frame;
    CombatEvent e = bullet_event(7, 2);
    // value carries the texture number, printed as 38 in the log line.
    e.bullet->value = 38;
    e.bullet->point = {1, 2, 3, 1};
    frame.events.push_back(e);
    level.run(frame);
    EXPECT_EQ(level.out.str(),
              "Blood decal at frame 9 (002797c0): point (1, 2, 3), texture 38, 1 list-2 record(s)\n");
    EXPECT_EQ(level.decals.blood.count, 1);
    EXPECT_EQ(level.decals.blood.decals[0].object, 5u);
    EXPECT_EQ(level.effects.counts.blood_records, 1u);
}

TEST(CombatFrameEffects, AProjectileDetonationTakesAFreePointLightOrSaysThereIsNone) {
    for (const std::size_t pool : {std::size_t{1}, std::size_t{0}}) {
        Level level;
        // Assigning to lights keeps the object's address, which effects.lights already holds. With
        // a pool of 1 the light takes slot 0; with 0 the request is still counted, but
        // detonation_lights stays 0.
        level.lights = tovik::test::free_point_pool(pool);
        CombatPlayFrame frame;
        frame.throws_frame.emplace();
        tovik::ThrowWorldEvent blast;
        blast.key = 12;
        // Kind 6 asks for the light and kind 10 for the impact effect, whose handle is in code.
        // The effect is scheduled even when no light is free.
        blast.event.kind = 6;
        blast.event.point = {4, 5, 0, 1};
        tovik::ThrowWorldEvent impact = blast;
        impact.event.kind = 10;
        impact.event.code = 1;
        frame.throws_frame->throw_world.events = {blast, impact};
        level.run(frame, 30);
        EXPECT_EQ(level.out.str(),
                  std::string("Projectile 12 detonation light at frame 30 (00231f00, outer 10, over "
                              "[0, 0.5]): ") +
                      (pool == 1 ? "point light 0" : "no free point light") +
                      "\nProjectile 12 impact effect 1 at frame 30 (00232460): particle component "
                      "scheduled\n");
        EXPECT_EQ(level.effects.counts.detonation_lights_requested, 1u);
        EXPECT_EQ(level.effects.counts.detonation_lights, pool);
    }
}

TEST(CombatFrameEffects, MalformedFramesAndMissingHostsStopWithTheirTexts) {
    struct Case {
        const char* name;
        // make fills the frame or takes a host away on a fresh Level; the run must then stop with
        // exactly this text.
        std::function<void(CombatPlayFrame&, CombatFrameEffects&)> make;
        const char* message;
    };
    const Case cases[] = {
        {"muzzle flash without its shot",
         [](CombatPlayFrame& f, CombatFrameEffects&) { f.events.push_back(weapon_event(4)); },
         "muzzle effect event without its request"},
        {"muzzle smoke without its frame",
         [](CombatPlayFrame& f, CombatFrameEffects&) { f.events.push_back(weapon_event(15)); },
         "muzzle smoke event without its frame"},
        {"wounds out of order",
         [](CombatPlayFrame& f, CombatFrameEffects&) {
             f.wound_effects = {wound_after(3, 0, 0), wound_after(2, 0, 0)};
         },
         "wound effects out of event order"},
        {"water hits out of order",
         [](CombatPlayFrame& f, CombatFrameEffects&) {
             f.water_hits = {water_after(1, 0), water_after(0, 0)};
         },
         "water hits out of event order"},
        {"a splash without the water effects",
         [](CombatPlayFrame& f, CombatFrameEffects& e) {
             e.water_splash = {};
             f.water_hits = {water_after(0, 0)};
         },
         "Water splash: the actor world's water effects are not hosted"},
        {"blood without its rays",
         [](CombatPlayFrame& f, CombatFrameEffects&) { f.events.push_back(bullet_event(7, 1)); },
         "Blood decal (002797c0): the blood rays over the level's objects are not hosted"},
        {"muzzle smoke whose table entry is not loaded",
         [](CombatPlayFrame& f, CombatFrameEffects& e) {
             // Static because only its address is stored, and the table is read in level.run(),
             // after this function has returned. The smoke asks for entry 5, which is not loaded
             // in it.
             static tovik::EffectTable unloaded{};
             e.table = &unloaded;
             CombatEvent smoke = weapon_event(15);
             smoke.weapon->frame = at(0, 0, 0);
             f.events.push_back(smoke);
         },
         "Effect service: 00232120(5): the effect table entry is not loaded (read at address 0)"},
        {"a wound past the wound table",
         [](CombatPlayFrame& f, CombatFrameEffects&) { f.wound_effects = {wound_after(0, 5, 0)}; },
         "Effect service: 00188760(5): past the wound ids 004933d0"},
    };
    for (const Case& c : cases) {
        Level level;
        CombatPlayFrame frame;
        c.make(frame, level.effects);
        EXPECT_EQ(error_of([&] { level.run(frame); }), c.message) << c.name;
    }
}

// A level without the effect table draws none of the combat's built-in
// effects: the muzzle smoke and a surface's default effect spawn nothing,
// while the surface's own mark is still placed.
TEST(CombatFrameEffects, WithoutTheEffectTableTheBuiltInEffectsAreNotDrawn) {
    Level level;
    // A null table differs from a table with unloaded entries: here the built-in effects are
    // skipped without an error, while the unloaded smoke entry above stops the frame.
    level.effects.table = nullptr;
    CombatPlayFrame frame;
    CombatEvent smoke = weapon_event(15);
    smoke.weapon->frame = at(0, 0, 0);
    frame.events.push_back(smoke);
    CombatEvent hit = bullet_event(4, 1);
    tovik::ImpactDecal record;
    record.decal_state = 2;
    record.texture = 35;
    record.size = 0.5f;
    record.effect_state = 1;
    hit.bullet->decal = record;
    frame.events.push_back(hit);
    level.run(frame);
    EXPECT_EQ(level.effects.counts.muzzle_smoke, 0u);
    EXPECT_EQ(level.effects.counts.surface_effects, 0u);
    EXPECT_EQ(level.effects.counts.surface_decals, 1u);
    EXPECT_EQ(level.service.active, 0u);
}

TEST(CombatFrameEffects, WithoutTheParticleSystemNothingRuns) {
    Level level;
    // The world is checked before the events are read, so even a malformed flash passes and the
    // counts stay equal to fresh ones.
    level.effects.world = nullptr;
    CombatPlayFrame frame;
    frame.events.push_back(weapon_event(4));  // would raise if it were handled
    level.run(frame);
    EXPECT_EQ(level.effects.counts, tovik::play::CombatEffectCounts{});
    EXPECT_EQ(level.out.str(), "");
}

TEST(CombatFrameEffects, TheCountsLineNamesEveryCount) {
    tovik::play::CombatEffectCounts c;
    c.muzzle_requested = 3;
    c.muzzle_lights = 2;
    c.muzzle_particles = 1;
    c.surface_hits = 4;
    c.surface_decal_hits = 3;
    c.surface_decals = 2;
    // The line prints spawned before requested for each wound: 1 requested and 0 spawned becomes
    // 0/1, and the second pair 2/2.
    c.wounds_requested = {1, 2, 0, 0, 0};
    c.wounds_spawned = {0, 2, 0, 0, 0};
    c.water_splashes = 5;
    std::ostringstream out;
    tovik::play::print_combat_effect_counts(c, out);
    EXPECT_EQ(out.str(),
              "Combat effects (port-only) at the pass end: muzzle flashes 3 requested (2 lights, 1 "
              "particles), muzzle smoke 0; surface hits 4 (3 with a decal, 2 placed, 0 effects); "
              "blood decals 0 (0 list-2 records); scorch decals 0; impact effects 0 bullet, 0 "
              "projectile; detonation lights 0 of 0; wound effects 0/1, 2/2, 0/0, 0/0, 0/0; water "
              "splashes 5\n");
}

TEST(CombatEffectTableValue, ALoadedEntryAnswersItsHandleAnyOtherRaises) {
    tovik::EffectTable table{};
    table[6] = {17, true};
    table[7] = {-1, false};
    EXPECT_EQ(tovik::play::effect_table_value(table, 6), 17);
    // Entry 7 is in the table but not loaded, while -1 can't index it at all and has to be refused
    // before any read. All three get the same text, so a caller can't tell the reasons apart.
    for (const std::int32_t entry : {7, -1, 41})
        EXPECT_EQ(error_of([&] { tovik::play::effect_table_value(table, entry); }),
                  "00236f20(" + std::to_string(entry) + "): no loaded effect table entry")
            << entry;
}

}  // namespace combat_frame_effects_test
