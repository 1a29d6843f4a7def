#include "remote_combat_session.h"

#include <bit>
#include <stdexcept>
#include <string>

#include "actor_fire.h"
#include "actor_world_combat.h"
#include "combat_play.h"
#include "combat_throws.h"
#include "npc_ai_controller.h"
#include "peer_message_rejected.h"
#include "weapon_inventory.h"

namespace tovik::play::netbind {
namespace {

constexpr std::uint8_t kReceivedCombatKind = 2;

CombatThrows& session_throws(CombatPlaySession& session) {
    CombatThrows* throws = session.combat_throws();
    if (throws == nullptr)
        throw std::runtime_error("LAN: a received combat effect needs the combat session's throws");
    return *throws;
}

RemoteCombat::Holster holster_of(std::int32_t before, std::int32_t after) {
    return RemoteCombat::Holster{before, after, -1, -1};
}

}  // namespace

NpcAiSend received_combat_send(const play::NetworkCombatAction& action) {
    NpcAiSend send;
    send.kind = kReceivedCombatKind;
    send.immediate = 0;
    send.action = static_cast<std::int32_t>(action.action);
    send.action_arg = action.kind;
    send.notice_value = action.parameter;
    if (action.vector) send.action_point = *action.vector;
    send.notice_a = action.second;
    send.notice_b = action.third;
    return send;
}

RemoteCombat session_remote_combat(CombatPlaySession& session) {
    RemoteCombat c;
    c.throws = session.combat_throws() != nullptr;
    CombatPlaySession* s = &session;
    // The throws pass the shock's value word along untouched.
    c.receive_shock = [s](std::uint64_t actor, bool lethal, float duration, float value) {
        session_throws(*s).receive_shock(actor, lethal ? 1 : 0, duration,
                                         std::bit_cast<std::int32_t>(value));
    };
    c.receive_melee = [s](std::uint64_t actor, std::optional<std::uint64_t> victim, bool takedown) {
        session_throws(*s).melee_at(actor, victim.value_or(0), takedown ? 1 : 0);
    };
    c.receive_taser = [s](std::uint64_t actor, std::uint8_t mode,
                          std::optional<std::uint64_t> victim, std::uint8_t node, std::int8_t aim,
                          const Point4& at) {
        // The taser plays on the inventory object of a hold class 5 item,
        // which only the inventories of roles 1 and 3 carry: a figure here
        // without one has no taser to replay the command on, and the
        // command is dropped rather than the level ended.
        const WeaponInventory& inventory = s->inventory(actor);
        if (mode <= 2 && (inventory.inventory_object_exists == 0 || inventory.inventory_object.present == 0))
            throw lan::PeerMessageRejected("LAN generic20: actor " + std::to_string(actor) +
                                           " carries no air taser object here (its inventory has no hold "
                                           "class 5 item object); the taser command is dropped");
        session_throws(*s).receive_air_taser(actor, mode, victim.value_or(0), aim, node, at);
    };
    // Another console's throw plays on the thrower's figure here, and its
    // item is a replica: the thrower's console sends the damage it does.
    c.receive_star_throw = [s](std::uint64_t actor, std::uint32_t target, const Point4& at) {
        session_throws(*s).receive_star_throw(actor, static_cast<std::int32_t>(target), at);
    };
    c.receive_grenade = [s](std::uint64_t actor, std::uint32_t target, const Point4& at,
                            std::uint32_t value) {
        session_throws(*s).receive_grenade(actor, static_cast<std::int32_t>(target), at,
                                           std::bit_cast<float>(value));
    };
    c.receive_goggles = [s](std::uint64_t actor, bool on) { return s->receive_goggles(actor, on); };
    // The figure's flashlight record comes with its inventory, so the
    // human's flashlight can be switched and is removed with the figure.
    c.adopt_inventory = [s](std::uint64_t actor, const std::array<std::int16_t, 6>& weapons) {
        s->give_remote_human_inventory(actor, weapons);
        s->create_remote_flashlight(actor);
    };
    c.release_backpack_holds = [s](std::uint16_t client) { return s->release_backpack_holds(client); };
    c.remove_flashlight = [s](std::uint64_t actor) { s->remove_remote_flashlight(actor); };
    // A frame state can come before the human's inventory gave its figure a
    // flashlight record; that one has nothing to switch yet.
    c.follow_flashlight = [s](std::uint64_t actor, bool on) {
        const FlashlightState* light = s->flashlight(actor);
        if (light != nullptr && (light->on != 0) != on) s->toggle_remote_flashlight(actor, on);
    };
    c.apply_weapon_operation = [s](std::uint64_t actor, std::uint8_t operation, std::uint8_t slot,
                                   std::int32_t value) {
        return s->apply_remote_weapon_operation(actor, operation, slot, value);
    };
    c.actor_of = [s](std::int32_t object_id) -> std::optional<std::uint64_t> {
        const std::uint64_t handle = s->actor_of(object_id);
        if (handle == 0) return std::nullopt;
        return handle;
    };
    // A reload the action makes necessary runs with the session's next
    // frame (no follow-up sink).
    c.receive_actor_action = [s](std::uint64_t actor, const play::NetworkCombatAction& action) {
        s->receive_actor_action(actor, received_combat_send(action), {});
    };
    c.queue_actor_action = [s](std::uint64_t actor, const play::NetworkCombatAction& action) {
        s->queue_remote_actor_action(actor, received_combat_send(action));
    };
    // The figure's hands as its fire finds them.
    c.fire_waits_for_hands = [s](std::uint64_t actor) {
        const NpcCombatLink link = s->npc_combat_link(actor);
        const WeaponInventory* inventory = link.inventory ? link.inventory() : nullptr;
        if (inventory == nullptr || link.weapon_database == nullptr) return false;
        return fire_waits_for_hands(*inventory, *link.weapon_database,
                                    s->combat_actors().fire_state(actor));
    };
    c.aimed_point = [s](std::uint64_t actor) { return s->combat_actors().aimed_point(actor); };
    c.held_weapon = [s](std::uint64_t actor) -> std::optional<std::int32_t> {
        const NpcCombatLink link = s->npc_combat_link(actor);
        if (!link.inventory) throw std::runtime_error("Controller aim requires live inventory");
        const WeaponInventory* inventory = link.inventory();
        if (inventory == nullptr) return std::nullopt;
        return inventory->held_weapon_id();
    };
    // What a remote controller asks of its target: whether the player's
    // targeting takes it at all (kind 3 when not: a dying or dead actor),
    // its root bytes (the first two set while it takes part, the third
    // while it is out of reach) and its object id.
    c.target_state = [s](std::uint64_t handle) -> std::optional<RemoteCombat::TargetState> {
        const std::int32_t id = s->object_id(handle);
        const RootBytes root = s->root(handle);
        RemoteCombat::TargetState state;
        state.kind = s->kind_c4(handle) == 0 ? 3 : 0;
        state.ready = {root[0], root[1]};
        state.blocking = root[2];
        state.value = id;
        return state;
    };
    c.aim = [s](std::uint64_t actor, std::optional<std::uint64_t> target, std::int32_t weapon,
                std::int32_t aim, float weight) {
        // An empty aim callable is the standard bad call.
        s->npc_combat_link(actor).aim(target.value_or(0), weapon, aim, weight);
    };
    c.holster_player = [s] {
        RemoteCombat::Holster held;
        held.weapon_before = s->player_inventory().held_weapon_id();
        held.slot_before = s->player_inventory().active_slot;
        s->holster_player();
        held.weapon_after = s->player_inventory().held_weapon_id();
        held.slot_after = s->player_inventory().active_slot;
        return held;
    };
    c.holster_figure = [](const NpcFigure& figure) -> std::optional<RemoteCombat::Holster> {
        NpcAiController* controller = figure.controller.get();
        if (controller == nullptr || !controller->combat_link.inventory ||
            controller->combat_link.inventory() == nullptr)
            return std::nullopt;
        const std::int32_t before = controller->script_active_weapon();
        controller->script_force_holster();
        return holster_of(before, controller->script_active_weapon());
    };
    return c;
}

}  // namespace tovik::play::netbind
