// Pickup notices of a joining console sent to the session host through the
// loopback of two LAN cores, and what each console keeps for its own
// scripts.

#include "pickup_notices.h"

#include <gtest/gtest.h>

#include <vector>

#include "error_text.h"
#include "lan_net_received.h"
#include "play_lan_fixture.h"
#include "weapon_backpack.h"
#include "world_message_queues.h"
#include "lan_net_generic_messages.h"
#include "lan_net_object_manager.h"

namespace pickup_notices_test {

using tovik::BackpackMenuMessage;
using tovik::CombatBackpack;
using tovik::ItemTransferMessage;
using tovik::lan::LanNetCore;
using tovik::play_lan_test::PeerCores;
using tovik::test::error_of;

// Backpack 0 has network id 12, backpack 1 none (-1).
std::vector<CombatBackpack> two_backpacks() {
    std::vector<CombatBackpack> backpacks(2);
    tovik::set_backpack_field_u32(backpacks[0].object, 0x10, 12);
    // The field is unsigned, so -1 is written as 0xFFFFFFFF. The notices below name a backpack by
    // its index in this vector, 0 or 1, not by this id.
    tovik::set_backpack_field_u32(backpacks[1].object, 0x10, 0xFFFFFFFFu);
    return backpacks;
}

// Answers for the key lookup of the last test: no actor counts as deleted, and each is its own
// handle, so actors 9 and 0 are looked up under those same numbers.
class MadeUpActors final : public tovik::play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t) const override { return false; }
    bool traversable(std::uint64_t) const override { return true; }
    std::uint64_t handle(std::uint64_t actor) const override { return actor; }
};

TEST(PickupNotices, AJoinersPickupsReachTheSessionHostAndItKeepsOnlyKindFive) {
    PeerCores cores;
    const std::vector<CombatBackpack> backpacks = two_backpacks();
    std::vector<BackpackMenuMessage> crates_here;
    std::vector<ItemTransferMessage> inventory_here;
    // The notices hold pointers only, so the backpacks and both lists must outlive them. The null
    // third entry is the actor key table, which this test can omit because none of its notices
    // names an actor.
    tovik::play::PickupNotices notices{&backpacks, cores.sender.core.get(), nullptr, &crates_here, &inventory_here};
    const std::vector<BackpackMenuMessage> crates = {
        {0, 0, 3, 4, 2, std::nullopt},  // taken from the crate: to the host only
        {0, 0, 5, 6, 5, std::nullopt},  // every console, and kept
        {0, 0, 7, 8, 3, std::nullopt},  // another kind: neither
        {1, 0, 9, 9, 5, std::nullopt},  // no network id: kept, not sent
    };
    // The second entry is for backpack 1, which has no network id. On a joiner it is neither sent
    // nor kept, so it ends here.
    const std::vector<ItemTransferMessage> inventory = {{0, 0, 21, 2}, {1, 0, 22, 3}};
    send_pickup_notices(notices, crates, inventory);
    // Keeping depends on the kind and sending on the network id: crates[3] stays here although it
    // cannot be sent, while crates[0] is sent and does not stay.
    EXPECT_EQ(crates_here, (std::vector<BackpackMenuMessage>{crates[1], crates[3]}));
    EXPECT_TRUE(inventory_here.empty()) << "a joiner keeps no inventory notice";
    // The three are crates[0], crates[1] and inventory[0]. crates[2] is of a kind that is not
    // sent, and crates[3] and inventory[1] are for the backpack without an id.
    ASSERT_EQ(cores.sent.size(), 3u);
    for (const auto& sent : cores.sent) cores.deliver(sent.bytes, 0x002822F0);

    // The host has the three notices in their order, for its scripts.
    std::vector<tovik::lan::RemoteBackpackScriptNotice> received;
    for (const tovik::lan::BackpackEvent& e : cores.receiver.core->generic_messages().take_backpack_events())
        if (e.kind == tovik::lan::BackpackEvent::Kind::script_notice) received.push_back(e.notice);
    // A shorter list must end the test here, since the loop below indexes three entries.
    ASSERT_EQ(received.size(), 3u);
    // The notices name no actor, so the sender's own player key is expected in each of them.
    const std::uint32_t who = cores.sender.core->object_manager().local_player_key();
    struct Expected {
        std::uint32_t inner;
        std::uint32_t first;
        std::uint32_t second;
    };
    // Inner id 17 marks a crate notice and 18 an inventory notice. The crate notices come first,
    // each group in the order it was passed in.
    const Expected expected[] = {{17, 3, 4}, {17, 5, 6}, {18, 21, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].inner_id, expected[i].inner);
        EXPECT_EQ(received[i].head.target_key, 12u) << "the backpack's network id";
        EXPECT_EQ(static_cast<std::uint32_t>(received[i].actor_key), who);
        EXPECT_EQ(received[i].first, expected[i].first);
        EXPECT_EQ(received[i].second, expected[i].second);
    }
}

