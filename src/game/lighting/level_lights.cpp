/*
 * Decodes a level's PNT, DIR and ENV sections into records, builds the light pools from them and
 * tracks the current environment. The sections are decoded first; build_level_lights then fills a
 * LevelLights, and the remaining functions work on that one object. A light is reached by pool and
 * slot, or by an id that light_objects maps to a pool and slot. Spot and directional lights are
 * turned on and off through switch_light_object, which also records the change. select_environment
 * starts a blend, advance_transition moves it on, and the near distance, fog and frame mode
 * getters read it.
 */
#include "level_lights.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "binary_reader.h"
#include "console_address.h"
#include "console_float.h"
#include "zh_math.h"

namespace tovik {

namespace {

// The largest finite single; results that would be infinite are clamped to it.
constexpr float kSaturated = 3.4028235e38f;

[[noreturn]] void fail(const std::string& text) {
    throw std::runtime_error("level lights: " + text);
}

float f(float v) {
    return flush_denormal(v);
}

std::uint32_t word_at(std::span<const std::uint8_t> b, std::size_t at) {
    return read_u32_at(b, at);
}

float float_at(std::span<const std::uint8_t> b, std::size_t at) {
    return read_f32_at(b, at);
}

std::array<float, 3> vec3_at(std::span<const std::uint8_t> b, std::size_t at) {
    return {float_at(b, at), float_at(b, at + 4), float_at(b, at + 8)};
}

// Cuts a section into fixed-size records and decodes each one. The size check comes first so that
// each slice handed to `decode` is a full record. An empty payload passes the check and gives an
// empty list.
template <class Record, class Decode>
std::vector<Record> read_records(std::span<const std::uint8_t> payload, std::size_t size,
                                 const char* tag, Decode decode) {
    if (payload.size() % size != 0)
        fail(std::string(tag) + " section of " + std::to_string(payload.size()) +
             " bytes is not a whole number of " + std::to_string(size) + "-byte records");
    std::vector<Record> out;
    out.reserve(payload.size() / size);
    for (std::size_t at = 0; at < payload.size(); at += size)
        out.push_back(decode(payload.subspan(at, size)));
    return out;
}

LevelLight free_light() {
    return LevelLight{};
}

// The id alone decides whether a slot is free, so a caller claims the slot by writing another id
// into it. Until that is done, the next search returns the same slot.
std::optional<std::size_t> first_free(const std::vector<LevelLight>& pool) {
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (pool[i].id == kFreeLightId) return i;
    return std::nullopt;
}

// (to - from) * t + from, flushing each step.
float blend(float from, float to, float t) {
    // With from 10, to 20 and t 0.25 this gives 10 * 0.25 + 10 = 12.5. A t of 0 gives `from`.
    return f(f(f(to - from) * t) + from);
}

const EnvRecord& current_or_fail(const LevelLights& lights, const char* what) {
    const EnvRecord* e = lights.current();
    if (!e) fail(std::string("no current environment for the ") + what);
    return *e;
}

// Recolours the ambient light whose id is 1, the id build_level_lights gives to slot 0 of the
// ambient pool. The inverse intensity depends on the colour, so both are updated together. With no
// such light nothing happens.
void set_ambient(LevelLights& lights, const std::array<float, 3>& colour) {
    for (LevelLight& light : lights.ambient_pool) {
        if (light.id != 1 || light.type != kAmbientLightType) continue;
        light.colour = {colour[0], colour[1], colour[2], 0.0f};
        light.inverse_intensity = inverse_intensity(colour[0], colour[1], colour[2]);
        return;
    }
}

EnvironmentSide side_of(const EnvRecord& e) {
    return {e.environment_value, e.near_distance, e.fog_start_value,
            e.fog_end_value,     e.fog_colour,    e.ambient_colour};
}

// Switches the lights an environment refers to. Only light objects are searched (environment count
// 0), so the index found is always one into light_objects. References that match nothing are
// skipped, and a match is logged even when the light was already in the wanted state.
void switch_references(LevelLights& lights, const EnvRecord& e, std::uint8_t on) {
    for (std::uint32_t reference : e.references) {
        const std::vector<LightObjectMatch> found =
            find_light_objects(lights, e.group, reference, 0);
        if (found.empty()) continue;
        const LightObject object = lights.light_objects[found.front().index];
        switch_light_object(lights, object, on);
        lights.switch_log.push_back({object.id, on});
    }
}

}  // namespace

std::vector<PntRecord> read_pnt_records(std::span<const std::uint8_t> payload) {
    return read_records<PntRecord>(payload, kPntRecordSize, "PNT", [](auto b) {
        PntRecord r;
        r.group = word_at(b, 0);
        r.number = word_at(b, 4);
        r.link_group = word_at(b, 8);
        r.link_number = word_at(b, 12);
        // Bytes 16 to 19 are not read, so the position starts at 20 and not directly after the
        // link number.
        r.position = vec3_at(b, 20);
        r.colour = vec3_at(b, 32);
        r.attenuation_start = float_at(b, 44);
        r.range = float_at(b, 48);
        r.direction = vec3_at(b, 52);
        r.outer_angle = float_at(b, 64);
        r.inner_angle = float_at(b, 68);
        // This byte decides whether `value` counts: build_level_lights uses 0 for the light when
        // it is zero.
        r.has_value = b[72];
        r.flag_a = b[73];
        r.flag_b = b[74];
        r.value = float_at(b, 76);
        return r;
    });
}

std::vector<DirRecord> read_dir_records(std::span<const std::uint8_t> payload) {
    return read_records<DirRecord>(payload, kDirRecordSize, "DIR", [](auto b) {
        DirRecord r;
        r.group = word_at(b, 0);
        r.number = word_at(b, 4);
        // Bytes 8 to 11 are not read; the direction starts at 12.
        r.direction = vec3_at(b, 12);
        r.colour = vec3_at(b, 24);
        r.has_value = b[36];
        r.value = float_at(b, 40);
        return r;
    });
}

std::vector<EnvRecord> read_env_records(std::span<const std::uint8_t> payload) {
    return read_records<EnvRecord>(payload, kEnvRecordSize, "ENV", [](auto b) {
        EnvRecord r;
        r.group = word_at(b, 0);
        r.number = word_at(b, 4);
        r.fog_colour = vec3_at(b, 8);
        r.fog_start_value = float_at(b, 20);
        r.fog_end_value = float_at(b, 24);
        r.near_distance = float_at(b, 28);
        r.far_distance = float_at(b, 32);
        r.ambient_colour = vec3_at(b, 36);
        // The four references lie at bytes 48, 52, 56 and 60. Each is a light number to be looked
        // up within the record's own group.
        for (std::size_t i = 0; i < 4; ++i) r.references[i] = word_at(b, 48 + 4 * i);
        r.fog_mode = b[64];
        r.environment_value = float_at(b, 68);
        return r;
    });
}

// A section that is present but empty still sets its optional to an empty list, which the build
// treats differently from an absent one. If a tag occurs twice the later section replaces the
// earlier, and other tags are ignored.
LightSections select_level_light_pools(std::span<const LightSectionBytes> sections) {
    LightSections out;
    for (const LightSectionBytes& s : sections) {
        if (s.tag == "PNT")
            out.pnt = read_pnt_records(s.payload);
        else if (s.tag == "DIR")
            out.dir = read_dir_records(s.payload);
        else if (s.tag == "ENV")
            out.env = read_env_records(s.payload);
    }
    return out;
}

// The group goes above the low 16 bits: group 2, number 5 gives 0x00020005. A number of 65536 or
// more would run into the group's bits.
std::uint32_t light_id(std::uint32_t group, std::uint32_t number) {
    return group << 16 | number;
}

std::string light_id_text(std::uint32_t id) {
    return hex8(id);
}

// Division that never gives infinity for a zero divisor: the result is the largest single, with
// the sign taken from both operands' sign bits. So 1 / -0 gives the negative limit, and 0 / 0 the
// positive one.
float light_divide(float a, float b) {
    if (b == 0.0f) {
        const bool negative = std::signbit(a) != std::signbit(b);
        return negative ? -kSaturated : kSaturated;
    }
    return div_flush_denormal(a, b);
}

// One over the squared length of the colour: (0.5, 0, 0) sums to 0.25 and gives 4. Black sums to
// zero and gives the largest single through light_divide. The order of the additions and the flush
// after each step affect the exact bits, so keep both.
float inverse_intensity(float x, float y, float z) {
    const float zz = f(z * z);
    const float yy = f(y * y);
    const float xx = f(x * x);
    const float sum = f(zz + f(yy + xx));
    return light_divide(1.0f, sum);
}

float saturate_console_float(float value) {
    // Only infinities are clamped; every other value just goes through the denormal flush.
    if (std::isinf(value)) return std::signbit(value) ? -kSaturated : kSaturated;
    return flush_denormal(value);
}

// Takes the full cone angle in degrees, halves it and converts it to radians: 90 becomes 45
// degrees, with a cosine of about 0.707.
float half_cone_cosine(float angle) {
    return zh_math::cosf(f(f(angle * 0.5f) * 0.017453292f));
}

// Null when no environment is selected or the index is out of range. The pointer refers into
// `environments`, so it must not be kept across a change to that vector.
const EnvRecord* LevelLights::current() const {
    if (!current_environment || *current_environment >= environments.size()) return nullptr;
    return &environments[*current_environment];
}

float LevelLights::far_distance() const {
    return current_or_fail(*this, "far distance").far_distance;
}

std::vector<LevelLight>& light_pool(LevelLights& lights, std::uint8_t pool) {
    switch (pool) {
        case kAmbientPool:
            return lights.ambient_pool;
        case kDirectionalPool:
            return lights.directional_pool;
        case kPointPool:
            return lights.point_pool;
        case kSpotPool:
            return lights.spot_pool;
    }
    fail("unknown pool");
}

const std::vector<LevelLight>& light_pool(const LevelLights& lights, std::uint8_t pool) {
    // The cast only lets both overloads share one switch; the result is handed back as const.
    return light_pool(const_cast<LevelLights&>(lights), pool);
}

LevelLight& light_at(LevelLights& lights, std::uint8_t pool, std::uint64_t slot) {
    std::vector<LevelLight>& p = light_pool(lights, pool);
    if (slot >= p.size()) fail("light reference outside its pool");
    return p[slot];
}

LevelLights build_level_lights(const LightSections& sections,
                               std::span<const ModelPatchLights> model_links) {
    LevelLights lights;
    // Every pool depends on a PNT section, and the directional, point and ambient pools need a DIR
    // section as well. Where a pool stays empty, the searches below find no free slot in it, and
    // no ambient or point light exists.
    if (sections.pnt) {
        // One slot per record, so the search for a free slot moves through the pool as records
        // claim their slots.
        lights.spot_pool.assign(sections.pnt->size(), free_light());
        if (sections.dir) {
            lights.directional_pool.assign(sections.dir->size(), free_light());
            lights.point_pool.assign(kPointPoolSize, free_light());
            lights.ambient_pool.assign(1, free_light());
        }
        for (const PntRecord& r : *sections.pnt) {
            // The cone's cosines go through the console's cosine, which
            // takes no infinity or NaN: a level file with one is refused
            // naming the light.
            if (!std::isfinite(r.outer_angle) || !std::isfinite(r.inner_angle))
                fail("PNT light " + light_id_text(light_id(r.group, r.number)) +
                     " has a cone angle that is not a finite number");
            const std::optional<std::size_t> slot = first_free(lights.spot_pool);
            if (!slot) fail("spot pool exhausted");
            LevelLight& l = lights.spot_pool[*slot];
            l.class_code = kSpotLightClass;
            l.enabled = 1;
            l.flags = 0;
            l.type = kSpotLightType;
            l.colour = {r.colour[0], r.colour[1], r.colour[2], 0.0f};
            l.position = {r.position[0], r.position[1], r.position[2], 1.0f};
            l.inverse_intensity = inverse_intensity(r.colour[0], r.colour[1], r.colour[2]);
            l.id = light_id(r.group, r.number);
            l.attenuation_start = r.attenuation_start;
            l.range = r.range;
            l.cosine_outer = half_cone_cosine(r.outer_angle);
            l.cosine_inner = half_cone_cosine(r.inner_angle);
            l.direction = {r.direction[0], r.direction[1], r.direction[2], 0.0f};
            // The file's value counts only when its marker byte is set.
            l.value = r.has_value ? r.value : 0.0f;
            // Below version 59 the two flag bytes are ignored and `flags` stays 0.
            if (sections.version >= 59) {
                if (r.flag_a) l.flags |= 0x08;
                if (r.flag_b) l.flags |= 0x10;
            }
            // The object repeats the light's id with its pool and slot, which is how later
            // switching finds the light.
            lights.light_objects.push_back({l.id, kSpotPool, *slot});
        }
        if (sections.dir) {
            for (std::size_t k = 0; k < sections.dir->size(); ++k) {
                const DirRecord& r = (*sections.dir)[k];
                const std::optional<std::size_t> slot = first_free(lights.directional_pool);
                if (!slot) fail("directional pool exhausted");
                LevelLight& l = lights.directional_pool[*slot];
                // The light's own id is just its slot plus one; the id made from group and number
                // is kept only in light_objects.
                l.id = static_cast<std::uint32_t>(*slot + 1);
                l.type = kDirectionalLightType;
                l.colour = {r.colour[0], r.colour[1], r.colour[2], 0.0f};
                l.position = {0.0f, 0.0f, 0.0f, 1.0f};
                l.inverse_intensity = inverse_intensity(r.colour[0], r.colour[1], r.colour[2]);
                l.class_code = kDirectionalLightClass;
                l.direction = {r.direction[0], r.direction[1], r.direction[2], 0.0f};
                l.value = r.has_value ? r.value : 0.0f;
                l.enabled = 0;
                // Only the first four directional records stay. Later ones are written and then
                // released, so the slot is free again and the next record reuses it: with six
                // records, the fifth and sixth both pass through slot 4. Neither gets a light
                // object, so neither can be switched by id.
                if (k >= 4) {
                    l.class_code = kReleasedLightClass;
                    l.id = kFreeLightId;
                    continue;
                }
                lights.light_objects.push_back(
                    {light_id(r.group, r.number), kDirectionalPool, *slot});
            }
        }
    }
    for (const ModelPatchLights& link : model_links) {
        for (std::size_t i = 0; i < link.keys.size(); ++i) {
            // A model of 0 marks an unused link slot, so a null model cannot be stored as a link.
            // The check is reached only when the model has keys.
            if (link.model == 0) fail("00371c30 with a null model");
            LevelLight* target = nullptr;
            // Keys are spot light ids. A key that matches no spot light is skipped.
            for (LevelLight& l : lights.spot_pool)
                if (l.id == link.keys[i]) {
                    target = &l;
                    break;
                }
            if (!target) continue;
            // Walks the link slots until it meets this model, already linked, or an unused slot to
            // fill. A model is therefore linked to a light once, with the patch index of its first
            // matching key. When every slot holds another model, no link is added.
            for (LightLink& slot : target->links) {
                if (slot.model == link.model) break;
                if (slot.model == 0) {
                    slot = {link.model, static_cast<std::uint32_t>(i)};
                    ++target->link_count;
                    break;
                }
            }
        }
    }
    // Spot lights whose record names both a link group and a link number start switched off. The
    // links were attached in the loop above, so switching here can also queue patch walks for the
    // linked models.
    if (sections.link_pass && sections.pnt) {
        for (const PntRecord& r : *sections.pnt) {
            // All bits set in either field means the record has no link.
            if (r.link_group == 0xFFFFFFFFu || r.link_number == 0xFFFFFFFFu) continue;
            const std::uint32_t id = light_id(r.group, r.number);
            const LightObject* match = nullptr;
            for (const LightObject& o : lights.light_objects) {
                if (o.id != id) continue;
                // The id must be unique here, otherwise it would be unclear which light to turn
                // off.
                if (match) fail("PNT link pass: the record's id names more than one object");
                match = &o;
            }
            if (match) switch_light_object(lights, LightObject(*match), 0);
        }
    }
    if (!sections.env)
        fail("ENV: section missing (001c12a0 reads its count past the end of the file)");
    for (const EnvRecord& e : *sections.env) {
        // References are checked against the light objects and the environments registered so far.
        // The current record is appended only at the end of the pass, so it cannot match itself or
        // a later one.
        for (std::uint32_t reference : e.references) {
            const std::vector<LightObjectMatch> found =
                find_light_objects(lights, e.group, reference, lights.environments.size());
            if (found.size() > 1) fail("ENV reference names more than one object");
            if (found.size() == 1 && found.front().kind == 1)
                fail("ENV reference names an ENV object (activation not modelled)");
        }
        // The ambient pool has at most one slot, so only the first ENV record claims it. It gets
        // id 1, which set_ambient looks for when the environment changes.
        if (const std::optional<std::size_t> slot = first_free(lights.ambient_pool)) {
            LevelLight& l = lights.ambient_pool[*slot];
            l.type = kAmbientLightType;
            l.colour = {e.ambient_colour[0], e.ambient_colour[1], e.ambient_colour[2], 0.0f};
            l.inverse_intensity =
                inverse_intensity(e.ambient_colour[0], e.ambient_colour[1], e.ambient_colour[2]);
            l.class_code = kAmbientLightClass;
            l.position = {};
            l.enabled = 1;
            l.id = static_cast<std::uint32_t>(*slot + 1);
        }
        lights.environments.push_back(e);
    }
    if (!lights.environments.empty()) {
        // The first record becomes current directly, without a transition. Its lights go on and
        // their ids are kept in first_environment_lights, not in switch_log.
        lights.current_environment = 0;
        const EnvRecord& first = lights.environments.front();
        for (std::uint32_t reference : first.references) {
            const std::vector<LightObjectMatch> found =
                find_light_objects(lights, first.group, reference, 0);
            if (found.empty()) continue;
            const LightObject object = lights.light_objects[found.front().index];
            switch_light_object(lights, object, 1);
            lights.first_environment_lights.push_back(object.id);
        }
        set_ambient(lights, first.ambient_colour);
        // A negative value means the environment sets none, and the value already held is kept.
        if (!(first.environment_value < 0.0f)) lights.environment_value = first.environment_value;
    }
    return lights;
}

// Matches are listed with kind 0 for a light object and kind 1 for an environment, light objects
// first. The index refers to the vector of that kind, so check the kind before using it.
std::vector<LightObjectMatch> find_light_objects(const LevelLights& lights, std::uint32_t group,
                                                 std::uint32_t number,
                                                 std::size_t environment_count) {
    std::vector<LightObjectMatch> out;
    // Larger values would overlap in the packed id and could match a wrong object. This also makes
    // a reference of 0xFFFFFFFF match nothing.
    if (group >= 256 || number >= 65536) return out;
    const std::uint32_t id = light_id(group, number);
    for (std::size_t i = 0; i < lights.light_objects.size(); ++i)
        if (lights.light_objects[i].id == id) out.push_back({0, i});
    // Clamped so that a caller may pass any count; 0 leaves environments out of the search.
    const std::size_t n = std::min(environment_count, lights.environments.size());
    for (std::size_t i = 0; i < n; ++i)
        if (light_id(lights.environments[i].group, lights.environments[i].number) == id)
            out.push_back({1, i});
    return out;
}

// Strict lookup: a missing id and a duplicate id both raise an error. Use has_light_object first
// where absence is expected. The reference points into light_objects.
const LightObject& light_object(const LevelLights& lights, std::uint32_t id) {
    const LightObject* found = nullptr;
    for (const LightObject& o : lights.light_objects) {
        if (o.id != id) continue;
        if (found) fail("two light objects with id " + light_id_text(id));
        found = &o;
    }
    if (!found) fail("no light object with id " + light_id_text(id));
    return *found;
}

bool has_light_object(const LevelLights& lights, std::uint32_t id) {
    for (const LightObject& o : lights.light_objects)
        if (o.id == id) return true;
    return false;
}

// Changes a light's state and records only real changes. `links_on` and `enabled` are compared
// separately, because the linked models' patches can be in a different state from the light
// itself. Repeating a call with the same state adds no walk and leaves lights_changed alone.
void switch_light_object(LevelLights& lights, const LightObject& object, std::uint8_t on) {
    LevelLight& l = light_at(lights, object.pool, object.slot);
    if (l.class_code == kSpotLightClass && l.links_on != on && l.link_count != 0) {
        // One walk is queued for each linked model, carrying its patch index and the new state;
        // unused link slots are passed over.
        for (const LightLink& link : l.links)
            if (link.model != 0)
                lights.colour_patch_walks.push_back({link.model, link.patch_index, on, object.id});
        l.links_on = on;
    }
    if (l.enabled != on) {
        l.enabled = on;
        lights.lights_changed = true;
    }
}

void switch_on(LevelLights& lights, std::uint32_t id) {
    const LightObject object = light_object(lights, id);
    switch_light_object(lights, object, 1);
}

void switch_off(LevelLights& lights, std::uint32_t id) {
    const LightObject object = light_object(lights, id);
    switch_light_object(lights, object, 0);
}

// Makes another environment current and starts a blend from the old one. The lights, the ambient
// colour and the environment value change at once; the distance and fog getters follow the
// transition.
void select_environment(LevelLights& lights, std::size_t index) {
    if (index >= lights.environments.size())
        fail("001781a0 with an environment outside the registered ENV objects");
    // Selecting the current environment again must not restart its blend or switch its lights.
    if (lights.current_environment && *lights.current_environment == index) return;
    if (lights.current_environment && *lights.current_environment < lights.environments.size()) {
        const EnvRecord& old = lights.environments[*lights.current_environment];
        // The old lights go off before the new ones go on, so a light that both environments refer
        // to ends up on.
        switch_references(lights, old, 0);
        EnvironmentTransition& tr = lights.transition;
        // Read before t is reset below. A blend cut short at t 0.25 is followed by one lasting
        // 0.25 instead of 1. One cut short at t 0 gives a duration of 0, which the next advance
        // with a dt of 0 or more ends.
        const float duration = tr.blending ? f(tr.t * 1.0f) : 1.0f;
        tr.elapsed = 0.0f;
        tr.duration = duration;
        tr.t = 0.0f;
        tr.from = side_of(old);
        tr.to = side_of(lights.environments[index]);
        tr.blending = true;
    }
    lights.current_environment = index;
    const EnvRecord& e = lights.environments[index];
    switch_references(lights, e, 1);
    set_ambient(lights, e.ambient_colour);
    if (!(e.environment_value < 0.0f)) lights.environment_value = e.environment_value;
}

// Moves the blend on by dt, in the unit of its duration. With a duration of 1 and steps of 0.25, t
// becomes 0.25, 0.5 and 0.75, and the fourth step ends the blend. The division runs only while
// elapsed is below the duration, so with a dt of 0 or more it never divides by zero.
void advance_transition(LevelLights& lights, float dt) {
    EnvironmentTransition& tr = lights.transition;
    if (!tr.blending) return;
    tr.elapsed = f(tr.elapsed + dt);
    if (tr.elapsed < tr.duration) {
        tr.t = light_divide(tr.elapsed, tr.duration);
    } else {
        tr.elapsed = 0.0f;
        tr.duration = 0.0f;
        tr.t = 1.0f;
        // From here the getters read the current record directly, which is the one the blend was
        // heading for.
        tr.blending = false;
    }
}

float near_distance(const LevelLights& lights) {
    const EnvRecord& e = current_or_fail(lights, "near distance");
    const EnvironmentTransition& tr = lights.transition;
    return tr.blending ? blend(tr.from.near_distance, tr.to.near_distance, tr.t) : e.near_distance;
}

float camera_far_distance(const LevelLights& lights) {
    // The camera reaches 12 units beyond the environment's own far distance.
    return f(current_or_fail(lights, "camera far distance").far_distance + 12.0f);
}

std::array<float, 4> fog_values(const LevelLights& lights) {
    const EnvRecord& e = current_or_fail(lights, "fog terms");
    const EnvironmentTransition& tr = lights.transition;
    if (!tr.blending) return {e.fog_start_value, e.fog_end_value, e.near_distance, e.far_distance};
    // The far distance is not blended: it comes from the current record, which is already the new
    // environment during a transition.
    return {blend(tr.from.fog_start_value, tr.to.fog_start_value, tr.t),
            blend(tr.from.fog_end_value, tr.to.fog_end_value, tr.t),
            blend(tr.from.near_distance, tr.to.near_distance, tr.t), e.far_distance};
}

// An end value of zero or less gives 0x75 whatever the fog mode. During a blend the end is the
// blended one, so the result can change partway, while the fog mode is already the new
// environment's.
std::uint32_t frame_mode(const LevelLights& lights) {
    const EnvRecord& e = current_or_fail(lights, "frame mode");
    const EnvironmentTransition& tr = lights.transition;
    const float end =
        tr.blending ? blend(tr.from.fog_end_value, tr.to.fog_end_value, tr.t) : e.fog_end_value;
    if (end <= 0.0f) return 0x75;
    return e.fog_mode ? 0x175 : 0xF5;
}

// Writing the id reserves the slot: slot 0 becomes id 1. The light is not turned on here;
// light_point_light does that. No value comes back when all slots are taken or the pool is empty.
std::optional<std::uint64_t> claim_point_light(LevelLights& lights) {
    for (std::uint64_t i = 0; i < lights.point_pool.size(); ++i) {
        if (lights.point_pool[i].id != kFreeLightId) continue;
        lights.point_pool[i].id = static_cast<std::uint32_t>(i + 1);
        return i;
    }
    return std::nullopt;
}

// Returns true only when the light was off, so a repeated call neither reports nor marks a change.
bool light_point_light(LevelLights& lights, LevelLight& record) {
    if (record.enabled != 0) return false;
    record.enabled = 1;
    lights.lights_changed = true;
    return true;
}

}  // namespace tovik
