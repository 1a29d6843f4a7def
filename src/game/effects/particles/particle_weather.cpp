// Rain and snow: weather emitters borrow one of the world's four drop pools
// and keep its drops inside a box around the effect's node and a height band
// that follows the camera's pitch.

#include <algorithm>
#include <cmath>

#include "console_float.h"
#include "console_int_float.h"
#include "particle_world.h"
#include "zh_math.h"

namespace tovik::particle {

namespace {

namespace f = par_field;

constexpr std::uint32_t kEffectName = 0x003a3430;
constexpr float kHalfPi = 1.5707964f;

using flushed::add;
using flushed::mul;
using flushed::sub;

// Rain/snow kind data offsets.
constexpr std::size_t kBox = 0x0E0;
// The camera's position at the previous update; the difference to the current one moves the splash
// drops.
constexpr std::size_t kLastCamera = 0x0F0;
// set_weather_emitter_area writes the distances from here to kHalfFar; set_weather_emitter_value
// leaves them alone. kAreaSet records which of the two ran last.
constexpr std::size_t kFadeStart = 0x10C;
constexpr std::size_t kFar = 0x110;
constexpr std::size_t kWeatherValue = 0x114;
constexpr std::size_t kHalfFar = 0x118;
constexpr std::size_t kParticleWeatherFloor = 0x11C;
constexpr std::size_t kDensity = 0x120;
constexpr std::size_t kSpread = 0x124;
constexpr std::size_t kSplashId = 0x12C;
// 0 for rain and 1 for snow.
constexpr std::size_t kMode = 0x130;
constexpr std::size_t kAreaSet = 0x131;

Quad quad3(float x, float y, float z, float w) { return {x, y, z, w}; }

// Setters act on the parent when the first emitter has one, going up a single level. The kind
// check keeps them from writing weather values over another emitter's data.
ParticleEmitter& weather_target(EffectInstance& instance) {
    if (instance.emitters.empty())
        raise_particle_error("a weather setter on an instance without emitters", 0x003a3310);
    ParticleEmitter* e = instance.emitters.front().get();
    if (e->parent != nullptr) e = e->parent;
    if (e->kind != kWeatherEmitter)
        raise_particle_error("a weather setter on an emitter that is not 0039b3a0's", 0x003a3310);
    return *e;
}

RainDrop& drop_at(DropPoolEntry& pool, std::size_t j) {
    if (j >= pool.drops.size())
        raise_particle_error("a drop past the pool entry's buffer", 0x0039a2c0);
    return pool.drops[j];
}

}  // namespace

// Gives all the pools the same number of fresh drops. Owners are left in place. A count of 0
// empties the pools, and the search in update_rain_emitter passes over empty ones.
void ParticleWorld::resize_drop_pools(std::int32_t count) {
    if (count < 0) raise_particle_error("a negative drop count", 0x0039b210);
    for (auto& pool : drop_pools) {
        pool.drops.assign(static_cast<std::size_t>(count), RainDrop{});
        pool.count = static_cast<std::uint32_t>(count);
    }
}

// Camera, box, density and spread come from the setters afterwards. Until one of them supplies a
// camera, updates return at once.
std::unique_ptr<ParticleEmitter> ParticleWorld::make_rain_emitter(ParticleEmitter* parent,
                                                                  ParticleDefinition& d,
                                                                  const QuadMatrix* matrix,
                                                                  float start) {
    if (matrix == nullptr)
        raise_particle_error(
            "the rain / snow emitter (0x140 bytes) of an effect instance without a matrix",
            0x0039b3a0);
    auto e = make_placed_emitter(parent, d, *matrix, start, kWeatherEmitter);
    e->set_int_at(kSplashId, -1);
    const std::int32_t children = std::clamp<std::int32_t>(d.get<std::int32_t>(f::kChildCount), 0, 8);
    for (std::int32_t i = 0; i < children; ++i) {
        const std::size_t base = f::kChildren + f::kChildSize * static_cast<std::size_t>(i);
        // A negative first trigger time marks the splash child; if several have one, the last
        // wins. A name that is not found gives 0xffffffff, which becomes -1 here and so means no
        // splash.
        if (d.get<float>(base + f::kChildTriggerTimes) < 0.0f)
            e->set_int_at(kSplashId, static_cast<std::int32_t>(
                                         find_definition_by_name(*this, d.bytes.data() + base)));
    }
    return e;
}

// Shared by the weather and ShatterWindow emitters. A child is placed through its parent's matrix
// and copies its axis and box, so the parent must be filled in first. A root takes its matrix from
// the definition and uses the passed one only for the axis and the quad at 0x0D0.
std::unique_ptr<ParticleEmitter> ParticleWorld::make_placed_emitter(ParticleEmitter* parent,
                                                                    ParticleDefinition& d,
                                                                    const QuadMatrix& matrix,
                                                                    float start, std::uint32_t kind) {
    auto e = make_common(parent, d, start);
    e->kind = kind;
    if (parent != nullptr) {
        e->matrix = place_rows(matrix, parent->matrix);
        e->emission_axis = parent->emission_axis;
        // The box (weather) or the diagonal (ShatterWindow).
        e->quad_at(0x0E0) = parent->quad_at(0x0E0);
    } else {
        // Rows are 16 bytes apart and columns 4, so row 3, column 2 is read at +56.
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c)
                e->matrix[r][c] = d.get<float>(f::kOrientation + 16 * r + 4 * c);
        e->emission_axis = matrix[1];
    }
    e->origin = e->matrix[3];
    // The fourth component carries the size, so it is set after the whole row has been copied.
    e->origin[3] = d.get<float>(f::kSize);
    e->level_colour = level_colour;
    e->light_colour = level_colour;
    // Holds the z component of the passed matrix's first three rows, with the flag byte as a float
    // in w.
    e->quad_at(0x0D0) = {matrix[0][2], matrix[1][2], matrix[2][2],
                         static_cast<float>(d.get<std::uint8_t>(f::kFlagByte))};
    e->lifetime = add(add(add(d.get<float>(0x9B4), d.get<float>(0x9B0)), d.get<float>(0x9B8)),
                      d.get<float>(0x9BC));
    return e;
}