TEST(PickupNotices, TheHostKeepsItsOwnAndWithoutTheNetworkEverythingStays) {
    PeerCores cores;
    const std::vector<CombatBackpack> backpacks = two_backpacks();
    const std::vector<BackpackMenuMessage> crates = {{0, 0, 3, 4, 2, std::nullopt}, {0, 0, 7, 8, 3, std::nullopt}};
    const std::vector<ItemTransferMessage> inventory = {{0, 0, 21, 2}};
    {
        std::vector<BackpackMenuMessage> crates_here;
        std::vector<ItemTransferMessage> inventory_here;
        tovik::play::PickupNotices notices{&backpacks, cores.receiver.core.get(), nullptr, &crates_here,
                                           &inventory_here};
        send_pickup_notices(notices, crates, inventory);
        // Kind 2, which a joiner only sends on, is kept on the host. Kind 3 is dropped here as it
        // is on a joiner.
        EXPECT_EQ(crates_here, (std::vector<BackpackMenuMessage>{crates[0]}));
        EXPECT_EQ(inventory_here, inventory);
        EXPECT_TRUE(cores.sent.empty()) << "the host sends none of its own";
    }
    {
        std::vector<BackpackMenuMessage> crates_here;
        std::vector<ItemTransferMessage> inventory_here;
        // A null core means no network: nothing is filtered by kind, so the kind 3 notice dropped
        // above stays. The lists are new, so nothing from the host's block counts here.
        tovik::play::PickupNotices notices{&backpacks, nullptr, nullptr, &crates_here, &inventory_here};
        send_pickup_notices(notices, crates, inventory);
        EXPECT_EQ(crates_here, crates) << "without the network every kind stays";
        EXPECT_EQ(inventory_here, inventory);
    }
}

// What a console keeps goes to its world message queues in order: a crate
// note's flags are its kind, its actor only when the notice names one.
TEST(PickupNotices, TheKeptNoticesGoToTheWorldMessageQueuesInOrder) {
    tovik::play::WorldMessageQueues queues;
    queues.inventory.push_back({9, 9, 9});  // an earlier frame's, which stays first
    tovik::play::queue_pickup_notices({{0, 0, 5, 6, 5, std::nullopt}, {1, 0, 7, 8, 2, std::uint64_t{3}}},
                                      {{0, 0, 21, 2}, {1, 0, 22, 3}}, queues);
    // The last two numbers are the actor and whether there is one: the first note names none and
    // gets 0, 0, the second names actor 3 and gets 3, 1. The flag is what tells actor 0 from no
    // actor.
    EXPECT_EQ(queues.crates,
              (std::vector<tovik::play::CrateInteractNote>{{0, 5, 6, 5, 0, 0}, {1, 7, 8, 2, 3, 1}}));
    EXPECT_EQ(queues.inventory,
              (std::vector<tovik::play::InventoryNote>{{9, 9, 9}, {0, 21, 2}, {1, 22, 3}}));
}

TEST(PickupNotices, AWhoWithoutAKeyRaisesBeforeAnythingIsSent) {
    PeerCores cores;
    const std::vector<CombatBackpack> backpacks = two_backpacks();
    tovik::play::netbind::NetworkRosters rosters;
    MadeUpActors actors;
    // The rosters are empty, so actor 9 has no key to be found, while actor 0 still resolves as
    // the local player.
    const tovik::play::netbind::LanActorKeys keys(rosters, cores.sender.core.get(), actors);
    std::vector<BackpackMenuMessage> crates_here;
    std::vector<ItemTransferMessage> inventory_here;
    tovik::play::PickupNotices notices{&backpacks, cores.sender.core.get(), &keys, &crates_here, &inventory_here};
    // Kind 5 on backpack 0 would otherwise be sent, so the missing key alone stops it.
    EXPECT_EQ(error_of([&] { send_pickup_notices(notices, {{0, 0, 3, 4, 5, std::uint64_t{9}}}, {}); }),
              "002589e0: pickup Who has no live LAN GOBJ key");
    EXPECT_TRUE(cores.sent.empty());
    // The partner's pickup (actor 0 here is the local player) sends under
    // its key.
    send_pickup_notices(notices, {{0, 0, 3, 4, 5, std::uint64_t{0}}}, {});
    // The failed call left nothing in the list, so this one message is the second call's.
    EXPECT_EQ(cores.sent.size(), 1u);
}

}  // namespace pickup_notices_test
