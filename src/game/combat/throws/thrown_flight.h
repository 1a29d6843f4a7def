#pragma once
// The flight of one thrown item (grenades, stars and everything else thrown
// from a hand): its state at launch and the per-frame step that carries on
// where the console's thrown-projectile routine made its world query. The
// step touches nothing itself: every query and effect goes through a
// ThrownProjectileHost, and what happened comes back as events.
//
// All arithmetic is single precision as the console computed it: every
// product, sum, difference and quotient passes through thrown_float (a
// nonfinite result throws, a denormal becomes zero of the same sign), and
// longer sums are evaluated in the order the console evaluated them.
//
// Error texts (std::runtime_error), each starting "Thrown projectile: ":
//   "nonfinite arithmetic", "division by zero",
//   "value outside the integer range",
//   "integration did not reach the world query",
//   "no LOS manager (004ea0b0)", "no actor scan (0022ba30)",
//   "no static-object damage (+100)", "no explosion (0021a200)",
//   "no effect id lookup (00236f20)", "no area object (0025a2d0)",
//   "no weak-handle check", "hit without an impact point",
//   "hold-7 hit without a hit object (the original dereferences it)"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bullet_records.h"
#include "explosion.h"
#include "weapon_database.h"
#include "weapon_discharge.h"

namespace tovik {

struct NpcLosWorld;

// The two console floats *004f7fe0 (a grenade's spin about y) and *004f7fe8
// (the minimum launch elevation of a grenade, radians).
struct ThrownProjectileTuning {
    float first = 0.0f;
    float second = 0.0f;
    friend bool operator==(const ThrownProjectileTuning&, const ThrownProjectileTuning&) = default;
};

inline constexpr ObjectWeakHandle kNullWeakHandle{0, -1};

struct ThrownItem {
    std::uint64_t key = 0;
    std::int32_t launch_number = 0;
    // The integration state, in the order the console's integration reads it.
    CombatPoint position{0, 0, 0, 1};
    CombatPoint previous_position{0, 0, 0, 1};
    CombatPoint velocity{};
    CombatPoint acceleration{};
    CombatPoint force{};
    CombatPoint launch_velocity{};
    float inverse_mass = 0.0f;
    float previous_dt = 0.0f;
    float sound_timer = 0.0f;  // seconds since the last bounce sound
    std::uint8_t done = 0;
    std::uint8_t resting = 0;
    std::uint8_t first_step = 1;
    // The rest of the flight.
    float mass = 0.0f;
    float fuse = 0.0f;
    std::uint8_t stuck = 0;      // stuck in an actor
    CombatPoint spin{};          // radians per second about the item's own axes
    CombatMatrix orientation{};  // axes in rows 0..2, row 3 the position of the last spin
    ObjectWeakHandle owner = kNullWeakHandle;
    std::int32_t weapon = 0;     // the record index
    std::int32_t weapon_id = 0;  // the launching slot's weapon id, unmapped
    // A copy of another console's throw: it flies, bounces, sounds and
    // shows its blast, but hurts nothing and starts no blast or area of its
    // own (the thrower's console simulates the real item and sends what it
    // does).
    std::uint8_t replica = 0;
    friend bool operator==(const ThrownItem&, const ThrownItem&) = default;
};

struct ThrownItemEvent {
    std::int32_t kind = 0;
    CombatPoint point{};
    CombatPoint vector{};
    std::uint64_t object = 0;
    std::uint64_t other = 0;
    std::int32_t code = 0;
    float amount = 0.0f;
    std::string name;
    friend bool operator==(const ThrownItemEvent&, const ThrownItemEvent&) = default;
};

// Event kinds, in the order a flight can raise them.
namespace thrown_event {
inline constexpr std::int32_t kWorldQuery = 0;
inline constexpr std::int32_t kActorScan = 1;
inline constexpr std::int32_t kObjectHit = 2;
inline constexpr std::int32_t kBounceNoise = 3;
inline constexpr std::int32_t kBounceSound = 4;
inline constexpr std::int32_t kBlast = 5;
inline constexpr std::int32_t kBlastNotice = 6;
inline constexpr std::int32_t kBlastEffect = 7;
inline constexpr std::int32_t kOwnerNotice = 8;
inline constexpr std::int32_t kArea = 9;
inline constexpr std::int32_t kImpactSound = 10;
inline constexpr std::int32_t kEndSound = 11;
inline constexpr std::int32_t kRemoval = 12;
inline constexpr std::int32_t kLanded = 13;
}  // namespace thrown_event

// The events of one step, held in the step itself: a moving step raises at
// most four (world query, actor scan or object hit, bounce noise and sound)
// and the end of a flight nine more, so a step never needs the heap for its
// list (only a name longer than a short string may).
class ThrownItemEvents {
public:
    static constexpr std::size_t kCapacity = 13;