// Takes the box as two corners, a being the low one: a z of -10 and b z of 10 give a height of 20
// and a floor of -10. The box is stored as a size only, and updates centre it on the node.
float set_weather_emitter_value(EffectInstance& instance, const WeatherCamera* camera,
                                const Quad& a, const Quad& b, bool rain) {
    ParticleEmitter& e = weather_target(instance);
    e.weather_camera = camera;
    e.set_byte_at(kMode, rain ? 0 : 1);
    Quad& box = e.quad_at(kBox);
    for (int k = 0; k < 3; ++k) box[k] = sub(b[k], a[k]);
    e.float_at(kParticleWeatherFloor) = a[2];
    e.set_byte_at(kAreaSet, 0);
    return a[2];
}

// Density is the share of the pool's drops that should fall: 0.5 with 400 drops gives a limit of
// 200. Spread is an angle in radians, since the update takes its tangent.
void set_weather_emitter_density(EffectInstance& instance, float density, float spread) {
    ParticleEmitter& e = weather_target(instance);
    e.float_at(kDensity) = density;
    e.float_at(kSpread) = spread;
}

// Sets a cube instead of two corners. Size serves both as the cube's edge and as the distance
// where the drops' fade ends.
void set_weather_emitter_area(EffectInstance& instance, const WeatherCamera* camera, bool rain,
                              float fade_start, float size, std::int32_t value) {
    ParticleEmitter& e = weather_target(instance);
    e.weather_camera = camera;
    e.set_byte_at(kMode, rain ? 0 : 1);
    e.float_at(kFadeStart) = fade_start;
    e.float_at(kFar) = size;
    e.set_int_at(kWeatherValue, value);
    Quad& box = e.quad_at(kBox);
    box[0] = box[1] = box[2] = size;
    e.float_at(kHalfFar) = mul(size, 0.5f);
    e.set_byte_at(kAreaSet, 1);
}

// Returns the first child whose own count is 0, whatever its trigger times, so it need not be the
// child stored in kSplashId. Names are looked up in order, and one that cannot be found before the
// match raises the error.
const ParticleDefinition* ParticleWorld::splash_definition(const ParticleDefinition& d,
                                                           const char* reason) {
    const std::int32_t children = std::clamp<std::int32_t>(d.get<std::int32_t>(f::kChildCount), 0, 8);
    for (std::int32_t i = 0; i < children; ++i) {
        const std::size_t base = f::kChildren + f::kChildSize * static_cast<std::size_t>(i);
        const std::uint32_t id = find_definition_by_name(*this, d.bytes.data() + base);
        if (id == 0xffffffffu) raise_particle_error(reason, kEffectName);
        const ParticleDefinition* child = definition(static_cast<std::int32_t>(id));
        if (child->get<std::int32_t>(f::kCount) == 0) return child;
    }
    return nullptr;
}

