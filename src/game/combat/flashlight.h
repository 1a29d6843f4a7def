#pragma once
// An actor's flashlight, which shares one button with its goggles: a short
// press switches the flashlight (or, while goggles are worn, their IR mode),
// a press held past half a second puts the goggles on or takes them off. The
// flashlight borrows two records of the level's point-light pool while it is
// on, one for the lit spot of its beam and one for the glare seen when the
// beam points at the camera. Every change is reported as a GogglesEvent that
// the combat session applies (sound, network, the lit spot for NPC
// perception, the IR switch). The per-frame beam is flashlight_beam.h.
//
// Error texts (std::runtime_error): "Flashlight: owner description does not
// match the flashlight's owner", "Flashlight: division by zero", "Flashlight:
// attach point 7 is not set (the default frames of 0038e100, node 5, are not
// ported)", "Flashlight: light index outside the point pool".

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "attach_points.h"
#include "point_light_slots.h"
#include "weapon_inventory.h"

namespace tovik {

inline constexpr std::string_view kFlashlightPrefix = "Flashlight: ";
// The console's sound record of the switch.
inline constexpr std::uint64_t kFlashlightSwitchSound = 0x4F0C50;
// Lit spot ids are this plus the owner's actor index.
inline constexpr std::uint64_t kLitSpotIdBase = 0xF0000000;

struct FlashlightState {
    std::uint8_t on = 0;
    std::uint64_t owner = 0;  // actor handle; 0: no owner
    PointLightClaim beam_light;
    PointLightClaim glare_light;
    float beam_length = -1.0f;  // -1 until the first update after a switch-on
    float beam_length_speed = 0.0f;
    std::uint64_t lit_spot_id = 0;
    CombatPoint beam_end{0.0f, 0.0f, 0.0f, 1.0f};
    float glare_intensity = 0.0f;  // 0..1
};

// What a switch is told about the owner.
struct FlashlightToggleInput {
    CombatPoint position{};
    std::int32_t flashlight_item = -1;  // slot 7's weapon id
    std::int32_t goggles_item = -1;     // slot 6's weapon id
    std::uint8_t goggles_kind = 0;      // the goggles record's byte +256
    std::uint8_t is_player = 0;
    std::uint8_t controlled = 0;
};

struct FlashlightSwitchRequest {
    CombatPoint position{};
    std::int32_t flashlight_item = -1;
    std::uint8_t has_owner = 0;
};

// The owner's three goggles bytes of its status record; the session writes
// `goggles_on` back after each press.
struct GogglesButtonBytes {
    std::uint8_t lock = 0;  // the goggles cannot be taken off
    std::uint8_t ir_mode = 0;
    std::uint8_t goggles_on = 0;
};

// Kinds, with value and word:
//   0  1, the switch sound record      a switch changed an owned flashlight; data: position
//   1  the new state, 0                after kind 0 when the flashlight item is present
//   2  0, lit spot id                  switching on claimed the beam light
//   3  0, lit spot id                  switching off with the beam light; first on destruction
//   4  0, lit spot id                  destruction, after both lights are given back
//   5  the new state, 0                a tap is about to switch; goggles on force it off
//   6  the new IR mode, 0              a tap while goggles are worn; goggles off with IR on
//   7  the new state, 0                after a tap's switch, for a controlled player with the item
//   8  goggles kind or 0, 0            a hold changed the goggles, for a controlled player
struct GogglesEvent {
    std::uint32_t kind = 0;
    std::uint32_t value = 0;
    std::uint64_t word = 0;
    CombatPoint data{};
    friend bool operator==(const GogglesEvent&, const GogglesEvent&) = default;
};

struct FlashlightButton {
    static constexpr float kHoldTime = 0.5f;
    bool pressed = false;
    float hold_time = 0.0f;

    // 0 nothing, 1 a tap (released before half a second), 2 a hold (reported
    // once). Any blocking byte set reports nothing.
    std::uint8_t step(float analog, float dt, std::array<std::uint8_t, 4> blocking);
};

FlashlightState make_flashlight(std::uint64_t owner, std::uint64_t lit_spot_id);
// True when the record exists and is on.
bool target_record_valid(const FlashlightState* state);
// The lit spot id of an existing record that is on, else 0.
std::uint64_t lit_flashlight_owner(const FlashlightState* state);

FlashlightToggleInput flashlight_toggle_input(const WeaponInventory& inventory,
                                              const WeaponDatabase& database,
                                              const CombatPoint& position, bool is_player,
                                              bool controlled);

void flashlight_tap(FlashlightState& state, GogglesButtonBytes& bytes, LevelLights& pool,
                    const FlashlightToggleInput& input, std::vector<GogglesEvent>& events);
void goggles_hold(FlashlightState& state, GogglesButtonBytes& bytes, LevelLights& pool,
                  const FlashlightToggleInput& input, std::vector<GogglesEvent>& events);
// A full point pool is no error: the flashlight is then on without lights.
void switch_flashlight(FlashlightState& state, LevelLights& pool, bool on,
                       const FlashlightSwitchRequest& request, std::vector<GogglesEvent>& events);
void destroy_flashlight(FlashlightState& state, LevelLights& pool,
                        std::vector<GogglesEvent>& events);

// The owner's attach point 7, where the flashlight sits; `points` is null
// while the owner's attach points are not built.
const AttachSlot& flashlight_attach_point(const AttachSet* points);

// Throws "Flashlight: " + text.
[[noreturn]] void raise_flashlight_error(std::string_view text);
[[noreturn]] void raise_flashlight_not_finite();

// The flashlight's float guard: a value that is not finite fails with
// "Flashlight: value not finite", a denormal becomes a zero of its sign.
// Inline: the beam update runs it on every step of its per-NPC loop.
inline float flashlight_flush(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0x7F800000u) raise_flashlight_not_finite();
    if (exponent == 0 && (bits & 0x007FFFFFu) != 0) return std::bit_cast<float>(bits & 0x80000000u);
    return value;
}

}  // namespace tovik
