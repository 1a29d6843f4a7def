// Body switches and restores sent by one console reach the other's body
// request queue through the loopback of two LAN cores.

#include "body_change_pump.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "lan_net_core.h"
#include "play_lan_fixture.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"

namespace body_change_pump_test {

using tovik::BodyRequest;
using tovik::play::netbind::LanRemote;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::NpcFigure;
using tovik::play_lan_test::PeerCores;
using tovik::test::error_of;

// Stands in for the level's actors: one counts as deleted once a test puts it in the set. Handles
// are offset from the actor number, actor 6 giving 0x100006, so a request carrying a handle in
// place of the actor would fail the tests' comparisons.
class Actors final : public tovik::play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t actor) const override { return gone.contains(actor); }
    bool traversable(std::uint64_t) const override { return true; }
    std::uint64_t handle(std::uint64_t actor) const override { return 0x100000 + actor; }
    std::set<std::uint64_t> gone;
};

// The receive routine has to match the send: messages of send_body_native go to this one, those of
// send_body_native_figure to the next.
constexpr std::uint32_t kBodyReceive = 0x0025DEF0;
constexpr std::uint32_t kBodyFigureReceive = 0x0025E220;
constexpr std::uint32_t kNpcKey = 0x01000007;     // a spawned NPC of the session host
constexpr std::uint32_t kSenderKey = 0x02000001;  // client 1's player

// The body natives' registrations on the sender.
void enable_body_sends(PeerCores& cores) {
    for (const std::uint32_t word : {0x004F80A0u, 0x004F80B0u})
        cores.sender.core->memory.write(word, 4, 0x22);
}

// The sender's human here: its slot's proxy figure, actor 6.
void add_sender_proxy(NetworkRosters& rosters) {
    // The slot points at figure 0 of the rosters, so this has to run before any other figure is
    // added; otherwise the slot would be tied to someone else's figure.
    NpcFigure proxy;
    proxy.key = kSenderKey;
    proxy.actor = 6;
    rosters.add_figure(std::move(proxy));
    LanRemote slot;
    slot.client = 1;
    slot.key = kSenderKey;
    slot.figure = &rosters.figure(0);
    rosters.lan_remotes.push_back(slot);
}

// Sends three messages from the client, delivers them to the host and pumps once. Two become
// requests in the order they arrived, and the one whose key matches no actor leaves neither a
// request nor a line.
TEST(BodyChanges, ASwitchAndARestoreTravelToTheOtherConsole) {
    PeerCores cores;
    enable_body_sends(cores);
    NetworkRosters rosters;
    add_sender_proxy(rosters);
    Actors actors;
    std::vector<BodyRequest> pending;
    std::vector<std::uint32_t> checked;
    std::ostringstream out;
    // The costume callback only notes its argument and accepts by returning normally. The list it
    // fills shows that the switch is checked and the restores are not.
    tovik::play::BodyChangePump pump{cores.receiver.core.get(),
                                     &rosters,
                                     &actors,
                                     &pending,
                                     [&](std::uint32_t costume) { checked.push_back(costume); },
                                     &out};

    tovik::play::netbind::SpawnedNpc spawned;
    spawned.key = kNpcKey;
    // The NPC is entered under actor 3, which is the number its request has to carry further down.
    rosters.add_spawned_npc(3, spawned);
    // The receiver's key map holds an object of each key.
    for (const std::uint32_t key : {kSenderKey, kNpcKey, 0x01000099u})
        cores.receiver.library.netmap[key] = {0, 0x01D50000u + (key & 0xFFu)};
    // The sender switches its own player's body, restores the NPC's, and
    // tells a key no actor has here.
    cores.sender.core->typed_receives().send_body_native_figure(kSenderKey, 5, 31, true);
    cores.sender.core->typed_receives().send_body_native(kNpcKey, 5, true);
    cores.sender.core->typed_receives().send_body_native(0x01000099, 5, true);
    ASSERT_EQ(cores.sent.size(), 3u);
    // Delivering only leaves a record waiting in the receiver's core; the pump below takes the
    // records and stamps its own frame, 9, on the lines.
    cores.deliver(cores.sent[0].bytes, kBodyFigureReceive);
    cores.deliver(cores.sent[1].bytes, kBodyReceive);
    cores.deliver(cores.sent[2].bytes, kBodyReceive);
    pump_body_changes(pump, 9);
    // Key 0x01000099 is in the key map but belongs to no roster entry, so three messages give two
    // requests.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].restore, 0);
    EXPECT_EQ(pending[0].costume, 31u);
    // The key 0x02000001 leads to client 1's slot, from there to its proxy figure, and so to actor
    // 6.
    EXPECT_EQ(pending[0].actor_key, 6u);
    EXPECT_EQ(pending[0].has_key, 1);
    EXPECT_EQ(pending[1].restore, 1);
    EXPECT_EQ(pending[1].actor_key, 3u);
    EXPECT_EQ(checked, (std::vector<std::uint32_t>{31}));
    EXPECT_EQ(out.str(),
              "LAN: body switch on key 0x02000001 at frame 9\n"
              "LAN: body restore on key 0x01000007 at frame 9\n");
}