// Secures a drop pool, works out the height band from the camera's pitch, then moves, wraps and
// fades the drops one by one. The draw reads what is left in the pool, so it shows the state of
// the last update.
void ParticleWorld::update_rain_emitter(ParticleEmitter& e, EffectInstance& instance,
                                        const QuadMatrix* node_matrix, bool wind_flag,
                                        float time) {
    if (e.weather_camera == nullptr) return;
    sample_game_light(e, instance, node_matrix, time);
    if (node_matrix == nullptr)
        raise_particle_error("the node matrix (node+10) of the rain update", 0x0039a050);
    const ParticleDefinition& d = *e.definition;
    const Quad n = (*node_matrix)[3];
    const Quad c = e.weather_camera->position;
    const Quad fwd = e.weather_camera->forward;
    // The distance from node to camera is what emitters compete with for a pool.
    const float dc = vec3_length(vec4_sub(n, c));
    Quad motion = vec4_sub(c, e.quad_at(kLastCamera));
    // Stored before the pool search, so it stays current while the emitter has no pool.
    e.quad_at(kLastCamera) = c;

    const ParticleDefinition* splash =
        splash_definition(d, "the rain emitter's child effect name");
    // One drop in twelve is handled as a splash sprite, 33 of 400. particle_count still has its
    // earlier value here and is refreshed from the pool further down.
    const std::int32_t splash_count = splash != nullptr ? e.particle_count / 12 : 0;

    bool reseed = false;
    DropPoolEntry* pool = nullptr;
    // The stored index alone proves nothing, because another emitter may have taken the pool
    // since; the owner must match too.
    if (e.drop_pool >= 0 && e.drop_pool < 4 &&
        drop_pools[static_cast<std::size_t>(e.drop_pool)].owner == &e) {
        pool = &drop_pools[static_cast<std::size_t>(e.drop_pool)];
        pool->owner_distance = dc;
    } else {
        for (std::size_t i = 0; i < drop_pools.size(); ++i) {
            DropPoolEntry& candidate = drop_pools[i];
            if (candidate.drops.empty()) continue;
            // Takes the first pool that is free or whose owner's distance plus 5 exceeds this
            // emitter's. With an owner at 20, an emitter at 24 takes it and one at 25 does not.
            // The former owner finds out at its next update, when the owner no longer matches.
            if (candidate.owner == nullptr || add(candidate.owner_distance, 5.0f) > dc) {
                pool = &candidate;
                pool->owner_distance = dc;
                pool->owner = &e;
                e.drop_pool = static_cast<std::int32_t>(i);
                reseed = true;
                break;
            }
        }
        if (pool == nullptr) {
            // With no pool the count drops to 0, so nothing is left over for later steps to index.
            e.particle_count = 0;
            return;
        }
    }
    e.particle_count = static_cast<std::int32_t>(pool->count);

    if (!host_.game_random) raise_particle_error("the game RNG of the rain update", 0x00127dd0);
    auto r = [this] { return game_random(); };

    const Quad box = e.quad_at(kBox);
    const Quad h = vec4_scale(box, 0.5f);
    const float fade_start = e.float_at(kFadeStart);
    const float far = e.float_at(kFar);
    // The camera's pitch: 0 when level, positive when looking up, and half pi straight up.
    const float theta = zh_math::atan2f(fwd[2], vec3_length({fwd[0], fwd[1], 0.0f, 0.0f}));
    const float s = zh_math::tanf(e.float_at(kSpread));
    // The range widens toward where the camera looks but never shrinks below the spread on either
    // side. With s = 0.5, a level camera gives -0.5 to 0.5 and a pitch of 1 gives -0.5 to 1.5.
    const float hi = std::min(kHalfPi, std::max(s, add(theta, s)));
    const float lo = std::max(-kHalfPi, std::min(sub(0.0f, s), sub(theta, s)));
    const float mid = mul(add(fade_start, far), 0.5f);
    // Angles become heights in proportion, so looking straight up puts the top at `mid` above the
    // camera. The bottom is not allowed below the box's lower face.
    const float top = add(mul(particle_div(hi, kHalfPi), mid), c[2]);
    const float bottom = std::max(sub(n[2], h[2]), add(mul(particle_div(lo, kHalfPi), mid), c[2]));
    const float band = sub(top, bottom);
    const float half_band = mul(band, 0.5f);
    const std::int32_t live =
        particle_to_int(mul(e.float_at(kDensity), int_to_float_truncated(e.particle_count)));
    const bool rain = e.byte_at(kMode) == 0;
    const float fall = d.get<float>(f::kRainFall);
    const float response = d.get<float>(f::kWindResponse);
    const std::int32_t splash_id = e.int_at(kSplashId);

    for (std::int32_t j = 0; j < e.particle_count; ++j) {
        // Tested again for every drop, so a pool that changes hands during the loop is left to its
        // new owner.
        if (pool->owner != &e) break;
        RainDrop& drop = drop_at(*pool, static_cast<std::size_t>(j));
        const bool outside = live < j;
        // Newly taken drops still hold the former owner's state, so all of them are scattered
        // through the box, with heights from half a band below `bottom` to half a band above.
        if (reseed) {
            const float ox = mul(r(), box[0]);
            const float oy = mul(r(), box[1]);
            const float oz = mul(r(), band);
            drop.x = add(sub(ox, h[0]), n[0]);
            drop.y = add(sub(oy, h[1]), n[1]);
            drop.z = add(sub(oz, half_band), bottom);
            if (!rain) {
                // A snow drop keeps this drift, of length 0.4, until the next reseed and uses it
                // to sample the wind. For rain the same fields hold the last movement instead.
                const Quad drift = vec4_scale(vec3_normalize_checked({ox, oy, oz, 0.0f}), 0.4f);
                drop.vx = drift[0];
                drop.vy = drift[1];
                drop.vz = drift[2];
            }
            drop.alpha = 0.0f;
            drop.pending = outside ? 1 : 0;
            // The stored camera position may be old or never written when a pool is taken, so its
            // difference is thrown away.
            motion = {0.0f, 0.0f, 0.0f, 0.0f};
        }
        // Drops above the density limit rest only once they are pending, which happens as they
        // fall through the bottom. Lowering the density thus thins the weather out gradually.
        if (outside && drop.pending != 0) {
            drop.alpha = 0.0f;
            continue;
        }
        if (drop.pending != 0) {
            drop.pending = 0;
            // A rain drop coming back into use starts above the band, so that it falls into view.
            if (rain) drop.z = add(mul(r(), band), top);
        }
        Quad p{drop.x, drop.y, sub(drop.z, fall), 1.0f};
        if (response > 0.01f) {
            if (wind_flag)
                raise_particle_error("rain emitter wind (the update's wind vector)", 0x0039a730);
            const Quad weights = rain ? vec4_scale(vec3_normalize_checked(p), 0.4f)
                                      : Quad{drop.vx, drop.vy, drop.vz, 0.0f};
            p = vec4_add(p, vec4_scale(vec4_add(wind[0], wind_at(weights[0], weights[1], weights[2])),
                                       response));
        }
        const bool splash_drop = j < splash_count;
        // A splash sprite wraps only after half its size has passed the box's face; other drops
        // get 1 unit.
        const float margin = splash_drop ? mul(splash->get<float>(f::kSize), 0.5f) : 1.0f;
        const float reach_x = add(margin, h[0]);
        const float reach_y = add(margin, h[1]);
        bool wrapped_x = false, wrapped_y = false, moved_vertically = false;
        // Only one side is handled per update, x before y. With the node at 0, a half width of 10
        // and a margin of 1, an x of -11.5 comes back at 11.
        if (sub(p[0], n[0]) < sub(0.0f, reach_x)) {
            p[0] = add(n[0], reach_x);
            wrapped_x = true;
        } else if (sub(p[0], n[0]) > reach_x) {
            p[0] = sub(n[0], reach_x);
            wrapped_x = true;
        } else if (sub(p[1], n[1]) < sub(0.0f, reach_y)) {
            p[1] = add(n[1], reach_y);
            wrapped_y = true;
        } else if (sub(p[1], n[1]) > reach_y) {
            p[1] = sub(n[1], reach_y);
            wrapped_y = true;
        }
        if (p[2] < sub(bottom, margin)) {
            // A splash needs a visible drop and a camera that looks up by no more than 30 degrees.
            // It is placed on the box's floor where the drop fell, so it must come before x and y
            // are drawn anew.
            if (splash_id >= 0 && drop.alpha > 0.01f && fwd[2] <= 0.5f) {
                const QuadMatrix placement{Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0},
                                           quad3(p[0], p[1], sub(n[2], h[2]), 1.0f)};
                spawn_child(instance, &e, splash_id, placement, time);
            }
            // Adding a fixed amount keeps the overshoot, so drops do not line up at the top. With
            // bottom 0, band 10 and margin 1, a drop at -1.5 moves to 9.5.
            p[2] = add(p[2], add(band, margin));
            if (outside) drop.pending = 1;
            moved_vertically = true;
        } else if (p[2] > add(top, margin)) {
            p[2] = add(p[2], sub(sub(0.0f, band), margin));
            moved_vertically = true;
        }
        const bool moved = moved_vertically || wrapped_x || wrapped_y;
        // A drop that wrapped on one side stays on that face and gets a new position only along
        // it; one that left through the top or bottom gets both anew.
        if (moved_vertically || wrapped_y) p[0] = sub(add(mul(r(), box[0]), n[0]), h[0]);
        if (moved_vertically || wrapped_x) p[1] = sub(add(mul(r(), box[1]), n[1]), h[1]);
        if (wrapped_x || wrapped_y) {
            p[2] = sub(add(mul(r(), band), bottom), half_band);
            // Rain that wrapped sideways re-enters one band higher and falls into place, while
            // snow appears within the scattered range at once.
            if (rain) p[2] = add(p[2], band);
        }
        if (rain) {
            // Rain's velocity is the movement of this update, including any jump, and the draw
            // stretches the drop along it.
            drop.vx = sub(p[0], drop.x);
            drop.vy = sub(p[1], drop.y);
            drop.vz = sub(p[2], drop.z);
        }
        float current = drop.alpha;
        float target = 0.0f;
        if (splash_drop) {
            p = vec4_add(p, vec4_scale(motion, 0.5f));
            // A splash sprite that jumped fades in again from 0 at its new place.
            if (moved) current = 0.0f;
            const Quad offset = vec4_sub(p, c);
            const float distance = vec3_length(offset);
            // Drops behind the camera are hidden. The test is skipped when the camera looks
            // steeply up.
            if (fwd[2] <= 0.5f && vec3_dot(offset, fwd) <= 0.0f) {
                target = 0.0f;
            } else if (fade_start <= distance && distance <= far) {
                const float height = particle_div(offset[2], mul(box[2], 2.0f));
                const float lift = std::max(1.0f, mul(height, height));
                // Peaks halfway between the two distances and falls to 0 at both. With 10 and 30,
                // a sprite 25 away gets 1 - 5 / 10 = 0.5.
                const float edge = sub(1.0f, particle_div(std::fabs(sub(distance, mid)),
                                                          mul(sub(far, fade_start), 0.5f)));
                target = mul(splash->get<float>(f::kColourA),
                             std::clamp(mul(lift, edge), 0.0f, 1.0f));
            }
        } else if (moved && rain) {
            // A streak covering the jump would cross the whole box, so a rain drop that moved is
            // hidden for this update.
            target = 0.0f;
        } else {
            const Quad offset = vec4_sub(p, c);
            const float distance = vec3_length(offset);
            if (fwd[2] <= 0.5f && vec3_dot(offset, fwd) <= 0.0f) {
                target = 0.0f;
            } else if (distance < far) {
                target = d.get<float>(f::kColourA);
                // Full strength up to a fifth of the way, then down to 0.2 at the far distance.
                // With 10 and 30 and a definition alpha of 1, a drop 20 away gets 1.2 - 0.5 = 0.7.
                if (distance > fade_start)
                    target = std::min(
                        target, mul(sub(1.2f, particle_div(sub(distance, fade_start),
                                                           sub(far, fade_start))),
                                    target));
            } else {
                target = 0.2f;
            }
        }
        // Brightening closes 15 percent of the gap per update, from 0 toward 1 as 0.15 and then
        // 0.2775. Dimming takes effect at once, which is what hides jumped drops in time.
        if (target > current) target = add(mul(sub(target, current), 0.15f), current);
        drop.x = p[0];
        drop.y = p[1];
        drop.z = p[2];
        drop.alpha = target;
    }
}

