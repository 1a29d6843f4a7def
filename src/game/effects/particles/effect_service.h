#pragma once
// The short-lived effects a level spawns at run time (bullet impacts, muzzle
// smoke, takedown effects, projectile impacts, script and LAN effects) and
// the brief point lights beside them. Each is an effect component held in
// one of the service's 384 slots with a start and a stop time on the clock
// of the group it was spawned in; the play session advances the service
// once a frame and later collects the particle batches of its components.
//
// Beside the service: the effect table (the 41 built-in effect and texture
// names resolved once per level), the wound effect handles read from it, and
// the spawn operations that build components.
//
// Errors are runtime errors "Effect service: <text>". Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "level_lights.h"
#include "particle_instance.h"
#include "particle_world.h"

namespace tovik {

namespace particle {

// One collected draw: the batches of one component's instance and a copy of
// its matrix.
struct EffectDraw {
    std::vector<ParticleBatch> batches;
    QuadMatrix matrix{};
};

class EffectComponent {
public:
    virtual ~EffectComponent() = default;
    // The slot's start time has been reached.
    virtual void start() = 0;
    // Turn the effect off now.
    virtual void stop() = 0;
    virtual void advance(float seconds) = 0;
    virtual void collect_draws(std::int32_t pass, std::vector<EffectDraw>& out) = 0;

    // Once set, the service destroys the component at the end of its visit.
    bool finished = false;
};

class ParticleEffectComponent : public EffectComponent {
public:
    ParticleEffectComponent(ParticleWorld* world_in, std::int32_t effect_in,
                            const QuadMatrix& matrix_in)
        : world(world_in), effect(effect_in), matrix(matrix_in) {}
    void start() override;
    void stop() override;
    void advance(float seconds) override;
    void collect_draws(std::int32_t pass, std::vector<EffectDraw>& out) override;

    ParticleWorld* world = nullptr;
    std::int32_t effect = -1;
    QuadMatrix matrix{};
    OwnedInstance instance;
};

// A record of the level's point pool, lit while the component runs and given
// back when it is destroyed.
class LightEffectComponent : public EffectComponent {
public:
    LightEffectComponent(LevelLights* lights_in, std::uint64_t light_in)
        : lights(lights_in), light(light_in) {}
    ~LightEffectComponent() override;
    void start() override;
    void stop() override;
    void advance(float) override {}
    void collect_draws(std::int32_t, std::vector<EffectDraw>&) override {}

    LevelLights* lights = nullptr;
    std::uint64_t light = 0;
};

}  // namespace particle

// Raises "Effect service: <text>".
[[noreturn]] void raise_effect_service_error(const std::string& text);

enum class EffectGroupKind : std::uint8_t { kMuzzle = 1, kParticle = 2, kPointLight = 3 };

struct EffectSlot {
    std::unique_ptr<particle::EffectComponent> component;
    float start_time = 0.0f;
    float stop_time = 0.0f;  // 0 or less: no stop time
    bool started = false;
    bool advanced = false;  // advanced at least once since it started
    // The screen's bookkeeping, not the effect's state: a draw collected it.
    mutable bool drawn = false;
};

// How long a started component that no drawn frame has shown yet waits,
// unadvanced and unstopped, for one: a program that steps several logic
// frames between two drawn frames would otherwise start and end a short
// effect (a three-frame muzzle flash) unseen. Past it the effect goes on,
// so a level whose frames are not drawn for a while still frees its slots.
inline constexpr float kUndrawnHoldSeconds = 0.25f;

struct EffectGroup {
    EffectGroupKind kind = EffectGroupKind::kParticle;  // for diagnostics only
    std::vector<std::uint64_t> slots;                   // in scheduling order
    bool done = false;
    float clock = 0.0f;
    std::uint64_t id = 0;
};

inline constexpr std::size_t kEffectSlots = 384;

class EffectService {
public:
    EffectService() = default;
    EffectService(const EffectService&) = delete;
    EffectService& operator=(const EffectService&) = delete;

