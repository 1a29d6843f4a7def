/*
 * Carries out the effects that scripts ask for: particles, lights, shattered windows and blasts.
 * The two spawns act locally at once, leave a note in a queue, and hand their network message to
 * run_or_defer, which may run it later. The shatter checks its record, model and effect table
 * before it creates an instance, then places that instance and plays the sound. The blast is
 * worked out by the explosion world, and its result shapes the tremor. Required services that are
 * absent raise errors; optional ones are skipped.
 */
#include "scripted_effects.h"

#include <stdexcept>
#include <string>

#include "game_sound_manager.h"
#include "host_slot.h"
#include "world_message_routing.h"

namespace tovik::play {

namespace {

// The network form of a spawn is sent only when it runs, and only while the
// core says the game is a network game that relays spawns.
bool spawns_relayed(const WorldLanCore& lan) {
    // Both bytes must be nonzero; a network game without the relay byte sends nothing.
    return lan_byte(lan, WorldLanCore::kNetworkGameByte) != 0 &&
           lan_byte(lan, WorldLanCore::kRelayByte) != 0;
}

std::uint32_t spawn_owner_key(const ScriptedEffectsWorld& world, std::uint32_t id, bool on_actor,
                              const char* missing) {
    // For an actor the ID is translated to its key through the world; any other ID is the key
    // itself. Zero is refused in both cases, so no message goes out without an owner.
    const std::uint32_t key =
        on_actor ? host_slot(world.actor_key, "ScriptedEffectsWorld", "actor_key")(id) : id;
    if (key == 0) throw std::runtime_error(missing);
    return key;
}

constexpr std::int32_t kShatterAssetCategory = 231;
constexpr const char* kShatterServices = "ShatterServices";

std::string shatter_id_text(std::uint32_t id) { return std::to_string(id); }

// The pose of a population record: its basis rows, its position, scale 1.
particle::QuadMatrix record_pose(const PopulationObject& record) {
    // Starts as all zeros. The basis is nine values in row order, so row 1 takes elements 3 to 5,
    // and the fourth column stays 0 except in the position row.
    particle::QuadMatrix pose{};
    for (std::size_t row = 0; row < 3; ++row) {
        pose[row] = {record.basis[row * 3], record.basis[row * 3 + 1], record.basis[row * 3 + 2],
                     0.0f};
    }
    pose[3] = {record.position.x, record.position.y, record.position.z, 1.0f};
    return pose;
}

particle::QuadMatrix identity_at(const particle::Quad& at) {
    particle::QuadMatrix m{};
    m[0] = {1, 0, 0, 0};
    m[1] = {0, 1, 0, 0};
    m[2] = {0, 0, 1, 0};
    // The fourth component of the given point is dropped and replaced by 1, as a position row
    // needs.
    m[3] = {at[0], at[1], at[2], 1.0f};
    return m;
}

}  // namespace

bool spawn_script_particle(ScriptedEffectsWorld& world, std::uint32_t id,
                           const particle::Quad& position, std::int8_t effect, bool on_actor) {
    spawn_script_particle_effect(*world.effects, world.particles, *world.effect_table, id, effect,
                                 position, *world.counters, *world.trace);
    // The note is queued for every spawn, with or without a network core.
    world.queues->particle_notes.push_back({id, effect});
    if (world.lan != nullptr) {
        // The closure holds the world by reference and the other values by copy. If it is
        // deferred, the world and its network core must still exist when it runs, since the core
        // is read again through the pointer.
        host_slot(world.run_or_defer, "ScriptedEffectsWorld", "run_or_defer")(
            [&world, id, effect, on_actor] {
                const WorldLanCore& lan = *world.lan;
                // Tested inside the closure, so the state at the time of sending decides. The
                // owner key is resolved only after it, which means an actor without a key is an
                // error only when the spawn is relayed.
                if (!spawns_relayed(lan)) return;
                const std::uint32_t key = spawn_owner_key(
                    world, id, on_actor, "002307b0: actor particle has no live raw +c NetMap key");
                host_slot(lan.send_spawn_particle, "WorldLanCore", "send_spawn_particle")(key,
                                                                                         effect);
            });
    }
    return true;
}

bool spawn_script_light(ScriptedEffectsWorld& world, std::uint32_t id,
                        const particle::Quad& position, float outer, float duration,
                        bool on_actor) {
    spawn_script_light_effect(*world.effects, world.lights, id, on_actor, position, outer,
                              duration, *world.counters, *world.trace);
    // The note takes duration before outer, the reverse of this function's parameters and of the
    // network call below; both are floats, so a swap would compile unnoticed.
    world.queues->light_notes.push_back(
        {static_cast<std::uint8_t>(on_actor ? 1 : 0), duration, outer, id});
    if (world.lan != nullptr) {
        host_slot(world.run_or_defer, "ScriptedEffectsWorld", "run_or_defer")(
            [&world, id, outer, duration, on_actor] {
                const WorldLanCore& lan = *world.lan;
                if (!spawns_relayed(lan)) return;
                const std::uint32_t key = spawn_owner_key(
                    world, id, on_actor, "00230660: actor light has no live raw +c NetMap key");
                host_slot(lan.send_spawn_light, "WorldLanCore", "send_spawn_light")(key, outer,
                                                                                   duration);
            });
    }
    return true;
}

bool shatter_population_gob(ScriptedEffectsWorld& world, std::uint32_t id,
                            const particle::Quad& point) {
    ShatterServices& services = world.shatter;
    const std::string id_text = shatter_id_text(id);
    const std::vector<PopulationObject>* records = services.population;
    // A linear search for the first record with this ID. The index matters as much as the record,
    // because the model, centre, pose and bounds services below are all asked by index.
    std::size_t index = 0;
    while (records != nullptr && index < records->size() && (*records)[index].id != id) ++index;
    if (records == nullptr || index == records->size()) {
        throw std::runtime_error("game::Shatter (00230de0): object " + id_text +
                                 " is not a population GOB (its +49 / +64 are not hosted)");
    }
    const PopulationObject& record = (*records)[index];
    std::ostream& trace = *world.trace;
    if (record.model == "no_wxm") {
        // The instance counter advances even though nothing is created, provided the particle
        // world exists, so a modelless object uses up a number just as a real shatter does.
        if (services.instance_counter != nullptr && world.particles != nullptr) {
            ++*services.instance_counter;
        }
        if (services.counts != nullptr) ++services.counts->without_model;
        trace << "game::Shatter(" << id << ") at frame " << *world.frame
              << ": no model (no_wxm), nothing (00230e30 -> 00231d70)\n";
        // Having no model is a valid outcome and not an error, unlike a model that exists but is
        // not loaded.
        return true;
    }
    // A level without its model entries has no model loaded for any record.
    const ShatterModelEntry model =
        services.model_entry ? services.model_entry(index) : ShatterModelEntry{};
    if (!model.loaded) {
        throw std::runtime_error("game::Shatter (00230e38): the model of GOB " + id_text +
                                 " is not loaded (needs the population objects)");
    }
    if (world.particles == nullptr || world.effect_table == nullptr) {
        throw std::runtime_error(
            "game::Shatter (00230f70): the effect table 004f7a50 is not hosted (needs "
            "--weapon-models)");
    }
    // Checked before an ID is allocated or an instance made, so a missing table entry leaves the
    // instance list as it was.
    const EffectTableEntry* entry = effect_table_entry(*world.effect_table, kShatterWindowEffect);
    if (entry == nullptr) {
        throw std::runtime_error(
            "game::Shatter (00230fcc): the effect table entry 9 (ShatterWindow.par) is not loaded");
    }
    if (services.dynamic_ids == nullptr) {
        raise_unfilled_host_slot(kShatterServices, "dynamic_ids",
                                 " (the dynamic object IDs of category 231)");
    }
    // The allocator is given the id_in_use test so that it can avoid IDs already taken; the result
    // identifies this instance in the placement registry.
    const std::uint32_t asset =
        allocate_dynamic_object_id(*services.dynamic_ids, kShatterAssetCategory,
                                   host_slot(services.id_in_use, kShatterServices, "id_in_use"));
    const particle::Quad centre =
        host_slot(services.object_centre, kShatterServices, "object_centre")(index);
    if (services.instances == nullptr || services.instance_counter == nullptr) {
        raise_unfilled_host_slot(kShatterServices, "instances",
                                 " (the particle world's effect instance list)");
    }
    // This reference is used down to the placement call, so nothing called in between may remove
    // or relocate the element.
    ParticleObject& instance = services.instances->emplace_back(entry->handle, asset);
    if (services.counts != nullptr) ++services.counts->made;
    // Hooked up before the instance is presented, so that a change raised during presentation is
    // not missed.
    if (services.instance_finished) instance.on_change = services.instance_finished;
    const particle::QuadMatrix placed = identity_at(centre);
    // The effect starts at the object's centre with no rotation. The object's own orientation
    // enters later, through the request's placement.
    host_slot(services.register_placement, kShatterServices, "register_placement")(asset, placed);
    instance.present_on(*world.particles, &placed);
    ++*services.instance_counter;

    trace << "game::Shatter(" << id << " " << record.label << ") at frame " << *world.frame
          << ": asset 0x" << std::hex << asset << std::dec << " (ShatterWindow id "
          << entry->handle << ") at (" << centre[0] << ", " << centre[1] << ", " << centre[2]
          << ")";
    // The object may have been presented without an effect instance coming up. The counter has
    // advanced by then, but there is nothing to place and no sound is played.
    if (!instance.instance) {
        trace << ", no instance (00231018 -> 00231d70)\n";
        return true;
    }
    ShatterWindowRequest request;
    request.centre = centre;
    request.point = point;
    // Kinds 2 and 3 are pathed objects and lifts, which may have left their authored pose, so
    // their current one is asked for. Other records use the population pose.
    request.placement =
        record.kind == 2 || record.kind == 3
            ? host_slot(services.moved_pose, kShatterServices, "moved_pose")(index)
            : record_pose(record);
    request.quad = model.quad;
    const std::optional<WxmBounds> bounds =
        services.wxm_bounds ? services.wxm_bounds(index) : std::nullopt;
    // The bounds are demanded even when the model supplies a quad, and this is reached with the
    // instance already in the list.
    if (!bounds) {
        throw std::runtime_error("game::Shatter: GOB " + id_text +
                                 " without its WXM bounds (vt+88 00213ac0)");
    }
    request.bounds = *bounds;
    // A model without a texture leaves the request's default, and without a remapper the model's
    // own texture is used.
    if (model.texture) {
        request.texture =
            services.remap_texture ? services.remap_texture(*model.texture) : *model.texture;
    }
    request.line_of_sight = services.line_of_sight;
    const ShatterWindowPlacement placement = host_slot(
        services.place_shatter_window, kShatterServices, "place_shatter_window",
        " (the particle world's ShatterWindow placement)")(instance, request);
    trace << ", " << (request.quad ? "quad" : "bounds") << " placement point ("
          << placement.point[0] << ", " << placement.point[1] << ", " << placement.point[2]
          << ") floor " << placement.floor << ", " << placement.los_requests
          << " LOS requests, texture " << request.texture << "\n";
    // Sound is optional: without a manager the window still shatters. The noise comes from the
    // object's centre, not from the point that was struck.
    if (services.sounds != nullptr) {
        GameSoundManager& sounds = *services.sounds;
        const GameSoundRequest glass = sounds.make_request(0, "O_GLASS_BREAK_L", 0, 0);
        sounds.post(sounds.play_at_message(glass, {centre[0], centre[1], centre[2], centre[3]}));
    }
    return true;
}

bool create_script_blast(ScriptedEffectsWorld& world, std::uint32_t source, std::int32_t damage,
                         float strength, float inner, float outer) {
    ExplosionWorld& explosions = *world.explosions;
    if (world.lan != nullptr) {
        // The host flag is refreshed before the blast is created, so that it is worked out under
        // the current role. Without a network core the flag keeps its earlier value.
        explosions.set_host(lan_byte(*world.lan, WorldLanCore::kSessionHostByte) != 0);
    }
    const std::uint64_t handle =
        host_slot(world.script_object, "ScriptedEffectsWorld", "script_object")(source);
    // The cast keeps the bits of a negative damage, so -1 arrives as 4294967295.
    const BlastResult result = explosions.create_blast(handle, static_cast<std::uint32_t>(damage),
                                                       strength, inner, outer);
    // The tremor takes its centre and radii from the blast's result and not from the arguments, so
    // it must follow create_blast.
    host_slot(world.add_tremor, "ScriptedEffectsWorld", "add_tremor")(
        result.centre, 1.0f, 1.0f, result.inner_radius, result.tremor_outer);
    *world.trace << "CreateBlast(" << source << ", " << damage << ", " << strength << ", " << inner
                 << ", " << outer << "): " << result.events.size()
                 << " damage events; tremor at frame " << *world.frame
                 << " (0021a35c -> 002727b0): inner " << result.inner_radius << ", outer "
                 << result.tremor_outer << "\n";
    return true;
}

}  // namespace tovik::play
