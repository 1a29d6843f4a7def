#pragma once
// The play session's side of four mission script natives that create
// visible effects: game::SpawnParticle and game::SpawnLight (scheduled with
// the effect service, noted for the world message router and sent to the
// other machines of a LAN game), game::Shatter (a window or panel breaks
// with the ShatterWindow effect) and game::CreateBlast (an explosion with
// its tremor). Each returns true to the script.

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <ostream>
#include <vector>

#include "effect_spawns.h"
#include "dynamic_object_id.h"
#include "explosion.h"
#include "object_damage.h"
#include "particle_assets.h"
#include "population.h"
#include "world_message_queues.h"

namespace tovik {
class GameSoundManager;
}

namespace tovik::play {

struct WorldLanCore;

// A population object's model entry as the level's model loading leaves it.
struct ShatterModelEntry {
    bool loaded = false;
    // The model's quad placement data, when it has its quad flag.
    std::optional<particle::ShatterQuad> quad;
    // The model's texture index, when it has a texture.
    std::optional<std::int32_t> texture;
};

// What the particle world is asked to place: the shards of one window.
struct ShatterWindowRequest {
    particle::Quad centre{};
    particle::Quad point{};           // the script's point
    particle::QuadMatrix placement{};  // the object's pose: position, basis, scale
    std::optional<particle::ShatterQuad> quad;  // none: placed by the bounds
    WxmBounds bounds;
    std::int32_t texture = -1;  // -1 when none
    particle::ShatterLosQuery line_of_sight;
};

struct ShatterWindowPlacement {
    particle::Quad point{};
    float floor = 0.0f;
    std::size_t los_requests = 0;
};

// The session's services game::Shatter reaches; each empty one is a service
// of the level that is not built, and names itself when a shatter needs it.
// What the shatters made over the level pass: assets placed, and breaks of
// an object without a model, which make none.
struct ShatterCounts {
    std::uint64_t made = 0;
    std::uint64_t without_model = 0;
};

struct ShatterServices {
    const std::vector<PopulationObject>* population = nullptr;
    // The model entry of a population record (by its position in the list).
    std::function<ShatterModelEntry(std::size_t record)> model_entry;
    // The centre of a record's WXM bounds, and the bounds themselves.
    std::function<particle::Quad(std::size_t record)> object_centre;
    std::function<std::optional<WxmBounds>(std::size_t record)> wxm_bounds;
    // The moved pose of a pathed object (kind 2, the object world's
    // receiver) or a lift (kind 3).
    std::function<particle::QuadMatrix(std::size_t record)> moved_pose;
    // The dynamic object IDs: category 231 is taken for each shatter.
    DynamicIdCounters* dynamic_ids = nullptr;
    std::function<bool(std::uint32_t id)> id_in_use;
    // Registers an effect instance's placement with the dynamic object
    // registry under its asset ID.
    std::function<void(std::uint32_t asset, const particle::QuadMatrix& placement)>
        register_placement;
    // The session's effect instances and their counter.
    std::list<ParticleObject>* instances = nullptr;
    std::uint64_t* instance_counter = nullptr;
    // Installed on each instance: called when its effect changes state.
    std::function<void(std::uint32_t asset, bool on)> instance_finished;
    // The particle world's ShatterWindow placement; it starts the shatter
    // on the instance.
    std::function<ShatterWindowPlacement(ParticleObject& instance,
                                         const ShatterWindowRequest& request)>
        place_shatter_window;
    particle::ShatterLosQuery line_of_sight;
    // The level's texture remap table (empty when the level has none).
    std::function<std::int32_t(std::int32_t texture)> remap_texture;
    GameSoundManager* sounds = nullptr;
    ShatterCounts* counts = nullptr;  // null: nothing counts them
};

struct ScriptedEffectsWorld {
    EffectService* effects = nullptr;
    particle::ParticleWorld* particles = nullptr;  // null without a particle world
    const EffectTable* effect_table = nullptr;
    LevelLights* lights = nullptr;  // the point light pool; null without level lights
    SpawnCounters* counters = nullptr;
    WorldMessageQueues* queues = nullptr;
    WorldLanCore* lan = nullptr;  // null outside a LAN game
    // The session's run-or-defer queue: runs the step at once or when the
    // queue is next flushed.
    std::function<void(std::function<void()> step)> run_or_defer;
    // The LAN key of an actor by its ID (0 when it has no live key).
    std::function<std::uint32_t(std::uint32_t actor)> actor_key;
    ExplosionWorld* explosions = nullptr;
    // The blast-object world's handle of a script's source object.
    std::function<std::uint64_t(std::uint32_t object)> script_object;
    // A camera tremor at a position: two strengths, inner and outer radius.
    std::function<void(const BlastVector& at, float a, float b, float inner, float outer)>
        add_tremor;
    ShatterServices shatter;
    const std::uint32_t* frame = nullptr;
    std::ostream* trace = nullptr;
};

bool spawn_script_particle(ScriptedEffectsWorld& world, std::uint32_t id,
                           const particle::Quad& position, std::int8_t effect, bool on_actor);

bool spawn_script_light(ScriptedEffectsWorld& world, std::uint32_t id,
                        const particle::Quad& position, float outer, float duration,
                        bool on_actor);

bool shatter_population_gob(ScriptedEffectsWorld& world, std::uint32_t id,
                            const particle::Quad& point);

bool create_script_blast(ScriptedEffectsWorld& world, std::uint32_t source, std::int32_t damage,
                         float strength, float inner, float outer);

}  // namespace tovik::play
