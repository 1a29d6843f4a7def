/*
 * Each step either switches the torch off or brings it up to date: claim a point light if none is
 * held, create the flicker object once, drive the light, then pass hand position and emitter state
 * to the flicker. What must last between steps lives in the inventory: light index and claimed
 * flag, flicker handle (zero for none), emitter flags, and flicker level, target and rate. Light
 * and flicker are acquired separately, so the flicker still burns when no light could be claimed.
 */
#include "torch_light.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "console_int_float.h"
#include "guarded_float.h"
#include "point_light_slots.h"

namespace tovik {

namespace {

constexpr std::string_view kTorchLightPrefix = "Torch light: ";
constexpr float kClaimedFlickerRate = 10000.0f;
constexpr float kOuterRadius = 20.0f;
constexpr float kReleaseDelay = 0.1f;

// An empty callback fails only when a step reaches it, so a host needs just the callbacks of the
// paths it takes.
template <class Callback>
const Callback& torch_light_hosted(const Callback& callback, std::string_view name) {
    if (!callback) raise_torch_error(std::string(name) + " is not hosted");
    return callback;
}

using Torch = GuardedFloat<torch_flush>;
constexpr auto torch_light_add = Torch::add;
constexpr auto torch_light_mul = Torch::mul;
constexpr auto lerp = Torch::lerp;

LevelLights& pool_of(const TorchLightHost& host) {
    if (host.light_manager == nullptr)
        raise_torch_error("the light manager 00535d20 (00373e70 / 00373d70) is not hosted");
    return *host.light_manager;
}

// Only giving back the light counts as a change. Flag and handle are cleared on the way, so a
// second off step calls no callback and returns false.
bool switch_off(WeaponInventory& inventory, const TorchLightHost& host) {
    bool changed = false;
    if (inventory.torch_light_claimed) {
        PointLightClaim claim{inventory.torch_light, true};
        release_point_light(pool_of(host), claim, true, kTorchLightPrefix);
        inventory.torch_light_claimed = 0;
        changed = true;
    }
    if (inventory.torch_flicker == 0) return changed;
    torch_light_hosted(host.flicker_stop, "0040c9a0")(inventory.torch_flicker);
    torch_light_hosted(host.flicker_release, "003cb230")(inventory.torch_flicker, kReleaseDelay);
    inventory.torch_flicker = 0;
    inventory.torch_emitter_wanted = 0;
    inventory.torch_emitter_attached = 0;
    inventory.torch_effect = -1;
    return changed;
}

// With no record to claim, the inventory stays as it was and the next on step tries again. Level
// and target both start at 1, so at this high rate the first ordinary frame overshoots and draws a
// random target.
bool claim_light(WeaponInventory& inventory, const TorchLightHost& host) {
    LevelLights& pool = pool_of(host);
    const std::optional<std::uint64_t> index = claim_point_light(pool);
    if (!index) return false;
    inventory.torch_light = *index;
    inventory.torch_light_claimed = 1;
    LevelLight& record = torch_point_light(host, *index);
    set_up_point_light(record);
    inventory.flicker_target = 1.0f;
    inventory.flicker_level = 1.0f;
    inventory.flicker_rate = kClaimedFlickerRate;
    light_point_light(pool, record);
    return true;
}

// Recolours and moves the claimed light and advances the flicker level;
// true when the light moved.
bool drive_light(WeaponInventory& inventory, const CombatPoint& hand, float dt,
                 const TorchLightHost& host) {
    LevelLight& record = torch_point_light(host, inventory.torch_light);
    // Uses the level from before this step's advance: level 1 gives the colour (0.7, 0.6, 0.2),
    // level 0 half of that.
    const float c = lerp(0.5f, 1.0f, inventory.flicker_level);
    const float r = torch_light_mul(c, 0.7f), g = torch_light_mul(c, 0.6f),
                b = torch_light_mul(c, 0.2f);
    set_light_colour(record, {r, g, b, 0.0f});
    const float squared = torch_light_add(
        torch_light_mul(b, b), torch_light_add(torch_light_mul(g, g), torch_light_mul(r, r)));
    if (squared == 0.0f) raise_torch_error("division by zero");
    // At level 1 the sum is 0.04 + 0.36 + 0.49 = 0.89, giving about 1.12; at level 0 it is 0.2225,
    // giving about 4.49.
    record.inverse_intensity = Torch::div(1.0f, squared);
    const bool moved =
        move_point_light(pool_of(host), record, hand, LightMoveRule::kTorch, kTorchLightPrefix);
    set_light_outer_radius(record, kOuterRadius);

    inventory.flicker_level =
        torch_light_add(inventory.flicker_level, torch_light_mul(dt, inventory.flicker_rate));
    // True once the level passes the target in its direction of travel: both sides true going up,
    // both false going down. At rate -4, target 0.3 and level 0.31, a dt of 0.016 gives 0.246, so
    // the level snaps to 0.3 and a new target, then a new speed, is drawn.
    if ((inventory.flicker_rate > 0.0f) == (inventory.flicker_level > inventory.flicker_target)) {
        inventory.flicker_level = inventory.flicker_target;
        inventory.flicker_target = torch_random_unit(host);
        inventory.flicker_rate = lerp(2.0f, 10.0f, torch_random_unit(host));
        if (inventory.flicker_level > inventory.flicker_target)
            inventory.flicker_rate = -inventory.flicker_rate;
    }
    return moved;
}

}  // namespace

void raise_torch_error(std::string_view text) {
    throw std::runtime_error(std::string(kTorchLightPrefix) + std::string(text));
}

float torch_flush(float value) {
    if (!std::isfinite(value)) raise_torch_error("value not finite");
    return flush_denormal(value);
}

float torch_random_unit(const TorchLightHost& host) {
    // The draw's top bit must be clear for a result of zero or more; 0x40000000 gives 0.5.
    const std::uint32_t r = torch_light_hosted(host.random, "00127dd0")();
    return torch_flush(
        div_flush_denormal(int_to_float_truncated(static_cast<std::int32_t>(r)), 2147483648.0f));
}

LevelLight& torch_point_light(const TorchLightHost& host, std::uint64_t index) {
    return point_light(pool_of(host), index, kTorchLightPrefix);
}

// Only the low byte is compared, so 0x10A passes as 10.
bool torch_wanted(std::int32_t hold_class, std::uint8_t life_state) {
    return (hold_class & 0xFF) == kTorchHoldClass && life_state != 3;
}

bool update_torch_light(WeaponInventory& inventory, bool on, float dt, const TorchLightHost& host) {
    if (!on) return switch_off(inventory, host);

    bool changed = false;
    if (!inventory.torch_light_claimed) changed = claim_light(inventory, host);
    if (inventory.torch_flicker == 0) {
        const std::int32_t effect =
            torch_light_hosted(host.effect_id, "*00236f20")(kTorchFlickerEffect);
        const std::uint32_t handle = torch_light_hosted(
            host.flicker_create, "the flicker object (0036b180 / 003cf0e0)")(effect);
        // Zero already stands for no flicker object in the inventory, so it cannot serve as a
        // handle.
        if (handle == 0) raise_torch_error("a null flicker object (00144530 calls its vcall +90)");
        inventory.torch_flicker = handle;
        inventory.torch_emitter_wanted = 0;
        inventory.torch_emitter_attached = 0;
        inventory.torch_effect = effect;
        torch_light_hosted(host.flicker_start, "0040c9d0")(handle);
    }
    const CombatPoint hand = torch_light_hosted(host.hand_position, "00385330")();
    // Runs before the intensity call below, which therefore uses the level as advanced in this
    // step.
    if (inventory.torch_light_claimed && drive_light(inventory, hand, dt, host)) changed = true;
    if (inventory.torch_flicker == 0) return changed;

    const std::uint32_t flicker = inventory.torch_flicker;
    if (torch_light_hosted(host.actor_enabled, "the actor's +2d / +2c / +2e")()) {
        // Wanted remembers the last enabled state, attached whether an emitter was made, so attach
        // and release run only when the state flips. With effect -1, wanted is set without an
        // emitter.
        if (!inventory.torch_emitter_wanted) {
            if (inventory.torch_effect != -1 && !inventory.torch_emitter_attached) {
                torch_light_hosted(host.emitter_attach, "00394270's emitter (003a2dd0)")(
                    flicker, inventory.torch_effect);
                inventory.torch_emitter_attached = 1;
            }
            inventory.torch_emitter_wanted = 1;
        }
    } else if (inventory.torch_emitter_wanted) {
        if (inventory.torch_emitter_attached) {
            torch_light_hosted(host.emitter_release,
                               "003941a0's emitter release (003a2ba0)")(flicker);
            inventory.torch_emitter_attached = 0;
        }
        inventory.torch_emitter_wanted = 0;
    }
    if (inventory.torch_emitter_attached)
        torch_light_hosted(host.flicker_intensity, "003a2680")(
            flicker, lerp(0.8f, 1.3f, inventory.flicker_level));
    torch_light_hosted(host.flicker_position, "vcall +9c (003cdd80)")(flicker, hand);
    return changed;
}

}  // namespace tovik