    EffectGroup& open_group(EffectGroupKind kind);
    // Takes the component in every case: kept in the first free slot, or
    // counted in `dropped` and destroyed when all 384 are taken.
    std::optional<std::uint64_t> schedule(EffectGroup& group,
                                          std::unique_ptr<particle::EffectComponent> component,
                                          float delay, float duration);
    // A component that started and advanced once stays as it is until a
    // drawn frame collected it (within kUndrawnHoldSeconds), once the
    // service has been drawn at all: a level that is never drawn runs its
    // effects on the clock alone.
    void advance(float seconds);
    // Marks what it collected as drawn.
    void collect_draws(std::int32_t pass, std::vector<particle::EffectDraw>& out) const;

    std::uint64_t dropped = 0;
    std::array<EffectSlot, kEffectSlots> slots;
    std::list<EffectGroup> groups;  // oldest first
    std::uint32_t active = 0;
    std::uint64_t last_group_id = 0;
    mutable bool drawing = false;  // some frame collected the draws
};

struct EffectTableEntry {
    std::int32_t handle = 0;
    bool loaded = false;
};

inline constexpr std::size_t kEffectTableSize = 41;
// Entries below this are particle assets, the rest effect textures.
inline constexpr std::size_t kFirstEffectTexture = 26;

using EffectTable = std::array<EffectTableEntry, kEffectTableSize>;
using EffectNameLoader = std::function<std::int32_t(const std::string&)>;

// The table's entry of a broken window's shards (its name "ShatterWindow").
inline constexpr std::int32_t kShatterWindowEffect = 9;

// The built-in names by table index.
const std::array<const char*, kEffectTableSize>& effect_table_names();

// Entries 0 to 25 through the PAR loader (loaded whatever the handle),
// 26 to 40 through the texture loader; a texture that does not resolve
// stops the loading with an error.
EffectTable load_effect_table(const EffectNameLoader& par_loader,
                              const EffectNameLoader& texture_loader);

// The loaded entry of the index's low 8 bits taken as signed, or null.
const EffectTableEntry* effect_table_entry(const EffectTable& table, std::int32_t index);

// Exit wound, entry wound, hit code 0x0C, hit code 0x10, and a fifth nobody
// reads.
using WoundEffectIds = std::array<std::int32_t, 5>;
std::int32_t fill_wound_effect_defaults(WoundEffectIds& ids);
void load_wound_effect_ids(WoundEffectIds& ids, const EffectTable& table);
std::int32_t wound_effect_id(const WoundEffectIds& ids, std::uint32_t index);

// x, y and z scaled to unit length by the console's steps; w kept.
void normalize_axis(particle::Quad& v);

bool spawn_effect(EffectService& service, particle::ParticleWorld* world, std::int32_t handle,
                  const particle::QuadMatrix& matrix);
bool spawn_table_effect(EffectService& service, particle::ParticleWorld* world,
                        const EffectTable& table, std::int32_t index,
                        const particle::QuadMatrix& matrix);
bool spawn_table_effect_at(EffectService& service, particle::ParticleWorld* world,
                           const EffectTable& table, std::int32_t index,
                           const particle::Quad& position);
// A takedown effect oriented along a direction.
bool spawn_oriented_effect(EffectService& service, particle::ParticleWorld* world,
                           std::int32_t handle, float x, float y, float z, float dx, float dy,
                           float dz);

struct PointLightResult {
    std::uint64_t index = 0;
    bool acquired = false;
};

// Takes the first free record of the point pool and sets it up as a point
// light (not yet lit).
PointLightResult acquire_point_light(LevelLights* lights, const particle::Quad& colour,
                                     const particle::Quad& position, float inner, float outer);
PointLightResult spawn_point_light(EffectService& service, LevelLights* lights,
                                   const particle::QuadMatrix& matrix, float outer, float duration);

struct MuzzleEffectRequest {
    bool light = false;
    particle::QuadMatrix matrix{};
    std::int32_t effect = 0;
};
struct MuzzleEffectResult {
    std::optional<std::uint64_t> light;
    bool particle = false;
};
MuzzleEffectResult spawn_muzzle_effect(EffectService& service, particle::ParticleWorld* world,
                                       LevelLights* lights, const MuzzleEffectRequest& request);

}  // namespace tovik
