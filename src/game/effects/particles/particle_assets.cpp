/*
 * Turns asset names into handles and runs the placed objects that use them. `load_asset` completes
 * the name, lets `load` read, parse and append the definition with its children, then looks the
 * handle up again with `find`. Definitions and texture names grow in step, so one handle indexes
 * both. A ParticleObject holds such a handle and builds its instance from it in `present_on`;
 * updating, drawing and bounds then work on that instance and do little or nothing without one.
 */
#include "particle_assets.h"

#include <algorithm>
#include <stdexcept>

#include "console_address.h"
#include "host_slot.h"
#include "par_parser.h"

namespace tovik {
namespace {

namespace f = particle::par_field;

constexpr std::uint32_t kReleasedAsset = 0x0040C9A0;
constexpr std::uint32_t kShardHitMessage = 0x001C57E0;

using NameKey = std::array<std::uint8_t, 16>;

NameKey key_of(const std::string& name) {
    NameKey key{};
    // The size plus one takes in the terminating zero, where length 0 makes the key stop. A name
    // such as "fx\Spark.par" gives the key "spark".
    particle::par_name_key(key.data(), name.c_str(), name.size() + 1, 0);
    return key;
}

}  // namespace

void raise_particle_asset_error(std::string_view text, std::uint32_t address) {
    throw std::runtime_error("particle asset: unhosted " + std::string(text) + " (" +
                             hex8(address) + ")");
}

std::string with_par_extension(const std::string& name) {
    // The match may lie anywhere, so "a.parts" is returned unchanged.
    if (name.size() >= 4 && name.find(".par") != std::string::npos) return name;
    return name + ".par";
}

std::string definition_name(const particle::ParticleDefinition& definition) {
    return particle::read_definition_name(definition, f::kName);
}

ParticleAssetLibrary::ParticleAssetLibrary(Reader reader) : reader_(std::move(reader)) {}

std::int32_t ParticleAssetLibrary::load_asset(const std::string& name) {
    const std::string file = with_par_extension(name);
    load(file);
    // The lookup compares the name line inside the definition, not the name the file was read
    // under, so the two must give the same key for the handle to resolve.
    const std::int32_t handle = find(file);
    for (std::size_t i = 0; i < kBuiltinParticleAssets.size(); ++i) {
        // This comparison is exact and case-sensitive, unlike the lower-cased key used by `find`.
        // The slot takes the handle even when it is -1.
        if (file == kBuiltinParticleAssets[i]) {
            builtin_[i] = handle;
            break;
        }
    }
    return handle;
}

void ParticleAssetLibrary::load(const std::string& file) {
    // A parent is appended before its children load, so a child that names its parent ends here
    // instead of recursing.
    if (find(file) != -1) return;
    const std::optional<std::string> bytes =
        host_slot(reader_, "ParticleAssetLibrary", "reader", " (the level's PAR archive)")(file);
    if (!bytes) return;
    auto definition = std::make_unique<particle::ParticleDefinition>();
    definition->bytes.fill(0xA5);
    std::string texture;
    if (!particle::parse_par(*bytes, *definition, texture)) return;
    particle::finish_par_definition(*definition);
    // Appended only after parsing and finishing succeeded, so a rejected text takes up no handle.
    definitions_.push_back(std::move(definition));
    textures_.push_back(texture);
    const particle::ParticleDefinition& loaded = *definitions_.back();
    // A count still holding the fill pattern 0xA5A5A5A5 is negative as a signed word and becomes
    // 0; a count of 12 becomes 8.
    const std::int32_t children = std::clamp<std::int32_t>(
        loaded.get<std::int32_t>(f::kChildCount), 0, static_cast<std::int32_t>(f::kMaxChildren));
    // Names first: a child's load appends to `definitions_`.
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < children; ++i)
        names.push_back(particle::read_definition_name(
            loaded, f::kChildren + f::kChildSize * static_cast<std::size_t>(i)));
    for (const std::string& child : names) load(child + ".par");
}

std::int32_t ParticleAssetLibrary::find(const std::string& file) const {
    const NameKey key = key_of(file);
    for (std::size_t i = 0; i < definitions_.size(); ++i)
        if (key_of(definition_name(*definitions_[i])) == key) return static_cast<std::int32_t>(i);
    return -1;
}

