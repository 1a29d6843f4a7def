// The NPC combat link: every member a closure over the session and the AI
// actor, so the NPC AI always reads the session's current state.

#include <cstring>
#include <utility>

#include "actor_fire.h"
#include "actor_world_random.h"
#include "combat_play.h"
#include "combat_play_impl.h"
#include "npc_ai_controller.h"
#include "npc_node_graph.h"
#include "pose_matrix.h"
#include "weapon_aim.h"

namespace tovik {

namespace {

// These two action codes get their own branches in actor_action, as a fire and a reload. Any other
// code falls through to the aim branch there, so a new special action needs its own code and its
// own test.
constexpr std::int32_t kAiFireCode = 0x3b;
constexpr std::int32_t kAiReloadCode = 0x3c;

// Flattens the four rows one after another, so row r, column c lands at index r * 4 + c: row 3,
// column 1 becomes index 13. The translation that position_f4_of reads as row 3 therefore sits at
// indices 12 to 15.
NpcMatrix16 link_matrix(const CombatMatrix& rows) {
    NpcMatrix16 m{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) m[r * 4 + c] = rows[r][c];
    return m;
}

}  // namespace

// A disabled actor answers false before its fire state is read. An enabled one needs a secondary
// pair, and both bytes of the pair must pass secondary_state_entry; one passing byte is not
// enough.
bool CombatPlaySession::Impl::two_hands(std::uint64_t actor) {
    if (!world.actor(actor).enabled()) return false;
    const std::optional<std::array<std::uint8_t, 2>> hands =
        combat_actors->fire_state(actor).secondary;
    return hands && secondary_state_entry((*hands)[0]) && secondary_state_entry((*hands)[1]);
}

// Builds the link for actor index n and fails for the player or an index outside the world. The
// closures capture this and n, and the plain pointers point into the session, so the session must
// stay alive and at the same address as long as the link is used. The reference s serves the
// building alone; the closures go through impl_ again at call time.
NpcCombatLink CombatPlaySession::npc_combat_link(std::uint64_t n) {
    Impl& s = *impl_;
    if (n >= s.world.size() || s.world.actor(n).is_player())
        combat_play_fail("the combat link is for an AI actor");
    NpcCombatLink l;
    const std::uint64_t self = s.handles.at(n);

    // The lookups run in a fixed order and the first match answers: navigation node, actor, thrown
    // item, fire, listed object. A key that none of them knows yields nullopt, which tells the
    // caller that the object is gone or unknown. Fields that a branch does not set keep the
    // defaults of AwarenessObjectView, such as the controller kind of a node.
    l.awareness_view = [this](std::uint64_t key) -> std::optional<AwarenessObjectView> {
        Impl& i = *impl_;
        AwarenessObjectView v;
        v.handle = key;
        if (const std::optional<std::int32_t> node = i.node_of_key(key)) {
            v.object_id = static_cast<std::int32_t>(i.node_graph->node(*node).id_word);
            v.position = i.node_graph->node_position(*node);
            return v;
        }
        // find_actor signals a miss with an index at or past handles.size(), not with an optional,
        // so its result must pass this bound before it indexes anything. The other closures below
        // test it the same way.
        if (const std::uint64_t a = i.find_actor(key); a < i.handles.size()) {
            v.object_id = i.actor_object_id(a);
            v.position = combat_play_root_rows(i.world.actor(a).root_matrix())[3];
            // Kind 1 marks an actor that a player drives and kind 2 the rest. Without a team_of
            // callback all actors report team 0.
            v.controller_kind = i.player_driven(a) ? 1 : 2;
            v.team = i.config.team_of ? i.config.team_of(a) : 0;
            return v;
        }
        if (i.throws) {
            if (std::optional<AwarenessObjectView> item = i.throws->awareness_view(key))
                return item;
            // A fire (a fire zone or a burning actor's flames) hurts the NPCs
            // inside it: they become aware of it as of a thrown item.
            if (const auto fire = i.throws->fire_object_facts(key)) {
                // A fire's view carries its key and object ID but no position of its own, so the
                // position keeps its default value.
                v.object_id = static_cast<std::int32_t>(fire->object_id);
                return v;
            }
        }
        if (const std::optional<ListedObject> object = i.listed(key)) {
            v.object_id = object->object_id;
            v.position = object->position;
            return v;
        }
        return std::nullopt;
    };
    l.ignores_hits_from = [this](std::uint64_t key) { return impl_->shielded(key); };
    // The actor's inventory view is read into the combat world before the pointer is lent, so the
    // AI starts from the actor's current state. The pointer leads to the live inventory, not a
    // copy; after changing it, inventory_changed writes the view back to the actor.
    l.inventory = [this, n]() -> WeaponInventory* {
        Impl& i = *impl_;
        i.combat_actors->read_inventory_view(n, *i.combat_world);
        return &i.combat_world->inventory(n);
    };
    l.inventory_changed = [this, n] {
        impl_->combat_actors->write_inventory_view(n, *impl_->combat_world);
    };
    l.weapon_sound = [this, n](std::uint8_t a, std::uint8_t b, std::int32_t c) {
        if (impl_->combat_world->inventory_notify)
            impl_->combat_world->inventory_notify(n, a, b, c);
    };
    l.weapon_database = &s.database;
    // A killer that is not an actor of the world gives nullopt. For an actor, counts tells whether
    // a player drives it and local whether this session controls it; the two are separate
    // questions and may differ.
    l.killer_view = [this](std::uint64_t key) -> std::optional<NpcKillerView> {
        Impl& i = *impl_;
        const std::uint64_t a = i.find_actor(key);
        if (a >= i.handles.size()) return std::nullopt;
        NpcKillerView v;
        v.counts = i.player_driven(a) ? 1 : 0;
        v.local = i.world.actor(a).controlled();
        return v;
    };
    l.is_enemy = [this, self](std::uint64_t key) { return enemy(key, self); };
    // The conditional binds looser than the &&, so the result is 1 when a throw session exists and
    // the entry is lethal, and 0 in all other cases, a missing throw session included.
    l.throws_byte = [this, n]() -> std::uint8_t {
        return impl_->throws && impl_->throws->stun_entry(n).lethal ? 1 : 0;
    };
    // Both statistics callbacks must be supplied, and the victim must be the very NPC this link
    // was built for. Actor indices mean nothing to the receiver, so victim and killer are both
    // translated through kill_stats_lan_value before the send.
    l.death_report = [this, n](std::uint64_t victim, std::uint64_t killer, std::uint8_t a,
                               std::uint8_t b) {
        Impl& i = *impl_;
        if (!i.config.kill_stats_lan_value || !i.config.kill_stats_send)
            combat_play_fail("00186f30's remote-player cNetUpdateStatsMsg bridge is not supplied");
        if (victim != i.handles[n])
            combat_play_fail(
                "00186f30's remote-player victim is not the NPC receiving its death notice");
        const std::uint64_t k = i.find_actor(killer);
        if (k >= i.handles.size())
            combat_play_fail("00186f30's remote player killer is outside the actor world");
        i.config.kill_stats_send(i.config.kill_stats_lan_value(n), i.config.kill_stats_lan_value(k),
                                 a, b);
    };
    // Unlike the closures, this pointer is chosen once, while the link is built: statistics
    // supplied to the config later would not reach a link that already holds null.
    l.death_context = s.config.agent_statistics ? &*s.config.agent_statistics : nullptr;
    // A killer outside the world throws even when no friendly_kill_line callback is set; a missing
    // callback merely drops a valid line.
    l.friendly_kill_voice = [this](std::uint64_t killer, std::int32_t line) {
        Impl& i = *impl_;
        const std::uint64_t k = i.find_actor(killer);
        if (k >= i.handles.size())
            throw std::runtime_error(
                "Combat play: the friendly-kill voice line (0018c770) of a killer outside the "
                "world");
        if (i.config.friendly_kill_line) i.config.friendly_kill_line(k, line);
    };
    l.secondary = [this, n]() -> std::optional<std::array<std::uint8_t, 2>> {
        return impl_->combat_actors->fire_state(n).secondary;
    };
    // The draw advances the random state held by the world, not one kept per NPC. Adding, removing
    // or reordering draws therefore changes the numbers that later users of that state receive.
    l.random = [this] { return next_random(*impl_->world.random_state()); };
    l.corpse_words = [this, n] {
        return impl_->combat_actors->node_position(n, static_cast<std::int32_t>(0xFFFFFFFF));
    };
    l.state_38 = [this, n] {
        return static_cast<std::uint32_t>(impl_->combat_actors->weapon_rating(n));
    };
    // Whether weapon models exist is decided here, once. With them, a class counts as holdable
    // when the actor has a model at that attach point, and inventory events are applied to the
    // combat world. Without them, may_hold_class refuses all classes and inventory_event stays
    // unset, so a caller must test it before calling.
    if (s.config.weapon_models != nullptr) {
        // The actor's ten counts are its attached models, one per attach point.
        l.may_hold_class = [this, n](std::uint8_t weapon_class) -> bool {
            if (weapon_class >= kCombatAttachPoints)
                combat_play_fail("item_class_present reads class " + std::to_string(weapon_class) +
                                 " outside the ten class counts");
            return impl_->combat_world->attached_models(n)[weapon_class] != 0;
        };
        l.inventory_event = [this, n](const WeaponInventoryEvent& event) {
            impl_->combat_world->apply_event(n, event);
        };
    } else {
        l.may_hold_class = [](std::uint8_t) { return false; };
    }
    l.drop_items = [this, n] {
        Impl& i = *impl_;
        if (!i.config.item_list_of)
            combat_play_fail("an NPC's item list +3528 (004704f0) is not hosted");
        return i.config.item_list_of(i.actor_object_id(n)).has_any();
    };
    l.create_backpack = [this, n] { return impl_->make_body_backpack(n); };
    l.backpack_add_weapon = [this](std::uint64_t key, std::int32_t weapon, std::int32_t reserve,
                                   std::int32_t loaded) {
        impl_->backpack_add_weapon(key, weapon, reserve, loaded);
    };
    l.backpack_add_armor = [this](std::uint64_t key, std::int32_t armour, std::int32_t maximum) {
        impl_->backpack_mark(key, armour, maximum);
    };
    // The finished body backpack is announced to the other consoles (type
    // 0, with its contents), so each holds a copy under its network id.
    l.backpack_done = [this, n](std::uint64_t key) { send_backpack_identity(n, key); };
    l.existing_backpack = [this, n]() -> std::optional<std::uint64_t> {
        return impl_->backpack_of_owner(n);
    };
    // The skill is stored in the actor's combat state first, so it is in place when aim_update
    // runs. The AI then reads the resulting aim and accuracy from that same state through
    // aim_block.
    l.aim = [this, n](std::uint64_t target, std::int32_t weapon, std::int32_t stance, float skill) {
        Impl& i = *impl_;
        i.combat_world->actor_combat_state(n).aim_modifier = skill;
        i.aim_update(n, target, weapon, stance);
    };
    l.aim_block = [this, n] {
        const ActorCombatState& state = impl_->combat_world->actor_combat_state(n);
        return std::array<float, 2>{state.aim, state.accuracy};
    };
    // Translates one AI send into a CombatActorAction and queues it instead of carrying it out
    // here. Fire and reload accept a single argument kind, 0xb and 0, and fail on others, so an
    // unexpected send is not silently taken for a different action.
    l.actor_action = [this, n](const NpcAiSend& send) {
        CombatActorAction action;
        action.actor = n;
        if (send.action == kAiFireCode) {
            if (send.action_arg != 0xb)
                combat_play_fail("an AI fire action of a kind other than 0xb");
            action.kind = CombatActorAction::kAiFire;
            action.fire.target_id = send.notice_a;
            action.fire.target_node = send.notice_b;
            // The notice flag takes element 0 and the point follows from element 1. memcpy moves
            // the point's bytes unchanged, so its values keep their bit patterns and are not
            // converted to the array's element type.
            action.fire.passed_through[0] = send.notice_flag;
            std::memcpy(action.fire.passed_through.data() + 1, send.action_point.data(),
                        sizeof send.action_point);
        } else if (send.action == kAiReloadCode) {
            if (send.action_arg != 0)
                combat_play_fail("an AI reload action of a kind other than 0");
            action.kind = CombatActorAction::kReload;
        } else {
            // Any other action (the aim opcodes among them) goes to the actor's aim actions.
            action.kind = CombatActorAction::kAim;
            action.aim.opcode = static_cast<std::uint8_t>(send.action);
            action.aim.kind = send.action_arg;
            // An argument-5 action names its object by the ID in the first
            // notice argument, as every sender of the AI fills it (the aim
            // object of 62, the look object of 61); the other kinds carry
            // their value in the notice value.
            action.aim.first = send.action_arg == 5 ? send.notice_a : send.notice_value;
            action.aim.point = send.action_point;
            // Kind 0xb needs both an object and a node besides the first value; for the other
            // kinds second and node keep their defaults.
            if (send.action_arg == 0xb) {
                action.aim.second = send.notice_a;
                action.aim.node = send.notice_b;
            }
        }
        queue_actor_action(action);
    };
    // Fires the NPC's weapon and returns the fire notices of this shot. The inventory view is read
    // before the discharge and written back after it, so the spent rounds reach the actor before
    // the follow-ups run.
    l.discharge = [this, n] {
        Impl& i = *impl_;
        i.combat_actors->read_inventory_view(n, *i.combat_world);
        // The frame's event list is shared, so the shot remembers where its own events begin. With
        // 4 events already present, first is 4, and the penalty, the follow-ups and the notice
        // scan all start at event 4 and leave the earlier shots alone.
        const std::size_t first = i.frame.events.size();
        i.combat_world->discharge(n, WeaponDischargeInput{0, -1, 0, 0, 0}, i.frame.events);
        i.aim_penalty_update(first);
        i.combat_actors->write_inventory_view(n, *i.combat_world);
        i.fire_event_followups(first);
        std::vector<NpcFireNoticeCall> calls;
        for (std::size_t e = first; e < i.frame.events.size(); ++e) {
            const CombatEvent& event = i.frame.events[e];
            if (event.weapon && event.weapon->kind == 10)
                calls.push_back({event.weapon->handle, event.weapon->flag});
        }
        return calls;
    };
    l.on_fire_notice = [this, n](std::function<void(std::uint64_t, bool)> receiver) {
        Impl& i = *impl_;
        // The list grows to the size of the world at the first registration and does not shrink,
        // so receivers already set for other actors survive. A second registration for the same
        // NPC replaces its earlier receiver.
        if (i.fire_notices.size() < i.world.size()) i.fire_notices.resize(i.world.size());
        i.fire_notices[n] = std::move(receiver);
    };
    // A listed object has no skeleton to ask, so its single position answers whatever node was
    // requested; the node matters for actors alone.
    l.eye_c0_of = [this](std::uint64_t key, std::int32_t node) -> NpcVec4f {
        Impl& i = *impl_;
        if (const std::uint64_t a = i.find_actor(key); a < i.handles.size())
            return i.combat_actors->node_position(a, node);
        if (const std::optional<ListedObject> object = i.listed(key)) return object->position;
        return i.combat_actors->node_position(i.actor_index(key, std::source_location::current()),
                                              node);
    };
    l.position_f4_of = [this](std::uint64_t key) -> NpcVec4f {
        Impl& i = *impl_;
        if (const std::uint64_t a = i.find_actor(key); a < i.handles.size())
            return combat_play_root_rows(i.world.actor(a).root_matrix())[3];
        if (const std::optional<ListedObject> object = i.listed(key)) return object->position;
        i.actor_index(key, std::source_location::current());
        return {};
    };
    // +33e4 is byte 200 of the status record: while set, no throw starts.
    l.byte_33e4 = [this, n]() -> std::uint8_t {
        return impl_->world.actor(n).status_record().throw_blocked;
    };
    l.secondary_slot1_415 = [this, n] {
        return impl_->combat_actors->actor_attach_record(n).second_point_set != 0;
    };
    // The key may name any actor, not just the NPC that owns this link, so that actor's inventory
    // view is refreshed before its rating is taken.
    l.weapon_rating_of = [this](std::uint64_t key) {
        Impl& i = *impl_;
        const std::uint64_t a = i.actor_index(key, std::source_location::current());
        i.combat_actors->read_inventory_view(a, *i.combat_world);
        return i.combat_actors->weapon_rating(a);
    };
    l.world_f4_of = [this](std::uint64_t key) {
        Impl& i = *impl_;
        const std::uint64_t a = i.find_actor(key);
        if (a >= i.handles.size())
            combat_play_fail(
                "mode 9: the +f4 matrix of an object that is not an actor (003ccff0) is not "
                "hosted");
        return link_matrix(combat_play_root_rows(i.world.actor(a).root_matrix()));
    };
    l.speed_of = [this](std::uint64_t key) {
        Impl& i = *impl_;
        const std::uint64_t a = i.find_actor(key);
        if (a >= i.handles.size())
            combat_play_fail("mode 9: +30e0 of an object that is not an actor");
        return i.world.actor(a).navigation_state().speed;
    };
    l.velocity_74_of = [](std::uint64_t) -> std::optional<NpcVec4f> {
        combat_play_fail(
            "mode 9: +58 virtual +74 (0022f510, the physical +310 velocity) of a non-actor target "
            "is not hosted");
    };
    // The current node lives in the target's AI controller, so this needs an actor key, the
    // perception world and a controller for that actor. Missing any of them fails, because no node
    // number could stand for "none" here.
    l.hold_4c_of = [this](std::uint64_t key) {
        Impl& i = *impl_;
        const std::uint64_t a = i.find_actor(key);
        if (a >= i.handles.size() || !i.perception_world)
            combat_play_fail(
                "mode 9: an AI target's path follower +4c without the perception world");
        NpcAiController* controller = i.perception_world->controllers(a);
        if (controller == nullptr) combat_play_fail("mode 9: an AI target without its controller");
        return controller->component.path.current_node;
    };
    l.node_14_of = [this](std::uint64_t key) {
        Impl& i = *impl_;
        const std::uint64_t a = i.find_actor(key);
        if (a >= i.handles.size())
            combat_play_fail("mode 8: 00133ed0 of an object that is not an actor is not hosted");
        return i.world.actor(a).node_matrix(14);
    };
    l.projectile_view = [this](std::uint64_t key) -> std::optional<NpcProjectileView> {
        if (!impl_->throws) return std::nullopt;
        return impl_->throws->thrown_item(key);
    };
    return l;
}

}  // namespace tovik
