/*
 * Translates between the throws' records and those of the combat world and its adapter, and
 * bundles the calls as a host of callbacks. Effects go out as hit requests to the adapter's queue.
 * A fire request can be packed into the weapon fire input and unpacked again on the far side, and
 * a throw start then writes its target into the actor's status record. Control also runs the other
 * way: the throws hand their own callbacks to the adapter through the host. Nothing is stored
 * here; all state stays with the two objects passed in.
 */
#include "combat_throw_host.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "actor_fire.h"
#include "actor_throws.h"
#include "actor_world_combat.h"
#include "bullet_scan.h"
#include "combat_world.h"

namespace tovik {

ActorCombatFacts controller_combat_facts(const std::array<std::uint8_t, 3>& view) {
    // Bytes 0x34, 0x12, 0x05 give the word 0x1234 and the byte 5. effect_hit_request splits the
    // word in the same order, so the two must change together.
    return ActorCombatFacts{static_cast<std::uint16_t>(view[0] | (view[1] << 8)), view[2]};
}

ActorHitRequest effect_hit_request(const ActorEffectRecord& record) {
    ActorHitRequest request;
    request.source = record.source;
    // Facts and position are optional independently of each other; whichever is absent leaves the
    // request's default in place. The fourth view byte is set to 1 only along with facts.
    if (record.source_facts) {
        const ActorCombatFacts& facts = *record.source_facts;
        request.source_view = {static_cast<std::uint8_t>(facts.combat_word & 0xFF),
                               static_cast<std::uint8_t>(facts.combat_word >> 8), facts.combat_byte,
                               1};
    }
    request.armour_mode = record.kind;
    request.damage_type = record.flags;
    request.amount = record.amount;
    if (record.source_position) request.source_position = *record.source_position;
    request.own_update = record.own_update;
    return request;
}

// The aim point and the value sit where the console's request holds them:
// behind the aim byte and its three padding bytes.
constexpr std::size_t kPassedAimPoint = 3;
// The charge follows directly on the point, so a change in the size of CombatPoint moves it. Both
// conversions below use these offsets, and the assertion stops the build if the charge would run
// past the buffer.
constexpr std::size_t kPassedCharge = kPassedAimPoint + sizeof(CombatPoint);
static_assert(kPassedCharge + sizeof(float) <= sizeof(WeaponFireInput::passed_through));

// Exact counterpart of fire_request_of: a field added to one has to be added to the other, or it
// is lost on the way through the queue.
WeaponFireInput fire_input_of(const ActorFireRequest& request) {
    WeaponFireInput input;
    input.target = request.target;
    input.target_id = request.target_id;
    input.target_node = request.subtarget;
    input.aim_view = request.free_aim;
    // Offset 3 is not aligned for a float, so the values are copied bytewise rather than written
    // through a float pointer.
    std::memcpy(input.passed_through.data() + kPassedAimPoint, request.aim_point.data(),
                sizeof request.aim_point);
    std::memcpy(input.passed_through.data() + kPassedCharge, &request.charge,
                sizeof request.charge);
    return input;
}

ActorFireRequest fire_request_of(const WeaponFireInput& input) {
    ActorFireRequest request;
    request.target = input.target;
    request.target_id = input.target_id;
    request.subtarget = input.target_node;
    request.free_aim = input.aim_view;
    std::memcpy(request.aim_point.data(), input.passed_through.data() + kPassedAimPoint,
                sizeof request.aim_point);
    std::memcpy(&request.charge, input.passed_through.data() + kPassedCharge,
                sizeof request.charge);
    return request;
}

ThrowStartResult start_actor_throw(CombatWorld& combat, ActorWorldCombat& adapter,
                                   std::uint64_t actor, std::int32_t hold_class,
                                   const ActorFireRequest& request, bool combat_entry) {
    // Refused before anything is looked up, so a wrong class leaves the actor's state untouched.
    // Past this point the class is 1 or 7, which is why the choice below tests only for 7.
    if (hold_class != 1 && hold_class != 7)
        throw std::runtime_error("Combat world: the throw start of hold class " +
                                 std::to_string(hold_class) + " is not a throw");
    ActorAnimationReceiverState& status = adapter.actor_world().actor(actor).status_record();
    ItemTriggerState& entry = combat.item_trigger_state(actor);
    // Without a combat entry the inventory is not consulted, and the start routine gets a null
    // weapon.
    const WeaponRecord* weapon =
        combat_entry ? current_weapon_record(combat.inventory(actor), combat.database()) : nullptr;
    ThrowTarget target{};
    std::memcpy(target.data(), request.aim_point.data(), target.size());
    // The actor is the one-shot's owner: it is told when its throw clip ends.
    SecondaryOneShot shot;
    shot.owner = adapter.actor_world().actor(actor).handle();
    // Refers to the local shot and to the adapter, so the start routine has to call it before this
    // function returns and must not keep it.
    const OneShotStart one_shot = [&adapter, actor, &shot](const SecondaryClipName& name) {
        return add_secondary_one_shot(adapter.secondary_state(actor), name, 3, shot);
    };
    bool started = false;
    // The two routines take different gates: the star's gets the controlled flag, the grenade's
    // the status word and the throw lock. Both report through the last argument whether a throw
    // began.
    const ThrowStart start =
        hold_class == 7
            ? start_star_throw(entry, weapon, request.target_id, target, request.charge,
                               status.controlled, one_shot, started)
            : start_grenade_throw(entry, status.status_word_1(), status.throw_blocked, weapon,
                                  request.target_id, target, request.charge, one_shot, started);
    // The item leaves the hand toward what the status record names at +248
    // (the target's object ID) and +252 (the point) when the clip releases
    // it: a started throw aims there, as the melee's attack does at +248.
    if (started) {
        // Only the low 32 bits of the target ID are kept. When no throw began, the record keeps
        // its earlier target and aim.
        status.projectile_id = static_cast<std::uint32_t>(request.target_id);
        status.projectile_aim = request.aim_point;
    }
    // The attempt sits in the low byte and the clip start in the high byte: both set gives 0x0101,
    // an attempt alone 0x0001.
    return ThrowStartResult{static_cast<std::uint16_t>(start.attempted | (start.one_shot << 8)),
                            start.star};
}

// The callbacks hold references to the combat world and the adapter, so both must outlive the
// returned host and any copy of it.
CombatThrowCombatHost combat_throw_host(CombatWorld& combat, ActorWorldCombat& adapter) {
    CombatThrowCombatHost host;
    host.queue_actor_effect = [&adapter](std::uint64_t actor, const ActorEffectRecord& record) {
        adapter.queue_actor_effect(actor, effect_hit_request(record));
    };
    host.combat_facts = [&adapter](std::uint64_t actor) {
        return controller_combat_facts(adapter.controller_view(actor));
    };
    host.bullet_hit_scan = [&combat](BulletHitRequest& request, std::vector<BulletEvent>& hits,
                                     std::vector<CombatEvent>& results) {
        // The pool is built anew for each scan because it is tied to the caller's results list.
        const BulletPoolHost pool = combat.pool_host(results);
        scan_bullet(request, 0, pool, hits);
    };
    // The return type is spelled out because a deduced one would drop the reference, and changes
    // would then go to a copy of the inventory. The item trigger and secondary state callbacks
    // below do the same.
    host.inventory = [&combat](std::uint64_t actor) -> WeaponInventory& {
        return combat.inventory(actor);
    };
    host.throw_start_routine = [&combat, &adapter](std::uint64_t actor, std::int32_t hold_class,
                                                   const ActorFireRequest& request,
                                                   bool combat_entry) {
        return start_actor_throw(combat, adapter, actor, hold_class, request, combat_entry);
    };
    host.item_trigger_state = [&combat](std::uint64_t actor) -> ItemTriggerState& {
        return combat.item_trigger_state(actor);
    };
    // Read from the status record on each call, so a changed mode shows at once.
    host.ir_value = [&adapter](std::uint64_t actor) {
        return adapter.actor_world().actor(actor).status_record().ir_mode;
    };
    host.read_inventory_view = [&combat, &adapter](std::uint64_t actor) {
        adapter.read_inventory_view(actor, combat);
    };
    host.write_inventory_view = [&combat, &adapter](std::uint64_t actor) {
        adapter.write_inventory_view(actor, combat);
    };
    // The adapter's hit effect takes whole amounts (the stun's 0 and 10000).
    host.apply_actor_hit_effect = [&adapter](std::uint64_t actor,
                                             std::optional<std::uint64_t> source, std::uint8_t a,
                                             std::uint8_t b, float amount) {
        // The cast drops any fraction, so an amount of 0.5 would arrive as 0.
        adapter.apply_actor_hit_effect(actor, source, a, b, static_cast<std::int32_t>(amount));
    };
    host.secondary_state = [&adapter](std::uint64_t actor) -> ActorSecondaryState& {
        return adapter.secondary_state(actor);
    };
    // Takes the hooks by value so that each can be moved into the adapter. All three are passed on
    // every call, including any left empty.
    host.install_hooks = [&adapter](CombatThrowHooks hooks) {
        adapter.set_throw_motion(std::move(hooks.fire_request));
        adapter.set_melee_attack(std::move(hooks.melee_request));
        adapter.set_secondary_playback(std::move(hooks.secondary_step));
    };
    return host;
}

}  // namespace tovik
