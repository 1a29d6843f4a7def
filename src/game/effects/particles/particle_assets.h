#pragma once
// The level's particle assets: the library that turns asset names (".par"
// files of the level's particle archive) into effect handles, loading each
// definition and the children it names once, and the particle object, the
// state of one placed, long-lived effect (a PLR placement, a kind-2 NI event
// object or a shattering window) with the world instance it draws.
//
// The library's definitions are the particle world's: a definition's index
// in the library is its effect handle, and the world refers to them without
// owning them, so they must not change once the world is built.
//
// Errors of the particle object are "particle asset: unhosted <text>
// (<address>)"; a missing or unreadable file only leaves its handle at -1.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "particle_instance.h"
#include "particle_world.h"

namespace tovik {

// Raises "particle asset: unhosted <text> (<address>)".
[[noreturn]] void raise_particle_asset_error(std::string_view text, std::uint32_t address);

// The name itself when it is at least four characters long and contains
// ".par" anywhere; otherwise the name followed by ".par".
std::string with_par_extension(const std::string& name);

// The definition's name line as stored (up to its first zero byte).
std::string definition_name(const particle::ParticleDefinition& definition);

// The four assets the particle world treats specially, in `builtin` order.
inline constexpr std::array<const char*, 4> kBuiltinParticleAssets = {
    "ShatterWindow.par", "SnowBelarus2.par", "RainTokyo.par", "RainLorelei.par"};

class ParticleAssetLibrary {
public:
    // A file's bytes, or nothing when the archive has no such file.
    using Reader = std::function<std::optional<std::string>(const std::string&)>;

    explicit ParticleAssetLibrary(Reader reader = {});

    // Loads the asset's file (with ".par" added when needed) and answers
    // its handle, -1 when it did not resolve; a built-in name also stores
    // the handle in its `builtin` slot.
    std::int32_t load_asset(const std::string& name);
    // Loads a definition and (recursively) the children it names, once.
    void load(const std::string& file);
    // The handle of the first definition whose name line gives the file's
    // key, or -1; loads nothing.
    std::int32_t find(const std::string& file) const;
    // Non-owning pointers to every definition, in handle order.
    std::vector<particle::ParticleDefinition*> definition_list() const;

    const std::array<std::int32_t, 4>& builtin() const { return builtin_; }
    const std::vector<std::string>& textures() const { return textures_; }
    std::size_t size() const { return definitions_.size(); }
    const particle::ParticleDefinition& definition(std::size_t handle) const {
        return *definitions_.at(handle);
    }

private:
    Reader reader_;
    std::vector<std::unique_ptr<particle::ParticleDefinition>> definitions_;
    std::vector<std::string> textures_;
    std::array<std::int32_t, 4> builtin_{};
};

// Copies the library's built-in handles into the world the way it treats
// them: the ShatterWindow definition and the three rain and snow ones.
void apply_builtin_handles(particle::ParticleWorld& world,
                           const std::array<std::int32_t, 4>& builtin);

// Object type (bits 16 to 23 of the object id) that is unregistered once its
// effect has run out.
inline constexpr std::uint32_t kReleasedOnEndType = 0xE7;

class ParticleObject {
public:
    // A kind-2 NI event object's asset (object id 0).
    explicit ParticleObject(std::int32_t effect);
    // A PLR placement.
    ParticleObject(std::int32_t effect, std::uint32_t object_id);

    std::int32_t effect = -1;
    bool enabled = true;
    bool present = false;
    std::uint32_t object_id = 0;
    float age = 0.0f;
    float scale = 1.0f;
    bool released = false;
    particle::OwnedInstance instance;
    std::function<void(std::uint32_t, bool)> on_change;

    // Builds the instance (when the handle is valid and there is none) at
    // the object's age; always sets `present`.
    void present_on(particle::ParticleWorld& world, const particle::QuadMatrix* attach);
    // Rebuilds the instance from age 0.
    void reset(particle::ParticleWorld& world, const particle::QuadMatrix* attach);
    void present_off();
    void set_enabled(bool value);

    // One frame: advances a live instance, turns the object off once its
    // last emitter died (releasing a type-0xE7 object for good), and gives
    // the position of a ShatterWindow shard hit on a reported frame.
    std::optional<particle::Quad> update(particle::ParticleWorld& world,
                                         const particle::QuadMatrix* matrix, float seconds,
                                         std::optional<std::int32_t> shard_handle);
    // Appends the instance's batches (nothing without an instance).
    void draw(particle::ParticleWorld& world, std::uint32_t pass,
              std::vector<particle::ParticleBatch>& batches,
              std::optional<float> fade = std::nullopt,
              std::vector<particle::PrimitiveBatch>* sprite_sink = nullptr,
              std::vector<particle::PrimitiveBatch>* shard_sink = nullptr);
    // The instance's box, scaled when `scale` is not exactly 1.
    std::optional<particle::EffectBounds> bounds() const;
};

}  // namespace tovik
