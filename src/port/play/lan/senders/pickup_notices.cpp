/*
 * Decides for each pickup notice whether it is sent over the LAN, kept for this console's scripts,
 * or both, from the console's role and the notice's kind. The kept notices land in two
 * caller-owned lists, which a second step copies into the world message queues. Without a LAN game
 * the installed hook runs both steps for each combat frame, with a null core so that everything is
 * kept. Order is preserved within the crate notices and within the inventory notices, but not
 * between the two.
 */
#include "pickup_notices.h"

#include <stdexcept>

#include "lan_net_core.h"
#include "lan_net_generic_records.h"
#include "lan_net_generic_senders.h"
#include "weapon_backpack.h"
#include "world_message_queues.h"
#include "lan_net_object_manager.h"

namespace tovik::play {

namespace {

// The backpack's network id, the word at +0x10 of its object; negative when
// it has none.
std::int32_t backpack_network_id(const PickupNotices& notices, std::uint64_t backpack) {
    // The notice's backpack value is an index into the session's list; one past its end throws.
    const CombatBackpack& record = notices.backpacks->at(backpack);
    // The signed cast is what makes an absent ID testable: a stored 0xFFFFFFFF reads as -1 and
    // fails the id >= 0 checks.
    return static_cast<std::int32_t>(backpack_field_u32(record.object, 0x10));
}

lan::LanNetCore& notice_core(lan::LanNetCore* core, const char* error) {
    if (core == nullptr) throw std::runtime_error(error);
    return *core;
}

}  // namespace

void send_pickup_notices(PickupNotices& notices, const std::vector<BackpackMenuMessage>& crates,
                         const std::vector<ItemTransferMessage>& inventory) {
    // The core and the keys may be null; the keys are needed only when a crate notice that names
    // an actor is sent.
    if (notices.backpacks == nullptr || notices.local_crates == nullptr || notices.local_inventory == nullptr)
        throw std::logic_error("send_pickup_notices without the backpacks and the local notice lists");
    lan::LanNetCore* core = notices.core;
    // The flags are read once, so one batch is judged by one state. Host and started are both
    // false whenever network is, which also keeps a null core from being read.
    const bool network = core != nullptr && core->memory.read(0x005721C8, 1) != 0;
    const bool host = network && core->memory.read(0x005721C0, 1) != 0;
    const bool started = network && core->memory.read(0x005721D0, 1) != 0;
    for (const BackpackMenuMessage& crate : crates) {
        // Tested before the backpack lookup, so offline notices of every kind are kept without
        // needing a network ID.
        if (!network) {
            notices.local_crates->push_back(crate);
            continue;
        }
        const std::int32_t id = backpack_network_id(notices, crate.backpack);
        bool send = false;
        bool keep = false;
        // On a joining console a kind-2 notice that comes before the start, or whose backpack has
        // no ID, is neither sent nor kept. In a LAN game, kinds other than 2 and 5 are dropped on
        // every console.
        if (crate.kind == 2) {
            send = !host && started && id >= 0;
            keep = host;
        } else if (crate.kind == 5) {
            send = started && id >= 0;
            keep = true;
        }
        if (send) {
            constexpr const char* kNoKey = "002589e0: pickup Who has no live LAN GOBJ key";
            lan::LanNetCore& target = notice_core(core, kNoKey);
            std::uint32_t who = 0;
            if (crate.actor) {
                if (notices.keys == nullptr) throw std::runtime_error(kNoKey);
                who = notices.keys->lan_key_of_actor(*crate.actor);
            } else {
                // A crate notice without an actor is sent in the local player's name.
                who = target.object_manager().local_player_key();
            }
            // Key 0 means no live object. The throw ends the whole batch: this notice is not kept,
            // and those after it are not handled.
            if (who == 0) throw std::runtime_error(kNoKey);
            tovik::lan::send_backpack_notice(target, 
                lan::generic_inner_id(lan::GenericKindId::crate_interact_notice), id, who,
                static_cast<std::uint32_t>(crate.first), static_cast<std::uint32_t>(crate.second),
                crate.kind == 2);
        }
        if (keep) notices.local_crates->push_back(crate);
    }
    for (const ItemTransferMessage& item : inventory) {
        if (!network) {
            notices.local_inventory->push_back(item);
            continue;
        }
        const std::int32_t id = backpack_network_id(notices, item.backpack);
        if (!host && started && id >= 0) {
            constexpr const char* kNoKey = "00258600: pickup Who has no live LAN GOBJ key";
            lan::LanNetCore& target = notice_core(core, kNoKey);
            // Inventory notices carry no actor here, so the sender is the local player every time.
            const std::uint32_t who = target.object_manager().local_player_key();
            if (who == 0) throw std::runtime_error(kNoKey);
            tovik::lan::send_backpack_notice(target, lan::generic_inner_id(lan::GenericKindId::inventory_notice),
                                        id, who, static_cast<std::uint32_t>(item.item),
                                        static_cast<std::uint32_t>(item.count), true);
        }
        if (host) notices.local_inventory->push_back(item);
    }
}

void queue_pickup_notices(const std::vector<BackpackMenuMessage>& crates,
                          const std::vector<ItemTransferMessage>& inventory, WorldMessageQueues& queues) {
    // The last byte tells a missing actor from actor 0: no actor gives 0 and 0, actor 0 gives 0
    // and 1.
    for (const BackpackMenuMessage& m : crates)
        queues.crates.push_back({m.backpack, m.first, m.second, m.kind, m.actor.value_or(0),
                                 static_cast<std::uint8_t>(m.actor ? 1 : 0)});
    for (const ItemTransferMessage& m : inventory) queues.inventory.push_back({m.backpack, m.item, m.count});
}

void install_local_pickup_notices(std::function<void(const CombatPlayFrame&)>& hook,
                                  const CombatPlaySession& combat, WorldMessageQueues& queues) {
    // The hook holds references, so the combat session and the queues must outlive it.
    hook = [&combat, &queues](const CombatPlayFrame& frame) {
        std::vector<BackpackMenuMessage> crates;
        std::vector<ItemTransferMessage> inventory;
        // The lists are new each frame, so no notice is queued twice.
        PickupNotices notices{&combat.backpacks(), nullptr, nullptr, &crates, &inventory};
        send_pickup_notices(notices, frame.backpack_menu_messages, frame.item_transfers);
        queue_pickup_notices(crates, inventory, queues);
    };
}

}  // namespace tovik::play
