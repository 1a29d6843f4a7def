/*
 * Builds particle emitters from definition records, steps them on each update and drops them when
 * they end. An effect instance starts with one emitter from create_instance; update_emitter then
 * advances the clock, removes expired emitters and updates the others, which may spawn children or
 * repeats into the same list. That list is ordered by falling definition priority, and live_count
 * has to follow its size. Emitters share one table: word 0 is a running counter and the other
 * words are random floats, picked by the counter value each emitter took when it was made. Wind is
 * computed separately by set_wind and advance_wind, while the velocity emitters react to is passed
 * into update_emitter and held in wind_slot_ during that call.
 */
#include "particle_world.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "actor_world_random.h"
#include "console_float.h"
#include "console_int_float.h"
#include "host_slot.h"
#include "zh_math.h"

namespace tovik::particle {

namespace {

namespace f = par_field;

constexpr std::uint32_t kDefinitionId = 0x00234bb0;
constexpr std::uint32_t kNodeMatrix = 0x00394590;
constexpr std::uint32_t kParticleWorldEffectName = 0x003a3430;

using flushed::add;
using flushed::mul;
using flushed::sub;

Quad quad_of(const ParticleDefinition& d, std::size_t offset) {
    return {d.get<float>(offset), d.get<float>(offset + 4), d.get<float>(offset + 8),
            d.get<float>(offset + 12)};
}
QuadMatrix matrix_of(const ParticleDefinition& d, std::size_t offset) {
    return {quad_of(d, offset), quad_of(d, offset + 16), quad_of(d, offset + 32),
            quad_of(d, offset + 48)};
}
// Two name keys name one definition when they agree up to the key's end: a
// key shorter than 16 bytes ends at its zero byte, and what its record held
// behind that (a fresh definition's fill) is no part of the name, or a
// child would never find a definition of a short name.
bool same_name(const ParticleDefinition& d, std::size_t offset, const std::uint8_t* name) {
    const std::uint8_t* own = d.bytes.data() + offset;
    for (std::size_t i = 0; i < 16; ++i) {
        if (own[i] != name[i]) return false;
        if (own[i] == 0) return true;
    }
    return true;
}
// The clamp turns a negative count into 0 and caps a large one, so loops over child slots stay
// within the slots a definition has, whatever its record says.
std::int32_t child_count(const ParticleDefinition& d) {
    return std::clamp<std::int32_t>(d.get<std::int32_t>(f::kChildCount), 0,
                                    static_cast<std::int32_t>(f::kMaxChildren));
}

// (column0 x v.x + column1 x v.y + column2 x v.z, v.w) with the node's columns.
Quad through_columns(const QuadMatrix& node, const Quad& v) {
    Quad r;
    for (int k = 0; k < 3; ++k)
        r[k] = add(add(mul(node[k][0], v[0]), mul(node[k][1], v[1])), mul(node[k][2], v[2]));
    r[3] = v[3];
    return r;
}

// The dereference after the check relies on raise_particle_error not returning.
const QuadMatrix& need_node(const QuadMatrix* node, const char* reason, std::uint32_t code) {
    if (node == nullptr) raise_particle_error(reason, code);
    return *node;
}

}  // namespace

// Offsets run from 0x0D0 in steps of 16: 0x110 is entry 4 and 0x170 is entry 10. An offset below
// 0x0D0 wraps to a huge index, so at() throws for it just as for one past the end.
Quad& ParticleEmitter::quad_at(std::size_t offset) { return kind_data.at((offset - 0x0D0) / 16); }
const Quad& ParticleEmitter::quad_at(std::size_t offset) const {
    return kind_data.at((offset - 0x0D0) / 16);
}
float& ParticleEmitter::float_at(std::size_t offset) {
    // The remainder picks the component, so 0x178 is component 2 of the quad at 0x170.
    return quad_at(offset)[(offset % 16) / 4];
}
std::int32_t ParticleEmitter::int_at(std::size_t offset) const {
    // Integers share storage with floats as raw bits and must be read back through int_at.
    // INT32_MAX, for one, is a NaN pattern when seen as a float.
    return std::bit_cast<std::int32_t>(quad_at(offset)[(offset % 16) / 4]);
}
void ParticleEmitter::set_int_at(std::size_t offset, std::int32_t value) {
    float_at(offset) = std::bit_cast<float>(value);
}

// Byte 0 of a word is its low eight bits. Shifting, rather than addressing memory, gives the same
// answer on any byte order.
std::uint8_t ParticleEmitter::byte_at(std::size_t offset) const {
    const auto word = static_cast<std::uint32_t>(int_at(offset & ~std::size_t{3}));
    return static_cast<std::uint8_t>(word >> (8 * (offset & 3)));
}
void ParticleEmitter::set_byte_at(std::size_t offset, std::uint8_t value) {
    const std::size_t aligned = offset & ~std::size_t{3};
    auto word = static_cast<std::uint32_t>(int_at(aligned));
    const unsigned shift = static_cast<unsigned>(8 * (offset & 3));
    // Only the addressed byte is replaced; the other three keep their bits because they may hold
    // separate values.
    word = (word & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) << shift);
    set_int_at(aligned, static_cast<std::int32_t>(word));
}

