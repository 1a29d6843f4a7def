#pragma once
// The flight of thrown items: the launch velocity whose parabola passes
// through an aimed point under constant gravity (z is up, gravity negative),
// and the time-corrected Verlet step that moves an item in flight.
//
// Both keep a strict domain: every input and every intermediate result must
// be a finite normal number or zero; a NaN, an infinity or a denormal fails
// instead of being flushed, so a degenerate throw is reported rather than
// flying off with a garbage velocity.
//
// Error texts (std::runtime_error):
//   "Projectile launch outside finite normal-or-zero domain"
//   "Projectile launch requires world positions with W=1"
//   "Projectile launch has no real solution"
//   "Projectile launch division by zero"
//   "Projectile solver requires negative gravity"
//   "Projectile speed outside positive safe integer-square domain"
//   "Projectile minimum speed cannot normalize a zero vector"
//   "Projectile integration outside finite normal-or-zero domain"
//   "Projectile integration division by zero"
//   "Projectile integration requires nonnegative time"
//   "Moving projectile requires positive time"
//   "Projectile inverse mass must be nonnegative"
//   "Projectile history requires positive prior time"

#include <array>
#include <cstdint>
#include <optional>

namespace tovik {

using ProjectileVector = std::array<float, 4>;

struct LaunchParameters {
    float gravity = 0;        // must end up negative
    float min_angle = 0;      // radians, throw type 1 only
    float extra_gravity = 0;  // added to the gravity for throw type 7
};

struct BallisticLaunch {
    ProjectileVector launch{};   // velocity at the start, w = 0
    ProjectileVector arrival{};  // velocity at the target, w = 0
};

// `loft` is the share of the free angle above the target's elevation added
// to that elevation; `min_angle` is a lower bound on the launch angle.
BallisticLaunch launch_projectile(const ProjectileVector& from, const ProjectileVector& to,
                                  float gravity, float loft, float min_angle);

// The launch velocity of a thrown weapon: `throw_type` is the record's hold
// class, `max_speed` its power (1..46340), and the solved speed is cut to the
// maximum or raised to the minimum share of it.
ProjectileVector launch_thrown_weapon(const ProjectileVector& from, const ProjectileVector& to,
                                      float loft, std::uint8_t throw_type, std::int32_t max_speed,
                                      const LaunchParameters& parameters);

// The vector normalized and multiplied by `speed` (w too).
ProjectileVector scale_to_speed(const ProjectileVector& v, float speed);

// x² + y² + z², summed as z² + (y² + x²).
float length_squared3(const ProjectileVector& v);

struct ProjectileState {
    ProjectileVector position{0, 0, 0, 1};
    ProjectileVector previous_position{0, 0, 0, 1};
    ProjectileVector velocity{};
    ProjectileVector acceleration{};
    ProjectileVector force{};        // the first step adds the scaled gravity once
    ProjectileVector launch_step{};  // the launch velocity until the first step
    float inverse_mass = 0;
    float previous_dt = 0;
    float age = 0;
    bool at_rest = false;
    bool frozen = false;  // only the age advances
    bool first_step = true;
    friend bool operator==(const ProjectileState&, const ProjectileState&) = default;
};

struct ProjectileStep {
    float dt = 0;
    ProjectileVector gravity{};
    float gravity_scale = 0;
    std::uint8_t kind = 0;  // 7: items with a gravity offset
    float gravity_offset = 0;
};

struct ProjectileStepResult {
    ProjectileState state;
    std::uint32_t status = 0;  // 0 at rest, 1 frozen (age only), 2 moved
    std::optional<ProjectileVector> displacement;
    std::optional<float> kind7_gravity_z;
};

ProjectileStepResult integrate_projectile(const ProjectileState& state, const ProjectileStep& step);

}  // namespace tovik
