/*
 * Runs short-lived particle effects and point lights from a fixed array of slots. A spawn function
 * opens a group, builds components and schedules them; each advance moves the group clocks, starts
 * what is due, steps it and destroys what has finished. Collecting draws also feeds back into
 * advancing, because a component can be held until it has been collected once. Slots own their
 * components and groups refer to slots by index, while a light component additionally owns a claim
 * on a record of the level's point pool, which its destructor returns.
 */
#include "effect_service.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "console_float.h"

namespace tovik {
namespace {

using particle::Quad;
using particle::QuadMatrix;

constexpr float kLargest = 3.4028235e38f;
constexpr float kMuzzleLightRadius = 10.0f;
constexpr float kMuzzleLightSeconds = 0.1f;

// Row 3 carries the position; the light spawners below read it back from there.
QuadMatrix identity_at(const Quad& position) {
    return {Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0}, position};
}

void require_world(const particle::ParticleWorld* world) {
    if (world == nullptr)
        raise_effect_service_error("the particle system (003a2dd0) is not hosted");
}

LevelLight& pool_record(LevelLights* lights, std::uint64_t index) {
    if (lights == nullptr || index >= lights->point_pool.size())
        raise_effect_service_error("light outside the point pool");
    return lights->point_pool[index];
}

}  // namespace

void raise_effect_service_error(const std::string& text) {
    throw std::runtime_error("Effect service: " + text);
}

namespace particle {

// The new instance is stored only after its creation succeeds, so an error leaves the member as it
// was. `world` is not tested here: the spawn functions check it before they build the component.
void ParticleEffectComponent::start() {
    OwnedInstance fresh = make_owned_instance(*world);
    world->create_instance(*fresh, effect, 1.0f, nullptr);
    instance = std::move(fresh);
}

void ParticleEffectComponent::stop() {
    instance.reset();
}

void ParticleEffectComponent::advance(float seconds) {
    if (!instance) return;
    world->update_emitter(*instance, &matrix, false, seconds, nullptr);
    // Read after the update, so an effect with nothing alive after its first step ends at once.
    // Setting the flag is enough; the service destroys the component in the same visit.
    if (instance->live_count == 0) finished = true;
}

void ParticleEffectComponent::collect_draws(std::int32_t pass, std::vector<EffectDraw>& out) {
    if (!instance) return;
    EffectDraw draw;
    world->draw_effect(*instance, static_cast<std::uint32_t>(pass), draw.batches);
    // A copy, so the collected draw does not depend on the component living on.
    draw.matrix = matrix;
    out.push_back(std::move(draw));
}

LightEffectComponent::~LightEffectComponent() {
    // Returns quietly where pool_record would raise, since an exception leaving a destructor
    // terminates the program.
    if (lights == nullptr || light >= lights->point_pool.size()) return;
    LevelLight& record = lights->point_pool[light];
    // Tested before `enabled` is cleared, so a light that was never lit is released without
    // reporting a change.
    if (record.enabled != 0) lights->lights_changed = true;
    record.id = kFreeLightId;
    record.enabled = 0;
    record.class_code = kReleasedLightClass;
}

void LightEffectComponent::start() {
    LevelLight& record = pool_record(lights, light);
    light_point_light(*lights, record);
}

// Switches the light off but leaves its id alone; only the destructor marks the record free.
void LightEffectComponent::stop() {
    LevelLight& record = pool_record(lights, light);
    if (record.enabled != 0) lights->lights_changed = true;
    record.enabled = 0;
}

}  // namespace particle

// The reference stays valid while other groups come and go, because the groups live in a list. It
// ends when advance erases the group, which happens on the next call if nothing was scheduled in
// it.
EffectGroup& EffectService::open_group(EffectGroupKind kind) {
    EffectGroup group;
    group.kind = kind;
    group.id = ++last_group_id;
    groups.push_back(std::move(group));
    return groups.back();
}

std::optional<std::uint64_t> EffectService::schedule(
    EffectGroup& group, std::unique_ptr<particle::EffectComponent> component, float delay,
    float duration) {
    const auto free = std::find_if(slots.begin(), slots.end(),
                                   [](const EffectSlot& slot) { return !slot.component; });
    if (free == slots.end()) {
        // The component dies with the parameter on return; for a light, that also gives its pool
        // record back.
        ++dropped;
        return std::nullopt;
    }
    free->component = std::move(component);
    free->start_time = delay + group.clock;
    // Counted from the scheduling, not from the delayed start: delay 0.5 and duration 2 on clock 0
    // run from 0.5 to 2. A duration of 0 means no stop time only while the clock is 0, as it is
    // for the spawners here, which schedule into a group they just opened.
    free->stop_time = duration + group.clock;
    free->started = false;
    free->advanced = false;
    free->drawn = false;
    ++active;
    const auto index = static_cast<std::uint64_t>(free - slots.begin());
    group.slots.push_back(index);
    return index;
}