void rebuild_bezier_rows(ParticleEmitter& e) {
    constexpr Quad k0{3.0f, -6.0f, 3.0f, 0.0f};
    constexpr Quad k1{-3.0f, 3.0f, 0.0f, 0.0f};
    constexpr Quad k2{1.0f, 0.0f, 0.0f, 0.0f};
    constexpr Quad k3{0.0f, 0.0f, 0.0f, 0.0f};
    const Quad p0 = e.quad_at(0x110), p1 = e.quad_at(0x120), p2 = e.quad_at(0x130);
    for (int c = 0; c < 3; ++c) {
        Quad row = vec4_scale(k0, p0[c]);
        row = vec4_madd(row, k1, p1[c]);
        row = vec4_madd(row, k2, p2[c]);
        row = vec4_madd(row, k3, 0.0f);
        e.quad_at(0x0D0 + 16 * static_cast<std::size_t>(c)) = row;
    }
}

// Moves the three control points one step as a chain of springs. Each point has a target one
// segment length from the point before it, in its rest direction bent by the wind, and the clamped
// difference to that target is added to its velocity. No time delta enters, so the motion depends
// on how often this is called.
void ParticleEmitter::apply_wind(const QuadMatrix* node_matrix, const Quad& velocity) {
    const QuadMatrix& node =
        need_node(node_matrix, "the node matrix (node+10) of the emitter wind", 0x003a05e0);
    ParticleDefinition& d = *definition;
    const float len0 = float_at(0x170), len1 = float_at(0x174), len2 = float_at(0x178);
    const float mean = particle_div(add(add(len1, len0), len2), 3.0f);
    const float pull = mul(d.get<float>(f::kStiffness), mean);
    // Both the wind and the pull limit scale with the mean segment length; lengths 1, 2 and 3 give
    // a mean of 2.
    const Quad w = vec4_scale(vec4_scale(through_columns(node, velocity), d.get<float>(f::kWindResponse)),
                              mean);
    const Quad r0 = quad_of(d, 0xA40), r1 = quad_of(d, 0xA50), r2 = quad_of(d, 0xA60);
    // These copies are taken before anything moves, so all three targets are computed from the
    // positions at the start of the call.
    const Quad p0 = quad_at(0x110), p1 = quad_at(0x120), p2 = quad_at(0x130);
    constexpr Quad kZ{0.0f, 0.0f, 1.0f, 0.0f};
    auto nonzero = [](const Quad& q) { return q[0] != 0.0f || q[1] != 0.0f || q[2] != 0.0f; };

    Quad d0 = r0;
    // The parent is only tested for null, not followed: update_emitter can erase a parent while
    // its children live on.
    if (parent != nullptr) d0 = apply_axes(matrix[0], matrix[1], matrix[2], r0, r0[3]);
    // Wind is added before normalizing, so it bends the direction but leaves the target exactly
    // len0 away.
    const Quad t0 = vec4_scale(vec3_normalize(vec4_add(d0, w)), len0);
    quad_at(0x140) = vec4_add(quad_at(0x140), vec3_clamp_difference(t0, p0, pull));

    // When the rest segment runs along Z, or has no length, the cross product is zero and gives no
    // side axis for a basis. The direction then stays at +Z.
    Quad d1{0.0f, 0.0f, 1.0f, 1.0f};
    const Quad r10 = vec4_sub(r1, r0);
    if (nonzero(vec3_cross(r10, kZ))) {
        const auto b = basis_from_direction(r10);
        d1 = apply_axes(b[0], b[1], b[2], p0, p0[3]);
    }
    const Quad t1 = vec4_add(p0, vec4_scale(vec3_normalize(vec4_add(d1, w)), len1));
    quad_at(0x150) = vec4_add(quad_at(0x150), vec3_clamp_difference(t1, p1, pull));

    Quad d2{0.0f, 0.0f, 1.0f, 1.0f};
    const Quad r21 = vec4_sub(r2, r1);
    if (nonzero(vec3_cross(r21, kZ))) {
        const auto b = basis_from_direction(r21);
        // The last segment bends with the current span from p0 to p1, expressed in the basis of
        // its own rest direction.
        const Quad span = vec4_sub(p1, p0);
        d2 = apply_axes(b[0], b[1], b[2], span, span[3]);
    }
    const Quad t2 = vec4_add(p1, vec4_scale(vec3_normalize(vec4_add(d2, w)), len2));
    quad_at(0x160) = vec4_add(quad_at(0x160), vec3_clamp_difference(t2, p2, pull));

    const float damping = d.get<float>(f::kDamping);
    // Positions take the undamped velocity first; damping then applies to what is carried into the
    // next call.
    for (std::size_t k = 0; k < 3; ++k) {
        quad_at(0x110 + 16 * k) = vec4_add(quad_at(0x110 + 16 * k), quad_at(0x140 + 16 * k));
        quad_at(0x140 + 16 * k) = vec4_scale(quad_at(0x140 + 16 * k), damping);
    }
    // The control points have just moved, so the curve rows must follow.
    rebuild_bezier_rows(*this);
}

