// The player's pad hooks: what the player's pad frame asks of combat. The
// targeting and weapon stages run from it once per pad frame, inside the
// combat frame the message pump opened; the camera and the lock movement
// read the targeting records through it; the pickup menu's buttons reach the
// menu; the aim view through the head turns by the aim layer's rotation, and
// with the weapon zoom the held weapon sets the view's field of view.

#include "combat_play.h"
#include "combat_play_impl.h"

namespace tovik {

bool CombatPlaySession::Impl::actor_reference_valid(const TargetRef& ref) const {
    return ref.object != 0 && is_actor_handle(ref.object) && object_id(ref.object) == ref.id;
}

void CombatPlaySession::Impl::crosshair_state(const PadCombatFields& pad) {
    const std::uint64_t p = config.player;
    combat_actors->read_inventory_view(p, *combat_world);
    ActorAnimationReceiverState& status = world.actor(p).status_record();
    const WeaponInventory& weapons = inventory(p);
    std::optional<std::int32_t> cycle;
    if (status.reticle_cycling != 0 && weapons.reticle_weapon != -1)
        cycle = static_cast<std::int32_t>(
            weapon_record_u32(database.record(weapons.reticle_weapon), weapon_field::kReticleIndex));
    const WeaponRecord* held = held_record(p);
    if (config.crosshair) {
        std::optional<HudCrosshairRecord> facts;
        if (held != nullptr) facts = held_item_facts(held);
        status.crosshair_state = static_cast<std::uint8_t>(
            config.crosshair(pad.pad_byte_a != 0, pad.pad_byte_b != 0, facts, cycle));
    } else {
        status.crosshair_state = next_held_mode(pad.pad_byte_a, pad.pad_byte_b, held, cycle);
    }
}

void CombatPlaySession::Impl::install_pad_hooks(CombatPlaySession& session) {
    PadCombatHooks hooks;
    hooks.targeting_reset = [this] {
        lock.lock = TargetRef{};
        targeting.target = TargetRef{};
        lock_history.clear();
    };
    hooks.targeting_clear = [this] {
        // The countdown and the word that follows it.
        targeting.no_target_timer = 0.0f;
        targeting.retrigger_timer = 0.0f;
    };
    hooks.targeting_stage = [&session](PadCombatFields& pad) { session.targeting_stage(pad); };
    hooks.weapon_stage = [&session](PadCombatFields& pad) { session.weapon_stage(pad); };
    hooks.camera_lock = [this] {
        PadCombatHooks::CameraLock answer;
        if (actor_reference_valid(targeting.target)) {
            answer.handle = targeting.target.object;
            answer.object_id = targeting.target.id;
            answer.present = true;
        }
        answer.subtarget = targeting.subtarget;
        return answer;
    };
    hooks.lock_valid = [this] { return actor_reference_valid(lock.lock); };
    hooks.hold_class = [this] {
        return static_cast<std::uint8_t>(current_hold_class(inventory(config.player), database));
    };
    hooks.crosshair_state = [this](PadCombatFields& pad) { crosshair_state(pad); };
    hooks.aim_layer_point = [this]() -> std::optional<Float4> {
        return combat_actors->aim_layer(config.player).smoothed_rotation;
    };
    if (config.weapon_zoom)
        hooks.weapon_zoom = [this](const WeaponFieldOfViewInput& asked) {
            const std::uint64_t p = config.player;
            WeaponInventory& weapons = combat_world->inventory(p);
            WeaponFieldOfViewInput zoomed = asked;
            zoomed.zoom_sound = [this, p, &weapons](bool start) {
                frame.zoom_sounds.push_back({p, start, weapons.zoom});
            };
            return weapon_field_of_view(weapons, database, zoomed);
        };
    session.fill_pickup_menu_hooks(hooks);
    world.actor(config.player).set_pad_combat_hooks(std::move(hooks));
}

}  // namespace tovik
