// The core's ordered event journal, its world message queue and the take
// accessors of the generic records: every queued item carries a number of
// the process-wide message sequence, and the reserved-order mark (one past
// the highest number the core took) tells a number the core handed out from
// one it never did.

#include "lan_net_core.h"
#include "lan_net_journal_event.h"
#include "lan_net_journal_relay.h"
#include "lan_net_received.h"

#include "lan_hne.h"
#include "lan_net_receive_support.h"
#include "path_world.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovik::lan {
namespace {

// Keeps the events received from the network in one numbered order and hands them to the play
// session. Many records exist twice, as a journal event and in a typed queue, so whichever side is
// taken first removes the twin from the other. World messages share the same number sequence, and
// one queued under an earlier number must use a number already handed out. Other code here judges
// whether a queued actor target still lives and builds the journal records for body events and
// controller updates.
constexpr std::uint32_t kIgnoredVirtual = 0x003CB210;
constexpr std::uint32_t kBodyNative = 0x001B3B60;
constexpr std::uint32_t kJournalLocalPlayer = 0x01D40000;
// Expected in the second word of a live block; a different value there means the queued target is
// gone.
constexpr std::uint32_t kLiveBlockTag = 0xBEBAAFDE;
constexpr std::uint32_t kQuitNoticePending = 0x005721D8;
constexpr std::uint32_t kLobbyLost = 0x005723B8;
// The remote controller's repeat reset and its two hold states.
constexpr std::uint32_t kRepeatReset = 0x0048C0C0;
constexpr std::uint32_t kHoldPlain = 0x0048C430;
constexpr std::uint32_t kHoldUnaimed = 0x0048C428;

// Reads a flag as a one-time notice: the first call after it is set returns true and clears it,
// the next returns false.
bool test_and_clear(LevelLoadMemory& memory, std::uint32_t flag) {
    if (memory.read(flag, 1) == 0) return false;
    memory.write(flag, 1, 0);
    return true;
}

}  // namespace

// Gives the event its number and moves the reserved mark past it. An event numbered 41 sets the
// mark to 42, so a world message may afterwards be queued under 41 but not under 42.
void LanJournal::append_journal_event(RemoteHumanLifecycle event) {
    event.order = next_message_sequence();
    next_world_message_order = event.order + 1;
    event.flag = 1;
    remote_records.push_back(std::move(event));
}

void LanSystemMessages::queue_world_message(const void* receiver, std::function<void()>& action,
                                     std::optional<std::uint64_t> order) {
    // The caller's callable is spent whatever the outcome.
    std::function<void()> taken = std::exchange(action, {});
    if (!taken) throw std::invalid_argument("Empty queued world message");
    // Only numbers below the mark have been handed out. A higher one could later be given to
    // another item, and the two would share a place in the order.
    if (order && *order >= core_.journal().next_world_message_order)
        throw std::invalid_argument("Unreserved world message order");
    // A message without a number takes the next one and moves the mark; one that brings its number
    // leaves the mark alone. Messages are appended as they arrive, so a reused number can stand
    // behind a higher one in the queue.
    if (!order) {
        order = next_message_sequence();
        core_.journal().next_world_message_order = *order + 1;
    }
    world_messages.push_back(QueuedWorldMessage{receiver, *order, std::move(taken)});
}

// Used by the typed takes to drop the journal twins of what they hand over. The remaining events
// keep their order.
void LanJournal::erase_journal_kind(std::uint32_t kind) {
    std::erase_if(remote_records, [kind](const RemoteHumanLifecycle& e) { return e.kind == kind; });
}

bool LanNetSession::take_quit_notice_pending() { return test_and_clear(core_.memory, kQuitNoticePending); }

bool LanNetSession::take_lobby_lost() { return test_and_clear(core_.memory, kLobbyLost); }