ParticleWorld::ParticleWorld(std::vector<ParticleDefinition*> definitions,
                             ParticleWorldHost host)
    : host_(std::move(host)), definitions_(std::move(definitions)) {
    // The seed is fixed, so every world starts with the same random words. Filling begins at 1
    // because word 0 is the counter.
    std::uint64_t state = 1;
    for (std::size_t i = 1; i < table_.size(); ++i) {
        const auto value = static_cast<std::int32_t>(next_random(state));
        table_[i] = std::bit_cast<std::uint32_t>(
            mul(int_to_float_truncated(value), 0x1.0p-31f));
    }
}

ParticleDefinition* ParticleWorld::definition(std::int32_t id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= definitions_.size())
        raise_particle_error("definition id", kDefinitionId);
    return definitions_[static_cast<std::size_t>(id)];
}

// A linear search in which the first match wins if names repeat. It follows every table entry, so
// none may be null. Callers must test for 0xffffffff before casting, as it would become id -1.
std::uint32_t find_definition_by_name(const ParticleWorld& world, const std::uint8_t* name) {
    for (std::size_t i = 0; i < world.definition_count(); ++i)
        if (same_name(*world.definition(static_cast<std::int32_t>(i)), f::kName, name))
            return static_cast<std::uint32_t>(i);
    return 0xffffffffu;
}

float ParticleWorld::random_word(std::size_t index) const {
    return std::bit_cast<float>(table_.at(index));
}

// Advances the shared counter, then reads an aligned group of four words. Counter 7 gives words 8
// to 11, and so do 8, 9 and 10; a low byte of 255 gives 256 to 259, so the table needs at least
// 260 words.
Quad ParticleWorld::random_quad() {
    ++table_[0];
    const std::size_t k = ((table_[0] & 0xFFu) + 1u) & ~3u;
    return {random_word(k), random_word(k + 1), random_word(k + 2), random_word(k + 3)};
}

float ParticleWorld::game_random() {
    const auto value = host_slot(host_.game_random, "ParticleWorldHost", "game_random")();
    // The mask keeps the value non-negative. The truncating conversion matters at the top:
    // rounding 0x7FFFFFFF to nearest would give 2^31 and a result of exactly 1.
    return particle_div(int_to_float_truncated(static_cast<std::int32_t>(value & 0x7FFFFFFFu)),
                        0x1.0p31f);
}

// Sets what type-0 and type-1 emitters have in common and takes a fresh counter value as
// random_index. The index is stored whole, so readers mask it to eight bits before adding their
// own offset.
std::unique_ptr<ParticleEmitter> ParticleWorld::make_common(ParticleEmitter* parent,
                                                            ParticleDefinition& d,
                                                            float start) {
    auto e = std::make_unique<ParticleEmitter>();
    e->start_time = start;
    e->parent = parent;
    e->definition = &d;
    ++table_[0];
    e->random_index = table_[0];
    // Backdating by 1.25 makes the first light test pass at once: with a start of 10 this is 8.75,
    // already more than 0.25 ago.
    e->last_light_sample = sub(sub(start, 0.25f), 1.0f);
    const float jitter = random_word(4 + (e->random_index & 0xFFu));
    const float extra = add(mul(d.get<float>(f::kCountValue), jitter), 0.5f);
    // The sum is made in unsigned arithmetic, so an overflow wraps instead of being undefined.
    e->particle_count = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(d.get<std::int32_t>(f::kCount)) +
        static_cast<std::uint32_t>(particle_to_int(extra)));
    return e;
}

