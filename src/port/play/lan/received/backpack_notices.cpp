/*
 * Carries backpack traffic both ways between the LAN core and the combat session. Incoming
 * contents messages are applied at once, while script notices are queued as world messages and
 * reach the mission scripts later, so each is checked again at delivery. Outgoing, a combat frame
 * hook sends the frame's crate and inventory messages and queues the ones kept for this console.
 * The level object tags its queued messages with its own address, which lets its destructor
 * withdraw them together with the hook.
 */
#include "backpack_notices.h"

#include <ostream>
#include <stdexcept>
#include <string>

#include "lan_net_generic_records.h"
#include "lan_net_received.h"
#include "mission_script_host.h"
#include "pickup_notices.h"
#include "play_lan_bindings.h"
#include "weapon_backpack.h"
#include "world_message_queues.h"
#include "lan_net_generic_messages.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

namespace tovik::play {

namespace {

// Console address of a single byte; zero there makes this console a joiner, which runs no script
// handler for a notice.
constexpr std::uint32_t kSessionHostByte = 0x005721C0;
constexpr std::uint32_t kNoWho = 0xFFFFFFFFu;

// Applied twice to a notice's backpack, on receipt and again at delivery, because the record can
// be destroyed or deleted in between.
bool backpack_is_live(const CombatBackpack& record) {
    return record.address != 0 && record.active != 0 && record.destroyed == 0 &&
           record.deleted == 0;
}

// The live backpack whose network id a notice names; none when this console
// has no such backpack.
std::optional<std::uint64_t> backpack_of_network_id(const CombatPlaySession& combat,
                                                    std::uint32_t key) {
    const std::vector<CombatBackpack>& backpacks = combat.backpacks();
    // The first live match wins. An index is returned instead of a pointer because the notice
    // outlives this call and the vector may change before delivery.
    for (std::uint64_t n = 0; n < backpacks.size(); ++n)
        if (backpack_is_live(backpacks[n]) &&
            backpack_field_u32(backpacks[n].object, backpack_field::kNetworkId) == key)
            return n;
    return std::nullopt;
}

void notice_line(std::ostream& out, const BackpackNotice& notice, std::uint32_t frame) {
    out << "LAN generic" << notice.generic_id << " received backpack 0x"
        << lan::hex8_text(notice.backpack_key) << " Who 0x" << lan::hex8_text(notice.who_key)
        << " a " << notice.a << " b " << notice.b << " at frame " << frame;
}

// The script id of an actor of this console, as the scripts name it.
std::uint32_t script_id_of_actor(const netbind::NetworkRosters& rosters, std::uint64_t actor,
                                 std::uint32_t key) {
    // The lookups run from the most specific: a generator's NPC answers with its script id, then
    // an unretired remote human with its slot key, then a roster figure with its own key. An actor
    // found in none of them keeps the key the notice came with.
    if (const auto spawned = rosters.spawned_npcs().find(static_cast<std::uint32_t>(actor));
        spawned != rosters.spawned_npcs().end())
        return spawned->second.npc_id;
    for (const netbind::LanRemote& slot : rosters.lan_remotes)
        if (!slot.retired && slot.figure != nullptr && slot.figure->actor == actor) return slot.key;
    for (const netbind::NpcFigure& figure : rosters.npc_figures())
        if (figure.actor == actor) return figure.key;
    return key;
}

void take_backpack_message(const BackpackNoticeServices& s,
                           const lan::RemoteBackpack& message, std::uint32_t frame) {
    std::ostream& out = *s.out;
    // The line is left open here and finished below with either the refusal's reason or
    // \"applied\", so nothing else should print to this stream in between.
    out << "LAN (132fx5): cNetBackpackMsg type " << static_cast<int>(message.type) << " owner "
        << static_cast<int>(message.second) << " backpack 0x" << lan::hex8_text(message.word)
        << " target 0x" << lan::hex8_text(message.target_key) << " (" << message.contents.size()
        << " bytes) from client " << message.client << " at frame " << frame;
    // The message is the sender's: one the session refuses is its fault and
    // goes alone, the frame plays on.
    try {
        // Only std::runtime_error counts as the sender's fault; any other exception type, such as
        // std::logic_error, still leaves the frame.
        s.combat->receive_backpack(message.type, message.second, message.word, message.target_key,
                                   message.contents);
    } catch (const std::runtime_error& error) {
        out << ": " << error.what() << ": dropped\n";
        return;
    }
    out << ": applied\n";
}

void queue_backpack_notice(const BackpackNoticeServices& s,
                           const lan::RemoteBackpackScriptNotice& r,
                           std::uint32_t frame) {
    BackpackNotice notice;
    notice.backpack_key = r.head.target_key;
    notice.who_key = static_cast<std::uint32_t>(r.actor_key);
    // The token and stamp that came with the key are kept so that delivery can ask the object
    // manager whether the same target is still current.
    notice.who = {notice.who_key, r.lookups.actor_token, 0, r.lookups.actor_stamp};
    notice.a = static_cast<std::int32_t>(r.first);
    notice.b = static_cast<std::int32_t>(r.second);
    notice.generic_id = r.inner_id;
    const std::optional<std::uint64_t> backpack =
        backpack_of_network_id(*s.combat, notice.backpack_key);
    if (!backpack) {
        notice_line(*s.out, notice, frame);
        *s.out << ": no backpack of that network id here: dropped\n";
        return;
    }
    notice.backpack = *backpack;
    // The object id guards against a reused slot. If the notice was queued for index 3 with id 40
    // and index 3 holds id 41 at delivery, the notice is dropped.
    notice.backpack_id =
        backpack_field_u32(s.combat->backpacks()[*backpack].object, backpack_field::kObjectId);
    // The services are copied into the action since the caller's struct may be gone when it runs;
    // the objects its pointers name must still exist then.
    std::function<void()> action = [services = s, notice, frame] {
        deliver_backpack_notice(services, notice, frame);
    };
    // The receiver is the tag by which queued messages are withdrawn. Without a level object the
    // combat session stands in, and the level object's destructor does not remove those.
    s.core->system_messages().queue_world_message(s.receiver != nullptr ? s.receiver : s.combat, action, r.order);
}

}  // namespace

// Without a combat session this returns before taking the events, so they stay in the core. The
// core and stream are likewise checked first, so a wiring error loses none of them.
void receive_backpack_message(const BackpackNoticeServices& services, std::uint32_t frame) {
    if (services.combat == nullptr) return;
    lan::LanNetCore& core = binding_core(services.core, "receive_backpack_message");
    binding_out(services.out, "receive_backpack_message");
    for (const lan::BackpackEvent& event : core.generic_messages().take_backpack_events()) {
        if (event.kind == lan::BackpackEvent::Kind::contents)
            take_backpack_message(services, event.contents, frame);
        else
            queue_backpack_notice(services, event.notice, frame);
    }
}

void deliver_backpack_notice(const BackpackNoticeServices& services, const BackpackNotice& notice,
                             std::uint32_t frame) {
    if (services.combat == nullptr || services.scripts == nullptr) return;
    std::ostream& out = binding_out(services.out, "deliver_backpack_notice");
    const std::vector<CombatBackpack>& backpacks = services.combat->backpacks();
    // An id of zero is refused outright, as it could otherwise match a record whose id field is
    // also zero.
    if (notice.backpack >= backpacks.size() || notice.backpack_id == 0) return;
    const CombatBackpack& backpack = backpacks[notice.backpack];
    if (!backpack_is_live(backpack) ||
        backpack_field_u32(backpack.object, backpack_field::kObjectId) != notice.backpack_id)
        return;
    // With no core there is no session to have joined, so the scripts run as they do on the host.
    const bool joiner =
        services.core != nullptr && services.core->memory.read(kSessionHostByte, 1) == 0;
    bool handled = false;
    if (!joiner) {
        MissionScriptHost& scripts = *services.scripts;
        RuntimeObjectHandle who;
        // If the target is no longer current, the handler is still called, but with a
        // default-constructed handle for who.
        if (services.core != nullptr && services.core->object_manager().target_is_current(notice.who, 0))
            who = notice_who_handle(services, notice.who_key);
        // Only the crate interact id takes the first path; a notice with any other id is delivered
        // as an inventory notice.
        handled =
            notice.generic_id == lan::generic_inner_id(lan::GenericKindId::crate_interact_notice)
                ? scripts.deliver_received_crate_interact(notice.backpack_id, notice.a, notice.b,
                                                          who)
                : scripts.deliver_received_inventory(notice.backpack_id, notice.a, notice.b, who);
    }
    // Without a handler the console walks the backpack's children, which
    // the port does not: an empty list (its +0x28 word back at its own +0x24)
    // has none to walk.
    if (!handled && backpack_field_u32(backpack.object, 0x28) != backpack.address + 0x24)
        throw std::runtime_error(
            "received backpack notice: 003caca0 nonempty child list is not ported");
    notice_line(out, notice, frame);
    out << (handled ? ": script handler\n" : ": no script handler\n");
}

RuntimeObjectHandle notice_who_handle(const BackpackNoticeServices& services,
                                      std::uint32_t who_key) {
    if (services.scripts == nullptr)
        throw std::logic_error("notice_who_handle without the mission scripts");
    MissionScriptHost& scripts = *services.scripts;
    // The all-ones key means nobody, and gives the scripts' handle for no actor instead of being
    // looked up as an id.
    if (who_key == kNoWho) return scripts.projected_actor_handle(std::nullopt);
    std::uint32_t id = who_key;
    // The local player is matched first because the scripts know it by their own player id, not by
    // its LAN key. A key that resolves to no actor here is passed on unchanged as the id.
    if (services.core != nullptr && who_key == services.core->object_manager().local_player_key()) {
        id = scripts.objects.player_id;
    } else if (services.keys != nullptr && services.rosters != nullptr) {
        if (const std::optional<std::uint64_t> actor = services.keys->actor_of_lan_key(who_key))
            id = script_id_of_actor(*services.rosters, *actor, who_key);
    }
    return scripts.projected_actor_handle(id);
}

// The services point at keys_ and at this object itself, so the object has to stay at one address
// for as long as they are in use.
LevelBackpackNotices::LevelBackpackNotices(lan::LanNetCore& core, CombatPlaySession& combat,
                                           MissionScriptHost* scripts,
                                           const netbind::NetworkRosters& rosters,
                                           const netbind::LanActorStates& actors, std::ostream& out)
    : keys_(rosters, &core, actors) {
    services_.core = &core;
    services_.combat = &combat;
    services_.scripts = scripts;
    services_.rosters = &rosters;
    services_.keys = &keys_;
    services_.out = &out;
    services_.receiver = this;
}

LevelBackpackNotices::~LevelBackpackNotices() {
    // The hook's lambda captures this object, so it is emptied first; the hook itself must
    // therefore outlive the object. Queued messages go next, matched by receiver, leaving other
    // receivers' messages in place.
    if (hook_ != nullptr) *hook_ = {};
    std::erase_if(
        services_.core->system_messages().world_messages,
        [this](const lan::QueuedWorldMessage& m) { return m.receiver == this; });
}

void LevelBackpackNotices::install(std::function<void(const CombatPlayFrame&)>& hook,
                                   WorldMessageQueues* queues) {
    hook = [this](const CombatPlayFrame& frame) {
        send(frame.backpack_menu_messages, frame.item_transfers);
    };
    hook_ = &hook;
    queues_ = queues;
}

void LevelBackpackNotices::send(const std::vector<BackpackMenuMessage>& crates,
                                const std::vector<ItemTransferMessage>& inventory) {
    // The kept lists are emptied on each send, otherwise an earlier frame's notices would be
    // queued again.
    kept_crates_.clear();
    kept_inventory_.clear();
    PickupNotices notices{&services_.combat->backpacks(), services_.core, &keys_, &kept_crates_,
                          &kept_inventory_};
    send_pickup_notices(notices, crates, inventory);
    // Without local queues the kept notices go no further and are discarded by the next send.
    if (queues_ != nullptr) queue_pickup_notices(kept_crates_, kept_inventory_, *queues_);
}

}  // namespace tovik::play