// Covers three ways a switch fails to become a request: with no costume check set the pump raises,
// with a check that throws the switch is dropped with a line, and with a deleted actor it is
// dropped without one.
TEST(BodyChanges, ASwitchWhoseCostumeHasNoPackingIsDroppedWithItsLineAndAGoneActorSilently) {
    PeerCores cores;
    enable_body_sends(cores);
    NetworkRosters rosters;
    NpcFigure npc;
    npc.key = 0x00000101;
    npc.actor = 4;
    rosters.add_figure(std::move(npc));
    // Ties actor 4 to figure 0, the one just added; this figure has no client slot, unlike the
    // proxy of the other tests.
    rosters.map_figure_actor(4, 0);
    Actors actors;
    std::vector<BodyRequest> pending;
    std::ostringstream out;
    tovik::play::BodyChangePump pump{
        cores.receiver.core.get(), &rosters, &actors, &pending, nullptr, &out};
    cores.receiver.library.netmap[0x00000101] = {0, 0x01D50100u};
    cores.sender.core->typed_receives().send_body_native_figure(0x00000101, 5, 31, true);
    ASSERT_EQ(cores.sent.size(), 1u);
    cores.deliver(cores.sent[0].bytes, kBodyFigureReceive);
    // A missing check stops the pump with an error instead of dropping the record. The record is
    // used up all the same: the next pump prints one switch line, for the copy delivered again
    // below.
    EXPECT_EQ(error_of([&] { pump_body_changes(pump, 1); }),
              "pump_body_changes: a body switch without the costume NPCs' packings");
    // The text thrown here comes back inside the dropped switch's line, so the pump catches this
    // error and goes on to the next record.
    pump.check_costume = [](std::uint32_t) {
        throw std::runtime_error("001b3b60: costume NPC ID has no live GOBJ +a0 packing");
    };
    // The sender's costume is unknown here: that record goes with its line
    // and the restore behind it still arrives.
    cores.sender.core->typed_receives().send_body_native(0x00000101, 5, true);
    ASSERT_EQ(cores.sent.size(), 2u);
    // Recorded messages stay in the list, so the same switch can be delivered again without
    // another send.
    cores.deliver(cores.sent[0].bytes, kBodyFigureReceive);
    cores.deliver(cores.sent[1].bytes, kBodyReceive);
    EXPECT_EQ(error_of([&] { pump_body_changes(pump, 2); }), "");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].restore, 1);
    EXPECT_EQ(pending[0].actor_key, 4u);
    EXPECT_EQ(out.str(),
              "LAN: body switch on key 0x00000101 at frame 2: 001b3b60: costume NPC ID has no live "
              "GOBJ +a0 "
              "packing: dropped\n"
              "LAN: body restore on key 0x00000101 at frame 2\n");
    pending.clear();
    out.str("");
    // The figure's actor gone, the same switch is dropped without a line.
    actors.gone.insert(4);
    // The costume check still throws at this point, so the empty output shows that a deleted actor
    // settles the matter before a costume failure could be reported.
    cores.deliver(cores.sent[0].bytes, kBodyFigureReceive);
    EXPECT_EQ(error_of([&] { pump_body_changes(pump, 3); }), "");
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(out.str(), "");
}