std::unique_ptr<ParticleEmitter> ParticleWorld::make_type0_emitter(ParticleEmitter* parent,
                                                                   ParticleDefinition& d,
                                                                   const QuadMatrix* placement,
                                                                   float start) {
    auto e = make_common(parent, d, start);
    e->kind = kType0Emitter;
    // This emitter is itself the first run, so a repeat count of 3 stores 2. A count of 0 stores
    // -1, which fails the greater-than-zero tests just as 0 does.
    e->set_int_at(0x124, d.get<std::uint8_t>(f::kRepeatForever) != 0
                             ? INT32_MAX
                             : static_cast<std::int32_t>(
                                   static_cast<std::uint32_t>(d.get<std::int32_t>(f::kRepeatCount)) - 1u));
    // A placement counts only together with a parent, since it is relative to the parent's matrix.
    // Otherwise the definition's own orientation is used.
    e->matrix = parent != nullptr && placement != nullptr ? place_rows(*placement, parent->matrix)
                                                          : matrix_of(d, f::kOrientation);
    // Only the fourth component is set here; update_type0_emitter fills in the position on the
    // first update.
    e->origin[3] = d.get<float>(f::kSize);
    e->emission_axis = e->matrix[2];
    e->level_colour = level_colour;
    e->light_colour = level_colour;
    e->lifetime = add(d.get<float>(0x9BC), d.get<float>(0x9B8));
    e->set_int_at(0x128, 0);
    return e;
}

std::unique_ptr<ParticleEmitter> ParticleWorld::make_type1_emitter(ParticleEmitter* parent,
                                                                   ParticleDefinition& d,
                                                                   const QuadMatrix* placement,
                                                                   float start) {
    auto e = make_common(parent, d, start);
    e->matrix = parent != nullptr && placement != nullptr ? place_rows(*placement, parent->matrix)
                                                          : matrix_of(d, f::kOrientation);
    e->origin = e->matrix[3];
    // Must follow the copy of the matrix row, which overwrites all four components.
    e->origin[3] = d.get<float>(f::kSize);
    e->emission_axis = e->matrix[2];
    e->emission_axis[3] = static_cast<float>(d.get<std::uint32_t>(f::kCountWord));
    e->light_colour = level_colour;
    e->level_colour = level_colour;
    e->lifetime = add(mul(add(d.get<float>(f::kType1Lifetime), d.get<float>(f::kType1Lifetime + 4)),
                          static_cast<float>(d.get<std::uint32_t>(f::kType1Integer))),
                      1.0f);
    for (std::size_t k = 0; k < 3; ++k) {
        const Quad rest = quad_of(d, f::kType1Rest + 16 * k);
        // Only the three axes are applied, not the position row, so the control points stay
        // relative to the emitter's origin.
        e->quad_at(0x110 + 16 * k) = apply_axes(e->matrix[0], e->matrix[1], e->matrix[2], rest, rest[3]);
    }
    const Quad p0 = e->quad_at(0x110), p1 = e->quad_at(0x120), p2 = e->quad_at(0x130);
    // Segment lengths are measured once, from the rest shape, with the first segment starting at
    // zero. apply_wind builds its targets from them, so bending does not change the lengths it
    // aims for.
    e->float_at(0x170) = vec3_length(p0);
    e->float_at(0x174) = vec3_length(vec4_sub(p1, p0));
    e->float_at(0x178) = vec3_length(vec4_sub(p2, p1));
    rebuild_bezier_rows(*e);
    return e;
}

