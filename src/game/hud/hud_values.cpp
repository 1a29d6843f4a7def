/*
 * Computes what the HUD displays without changing its inputs: tracer meshes from bullet frames,
 * meter positions from health and a second value, and the weapon readout from the inventory. Each
 * public function works from its arguments alone and keeps no state between calls. Tracer and
 * meter arithmetic goes through the flushing float helpers, so replacing them with plain operators
 * could change results for denormal values.
 */
#include "hud_values.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"
#include "console_int_float.h"
#include "weapon_database.h"
#include "weapon_inventory.h"

namespace tovik {
namespace {

// Twelve triangles close a box with a diamond cross-section: the first eight form its four long
// sides, the next two cap the front vertices 0, 4, 1, 5, and the last two cap the back vertices 2,
// 6, 3, 7.
constexpr std::array<std::uint16_t, 36> kTracerIndices = {0, 4, 6, 0, 6, 2, 4, 1, 3, 4, 3, 6,
                                                          1, 5, 7, 1, 7, 3, 5, 0, 2, 5, 2, 7,
                                                          0, 5, 1, 0, 1, 4, 2, 6, 3, 2, 3, 7};

using TracerVector = std::array<float, 4>;

// Only x, y and z move; the fourth component stays that of base.
TracerVector tracer_offset(const TracerVector& base, const TracerVector& by, bool add) {
    TracerVector out = base;
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = add ? add_flush_denormal(base[k], by[k]) : sub_flush_denormal(base[k], by[k]);
    return out;
}

// Runs from 0 when full to 45 when empty: 25 of 100 gives 0.75 * 45 = 33.75. Nothing is clamped,
// so 150 of 100 gives -22.5.
float meter_time(std::int32_t maximum, std::int32_t value) {
    if (maximum == 0) throw std::runtime_error("HUD meter: zero maximum (division by zero)");
    const float m = int_to_float_truncated(maximum);
    const float h = int_to_float_truncated(value);
    return mul_flush_denormal(div_flush_denormal(sub_flush_denormal(m, h), m), 45.0f);
}

}  // namespace

BulletTracerMesh bullet_tracer(const BulletTracerInput& bullet) {
    BulletTracerMesh mesh;
    if (bullet.active == 0 || bullet.visible == 0 || bullet.tracer == 0) return mesh;
    // Checked only after the early return, so the frame of an undrawn bullet may hold anything.
    for (const auto& row : bullet.frame)
        for (float v : row)
            if (!std::isfinite(v)) throw std::runtime_error("Bullet tracer: nonfinite frame");
    const TracerVector& d = bullet.frame[1];
    const TracerVector& p = bullet.frame[3];
    auto scaled = [](float s, float v) { return mul_flush_denormal(s, v); };
    // d x (0, 0, 1) and d x that, scaled and not normalised.
    const TracerVector side{scaled(0.3f, d[1]), scaled(0.3f, -d[0]), 0.0f, 0.0f};
    // For d = (1, 0, 0), side is (0, -0.3, 0) and up is (0, 0, -0.3). Both shrink as d nears the z
    // axis and are zero along it, where the box collapses to a line.
    const TracerVector up{
        scaled(0.3f, mul_flush_denormal(d[0], d[2])), scaled(0.3f, mul_flush_denormal(d[1], d[2])),
        scaled(0.3f,
               -add_flush_denormal(mul_flush_denormal(d[0], d[0]), mul_flush_denormal(d[1], d[1]))),
        0.0f};
    TracerVector back{};
    // The back end lies 8 times d behind p, so the tracer's length follows the length of d.
    for (std::size_t k = 0; k < 4; ++k) back[k] = sub_flush_denormal(p[k], scaled(8.0f, d[k]));
    mesh.positions = {tracer_offset(p, side, true),    tracer_offset(p, side, false),
                      tracer_offset(back, side, true), tracer_offset(back, side, false),
                      tracer_offset(p, up, true),      tracer_offset(p, up, false),
                      tracer_offset(back, up, true),   tracer_offset(back, up, false)};
    mesh.kind = static_cast<std::uint8_t>(bullet.flags & 12);
    // The tracer texture holds the four kinds stacked vertically.
    const float row = static_cast<float>(mesh.kind / 4);
    // Flags of 10 leave kind 8, which is row 2, so the texture spans 0.5 to 0.75.
    const float top = row / 4.0f;
    const float bottom = (row + 1.0f) / 4.0f;
    const std::array<std::array<float, 2>, 4> uv = {
        {{1.0f, top}, {1.0f, bottom}, {0.0f, top}, {0.0f, bottom}}};
    for (std::size_t v = 0; v < 8; ++v) {
        mesh.texture_coordinates[v] = {uv[v % 4][0], uv[v % 4][1], 1.0f, 0.0f};
        // The four back vertices get half alpha, fading the tracer towards its tail.
        const bool far_end = v == 2 || v == 3 || v == 6 || v == 7;
        mesh.colours[v] = {1.0f, 1.0f, 1.0f, far_end ? 0.5f : 1.0f};
    }
    mesh.indices = kTracerIndices;
    mesh.texture = bullet.texture;
    mesh.valid = true;
    return mesh;
}

std::vector<BulletTracerMesh> bullet_tracer_frame(std::span<const BulletTracerInput> pool) {
    std::vector<BulletTracerMesh> meshes;
    for (const BulletTracerInput& bullet : pool) {
        BulletTracerMesh mesh = bullet_tracer(bullet);
        if (mesh.valid) meshes.push_back(mesh);
    }
    return meshes;
}

HudMeterFill hud_meter_fill(const HudMeterInput& input, bool health_wanted, bool second_wanted) {
    if (!std::isfinite(input.health) || input.health < -2147483648.0f ||
        input.health >= 2147483648.0f) {
        throw std::runtime_error("HUD meter: health outside the integer range");
    }
    // The fraction is cut off, so health of 0.9 counts as 0 and shows an empty meter.
    const auto health = static_cast<std::int32_t>(input.health);
    HudMeterFill fill;
    // A meter that is not wanted keeps its default and skips the zero-maximum check.
    if (health_wanted) fill.health = meter_time(input.health_maximum, health);
    if (second_wanted) fill.second = meter_time(input.second_maximum, input.second_value);
    return fill;
}

HudWeaponState hud_weapon_state(const WeaponInventory& inventory, const WeaponDatabase& database,
                                const HudWeaponStateInput& input) {
    HudWeaponState state;
    const std::uint8_t active = inventory.active_slot;
    // kNoSlot is let through here because it means no active slot; another index past the array
    // must be refused before slots is read below.
    if (active != kNoSlot && active >= inventory.slots.size()) {
        throw std::out_of_range("invalid array<T, N> subscript");
    }
    if (active == kNoSlot || inventory.slots[active].weapon_id == -1) {
        state.weapon_value = input.fallback;
        return state;
    }
    const WeaponRecord& record = database.record(inventory.slots[active].weapon_id);
    if (input.flag == 0 && input.mode != 1) {
        // Read through a copy: the ammunition queries take the operations
        // handle, and the HUD changes nothing.
        WeaponInventory copy = inventory;
        WeaponInventoryHost host;
        std::vector<WeaponInventoryEvent> events;
        WeaponInventoryOps ops{copy, database, host, events};
        const std::uint8_t hold_class = weapon_record_u8(record, weapon_field::kHoldClass);
        // Classes 1 and 7 show the reserve alone. Others show loaded and reserve, such as "12/36",
        // but only when the field at 112 is nonzero; otherwise the text keeps its default.
        if (hold_class == 1 || hold_class == 7) {
            state.ammo_text = std::to_string(WeaponInventory::reserve_ammo(ops, kNoSlot));
        } else if (weapon_record_u32(record, 112) != 0) {
            state.ammo_text = std::to_string(WeaponInventory::loaded_ammo(ops, kNoSlot)) + "/" +
                              std::to_string(WeaponInventory::reserve_ammo(ops, kNoSlot));
        }
    }
    // Set whether or not ammunition text was made, since flag and mode suppress only the text.
    state.weapon_value = weapon_record_u8(record, weapon_field::kHoldClass) == 7
                             ? weapon_record_u32(record, 284)
                             : weapon_record_u32(record, 316);
    return state;
}

}  // namespace tovik