// Turns the drops from first up to, but not including, end into sprites, one vertex per drop with
// the size in w. The definition passed supplies colour and blend, so splash sprites and snow share
// this code.
void ParticleWorld::collect_drop_sprites(const ParticleEmitter& e, const ParticleDefinition& d,
                                         std::size_t first, std::size_t end, float size,
                                         std::vector<PrimitiveBatch>& sink) {
    const auto alpha_mode = d.get<std::uint32_t>(f::kAlphaMode);
    if (alpha_mode > 3)
        raise_particle_error("an alphaMode outside the ALPHA table 0x4bc1b0..0x4bc1c8", 0x00399104);
    if (e.drop_pool < 0 || e.drop_pool >= 4) return;
    DropPoolEntry& pool = drop_pools[static_cast<std::size_t>(e.drop_pool)];
    PrimitiveBatch batch{&e, &d, kAlphaBlend[alpha_mode], 1, -1, {}};
    for (std::size_t j = first; j < end; ++j) {
        if (pool.owner != &e) break;
        const RainDrop& drop = drop_at(pool, j);
        if (!(drop.alpha > 0.001f)) continue;
        PrimitiveVertex v;
        v.position = {drop.x, drop.y, drop.z, size};
        v.colour = {d.get<float>(f::kLightColour), d.get<float>(f::kLightColour + 4),
                    d.get<float>(f::kLightColour + 8), drop.alpha};
        batch.vertices.push_back(v);
        // Batches are capped at 33 sprites, so 70 visible drops give 33, 33 and 4. A copy is
        // pushed and only the vertices are cleared, so the settings carry over to the next batch.
        if (batch.vertices.size() == 33) {
            sink.push_back(batch);
            batch.vertices.clear();
        }
    }
    if (!batch.vertices.empty()) sink.push_back(std::move(batch));
}