    ThrownItemEvents() = default;
    ThrownItemEvents(const ThrownItemEvents& other) { append_copies(other); }
    ThrownItemEvents(ThrownItemEvents&& other) noexcept {
        for (ThrownItemEvent& e : other) new (slot(size_++)) ThrownItemEvent(std::move(e));
        other.clear();
    }
    ThrownItemEvents& operator=(const ThrownItemEvents& other) {
        if (this != &other) {
            clear();
            append_copies(other);
        }
        return *this;
    }
    ThrownItemEvents& operator=(ThrownItemEvents&& other) noexcept {
        if (this != &other) {
            clear();
            for (ThrownItemEvent& e : other) new (slot(size_++)) ThrownItemEvent(std::move(e));
            other.clear();
        }
        return *this;
    }
    ~ThrownItemEvents() { clear(); }

    // A new event with the given fields, the name empty. Each field is
    // written once (an event left to its defaults is cleared whole first).
    ThrownItemEvent& emplace_back(std::int32_t kind = 0, const CombatPoint& point = {},
                                  const CombatPoint& vector = {}, std::uint64_t object = 0,
                                  std::uint64_t other = 0, std::int32_t code = 0,
                                  float amount = 0.0f) {
        if (size_ == kCapacity) overflow();
        ThrownItemEvent* e = new (slot(size_))
            ThrownItemEvent{kind, point, vector, object, other, code, amount, std::string()};
        ++size_;
        return *e;
    }
    void push_back(ThrownItemEvent&& event) { emplace_back() = std::move(event); }
    void push_back(const ThrownItemEvent& event) { emplace_back() = event; }
    void clear() noexcept {
        for (std::size_t i = size_; i > 0; --i) data()[i - 1].~ThrownItemEvent();
        size_ = 0;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ThrownItemEvent* data() { return std::launder(reinterpret_cast<ThrownItemEvent*>(storage_)); }
    const ThrownItemEvent* data() const {
        return std::launder(reinterpret_cast<const ThrownItemEvent*>(storage_));
    }
    ThrownItemEvent* begin() { return data(); }
    ThrownItemEvent* end() { return data() + size_; }
    const ThrownItemEvent* begin() const { return data(); }
    const ThrownItemEvent* end() const { return data() + size_; }
    ThrownItemEvent& operator[](std::size_t i) { return data()[i]; }
    const ThrownItemEvent& operator[](std::size_t i) const { return data()[i]; }
    ThrownItemEvent& back() { return data()[size_ - 1]; }
    const ThrownItemEvent& back() const { return data()[size_ - 1]; }

private:
    void* slot(std::size_t i) { return storage_ + i * sizeof(ThrownItemEvent); }
    void append_copies(const ThrownItemEvents& other) {
        for (const ThrownItemEvent& e : other) {
            new (slot(size_)) ThrownItemEvent(e);
            ++size_;
        }
    }
    [[noreturn]] [[gnu::cold]] static void overflow();

    alignas(ThrownItemEvent) std::byte storage_[kCapacity * sizeof(ThrownItemEvent)];
    std::size_t size_ = 0;
};

struct ThrownItemStep {
    ThrownItemEvents events;
    std::uint8_t ended = 0;  // the flight ended by fuse or impact
};

struct ProjectileLosHit {
    CombatPoint point{};
    CombatPoint normal{};
    std::uint64_t object = 0;  // the actor owning the hit geometry, else the hit object
    friend bool operator==(const ProjectileLosHit&, const ProjectileLosHit&) = default;
};

struct ProjectileBlastCall {
    ObjectWeakHandle owner = kNullWeakHandle;
    std::int32_t damage = 0;
    CombatPoint position{};
    float blast_scale = 0.0f;
    float radius_1 = 0.0f;
    float radius_2 = 0.0f;
    friend bool operator==(const ProjectileBlastCall&, const ProjectileBlastCall&) = default;
};

struct ProjectileAreaCall {
    ObjectWeakHandle owner = kNullWeakHandle;
    CombatPoint point{};
    std::int32_t weapon = 0;
    std::uint8_t full_size = 0;
    friend bool operator==(const ProjectileAreaCall&, const ProjectileAreaCall&) = default;
};

struct ThrownProjectileHost {
    std::function<std::optional<ProjectileLosHit>(const CombatPoint& origin,
                                                  const CombatPoint& displacement)>
        projectile_los;
    std::function<void(BulletHitRequest&)> actor_scan;
    std::function<bool(const ObjectWeakHandle&)> handle_alive;
    std::function<void(std::uint64_t object, std::uint64_t owner, std::int8_t damage_type,
                       float damage)>
        damage_object;
    std::function<std::int32_t(std::int32_t effect_kind)> effect_id;
    std::function<void(const ProjectileBlastCall&)> blast;
    std::function<void(const ProjectileAreaCall&)> area;
};

[[noreturn]] [[gnu::cold]] void thrown_float_nonfinite();

// thrown_float without a branch, for a run of pure arithmetic: a nonfinite
// result is noted in `bad`, and the run raises once at its end (the same
// error as raising at once, as nothing outside the run has changed).
inline float thrown_flush(float value, std::uint32_t& bad) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t exponent = bits & 0x7F800000u;
    bad |= static_cast<std::uint32_t>(exponent == 0x7F800000u);
    const std::uint32_t keep = exponent == 0 ? 0x80000000u : 0xFFFFFFFFu;
    return std::bit_cast<float>(bits & keep);
}
inline void thrown_check_run(std::uint32_t bad) {
    if (bad != 0) thrown_float_nonfinite();
}
// The value itself; a nonfinite one throws, a denormal becomes a signed zero.
// Inline: every operation of a step passes through it.
[[gnu::always_inline]] inline float thrown_float(float value) {
    std::uint32_t bad = 0;
    const float checked = thrown_flush(value, bad);
    thrown_check_run(bad);
    return checked;
}
// Sums, differences, products and quotients through thrown_float; a zero
// divisor throws "Thrown projectile: division by zero".
inline float thrown_add(float a, float b) {
    return thrown_float(a + b);
}
inline float thrown_sub(float a, float b) {
    return thrown_float(a - b);
}
inline float thrown_mul(float a, float b) {
    return thrown_float(a * b);
}
[[noreturn]] [[gnu::cold]] void thrown_division_by_zero();
inline float thrown_div(float a, float b) {
    if (b == 0.0f) thrown_division_by_zero();
    return thrown_float(a / b);
}
// The checked operations as one set, for the shared frame steps.
struct ThrownCheckedOps {
    static float add(float a, float b) { return thrown_add(a, b); }
    static float sub(float a, float b) { return thrown_sub(a, b); }
    static float mul(float a, float b) { return thrown_mul(a, b); }
    static float div(float a, float b) { return thrown_div(a, b); }
    static float value(float v) { return thrown_float(v); }
};
// Truncates toward zero; |value| of 2^31 or more throws.
std::int32_t thrown_float_to_int(float value);

// Vector operations of the flight, each result through thrown_float. Inline:
// a flight step and an arc preview are made of little else.
inline CombatPoint vec_cross(const CombatPoint& a, const CombatPoint& b) {
    std::uint32_t bad = 0;
    const auto m = [&bad](float x, float y) { return thrown_flush(x * y, bad); };
    const CombatPoint r{thrown_flush(m(b[2], a[1]) - m(a[2], b[1]), bad),
                        thrown_flush(m(b[0], a[2]) - m(a[0], b[2]), bad),
                        thrown_flush(m(b[1], a[0]) - m(a[1], b[0]), bad), 0.0f};
    thrown_check_run(bad);
    return r;
}

[[gnu::always_inline]] inline float vec_length_squared(const CombatPoint& v) {
    std::uint32_t bad = 0;
    const auto m = [&bad](float x) { return thrown_flush(x * x, bad); };
    const float r = thrown_flush(m(v[2]) + thrown_flush(m(v[1]) + m(v[0]), bad), bad);
    thrown_check_run(bad);
    return r;
}

inline CombatPoint vec_normalize(const CombatPoint& v) {
    const float l = vec_length_squared(v);
    const float f =
        l == 0.0f ? 3.4028235e38f : thrown_div(1.0f, thrown_float(std::sqrt(std::fabs(l))));
    std::uint32_t bad = 0;
    const CombatPoint r{thrown_flush(v[0] * f, bad), thrown_flush(v[1] * f, bad),
                        thrown_flush(v[2] * f, bad), v[3]};
    thrown_check_run(bad);
    return r;
}

inline CombatPoint vec_add(const CombatPoint& a, const CombatPoint& b) {
    std::uint32_t bad = 0;
    CombatPoint r;
    for (int i = 0; i < 4; ++i) r[i] = thrown_flush(a[i] + b[i], bad);
    thrown_check_run(bad);
    return r;
}

inline CombatPoint vec_sub(const CombatPoint& a, const CombatPoint& b) {
    std::uint32_t bad = 0;
    CombatPoint r;
    for (int i = 0; i < 4; ++i) r[i] = thrown_flush(a[i] - b[i], bad);
    thrown_check_run(bad);
    return r;
}

inline CombatPoint vec_scale(const CombatPoint& v, float s) {
    std::uint32_t bad = 0;
    CombatPoint r;
    for (int i = 0; i < 4; ++i) r[i] = thrown_flush(v[i] * s, bad);
    thrown_check_run(bad);
    return r;
}

// Row vector times matrix as a run of arithmetic: a nonfinite value is noted
// in `bad`.
inline CombatPoint thrown_transform_run(const CombatPoint& v, const CombatMatrix& m,
                                        std::uint32_t& bad) {
    CombatPoint r;
    for (int i = 0; i < 4; ++i) {
        const float x = thrown_flush(v[0] * m[0][i], bad);
        const float y = thrown_flush(v[1] * m[1][i], bad);
        const float z = thrown_flush(v[2] * m[2][i], bad);
        const float w = thrown_flush(v[3] * m[3][i], bad);
        r[i] = thrown_flush(thrown_flush(thrown_flush(x + y, bad) + z, bad) + w, bad);
    }
    return r;
}

// Row vector times matrix, summed ((x·m0 + y·m1) + z·m2) + w·m3.
inline CombatPoint vec_transform(const CombatPoint& v, const CombatMatrix& m) {
    std::uint32_t bad = 0;
    const CombatPoint r = thrown_transform_run(v, m, bad);
    thrown_check_run(bad);
    return r;
}

ThrownItem init_thrown_item(std::uint64_t key, std::int32_t launch_number,
                            const ObjectWeakHandle& owner, const CombatMatrix& launch_matrix,
                            const WeaponRecord& record, std::int32_t weapon_index,
                            const ThrownProjectileTuning& tuning);

// `gravity` is the world's: a star's step writes its z back.
ThrownItemStep step_thrown_projectile(ThrownItem& item, float dt, CombatPoint& gravity,
                                      const WeaponRecord& record, const ThrownProjectileHost& host,
                                      std::uint8_t scan_byte);

// One position-history step with time ratio k, dt² and 1/dt.
void advance_thrown_item(ThrownItem& item, float time_ratio, float dt_squared, float inverse_dt);
void spin_thrown_item(ThrownItem& item, float dt);

// The owner while the host still accepts it, else the null handle.
ObjectWeakHandle live_owner_handle(const ObjectWeakHandle& owner, const ThrownProjectileHost& host);

// Rows right, forward (the direction), up and the origin.
CombatMatrix direction_frame(const CombatPoint& direction, const CombatPoint& origin);

// The level's line of sight along origin + t·displacement, t in [0, 1].
std::optional<ProjectileLosHit> projectile_los_hit(const NpcLosWorld& world,
                                                   const CombatPoint& origin,
                                                   const CombatPoint& displacement);

}  // namespace tovik