// Resolves a target through its virtual table. Nothing comes back for a zero receiver or the
// ignored handler; a handler other than the body native throws, since it has no hosted counterpart
// to run.
std::optional<std::uint32_t> LanObjectManager::queued_body_native_target(const QueuedActorTarget& target) {
    if (target.receiver == 0) return std::nullopt;
    // Two reads: the receiver's first word is its table, and the handler is the table's entry at
    // +0x0C.
    const std::uint32_t handler = core_.memory.read(core_.memory.read(target.receiver, 4) + 0x0C, 4);
    if (handler == kIgnoredVirtual) return std::nullopt;
    if (handler != kBodyNative)
        LanNetCore::throw_unhosted(handler, "queued actor native virtual outside its hosted receiver");
    return core_.memory.read(target.receiver + 0x0C, 4);
}

bool LanObjectManager::queued_target_alive(const QueuedActorTarget& target) {
    if (target.receiver == 0) return false;
    // The local player's block is judged by whether a human is bound to it, not by the tag.
    if (target.receiver == kJournalLocalPlayer) return core_.humans().local_human_bound;
    return core_.memory.read(target.receiver + 4, 4) == kLiveBlockTag;
}

// Calls the routine at +0x14 of the receiver's table with the receiver as its one argument. The
// flag returned is true when the routine answers with an address other than the receiver. There is
// no zero check, so the caller must pass a real receiver.
QueuedClassCall LanObjectManager::queued_target_class_call(const QueuedActorTarget& target) {
    const std::uint32_t routine = core_.memory.read(core_.memory.read(target.receiver, 4) + 0x14, 4);
    const std::uint32_t receiver[] = {target.receiver};
    const std::uint32_t result = core_.call(core_.memory, routine, receiver);
    return {core_.memory.read(target.receiver + 0x0C, 4), result != target.receiver};
}

// Hands over the whole journal in order and clears the typed records that its events already
// cover, so that the typed takes do not deliver them again.
std::vector<RemoteHumanLifecycle> LanJournal::take_remote_human_lifecycle() {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN remote human lifecycle access during background load pump");
    // Emptied before the callback runs, so an event appended from inside the callback lands in the
    // new journal and not in the list being walked.
    std::vector<RemoteHumanLifecycle> journal = std::exchange(remote_records, {});
    if (journal_taken)
        for (const RemoteHumanLifecycle& event : journal) journal_taken(event);
    // Records that always have their event go whole.
    core_.humans().remote_human_lifecycles.clear();
    core_.generic_messages().generic_queues().received_goggles.clear();
    core_.generic_messages().generic_queues().received_human_flags.clear();
    core_.generic_messages().generic_queues().received_star_throws.clear();
    core_.generic_messages().generic_queues().received_melee_attacks.clear();
    core_.generic_messages().generic_queues().received_force_holsters.clear();
    core_.generic_messages().generic_queues().received_shocks.clear();
    core_.generic_messages().generic_queues().received_max_active_npc_counts.clear();
    core_.generic_messages().generic_queues().received_timer_expirations.clear();
    core_.generic_messages().generic_queues().received_tasers.clear();
    core_.generic_messages().generic_queues().received_grenades.clear();
    core_.generic_messages().generic_queues().received_super_jumps.clear();
    // Effects that belong to no remote human have no event in the journal and stay for their own
    // take.
    std::erase_if(core_.generic_messages().generic_queues().received_spec_fx, [](const RemoteSpecFx& r) { return r.remote_human; });
    core_.generic_messages().generic_queues().received_inventories.clear();
    core_.generic_messages().generic_queues().received_body_tosses.clear();
    core_.system_messages().locomotion_records.clear();
    core_.system_messages().death_actions.clear();
    core_.level_network().erase_journaled_records();
    // These three queues mix journaled records with others. Only the journaled ones go; the rest
    // would be lost if the queues were cleared whole.
    std::erase_if(core_.humans().received_weapon_messages,
                  [](const RemoteWeaponMessage& r) { return r.journaled; });
    std::erase_if(captured_actor_messages,
                  [](const CapturedActorMessage& r) { return r.journaled; });
    std::erase_if(remote_human_body_events,
                  [](const RemoteHumanBodyEvent& r) { return r.journaled; });
    return journal;
}

// Taking the actions this way removes their events, kind 16, from the journal.
std::vector<CapturedActorMessage> LanJournal::take_remote_human_actions() {
    erase_journal_kind(16);
    return std::exchange(captured_actor_messages, {});
}