void EffectService::advance(float seconds) {
    for (auto group = groups.begin(); group != groups.end();) {
        // The clock moves first, so a component with delay 0 starts and takes its first step in
        // the same call.
        group->clock += seconds;
        for (auto it = group->slots.begin(); it != group->slots.end();) {
            EffectSlot& slot = slots[*it];
            if (!slot.component) raise_effect_service_error("a scheduled slot without a component");
            if (!slot.started && !(slot.start_time > group->clock)) {
                slot.started = true;
                slot.component->start();
            }
            // The clock keeps running during a hold, but the step and the stop test are both
            // skipped. With steps of 0.0625 and no draw, a 0.1 second light starts at 0.0625, is
            // held at 0.125 and 0.1875, and ends at 0.25, when the hold no longer applies.
            const bool held = drawing && slot.advanced && !slot.drawn &&
                              group->clock - slot.start_time < kUndrawnHoldSeconds;
            if (held) {
                ++it;
                continue;
            }
            if (slot.started) {
                slot.component->advance(seconds);
                slot.advanced = true;
            }
            if (slot.stop_time > 0.0f && slot.stop_time <= group->clock)
                slot.component->finished = true;
            if (slot.component->finished) {
                // The slot is emptied and its index erased together: a listed index must refer to
                // a slot with a component, or the check above raises.
                slot.component.reset();
                slot.started = false;
                slot.advanced = false;
                slot.drawn = false;
                --active;
                it = group->slots.erase(it);
            } else {
                ++it;
            }
        }
        if (group->slots.empty()) group->done = true;
        if (group->done)
            group = groups.erase(group);
        else
            ++group;
    }
}

void EffectService::collect_draws(std::int32_t pass, std::vector<particle::EffectDraw>& out) const {
    for (const EffectGroup& group : groups) {
        for (const std::uint64_t index : group.slots) {
            const EffectSlot& slot = slots[index];
            if (!slot.component) raise_effect_service_error("a scheduled slot without a component");
            slot.component->collect_draws(pass, out);
            // A component collected before its first step does not count as seen, so it can still
            // be held for a later draw.
            if (slot.advanced) slot.drawn = true;
        }
    }
    drawing = true;
}

const std::array<const char*, kEffectTableSize>& effect_table_names() {
    // Order is meaning here: callers pass positions as indices, the loader switches from particles
    // to textures at kFirstEffectTexture, and the wound ids read entries 0 to 3.
    static const std::array<const char*, kEffectTableSize> names = {
        "BulFX_bloodent.par",  "BulFX_bloodexit.par", "BulFX_Flak1.par",     "BulFX_sparks.par",
        "BulFX_stone1.par",    "gunsmokebarrel.par",  "gunsmoke_m16.par",    "FireHuman.par",
        "FireHumanSmoke.par",  "ShatterWindow.par",   "Explo_FBs_Med1a.par", "Tazer_Shock1.par",
        "Tazer_Line_glo1.par", "Exp_nfb_lg1a.par",    "Water_splsh_lg1.par", "Water_splsh_med1.par",
        "Water_splsh_sm1.par", "Waterfx_human.par",   "Waterfx_bullet.par",  "Waterfx_feet.par",
        "FogMyanmar",          "FogToronto3",         "SnowBelarus2",        "RainTokyo",
        "RainLorelei",         "BulFX_knifwound",     "tracer01.tdx",        "Corona1.tdx",
        "flare0.tdx",          "flare1.tdx",          "flare2.tdx",          "flare3.tdx",
        "flare4.tdx",          "a_noise1.tdx",        "bhole1.tdx",          "bhole2.tdx",
        "bholeSUB.tdx",        "blastmark.tdx",       "blood_01.tdx",        "a_ripple1.tdx",
        "froth_01.tdx"};
    return names;
}

