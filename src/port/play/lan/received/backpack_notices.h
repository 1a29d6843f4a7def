#pragma once
// The backpack messages and pickup notices other consoles send, as a LAN
// level takes them: once a network frame the core's backpack events are
// taken in arrival order. A backpack message reaches the combat session's
// backpacks; each crate or inventory notice (CrateInteractMsg, InventoryMsg)
// is queued as a world message at the order the core reserved for it, and
// reaches the backpack's mission scripts when its turn comes. Only the
// session host's scripts hear a notice. And the other way, the frame's own
// pickup notices go out to the session host or every client, and what this
// console keeps of them joins the level's world message queues, which reach
// its own scripts at the next world step.
//
// Game thread only.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "combat_play.h"
#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "script_value.h"
#include "lan_net_object_manager.h"

namespace tovik {
class MissionScriptHost;
}

namespace tovik::play {

// The level's world message queues (the play's, which this library sees only
// in its sources).
struct WorldMessageQueues;

// One received notice, resolved to a backpack of the combat session.
struct BackpackNotice {
    std::uint64_t backpack = 0;           // its index in the session's backpacks
    std::uint32_t backpack_key = 0;       // the backpack's network id, as sent
    std::uint32_t backpack_id = 0;        // the object id the backpack had when the notice came
    std::uint32_t who_key = 0xFFFFFFFFu;  // none
    lan::StoredTarget who;    // the Who as the core saw it arrive
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::uint32_t generic_id = 17;  // 17 crate interaction, 18 inventory
};

// What the notices reach; everything outlives the calls. Null scripts: the
// level runs none, so no notice is delivered.
struct BackpackNoticeServices {
    // What the queued notices are addressed to in the core's world message
    // queue; null: the combat session.
    const void* receiver = nullptr;
    lan::LanNetCore* core = nullptr;
    CombatPlaySession* combat = nullptr;
    MissionScriptHost* scripts = nullptr;
    const netbind::NetworkRosters* rosters = nullptr;
    const netbind::LanActorKeys* keys = nullptr;
    std::ostream* out = nullptr;
};

// The frame's backpack events, with a combat session (else nothing is
// taken). A backpack message the session refuses and a notice for a
// backpack this console does not have are dropped with their lines.
void receive_backpack_message(const BackpackNoticeServices& services, std::uint32_t frame);

// One queued notice at its turn. A notice whose backpack went or changed
// since is dropped without a line; with the scripts asked, the line ends
// ": script handler" when one ran, else ": no script handler". Raises
// "received backpack notice: 003caca0 nonempty child list is not ported"
// when no handler took it and the backpack has children.
void deliver_backpack_notice(const BackpackNoticeServices& services, const BackpackNotice& notice,
                             std::uint32_t frame);

// The Who's handle for the scripts: none for no Who, the scripts' player for
// the local player's key, else the script id of the key's actor here.
RuntimeObjectHandle notice_who_handle(const BackpackNoticeServices& services,
                                      std::uint32_t who_key);

// A LAN level's backpack notices both ways, over the level's core, combat
// session, scripts (null: none run), rosters and actors, which outlive it.
class LevelBackpackNotices {
public:
    LevelBackpackNotices(lan::LanNetCore& core, CombatPlaySession& combat,
                         MissionScriptHost* scripts, const netbind::NetworkRosters& rosters,
                         const netbind::LanActorStates& actors, std::ostream& out);
    // The notices still queued go with the record, and the frame hook it
    // installed is taken back.
    ~LevelBackpackNotices();
    LevelBackpackNotices(const LevelBackpackNotices&) = delete;
    LevelBackpackNotices& operator=(const LevelBackpackNotices&) = delete;

    // Installs the record's `send` as the combat frame's hook; the notices
    // kept here join `queues` (null: they are only sent on).
    void install(std::function<void(const CombatPlayFrame&)>& hook,
                 WorldMessageQueues* queues = nullptr);

    // Once a network frame: the received backpack events.
    void receive(std::uint32_t frame) { receive_backpack_message(services_, frame); }
    // The combat frame's own pickup notices, sent on; what this console
    // keeps for its own scripts is the frame's `kept_*`, appended to the
    // installed queues in the frame's order.
    void send(const std::vector<BackpackMenuMessage>& crates,
              const std::vector<ItemTransferMessage>& inventory);
    const std::vector<BackpackMenuMessage>& kept_crates() const { return kept_crates_; }
    const std::vector<ItemTransferMessage>& kept_inventory() const { return kept_inventory_; }

private:
    netbind::LanActorKeys keys_;
    BackpackNoticeServices services_;
    std::function<void(const CombatPlayFrame&)>* hook_ = nullptr;
    WorldMessageQueues* queues_ = nullptr;
    std::vector<BackpackMenuMessage> kept_crates_;
    std::vector<ItemTransferMessage> kept_inventory_;
};

}  // namespace tovik::play
