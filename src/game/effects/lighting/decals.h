#pragma once
// Bullet holes, blast marks and blood splashes: small textured squares laid
// on a surface, in the world or on a movable object that they follow. Two
// ring lists (marks with a full transform, and blood) fade their oldest
// entries ahead of overwriting them; each frame the decals age and fade out
// over two seconds once started, and die with their object. Translated
// console code under the single-precision flush rule.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "console_matrix.h"

namespace tovik {

struct Decal {
    // 0x01 on every decal; 0x04, 0x08 and 0x10 choose the blend.
    std::uint32_t flags = 0;
    // Row 1 the surface normal, row 3 the position; relative to the object
    // when there is one.
    ConsoleMatrix transform{};
    float half_size = 0.0f;
    std::int32_t texture = -1;  // -1: none
    std::uint64_t object = 0;   // 0: a world decal
    float age = -1.0f;          // -1 not fading, 0..2 fading, -2 dead
};

inline constexpr float kDeadDecal = -2.0f;

// One ring list: the slots used so far, the write cursor and how far ahead
// of the cursor a full list starts fading.
struct DecalRing {
    std::vector<Decal> decals;
    std::int32_t capacity = 0;
    std::int32_t count = 0;
    std::int32_t cursor = 0;
    std::int32_t fade_ahead = 0;
};

struct DecalLists {
    DecalRing marks;  // bullet holes and blast marks, added with a full transform
    DecalRing blood;
    std::vector<ConsoleVector> directions;  // the blood rays
};

struct DecalObjectTransform {
    ConsoleMatrix matrix{};
    bool valid = false;
};

// The play session's movable objects as the decals see them.
struct DecalObjectHost {
    std::function<DecalObjectTransform(std::uint64_t object)> transform;
    // Three state bytes: present when the first two are set and the third clear.
    std::function<std::array<std::uint8_t, 3>(std::uint64_t object)> state;
};

// What a blood ray met: kind 1 takes the first object; kinds 15 and 16 the
// second when it is present and flagged.
struct BloodRayHit {
    bool hit = false;
    ConsoleVector normal{};
    std::int32_t kind = 0;
    std::uint64_t first_object = 0;
    std::uint64_t second_object = 0;
    bool second_present = false;
    bool second_flag = false;
};
using BloodRayCaster = std::function<BloodRayHit(const ConsoleVector& from, const ConsoleVector& along)>;

struct DecalVertex {
    ConsoleVector position{};
    std::array<std::int32_t, 4> colour{};  // 128, 128, 128, alpha
    float s = 0.0f;
    float t = 0.0f;
    float q = 1.0f;
    std::uint32_t zero = 0;
};
static_assert(sizeof(DecalVertex) == 48);

using DecalQuad = std::array<DecalVertex, 4>;

struct DecalBatch {
    std::int32_t texture = -1;
    std::uint64_t blend = 0;  // the rasterizer's ALPHA word
    std::uint64_t object = 0;
    ConsoleMatrix object_transform{};
    bool object_valid = false;
    std::vector<DecalQuad> quads;
};

struct BloodDecalEntry {
    std::int32_t slot = 0;
    std::uint64_t object = 0;
    ConsoleVector position{};
    ConsoleVector normal{};
    float half_size = 0.0f;
    float alpha = 0.0f;
    std::int32_t texture = -1;
    std::uint32_t zero = 0;
};

// Whether the blood pass leaves a decal out, for (object, slot).
using BloodDecalCull = std::function<bool(std::uint64_t object, std::int32_t slot)>;

void init_decal_lists(DecalLists& lists, std::int32_t marks_capacity, std::int32_t blood_capacity);
void add_decal(DecalLists& lists, const ConsoleMatrix& transform, std::int32_t texture, std::uint32_t flags,
               std::uint64_t object, float half_size, const DecalObjectHost& host);
void average_blood_normal(DecalLists& lists, const ConsoleVector& hit_point, std::int32_t texture,
                          const std::optional<ConsoleVector>& fixed_normal, float half_size,
                          const BloodRayCaster& cast, const DecalObjectHost& host);
void age_decal_lists(DecalLists& lists, float dt, const DecalObjectHost& host);
std::vector<DecalBatch> draw_decals(DecalRing& marks, const DecalObjectHost& host);
std::vector<BloodDecalEntry> make_blood_decal(DecalRing& blood, const DecalObjectHost& host,
                                              const BloodDecalCull& cull, const DecalObjectHost& transforms);
void kill_all_decals(DecalLists& lists);
std::vector<ConsoleVector> decal_directions(std::int32_t count);

// x, y, z scaled to unit length, w copied; a zero length raises context +
// ": normalizing a zero-length vector".
ConsoleVector normalize_or_raise(const ConsoleVector& v, std::string_view context);
// The double rounded toward zero to single precision, then flushed.
float to_float_toward_zero(double d);

}  // namespace tovik