std::vector<particle::ParticleDefinition*> ParticleAssetLibrary::definition_list() const {
    std::vector<particle::ParticleDefinition*> list;
    list.reserve(definitions_.size());
    // The pointers lead to separately allocated records, so a later load that grows the library
    // does not move them.
    for (const auto& definition : definitions_) list.push_back(definition.get());
    return list;
}

void apply_builtin_handles(particle::ParticleWorld& world,
                           const std::array<std::int32_t, 4>& builtin) {
    world.shatter_definition = builtin[0];
    world.weather_definitions = {builtin[1], builtin[2], builtin[3]};
}

ParticleObject::ParticleObject(std::int32_t effect_handle) : effect(effect_handle) {}

ParticleObject::ParticleObject(std::int32_t effect_handle, std::uint32_t id)
    : effect(effect_handle), object_id(id) {}

void ParticleObject::present_on(particle::ParticleWorld& world,
                                const particle::QuadMatrix* attach) {
    if (effect != -1 && !instance) {
        particle::OwnedInstance fresh = particle::start_owned_instance(world, effect, 1.0f, attach);
        // `present_off` leaves `age` alone, so an object switched off and on again resumes at the
        // time it had reached.
        fresh->time = age;
        instance = std::move(fresh);
    }
    present = true;
}

void ParticleObject::reset(particle::ParticleWorld& world, const particle::QuadMatrix* attach) {
    age = 0.0f;
    // The old instance has to go first, because `present_on` builds one only when there is none.
    instance.reset();
    present = false;
    present_on(world, attach);
}

void ParticleObject::present_off() {
    instance.reset();
    present = false;
}

void ParticleObject::set_enabled(bool value) {
    // The callback runs before the field changes, so it still sees the old `enabled`, and it also
    // runs when the value stays the same.
    if (on_change) on_change(object_id, value);
    enabled = value;
}

std::optional<particle::Quad> ParticleObject::update(particle::ParticleWorld& world,
                                                     const particle::QuadMatrix* matrix,
                                                     float seconds,
                                                     std::optional<std::int32_t> shard_handle) {
    if (released)
        raise_particle_asset_error("the update of an unregistered (released type-e7) asset",
                                   kReleasedAsset);
    if (instance) {
        if (instance->live_count != 0) {
            world.update_emitter(*instance, matrix, false, seconds, nullptr);
        } else if (enabled) {
            if (on_change) on_change(object_id, false);
            enabled = false;
            // An id of 0x00E70012 gives 0xE7 here. From then on `update` and `draw` raise, so a
            // caller has to look at `released` first.
            if (((object_id >> 16) & 0xFFu) == kReleasedOnEndType) {
                released = true;
                instance.reset();
            }
        }
        // Age also advances on the frame the effect ends, and afterwards for as long as a finished
        // instance is kept.
        age = particle::flushed::add(age, seconds);
    }
    // Tested again because the block above may just have dropped the instance.
    if (instance && instance->hit == 1) {
        if (!shard_handle)
            raise_particle_asset_error("the effect table entry 9 (00236f20) of a shard-hit message",
                                       kShardHitMessage);
        // Hits are reported on frames 0, 8, 16 and so on, and only for an object whose own effect
        // is the shard definition.
        if (*shard_handle == effect && (world.frame & 7u) == 0) return instance->hit_point;
    }
    return std::nullopt;
}

void ParticleObject::draw(particle::ParticleWorld& world, std::uint32_t pass,
                          std::vector<particle::ParticleBatch>& batches, std::optional<float> fade,
                          std::vector<particle::PrimitiveBatch>* sprite_sink,
                          std::vector<particle::PrimitiveBatch>* shard_sink) {
    if (released)
        raise_particle_asset_error("the draw of an unregistered (released type-e7) asset",
                                   kReleasedAsset);
    if (instance) world.draw_effect(*instance, pass, batches, fade, sprite_sink, shard_sink);
}

std::optional<particle::EffectBounds> ParticleObject::bounds() const {
    if (!instance) return std::nullopt;
    const particle::EffectBounds box = particle::effect_bounds(*instance);
    if (scale != 1.0f) return particle::scale_effect_bounds(box, scale);
    return box;
}

}  // namespace tovik
