// The player's pad hooks: what the player's pad frame asks of combat. The
// targeting and weapon stages run from it once per pad frame, inside the
// combat frame the message pump opened; the camera and the lock movement
// read the targeting records through it; the pickup menu's buttons reach the
// menu. The crosshair state and the aim layer point stay empty until the HUD
// crosshair routine and the aim layer record exist; the zoom stays empty
// until the level hands the pad frame its field-of-view camera.

#include "combat_play.h"
#include "combat_play_impl.h"

namespace tovik {

bool CombatPlaySession::Impl::actor_reference_valid(const TargetRef& ref) const {
    return ref.object != 0 && is_actor_handle(ref.object) && object_id(ref.object) == ref.id;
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
    session.fill_pickup_menu_hooks(hooks);
    world.actor(config.player).set_pad_combat_hooks(std::move(hooks));
}

}  // namespace tovik
