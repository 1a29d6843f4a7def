// Body switches and restores sent by one console reach the other's body
// request queue through the loopback of two LAN cores.

#include "body_change_pump.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "play_lan_fixture.h"

namespace body_change_pump_test {

using tovik::BodyRequest;
using tovik::play::netbind::LanRemote;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::NpcFigure;
using tovik::play_lan_test::PeerCores;
using tovik::test::error_of;

// The actor world the pump asks about. Only deletion can vary, through the gone set; every actor
// counts as traversable, and a handle is the index plus 0x100000, so actor 6 has handle 0x100006.
class Actors final : public tovik::play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t actor) const override { return gone.contains(actor); }
    bool traversable(std::uint64_t) const override { return true; }
    std::uint64_t handle(std::uint64_t actor) const override { return 0x100000 + actor; }
    std::set<std::uint64_t> gone;
};

// The receive routine handed to deliver has to match the send call: this one takes what
// send_body_native sent, the next one what send_body_native_figure sent.
constexpr std::uint32_t kBodyReceive = 0x0025DEF0;
constexpr std::uint32_t kBodyFigureReceive = 0x0025E220;
constexpr std::uint32_t kNpcKey = 0x01000007;     // a spawned NPC of the session host
constexpr std::uint32_t kSenderKey = 0x02000001;  // client 1's player

TEST(BodyChanges, ASwitchAndARestoreTravelToTheOtherConsole) {
    PeerCores cores;
    // Both words are set before anything is sent. The test below sends only the figure message and
    // sets only 0x004F80B0.
    for (const std::uint32_t word : {0x004F80A0u, 0x004F80B0u}) cores.sender.core->memory.write(word, 4, 0x22);
    NetworkRosters rosters;
    NpcFigure proxy;
    proxy.key = kSenderKey;
    proxy.actor = 6;
    rosters.add_figure(std::move(proxy));
    LanRemote slot;
    slot.client = 1;
    slot.key = kSenderKey;
    // The slot points into the rosters at the proxy added above, and both carry kSenderKey. That
    // link leads from the key in the message to actor 6.
    slot.figure = &rosters.figure(0);
    rosters.lan_remotes.push_back(slot);
    Actors actors;
    std::vector<BodyRequest> pending;
    std::vector<std::uint32_t> checked;
    std::ostringstream out;
    // The pump holds plain pointers to the core, rosters, actors, queue and stream, so these
    // locals must stay alive as long as it is used.
    tovik::play::BodyChangePump pump{cores.receiver.core.get(), &rosters, &actors, &pending,
                                     [&](std::uint32_t costume) { checked.push_back(costume); }, &out};

    tovik::play::netbind::SpawnedNpc spawned;
    spawned.key = kNpcKey;
    // This NPC has no figure in the rosters. Its key is resolved through the spawned entry alone,
    // which gives actor 3 in the second request.
    rosters.add_spawned_npc(3, spawned);
    // The receiver's key map holds an object of each key.
    for (const std::uint32_t key : {kSenderKey, kNpcKey, 0x01000099u})
        cores.receiver.library.netmap[key] = {0, 0x01D50000u + (key & 0xFFu)};
    // The sender switches its own player's body, restores the NPC's, and
    // tells a key no actor has here.
    cores.sender.core->send_body_native_figure(kSenderKey, 5, 31, true);
    cores.sender.core->send_body_native(kNpcKey, 5, true);
    cores.sender.core->send_body_native(0x01000099, 5, true);
    ASSERT_EQ(cores.sent.size(), 3u);
    cores.deliver(cores.sent[0].bytes, kBodyFigureReceive);
    cores.deliver(cores.sent[1].bytes, kBodyReceive);
    cores.deliver(cores.sent[2].bytes, kBodyReceive);
    pump_body_changes(pump, 9);
    // Three messages were delivered but two requests result: 0x01000099 is in the receiver's key
    // map yet in no roster, so it is dropped without a log line. The other two keep their delivery
    // order.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].restore, 0);
    EXPECT_EQ(pending[0].costume, 31u);
    EXPECT_EQ(pending[0].actor_key, 6u);
    EXPECT_EQ(pending[0].has_key, 1);
    EXPECT_EQ(pending[1].restore, 1);
    EXPECT_EQ(pending[1].actor_key, 3u);
    // Only the switch has its costume checked, so 31 appears once and the restore adds nothing.
    EXPECT_EQ(checked, (std::vector<std::uint32_t>{31}));
    EXPECT_EQ(out.str(), "LAN: body switch on key 0x02000001 at frame 9\n"
                         "LAN: body restore on key 0x01000007 at frame 9\n");
}

TEST(BodyChanges, ASwitchWhoseCostumeHasNoPackingRaisesAndAGoneActorIsDropped) {
    PeerCores cores;
    cores.sender.core->memory.write(0x004F80B0, 4, 0x22);
    NetworkRosters rosters;
    NpcFigure npc;
    npc.key = 0x00000101;
    npc.actor = 4;
    rosters.add_figure(std::move(npc));
    rosters.map_figure_actor(4, 0);
    Actors actors;
    std::vector<BodyRequest> pending;
    std::ostringstream out;
    // The null argument is the costume check. A switch that reaches the pump in this state raises
    // an error instead of being queued unchecked.
    tovik::play::BodyChangePump pump{cores.receiver.core.get(), &rosters, &actors, &pending, nullptr, &out};
    cores.receiver.library.netmap[0x00000101] = {0, 0x01D50100u};
    cores.sender.core->send_body_native_figure(0x00000101, 5, 31, true);
    ASSERT_EQ(cores.sent.size(), 1u);
    cores.deliver(cores.sent[0].bytes, kBodyFigureReceive);
    EXPECT_EQ(error_of([&] { pump_body_changes(pump, 1); }),
              "pump_body_changes: a body switch without the costume NPCs' packings");
    pump.check_costume = [](std::uint32_t) {
        throw std::runtime_error("001b3b60: costume NPC ID has no live GOBJ +a0 packing");
    };
    // The same bytes are delivered again before each pump call, so every call has a switch to
    // handle whatever the previous one did with its own.
    cores.deliver(cores.sent[0].bytes, kBodyFigureReceive);
    EXPECT_EQ(error_of([&] { pump_body_changes(pump, 2); }), "001b3b60: costume NPC ID has no live GOBJ +a0 packing");
    // The check's own error passes through unchanged, and the refused switch leaves neither a
    // request nor a log line.
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(out.str(), "");
    // The figure's actor gone, the same switch is dropped without a line.
    actors.gone.insert(4);
    cores.deliver(cores.sent[0].bytes, kBodyFigureReceive);
    // The costume check bound above still throws. An empty error therefore shows that the deleted
    // actor is noticed before the costume is checked.
    EXPECT_EQ(error_of([&] { pump_body_changes(pump, 3); }), "");
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(out.str(), "");
}

}  // namespace body_change_pump_test