EffectTable load_effect_table(const EffectNameLoader& par_loader,
                              const EffectNameLoader& texture_loader) {
    EffectTable table{};
    const auto& names = effect_table_names();
    for (std::size_t i = 0; i < kFirstEffectTexture; ++i) {
        table[i].handle = par_loader(names[i]);
        // Set even for a negative handle; spawn_effect later turns such a handle into a false
        // result.
        table[i].loaded = true;
    }
    for (std::size_t i = kFirstEffectTexture; i < kEffectTableSize; ++i) {
        table[i].handle = texture_loader(names[i]);
        table[i].loaded = table[i].handle >= 0;
        if (!table[i].loaded)
            raise_effect_service_error(std::string("the default texture 00381000 for ") + names[i] +
                                       " is not hosted");
    }
    return table;
}

const EffectTableEntry* effect_table_entry(const EffectTable& table, std::int32_t index) {
    // Index 265 becomes 9, while 200 becomes -56 and yields null.
    const auto small = static_cast<std::int8_t>(index & 0xFF);
    if (small < 0 || small >= static_cast<std::int32_t>(kEffectTableSize)) return nullptr;
    const EffectTableEntry& entry = table[static_cast<std::size_t>(small)];
    return entry.loaded ? &entry : nullptr;
}

std::int32_t fill_wound_effect_defaults(WoundEffectIds& ids) {
    // Slot 0 is settled first because the others copy it: {-1, 7, -1, -1, -1} becomes {0, 7, 0, 0,
    // 0}.
    if (ids[0] == -1) ids[0] = 0;
    for (std::size_t i = 1; i < ids.size(); ++i)
        if (ids[i] == -1) ids[i] = ids[0];
    return ids[0];
}

void load_wound_effect_ids(WoundEffectIds& ids, const EffectTable& table) {
    // All four entries are checked before the first write, so an error leaves `ids` unchanged.
    for (std::size_t entry = 0; entry < 4; ++entry)
        if (!table[entry].loaded)
            raise_effect_service_error("001368d0: effect table entry " + std::to_string(entry) +
                                       " is not loaded (read at address 0)");
    // The first two are crossed: id 0 comes from entry 1 and id 1 from entry 0. The fifth id is
    // not written.
    ids[0] = table[1].handle;
    ids[1] = table[0].handle;
    ids[2] = table[2].handle;
    ids[3] = table[3].handle;
}

std::int32_t wound_effect_id(const WoundEffectIds& ids, std::uint32_t index) {
    if (index >= ids.size())
        raise_effect_service_error("00188760(" + std::to_string(index) +
                                   "): past the wound ids 004933d0");
    return ids[index];
}

void normalize_axis(Quad& v) {
    const float s = add_flush_denormal(
        mul_flush_denormal(v[2], v[2]),
        add_flush_denormal(mul_flush_denormal(v[1], v[1]), mul_flush_denormal(v[0], v[0])));
    if (!std::isfinite(s))
        raise_effect_service_error(
            "00232180: a squared length past the float range (the WX's clamp is not reproduced)");
    // (3, 0, 4) has s 25 and factor 0.2, giving (0.6, 0, 0.8). For a zero vector the largest
    // finite float replaces 1 / 0, so the vector stays zero instead of turning into NaN.
    const float factor = s == 0.0f ? kLargest : flush_denormal(1.0f / std::sqrt(std::fabs(s)));
    for (int i = 0; i < 3; ++i) {
        v[i] = mul_flush_denormal(v[i], factor);
        if (!std::isfinite(v[i]))
            raise_effect_service_error(
                "00232180: a normalized axis past the float range (the WX's clamp is not "
                "reproduced)");
    }
}

bool spawn_effect(EffectService& service, particle::ParticleWorld* world, std::int32_t handle,
                  const QuadMatrix& matrix) {
    EffectGroup& group = service.open_group(EffectGroupKind::kParticle);
    // The group is already open, so a negative handle still uses up a group id; the next advance
    // removes the empty group. A true result means the effect was handed to the service, not that
    // a slot was free.
    if (handle < 0) return false;
    require_world(world);
    service.schedule(group,
                     std::make_unique<particle::ParticleEffectComponent>(world, handle, matrix),
                     0.0f, 0.0f);
    return true;
}

bool spawn_table_effect(EffectService& service, particle::ParticleWorld* world,
                        const EffectTable& table, std::int32_t index, const QuadMatrix& matrix) {
    const EffectTableEntry* entry = effect_table_entry(table, index);
    if (entry == nullptr)
        raise_effect_service_error("00232120(" + std::to_string(index) +
                                   "): the effect table entry is not loaded (read at address 0)");
    return spawn_effect(service, world, entry->handle, matrix);
}

