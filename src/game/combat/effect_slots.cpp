/*
 * Starts and stops the effects an actor shows while burning or stunned, reaching the engine only
 * through host callbacks. ignite_actor_state and stun_actor pair a change of their state struct
 * with requests for an effect by kind. apply_effect_slot carries out such a request on
 * EffectSlots, where a nonzero actor means start and zero means stop. A stun needs step_stun
 * called with the elapsed time until it returns true, since that call removes the effect and deals
 * the closing damage.
 */
#include "effect_slots.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "combat_hosts.h"
#include "console_float.h"

namespace tovik {
namespace {

constexpr std::string_view kSlots = "Actor effect slots (00185d40): ";
constexpr std::string_view kIgnition = "Actor ignition (00186360): ";
constexpr std::string_view kStun = "actor stun: ";
constexpr std::string_view kBodySound = "G_TASER_BODY";

struct EffectKind {
    std::uint32_t definition;
    std::int32_t parameter;
};
// Indexed by effect kind, so the rows must stay in the order of kFireEffect, kFireSmokeEffect and
// kShockEffect.
constexpr std::array<EffectKind, 4> kEffectKinds{
    {{0x49D600, 10}, {0x49D730, 1}, {0x49D760, 13}, {0, 0}}};

template <class Callback>
const Callback& effect_slots_hosted(const Callback& callback, std::string_view prefix,
                                    std::string_view description) {
    return require_callback(callback,
                            std::string(prefix) + std::string(description) + " is not hosted");
}

template <class Callback>
const Callback& slot_host(const Callback& callback, std::string_view description) {
    return effect_slots_hosted(callback, kSlots, description);
}

// Releases an effect object or light: it fades out over a tenth of a second.
void release(std::uint32_t key, const EffectSlotHost& host) {
    slot_host(host.release_0040c9a0, "0040c9a0")(key);
    slot_host(host.fade_003cb230, "003cb230")(key, 0.1f);
}

}  // namespace

// A key can outlive its object, so the slot counts as filled only while the key still yields the
// ID recorded at creation. Key 0 short-circuits and never reaches the host.
bool slot_is_current(const EffectSlotEntry& slot, const EffectSlotHost& host) {
    return slot.key != 0 && slot_host(host.object_key, "the object key (+c)")(slot.key) == slot.object_id;
}

void apply_effect_slot(EffectSlots& slots, std::uint8_t kind, std::uint64_t actor,
                       float parameter, const EffectSlotHost& host) {
    if (kind >= kEffectKinds.size())
        throw std::runtime_error(std::string(kSlots) + "kind " + std::to_string(kind) +
                                 " is outside the tables 0048a2d8 / 0048a2e8");
    EffectSlotEntry& slot = slots.slots[kind];
    if (actor != 0) {
        if (slot_is_current(slot, host)) return;  // already shown
        const EffectKind& table = kEffectKinds[kind];
        slot.key = slot_host(host.create_effect, "the effect object (0036b180 + 00236810)")(
            table.definition, table.parameter, parameter);
        if (slot.key == 0)
            throw std::runtime_error(std::string(kSlots) +
                                     "a null effect object (the original then calls through null)");
        slot.object_id = slot_host(host.object_key, "the object key (+c)")(slot.key);
        if (kind == kFireEffect)
            slots.fire_light =
                slot_host(host.create_fire_light, "the fire light (0036b180 + 002624a0)")(5.0f,
                                                                                          10.0f);
        // The slot is checked again because host code has run since the ID was stored; a stale key
        // turns into 0, which is passed to the attach call before the throw below.
        const std::uint32_t current = slot_is_current(slot, host) ? slot.key : 0;
        slot_host(host.attach_0040c9d0, "0040c9d0")(current);
        if (current == 0)
            throw std::runtime_error(std::string(kSlots) + "virtual +5c through a stale handle");
        slot_host(host.virtual_5c, "the effect's virtual +5c")(current);
        return;
    }

    // A stale slot is left untouched, because its key no longer leads to the effect this slot
    // created.
    if (slot_is_current(slot, host)) {
        slot_host(host.virtual_60, "the effect's virtual +60")(slot.key);
        release(slot.key, host);
        slot.key = 0;
        slot.object_id = 0xFFFFFFFFu;
    }
    // Flag, sound and light belong to fire alone, and their cleanup runs even when the fire slot
    // was empty or stale.
    if (kind != kFireEffect) return;
    slots.fire_flag = 0;
    slot_host(host.stop_sound, "the sound stop (001ca210 + 0020eba0)")(kBodySound);
    if (slots.fire_light != 0) {
        release(slots.fire_light, host);
        slots.fire_light = 0;
    }
}

std::int32_t igniter_key(std::uint64_t igniter, const IgnitionHost& host) {
    if (igniter == 0) return -1;
    return effect_slots_hosted(host.source_key, kIgnition, "the source's key (+c)")(igniter);
}

void ignite_actor_state(BurningState& state, bool ignite, std::uint64_t igniter,
                        std::int32_t ignite_param, bool remote, std::int32_t ignite_value,
                        const IgnitionHost& host) {
    // Immunity turns the request into an extinguish, so it also puts out a fire already burning.
    if (state.immune[0] != 0 || state.immune[1] != 0) ignite = false;
    const bool was_burning = state.burning != 0;
    state.burning = ignite ? 1 : 0;
    // Only igniting an actor that already burns is skipped, which keeps the first igniter and its
    // values. Extinguishing runs every time, even on an actor that was not burning.
    if (ignite != was_burning || !ignite) {
        const auto& effect = effect_slots_hosted(host.effect_slot, kIgnition, "00185d40");
        if (ignite) {
            effect(kFireEffect, host.actor, 0.4f);
            effect(kFireSmokeEffect, host.actor, 0.4f);
            state.ignite_param = ignite_param;
            state.igniter = igniter;
            state.igniter_key = igniter_key(igniter, host);
            state.ignite_value = ignite_value;
            effect_slots_hosted(host.fire_sound, kIgnition,
                                "the fire sound (001ca210 / 0020f990)")(kBodySound);
        } else {
            effect(kFireEffect, 0, 1.0f);
            effect(kFireSmokeEffect, 0, 1.0f);
            effect_slots_hosted(host.fire_sound_stop, kIgnition,
                                "the fire sound stop (001ca210 / 0020eba0)")(kBodySound);
        }
    }
    // Reached even when the burning state did not change. The network callback is asked before
    // `remote` is looked at, so it must be present for remote calls too.
    if (!effect_slots_hosted(host.network_game, kIgnition, "*005721c8")() || remote) return;
    effect_slots_hosted(host.replicate, kIgnition, "the replication 004e0180 (003c9420)")(
        state.burning, state.igniter_key);
}

void stun_actor(StunState& state, std::uint64_t lethal, bool notify, float duration,
                float second, const StunHost& host) {
    if (state.timer < 0.0f) {
        if (notify)
            effect_slots_hosted(host.stun_message, kStun, "the stun message 004ef078")(
                lethal, duration, second);
        effect_slots_hosted(host.shock_effect, kStun, "the shock effect 00185d40")(
            kShockEffect, host.actor, 1.0f);
        effect_slots_hosted(host.stun_sound, kStun, "the stun sound 0020f990")(kStunSound);
        effect_slots_hosted(host.stun_action, kStun, "the stun action message 0055d480")(7, 2, 1);
        state.timer = 0.0f;
        state.duration = duration;
        state.lethal = lethal != 0;
        return;
    }
    // A second stun extends the total time without restarting the timer: 3 seconds into a 5-second
    // stun, a new 4 changes nothing and a new 8 leaves 5 to go. Once lethal, the stun stays
    // lethal.
    state.duration = std::max(state.duration, duration);
    if (lethal != 0) state.lethal = true;
}

bool step_stun(StunState& state, float step, const StunHost& host) {
    if (state.timer < 0.0f) return false;
    state.timer = add_flush_denormal(state.timer, step);
    // Reaching the duration exactly does not end the stun: with a duration of 1.0 and steps of
    // 0.5, the third step ends it.
    if (state.duration >= state.timer) return false;
    // Cleared before the callbacks, so a host that looks at the state during them finds the actor
    // no longer stunned.
    state.timer = -1.0f;
    effect_slots_hosted(host.shock_effect, kStun, "the shock effect 00185d40")(kShockEffect, 0,
                                                                               1.0f);
    effect_slots_hosted(host.stun_action, kStun, "the stun action message 0055d480")(7, 2, 0);
    effect_slots_hosted(host.stun_sound_stop, kStun, "the stun sound stop 0020eba0")(kStunSound);
    const auto& damage =
        effect_slots_hosted(host.stun_damage, kStun, "the stun damage (virtual +100)");
    if (state.lethal)
        damage(4, 10000.0f);
    else
        damage(7, 0.0f);
    return true;
}

}  // namespace tovik
