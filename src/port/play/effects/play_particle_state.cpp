/*
 * Starts, steps and ends the particle effects of one level on a shared PlayParticleState. An
 * atmosphere request ends the active smoke field or weather record and builds a new one, which the
 * per-frame advance functions then update through a host: callbacks that spawn, move and release
 * instances in the state's handle tables. The hosts capture the state by reference, so it must
 * outlive them. PLR placements and NIE assets do not use handles and are stepped directly against
 * the same particle world.
 */
#include "play_particle_state.h"

#include <algorithm>
#include <bit>
#include <ios>
#include <stdexcept>

#include "script_context.h"

namespace tovik::play {
namespace {

using particle::QuadMatrix;

// Changes ASCII a to z only, so the result does not depend on the locale and other bytes pass
// through unchanged: "Burn_1.tga" becomes "BURN_1.TGA".
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The effect is started before a handle is drawn, so a start that throws uses up no number.
// Handles count up from 1 and are not given out again, which leaves 0 free to mean "no instance".
std::uint64_t start_in(PlayParticleState& state, ParticleInstanceTable& table, std::int32_t effect,
                       const QuadMatrix& matrix, float scale, bool counted) {
    particle::OwnedInstance instance =
        particle::start_owned_instance(state.world, effect, scale, &matrix);
    const std::uint64_t handle = table.next++;
    // A handle already in the table keeps its instance; the new one is freed.
    if (table.instances.emplace(handle, std::move(instance)).second && counted) ++table.started;
    return handle;
}

// The SmokeField object stays in its optional after this, emptied of puffs; the cleared flag is
// what marks it as ended. A second call therefore does nothing.
void end_smoke_field(PlayParticleState& state) {
    if (!state.smoke_active || !state.smoke) return;
    for (const SmokePuff& puff : state.smoke->puffs) {
        // A puff with handle 0 owns no instance, so there is nothing to free or count.
        if (puff.handle == 0) continue;
        state.smoke_nodes.instances.erase(puff.handle);
        ++state.smoke_nodes.removed;
    }
    state.smoke->puffs.clear();
    state.smoke_active = false;
}

// Freeing the owned instance stops its effect and gives its drop pool back.
void release_weather_instance(PlayParticleState& state, std::uint64_t handle) {
    // Looked up before erasing so that an unknown handle throws while the table and the removed
    // count are still untouched.
    const auto it = state.weather_instances.instances.find(handle);
    if (it == state.weather_instances.instances.end())
        throw std::runtime_error("invalid map<K, T> key");
    state.weather_instances.instances.erase(it);
    ++state.weather_instances.removed;
}

// The reference stays good while other instances come and go, and ends when this handle is
// released.
particle::EffectInstance& weather_instance(PlayParticleState& state, std::uint64_t handle) {
    const auto it = state.weather_instances.instances.find(handle);
    if (it == state.weather_instances.instances.end())
        throw std::runtime_error("invalid map<K, T> key");
    return *it->second;
}

// The flag is cleared last: if a release throws, the record still counts as active.
void end_weather_record(PlayParticleState& state) {
    if (!state.weather_active || !state.weather) return;
    state.weather->release_all(
        [&](std::uint64_t handle) { release_weather_instance(state, handle); });
    state.weather_active = false;
}

// The effect-table name of a type, when it has one.
void write_type_name(std::ostream& log, std::int32_t type) {
    // The range test guards the array index; a negative type or one past the table is logged by
    // its number alone.
    if (type >= 0 && type < static_cast<std::int32_t>(kEffectTableSize))
        log << " (" << effect_table_names()[static_cast<std::size_t>(type)] << ")";
}

tovik::ParticleObject& nie_asset(PlayParticleState& state, std::uint32_t id) {
    const auto it = state.nie_assets.find(id);
    if (it == state.nie_assets.end())
        throw std::runtime_error("NIE " + std::to_string(id) +
                                 ": kind-2 asset without a particle asset");
    return it->second;
}

// The last entry with the id wins: with (7, "A") and then (7, "B") the answer for 7 is "B". An id
// without an entry gives an empty string.
std::string last_nie_name(const PlayParticleState& state, std::uint32_t id) {
    std::string name;
    for (const NieParticleName& entry : state.nie_names)
        if (entry.id == id) name = entry.name;
    return name;
}

// Runs one step on an asset and puts the id and name in front of any failure, so `what` brings its
// own spacing: " update: " gives "NIE 7 particle asset SPARK update: <message>". The error leaves
// as a runtime_error whatever its type was. The asset lookup sits outside the try, so its message
// is not wrapped a second time.
template <class Step>
void with_nie_context(PlayParticleState& state, std::uint32_t id, const char* what, Step step) {
    tovik::ParticleObject& asset = nie_asset(state, id);
    try {
        step(asset);
    } catch (const std::exception& error) {
        throw std::runtime_error("NIE " + std::to_string(id) + " particle asset " +
                                 last_nie_name(state, id) + what + error.what());
    }
}

}  // namespace

PlayParticleState::PlayParticleState(std::vector<particle::ParticleDefinition*> definitions)
    : world(std::move(definitions)) {}

std::uint64_t start_smoke_node_effect(PlayParticleState& state, std::int32_t effect,
                                      const QuadMatrix& matrix) {
    return start_in(state, state.smoke_nodes, effect, matrix, 1.0f, true);
}

std::uint64_t start_weather_effect(PlayParticleState& state, std::int32_t effect,
                                   const QuadMatrix& matrix) {
    return start_in(state, state.weather_instances, effect, matrix, 1.0f, true);
}

void step_level_particle_objects(PlayParticleState& state, float seconds, std::uint64_t frame) {
    // Set before the loop so that the updates below run under the new frame number.
    state.world.frame = frame;
    // Looked up once for the whole step; without an entry 9 the assets receive an empty handle.
    std::optional<std::int32_t> shard_handle;
    if (const EffectTableEntry* entry = effect_table_entry(state.table, 9)) shard_handle = entry->handle;
    for (PlrParticleRecord& record : state.plr) {
        if (record.asset.released || !record.asset.instance) continue;
        // Passes the address of the record's own matrix, so `plr` must not grow or shrink during
        // this loop.
        record.asset.update(state.world, &record.matrix, seconds, shard_handle);
    }
}

bool update_smoke_field(PlayParticleState& state,
                        const MissionScriptWorld::AtmosphereEffect& effect, std::ostream& log) {
    // Must come before the emplace below: the old field's puffs hold the only handles to their
    // instances, and replacing the field first would leave those instances in the table with
    // nobody to release them.
    end_smoke_field(state);
    end_weather_record(state);
    // Keeps the low byte and reads it as signed: 0x105 becomes 5, 0x1FF becomes -1.
    const auto type = static_cast<std::int8_t>(effect.type & 0xFF);
    state.smoke.emplace(type, effect.values[0], effect.values[1], effect.values[2],
                        effect.values[3]);
    state.smoke_active = true;
    ++state.smoke_fields_started;
    const SmokeField& field = *state.smoke;
    log << "Smoke field (00232c00 -> 00235df0): type " << static_cast<int>(type);
    write_type_name(log, type);
    log << ", disc " << field.disc << ", fade " << field.fade << ", spacing " << field.spacing
        << ", strength " << field.strength << ", " << field.ring_points
        << " ring points per update\n";
    return true;
}

bool update_weather_field(PlayParticleState& state,
                          const MissionScriptWorld::AtmosphereEffect& effect, std::ostream& log) {
    // The wind belongs to the particle world, not to the record, so ending the record does not
    // reset it and a later smoke request leaves it blowing.
    state.world.set_wind(0.0f, 0.0f, effect.extra[0], effect.extra[1], effect.extra[2]);
    end_smoke_field(state);
    end_weather_record(state);
    const auto type = static_cast<std::int8_t>(effect.type & 0xFF);
    std::optional<std::int32_t> id;
    std::optional<std::int32_t> particles;
    if (const EffectTableEntry* entry = effect_table_entry(state.table, type)) {
        id = entry->handle;
        // The sign is tested before the cast, since a negative handle would turn into a huge
        // index. A handle of -1 still reaches the record as its id, but without a particle count.
        if (entry->handle >= 0 &&
            static_cast<std::size_t>(entry->handle) < state.world.definition_count())
            particles = state.world.definition(entry->handle)
                            ->get<std::int32_t>(particle::par_field::kCount);
    }
    state.weather.emplace(type, effect.count, effect.values[0], effect.values[1], effect.values[2],
                          id, particles);
    state.weather_active = true;
    const WeatherField& record = *state.weather;
    // The previous record's instances have given their pools back by now, so the resize comes
    // between the old instances and the first new one. A record without an effect leaves the pools
    // as they are.
    if (record.effect >= 0) state.world.resize_drop_pools(record.drops);
    ++state.weather_records_started;
    // The cast through an unsigned byte stops sign extension, so type -1 prints as 0xff and not
    // 0xffffffff. Hex mode sticks to the stream, hence the return to dec.
    log << "Weather record (00232c00 -> 002348e0): type 0x" << std::hex
        << static_cast<unsigned>(static_cast<std::uint8_t>(type)) << std::dec;
    write_type_name(log, type);
    log << ", effect id " << record.effect << " (" << record.particles << " particles), "
        << record.drops << " drops per pool entry, near " << record.near << ", far " << record.far
        << ", +b8 " << record.extra << "; group (0, 0, " << effect.extra[0] << ", "
        << effect.extra[1] << ", " << effect.extra[2] << ")\n";
    return true;
}

// The cells hold the float's bits in a 32-bit word, so the word is reinterpreted and not
// converted: 0x3F800000 reads as 1.0. A cell of another type throws with the variable's name.
BulletTracerScale tracer_scale_limits(ScriptContext& script) {
    const auto cell = [&script](const char* name) {
        const Value& value = script.engine_cell(name);
        const auto* word = std::get_if<std::uint32_t>(&value);
        if (word == nullptr)
            throw std::runtime_error(std::string("Tracer scale: the engine variable ") + name +
                                     " is not a number cell");
        return std::bit_cast<float>(*word);
    };
    return {cell("game::MinFTScale"), cell("game::MaxFTScale"), cell("game::FTPower")};
}

SmokeFieldHost smoke_field_host(PlayParticleState& state,
                                std::function<std::optional<QuadMatrix>()> camera,
                                std::function<std::int32_t()> random) {
    SmokeFieldHost host;
    host.effect_for_type = [&state](std::int32_t type) -> std::optional<std::int32_t> {
        const EffectTableEntry* entry = effect_table_entry(state.table, type);
        if (entry == nullptr) return std::nullopt;
        return entry->handle;
    };
    host.camera = std::move(camera);
    host.random = std::move(random);
    host.spawn_puff = [&state](std::int32_t effect, const QuadMatrix& matrix) {
        return start_smoke_node_effect(state, effect, matrix);
    };
    host.release_puff = [&state](std::uint64_t handle) {
        // Releasing a handle that is already gone is harmless, and only a real removal is counted.
        if (state.smoke_nodes.instances.erase(handle) != 0) ++state.smoke_nodes.removed;
    };
    host.set_puff_strength = [&state](std::uint64_t handle, float strength) {
        // Here an unknown handle throws, unlike in the release above; advance_smoke_field adds its
        // context to the error.
        state.smoke_nodes.instances.at(handle)->fade_level = strength;
    };
    host.advance_puff = [&state](std::uint64_t handle, const QuadMatrix& matrix, float seconds) {
        particle::EffectInstance& instance = *state.smoke_nodes.instances.at(handle);
        // An instance with no live particles is not stepped, but stays in the table until its puff
        // is released.
        if (instance.live_count != 0)
            state.world.update_emitter(instance, &matrix, false, seconds, nullptr);
    };
    return host;
}

WeatherFieldHost weather_field_host(
    PlayParticleState& state, const particle::WeatherCamera& camera,
    std::function<bool(std::uint64_t volume, const particle::Quad& point)> in_volume) {
    WeatherFieldHost host;
    host.point_in_volume = std::move(in_volume);
    host.spawn_instance = [&state](std::int32_t effect, const QuadMatrix& matrix) {
        return start_weather_effect(state, effect, matrix);
    };
    host.release_instance = [&state](std::uint64_t handle) {
        release_weather_instance(state, handle);
    };
    const particle::WeatherCamera* view = &camera;
    // `extra` travels as a float but is a plain word to the emitter, so its bits are passed on
    // unchanged; a numeric conversion would alter them.
    host.configure_instance = [&state, view](std::uint64_t handle, bool rain, float near, float far,
                                             float extra) {
        set_weather_emitter_area(weather_instance(state, handle), view, rain, near, far,
                                 std::bit_cast<std::int32_t>(extra));
    };
    host.set_instance_bounds = [&state, view](std::uint64_t handle,
                                              const particle::WeatherBounds& bounds, bool rain) {
        set_weather_emitter_value(weather_instance(state, handle), view, bounds.min, bounds.max,
                                  rain);
    };
    // The record sets no spread of its own: the drops fall straight.
    host.set_instance_share = [&state](std::uint64_t handle, float share) {
        set_weather_emitter_density(weather_instance(state, handle), share, 0.0f);
    };
    host.advance_instance = [&state](std::uint64_t handle, const QuadMatrix& matrix,
                                     float seconds) {
        state.world.update_emitter(weather_instance(state, handle), &matrix, false, seconds,
                                   nullptr);
    };
    // Moves the shared wind only; the instances are stepped one by one through advance_instance.
    host.advance_weather = [&state](float seconds) { state.world.advance_wind(seconds); };
    return host;
}

// Both tests matter, since an ended field remains in the optional with its flag off. A failed
// update does not clear the flag.
void advance_smoke_field(PlayParticleState& state, float seconds, const SmokeFieldHost& host) {
    if (!state.smoke_active || !state.smoke) return;
    try {
        state.smoke->update(seconds, host);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Smoke field 00234c40 update: ") + error.what());
    }
}

void advance_weather_field(PlayParticleState& state, float seconds, const WeatherCamera& camera,
                           std::span<const WeatherVolume> volumes, const WeatherFieldHost& host) {
    if (!state.weather_active || !state.weather) return;
    try {
        state.weather->update(seconds, camera, volumes, host);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Weather record 00232f10 update: ") + error.what());
    }
}

void nie_particle_update(PlayParticleState& state, std::uint32_t id, float seconds,
                         const std::optional<QuadMatrix>& matrix) {
    with_nie_context(state, id, " update: ", [&](tovik::ParticleObject& asset) {
        // The asset is given the address of a local copy, so a change to the caller's matrix
        // during the update cannot reach it. No matrix becomes a null pointer, and no shard handle
        // is passed, unlike for PLR placements.
        const std::optional<QuadMatrix> copy = matrix;
        asset.update(state.world, copy ? &*copy : nullptr, seconds, std::nullopt);
    });
}

// An id without an asset throws for off as well as for on.
void nie_particle_presence(PlayParticleState& state, std::uint32_t id, bool on) {
    with_nie_context(state, id, " present: ", [&](tovik::ParticleObject& asset) {
        if (on)
            asset.present_on(state.world, nullptr);
        else
            asset.present_off();
    });
}

void nie_particle_reset(PlayParticleState& state, std::uint32_t id) {
    with_nie_context(state, id, " reset: ", [&](tovik::ParticleObject& asset) {
        asset.reset(state.world, nullptr);
    });
}

// Positions in the list serve as texture handles, so entries may only be appended, never sorted or
// removed. Asking for "scorch.tga", "burn.tga" and "SCORCH.TGA" in a fresh level gives 0, 1 and 0.
// A missing name takes no position.
std::int32_t material_decal_index(PlayParticleState& state, const std::string& name,
                                  const std::set<std::string>& members, std::ostream& log) {
    ++state.decal_requests;
    const std::string key = upper(name);
    if (members.count(key) != 0) {
        auto it = std::find(state.specfx_textures.begin(), state.specfx_textures.end(), key);
        if (it == state.specfx_textures.end()) {
            state.specfx_textures.push_back(key);
            // push_back may move the storage, which invalidates `it`, so it is taken again from
            // the end.
            it = state.specfx_textures.end() - 1;
        }
        return static_cast<std::int32_t>(it - state.specfx_textures.begin());
    }
    ++state.decal_misses;
    log << "Material decal (004089f0 -> 00380a40 -> 0037fea0): " << name
        << " is not in SPECFX.HOG; +2c = -1\n";
    return -1;
}

// The reader is called only for a listed member and gets the upper-case name; an empty file comes
// back as an empty string, distinct from no value.
std::optional<std::string> read_par_file(
    const std::string& name, const std::set<std::string>& members,
    const std::function<std::string(const std::string& member)>& read_member) {
    const std::string key = upper(name);
    if (members.count(key) == 0) return std::nullopt;
    return read_member(key);
}

}  // namespace tovik::play