bool spawn_table_effect_at(EffectService& service, particle::ParticleWorld* world,
                           const EffectTable& table, std::int32_t index, const Quad& position) {
    return spawn_table_effect(service, world, table, index, identity_at(position));
}

bool spawn_oriented_effect(EffectService& service, particle::ParticleWorld* world,
                           std::int32_t handle, float x, float y, float z, float dx, float dy,
                           float dz) {
    QuadMatrix matrix = identity_at({x, y, z, 1.0f});
    // A direction along z has no cross product with the z axis, so it keeps the identity rotation.
    // Otherwise row 2 ends up along the direction: for (1, 0, 0), a right-handed cross product
    // gives rows (0, -1, 0), (0, 0, -1) and (1, 0, 0).
    if (!(dx == 0.0f && dy == 0.0f)) {
        const Quad direction{dx, dy, dz, 0.0f};
        matrix[0] = particle::vec3_cross(direction, Quad{0, 0, 1, 0});
        normalize_axis(matrix[0]);
        matrix[1] = particle::vec3_cross(direction, matrix[0]);
        normalize_axis(matrix[1]);
        matrix[2] = particle::vec3_cross(matrix[0], matrix[1]);
        normalize_axis(matrix[2]);
    }
    return spawn_effect(service, world, handle, matrix);
}

PointLightResult acquire_point_light(LevelLights* lights, const Quad& colour, const Quad& position,
                                     float inner, float outer) {
    if (lights == nullptr)
        raise_effect_service_error("the light manager 00535d20 (00373e70) is not hosted");
    const std::optional<std::uint64_t> index = claim_point_light(*lights);
    // Callers must test `acquired`, since index 0 is also a real record.
    if (!index) return {};
    LevelLight& record = lights->point_pool[*index];
    record.value = 0.0f;
    record.enabled = 0;
    record.flags = 3;
    record.type = kPointLightTypeBit;
    record.colour = colour;
    record.position = position;
    // One over the squared length of the colour: 1 / 3 for white, about 0.4 for the muzzle colour
    // (1, 1, 0.7). The colour must not be black.
    record.inverse_intensity =
        1.0f / ((colour[1] * colour[1] + colour[0] * colour[0]) + colour[2] * colour[2]);
    record.class_code = kPointLightClass;
    record.attenuation_start = inner;
    record.range = outer;
    return {*index, true};
}

PointLightResult spawn_point_light(EffectService& service, LevelLights* lights,
                                   const QuadMatrix& matrix, float outer, float duration) {
    EffectGroup& group = service.open_group(EffectGroupKind::kPointLight);
    const PointLightResult result =
        acquire_point_light(lights, {1.0f, 1.0f, 1.0f, 0.0f}, matrix[3], 0.0f, outer);
    // The component takes over the claimed record. Without an acquired light nothing is scheduled,
    // and the group goes at the next advance.
    if (result.acquired)
        service.schedule(group,
                         std::make_unique<particle::LightEffectComponent>(lights, result.index),
                         0.0f, duration);
    return result;
}

MuzzleEffectResult spawn_muzzle_effect(EffectService& service, particle::ParticleWorld* world,
                                       LevelLights* lights, const MuzzleEffectRequest& request) {
    EffectGroup& group = service.open_group(EffectGroupKind::kMuzzle);
    MuzzleEffectResult result;
    if (request.light) {
        const PointLightResult light = acquire_point_light(
            lights, {1.0f, 1.0f, 0.7f, 0.0f}, request.matrix[3], 0.0f, kMuzzleLightRadius);
        if (light.acquired) {
            result.light = light.index;
            service.schedule(group,
                             std::make_unique<particle::LightEffectComponent>(lights, light.index),
                             0.0f, kMuzzleLightSeconds);
        }
    }
    // Stricter than spawn_effect, which accepts handle 0: here 0, the request's default, means no
    // particle effect. The light is scheduled by now, so a missing world raises with the light
    // still running.
    if (request.effect > 0) {
        require_world(world);
        service.schedule(group,
                         std::make_unique<particle::ParticleEffectComponent>(world, request.effect,
                                                                             request.matrix),
                         0.0f, 0.0f);
        result.particle = true;
    }
    return result;
}

}  // namespace tovik
