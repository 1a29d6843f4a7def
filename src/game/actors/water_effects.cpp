// Water effect records: splashes, ripple trails and their hosts.

#include "water_effects.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovik {
namespace {

// Seconds of counted movement between two ripples of one record.
constexpr float kRippleInterval = 0.0375f;
constexpr float kSurfaceLift = 0.2f;

[[noreturn]] void water_effects_fail(const char* message) {
    throw std::runtime_error(message);
}

// The grids' steps accumulated in single precision by 0.33333334.
constexpr std::array<float, 4> kCornerColumns{-0.5f, -0.16666666f, 0.16666669f, 0.5f};
constexpr std::array<float, 4> kCornerRows{0.5f, 0.16666666f, -0.16666669f, -0.5f};
constexpr std::array<float, 4> kTextureSteps{0.0f, 0.33333334f, 0.6666667f, 1.0f};
constexpr std::array<std::int32_t, 3> kRippleVariants{0, 2, 3};

float planar_length(float x, float y) {
    return std::sqrt((y * y + x * x) + 0.0f);
}

void age_ripples(WaterEffectRecord& record, float elapsed) {
    // Clamping to exactly zero is what lets the erase below, and the timer test in update, compare
    // with 0.0f.
    for (WaterRipple& ripple : record.ripples) ripple.life = std::max(0.0f, ripple.life - elapsed);
    std::erase_if(record.ripples, [](const WaterRipple& r) { return r.life == 0.0f; });
}

}  // namespace

// Divides a draw by 2^31. emit_ripple turns the result into an index, so it has to stay below 1:
// rounding 2147483647 to the nearest float would give exactly 1.0, and 1.0 * 3 is past the three
// variants.
float random_unit(std::uint64_t& state) {
    return int_to_float_truncated(static_cast<std::int32_t>(next_random(state))) / 2147483648.0f;
}

// For row vectors: row 0 is the image of x and row 1 that of y. The last row is all zero, so there
// is neither a translation nor a w to carry over.
WaterMatrix vertical_rotation(float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    return {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
}

// ---- Actor host of an actor that lives alone ----

SoloWaterActors::SoloWaterActors(const WaterVector* working_position)
    : working_position_(working_position) {
    // The pointer is kept and not owned. It is read anew on each position call, so the vector must
    // outlive this host.
    if (!working_position_)
        throw std::invalid_argument("Solo water actors need the actor's working position.");
}

// Each key gets the same generation, so an owner seen through this host never goes stale.
std::optional<std::int32_t> SoloWaterActors::generation(std::uint32_t) const {
    return 1;
}
bool SoloWaterActors::may_ripple(std::uint32_t) const {
    return true;
}
WaterActorBounds SoloWaterActors::bounds(std::uint32_t) const {
    return kWaterActorBox;
}
// 2 is the one state WaterEffectSet::consider accepts.
std::uint8_t SoloWaterActors::water_state(std::uint32_t) const {
    return 2;
}
WaterVector SoloWaterActors::position(std::uint32_t) const {
    return *working_position_;
}
WaterVector SoloWaterActors::ripple_position(std::uint32_t) const {
    return *working_position_;
}

// ---- The set ----

WaterEffectSet::WaterEffectSet(std::uint64_t* random_state) : random_state_(random_state) {
    // The state is borrowed and must outlive the set; the constructor and each new ripple advance
    // it.
    if (!random_state_) throw std::invalid_argument("A water effect set needs a random state.");
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column) {
            // Row 1, column 2 gives point 6, with corner (0.16666669, 0.16666666) and texture
            // point (0.6666667, 0.33333334).
            const std::size_t k = row * 4 + column;
            quad_corners_[k] = {kCornerColumns[column], kCornerRows[row], 0.0f, 1.0f};
            quad_texture_points_[k] = {kTextureSteps[column], kTextureSteps[row], 1.0f, 0.0f};
            // Three separate statements fix the order of the draws: the first ends up in z and the
            // last in x. Folding them into the braces below would draw x first and change the
            // jitter for a given seed.
            const float a = random_unit(*random_state_);
            const float b = random_unit(*random_state_);
            const float c = random_unit(*random_state_);
            jitter_[k] = {c, b, a, 1.0f};
        }
    float angle = -3.14159265f;
    for (float& value : sine_table_) {
        value = std::sin(angle);
        // The step is a sixty-fourth of a full turn, and the angle is accumulated instead of
        // computed from the position, so the rounding builds up along the table.
        angle += 0.09817477f;
    }
}

