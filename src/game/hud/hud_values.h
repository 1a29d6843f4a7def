#pragma once
// Small values the HUD and the renderer draw each frame: the box-shaped
// tracer mesh of every live bullet and the fill of the health and second
// meters, computed with the console's single-precision rules.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik {

class WeaponDatabase;
class WeaponInventory;

// The fields of one bullet-pool record that its tracer reads.
struct BulletTracerInput {
    std::uint8_t active = 0;
    std::uint8_t visible = 0;
    std::uint8_t tracer = 0;
    std::array<std::array<float, 4>, 4> frame{};  // row 1 the direction, row 3 the position
    std::uint32_t texture = 0;
    std::uint8_t flags = 0;  // bits 4 and 8: the tracer kind
};

struct BulletTracerMesh {
    std::array<std::array<float, 4>, 8> positions{};
    std::array<std::array<float, 4>, 8> texture_coordinates{};
    std::array<std::array<float, 4>, 8> colours{};
    std::array<std::uint16_t, 36> indices{};
    std::uint32_t texture = 0;
    std::array<std::uint32_t, 2> state{68, 128};
    std::uint8_t texture_filter = 0;
    std::uint8_t kind = 0;  // 0, 4, 8 or 12
    bool valid = false;
};

// No mesh unless the bullet is active, visible and has its tracer on; a
// nonfinite frame raises "Bullet tracer: nonfinite frame".
BulletTracerMesh bullet_tracer(const BulletTracerInput& bullet);
// The valid meshes of the pool, in pool order.
std::vector<BulletTracerMesh> bullet_tracer_frame(std::span<const BulletTracerInput> pool);

struct HudMeterInput {
    float health = 0.0f;
    std::int32_t health_maximum = 0;
    std::int32_t second_maximum = 0;
    std::int32_t second_value = 0;
};

// Meter times: 0 full, 45 empty; absent where not wanted.
struct HudMeterFill {
    std::optional<float> health;
    std::optional<float> second;
    friend bool operator==(const HudMeterFill&, const HudMeterFill&) = default;
};

// The health must be finite and inside the 32-bit range ("HUD meter: health
// outside the integer range"); a wanted meter with a zero maximum raises
// "HUD meter: zero maximum (division by zero)".
HudMeterFill hud_meter_fill(const HudMeterInput& input, bool health_wanted, bool second_wanted);

// The weapon values the HUD shows: the ammo text and a weapon value; the
// second number is always 7.
struct HudWeaponState {
    std::string ammo_text;
    std::uint32_t weapon_value = 0;
    std::uint32_t second = 7;
    friend bool operator==(const HudWeaponState&, const HudWeaponState&) = default;
};

// What the in-game GUI overlay gives: a flag and a mode that suppress the
// ammo text, and the weapon value without a held weapon.
struct HudWeaponStateInput {
    std::uint8_t flag = 0;
    std::uint32_t mode = 0;
    std::uint32_t fallback = 0;
};

// An active slot past the eight slots (other than 6, none) raises the
// standard "invalid array<T, N> subscript" range error.
HudWeaponState hud_weapon_state(const WeaponInventory& inventory, const WeaponDatabase& database,
                                const HudWeaponStateInput& input);

}  // namespace tovik
