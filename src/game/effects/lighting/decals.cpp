/*
 * Keeps two fixed-capacity rings of decals, marks and blood, and turns their live entries into
 * data to draw. The lists need init_decal_lists first: both functions that add decals throw while
 * a ring has no capacity. Adding a decal claims a slot through ring_insert and stores its
 * placement relative to the owning object, so a later pass needs just the owner's current matrix
 * to put it back in the world. The age field links the passes: adding resets it, a full ring
 * starts it counting, age_decal_lists advances it, and the ageing, draw and blood passes can each
 * mark a slot dead.
 */
#include "decals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "host_slot.h"

namespace tovik {

namespace {

constexpr std::string_view kBundle = "DecalObjectHost";

// float to word: truncation toward zero, saturating at both ends.
std::int32_t saturate_to_int(float v) {
    // NaN is dealt with first because each range test below is false for it, and converting it to
    // an integer is undefined.
    if (std::isnan(v)) return 0;
    // The bound is 2^31, since the largest int32 has no exact float. The next float down is
    // 2147483520, which fits, so the final cast stays in range.
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The handle as the console keeps it: through a float and back.
std::int32_t texture_handle(std::int32_t handle) {
    // Handles beyond 2^24 lose low bits on the trip, so 16777217 comes back as 16777216, while -1
    // survives exactly.
    return saturate_to_int(static_cast<float>(handle));
}

// Takes the next slot; a full list starts fading the decal `fade_ahead`
// slots on so that it is gone before the cursor comes round to it.
std::int32_t ring_insert(DecalRing& ring) {
    const std::int32_t old = ring.cursor;
    ring.cursor = old + 1 == ring.capacity ? 0 : old + 1;
    // Until the ring fills, the used slots are exactly 0 to count - 1, which is why the other
    // loops can stop at count.
    if (ring.count < ring.capacity) {
        ++ring.count;
    } else {
        // With capacity 64 and fade_ahead 6, an insert at slot 60 starts the fade at 66 % 64 =
        // slot 2, which is overwritten six inserts later. If those six come in under two seconds,
        // the decal is replaced while still partly visible.
        const std::uint32_t at = (static_cast<std::uint32_t>(old) + static_cast<std::uint32_t>(ring.fade_ahead)) %
                                 static_cast<std::uint32_t>(ring.capacity);
        Decal& fading = ring.decals[at];
        // A dead slot stays dead; setting its age to 0 would make it visible again.
        if (fading.age != kDeadDecal) fading.age = 0.0f;
    }
    return old;
}

void reset_ring(DecalRing& ring, std::int32_t capacity) {
    // Swapping with a temporary releases the old storage and drops the old decals. The resize then
    // fills the ring with default entries, which stay out of sight because count is 0.
    std::vector<Decal>().swap(ring.decals);
    ring.decals.resize(static_cast<std::size_t>(capacity));
    ring.capacity = capacity;
    ring.count = 0;
    ring.cursor = 0;
    // A tenth of the ring, truncated: 64 slots give 6, and fewer than 10 give 0, in which case a
    // full ring picks the very slot being reused.
    ring.fade_ahead = saturate_to_int(mul_flush_denormal(static_cast<float>(capacity), 0.1f));
}

bool object_present(const DecalObjectHost& host, std::uint64_t object) {
    const auto s = host_slot(host.state, kBundle, "state")(object);
    return s[0] != 0 && s[1] != 0 && s[2] == 0;
}

DecalObjectTransform object_transform(const DecalObjectHost& host, std::uint64_t object) {
    return host_slot(host.transform, kBundle, "transform")(object);
}

// 1 while not fading, else 1 - age / 2; a decal faded out is marked dead.
std::optional<float> decal_alpha(Decal& d) {
    // The dead value -2 is negative too and would come out fully opaque here, so callers must
    // filter dead decals first.
    if (d.age < 0.0f) return 1.0f;
    // Age 0.5 gives 0.75 and age 1 gives 0.5; age 2 gives 0, which kills the decal just below.
    const float alpha = sub_flush_denormal(1.0f, div_flush_denormal(d.age, 2.0f));
    if (alpha <= 0.0f) {
        d.age = kDeadDecal;
        return std::nullopt;
    }
    return alpha;
}

int blend_index(std::uint32_t flags) {
    // The order sets the priority: 0x08 beats 0x04, which beats 0x10. Flags 0x0C therefore give 3,
    // the same as having none of the three.
    if ((flags & 0x08u) != 0) return 3;
    if ((flags & 0x04u) != 0) return 0;
    if ((flags & 0x10u) != 0) return 2;
    return 3;
}

// Indexed by the result of blend_index, so the order here and the numbers returned there must
// change together.
constexpr std::uint64_t kBlendWords[4] = {0x8000000044ull, 0x8000000068ull, 0x8000000048ull,
                                          0x8000000042ull};

void age_ring(DecalRing& ring, float dt, const DecalObjectHost& host) {
    for (std::int32_t i = 0; i < ring.count; ++i) {
        Decal& d = ring.decals[static_cast<std::size_t>(i)];
        // Both negative states, not fading and dead, skip the clock.
        if (d.age >= 0.0f) {
            d.age = add_flush_denormal(d.age, dt);
            // Written as a negated comparison so that a NaN age also ends as dead.
            if (!(d.age < 2.0f)) d.age = kDeadDecal;
        }
        // This applies to decals that are not fading as well. World decals have object 0 and never
        // query the host.
        if (d.object != 0 && !object_present(host, d.object)) d.age = kDeadDecal;
    }
}

}  // namespace

ConsoleVector normalize_or_raise(const ConsoleVector& v, std::string_view context) {
    const float q = add_flush_denormal(add_flush_denormal(mul_flush_denormal(v[0], v[0]), mul_flush_denormal(v[1], v[1])),
                                       mul_flush_denormal(v[2], v[2]));
    // Very short vectors end here as well as exact zeros: a component of 1e-20 squares to 1e-40, a
    // denormal that is flushed to zero.
    if (q == 0.0f) throw std::runtime_error(std::string(context) + ": normalizing a zero-length vector");
    const float r = div_flush_denormal(1.0f, std::sqrt(std::fabs(q)));
    return {mul_flush_denormal(v[0], r), mul_flush_denormal(v[1], r), mul_flush_denormal(v[2], r), v[3]};
}

float to_float_toward_zero(double d) {
    float f = static_cast<float>(d);
    // The cast rounds to nearest and may land farther from zero than the double; one step back
    // corrects that. For 0.1 the nearest float is about 0.100000001, so the float just below it is
    // returned.
    if (std::fabs(static_cast<double>(f)) > std::fabs(d)) f = std::nextafter(f, 0.0f);
    return flush_denormal(f);
}

// Walks a spiral up from the -z pole, raising the latitude by one step each time the longitude
// completes a turn. For 32 directions the steps are about 31.8 and 63.6 degrees, so the first six
// share latitude -90 and the last lies near 69.
std::vector<ConsoleVector> decal_directions(std::int32_t count) {
    if (count <= 0) throw std::runtime_error("00278460: direction count must be positive");
    const float a = std::sqrt(static_cast<float>(count));
    const float lat_step = div_flush_denormal(180.0f, a);
    const float lon_step = div_flush_denormal(360.0f, a);
    constexpr float kRadians = 0.017453292f;
    float lon = 0.0f;
    float lat = -90.0f;
    std::vector<ConsoleVector> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const double lo = mul_flush_denormal(lon, kRadians);
        const double la = mul_flush_denormal(lat, kRadians);
        const ConsoleVector v = {to_float_toward_zero(std::cos(lo) * std::cos(la)),
                                 to_float_toward_zero(std::sin(lo) * std::cos(la)),
                                 to_float_toward_zero(std::sin(la)), 0.0f};
        // Truncating each component leaves the vector slightly off unit length, so it is scaled
        // again.
        out.push_back(normalize_or_raise(v, "00278460"));
        lon = add_flush_denormal(lon, lon_step);
        if (lon >= 360.0f) {
            lon = sub_flush_denormal(lon, 360.0f);
            lat = add_flush_denormal(lat, lat_step);
        }
    }
    return out;
}

void init_decal_lists(DecalLists& lists, std::int32_t marks_capacity, std::int32_t blood_capacity) {
    // Both sizes are checked before either ring is touched, so a bad value leaves the lists as
    // they were.
    if (marks_capacity <= 0 || blood_capacity <= 0)
        throw std::runtime_error("0027a020: decal list sizes must be positive");
    reset_ring(lists.marks, marks_capacity);
    reset_ring(lists.blood, blood_capacity);
    lists.directions = decal_directions(32);
}

void add_decal(DecalLists& lists, const ConsoleMatrix& transform, std::int32_t texture, std::uint32_t flags,
               std::uint64_t object, float half_size, const DecalObjectHost& host) {
    if (lists.marks.capacity <= 0) throw std::runtime_error("0027a020: decal list sizes must be positive");
    // The slot may still hold an older decal, so every field has to be written below.
    Decal& d = lists.marks.decals[static_cast<std::size_t>(ring_insert(lists.marks))];
    // Just the low byte of the caller's flags is kept: 0x108 is stored as 0x09.
    d.flags = (flags & 0xFFu) | 1u;
    d.half_size = half_size;
    d.texture = texture_handle(texture);
    d.object = object;
    d.age = -1.0f;
    DecalObjectTransform owner;
    if (object != 0) {
        owner = object_transform(host, object);
        // An owner without a valid transform turns this into a world decal, which keeps the given
        // matrix unchanged.
        if (!owner.valid) d.object = 0;
    }
    // The right-hand matrix applies first, so this takes the decal from its own space to the world
    // and then into the owner's space.
    d.transform = d.object == 0 ? transform
                                : multiply_matrices_flushed(invert_rigid_matrix(owner.matrix), transform);
}

// Casts a ray along each stored direction to find the objects around the hit point, then adds one
// blood decal for each distinct object, all sharing one world normal.
void average_blood_normal(DecalLists& lists, const ConsoleVector& hit_point, std::int32_t texture,
                          const std::optional<ConsoleVector>& fixed_normal, float half_size,
                          const BloodRayCaster& cast, const DecalObjectHost& host) {
    if (lists.blood.capacity <= 0) throw std::runtime_error("0027a020: decal list sizes must be positive");
    // The rays reach one full side of the square: a half size of 8 gives rays 16 long.
    const float reach = mul_flush_denormal(2.0f, half_size);
    const ConsoleVector from = {hit_point[0], hit_point[1], hit_point[2], 1.0f};
    ConsoleVector sum{};
    std::int32_t hits = 0;
    std::vector<std::uint64_t> objects;
    for (const ConsoleVector& d : lists.directions) {
        const ConsoleVector along = {mul_flush_denormal(d[0], reach), mul_flush_denormal(d[1], reach),
                                     mul_flush_denormal(d[2], reach), 0.0f};
        const BloodRayHit hit = host_slot(cast, "BloodRayCaster", "blood ray", 0x00279b48u)(from, along);
        if (!hit.hit) continue;
        std::uint64_t object = 0;
        if (hit.kind == 1) {
            object = hit.first_object;
        } else if ((hit.kind == 15 || hit.kind == 16) && hit.second_present && hit.second_flag) {
            object = hit.second_object;
        }
        // A hit that yields no object adds neither a normal nor a decal.
        if (object == 0) continue;
        // Each hit counts, even repeats on one object, so an object met by more rays pulls the
        // average harder. The object list below keeps just the first sighting.
        for (int c = 0; c < 3; ++c) sum[c] = add_flush_denormal(sum[c], hit.normal[c]);
        ++hits;
        if (std::find(objects.begin(), objects.end(), object) == objects.end()) objects.push_back(object);
    }
    ConsoleVector normal{};
    if (fixed_normal) {
        // A given normal is used as it stands, without scaling. The rays are still needed, because
        // they decide which objects get a decal.
        normal = *fixed_normal;
    } else if (objects.empty()) {
        return;
    } else {
        const float n = static_cast<float>(hits);
        // Normals that cancel, such as (1,0,0) and (-1,0,0), average to zero and make this throw,
        // before any ring slot is taken.
        normal = normalize_or_raise({div_flush_denormal(sum[0], n), div_flush_denormal(sum[1], n),
                                     div_flush_denormal(sum[2], n), 0.0f},
                                    "00279b48: averaged blood normal");
    }
    for (const std::uint64_t object : objects) {
        Decal& d = lists.blood.decals[static_cast<std::size_t>(ring_insert(lists.blood))];
        d.flags = 10;
        d.half_size = half_size;
        d.texture = texture_handle(texture);
        d.object = object;
        d.age = -1.0f;
        ConsoleVector point = from;
        ConsoleVector n = normal;
        const DecalObjectTransform owner = object_transform(host, object);
        // Without a valid transform the world values are stored and the object is kept, unlike in
        // add_decal, since make_blood_decal throws on a record whose object is 0.
        if (owner.valid) {
            const ConsoleMatrix inverse = invert_rigid_matrix(owner.matrix);
            point = transform_vector_flushed(inverse, point);
            n = transform_vector_flushed(inverse, n);
        }
        // Rows 0 and 2 are plain axes, not turned to match the normal; make_blood_decal reads back
        // just rows 1 and 3.
        d.transform = {1, 0, 0, 0, n[0], n[1], n[2], n[3], 0, 0, 1, 0, point[0], point[1], point[2], point[3]};
    }
}

void age_decal_lists(DecalLists& lists, float dt, const DecalObjectHost& host) {
    age_ring(lists.marks, dt, host);
    age_ring(lists.blood, dt, host);
}

// Walks the ring in slot order and joins neighbours that share texture, blend and object. Textures
// A, A, B, A on one object give three batches, because equal runs that are apart are not merged.
std::vector<DecalBatch> draw_decals(DecalRing& marks, const DecalObjectHost& host) {
    std::vector<DecalBatch> out;
    DecalBatch open;
    bool started = false;
    std::int32_t texture = 0;
    int blend = 0;
    std::uint64_t object = 0;
    ConsoleMatrix object_matrix{};
    bool object_valid = false;
    for (std::int32_t i = 0; i < marks.count; ++i) {
        Decal& d = marks.decals[static_cast<std::size_t>(i)];
        if (d.age == kDeadDecal) continue;
        const std::optional<float> alpha = decal_alpha(d);
        if (!alpha) continue;
        const int b = blend_index(d.flags);
        if (!started || d.texture != texture || b != blend || d.object != object) {
            if (!open.quads.empty()) out.push_back(std::move(open));
            // The batch was just moved from, so it is rebuilt before reuse.
            open = DecalBatch{};
            if (d.texture < 0) {
                if (started && d.texture == texture)
                    throw std::runtime_error("00278a04: decal drawn with no texture bound (003820e0 never called)");
                throw std::runtime_error("00278a14: decal texture handle " + std::to_string(d.texture) +
                                         " bound through 003820e0 (not hosted)");
            }
            // The host is asked again just when the object changes; a new texture or blend alone
            // reuses the matrix already fetched.
            if (d.object != object || !started) {
                object_valid = false;
                object_matrix = {};
                if (d.object != 0) {
                    const DecalObjectTransform owner = object_transform(host, d.object);
                    if (!owner.valid)
                        throw std::runtime_error("00278ae4: decal object without a +50 node at the draw");
                    object_matrix = owner.matrix;
                    object_valid = true;
                }
            }
            started = true;
            texture = d.texture;
            blend = b;
            object = d.object;
            open.texture = texture;
            open.blend = kBlendWords[b];
            open.object = object;
            open.object_transform = object_matrix;
            open.object_valid = object_valid;
        }
        const float s = d.half_size;
        // The square lies in the decal's xz plane because row 1, its y axis, is the surface
        // normal. The zigzag corner order makes 0-1-2 and 1-2-3 its two triangles.
        const ConsoleVector corners[4] = {{-s, 0, -s, 1}, {-s, 0, s, 1}, {s, 0, -s, 1}, {s, 0, s, 1}};
        const float uv[4][2] = {{2048, 2049}, {2048, 2048}, {2049, 2049}, {2049, 2048}};
        // Full alpha becomes 128 and half alpha 64.
        const std::int32_t a = saturate_to_int(mul_flush_denormal(*alpha, 128.0f));
        DecalQuad quad;
        for (int k = 0; k < 4; ++k) {
            // Positions stay in the owner's space; the batch carries the matrix that takes them to
            // the world.
            quad[k].position = transform_vector_flushed(d.transform, corners[k]);
            quad[k].colour = {128, 128, 128, a};
            quad[k].s = uv[k][0];
            quad[k].t = uv[k][1];
        }
        open.quads.push_back(quad);
    }
    // The loop emits a batch just when the next one starts, so the last is still open here.
    if (!open.quads.empty()) out.push_back(std::move(open));
    return out;
}

std::vector<BloodDecalEntry> make_blood_decal(DecalRing& blood, const DecalObjectHost& host,
                                              const BloodDecalCull& cull, const DecalObjectHost& transforms) {
    std::vector<BloodDecalEntry> out;
    for (std::int32_t i = 0; i < blood.count; ++i) {
        Decal& d = blood.decals[static_cast<std::size_t>(i)];
        if (d.age == kDeadDecal) continue;
        if (d.object == 0) throw std::runtime_error("00279350: blood decal record without an object");
        if (host_slot(cull, "BloodDecalCull", "cull test", 0x00279350u)(d.object, i)) continue;
        // An absent object is skipped without touching the age; age_ring is what marks such a
        // decal dead.
        if (!object_present(host, d.object)) continue;
        const std::optional<float> alpha = decal_alpha(d);
        if (!alpha) continue;
        BloodDecalEntry e;
        e.slot = i;
        e.object = d.object;
        // Rows 3 and 1 hold the position and normal that average_blood_normal stored.
        e.position = {d.transform[12], d.transform[13], d.transform[14], d.transform[15]};
        e.normal = {d.transform[4], d.transform[5], d.transform[6], d.transform[7]};
        // Placement comes from its own host argument, separate from the one that answers whether
        // the object is present.
        const DecalObjectTransform owner = object_transform(transforms, d.object);
        if (owner.valid) {
            e.position = transform_vector_flushed(owner.matrix, e.position);
            e.normal = transform_vector_flushed(owner.matrix, e.normal);
        }
        e.half_size = d.half_size;
        // An unfaded decal comes out at 0.33 and one at age 1 at 0.165.
        e.alpha = mul_flush_denormal(*alpha, 0.33f);
        e.texture = d.texture;
        out.push_back(e);
    }
    return out;
}

// Count and cursor stay put, so later inserts carry on from the same slot and reset the age of
// each slot they take.
void kill_all_decals(DecalLists& lists) {
    for (DecalRing* ring : {&lists.marks, &lists.blood})
        for (std::int32_t i = 0; i < ring->count; ++i) ring->decals[static_cast<std::size_t>(i)].age = kDeadDecal;
}

}  // namespace tovik