// Resets the instance and gives it one emitter. Clearing the list does not hand back shatter slots
// or drop pools; release_instance does, so an instance that has been in use goes through it first.
// A bad id raises after the reset and leaves the instance empty.
ParticleEmitter* ParticleWorld::create_instance(EffectInstance& instance, std::int32_t id,
                                                float scale, const QuadMatrix* matrix) {
    instance.live_count = 0;
    instance.time = 0.0f;
    instance.fade_time_left = 0.0f;
    instance.fade_level = 1.0f;
    instance.hit = instance.attach_done = instance.no_repeat = 0;
    instance.emitters.clear();
    ParticleDefinition* d = definition(id);
    instance.definition = d;
    std::unique_ptr<ParticleEmitter> e;
    // The type byte is tested first, so the shatter and weather ids matter only for other types.
    // Only those two kinds receive the caller's matrix.
    if (d->get<std::uint8_t>(f::kEmitterType) == 1) {
        e = make_type1_emitter(nullptr, *d, nullptr, instance.time);
    } else if (id == shatter_definition) {
        e = make_shatter_emitter(nullptr, *d, matrix, instance.time);
    } else if (std::find(weather_definitions.begin(), weather_definitions.end(), id) !=
               weather_definitions.end()) {
        e = make_rain_emitter(nullptr, *d, matrix, instance.time);
    } else {
        e = make_type0_emitter(nullptr, *d, nullptr, instance.time);
    }
    // The random word is centred on 0.5 and doubled: 0.75 with a scale spread of 0.2 gives 0.1,
    // and a requested scale of 2 becomes 2.2.
    const float spread = mul(mul(sub(random_word(3 + (e->random_index & 0xFFu)), 0.5f), 2.0f),
                             d->get<float>(f::kScaleSpread));
    instance.spread = spread;
    instance.scale = add(mul(spread, scale), scale);
    instance.emitters.push_back(std::move(e));
    ++instance.live_count;
    return instance.emitters.back().get();
}

// Inserts ahead of the first emitter whose priority is not higher, so among equals the newest
// comes first: a new 3 in the list 5, 3, 3 lands right after the 5.
void ParticleWorld::insert_emitter(EffectInstance& instance, std::unique_ptr<ParticleEmitter> e) {
    const auto priority = e->definition->get<std::int32_t>(f::kPriority);
    auto at = std::find_if(instance.emitters.begin(), instance.emitters.end(), [&](const std::unique_ptr<ParticleEmitter>& other) {
        return !(other->definition->get<std::int32_t>(f::kPriority) > priority);
    });
    instance.emitters.insert(at, std::move(e));
    ++instance.live_count;
}

