// The local player's targeting stage: once per pad step it brings the pad
// into the targeting records, runs the stages that share the pad step, the
// HUD targets and player targeting, turns targeting's events into aim actions
// and HUD notices, and writes the records back to the pad.

#include <cmath>

#include "actor_fire.h"
#include "combat_play.h"
#include "combat_play_impl.h"
#include "pose_matrix.h"

namespace tovik {

namespace {

constexpr std::uint32_t kFlashlightBlockedBit = 0x80;
// Before the view's pick has measured its line, the aim view's point lies
// this far out along it, as the view's own aim point does.
constexpr float kAimViewReach = 100.0f;

CombatMatrix targeting_root_frame(SoloActorSimulation& a) {
    return combat_play_root_rows(a.root_matrix());
}

// The aim action of a kind-0 targeting event.
AimAction aim_action_of(const TargetingEvent& event) {
    AimAction action;
    action.opcode = event.code;
    action.kind = event.variant;
    action.first = 0;
    action.second = -1;
    action.node = -1;
    if (event.code == kSetTargetCode) {
        action.first = event.value_a;
    } else if (event.code == kAimCode) {
        if (event.variant == kAimAtObjectVariant) {
            action.second = event.value_a;
            action.node = event.value_b;
        } else if (event.variant == kAimFlagVariant) {
            action.first = event.flag;
        } else if (event.variant == kAimPointVariant) {
            action.point = event.point;
        }
    }
    return action;
}

}  // namespace

PlayerTargetingHost CombatPlaySession::Impl::targeting_host(std::uint64_t p) {
    SoloActorSimulation& player = world.actor(p);
    PlayerTargetingHost host;
    host.object_id = [this](std::uint64_t h) { return object_id(h); };
    host.root_bytes = [this](std::uint64_t h) { return owner_session->root(h); };
    host.position_e4 = [this](std::uint64_t h) {
        return world.actor(actor_index(h, std::source_location::current())).position();
    };
    host.subtarget_count_d0 = [this](std::uint64_t h) {
        actor_index(h, std::source_location::current());
        return 1;
    };
    host.player = player.handle();
    host.actor_matrix_f4 = [&player] { return targeting_root_frame(player); };
    host.current_item = [this, p] {
        const WeaponInventory& weapons = inventory(p);
        if (weapons.active_slot == kNoSlot) return -1;
        return weapons.slots.at(weapons.active_slot).weapon_id;
    };
    host.hold_class = [this, p] {
        return static_cast<std::uint8_t>(current_hold_class(inventory(p), database));
    };
    host.item_kind = [this, p]() -> std::uint8_t {
        const WeaponRecord* record = held_record(p);
        return record == nullptr ? 0 : weapon_record_u8(*record, weapon_field::kItemKind);
    };
    host.pointer_33ec = [this, p] {
        return p < flashlights.size() && flashlights[p] && target_record_valid(&*flashlights[p]);
    };
    host.agent_unlock_2 = [this] {
        if (!config.subtargeting_unlock)
            combat_play_fail("the agent-data unlock 2 (00332f90) is not supplied");
        return *config.subtargeting_unlock;
    };
    host.lock_pick = [this, p](std::uint64_t current) {
        const TargetPickHost pick = owner_session->pick_host(p);
        return pick_lock_target(pick, current, lock_history);
    };
    host.auto_pick = [this, p](std::uint64_t previous) {
        const TargetPickHost pick = owner_session->pick_host(p);
        return pick_auto_target(pick, previous);
    };
    host.blocker = [this, self = player.handle()](std::uint64_t target, std::int32_t min_age,
                                                   bool fresh) {
        return blocker(self, target, min_age, fresh);
    };
    host.aim_view_pick = [this, p] { return aim_view_pick(p); };
    host.camera_da0 = [this] {
        if (!config.aim_point_camera)
            combat_play_fail("the camera +da0 of the aim point (00249670) is not supplied");
        return config.aim_point_camera();
    };
    // The aim view's rounds leave along its shot frame (its own view, not the
    // rig's camera) and strike where its pick found that line meet something
    // (the aim-view range), or fly on out of reach.
    if (config.aim_view_camera)
        host.view_point = [this, p] {
            const CombatMatrix shot = combat_actors->aim_view_shot_frame(p, 0, true);
            const WeaponInventory& weapons = inventory(p);
            const float reach = weapons.aim_view_range_set != 0 && weapons.aim_view_range > 0.0f
                                    ? weapons.aim_view_range
                                    : kAimViewReach;
            CombatPoint point{};
            for (std::size_t k = 0; k < 3; ++k) point[k] = shot[3][k] + reach * shot[1][k];
            point[3] = 1.0f;
            return point;
        };
    host.hud_target_changed = [] { return false; };
    host.aim_update = [this, p](std::uint64_t target, std::int32_t item, std::int32_t stance) {
        return aim_update(p, target, item, stance);
    };
    host.multiplayer = static_cast<bool>(config.targeting_record_sink);
    host.write_record = config.targeting_record_sink;
    return host;
}

void CombatPlaySession::targeting_stage(PadCombatFields& pad) {
    Impl& s = *impl_;
    if (!s.in_frame) combat_play_fail("the targeting stage outside begin_frame / end_frame");
    const std::uint64_t p = s.config.player;
    const std::uint64_t self = s.handles.at(p);
    s.combat_actors->read_inventory_view(p, *s.combat_world);

    s.pad_to_targeting(pad);
    if (pad.lock_byte != nullptr) s.lock.dropped = *pad.lock_byte;
    if (pad.lock_held != nullptr && *pad.lock_held == 0 && s.lock.lock.object != 0) {
        s.lock.lock.object = 0;
        if (pad.held_lock_id != nullptr) s.lock.lock.id = *pad.held_lock_id;
    }

    drop_menu_stage(pad);

    const bool blocked = pad.word_0 != nullptr && (*pad.word_0 & kFlashlightBlockedBit) != 0;
    const std::uint8_t press = flashlight_button(
        s.flashlight_button_state, s.input.flashlight_value != 0.0f, s.input.dt, blocked);
    if (press == 1 || press == 2) flashlight_toggle(p, press == 2);

    weapon_switch_stage(pad);
    manual_reload();

    const HudTargetsHost hud = hud_host();
    const std::int32_t count =
        refresh_hud_targets(s.hud_state, s.hud_candidates(), self, s.targeting, s.lock, hud);
    s.frame.visible_target_counts.push_back(count);
    if (s.config.targeting_event_sink)
        for (std::int32_t k = 0; k < count; ++k) {
            TargetingEvent released;
            released.kind = TargetingEventKind::hud_released;
            released.value_a = 0;
            released.value_b = 0;
            s.config.targeting_event_sink(released);
        }

    const PlayerTargetingHost host = s.targeting_host(p);
    std::vector<TargetingEvent> events;
    player_targeting(events, s.targeting, s.lock, s.input.lock_button != 0,
                     s.input.second_button != 0, s.input.dt, host);
    for (const TargetingEvent& event : events) {
        s.frame.targeting_events.push_back(event);
        const auto kind = static_cast<std::uint8_t>(event.kind);
        if (kind >= 2 && kind <= 5 && s.config.targeting_event_sink)
            s.config.targeting_event_sink(event);
        switch (event.kind) {
            case TargetingEventKind::aim_action:
                s.run_aim_action(p, aim_action_of(event),
                                 "an aim action the handler does not take");
                break;
            case TargetingEventKind::forget_lock_cycle:
                s.lock_history.clear();
                break;
            case TargetingEventKind::thrown_from_aim_view:
                s.aim_view_thrown(p);
                break;
            case TargetingEventKind::no_current_item:
                if (s.config.aim_view_hud_sink) {
                    AimViewHudEvent hud_event;
                    hud_event.kind = 2;
                    hud_event.value = event.value;
                    hud_event.id = -1;
                    s.config.aim_view_hud_sink(hud_event);
                }
                break;
            default:
                break;
        }
    }

    // The target the player's aim shows, the held lock or the automatic
    // target alike, holds the gun at it, as the console's aiming upper body
    // does: both put the target's eye in the aim record and designate it for
    // the shot. The aim ahead at no target leaves the gun as the animation
    // holds it. Another console's player and the NPCs are not held: their
    // rounds leave as their owners and bodies aim them.
    s.combat_actors->hold_gun_at_aim(p, s.actor_reference_valid(s.targeting.target));
    s.targeting_to_pad(pad);
    if (pad.lock_byte != nullptr) *pad.lock_byte = s.lock.dropped;
    if (pad.lock_held != nullptr) *pad.lock_held = s.lock.lock.object != 0 ? 1 : 0;
    if (pad.held_lock_id != nullptr) *pad.held_lock_id = s.lock.lock.id;
    s.combat_actors->write_inventory_view(p, *s.combat_world);
}

}  // namespace tovik
