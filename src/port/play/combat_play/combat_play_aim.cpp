// The session's side of aiming: the weapon aim update of any actor, the
// actor aim action handler's host, the aim-view lock of a sniper view and the
// beam probe that the aim view and the flashlight share.

#include <bit>

#include "actor_fire.h"
#include "combat_play.h"
#include "combat_play_impl.h"
#include "npc_node_graph.h"
#include "weapon_hit_rules.h"

namespace tovik {

namespace {

// Copies the session's actor, weapon and configuration state into plain input and host structs,
// hands them to the aiming functions, and stores what comes back. Weapon aim is updated in the
// actor's combat state, a sniper lock leaves its distance in the inventory, and a thrown-weapon
// view leaves its point in the shared targeting state. Notices and display events are queued on
// the current frame before any configured callback sees them. Actors are passed as indices and
// targets as handles, so most methods convert between the two.
std::array<float, 3> aim_xyz(const CombatPoint& p) { return {p[0], p[1], p[2]}; }

std::array<float, 3> physical_vector(SoloActorSimulation& a) {
    const Float4& v = a.physical_state().prediction.velocity;
    return {v[0], v[1], v[2]};
}

// The settling speed a target's stance allows (stance & 3).
float stance_factor(std::int32_t stance) {
    // Only the low two bits count, so stance 6 becomes 2 and gives 0.5, while -1 becomes 3 and
    // gives 1.0.
    const std::int32_t s = stance & 3;
    return s == 0 ? 0.3f : s == 3 ? 1.0f : 0.5f;
}

}  // namespace

// The ray is a start point plus a delta, not an end point. The world pointer has to be checked
// before the dereference in the last statement.
WorldLosHit CombatPlaySession::Impl::level_los(const FlashlightLosRequest& los) const {
    if (config.los_world == nullptr)
        combat_play_fail(
            "the aim view and the beam probe need the level's line of sight "
            "(CombatPlayConfig::los_world)");
    WorldLosQuery query;
    query.from = los.start;
    query.delta = los.delta;
    return world_los_query(*config.los_world, query);
}

// Both arguments are handles, not actor indices. The caller below treats a nonzero result as a
// lost aim.
std::uint64_t CombatPlaySession::Impl::blocker(std::uint64_t viewer, std::uint64_t target,
                                               std::int32_t min_age, bool fresh) {
    // The configured override answers only for the player as viewer; every other viewer, and the
    // player when no override is set, goes through the visibility test on the target list.
    if (config.target_blocker && viewer == handles.at(config.player))
        return config.target_blocker(target, min_age, fresh);
    const VisibilityHost host = visibility_host();
    return tovik::target_visibility(target_list, viewer, target, min_age, fresh, frame_counter, host);
}

// The actor is an index, the target a handle with 0 for no target, and a negative weapon means no
// record. The returned pair is aim, then accuracy.
std::array<float, 2> CombatPlaySession::Impl::aim_update(std::uint64_t actor, std::uint64_t target,
                                                         std::int32_t weapon, std::int32_t stance) {
    SoloActorSimulation& a = world.actor(actor);
    // The callback is asked on every update, so tuning it changes takes effect at once; the fixed
    // settings serve only when there is no callback.
    const ToHitSettings tuning = config.to_hit_of ? config.to_hit_of() : config.to_hit;
    WeaponAimInput in;
    in.time_ms = input.clock_ms;
    if (weapon >= 0) in.record = &database.record(weapon);
    in.aim_key = stance;
    in.runAccFactor = tuning.run_acc_factor;
    in.runAimFactor = tuning.run_aim_factor;
    in.kneelAccFactor = tuning.kneel_acc_factor;
    in.kneelAimFactor = tuning.kneel_aim_factor;
    in.movingTargAccFactor = tuning.moving_targ_acc_factor;
    in.crouchTargAccFactor = tuning.crouch_targ_acc_factor;
    in.rollTargAccFactor = tuning.roll_targ_acc_factor;
    in.maxVelocity = tuning.max_velocity;
    in.npcExtraAimTime = tuning.npc_extra_aim_time;
    in.npcMovingTargVal = tuning.npc_moving_targ_val;
    in.npcRollingTargVal = tuning.npc_rolling_targ_val;
    in.reloadAimLoss = tuning.reload_aim_loss;
    in.npcNearDist = tuning.npc_near_dist;
    in.npcNearMul = tuning.npc_near_mul;
    // Without a callback the player's factor is 0, but the one for other actors on the next line
    // is 1.
    in.player_aim_time_factor = config.player_aim_time_factor ? config.player_aim_time_factor() : 0.0f;
    in.npc_accuracy_factor = config.npc_accuracy_factor ? config.npc_accuracy_factor() : 1.0f;
    if (target != 0) {
        in.has_target = 1;
        in.target = target;
        // Listed objects are tried first because they are not looked up as actors. They get stance
        // 0 and full aim speed, and skip the velocity, notice and blocker inputs.
        if (const std::optional<ListedObject> object = listed(target)) {
            in.target_id = object->object_id;
            in.target_eye = aim_xyz(object->position);
            in.target_stance = 0;
            in.aim_speed = 1.0f;
        } else {
            const std::uint64_t t = actor_index(target, std::source_location::current());
            SoloActorSimulation& aimed = world.actor(t);
            in.target_id = actor_object_id(t);
            in.target_eye = aim_xyz(combat_actors->node_position(t, 255));
            in.target_stance =
                target_stance(static_cast<std::int32_t>(aimed.stealth_state().movement_flags));
            // This uses the caller's stance, the same value passed as the aim key, and not the
            // target stance worked out just above.
            in.aim_speed = stance_factor(stance);
            in.difficulty_percent = config.stealth_of ? config.stealth_of(t) : 0;
            in.notice_a = aimed.controller_view()[0];
            in.notice_b = aimed.controlled();
            // A hidden target shows no motion to aim by.
            const std::uint8_t shown = aimed.hidden() == 0 ? 1 : 0;
            if (shown != 0) in.target_velocity = physical_vector(aimed);
            // Both flags mean that the target is not hidden, not that it has speed: a visible
            // target standing still gets 1 with a zero velocity.
            in.target_moving_a = shown;
            in.target_moving_b = shown;
            in.aim_lost = blocker(handles.at(actor), target, 0, false) != 0 ? 1 : 0;
        }
    }
    in.shooter_known = 1;
    // Throws are optional; without them the blocked time is 0.
    in.blocked_time = throws ? throws->actor_entry(actor).blindness : 0.0f;
    in.player = a.controller_view()[0];
    // A penalty of 0 gives 1.0, 2.5 gives 0.6 and 5 gives 0.2, so each penalty point costs 0.16.
    in.player_accuracy = 1.0f - aim_penalties.at(actor) / 5.0f * 0.8f;
    in.no_difficulty = a.status_record().flash_byte;
    in.weapon_ready = two_hands(actor) ? 1 : 0;
    in.shooter_eye = aim_xyz(combat_actors->node_position(actor, 255));
    // The local player's movement flags take the pad flag word's low bits
    // every pad step, and there bit 0x20 is the lock being shown: the same bit
    // the stance code reads as a roll. Read as a roll it would hold a locked
    // player's aim at 0 and every shot at the lock would miss, so for the
    // player the lock's echo is not taken for a roll.
    std::uint32_t shooter_flags = a.stealth_state().movement_flags;
    if (actor == config.player && (targeting.flags & kTargetLockShown) != 0)
        shooter_flags &= ~kTargetLockShown;
    in.shooter_stance = target_stance(static_cast<std::int32_t>(shooter_flags));
    in.shooter_moving = a.hidden() == 0 ? 1 : 0;
    if (in.shooter_moving != 0) in.shooter_velocity = physical_vector(a);
    // Every notice is recorded on the frame first, even when its target turns out not to be an
    // actor, which an index past the handle table shows.
    in.notice = [this](const WeaponAimNotice& notice) {
        frame.aim_notices.push_back(notice);
        const std::uint64_t n = find_actor(notice.target);
        if (n >= handles.size()) return;
        SoloActorSimulation& aimed = world.actor(n);
        // The order matters: acceptance is asked only of a player, and the configured callback
        // hears only of notices that were accepted.
        if (!aimed.is_player() || !aimed.accept_aim_notice(notice.aim, notice.expected_damage))
            return;
        if (config.aim_notice) config.aim_notice(actor_object_id(n));
    };
    ActorCombatState& state = combat_world->actor_combat_state(actor);
    std::optional<WeaponAimNotice> notice;
    update_weapon_aim(notice, state, in);
    // The state is held by reference, so this reads the stored values after the update has run.
    return {state.aim, state.accuracy};
}

bool CombatPlaySession::Impl::has_secondary_component(std::uint64_t actor) {
    // The enabled test comes first, so the fire state of a disabled actor is never looked up.
    return world.actor(actor).enabled() && combat_actors->fire_state(actor).secondary.has_value();
}

// The active flag is fixed when the host is built, while the callbacks read the session each time
// they run. They capture the session pointer, so the host must not outlive the session.
ActorAimHost CombatPlaySession::Impl::aim_host(std::uint64_t actor) {
    ActorAimHost host;
    host.active = has_secondary_component(actor) ? 1 : 0;
    host.secondary_mode = [this, actor](std::uint8_t mode) {
        combat_actors->apply_secondary_request(actor, secondary_mode_input(actor, mode));
    };
    host.find_object = [this](std::int32_t id) { return handle_of_object_id(id); };
    host.object_id = [this](std::uint64_t h) { return object_id(h); };
    host.eye_c0 = [this](std::uint64_t h, std::int32_t node) {
        // A listed object has a single position, so the node number matters only for actors.
        if (const std::optional<ListedObject> object = listed(h)) return object->position;
        return combat_actors->node_position(actor_index(h, std::source_location::current()), node);
    };
    host.point_e0 = [this](std::uint64_t h) -> CombatPoint {
        // The handle is tried as a graph node key, then a flashlight record, then a listed object,
        // and last as an actor. The first match wins, and a node's three coordinates get a fourth
        // of 1.
        if (const std::optional<std::int32_t> node = node_of_key(h)) {
            const auto p = node_graph->node_position(*node);
            return {p[0], p[1], p[2], 1.0f};
        }
        if (const FlashlightState* lit = lit_record(h)) return lit->beam_end;
        if (const std::optional<ListedObject> object = listed(h)) return object->position;
        return world.actor(actor_index(h, std::source_location::current())).center_position();
    };
    return host;
}

// Takes a snapshot for one mode request. The actor must have a current top action, since a
// negative one is refused before anything else is read.
SecondaryModeInput CombatPlaySession::Impl::secondary_mode_input(std::uint64_t actor,
                                                                 std::uint8_t mode) {
    SoloActorSimulation& a = world.actor(actor);
    const ActorAnimationReceiverState& status = a.status_record();
    if (status.top_action < 0) combat_play_fail("001977f0 with no priority action (+320c)");
    const WeaponInventory& weapons = inventory(actor);
    const WeaponRecord* record = held_record(actor);
    SecondaryModeInput in;
    in.request = mode;
    // Empty hands are allowed here and give item kind 0.
    in.item_kind = record == nullptr ? 0 : weapon_record_u8(*record, weapon_field::kItemKind);
    in.hold_class = static_cast<std::uint8_t>(current_hold_class(weapons, database));
    // This is always slot 1, whichever slot is active.
    in.second_weapon = weapons.slots.at(1).weapon_id;
    in.current_slot = weapons.active_slot;
    in.action = status.top_action;
    // The held object is passed on only for action 8; for other actions the field keeps its
    // initial value.
    if (in.action == 8) in.action_word = static_cast<std::int32_t>(status.held_object);
    in.stealth_word = static_cast<std::int32_t>(a.stealth_state().movement_flags);
    in.status_word_3 = static_cast<std::int32_t>(status.status_word_3());
    // The flashlight table may be shorter than the actor list or hold an empty entry, so both are
    // checked before the read.
    if (actor < flashlights.size() && flashlights[actor]) in.flashlight = flashlights[actor]->on;
    // Words 1 and 4 of the physical state, read as the floats the selection compares.
    const ActorPhysicalFrameState& physical = a.physical_state();
    // The bits are reinterpreted, not converted: a word of 0x3F800000 reads as 1.0, where a
    // numeric cast would give about 1.07 billion.
    in.locomotion_1 = std::bit_cast<float>(physical.previous_mode_bits);
    in.locomotion_4 = std::bit_cast<float>(physical.requested_mode);
    return in;
}

// The refusal text belongs to the caller and is used only when the action is not applied.
void CombatPlaySession::Impl::run_aim_action(std::uint64_t actor, const AimAction& action,
                                             const char* refusal) {
    const ActorAimHost host = aim_host(actor);
    if (!apply_aim_action(combat_actors->actor_attach_record(actor), action, host))
        combat_play_fail(refusal);
}

// The caller chooses where the scan's bullet events go, while the pool host is given the frame's
// own event list.
FlashlightProbeResult CombatPlaySession::Impl::beam_probe(std::uint64_t actor,
                                                          const FlashlightProbeRequest& request,
                                                          std::vector<BulletEvent>& events) {
    const BulletPoolHost pool = combat_world->pool_host(frame.events);
    FlashlightProbeHost host;
    host.candidate_scan = flashlight_candidate_scan(pool, events);
    host.line_of_sight = [this](const FlashlightLosRequest& los) {
        const WorldLosHit hit = level_los(los);
        FlashlightLosHit answer;
        answer.hit = hit.hit != 0;
        // The point is filled in only on a hit, so the hit flag must be read first.
        if (answer.hit) answer.point = hit.point;
        return answer;
    };
    host.held_record = held_record(actor);
    return probe_flashlight_beam(request, host);
}

// Besides returning the locked object, this stores the lock distance in the actor's inventory.
std::uint64_t CombatPlaySession::Impl::aim_view_pick(std::uint64_t actor) {
    SoloActorSimulation& a = world.actor(actor);
    AimViewLockHost host;
    host.owner = a.handle();
    host.shot_frame = [this, actor] { return combat_actors->aim_view_shot_frame(actor, 0, true); };
    host.range = [this, actor] {
        // The empty-slot marker must be tested before it is used as an index. With nothing held
        // the range is 0 and the held record is not dereferenced.
        const WeaponInventory& weapons = inventory(actor);
        if (weapons.active_slot == kNoSlot || weapons.slots.at(weapons.active_slot).weapon_id < 0)
            return 0.0f;
        return static_cast<float>(
            weapon_record_i32(*held_record(actor), weapon_field::kRangeFar));
    };
    host.probe = [this, actor](const FlashlightProbeRequest& request) {
        return beam_probe(actor, request, frame.beam_probe_bullet_events);
    };
    host.enemy = [this, self = a.handle()](std::uint64_t h) {
        return owner_session->enemy(self, h);
    };
    host.life_108 = [this](std::uint64_t h) {
        // There is no branch for listed objects here, so the handle must resolve to an actor.
        return world.actor(actor_index(h, std::source_location::current())).life_state();
    };
    host.object_id = [this](std::uint64_t h) { return object_id(h); };
    const AimViewLock picked = aim_view_lock(host);
    WeaponInventory& weapons = inventory(actor);
    // The distance is written and marked as set whatever object was picked.
    weapons.aim_view_range = picked.distance;
    weapons.aim_view_range_set = 1;
    deliver_aim_view_events(picked.events);
    return picked.object;
}

// Each event is queued on the frame and then sent to the optional sink before the next one, so
// both see the same order.
void CombatPlaySession::Impl::deliver_aim_view_events(const std::vector<AimViewHudEvent>& events) {
    for (const AimViewHudEvent& event : events) {
        frame.aim_view_events.push_back(event);
        if (config.aim_view_hud_sink) config.aim_view_hud_sink(event);
    }
}

// The resulting point goes into the session's targeting state and is not kept per actor.
void CombatPlaySession::Impl::aim_view_thrown(std::uint64_t actor) {
    AimViewThrownHost host;
    host.owner = world.actor(actor).handle();
    host.camera = [this] {
        // The camera is checked only when the calculation asks for it.
        if (!config.aim_view_camera)
            combat_play_fail(
                "the camera +50 transform of the aim view (00176400, 00249b10, 002497c0) is not "
                "supplied");
        return config.aim_view_camera();
    };
    host.record_3c = [this, actor] {
        // Unlike the lock's range, which falls back to 0, empty hands are an error here.
        const WeaponInventory& weapons = inventory(actor);
        if (weapons.active_slot == kNoSlot || weapons.slots.at(weapons.active_slot).weapon_id < 0)
            combat_play_fail("002497c0 reads +3c of a null held record (nothing held)");
        return weapon_record_i32(*held_record(actor), weapon_field::kRangeFar);
    };
    host.los = [this](const FlashlightLosRequest& los) -> std::optional<AimViewLosHit> {
        const WorldLosHit hit = level_los(los);
        // A miss becomes an empty optional, so a point and normal are passed on only for a real
        // hit.
        if (hit.hit == 0) return std::nullopt;
        return AimViewLosHit{hit.point, hit.normal};
    };
    const AimViewThrownPoint thrown = aim_view_thrown_point(host);
    targeting.aim_point = thrown.point;
    deliver_aim_view_events(thrown.events);
}

}  // namespace tovik