// Draws only while this emitter still owns its pool, so drops taken over by another emitter are
// not drawn twice.
void ParticleWorld::draw_rain_emitter(ParticleEmitter& e, std::vector<PrimitiveBatch>& sink) {
    const ParticleDefinition& d = *e.definition;
    const auto alpha_mode = d.get<std::uint32_t>(f::kAlphaMode);
    if (alpha_mode > 3)
        raise_particle_error("an alphaMode outside the ALPHA table 0x4bc1b0..0x4bc1c8", 0x00399104);
    if (e.drop_pool < 0 || e.drop_pool >= 4 ||
        drop_pools[static_cast<std::size_t>(e.drop_pool)].owner != &e)
        return;
    DropPoolEntry& pool = drop_pools[static_cast<std::size_t>(e.drop_pool)];
    const auto count = static_cast<std::size_t>(std::max(e.particle_count, 0));
    std::size_t first = 0;
    if (const ParticleDefinition* splash =
            splash_definition(d, "the rain draw's child effect name")) {
        // Must be the same twelfth that the update treats as splash drops. With 400 drops, 0 to 32
        // use the splash definition and 33 to 399 the weather's own.
        first = count / 12;
        collect_drop_sprites(e, *splash, 0, first, splash->get<float>(f::kSize), sink);
    }
    const float size = d.get<float>(f::kSize);
    if (e.byte_at(kMode) != 0) {
        collect_drop_sprites(e, d, first, count, size, sink);
        return;
    }
    if (e.weather_camera == nullptr)
        raise_particle_error("the rain draw without its camera (em+104 vt+e8)", 0x003999b4);
    // A horizontal vector across the view, 0.07 long, so the streaks turn with the camera and are
    // 0.14 wide at the base.
    const Quad side = vec4_scale(
        vec3_normalize_checked(vec3_cross(e.weather_camera->forward, {0.0f, 0.0f, 1.0f, 1.0f})),
        0.07f);
    PrimitiveBatch batch{&e, &d, kAlphaBlend[alpha_mode], 0, -1, {}};
    for (std::size_t j = first; j < count; ++j) {
        if (pool.owner != &e) break;
        const RainDrop& drop = drop_at(pool, j);
        if (!(drop.alpha > 0.001f)) continue;
        const Quad at{drop.x, drop.y, drop.z, size};
        const Quad colour{d.get<float>(f::kLightColour), d.get<float>(f::kLightColour + 4),
                          d.get<float>(f::kLightColour + 8), drop.alpha};
        const Quad streak{drop.vx, drop.vy, drop.vz, 0.0f};
        // Two base corners lie beside the drop and the tip trails back along its last movement,
        // scaled by size. A drop that fell 2 units with size 0.5 gets its tip 1 unit above.
        batch.vertices.push_back({vec4_sub(at, side), colour, 2048.0f, 2048.0f, 1, 0});
        batch.vertices.push_back({vec4_sub(at, vec4_scale(streak, size)), colour, 2048.5f, 2049.0f, 1, 0});
        batch.vertices.push_back({vec4_add(at, side), colour, 2049.0f, 2048.0f, 1, 0});
    }
    if (!batch.vertices.empty()) sink.push_back(std::move(batch));
}

}  // namespace tovik::particle
