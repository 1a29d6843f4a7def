// Combat decided on another machine, by the co-op partner or by an NPC
// controller, applied with the machinery of local combat: received actor
// actions, weapon operations and a remote human's inventory.

#include <cstring>
#include <string>
#include <utility>

#include "combat_play_impl.h"
#include "peer_message_rejected.h"

namespace tovik {

namespace {

constexpr std::uint8_t kReceivedActionKind = 2;
constexpr std::int32_t kReceivedFire = 0x3b;
constexpr std::int32_t kReceivedReload = 0x3c;
constexpr std::uint32_t kSkipRemoveBit = 1u << 27;

// The parameter kinds accepted for the aim opcodes 0x39 and 0x3d; other opcodes have narrower
// rules in decode_received_action.
bool parameter_kind(std::uint8_t kind) {
    return kind == 1 || kind == 4 || kind == 5 || kind == 11;
}

// Restores the session's sink when the received action ends, thrown or not.
class SinkSwap {
public:
    // Puts the new sink in the slot and keeps the old one in a single step. The slot is held by
    // reference and so must outlive this object.
    SinkSwap(std::function<void(std::uint64_t, const NpcAiSend&)>& slot,
             std::function<void(std::uint64_t, const NpcAiSend&)> sink)
        : slot_(slot), kept_(std::exchange(slot, std::move(sink))) {}
    ~SinkSwap() { slot_ = std::move(kept_); }
    // A copy would put the kept sink back a second time, after it had been moved away.
    SinkSwap(const SinkSwap&) = delete;
    SinkSwap& operator=(const SinkSwap&) = delete;

private:
    std::function<void(std::uint64_t, const NpcAiSend&)>& slot_;
    std::function<void(std::uint64_t, const NpcAiSend&)> kept_;
};

}  // namespace

// Translates a network message into a combat action without changing the session, so a failure
// here leaves nothing half applied. Messages of the wrong form go to combat_play_fail, while an
// aim at an object unknown here is thrown as a rejected peer message, which a caller can tell
// apart.
CombatActorAction CombatPlaySession::Impl::decode_received_action(std::uint64_t actor,
                                                                  const NpcAiSend& m) const {
    if (actor >= world.size()) combat_play_fail("a received actor action for an absent human");
    if (m.kind != kReceivedActionKind || m.immediate != 0)
        combat_play_fail("a received actor action with the wrong message kind or transport");
    const std::int32_t c = m.action;
    const std::uint8_t k = m.action_arg;
    CombatActorAction action;
    action.actor = actor;
    // -1 means that nothing is named. Fields the message does not fill below keep that value.
    action.fire.target_id = -1;
    action.fire.target_node = -1;
    action.aim.second = -1;
    action.aim.node = -1;
    // Opcode and parameter kind must fit together: 0x3a is an aim with kind 0, but with kind 5 it
    // falls through to the failure at the end.
    const bool aim = ((c == 0x39 || c == 0x3d) && parameter_kind(k)) ||
                     ((c == 0x3a || c == 0x3f) && k == 0) || (c == 0x3e && k == 5);
    if (c == kReceivedFire && k == 11) {
        action.kind = CombatActorAction::kAiFire;
        action.fire.target_id = m.notice_a;
        action.fire.target_node = m.notice_b;
        // Byte 0 holds the flag as 0 or 1, and the raw bytes of the point follow from byte 1.
        // memcpy is used because that offset is not aligned for the point's own type.
        action.fire.passed_through[0] = m.notice_flag != 0 ? 1 : 0;
        std::memcpy(action.fire.passed_through.data() + 1, m.action_point.data(),
                    sizeof m.action_point);
    } else if (c == kReceivedReload && k == 0) {
        action.kind = CombatActorAction::kReload;
    } else if (aim) {
        action.kind = CombatActorAction::kAim;
        action.aim.opcode = static_cast<std::uint8_t>(c);
        action.aim.kind = k;
        // A received action carries its object in the integer parameter:
        // the other console's character action has it in the message's
        // first word, the owner's head look puts it there too. (The local
        // AI's own sends name it in the first notice argument instead,
        // which the combat link reads.)
        action.aim.first = m.notice_value;
        action.aim.point = m.action_point;
        // Only kind 11 brings a second object and a node; for the others both stay at -1.
        if (k == 11) {
            action.aim.second = m.notice_a;
            action.aim.node = m.notice_b;
        }
        // An object this console does not know is the sender's fault: the
        // aim would fall on nothing (or drop the aim object it has).
        if (k == 5 && handle_of_object_id(action.aim.first) == 0)
            throw lan::PeerMessageRejected("Combat play: a received aim action " + std::to_string(c) +
                                           " names object " + std::to_string(action.aim.first) +
                                           ", which is no object here; dropped");
    } else {
        combat_play_fail("a received actor action or parameter kind that combat does not host");
    }
    return action;
}

// Runs a received action at once, with the sends it causes going to the given sink. The inventory
// views are read before and written after, so the action works on current inventories and its
// changes get back to the actors.
void CombatPlaySession::receive_actor_action(
    std::uint64_t actor, const NpcAiSend& message,
    const std::function<void(std::uint64_t, const NpcAiSend&)>& sink) {
    Impl& s = *impl_;
    // Must be a named object: a temporary would put the old sink back before the action ran.
    const SinkSwap swap(s.action_sink, sink);
    const CombatActorAction action = s.decode_received_action(actor, message);
    s.combat_actors->read_inventory_views(*s.combat_world);
    // Marks where this action's events start, so that the aim penalty update does not begin at
    // events the frame already had.
    const std::size_t first = s.frame.events.size();
    run_actor_action(action);
    s.aim_penalty_update(first);
    s.combat_actors->write_inventory_views(*s.combat_world);
}

void CombatPlaySession::queue_remote_actor_action(std::uint64_t actor, const NpcAiSend& message) {
    // Decoded on arrival, so a bad message throws here and never enters the queue. The sink is not
    // swapped on this path.
    impl_->actions.push_back(impl_->decode_received_action(actor, message));
}

// Counts a kill reported by another machine as if the notice had come up locally, plays the
// friendly-kill line where one results, and returns the events. A victim index outside the world
// raises an exception.
std::vector<NpcDeathNoticeEvent> CombatPlaySession::apply_remote_kill_statistics(
    std::uint64_t victim, std::uint8_t first, std::uint8_t second) {
    Impl& s = *impl_;
    if (victim >= s.world.size())
        combat_play_fail("cNetUpdateStatsMsg names an actor outside the world");
    ActorDeathNotice notice;
    notice.key = s.handles.at(s.config.player);
    // The two bytes enter the notice in reverse order: first 1 and second 4 are stored as 4, 1.
    notice.bytes = {second, first};
    NpcDeathNoticeHost host;
    host.actor = s.handles.at(victim);
    host.kind_4_counts = s.throws && s.throws->stun_entry(victim).lethal ? 1 : 0;
    host.killer = [&s](std::uint64_t handle) -> std::optional<NpcKillerView> {
        const std::uint64_t a = s.find_actor(handle);
        // A handle that is no actor of the session gives an empty view, not a failure.
        if (a >= s.handles.size()) return std::nullopt;
        return NpcKillerView{static_cast<std::uint8_t>(s.player_driven(a) ? 1 : 0),
                             s.world.actor(a).controlled()};
    };
    const std::uint64_t victim_handle = *host.actor;
    host.killer_hostile = [this, victim_handle](std::uint64_t handle) {
        return enemy(handle, victim_handle);
    };
    host.statistics = s.config.agent_statistics ? &*s.config.agent_statistics : nullptr;
    std::vector<NpcDeathNoticeEvent> events;
    count_npc_kill(notice, host, events);
    for (const NpcDeathNoticeEvent& event : events) {
        // Only events of kind 3 ask for the friendly-kill line. The killer is checked before the
        // callback, so an unknown killer raises an exception even when no line is hosted.
        if (event.kind != 3) continue;
        const std::uint64_t killer = s.find_actor(event.object);
        if (killer >= s.handles.size())
            combat_play_fail(
                "cNetUpdateStatsMsg's friendly-kill voice killer is outside the actor world");
        if (s.config.friendly_kill_line)
            s.config.friendly_kill_line(killer, static_cast<std::int32_t>(event.value));
    }
    return events;
}

// Applies one weapon message to an actor's inventory and returns a line of text saying what
// happened. The inventory view is read first and written back last; the early returns in between
// have changed nothing, so they can leave out the write.
std::string CombatPlaySession::apply_remote_weapon_operation(std::uint64_t actor,
                                                             std::uint8_t operation,
                                                             std::uint8_t slot,
                                                             std::int32_t value) {
    Impl& s = *impl_;
    s.combat_actors->read_inventory_view(actor, *s.combat_world);
    std::optional<bool> answered;
    if (actor != s.config.player && s.config.increased_ammo_of)
        answered = s.config.increased_ammo_of(actor);
    // The local player's ammo perk comes from the configuration, another actor's from the
    // callback. No answer counts as no perk, and it also leaves host.player at 0.
    const bool perk = actor == s.config.player ? s.config.increased_ammo_unlock.value_or(false)
                                               : answered.value_or(false);
    WeaponInventoryHost host = s.combat_world->inventory_host(actor, perk, false);
    host.player = answered ? 1 : 0;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops{s.inventory(actor), s.database, host, events};
    // Operations 0, 1, 3 and 4 use the slot as an index into 8 slots, so 8 and above is refused.
    // Operation 5 is exempt because its slot carries a weapon record number, and 2 because it does
    // nothing.
    if (operation <= 4 && operation != 2 && slot >= 8)
        combat_play_fail("001b3b60: a cNetWeaponMsg slot " + std::to_string(slot) +
                         " past the slot array");
    const std::string at = " slot " + std::to_string(slot);
    std::string answer;
    switch (operation) {
        case 0:
            if ((s.world.actor(actor).status_record().status_word_1() & kSkipRemoveBit) != 0)
                return "RemoveWeapon skipped (+3210 bit 27)";
            // The sender's slot may hold what this figure never took: an
            // empty slot has no weapon to give back.
            if (ops.inventory.slots[slot].weapon_id < 0) return "RemoveWeapon" + at + ": already empty";
            WeaponInventory::clear_slot(ops, slot, value != 0);
            answer = "RemoveWeapon" + at;
            break;
        case 1:
            answer = "RemoveAmmo" + at + ": " +
                     std::to_string(WeaponInventory::take_reserve_ammo(ops, slot, value, true));
            break;
        case 3:
            WeaponInventory::set_loaded_ammo(ops, slot, value);
            answer = "PickupClip" + at;
            break;
        case 4:
            WeaponInventory::add_reserve_ammo(ops, slot, value, false);
            WeaponInventory::split_dual_ammo(ops);
            answer = "PickupAmmo" + at;
            break;
        case 5:
            // The item is another console's weapon record: one past this
            // console's table has no weapon to add.
            if (slot >= s.database.records.size()) return "Add item " + std::to_string(slot) + ": no such weapon here";
            // The low two bits of the value become two separate flags: 3 sets both, 2 only the
            // second.
            WeaponInventory::add_weapon(ops, slot, (value & 1) != 0, (value & 2) != 0);
            answer = "Add item " + std::to_string(slot);
            break;
        default:
            // The operation is shown as a signed byte, so 255 reads as -1.
            return "operation " + std::to_string(static_cast<std::int8_t>(operation)) + ": nothing";
    }
    // The events gathered by the operation tell which weapon models are needed; they are handled
    // before the view is written back.
    s.combat_world->require_weapon_models(events);
    s.combat_actors->write_inventory_view(actor, *s.combat_world);
    return answer;
}

void CombatPlaySession::give_remote_human_inventory(std::uint64_t actor,
                                                    const std::array<std::int16_t, 6>& weapons) {
    Impl& s = *impl_;
    if (actor >= s.config.inventory_flags.size() || s.world.actor(actor).ai_controller() == nullptr)
        combat_play_fail("002c6b70 inventory requires a remote human stand-in");
    // Flag and loadout are set before the reset, so that the reset runs with the new settings in
    // place.
    s.config.inventory_flags[actor] = true;
    s.config.loadouts.at(actor) = {-1, -1, 1};
    s.combat_world->reset_inventory(actor, true);
    s.unhook(actor);
    s.hook(actor);
    std::optional<bool> answered;
    if (s.config.increased_ammo_of) answered = s.config.increased_ammo_of(actor);
    WeaponInventoryHost host = s.combat_world->inventory_host(actor, answered.value_or(false), false);
    // Set to 1 whether or not the callback answered, unlike in apply_remote_weapon_operation.
    host.player = 1;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops{s.inventory(actor), s.database, host, events};
    // -1 marks an empty place. From 12, -1, 7 and three more -1, weapons 12 and 7 are added, and
    // 12 is equipped because it stands first. If the first place is empty, this method equips
    // nothing.
    for (const std::int16_t weapon : weapons)
        if (weapon != -1) WeaponInventory::add_weapon(ops, weapon, true, true);
    if (weapons[0] != -1) WeaponInventory::equip_weapon(ops, weapons[0]);
    s.combat_world->require_weapon_models(events);
    s.combat_actors->write_inventory_view(actor, *s.combat_world);
}

}  // namespace tovik