// Serves a console routine with four arguments: the acting object, the target block, the weapon
// and the aim value. The event always enters the typed queue, while its journal copy depends on
// the object having a registered token.
std::uint32_t LanJournal::record_body_event(LevelLoadMemory& m, std::span<const std::uint32_t> args) {
    const std::uint32_t object = arg(args, 0);
    const std::uint32_t target = arg(args, 1);
    RemoteHumanBodyEvent event;
    event.object_word = m.read(object + 0x4C, 4);
    event.key = core_.object_manager().key_of_object(event.object_word);
    // Key 0 means the object is not known, so no lookup is made and the token stays 0.
    event.token = event.key != 0 ? core_.object_manager().registered_npc_object(event.key) : 0;
    event.target_object = target != 0 ? core_.object_manager().key_of_block(target) : 0;
    event.weapon = static_cast<std::int32_t>(arg(args, 2));
    event.aim_value = static_cast<std::int32_t>(arg(args, 3));
    journal_if_relayed(core_, event, event.token != 0, 17, &RemoteHumanLifecycle::body_event);
    remote_human_body_events.push_back(event);
    return 0;
}

// Captures a controller's target and weapon state as a journal event of kind 18. Nothing is
// recorded unless the key is listed with a block and has a registered object, and in those early
// returns the relay flag keeps its value.
void LanJournal::queue_npc_state_record(std::uint32_t controller) {
    const std::uint32_t key = core_.object_manager().key_of_object(core_.memory.read(controller + 0x4C, 4));
    if (std::none_of(core_.object_manager().key_map.begin(), core_.object_manager().key_map.end(),
                     [key](const auto& pair) { return pair.first == key && pair.second != 0; }))
        return;
    const std::uint64_t token = core_.object_manager().registered_npc_object(key);
    if (token == 0) return;
    // Both words are addresses and either may be zero. The matching part of the update then keeps
    // its defaults, so has_target or act stays unset.
    const std::uint32_t state = core_.memory.read(controller + 0x44, 4);
    const std::uint32_t weapon = core_.memory.read(controller + 0x48, 4);
    RemoteControllerUpdate update;
    update.token = token;
    update.key = key;
    if (state != 0) {
        update.has_target = true;
        update.vector = core_.memory.read(state, 1) != 0;
        update.target_object = core_.memory.read(state + 8, 4);
        // The byte is widened with its sign: 0x05 stays 5, while 0xFF becomes 0xFFFFFFFF, that is
        // -1.
        update.value = static_cast<std::uint32_t>(
            static_cast<std::int32_t>(static_cast<std::int8_t>(core_.memory.read(state + 12, 1))));
        // Packs four 32-bit words into two 64-bit ones, low word first: +16 and +20 in the first,
        // +24 and the bits of 1.0f (0x3F800000) in the second.
        update.point = {std::uint64_t{core_.memory.read(state + 20, 4)} << 32 | core_.memory.read(state + 16, 4),
                        std::uint64_t{std::bit_cast<std::uint32_t>(1.0f)} << 32 |
                            core_.memory.read(state + 24, 4)};
    }
    if (weapon != 0) {
        update.act = true;
        update.aimed = core_.memory.read(weapon + 5, 1) != 0;
        // The repeat the console routine sends next, counted as it counts.
        const std::uint32_t count =
            core_.memory.read(kRepeatReset, 1) != 0 ? 0 : core_.memory.read(weapon + 2, 2);
        // Fires only with a target and while the count is below the weapon's limit. With a limit
        // of 3, a count of 2 fires and 3 does not; a set reset byte makes the count 0, so any
        // limit above 0 fires.
        update.fire = state != 0 && count < core_.memory.read(weapon, 2);
    }
    update.hold_plain = static_cast<std::uint8_t>(core_.memory.read(kHoldPlain, 1));
    update.hold_unaimed = static_cast<std::uint8_t>(core_.memory.read(kHoldUnaimed, 1));
    RemoteHumanLifecycle event;
    event.kind = 18;
    event.controller_update = update;
    append_journal_event(std::move(event));
    // Set only once the event is in the journal, which now carries this state.
    relay_suppressed = true;
}

