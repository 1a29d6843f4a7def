// The NPC copy message from the owner's AI controller to the console that
// takes the NPC over: its bytes against a struct model of the console's
// layouts, and the taker's controller continuing from the state it carried.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_route_manager.h"
#include "npc_transfer_record.h"
#include "peer_message_rejected.h"

#include "error_text.h"
#include "python_reference.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "tovik_test_paths.h"
#include "lan_net_humans.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

namespace lan_npc_copy_wire_test {

namespace lan = tovik::lan;
using lan::LanNetCore;

// The key both consoles register their NPC under. On the wire it is the word at +8, which some
// tests overwrite.
constexpr std::uint32_t kKey = 0x0A000001;
// Used in both consoles' memories. They are separate, so deliver() has to carry the bytes from one
// to the other.
constexpr std::uint32_t kBuffer = 0x00650000;
constexpr std::uint32_t kSlot = 0x00660000;
// The first word of a controller, at the NPC block's +0x3800, tells who runs the NPC: this value
// for the console's own AI, kRemoteClass for one that follows another console.
constexpr std::uint32_t kAiClass = 0x004D9380;
constexpr std::uint32_t kRemoteClass = 0x004DE2A0;

// One console's NPC AI: three nodes in a line and the NPC's controller.
struct Npc {
    // The parts point at one another (routes at nodes, system at routes), so an Npc has to stay
    // where it was built. The controller is declared last and therefore destroyed before the parts
    // it was given.
    tovik::NpcAiSystem system;
    tovik::NpcNodeGraph nodes;
    tovik::NpcRouteManager routes{&nodes, nullptr};
    std::uint64_t rng = 3;
    std::unique_ptr<tovik::NpcAiController> ai;
    Npc() {
        for (float x : {0.0f, 10.0f, 20.0f}) {
            tovik::NpcPathNode n;
            n.position = {x, 0, 0};
            nodes.nodes.push_back(n);
        }
        nodes.nodes[0].links = {{1, 0}};
        nodes.nodes[1].links = {{0, 0}, {2, 0}};
        nodes.nodes[2].links = {{1, 0}};
        system.routes = &routes;
        ai = std::make_unique<tovik::NpcAiController>(system, nodes, 0, 9, rng);
        ai->transfer_link.handle_live = [](std::uint64_t, std::int32_t) { return true; };
        // Identities below 100 resolve to 0x100000 plus the identity, the same rule entry() and
        // hunting() use for their handles; others resolve to 0. Identity 42 gives 0x10002A, so a
        // target looked up by the taker matches the owner's.
        ai->transfer_link.lookup = [](std::int32_t identity) -> std::uint64_t {
            return identity < 100 ? 0x100000u + static_cast<std::uint64_t>(identity) : 0;
        };
        ai->transfer_link.target_known = [](std::uint64_t) { return false; };
        ai->transfer_link.target_add = [](std::uint64_t) {};
    }
    tovik::NpcTransferRecord record() {
        // Zeroed first, so bytes that write_transfer leaves alone compare equal between two
        // records.
        tovik::NpcTransferRecord r{};
        tovik::write_transfer(*ai, r);
        return r;
    }
};

tovik::NpcAwarenessEntry entry(std::int32_t identity, float age) {
    tovik::NpcAwarenessEntry e;
    // The handle must follow the rule of the lookup in Npc, or the entry would come back from the
    // copy with a different object word.
    e.object = 0x100000u + static_cast<std::uint64_t>(identity);
    e.id = identity;
    e.id_copy = identity;
    e.position = {1.0f, 2.0f, 3.0f, 1.0f};
    e.reason = 4;
    e.age = age;
    e.seen = 1;
    return e;
}

// The owner's NPC hunting: mode 1 with a target, two perception entries and
// a route 0 -> 1 -> 2.
void hunting(tovik::NpcAiController& c) {
    c.component.mode = 1;
    c.component.pending_mode = 3;
    c.component.pending_mode_priority = 100;
    c.component.team = 2;
    c.component.ai_flags = 0x94;
    c.component.allowed_regions[0] = 0x0000F00Fu;
    c.component.travel_speed = 0.75f;
    c.component.aggressiveness = 0.5f;
    c.component.mode_object = 41;
    // This is 0x100000 + 42, in step with target_id below.
    c.perception.target = 0x10002A;
    c.perception.target_id = 42;
    c.perception.sight_range = 30.0f;
    c.perception.entries = {entry(10, 0.5f), entry(11, 1.5f)};
    c.component.path.current_node = 0;
    auto route = std::make_shared<tovik::NpcRouteBuffer>();
    route->active = 1;
    // The nodes are stored goal first: the route from 0 to 2 reads 2, 1, 0, and the point is the
    // position of node 2.
    route->nodes = {2, 1, 0};
    route->point = {20.0f, 0.0f, 0.0f, 1.0f};
    route->point_valid = 1;
    route->end_node = 2;
    route->capacity = 100;
    c.component.path.route = route;
}

std::string hex_of(tovik::LevelLoadMemory& m, std::uint32_t at, std::uint32_t n) {
    std::string hex;
    // Two digits and the terminating zero; a one-byte read never needs more.
    char digits[3];
    for (std::uint32_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", m.read(at + i, 1));
        hex += digits;
    }
    return hex;
}

// Two complete consoles that share no memory. A test has the owner build and pack its copy, may
// alter the packed bytes in the owner's buffer, and then delivers them to the taker. The AI state
// itself lives outside the consoles, in owner_npc and taker_npc, and enters and leaves the
// messages through the two hooks set here.
class CopyWire : public ::testing::Test {
protected:
    void SetUp() override {
        owner.build_with(lan::lan_translated_routines());
        taker.build_with(lan::lan_translated_routines());
        for (lan::test::BuiltCore* c : {&owner, &taker}) c->core->object_manager().register_npc(kKey, 0);
        owner_block = owner.core->object_manager().npc_blocks.at(kKey);
        taker_block = taker.core->object_manager().npc_blocks.at(kKey);
        // Has to come before any message is built, since the fill hook reads the controller's
        // state at that moment.
        hunting(*owner_npc.ai);
        // Runs while the owner builds the message. It keeps the record in `sent`, so the tests
        // compare against exactly what was put into the message.
        owner.core->npc_transfer().copy_fill_hook = [this](std::uint32_t key, lan::LanNpcTransfer::NpcCopyPayload payload) {
            EXPECT_EQ(key, kKey);
            sent = owner_npc.record();
            std::copy(sent.begin(), sent.end(), payload.begin());
        };
        // The taker follows the owner's record until the copy arrives.
        LanNetCore& t = *taker.core;
        t.object_manager().install_remote_controller(taker_block);
        // Cleared here so that the 1 found after an accepted copy, and the 0 after a refused one,
        // both mean something.
        t.memory.write(taker_block + 0x14, 1, 0);
        t.memory.write(0x005721D0, 1, 1);
        t.npc_control().npc_readiness = [](std::uint32_t) { return true; };
        t.npc_transfer().authored_npc_swap_hook = [](const tovik::lan::NpcControl&) {};
        // Takes the payload into the taker's controller. An exception from read_transfer, such as
        // a route node outside the graph, leaves through this hook and is how the play refuses a
        // copy.
        t.npc_transfer().copy_convert_hook = [this](std::uint32_t key, lan::LanNpcTransfer::NpcCopyView payload) {
            EXPECT_EQ(key, kKey);
            tovik::NpcTransferRecord r{};
            std::copy(payload.begin(), payload.end(), r.begin());
            tovik::read_transfer(r, taker_npc.ai->component, taker_npc.ai->perception,
                                 taker_npc.ai->transfer_link, &taker_npc.routes);
        };
    }
    // The copy message the owner builds, packed for the wire into the
    // owner's buffer; answers the message.
    std::uint32_t build_and_pack() {
        LanNetCore& o = *owner.core;
        const std::uint32_t message = o.npc_transfer().make_npc_copy_message(owner_block + 0x3800);
        EXPECT_NE(message, 0u);
        // The buffer is cleared so that bytes the pack routine skips read as zero and not as
        // leftovers.
        for (std::uint32_t i = 0; i < 1024; i += 4) o.memory.write(kBuffer + i, 4, 0);
        // The pack routine is found through the message's class: the first word of the message is
        // the class table, and the routine is its entry at +16.
        const std::uint32_t pack = o.memory.read(o.memory.read(message, 4) + 16, 4);
        const std::vector<std::uint32_t> args = {message, kKey, kSlot, 0, 0, 1024, kBuffer};
        packed_size = o.call(o.memory, pack, args);
        return message;
    }
    // The packed bytes arrive at the taker as a game message of `length`.
    std::uint32_t deliver(std::uint32_t length) {
        LanNetCore& t = *taker.core;
        // All 752 bytes are carried over whatever `length` says, so a short delivery has the rest
        // of the copy lying right behind it. Only payload_length tells the taker how much arrived,
        // and a refusal has to come from that check. The bytes are read from the owner's buffer at
        // this moment, so alterations must be made there before the call.
        for (std::uint32_t i = 0; i < 752; ++i)
            t.memory.write(kBuffer + i, 1, owner.core->memory.read(kBuffer + i, 1));
        taker.library.payload_length = length;
        const std::vector<std::uint32_t> args = {0, 0, 1, kBuffer};
        // The answer is the number of bytes taken, 752 also for a copy that is passed over without
        // effect.
        return t.call(t.memory, 0x002C5B80, args);
    }

