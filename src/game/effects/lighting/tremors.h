#pragma once
// Tremors: timed, positional shake sources (explosions, blasts received over
// the network, scripted events, the mission script's AddTremor). Once a frame
// the play session samples the live ones at the camera: each fades with time
// and distance, the clamped sum drives the camera shake and, above zero, a
// randomised pad rumble. Single precision throughout; an infinite or NaN step
// result raises "Tremor: non-finite arithmetic" and a denormal one becomes a
// zero of its sign.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovik {

struct Tremor {
    float duration = 0.0f;  // seconds
    float elapsed = 0.0f;   // seconds; 0 when added
    float inner = 0.0f;     // full strength inside it
    float outer = 0.0f;     // no effect at or beyond it
    float strength = 0.0f;
    std::array<float, 4> position{};  // w is carried, not measured
    bool operator==(const Tremor&) const = default;
};

// The play session replaces these each frame with the script globals
// "game::TremorCamFactor", "game::TremorMinRumble", "game::TremorMaxRumble"
// and "game::TremorRandPct" while the mission scripts run.
struct TremorSettings {
    float camera_factor = 0.3f;
    std::int32_t min_rumble = 40;
    std::int32_t max_rumble = 255;
    float random_fraction = 0.5f;
};

struct TremorSample {
    float total = 0.0f;   // at most 1
    float camera = 0.0f;  // total times the camera factor
    std::int32_t rumble = 0;  // meaningful only when `rumbling` is 1
    std::uint8_t rumbling = 0;
};

// The fields of the play session's camera shake record that tremors write.
struct CameraShake {
    float amplitude = 0.0f;
    std::array<float, 2> phase{};
    float period = 0.0f;
    float inverse_period = 0.0f;
    float period_copy = 0.0f;
};

// The next game random integer; the play session supplies it.
using GameRandomSource = std::function<std::int32_t()>;

// Raises a std::runtime_error whose message is "Tremor: " + text.
[[noreturn]] void raise_tremor_error(const std::string& text);

// Appends a tremor with elapsed 0. Blasts and network explosions pass
// duration 1 and strength 1.
void add_tremor(std::vector<Tremor>& list, const std::array<float, 4>& position, float duration,
                float strength, float inner, float outer);
// The same with inner radius radius / 3 and outer radius `radius`.
void add_tremor_with_radius(std::vector<Tremor>& list, const std::array<float, 4>& position,
                            float duration, float strength, float radius);

// Advances every tremor by `dt`, drops the expired ones (elapsed past the
// duration) and sums the strengths of the others at `camera`. A positive
// total draws one integer from `random` (an empty one raises "Tremor:
// 002722b0: the game random 00127dd0 is not hosted").
TremorSample sample_tremors(std::vector<Tremor>& list, float dt, const std::array<float, 4>& camera,
                            const TremorSettings& settings, const GameRandomSource& random);

// Stores the amplitude; a period of 0 or more also rescales both phases by
// period * old inverse period and stores the period (twice) and its inverse
// (0 for a period of 0).
void set_camera_shake(CameraShake& shake, float amplitude, float period);

}  // namespace tovik