std::unique_ptr<WaterEffectSet> make_water_effect_set(std::uint64_t* random_state) {
    return std::make_unique<WaterEffectSet>(random_state);
}

// Returns null for a free slot; only an index out of range is an error.
const WaterEffectRecord* WaterEffectSet::slot(std::size_t index) const {
    if (index >= kSlots) water_effects_fail("Water effect slot out of range");
    return records_[index].get();
}

// Finds the slot whose living owner is this key, or -1. The generation must match as well, so a
// record left by an earlier actor is not taken for a new one that has the same key.
std::int64_t WaterEffectSet::find(std::uint32_t key, const WaterEffectActorHost& host) const {
    if (key == 0) return -1;
    for (std::size_t i = 0; i < kSlots; ++i) {
        const WaterEffectRecord* record = records_[i].get();
        if (!record || record->owner == 0) continue;
        const std::optional<std::int32_t> generation = host.generation(record->owner);
        if (generation && *generation == record->owner_generation && record->owner == key)
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

// The slot must be free, as the count goes up without looking at what was there. The style is
// fetched before anything is stored, so an exception from the sink leaves the set as it was.
WaterEffectRecord& WaterEffectSet::create_record(std::size_t slot, WaterEffectSink& sink) {
    auto record = std::make_unique<WaterEffectRecord>();
    const WaterEffectStyle style = sink.style();
    record->splash_id = style.splash_id;
    record->ripple_id = style.ripple_id;
    record->ripple_frames = style.ripple_frames;
    records_[slot] = std::move(record);
    ++allocated_;
    return *records_[slot];
}

// Needs record.position to be set already, and takes h with the surface lift included. For r = 2
// the ring starts at 0.3 and grows by 4.7, ending at 2.5 times the radius; that r also counts as
// large, because the test for small is strict.
void WaterEffectSet::start_splash(WaterEffectRecord& record, float r, float h,
                                  WaterEffectSink& sink) {
    record.splash_timer = 5.0f;
    record.splash_centre = record.position;
    record.splash_centre[2] = h;
    record.splash_start_radius = r * 0.15f;
    record.splash_growth = r * 2.5f - r * 0.15f;
    sink.splash(r < 2.0f ? kSplashSmall : kSplashLarge,
                {record.splash_centre[0], record.splash_centre[1], h - r * 0.25f, 1.0f},
                record.position);
}

// Gives an actor a record if it is eligible, present, in water state 2 and does not have one yet.
// Reaching a limit or failing a condition returns quietly, while an actor that vanishes in the
// middle is an error.
void WaterEffectSet::consider(float surface, std::uint32_t key, const WaterEffectActorHost& host,
                              WaterEffectSink& sink) {
    // The two counts differ: allocated_ covers every record, including those fading without an
    // owner, while active_ is raised here and lowered in stop.
    if (allocated_ >= std::int32_t(kSlots) || active_ >= kMaxActive || key == 0) return;
    const auto generation_of = [&] {
        const std::optional<std::int32_t> g = host.generation(key);
        if (!g) water_effects_fail("Water effect read a destroyed actor through a live pointer");
        return *g;
    };
    const std::int32_t g = generation_of();
    // Repeated between the host calls because any of them might destroy or replace the actor; the
    // generation from the start is the reference.
    const auto still_live = [&] {
        const std::optional<std::int32_t> now = host.generation(key);
        if (!now || *now != g)
            water_effects_fail(
                "Water effect actor generation changed during eligibility (original null "
                "dereference)");
    };
    still_live();
    if (!host.may_ripple(key)) return;
    still_live();
    if (!host.bounds(key).present) return;
    still_live();
    if (host.water_state(key) != 2 || find(key, host) >= 0) return;

    std::size_t slot = kSlots;
    for (std::size_t i = 0; i < kSlots && slot == kSlots; ++i)
        if (!records_[i]) slot = i;
    if (slot == kSlots)
        water_effects_fail("Water effect allocation count disagrees with occupied slots");
    WaterEffectRecord& record = create_record(slot, sink);

    const WaterActorBounds box = host.bounds(key);
    if (!box.present)
        water_effects_fail("Water effect bounds call returned null after eligibility");
    record.owner = key;
    record.owner_generation = generation_of();
    // Half the diagonal of the box seen from above: 3 by 4 gives 2.5.
    record.radius = 0.5f * planar_length(box.max[0] - box.min[0], box.max[1] - box.min[1]);
    record.position = host.position(key);
    record.surface = surface + kSurfaceLift;
    record.movement = {};
    // Only an actor well above the water makes a splash. With the surface at 10 a height of 12
    // does and exactly 11.5 does not.
    if (record.position[2] > surface + 1.5f)
        start_splash(record, record.radius, surface + kSurfaceLift, sink);
    record.ripple_height = surface + kSurfaceLift;
    record.ripple_start_radius = record.radius * 0.6f;
    // Start plus growth comes to 3.8 radii, as in start_at: radius 1 starts at 0.6 and grows by
    // 3.2.
    record.ripple_growth = record.radius * 3.8f - record.radius * 0.6f;
    sink.deliver({WaterEffectRequest::kStart, slot, key, record.position, 0});
    ++active_;
}

// Takes the bare surface height and applies the same lift as consider. Ripples already made keep
// the height they were given.
void WaterEffectSet::set_surface(float surface, std::uint32_t key,
                                 const WaterEffectActorHost& host) {
    const std::int64_t slot = find(key, host);
    if (slot < 0) return;
    WaterEffectRecord& record = *records_[std::size_t(slot)];
    record.surface = surface + kSurfaceLift;
    record.ripple_height = surface + kSurfaceLift;
}

// Detaches the actor but keeps the record, so its splash and ripples can run out; update frees the
// slot afterwards.
void WaterEffectSet::stop(std::uint32_t key, const WaterEffectActorHost& host,
                          WaterEffectSink& sink) {
    if (key == 0) return;
    const std::int64_t found = find(key, host);
    if (found < 0) return;
    const auto slot = std::size_t(found);
    // Delivered while the record still has its owner. The slot is looked at again afterwards
    // because the sink may have changed the set.
    sink.deliver({WaterEffectRequest::kStop, slot, key, {}, 0});
    if (!records_[slot])
        water_effects_fail("Water effect slot vanished during stop delivery (original null store)");
    records_[slot]->owner = 0;
    records_[slot]->owner_generation = -1;
    --active_;
}

// Starts a splash with no actor behind it. With owner 0 it never emits ripples, does not count
// towards active_, and is dropped without notice when no slot is free.
void WaterEffectSet::start_at(float r, float h, const WaterVector& position,
                              WaterEffectSink& sink) {
    std::size_t slot = kSlots;
    for (std::size_t i = 0; i < kSlots && slot == kSlots; ++i)
        if (!records_[i]) slot = i;
    if (slot == kSlots) return;
    WaterEffectRecord& record = create_record(slot, sink);
    record.radius = r;
    record.owner = 0;
    record.owner_generation = -1;
    record.position = position;
    record.movement = {};
    record.surface = h + kSurfaceLift;
    start_splash(record, r, h + kSurfaceLift, sink);
    record.ripple_height = record.surface;
    record.ripple_start_radius = r * 0.6f;
    record.ripple_growth = r * 3.8f - r * 0.6f;
}

bool WaterEffectSet::owner_live(const WaterEffectRecord& record,
                                const WaterEffectActorHost& host) const {
    if (record.owner == 0) return false;
    const std::optional<std::int32_t> generation = host.generation(record.owner);
    return generation && *generation == record.owner_generation;
}

// Adds at most one ripple per call, then ages them all and charges the clock. The clock is tested
// before dt is added, so with updates of 1/60 s three moving ones bring it to 0.05 and the fourth
// emits, leaving 0.0125.
void WaterEffectSet::emit_ripple(WaterEffectRecord& record, float dt, const WaterVector& delta,
                                 const WaterEffectActorHost& host) {
    const float s = planar_length(delta[0], delta[1]);
    const float half = dt * 0.5f;
    if (record.ripple_clock >= kRippleInterval) {
        record.ripple_clock -= kRippleInterval;
        // New ripples go in at the front, so the one dropped at the limit is the oldest.
        if (record.ripples.size() >= kMaxRipples) record.ripples.pop_back();
        // Turns the y axis onto the direction of travel: a step of (1, 0) gives an angle of -90
        // degrees, and row 1 of R becomes (1, 0).
        const WaterMatrix R = vertical_rotation(std::atan2(-delta[0], delta[1]));
        WaterRipple ripple;
        ripple.point = host.ripple_position(record.owner);
        ripple.point[2] = record.ripple_height;
        constexpr std::array<std::array<float, 2>, 4> kCorners{
            {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};
        for (std::size_t k = 0; k < 4; ++k) {
            WaterVector v{};
            for (int j = 0; j < 4; ++j) v[j] = kCorners[k][0] * R[0][j] + kCorners[k][1] * R[1][j];
            const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // Scaled to unit length, so a corner is a direction only; w is left as it came and is
            // 0 here.
            ripple.corners[k] = {v[0] / length, v[1] / length, v[2] / length, v[3]};
        }
        // Set when the actor drops at least as far as it moves sideways, which includes not moving
        // at all.
        ripple.sinking = -delta[2] >= s ? 1.0f : 0.0f;
        // The variant is drawn before the frame; swapping the two would change both for a given
        // random state.
        const float u = random_unit(*random_state_);
        ripple.variant = kRippleVariants[std::size_t(u * 3.0f)];
        ripple.life = 1.2f;
        const float u2 = random_unit(*random_state_);
        ripple.frame = static_cast<std::int32_t>(
            u2 * int_to_float_truncated(std::int32_t(record.ripple_frames) - 1));
        record.ripples.push_front(ripple);
    }
    age_ripples(record, dt);
    // Time counts only while the actor moves sideways faster than half a unit per second, or falls
    // further than it moves sideways. A step of 0.01 in 0.0167 s exceeds 0.0083 and counts.
    if (half < s || -delta[2] > s) record.ripple_clock += dt;
}

// Advances each record by dt: a living owner in the water moves it and may add a ripple, otherwise
// it only fades.
void WaterEffectSet::update(float dt, const WaterEffectActorHost& host) {
    if (!std::isfinite(dt) || dt < 0.0f)
        water_effects_fail("Water effect update requires finite nonnegative time");
    for (auto& slot : records_) {
        if (!slot) continue;
        WaterEffectRecord& record = *slot;
        if (owner_live(record, host)) {
            const WaterVector p = host.position(record.owner);
            if (!owner_live(record, host))
                water_effects_fail(
                    "Water effect owner invalidated by transform refresh (original null "
                    "dereference)");
            const WaterActorBounds b = host.bounds(record.owner);
            if (!b.present) water_effects_fail("Water effect owner bounds call returned null");
            // The box is relative to the actor, so its lowest point is compared in world height.
            // With the lifted surface at 10.2, an actor at 10 whose box starts at 0 is in the
            // water.
            if (record.surface >= b.min[2] + p[2]) {
                WaterVector delta{};
                // The stored position moves only while the actor is in the water, so the first
                // step after a spell above it spans the whole gap.
                for (int i = 0; i < 4; ++i) delta[i] = p[i] - record.position[i];
                record.movement = {delta[0], delta[1], 0.0f, 0.0f};
                record.position = p;
                record.splash_timer = std::max(0.0f, record.splash_timer - dt);
                emit_ripple(record, dt, delta, host);
            } else {
                record.splash_timer = std::max(0.0f, record.splash_timer - dt);
                age_ripples(record, dt);
            }
        } else {
            record.splash_timer = std::max(0.0f, record.splash_timer - dt);
            age_ripples(record, dt);
        }
        // The slot is freed only when nobody owns it and nothing is left to show. The owner is
        // tested again because the host calls above may have ended it.
        if (!owner_live(record, host) && record.splash_timer == 0.0f && record.ripples.empty()) {
            slot.reset();
            --allocated_;
        }
    }
}

}  // namespace tovik
