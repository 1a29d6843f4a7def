#pragma once
// What combat made visible in one step: muzzle flashes and muzzle smoke,
// what a bullet left on the surface it struck (its decal and particle
// effect), blood and scorch marks, bullet and projectile impact effects,
// detonation lights, wound effects and water splashes. The combat events are
// handled in the order combat produced them; the wound effects and water
// hits that arose alongside are merged into that order by the index of the
// event after which each arose. Then the scheduled effect components and
// the decals advance by the step's time (the level's water step advances the
// water effects once a step, with or without combat).

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

#include "decals.h"
#include "effect_service.h"

namespace tovik {
class ActorWorld;
struct LevelLights;
struct CombatPlayFrame;
struct BulletWaterHit;
}  // namespace tovik

namespace tovik::play {

// What the level keeps of its combat effects, for the end reports.
struct CombatEffectCounts {
    std::uint64_t muzzle_requested = 0;
    std::uint64_t muzzle_lights = 0;
    std::uint64_t muzzle_particles = 0;
    std::uint64_t muzzle_smoke = 0;
    std::uint64_t surface_hits = 0;
    std::uint64_t surface_decal_hits = 0;
    std::uint64_t surface_decals = 0;
    // Default marks not placed: the level's effect table gives the default
    // mark no texture (not in the counts line, which predates them).
    std::uint64_t surface_marks_untextured = 0;
    std::uint64_t surface_effects = 0;
    std::uint64_t blood_decals = 0;
    std::uint64_t blood_records = 0;
    std::uint64_t bullet_impact_effects = 0;
    std::uint64_t projectile_impact_effects = 0;
    std::uint64_t scorch_decals = 0;
    std::uint64_t detonation_lights_requested = 0;
    std::uint64_t detonation_lights = 0;
    std::array<std::uint64_t, 5> wounds_requested{};
    std::array<std::uint64_t, 5> wounds_spawned{};
    std::uint64_t water_splashes = 0;
    bool operator==(const CombatEffectCounts&) const = default;
};

// The level's effect world as the combat effects reach it. Without the
// effect service or its particle world the effects are not run at all.
struct CombatFrameEffects {
    EffectService* service = nullptr;
    particle::ParticleWorld* world = nullptr;
    // The built-in effects (muzzle smoke 5, a surface's default effect 4);
    // null: the level has no effect table and draws none of them.
    const EffectTable* table = nullptr;
    // The point pool of the muzzle and detonation lights; null: a light
    // raises the effect service's "light manager" error.
    LevelLights* lights = nullptr;
    // The wound effect IDs by table index 0..4.
    WoundEffectIds wounds{-1, -1, -1, -1, 0};
    // The decal lists of the level; none (or null): no decals are placed.
    std::function<DecalLists*()> decals;
    DecalObjectHost decal_objects;
    // The blood rays over the level's objects; a blood decal without them
    // raises "Blood decal (002797c0): the blood rays over the level's
    // objects are not hosted".
    BloodRayCaster blood_rays;
    // A bullet's water crossing becomes a splash of the actor world's water
    // effects; none: "Water splash: the actor world's water effects are not
    // hosted" at the first one.
    std::function<void(const BulletWaterHit&)> water_splash;
    CombatEffectCounts counts;
};

// One step's combat effects of `frame`, with their lines on `out`:
// "Wound effect at frame ...", "Blood decal
// at frame ...", "Bullet <n> impact effect ...", "Bullet <n> scorch decal
// ...", "Projectile <n> detonation light / scorch decal / impact effect
// ...". `actor_ids` is the object-ID table (one per actor index). Wound
// effects or water hits out of event order raise "wound effects out of event
// order" / "water hits out of event order"; a muzzle effect event without its
// shot frame raises "muzzle effect event without its request", muzzle smoke
// without its frame "muzzle smoke event without its frame".
void run_combat_frame_effects(const CombatPlayFrame& frame, CombatFrameEffects& effects,
                              const std::vector<std::int32_t>& actor_ids, std::uint32_t frame_number,
                              float dt, std::ostream& out);

// The end-of-pass line of the counts: "Combat effects (port-only) at the
// pass end: muzzle flashes <r> requested (<l> lights, <p> particles), ...".
void print_combat_effect_counts(const CombatEffectCounts& counts, std::ostream& out);

}  // namespace tovik::play
