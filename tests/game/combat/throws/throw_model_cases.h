#pragma once
// Flights and arcs worked out by a numpy float32 model (make_throw_model_cases.py),
// written at build time as one stream of words; floats are kept as their bit
// patterns.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

using ModelBits4 = std::array<std::uint32_t, 4>;

struct FlightModelStep {
    std::uint32_t dt = 0;
    ModelBits4 position{};
    ModelBits4 previous{};
    ModelBits4 velocity{};
    std::array<ModelBits4, 4> orientation{};
    std::uint32_t sound_timer = 0;
    std::uint8_t resting = 0;
    std::uint8_t done = 0;
    std::vector<std::int32_t> kinds;
    std::uint32_t gravity_z = 0;  // the world's, after the step
};

// An item of hold class 1, 2 or 7 and damage type 0 with a long fuse over a
// floor at z = 0 (nothing below it), whose actors are never hit.
struct FlightModelCase {
    std::uint8_t hold = 0;
    std::uint32_t spin_y = 0;  // the grenade's spin about y (the tuning's first value)
    ModelBits4 start{};
    ModelBits4 launch_velocity{};
    ModelBits4 gravity{};
    std::vector<FlightModelStep> steps;
};

struct ArcModelCase {
    ModelBits4 origin{};
    ModelBits4 target{};
    ModelBits4 velocity{};  // the velocity the points start with
    ModelBits4 gravity{};
    ModelBits4 start{};
    ModelBits4 half_width{};
    std::vector<ModelBits4> points;
};

// Read once from the generated word stream; a stream that does not hold what
// its counts say throws.
const std::vector<FlightModelCase>& flight_model_cases();
const std::vector<ArcModelCase>& arc_model_cases();

}  // namespace tovik::test
