/*
 * Feeds hand-made actor messages to the core's dispatch routine and checks what becomes of them.
 * The fixture gives the core a remote human, an NPC and a generator, and post() builds a message
 * in the core's heap, points a queue entry at it and calls the routine. A message then shows up as
 * a record in the system messages, typed receives or journal, is dropped, or is refused with an
 * error. The tests also check whether the message was freed, since some classes must stay alive
 * after dispatch and some refusals must still give the memory back.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "console_address.h"
#include "peer_message_rejected.h"

#include "error_text.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lan_actor_dispatch_test {

using tovik::lan::LanNetCore;
using tovik::test::error_of;

// Addresses in the core's memory, not in the test's. post() writes the message's address at 4 and
// the target's at 8 within the entry, and reuses this entry and the type cell for every message.
constexpr std::uint32_t kEntry = 0x00E40000;
constexpr std::uint32_t kTypeCell = 0x00E40100;
// An object has two names here: a key, which the records carry, and a block address, which a
// message is posted to. Dispatch has to turn the second into the first.
constexpr std::uint32_t kHuman = 0x02000001;
constexpr std::uint32_t kHumanBlock = 0x01D50000;
constexpr std::uint32_t kNpc = 0x0B000004;
constexpr std::uint32_t kNpcBlock = 0x01D54000;
constexpr std::uint32_t kGenerator = 0x0C000001;
constexpr std::uint32_t kGeneratorBlock = 0x01D39000;

// A core that knows a remote human, an NPC and a generator by their blocks;
// every message class releases through a routine that answers at once.
class ActorDispatch : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build();
        auto& m = core->memory;
        tovik::lan::RemoteHuman human;
        human.key = kHuman;
        human.block = kHumanBlock;
        core->humans().remote_humans.push_back(human);
        // The human is entered both in the list and in the index by block address. A later test
        // empties just the index to reach the error for a human without its native incarnation.
        core->humans().remote_humans_by_object[kHumanBlock] = human.entry();
        core->object_manager().bind_incarnation(kHuman);
        core->object_manager().npc_blocks[kNpc] = kNpcBlock;
        core->object_manager().generator_blocks[kGenerator] = kGeneratorBlock;
        // The key stored at 0x0C of a block is what links an address to its object. An address
        // without one, such as 0x01D60000 below, counts as an object of no LAN key.
        m.write(kHumanBlock + 0x0C, 4, kHuman);
        m.write(kNpcBlock + 0x0C, 4, kNpc);
        m.write(kGeneratorBlock + 0x0C, 4, kGenerator);
        // A constant clock of 0x99, or 153, makes the recorded network time and the limit on
        // stamps exact numbers.
        core->bind_routine("tovik::lan::network_clock",
                           [](tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                              std::span<const std::uint32_t>) { return 0x99u; });
    }
    // A heap message of the class posted to `target`; its type pointer names
    // a cell holding `type`.
    std::uint32_t post(std::uint32_t klass, std::uint32_t target, std::uint32_t type = 0,
                       std::vector<std::pair<std::uint32_t, std::uint32_t>> words = {}) {
        auto& m = core->memory;
        message = core->c_library().heap_allocate(0x70);
        // All 28 words are cleared, so a field a test does not name reads as 0 and never as
        // leftovers from an earlier message.
        for (std::uint32_t i = 0; i < 0x70; i += 4) m.write(message + i, 4, 0);
        m.write(message, 4, klass);
        m.write(klass + 8, 4, 0x0012ED00);  // the class destructor answers 1
        m.write(kTypeCell, 4, type);
        // The type is reached through a pointer: the message holds the cell's address and the cell
        // holds the value. Some classes are told apart by that value, others by the class word
        // alone.
        m.write(message + 4, 4, kTypeCell);
        // The test's own words go in last, at byte offsets from the start of the message, so they
        // could also replace the class or type written above.
        for (const auto& [offset, value] : words) m.write(message + offset, 4, value);
        m.write(kEntry + 4, 4, message);
        m.write(kEntry + 8, 4, target);
        const std::uint32_t args[] = {0, 0x005435C0, 0, kEntry};
        return core->call(m, 0x003CA0E0, args);
    }
    // Speaks of the last posted message alone. post() stores the address before it calls the core,
    // so the answer is also right after a call that threw.
    bool released() const { return !core->c_library().heap_allocated.contains(message); }
    std::uint32_t message = 0;
};

TEST_F(ActorDispatch, ThreeClassesStayAliveForThePumpAndTheRestAreReleased) {
    post(0x004DCB90, kHumanBlock);
    EXPECT_FALSE(released());
    ASSERT_EQ(core->system_messages().queued_console_messages.size(), 1u);
    EXPECT_EQ(core->system_messages().queued_console_messages[0].target_key, kHuman);
    EXPECT_EQ(core->system_messages().queued_console_messages[0].token, 0u);
    // The three words become word14, the flag and word40 of the path record, each named after its
    // offset except the flag, which comes from 0x34.
    post(0x004DE510, kNpcBlock, 0, {{0x14, 5}, {0x34, 1}, {0x40, 9}});
    EXPECT_FALSE(released());
    ASSERT_EQ(core->system_messages().received_net_paths.size(), 1u);
    EXPECT_EQ(core->system_messages().received_net_paths[0].word14, 5u);
    EXPECT_TRUE(core->system_messages().received_net_paths[0].flag);
    EXPECT_EQ(core->system_messages().received_net_paths[0].word40, 9u);
    EXPECT_EQ(core->system_messages().received_net_paths[0].target_key, kNpc);
    post(0x004E0EA0, kNpcBlock);
    EXPECT_FALSE(released());
    EXPECT_EQ(core->system_messages().queued_console_messages.size(), 2u);
    // Order numbers run across both queues, so messages kept in different places can still be
    // replayed in the order they arrived.
    EXPECT_LT(core->system_messages().queued_console_messages[0].order, core->system_messages().received_net_paths[0].order);
    // The counter stands one past the newest message, which shows that the three posts took their
    // numbers from the same place.
    EXPECT_EQ(core->journal().next_world_message_order, core->system_messages().queued_console_messages[1].order + 1);
    // A transfer notice to anything but an NPC block is given back first.
    EXPECT_EQ(error_of([&] { post(0x004D9300, kHumanBlock); }),
              "unhosted(0x001b3b60): a transfer notice to an object that is not an NPC block");
    EXPECT_TRUE(released());
    // The refused notice was freed and left no trace in the queue.
    EXPECT_EQ(core->system_messages().queued_console_messages.size(), 2u);
}

TEST_F(ActorDispatch, GeneratorMessagesBecomeNoticesSpawnsAndDespawns) {
    auto& m = core->memory;
    const std::uint32_t object = core->c_library().heap_allocate(16);
    // A stand-alone object with its key at 0x0C: notices must carry this key and not the object's
    // address in the heap.
    m.write(object + 0x0C, 4, 0x0B000010);
    post(0x004DB640, kGeneratorBlock, 0, {{0x24, object}});
    post(0x004DB660, kGeneratorBlock, 0, {{0x24, 0}});
    // For this class the message's type is compared with values the core keeps in memory cells.
    // Each cell is filled just before the post that needs it, because a type that matches none is
    // refused.
    m.write(0x004A4A70, 4, 0x7777);
    post(0x004DB600, kGeneratorBlock, 0x7777, {{0x24, object}});
    m.write(0x004A4A68, 4, 0x6666);
    post(0x004DB600, kGeneratorBlock, 0x6666, {{0x24, object}, {0x28, 1}});
    m.write(0x004A4A78, 4, 0x5555);
    // The 12 at 0x24 is passed on as the value, while the 4 at 0x28 comes out as flag_b 1, not as
    // 4.
    post(0x004DB5E0, kGeneratorBlock, 0x5555, {{0x24, 12}, {0x28, 4}});
    EXPECT_TRUE(released());
    const auto notices = core->system_messages().take_generator_notices();
    ASSERT_EQ(notices.size(), 5u);
    EXPECT_EQ(notices[0].kind, 1u);
    EXPECT_EQ(notices[0].object_key, 0x0B000010u);
    EXPECT_EQ(notices[1].kind, 0u);
    EXPECT_EQ(notices[1].object_key, 0u);  // no object: key 0
    EXPECT_EQ(notices[2].kind, 3u);
    EXPECT_EQ(notices[2].flag_a, 0u);
    EXPECT_EQ(notices[3].kind, 3u);
    EXPECT_EQ(notices[3].flag_a, 1u);
    EXPECT_EQ(notices[4].kind, 4u);
    EXPECT_EQ(notices[4].flag_b, 1u);
    EXPECT_EQ(notices[4].value, 12u);
    for (const auto& n : notices) EXPECT_EQ(n.generator_key, kGenerator);
    // 0x1234 equals none of the values written to the cells above, so the name is unsupported;
    // here the message stays allocated after the error.
    EXPECT_EQ(error_of([&] { post(0x004DB600, kGeneratorBlock, 0x1234); }),
              "unhosted(0x00221610): Generator Message with an unsupported name");
    EXPECT_FALSE(released());
    EXPECT_EQ(error_of([&] { post(0x004DB620, kNpcBlock); }),
              "unhosted(0x003ca0e0): GeneratorBase notice to a non-generator");
    post(0x004DE240, kGeneratorBlock, 0, {{0x30, 1}, {0x48, 7}, {0x4C, 99}, {0x50, 8}, {0x60, 12}});
    const auto spawns = core->system_messages().take_generator_spawns();
    ASSERT_EQ(spawns.size(), 1u);
    // The twelve words come from two runs: 0x30 to 0x48 fill entries 0 to 6, and 0x50 to 0x60 fill
    // entries 7 to 11. The 99 at 0x4C lies between them and must not appear.
    EXPECT_EQ(spawns[0].words, (std::array<std::uint32_t, 12>{1, 0, 0, 0, 0, 0, 7, 8, 0, 0, 0, 12}));
    m.write(0x0051F068, 4, 0x4444);
    // This class accepts a single type, so a value one below it is refused before the same post
    // with 0x4444 succeeds.
    EXPECT_EQ(error_of([&] { post(0x004DE260, kGeneratorBlock, 0x4443); }),
              "unhosted(0x00221610): a message of vtable 0x004de260 whose type is not 0x0051f068");
    post(0x004DE260, kGeneratorBlock, 0x4444, {{0x2C, 3}, {0x30, 4}});
    ASSERT_EQ(core->system_messages().generator_despawns.size(), 1u);
    EXPECT_EQ(core->system_messages().generator_despawns[0].second, 4u);
}

TEST_F(ActorDispatch, IntegerActionsNeedKindTwoAndATargetWithAKey) {
    // The action number is at 0x24, the kind at 0x28 and the value at 0x2C. Action 66 is accepted
    // further down with kind 2, so the kind alone causes this refusal.
    EXPECT_EQ(error_of([&] { post(0x004E01E0, kHumanBlock, 0, {{0x24, 66}, {0x28, 1}}); }),
              "unhosted(0x003e4f70): a cCharActionMsg_Int of kind other than 2");
    EXPECT_FALSE(released());
    EXPECT_EQ(error_of([&] { post(0x004E01E0, kHumanBlock, 0, {{0x24, 8}, {0x28, 2}}); }),
              "unhosted(0x003e4f70): an unsupported cCharActionMsg_Int action");
    EXPECT_EQ(error_of([&] { post(0x004E01E0, 0x01D60000, 0, {{0x24, 7}, {0x28, 2}}); }),
              "unhosted(0x003e4f70): an Int action to an object of no LAN key");
    // Taken after the refusals, so the final count shows that the two accepted posts added one
    // journal record each.
    const std::size_t events = core->journal().remote_records.size();
    // Action 66 on a human becomes a death action and journal kind 15, whereas action 40 on an NPC
    // below becomes a typed action and kind 13.
    post(0x004E01E0, kHumanBlock, 0, {{0x24, 66}, {0x28, 2}, {0x2C, 5}});
    EXPECT_TRUE(released());
    ASSERT_EQ(core->system_messages().death_actions.size(), 1u);
    EXPECT_EQ(core->system_messages().death_actions[0].key, kHuman);
    EXPECT_EQ(core->system_messages().death_actions[0].value, 5u);
    EXPECT_EQ(core->journal().remote_records.back().kind, 15u);
    post(0x004E01E0, kNpcBlock, 0, {{0x24, 40}, {0x28, 2}, {0x2C, 6}});
    ASSERT_EQ(core->typed_receives().received_typed_actions.size(), 1u);
    EXPECT_EQ(core->typed_receives().received_typed_actions[0].class_word, 0x004E01E0u);
    EXPECT_EQ(core->typed_receives().received_typed_actions[0].words[0], 6u);
    EXPECT_EQ(core->journal().remote_records.back().kind, 13u);
    EXPECT_EQ(core->journal().remote_records.size(), events + 2);
}

TEST_F(ActorDispatch, LocomotionOfARemoteHumanIsJournaledAndThePlayersIsDropped) {
    // The player's own block gives no error and no record: the message is simply freed. An NPC as
    // target, further down, is an error instead.
    post(0x004E0100, 0x01D40000);
    EXPECT_TRUE(released());
    EXPECT_TRUE(core->system_messages().locomotion_records.empty());
    // The stamp is at 0x0C and the motion words start at 0x30, so the 8 at 0x4C is entry (0x4C -
    // 0x30) / 4 = 7.
    post(0x004E0100, kHumanBlock, 0, {{0x0C, 0x40}, {0x30, 1}, {0x4C, 8}, {0x54, 9}});
    ASSERT_EQ(core->system_messages().locomotion_records.size(), 1u);
    const auto& r = core->system_messages().locomotion_records[0];
    EXPECT_EQ(r.key, kHuman);
    EXPECT_EQ(r.stamp, 0x40u);
    EXPECT_EQ(r.network_time, 0x99u);
    EXPECT_EQ(r.motion[0], 1u);
    EXPECT_EQ(r.motion[7], 8u);
    EXPECT_EQ(r.word54, 9u);
    // The incarnation was bound in SetUp, and the record must name that same one, so that later
    // changes to the key's object cannot be confused with it.
    EXPECT_EQ(r.incarnation, core->object_manager().object_for_key(kHuman));
    EXPECT_EQ(core->journal().remote_records.back().kind, 2u);
    // A stamp far ahead of this console's network time (0x99 here) is no
    // stamp of the session's clock: taken, it would make every true record
    // after it look older and freeze the figure. Refused and given back; ten
    // minutes ahead, or any stamp behind, is the play's to order.
    const std::size_t records = core->journal().remote_records.size();
    // One past the limit: 600000 milliseconds are ten minutes, and a lead of 600001 is already too
    // much.
    EXPECT_THROW(post(0x004E0100, kHumanBlock, 0, {{0x0C, 0x99 + 600001}}), tovik::lan::PeerMessageRejected);
    // The lead in the message is the stamp minus the clock: 0x2D46F34 is 47476532, less 153 gives
    // 47476379.
    EXPECT_EQ(error_of([&] { post(0x004E0100, kHumanBlock, 0, {{0x0C, 0x2D46F34}}); }),
              "unhosted(0x001a92a0): a locomotion message for key 0x" + tovik::hex8(kHuman) +
                  " stamped 47476379 ahead of this console's network time");
    EXPECT_TRUE(released());
    EXPECT_EQ(core->system_messages().locomotion_records.size(), 1u);
    EXPECT_EQ(core->journal().remote_records.size(), records);
    // A lead of exactly 600000 is still accepted, which fixes the side of the limit that counts as
    // good.
    post(0x004E0100, kHumanBlock, 0, {{0x0C, 0x99 + 600000}});
    // Seen as a signed 32-bit difference, this stamp is 256 + 153 = 409 behind the clock and so is
    // taken. An unsigned comparison would see a huge lead and refuse it.
    post(0x004E0100, kHumanBlock, 0, {{0x0C, 0xFFFFFF00u}});
    EXPECT_EQ(core->system_messages().locomotion_records.size(), 3u);
    EXPECT_EQ(error_of([&] { post(0x004E0100, kNpcBlock); }),
              "unhosted(0x003ca0e0): a locomotion message to an object other than the player or "
              "a remote human");
    // The human is still in the list, but can no longer be found by its block, so the same post
    // that worked above now fails.
    core->humans().remote_humans_by_object.clear();
    EXPECT_EQ(error_of([&] { post(0x004E0100, kHumanBlock); }),
              "unhosted(0x001a92a0): a remote locomotion target without its native human "
              "incarnation");
    // The journal's taker drops the records it carries.
    core->journal().take_remote_human_lifecycle();
    EXPECT_TRUE(core->system_messages().locomotion_records.empty());
}

TEST_F(ActorDispatch, AnUnknownClassIsNamedWithItsTypeAndTarget) {
    // The type shown is the pointer stored in the message, the address of the type cell, and not
    // the value in that cell.
    EXPECT_EQ(error_of([&] { post(0x004E9990, kNpcBlock); }),
              "unhosted(0x003ca0e0): a queued actor message of vtable 0x004e9990, type 0x00e40100, "
              "target 0x01d54000");
    EXPECT_FALSE(released());
}

// While a peer's message is handed to its callback, a message it made for
// an object its class is not for (its key garbled onto a guard) is that
// peer's fault: the message is given back and refused as the peer's, so the
// frame is dropped and the level goes on. The console's own posts still
// raise.
TEST_F(ActorDispatch, AReceivedMessageQueuedToAnObjectItIsNotForIsThePeersRefusal) {
    struct Case {
        std::uint32_t klass;
        std::uint32_t target;
        std::uint32_t type;
        const char* error;
    };
    // The first case needs this value to match its type; otherwise it would be refused for its
    // name before the target is looked at.
    core->memory.write(0x004A4A78, 4, 0x5555);
    const Case cases[] = {
        {0x004DB5E0, kNpcBlock, 0x5555, "a GeneratorData Message to an object other than a generator"},
        {0x004DB620, kHumanBlock, 0, "GeneratorBase notice to a non-generator"},
        {0x004E0100, kNpcBlock, 0, "a locomotion message to an object other than the player or a remote human"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Zero means that no callback is being delivered, so the post counts as the console's own
        // and raises the plain error.
        library.delivering_callback = 0;
        EXPECT_EQ(error_of([&] { post(c.klass, c.target, c.type); }),
                  std::string("unhosted(0x003ca0e0): ") + c.error);
        // A nonzero callback marks the post as made while a peer's message is being handled.
        // Nothing else differs from the post above, so the changed outcome comes from this alone.
        library.delivering_callback = 0x002822F0u;
        // The exception's type matters here as well as its text, because the type is what marks
        // the fault as the peer's; error_of would give just the text.
        try {
            post(c.klass, c.target, c.type);
            ADD_FAILURE() << "taken";
        } catch (const tovik::lan::PeerMessageRejected& e) {
            // The original error is kept in brackets inside the refusal, so the exact cause can
            // still be read.
            EXPECT_EQ(std::string(e.what()),
                      std::string("unhosted(0x003ca0e0): a received message queued to an object it is not "
                                  "for (unhosted(0x003ca0e0): ") +
                          c.error + ")");
        }
        EXPECT_TRUE(released());
    }
    // Puts the library back to no delivery, so that nothing run afterwards is taken for a peer's
    // doing.
    library.delivering_callback = 0;
}

}  // namespace lan_actor_dispatch_test