// Removes the kind 17 events along with the records, including the journaled ones, so the caller
// gets each body event here and not again from the journal.
std::vector<RemoteHumanBodyEvent> LanJournal::take_remote_human_body_events() {
    erase_journal_kind(17);
    return std::exchange(remote_human_body_events, {});
}

std::vector<ReceivedHealth> LanHumans::take_received_health_messages() {
    return std::exchange(received_health, {});
}

// Counts the kind 0 events still waiting in the journal; other kinds are not included.
std::size_t LanJournal::remote_human_record_count() const {
    return static_cast<std::size_t>(std::count_if(
        remote_records.begin(), remote_records.end(),
        [](const RemoteHumanLifecycle& e) { return e.kind == 0; }));
}

// Applies the messages to the replicas in arrival order before returning them, so the caller sees
// console memory already changed. This also empties the queue that holds back inventory snapshots.
std::vector<RemoteWeaponMessage> LanHumans::take_received_weapon_messages() {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN cNetWeaponMsg access during the background load pump");
    // The queue is emptied first and the local list walked, so nothing that happens during an
    // apply can disturb the loop.
    std::vector<RemoteWeaponMessage> taken = std::exchange(received_weapon_messages, {});
    for (const RemoteWeaponMessage& message : taken) apply_weapon_message(message);
    core_.journal().erase_journal_kind(20);
    return taken;
}

// Hands over just the effects without a remote human. Those left behind are dropped from the queue
// when the journal is taken.
std::vector<RemoteSpecFx> LanGenericMessages::take_received_spec_fx() {
    if (core_.load_pump_running()) throw std::runtime_error("LAN SpecFx access during background load pump");
    // A remote human's effect is its journal event's, replayed in order
    // with the human's moves (one that waits for a move takes its pose
    // only once that move has run); the others go now.
    std::vector<RemoteSpecFx> taken;
    std::erase_if(generic_queues().received_spec_fx, [&taken](RemoteSpecFx& r) {
        if (r.remote_human) return false;
        taken.push_back(std::move(r));
        return true;
    });
    return taken;
}

// Throws whenever it is called; the test for a running load pump is the caller's.
void refuse_take_during_load_pump(const char* refusal) { throw std::runtime_error(refusal); }

// Merges two sources into one list of events and leaves both empty.
std::vector<BackpackEvent> LanGenericMessages::take_backpack_events() {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN backpack event access during background load pump");
    // The frames of the port's own backpack wire come first, then the
    // events the generic messages queued.
    std::vector<BackpackEvent> events;
    // The port's own wire may be absent, and then only the queued events are returned.
    if (core_.hne_)
        for (LanHne::BackpackFrame& frame : core_.hne_->take_backpack_frames()) {
            BackpackEvent event;
            event.kind = BackpackEvent::Kind::contents;
            event.contents = RemoteBackpack{frame.client, frame.type, frame.extra, frame.first,
                                            frame.second,
                                            {frame.content.begin(), frame.content.end()}};
            events.push_back(std::move(event));
        }
    // Moved out one by one, so the queue still holds emptied events until it is cleared. The
    // received backpacks and the stored values are dropped at the same time and do not outlive the
    // events.
    for (BackpackEvent& event : generic_queues().backpack_events) events.push_back(std::move(event));
    generic_queues().backpack_events.clear();
    generic_queues().received_backpacks.clear();
    backpack_values.clear();
    return events;
}

// Empties the tank queue through the shared helper, which is given the text to refuse with during
// a background load.
std::vector<RemoteTank> LanGenericMessages::take_received_tanks() {
    std::vector<RemoteTank> tanks =
        take_received_queue(core_, generic_queues().received_tanks, "LAN tank message access during background load pump");
    // The numbers stay for the level (the generic records' discard at its
    // end forgets them): an update a frame after its create still finds its
    // tank's number, where the tank's key names no body to match it by.
    return tanks;
}

}  // namespace tovik::lan