    lan::test::BuiltCore owner;
    lan::test::BuiltCore taker;
    Npc owner_npc;
    Npc taker_npc;
    std::uint32_t owner_block = 0;
    std::uint32_t taker_block = 0;
    std::uint32_t packed_size = 0;
    tovik::NpcTransferRecord sent{};
};

TEST_F(CopyWire, TheBuiltAndPackedBytesMatchTheStructModel) {
    const std::uint32_t message = build_and_pack();
    ASSERT_EQ(packed_size, 752u);
    const std::vector<std::uint32_t> clock = {0};
    // The model cannot know the console's clock, so it is handed the time the owner's own routine
    // gives.
    const std::uint32_t time = owner.core->call(owner.core->memory, 0x0042B1A0, clock);

    tovik::test::TempDir scratch;
    const auto payload = scratch.path() / "payload.bin";
    const auto out = scratch.path() / "copy.txt";
    {
        // The inner block closes the file, which flushes it before the script reads it.
        std::ofstream file(payload, std::ios::binary);
        file.write(reinterpret_cast<const char*>(sent.data()), static_cast<std::streamsize>(sent.size()));
    }
    char key[9];
    std::snprintf(key, sizeof key, "%08x", kKey);
    ASSERT_EQ(tovik::test::run_python_reference(TOVIK_NPC_COPY_WIRE_SCRIPT,
                                                std::to_string(time) + " " + key + " \"" +
                                                    payload.string() + "\" \"" + out.string() +
                                                    "\""),
              "");
    // The script writes pairs of a name and a hex string. Asking for exactly two catches a missing
    // one before the lookups below, which would otherwise create an empty entry.
    std::map<std::string, std::string> expected;
    std::ifstream model(out);
    for (std::string name, hex; model >> name >> hex;) expected[name] = hex;
    ASSERT_EQ(expected.size(), 2u);
    // The message in memory is 784 bytes, 32 more than its packed form.
    EXPECT_EQ(hex_of(owner.core->memory, message, 784), expected["message"]);
    EXPECT_EQ(hex_of(owner.core->memory, kBuffer, 752), expected["wire"]);
}

TEST_F(CopyWire, TheTakersControllerContinuesFromTheCopiedState) {
    build_and_pack();
    ASSERT_EQ(packed_size, 752u);
    LanNetCore& t = *taker.core;
    // Emptied so that the first line checked below comes from the delivery and not from the
    // set-up.
    t.log_lines.clear();
    EXPECT_EQ(deliver(752), 752u);
    EXPECT_EQ(t.npc_transfer().copy_conversions, 1u);
    EXPECT_EQ(t.memory.read(taker_block + 0x3800, 4), kAiClass);
    EXPECT_EQ(t.memory.read(taker_block + 0x14, 1), 1u);
    ASSERT_FALSE(t.log_lines.empty());
    EXPECT_EQ(t.log_lines.front(),
              "002d5ee0: +c 0x0a000001 is this console's AI again (00148cd0 by the play)");
    // The AI state words the taker writes back are the owner's: the AI
    // record, the perception words and flags, the path follower and the
    // target. The watch words (+306..+319) do not travel; the route the
    // copy named is rebuilt (its request words +452..+459 spent); the
    // perception entries come back in front in the reverse order.
    const tovik::NpcTransferRecord continued = taker_npc.record();
    // Puts four record bytes together with the lowest first, so the comparison does not depend on
    // the byte order or alignment of the machine running the test.
    const auto word = [](const tovik::NpcTransferRecord& r, std::size_t at) {
        std::uint32_t w = 0;
        for (std::size_t b = 0; b < 4; ++b) w |= static_cast<std::uint32_t>(r[at + b]) << (8 * b);
        return w;
    };
    std::vector<std::size_t> words;
    for (std::size_t i = 0; i < 304; i += 4) words.push_back(i);
    for (std::size_t i = 320; i < 452; i += 4) words.push_back(i);
    for (const std::size_t i : {460u, 464u}) words.push_back(i);
    for (const std::size_t i : words) EXPECT_EQ(word(continued, i), word(sent, i)) << "+" << i;
    // These two are compared as single bytes because the rest of their word, +306 and +307, does
    // not travel.
    EXPECT_EQ(continued[304], sent[304]);
    EXPECT_EQ(continued[305], sent[305]);
    const auto entry_words = [&](const tovik::NpcTransferRecord& r, std::size_t n) {
        // Entries start at +480 and take 64 bytes each, so entry 1 covers +544..+607.
        std::vector<std::uint32_t> e;
        for (std::size_t i = 0; i < 64; i += 4) e.push_back(word(r, 480 + 64 * n + i));
        return e;
    };
    // With two entries, slot 0 of the taker must equal slot 1 of the owner and the other way
    // round: identities 10, 11 come back as 11, 10. The two unused slots keep their places.
    for (std::size_t n = 0; n < 2; ++n) EXPECT_EQ(entry_words(continued, n), entry_words(sent, 1 - n)) << n;
    for (std::size_t n = 2; n < 4; ++n) EXPECT_EQ(entry_words(continued, n), entry_words(sent, n)) << n;
    ASSERT_TRUE(taker_npc.ai->component.path.route);
    // The route is asked for again from where the owner's went.
    EXPECT_EQ(taker_npc.ai->component.path.route->rebuild_start, 0);
    EXPECT_EQ(taker_npc.ai->component.path.route->rebuild_goal, 2);
    EXPECT_EQ(taker_npc.ai->component.path.route->end_node, 2);
    EXPECT_EQ(taker_npc.ai->component.mode, 1);
    EXPECT_EQ(taker_npc.ai->perception.target_id, 42);
}

TEST_F(CopyWire, ACopyShorterThanItsWireIsRefusedAtEveryLength) {
    build_and_pack();
    LanNetCore& t = *taker.core;
    // Every length runs against the same taker, so a refusal that left something behind would show
    // in a later round or in the checks after the loop.
    for (std::uint32_t length = 0; length < 752; ++length) {
        try {
            deliver(length);
            ADD_FAILURE() << "a copy of " << length << " bytes was taken";
        } catch (const lan::PeerMessageRejected& e) {
            EXPECT_EQ(std::string(e.what()), "unhosted(0x002c5b80): a truncated cNetCopyMsg")
                << length;
        }
    }
    EXPECT_EQ(t.npc_transfer().copy_conversions, 0u);
    EXPECT_EQ(t.memory.read(taker_block + 0x3800, 4), kRemoteClass);
}

TEST_F(CopyWire, ACopyForAnNpcThisConsoleMayNotTakeChangesNothing) {
    build_and_pack();
    LanNetCore& t = *taker.core;
    struct Case {
        const char* what;
        std::uint32_t key;  // the wire's key
        bool ai_here;       // the taker already runs the NPC
        bool ready;         // the play's actor is ready
    };
    // The order counts, because the cases share one taker: the second gives it the AI controller,
    // and the third puts the remote one back.
    const Case cases[] = {
        {"a key nobody knows", 0x0A000009, false, true},
        {"an NPC this console runs", kKey, true, true},
        {"an NPC whose actor is not ready", kKey, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written in each round, since the first case leaves a foreign key in the owner's buffer.
        owner.core->memory.write(kBuffer + 8, 4, c.key);
        // Taking the controller back this way is not counted in copy_conversions, so the zero
        // expected below holds for this case too.
        if (c.ai_here) t.npc_transfer().make_ai_controller_again(taker_block);
        else t.object_manager().install_remote_controller(taker_block);
        t.npc_control().npc_readiness = [&c](std::uint32_t) { return c.ready; };
        // None of these is treated as the peer's fault: the message is consumed whole and nothing
        // is thrown, unlike a truncated copy.
        EXPECT_EQ(deliver(752), 752u);
        EXPECT_EQ(t.npc_transfer().copy_conversions, 0u);
    }
}

TEST_F(CopyWire, ACopyForAnObjectThatIsNoNpcIsThePeersFault) {
    build_and_pack();
    LanNetCore& t = *taker.core;
    // A remote human under another key whose controller is a remote NPC's.
    constexpr std::uint32_t kOther = 0x02000007;
    constexpr std::uint32_t kObject = 0x00670000;
    // Just enough of an object for the taker to follow: the key at +0x0C, the controller's address
    // at +0x58, and in the controller its class and, at +0x30, the way back to the object. With
    // the remote NPC class in place, the controller alone does not give the object away.
    t.memory.write(kObject + 0x0C, 4, kOther);
    t.memory.write(kObject + 0x58, 4, kObject + 0x3800);
    t.memory.write(kObject + 0x3800, 4, kRemoteClass);
    t.memory.write(kObject + 0x3830, 4, kObject);
    tovik::lan::RemoteHuman human;
    human.key = kOther;
    human.block = kObject;
    // Listing the human is what lets the taker find an object for this key; an unknown key would
    // be passed over silently, as in the test before.
    t.humans().remote_humans.push_back(human);
    owner.core->memory.write(kBuffer + 8, 4, kOther);
    try {
        deliver(752);
        ADD_FAILURE() << "the copy was taken";
    } catch (const lan::PeerMessageRejected& e) {
        EXPECT_EQ(std::string(e.what()),
                  "unhosted(0x002c5b80): a cNetCopyMsg for an object that is not an NPC block");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(t.npc_transfer().copy_conversions, 0u);
    EXPECT_EQ(t.memory.read(kObject + 0x3800, 4), kRemoteClass);
}

TEST_F(CopyWire, AnAiStateThePlayCannotTakeLeavesTheNpcWithItsOwner) {
    build_and_pack();
    LanNetCore& t = *taker.core;
    // The owner's route names node 7 of a graph of three.
    owner.core->memory.write(kBuffer + 16 + 452, 4, 7);
    // Kept to show that the block still points at the same controller after the refusal.
    const std::uint32_t controller_word = t.memory.read(taker_block + 0x58, 4);
    try {
        deliver(752);
        ADD_FAILURE() << "the copy was taken";
    } catch (const lan::PeerMessageRejected& e) {
        EXPECT_EQ(std::string(e.what()),
                  "unhosted(0x002d5ee0): a copy message whose AI state the play refused (NPC "
                  "path: node index 7 out of range)");
    }
    // A conversion counts only once the play has accepted the state.
    EXPECT_EQ(t.npc_transfer().copy_conversions, 0u);
    EXPECT_EQ(t.memory.read(taker_block + 0x3800, 4), kRemoteClass);
    EXPECT_EQ(t.memory.read(taker_block + 0x58, 4), controller_word);
    EXPECT_EQ(t.memory.read(taker_block + 0x14, 1), 0u);
    // Outside a delivery the play's refusal is this console's own fault.
    taker.library.payload_length = 0xFFFFFFFFu;
    const std::string local = tovik::test::error_of([&] {
        // Works on the altered bytes the delivery above left in the taker's buffer. The same error
        // now arrives bare, without the wrapping that blames the message.
        t.npc_transfer().convert_npc_from_copy(taker_block + 0x3800, kBuffer + 16);
    });
    EXPECT_EQ(local, "NPC path: node index 7 out of range");
    EXPECT_EQ(t.memory.read(taker_block + 0x3800, 4), kRemoteClass);
}

}  // namespace lan_npc_copy_wire_test