// Spawns children whose trigger time has been reached by this emitter's age. trigger_counters
// remembers how far each slot has got between updates, and a bit in finished_children closes a
// slot for good.
void ParticleWorld::trigger_children(ParticleEmitter& e, EffectInstance& instance, float age) {
    ParticleDefinition& d = *e.definition;
    const std::int32_t children = child_count(d);
    for (std::int32_t i = 0; i < children; ++i) {
        const auto bit = 1u << i;
        const std::size_t base = f::kChildren + f::kChildSize * static_cast<std::size_t>(i);
        const auto count = d.get<std::uint32_t>(base + f::kChildTriggerCount);
        if ((e.finished_children & bit) != 0 || count == 0) continue;
        std::uint32_t k = e.trigger_counters[static_cast<std::size_t>(i)];
        if (0x1A4 + base - f::kChildren + 4 * k + 4 > kParticleDefinitionSize)
            raise_particle_error("child trigger time beyond the definition", 0x003a1450);
        const float b = d.get<float>(base + f::kChildTriggerTimes + 4 * k);
        if (b < 0.0f || b > age) continue;
        do {
            const std::uint32_t id = find_definition_by_name(*this, d.bytes.data() + base);
            if (id == 0xffffffffu)
                raise_particle_error("child effect name", kParticleWorldEffectName);
            const QuadMatrix placement = matrix_of(d, base + f::kChildPlacement);
            ParticleEmitter* child = spawn_child(instance, &e, static_cast<std::int32_t>(id),
                                                 placement, add(e.start_time, b));
            // A definition may list itself as a child. Closing those slots in the new copy stops
            // it from spawning itself again without end, while its other child slots stay open.
            if (child->definition == e.definition)
                for (std::int32_t j = 0; j < children; ++j)
                    if (same_name(d, f::kChildren + f::kChildSize * static_cast<std::size_t>(j),
                                  d.bytes.data() + f::kName))
                        child->finished_children |= 1u << j;
            ++k;
            e.trigger_counters[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(k);
        } while (k < count && b <= age);
        if (k >= count) e.finished_children |= bit;
    }
}

// Picks the emitter kind and puts it in the instance's list, which owns it; the returned pointer
// is only borrowed. The given start reaches type-1 emitters alone, and the rest begin at the
// instance clock. For a trigger due at 5.0 and handled at 5.1, a type-1 child starts at 5.0 and a
// type-0 child at 5.1.
ParticleEmitter* ParticleWorld::spawn_child(EffectInstance& instance, ParticleEmitter* parent,
                                            std::int32_t id, const QuadMatrix& placement,
                                            float start) {
    ParticleDefinition& d = *definition(id);
    std::unique_ptr<ParticleEmitter> e;
    if (d.get<std::uint8_t>(f::kEmitterType) == 1) {
        e = make_type1_emitter(parent, d, &placement, start);
    } else if (parent == nullptr) {
        e = make_type0_emitter(nullptr, d, &placement, instance.time);
    } else if (parent->shatter_children != 0) {
        e = make_shatter_emitter(parent, d, &placement, instance.time);
    } else if (parent->attached()) {
        raise_particle_error("the child insert under an attached type-0 emitter (fp = 1)",
                             0x003a2878);
    } else {
        e = make_type0_emitter(parent, d, &placement, instance.time);
    }
    ParticleEmitter* made = e.get();
    insert_emitter(instance, std::move(e));
    return made;
}

// Runs the due child triggers and, when more than 0.25 has passed since the last sample, refreshes
// the light colour from the host at the node's position. The node may be null as long as no sample
// is due.
void ParticleWorld::sample_game_light(ParticleEmitter& e, EffectInstance& instance,
                                      const QuadMatrix* node, float time) {
    trigger_children(e, instance, sub(time, e.start_time));
    ParticleDefinition& d = *e.definition;
    if (d.get<std::int32_t>(f::kGameLight) != 0 && sub(time, e.last_light_sample) > 0.25f) {
        if (!host_.apply_game_light)
            raise_particle_error("game light sample (applyGameLight)", 0x003a17c8);
        const QuadMatrix& n =
            need_node(node, "the node matrix (node+10) of the game light sample", kNodeMatrix);
        const Quad colour =
            host_slot(host_.apply_game_light, "ParticleWorldHost", "apply_game_light")(n[3]);
        for (std::size_t k = 0; k < 3; ++k)
            e.light_colour[k] =
                mul(mul(d.get<float>(f::kLightColour + 4 * k), colour[k]), 0x1.0p-7f);
        e.last_light_sample = time;
    }
    // Ends the first-update state, so code that tests for it has to run before this call.
    e.updated = 1;
}

void ParticleWorld::update_type0_emitter(ParticleEmitter& e, EffectInstance& instance,
                                         const QuadMatrix* node_matrix, bool wind_flag,
                                         float time) {
    const QuadMatrix& node = need_node(
        node_matrix, "the node matrix (node+10) of a type-0 emitter update", kNodeMatrix);
    ParticleDefinition& d = *e.definition;
    // Runs once per emitter and before sample_game_light, which sets the flag. Three components
    // are copied so that the size in origin[3] survives. An emitter with repeats left also stores
    // the node matrix of this moment, whose fourth row lands at 0x110.
    if (e.updated == 0) {
        std::copy_n(e.matrix[3].begin(), 3, e.origin.begin());
        if (e.repeats_left() > 0) {
            for (std::size_t r = 0; r < 4; ++r) e.quad_at(0x0E0 + 16 * r) = node[r];
            e.set_int_at(0x128, 1);
        }
    }
    sample_game_light(e, instance, node_matrix, time);
    e.quad_at(0x0D0) = {node[0][2], node[1][2], node[2][2],
                        static_cast<float>(d.get<std::uint8_t>(f::kFlagByte))};
    const float response = d.get<float>(f::kWindResponse);
    if (wind_flag && response > 0.01f) {
        if (wind_slot_ == nullptr)
            raise_particle_error("type-0 emitter wind without the velocity vector", 0x00398bfc);
        // The drift is added once per update and is not scaled by elapsed time.
        e.origin = vec4_add(e.origin, vec4_scale(through_columns(node, *wind_slot_), response));
    }
    // This stops the endless restart below as well as the repeats.
    if (instance.no_repeat != 0) return;
    // The successor is made while this emitter still lives and inherits the remaining count;
    // zeroing the count here keeps this one from making a second. With 2 left the successor gets 1
    // and its own successor 0, three runs in total. A repeat-forever definition passes the count
    // on undiminished.
    if (e.repeats_left() > 0) {
        const std::uint32_t id = find_definition_by_name(*this, d.bytes.data() + f::kName);
        if (id == 0xffffffffu)
            raise_particle_error("the type-0 emitter's own effectName", kParticleWorldEffectName);
        ParticleDefinition& own = *definition(static_cast<std::int32_t>(id));
        auto repeat = own.get<std::uint8_t>(f::kEmitterType) == 1
                          ? make_type1_emitter(nullptr, own, nullptr, time)
                          : make_type0_emitter(nullptr, own, nullptr, instance.time);
        // The reference is taken before the move and stays valid, since moving the pointer does
        // not move the emitter.
        ParticleEmitter& made = *repeat;
        insert_emitter(instance, std::move(repeat));
        std::int32_t left = e.repeats_left();
        if (d.get<std::uint8_t>(f::kRepeatForever) == 0) --left;
        made.set_int_at(0x124, left);
        e.set_int_at(0x124, 0);
    }
    // Instead of expiring, an endless emitter restarts its clock and returns to its placement,
    // which discards the wind drift gathered so far.
    if (d.get<std::int32_t>(f::kEndless) != 0 && !(e.lifetime >= sub(time, e.start_time))) {
        e.start_time = time;
        std::copy_n(e.matrix[3].begin(), 3, e.origin.begin());
    }
}

// Returns what an emitter holds to the world. Call it once, right before the emitter is destroyed:
// the slot number is not reset, so a second call would release the same slot twice.
void ParticleWorld::release_emitter_resources(ParticleEmitter& e, EffectInstance& instance) {
    // Only the weather and ShatterWindow kinds hold resources of the world.
    if (e.kind == kShatterEmitter) {
        if (e.int_at(0x170) >= 0) released_slots.push_back(e.int_at(0x170));
        if (e.int_at(0x124) != 0) {
            e.shards.clear();
            e.set_int_at(0x124, 0);
            ++instance.change_counter;
        }
    }
    // The owner is cleared only if it is still this emitter, so a pool that another emitter has
    // taken over is left alone.
    if (e.kind == kWeatherEmitter && e.drop_pool >= 0 && e.drop_pool < 4 &&
        drop_pools[static_cast<std::size_t>(e.drop_pool)].owner == &e)
        drop_pools[static_cast<std::size_t>(e.drop_pool)].owner = nullptr;
}

// Advances one instance by dt and returns the wind pointer that was set before the call. The clock
// and fade move on even when no emitter is left.
const Quad* ParticleWorld::update_emitter(EffectInstance& instance, const QuadMatrix* node,
                                          bool wind_flag, float dt, const Quad* wind_velocity) {
    const Quad* saved = wind_slot_;
    wind_slot_ = wind_velocity;
    // Puts the previous wind pointer back on every way out, including the errors raised by the
    // updates below.
    struct Restore {
        const Quad*& slot;
        const Quad* saved;
        ~Restore() { slot = saved; }
    } restore{wind_slot_, saved};

    instance.time = add(instance.time, dt);
    instance.hit = 0;
    instance.attach_done = 0;
    // The level moves by a fixed step per update while the time left falls by dt. With 0.1 left
    // and a dt of 0.04, three updates each add a step.
    if (instance.fade_time_left > 0.0f) {
        instance.fade_level = add(instance.fade_level, instance.fade_step);
        instance.fade_time_left = sub(instance.fade_time_left, dt);
    }
    if (instance.live_count == 0) return saved;
    const float now = instance.time;
    for (auto it = instance.emitters.begin(); it != instance.emitters.end();) {
        // Taken before the update, which may insert emitters, so the container must keep its
        // iterators valid across inserts and erases. A new emitter of equal or higher priority
        // goes in before the current one and waits for the next call; one placed beyond next is
        // still updated in this pass.
        const auto next = std::next(it);
        ParticleEmitter& e = **it;
        ParticleDefinition& d = *e.definition;
        const bool endless = d.get<std::int32_t>(f::kEndless) != 0;
        bool remove = false;
        // A shatter emitter without a parent ends by its own flag byte, and weather emitters are
        // not removed here. The others expire when their age exceeds the lifetime: started at 10
        // with lifetime 2, one is kept at 12.0 and removed at 12.1.
        if (e.kind == kShatterEmitter && e.parent == nullptr)
            remove = e.byte_at(0x16C) != 0;
        else if (e.kind != kWeatherEmitter)
            remove = !endless && !(sub(now, e.start_time) <= e.lifetime);
        if (remove) {
            // Must come before the erase, which destroys the emitter that is read here.
            release_emitter_resources(e, instance);
            instance.emitters.erase(it);
            --instance.live_count;
            ++instance.change_counter;
            it = next;
            continue;
        }
        // Worked out at most once per update, from the last and so lowest-priority emitter. For a
        // type-0 emitter 0x110 is the node position saved on its first update, so a node that
        // moved from x = 10 to 12 gives an offset of -2.
        if (e.attached() && instance.attach_done == 0) {
            const ParticleEmitter& last = *instance.emitters.back();
            if (last.attached()) {
                const QuadMatrix& n =
                    need_node(node, "the node matrix (node+10) of the attach offset", kNodeMatrix);
                instance.attach_offset = vec4_sub(last.quad_at(0x110), n[3]);
                instance.attach_done = 1;
            }
        }
        if (e.kind == kType0Emitter) {
            update_type0_emitter(e, instance, node, wind_flag, now);
        } else if (e.kind == kWeatherEmitter) {
            update_rain_emitter(e, instance, node, wind_flag, now);
        } else if (e.kind == kShatterEmitter) {
            update_shatter_emitter(e, instance, node, wind_flag, now);
        } else {
            sample_game_light(e, instance, node, now);
            if (wind_flag && d.get<float>(f::kWindResponse) > 0.01f) {
                if (wind_slot_ == nullptr)
                    raise_particle_error("emitter wind without the velocity vector", 0x003a057c);
                e.apply_wind(node, *wind_slot_);
            }
        }
        it = next;
    }
    return saved;
}

void ParticleWorld::release_instance(EffectInstance& instance) {
    for (auto& e : instance.emitters) release_emitter_resources(*e, instance);
    instance.emitters.clear();
    instance.live_count = 0;
}

// Stores the scaled wind settings and draws new gust periods. The draws advance the shared
// counter, so they also shift the random words that later emitters get.
void ParticleWorld::set_wind(float x, float y, float amplitude, float centre, float jitter) {
    base_wind_x = mul(x, 0.024444444f);
    base_wind_y = mul(y, 0.024444444f);
    wind_amplitude = mul(amplitude, 0.024444444f);
    period_centre = centre;
    period_jitter = jitter;
    wind_marker = 0xffffffffu;
    const float e = mul(jitter, 2.0f);
    for (auto& period : wind_periods) {
        const Quad u = random_quad();
        // A word from 0 to 1 gives a period within jitter of the centre: centre 4, jitter 1 and
        // 0.75 give 4.5. advance_wind divides by these periods, so the centre has to exceed the
        // jitter to keep them above zero.
        for (int k = 0; k < 3; ++k) period[k] = add(mul(sub(u[k], 0.5f), e), centre);
        period[3] = add(mul(sub(u[3], 0.0f), e), 0.0f);
    }
    wind_time = 0.0f;
}

// Each component is the amplitude times sin(theta) times sin(theta / 2), which repeats after two
// periods. With a period of 4 and a time of 1, theta is a quarter turn and the factor is about
// 0.71. The time before this step is used, so the first call after set_wind yields just the base
// wind.
void ParticleWorld::advance_wind(float dt) {
    const float t = wind_time;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            const float theta = particle_div(mul(mul(t, 2.0f), 3.14159265f), wind_periods[i][k]);
            wind[i][k] = mul(wind_amplitude,
                             mul(zh_math::sinf(theta), zh_math::sinf(mul(theta, 0.5f))));
        }
    // Only row 0 carries the steady wind, with its vertical gust cut to a tenth; rows 1 to 3 stay
    // pure gusts.
    wind[0][0] = add(wind[0][0], base_wind_x);
    wind[0][1] = add(wind[0][1], base_wind_y);
    wind[0][2] = mul(wind[0][2], 0.1f);
    wind_time = add(t, dt);
}

// Blends the three gust rows by the given weights. The steady wind in row 0 is not included.
Quad ParticleWorld::wind_at(float a, float b, float c) const {
    return vec4_add(vec4_add(vec4_scale(wind[1], a), vec4_scale(wind[2], b)),
                    vec4_scale(wind[3], c));
}

EffectBounds effect_bounds(const EffectInstance& instance) {
    if (instance.definition == nullptr)
        raise_particle_error("the effect bounds of an instance without a definition (+24)",
                             0x003a2a9c);
    const EffectBounds local{quad_of(*instance.definition, f::kLowCorner),
                             quad_of(*instance.definition, f::kHighCorner)};
    // attach_offset is fresh only while attach_done is set; update_emitter clears that flag at its
    // start, so otherwise the offset may be left from an earlier update.
    if (instance.attach_done == 0) return local;
    return join_translated_bounds(local, instance.attach_offset);
}

}  // namespace tovik::particle