// A LAN level's record over two cores: the frame's pump queues what the
// other console announced, the after-step run hands the requests to the
// level's look session in order, and a level without one says so and
// empties the queue.
TEST(BodyChanges, TheLevelRunsTheReceivedRequestsAfterTheStep) {
    PeerCores cores;
    enable_body_sends(cores);
    NetworkRosters rosters;
    add_sender_proxy(rosters);
    cores.receiver.library.netmap[kSenderKey] = {0, 0x01D50001u};
    // The receiver's own player key. A restore for it is queued without an actor, and the has_key
    // field tells it apart from a request for a numbered actor.
    const std::uint32_t local = cores.receiver.core->object_manager().local_player_key();
    cores.receiver.library.netmap[local] = {0, 0x01D40000u};
    Actors actors;
    std::ostringstream out;
    tovik::play::LevelBodyChanges bodies(*cores.receiver.core, rosters, actors, out);

    // Each case names whether the two hooks are set and gives the whole text expected from one
    // pump and one run together.
    struct Case {
        const char* name;
        bool look;
        std::string lines;
    };
    const Case cases[] = {
        {"without a look session", false,
         "LAN: body switch on key 0x02000001 at frame 4: 001b3b60: costume NPC 31 has no live GOBJ "
         "+a0 packing: "
         "dropped\n"
         "LAN: body restore on key 0x02000001 at frame 4\n"
         "LAN: body restore on key " +
             ("0x" + tovik::lan::hex8_text(local)) +
             " at frame 4\n"
             "LAN: body restore of actor 6 at frame 4: the level has no look session (0038c920), "
             "the body stays as "
             "drawn\n"
             "LAN: body restore of the local player at frame 4: the level has no look session "
             "(0038c920), the body "
             "stays as drawn\n"},
        {"with a look session", true,
         "LAN: body switch on key 0x02000001 at frame 4\n"
         "LAN: body restore on key 0x02000001 at frame 4\n"
         "LAN: body restore on key " +
             ("0x" + tovik::lan::hex8_text(local)) + " at frame 4\n"},
    };
    // Both cases share one LevelBodyChanges, so the hooks are emptied first and set again only for
    // the case with a look session.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BodyRequest> ran;
        std::vector<std::uint32_t> costumes;
        bodies.check_costume = {};
        bodies.run_requests = {};
        if (c.look) {
            // This check returns a value where the bare pump's callback returns nothing; the test
            // asserts only the costume it was asked about.
            bodies.check_costume = [&](std::uint32_t costume) {
                costumes.push_back(costume);
                return 0x77u;
            };
            // Copies the requests and leaves the vector alone, so the empty queue checked after
            // the run is the work of run itself.
            bodies.run_requests = [&](std::vector<BodyRequest>& requests) {
                ran.insert(ran.end(), requests.begin(), requests.end());
            };
        }
        out.str("");
        // Clearing the recorded sends keeps indexes 0 to 2 pointing at this case's messages.
        cores.sent.clear();
        cores.sender.core->typed_receives().send_body_native_figure(kSenderKey, 5, 31, true);
        cores.sender.core->typed_receives().send_body_native(kSenderKey, 5, true);
        cores.sender.core->typed_receives().send_body_native(local, 5, true);
        ASSERT_EQ(cores.sent.size(), 3u);
        cores.deliver(cores.sent[0].bytes, kBodyFigureReceive);
        cores.deliver(cores.sent[1].bytes, kBodyReceive);
        cores.deliver(cores.sent[2].bytes, kBodyReceive);
        bodies.pump(4);
        // Without a look session costume 31 cannot be checked, so the switch is dropped while
        // pumping and only the two restores remain.
        ASSERT_EQ(bodies.pending().size(), c.look ? 3u : 2u);
        bodies.run(4);
        EXPECT_TRUE(bodies.pending().empty());
        EXPECT_EQ(out.str(), c.lines);
        if (!c.look) continue;
        EXPECT_EQ(costumes, (std::vector<std::uint32_t>{31}));
        ASSERT_EQ(ran.size(), 3u);
        EXPECT_EQ(ran[0].restore, 0);
        EXPECT_EQ(ran[0].costume, 31u);
        EXPECT_EQ(ran[0].actor_key, 6u);
        EXPECT_EQ(ran[0].has_key, 1);
        EXPECT_EQ(ran[1].restore, 1);
        EXPECT_EQ(ran[1].actor_key, 6u);
        // The local player's request names no actor.
        EXPECT_EQ(ran[2].restore, 1);
        EXPECT_EQ(ran[2].has_key, 0);
        EXPECT_EQ(ran[2].actor_key, 0u);
    }
    // Nothing queued: the run prints nothing.
    out.str("");
    bodies.run(5);
    EXPECT_EQ(out.str(), "");
}

}  // namespace body_change_pump_test
