/*
 * Sends world messages from one emulated console and feeds world messages into a console's receive
 * routines, checking both the byte layout and the decoded records. In the sender tests a recording
 * routine is bound in place of the console's send, so each message ends up in a shared list as its
 * five call words and its bytes. Two tests then write those bytes back into console memory and
 * call the matching receive, so both ends must agree on the layout. The receive tests build the
 * bytes by hand instead, which also lets them deliver short, unterminated and early messages.
 * Received messages wait in queues until a take call empties them.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "lan_net_world_receives_takes.h"
#include "lan_net_library.h"

#include "console_address.h"
#include "error_text.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_world_receives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lan_net_world_senders_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

// Address of the word that holds the trigger class's registration ID. The send reads it on each
// call: the fixture puts 0x2b there, and a 0 makes the send raise an error.
constexpr std::uint32_t kRegistration = 0x004F5470;

// What the console's send routine was handed: its five words and the
// message bytes.
struct SentMessage {
    // In order: registration ID, size in bytes, address of the message, target client, flags.
    std::vector<std::uint32_t> words;
    std::vector<std::uint8_t> bytes;
};
// Shared by the whole file because the bound routine is a plain function with no fixture to reach.
// Tests that count sends have to clear it first.
std::vector<SentMessage> world_sends;

// Copies the message while the call is running, since it lies in the sender's stack frame, which
// is given back once the send returns. Word 1 gives the length and word 2 the address. Returning 1
// reports the message as sent.
std::uint32_t record_send(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    SentMessage s;
    s.words.assign(w.begin(), w.end());
    for (std::uint32_t i = 0; i < w[1]; ++i)
        s.bytes.push_back(static_cast<std::uint8_t>(m.read(w[2] + i, 1)));
    world_sends.push_back(s);
    return 1;
}

// A constant time makes the stamp predictable: the message's first word carries it shifted left by
// two, so 0x55 appears as 0x154.
std::uint32_t fixed_clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0x55;
}

// Reads a little-endian value of the given width, so 05 00 02 00 gives 0x00020005. The checked
// at() throws if the message is shorter than the test expects, instead of reading past its end.
std::uint32_t bytes_at(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    return v;
}

// Client 1's console in a running network game, the trigger class registered as 0x2b.
class WorldSenders : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        library.local_index = 1;
        build(false);
        world_sends.clear();
        core->bind_routine("tovik::lan::send_packet", record_send);
        core->bind_routine("tovik::lan::network_clock", fixed_clock);
        auto& m = core->memory;
        // Both bytes have to be set for a send to go through; clearing the second alone makes the
        // trigger send return false.
        m.write(0x005721C8, 1, 1);
        m.write(0x005721D0, 1, 1);
        m.write(kRegistration, 4, 0x2b);
    }
};

TEST_F(WorldSenders, ATriggerEventIsLaidOutAsTheConsolePacksItAndRouted) {
    struct Case {
        std::uint32_t routing;
        std::uint32_t target;
    };
    // 0 in bits 16 to 23: the session host (the engine answers client 1
    // here); else the low 16 bits, whose 0xFFFF (every client) reaches the
    // send routine as its own every-client target, 0xFFFFFFFF (which it
    // sends to all; a 0xFFFF it takes for a client number and drops).
    const Case cases[] = {{0, 1}, {0x0001FFFF, 0xFFFFFFFF}, {0x00010002, 2}, {0x0000FFFF, 1}};
    // The last case shows that the low half counts only when bits 16 to 23 are set: 0x0000FFFF has
    // zero there, so it goes to the host, client 1, while 0x0001FFFF goes to every client.
    for (const Case& c : cases) {
        world_sends.clear();
        // The message is built 224 bytes below this stack pointer, and the pointer has to be back
        // at this value afterwards. A send that kept its frame would move the expected address in
        // the next round.
        const std::uint32_t before = core->stack_pointer;
        EXPECT_TRUE(core->world_receives().send_gobj_trigger_event(0x00020005, 0xFFFE, 0x11223344, 0x00000309,
                                                  0x02000001, c.routing));
        ASSERT_EQ(world_sends.size(), 1u) << c.routing;
        const SentMessage& s = world_sends[0];
        EXPECT_EQ(s.words, (std::vector<std::uint32_t>{0x2b, 24, before - 224, c.target, 64}))
            << c.routing;
        EXPECT_EQ(bytes_at(s.bytes, 0, 4), 0x55u << 2);
        EXPECT_EQ(bytes_at(s.bytes, 4, 4), 0x00020005u);
        EXPECT_EQ(bytes_at(s.bytes, 8, 4), 0xFFFEu) << "a 16-bit event, +10 zero";
        EXPECT_EQ(bytes_at(s.bytes, 12, 4), 0x11223344u);
        // The last two fields swap places against the argument list: the fifth argument lands at
        // +16 and the fourth at +20.
        EXPECT_EQ(bytes_at(s.bytes, 16, 4), 0x02000001u);
        EXPECT_EQ(bytes_at(s.bytes, 20, 4), 0x00000309u);
        EXPECT_EQ(core->stack_pointer, before);
    }
}

TEST_F(WorldSenders, ATriggerEventOutsideARunningGameOrWithoutItsRegistration) {
    core->memory.write(0x005721D0, 1, 0);
    // A game that is not ready is an ordinary refusal, reported by false, whereas an absent
    // registration below raises an error.
    EXPECT_FALSE(core->world_receives().send_gobj_trigger_event(1, 1, 0, 0, 0, 0));
    EXPECT_TRUE(world_sends.empty());
    core->memory.write(0x005721D0, 1, 1);
    core->memory.write(kRegistration, 4, 0);
    EXPECT_EQ(error_of([&] { core->world_receives().send_gobj_trigger_event(1, 1, 0, 0, 0, 0x0001FFFF); }),
              "unhosted(0x002118d0): the message's HNE registration is unavailable");
    // An engine that names no host (the host has left the session) leaves
    // its sentinel: the event for the host goes to no one, with its line,
    // and this console plays on; one for every client still goes.
    core->memory.write(kRegistration, 4, 0x2b);
    // From here the engine has no host to name, so only routing that asks for the host is
    // affected.
    library.session_host_slot.reset();
    // Emptied so that the comparison below can demand exactly one line.
    core->log_lines.clear();
    EXPECT_FALSE(core->world_receives().send_gobj_trigger_event(1, 1, 0, 0, 0, 0));
    EXPECT_EQ(core->memory.read(0x01D43D88, 4), 0x5EED5EEDu);
    EXPECT_TRUE(world_sends.empty());
    EXPECT_EQ(core->log_lines, (std::vector<std::string>{"002ebba0: the engine names no session host (it has "
                                                         "left): a world message for it is not sent"}));
    EXPECT_TRUE(core->world_receives().send_gobj_trigger_event(1, 1, 0, 0, 0, 0x0001FFFF));
    EXPECT_EQ(world_sends.size(), 1u);
}

TEST_F(WorldSenders, ATriggerEventSentByOneConsoleIsTheRecordTheOtherReceives) {
    // The bytes one console sends are the message the other's receive
    // service decodes (console 0x00211700: client, then the message).
    ASSERT_TRUE(
        core->world_receives().send_gobj_trigger_event(0x00020005, 4, 0x0000000b, 0x00000309, 0x02000001, 0));
    const std::vector<std::uint8_t> bytes = world_sends.at(0).bytes;
    constexpr std::uint32_t kReceived = 0x00E40000;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        core->memory.write(kReceived + static_cast<std::uint32_t>(i), 1, bytes[i]);
    // The third word is the sending client and becomes the record's first field; the fourth is the
    // address of the message.
    const std::vector<std::uint32_t> args{0, 0, 2, kReceived};
    // The length the library reports for the packet. 24 is exactly a trigger message, so it
    // passes; the 20 used further down is rejected as truncated.
    library.payload_length = 24;
    EXPECT_EQ(core->call(core->memory, 0x00211700, args), 24u);
    EXPECT_EQ(core->memory.read(0x005723C8, 1), 0u) << "the busy byte is cleared";
    const auto received = core->world_receives().take_received_trigger_messages();
    ASSERT_EQ(received.size(), 1u);
    // Record order differs from message order: client, target, the word at +12, the one at +16,
    // the one at +20, and the event from +8 last.
    EXPECT_EQ(received[0], (tovik::lan::RemoteTriggerEvent{2, 0x00020005, 0x0000000b, 0x02000001,
                                                           0x00000309, 4}));
    // Taking hands over the queue and leaves it empty, so a record is seen once.
    EXPECT_TRUE(core->world_receives().take_received_trigger_messages().empty());

    // Before the game is ready the message is consumed and dropped; a short
    // one is the sender's fault.
    core->memory.write(0x005721D0, 1, 0);
    // The full size is still returned, so the message counts as consumed although no record is
    // made.
    EXPECT_EQ(core->call(core->memory, 0x00211700, args), 24u);
    EXPECT_TRUE(core->world_receives().trigger_events.empty());
    core->memory.write(0x005721D0, 1, 1);
    library.payload_length = 20;
    EXPECT_EQ(error_of([&] { core->call(core->memory, 0x00211700, args); }),
              "unhosted(0x00211700): a truncated world message");
    EXPECT_TRUE(core->world_receives().trigger_events.empty());
    // Records nobody took are forgotten with the level's.
    library.payload_length = 0xFFFFFFFF;
    // A length of 0xFFFFFFFF means unknown and is not treated as truncated, so this message gets
    // past the length check that stopped the one before.
    core->call(core->memory, 0x00211700, args);
    core->humans().discard_pending_messages();
    EXPECT_TRUE(core->world_receives().take_received_trigger_messages().empty());
}

TEST_F(WorldSenders, EachWorldMessageOneConsoleSendsIsTheRecordTheOtherReceives) {
    struct Case {
        const char* name;
        std::uint32_t registration;
        std::function<bool()> send;
        // The message's address is left out because it depends on the stack pointer at the time of
        // the send; the loop puts it in as the third word.
        std::vector<std::uint32_t> words;  // registration ID, size, target, flags
        std::uint32_t receive;             // 0: no receive of its own here
    };
    auto& m = core->memory;
    const std::vector<Case> cases = {
        {"a hotbox message to a box, to the session host",
         0x004EE6A0,
         [&] { return core->world_receives().send_hotbox_message(0x000c0001, 3, 9, 44, 0x02000001, 0, 64); },
         {0x31, 24, 1, 64},
         0x00170200},
        {"a lift floor's lock",
         0x004F54C0,
         [&] { return core->world_receives().send_lift_lock(0x00020005, 2, true); },
         {0x32, 16, 0xFFFFFFFF, 0},
         0x002115E0},
        {"an added checkpoint",
         0x004F7948,
         [&] { return core->world_receives().send_add_checkpoint(0x02000001, 77, "gate two"); },
         {0x33, 76, 0xFFFFFFFF, 0},
         0x0022E710},
        {"a checkpoint notice",
         0x004F7950,
         [&] { return core->world_receives().send_notify_checkpoint(0x02000001); },
         {0x34, 8, 0xFFFFFFFF, 0},
         0},
        {"a respawn",
         0x004F7958,
         [&] { return core->world_receives().send_respawn(0x02000001, 5); },
         {0x35, 12, 0xFFFFFFFF, 64},
         0},
    };
    // IDs are given out in table order, 0x31 for the first row up to 0x35 for the last, and each
    // row's first expected word relies on that. A row inserted in the middle shifts the IDs of
    // those after it.
    std::uint32_t id = 0x31;
    for (const Case& c : cases) m.write(c.registration, 4, id++);
    for (const Case& c : cases) {
        world_sends.clear();
        const std::uint32_t before = core->stack_pointer;
        ASSERT_TRUE(c.send()) << c.name;
        ASSERT_EQ(world_sends.size(), 1u) << c.name;
        const SentMessage& sent = world_sends[0];
        EXPECT_EQ(sent.words, (std::vector<std::uint32_t>{c.words[0], c.words[1], before - 224,
                                                          c.words[2], c.words[3]}))
            << c.name;
        EXPECT_EQ(sent.bytes.size(), c.words[1]) << c.name;
        EXPECT_EQ(core->stack_pointer, before);
        // The last two rows are checked only as sent bytes.
        if (c.receive == 0) continue;
        constexpr std::uint32_t kReceived = 0x00E40000;
        for (std::size_t i = 0; i < sent.bytes.size(); ++i)
            m.write(kReceived + static_cast<std::uint32_t>(i), 1, sent.bytes[i]);
        const std::vector<std::uint32_t> args{0, 0, 2, kReceived};
        EXPECT_EQ(core->call(m, c.receive, args), c.words[1]) << c.name;
    }
    // The queues are read after the loop, so each must hold just the one record its row produced.
    // The hotbox's 3 was the second argument but comes last in the record.
    EXPECT_EQ(core->world_receives().take_received_hotbox_messages(),
              (std::vector<tovik::lan::RemoteHotbox>{{2, 0x000c0001, 0x02000001, 9, 44, 3}}));
    EXPECT_EQ(core->world_receives().take_received_lift_locks(),
              (std::vector<tovik::lan::RemoteLift>{{2, 0x00020005, 2, true}}));
    // The 76 bytes are the stamp, the key and the number 77 at four bytes each, then the 64-byte
    // label from +12.
    EXPECT_EQ(core->world_receives().take_received_add_checkpoints(),
              (std::vector<tovik::lan::RemoteAddCheckpoint>{{2, 0x02000001, 77, "gate two"}}));
    world_sends.clear();
    // A checkpoint name must leave room for its end in the 64-byte field.
    EXPECT_EQ(error_of([&] { core->world_receives().send_add_checkpoint(0x02000001, 77, std::string(64, 'x')); }),
              "unhosted(0x0022e680): a label of 0x40 bytes or more (strncpy leaves it "
              "unterminated for the receive's strlen)");
    EXPECT_TRUE(world_sends.empty());
}

// A peer's world messages as the console lays them out: the stamp word, the
// target key, then the class's fields.
class WorldReceives : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    static constexpr std::uint32_t kAt = 0x00E40000;
    // No send routine is bound, as these tests only deliver. The clock is needed because a
    // checkpoint notice is rebuilt with a fresh stamp.
    void SetUp() override {
        build_with(tovik::lan::lan_translated_routines(), true);
        core->bind_routine("tovik::lan::network_clock", fixed_clock);
        core->memory.write(0x005721C8, 1, 1);
        core->memory.write(0x005721D0, 1, 1);
    }
    // Lays out the message (word 0 stamp, word 4 target) and delivers it from client 2.
    std::uint32_t deliver(std::uint32_t routine, std::uint32_t target,
                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& words,
                          std::uint32_t length = 0xFFFFFFFF, const std::string& text = {}) {
        // Clears what the previous delivery left. It also supplies the zero that ends a label, and
        // reaches past byte 75 so that a full 64-byte label is followed by a zero outside its
        // field.
        for (std::uint32_t i = 0; i < 96; i += 4) core->memory.write(kAt + i, 4, 0);
        write_text(12, text);
        // The receive shifts the stamp back down, so records that keep the sender's time show
        // 0x40.
        core->memory.write(kAt, 4, 0x40u << 2);
        core->memory.write(kAt + 4, 4, target);
        for (const auto& [at, value] : words) core->memory.write(kAt + at, 4, value);
        library.payload_length = length;
        const std::vector<std::uint32_t> args{0, 0, 2, kAt};
        return core->call(core->memory, routine, args);
    }
    // Writes no ending zero and relies on the cleared buffer for it. The unsigned cast keeps
    // characters from 0x80 up from being sign-extended.
    void write_text(std::uint32_t at, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            core->memory.write(kAt + at + static_cast<std::uint32_t>(i), 1,
                               static_cast<unsigned char>(text[i]));
    }
};

TEST_F(WorldReceives, EachWorldMessageBecomesItsRecord) {
    EXPECT_EQ(
        deliver(0x00170200, 0x01000001, {{8, 0x1234567}, {12, 9}, {16, 0x2c}, {20, 0x02000001}}),
        24u);
    EXPECT_EQ(core->world_receives().take_received_hotbox_messages(),
              (std::vector<tovik::lan::RemoteHotbox>{{2, 0x01000001, 0x02000001, 9, 0x2c, 0x67}}))
        << "the hotbox id is the low byte of word +8";
    // The floor is signed, so 0xFFFFFFFF reads as -1. The lock counts as set for 0x100, whose low
    // byte is zero, so more than one byte of that word is tested.
    EXPECT_EQ(deliver(0x002115E0, 0x00030004, {{8, 0xFFFFFFFF}, {12, 0x100}}), 16u);
    EXPECT_EQ(deliver(0x002115E0, 0x00030004, {{8, 2}, {12, 0}}), 16u);
    EXPECT_EQ(core->world_receives().take_received_lift_locks(),
              (std::vector<tovik::lan::RemoteLift>{{2, 0x00030004, -1, true},
                                                   {2, 0x00030004, 2, false}}));
    EXPECT_EQ(deliver(0x0022E710, 0x02000001, {{8, 77}}, 0xFFFFFFFF, "gate two"), 76u);
    EXPECT_EQ(core->world_receives().take_received_add_checkpoints(),
              (std::vector<tovik::lan::RemoteAddCheckpoint>{{2, 0x02000001, 77, "gate two"}}));

    // A notice of a key the console's key map holds is kept with the rebuilt
    // message's stamp; one of an unknown key is consumed and dropped.
    const std::uint32_t insert[] = {0x02000001, 1, 0x01D50000};
    core->call(core->memory, 0x003FB650, insert);
    const std::uint32_t stack = core->stack_pointer;
    EXPECT_EQ(deliver(0x0022E4F0, 0x02000001, {}), 8u);
    EXPECT_EQ(deliver(0x0022E4F0, 0x03000001, {}), 8u);
    EXPECT_EQ(core->stack_pointer, stack);
    const auto notices = core->world_receives().take_received_respawns();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].key, 0x02000001u);
    // Notices and respawns share one queue, and this flag tells them apart.
    EXPECT_FALSE(notices[0].respawn);
    EXPECT_EQ(notices[0].client, 2u);
    // The message was delivered with stamp 0x40, so 0x55 shows that the time is taken anew on this
    // console.
    EXPECT_EQ(notices[0].stamp, 0x55u) << "the network time the rebuilt message carries";
    EXPECT_EQ(core->memory.read(0x005723C8, 1), 0u) << "the busy byte is cleared";
}

TEST_F(WorldReceives, MalformedOrEarlyMessagesLeaveNoRecord) {
    struct Case {
        std::uint32_t routine;
        std::uint32_t short_length;
    };
    // Each length is one byte below the full size of 24, 16, 76 or 8, which pins the limit
    // exactly.
    for (const Case c :
         {Case{0x00170200, 23}, Case{0x002115E0, 15}, Case{0x0022E710, 75}, Case{0x0022E4F0, 7}}) {
        EXPECT_EQ(error_of([&] { deliver(c.routine, 0x02000001, {}, c.short_length); }),
                  "unhosted(0x" + tovik::hex8(c.routine) + "): a truncated world message");
    }
    // A label that fills its 64 bytes without an end is the sender's fault,
    // also when the message is longer (a zero after the field does not end
    // it) or of a length the engine does not know.
    for (const std::uint32_t length : {76u, 100u, 0xFFFFFFFFu})
        EXPECT_EQ(
            error_of([&] { deliver(0x0022E710, 0x02000001, {}, length, std::string(64, 'x')); }),
            "unhosted(0x0022e800): an unterminated cAddCheckpointMsg label (strlen past the "
            "packet)")
            << length;
    // Before the game is ready every message is consumed and dropped.
    core->memory.write(0x005721D0, 1, 0);
    EXPECT_EQ(deliver(0x00170200, 0x01000001, {}), 24u);
    EXPECT_EQ(deliver(0x0022E710, 0x01000001, {}), 76u);
    // These four checks also cover the malformed deliveries above, since nothing has been taken
    // from the queues until now.
    EXPECT_TRUE(core->world_receives().take_received_hotbox_messages().empty());
    EXPECT_TRUE(core->world_receives().take_received_add_checkpoints().empty());
    EXPECT_TRUE(core->world_receives().take_received_lift_locks().empty());
    EXPECT_TRUE(core->world_receives().take_received_respawns().empty());
    EXPECT_EQ(core->memory.read(0x005723C8, 1), 0u);
}

TEST_F(WorldReceives, ARespawnOfAKnownPlayerIsJournaledAndBodyNativesAreQueued) {
    // The player has to be known in several places: the list of humans, the incarnation binding,
    // the key at +0x0C of its block, and the key map filled through 0x003FB650.
    tovik::lan::RemoteHuman human;
    human.key = 0x02000001;
    human.block = 0x01D50000;
    core->humans().remote_humans.push_back(human);
    core->object_manager().bind_incarnation(human.key);
    core->memory.write(0x01D5000C, 4, human.key);
    const std::uint32_t insert[] = {0x02000001, 1, 0x01D50000};
    core->call(core->memory, 0x003FB650, insert);
    const std::uint32_t stack = core->stack_pointer;
    // Counted beforehand so that the check below sees only what the respawn adds, whatever the
    // journal already held.
    const std::size_t events = core->journal().remote_records.size();
    EXPECT_EQ(deliver(0x0022E320, 0x02000001, {{8, 3}}), 12u);
    EXPECT_EQ(deliver(0x0022E320, 0x03000001, {{8, 4}}), 12u);  // no such player: dropped
    EXPECT_EQ(core->stack_pointer, stack);
    ASSERT_EQ(core->world_receives().respawns.size(), 1u);
    EXPECT_TRUE(core->world_receives().respawns[0].respawn);
    EXPECT_EQ(core->world_receives().respawns[0].value, 3u);
    // The receiver is the block that the key map gives for the target key.
    EXPECT_EQ(core->world_receives().respawns[0].target.receiver, 0x01D50000u);
    EXPECT_TRUE(core->world_receives().respawns[0].journaled);
    ASSERT_EQ(core->journal().remote_records.size(), events + 1);
    EXPECT_EQ(core->journal().remote_records.back().kind, 12u);
    // Taking the respawns also removes their journal records, so no record of kind 12 may remain
    // afterwards.
    EXPECT_EQ(core->world_receives().take_received_respawns().size(), 1u);
    for (const auto& e : core->journal().remote_records) EXPECT_NE(e.kind, 12u);

    EXPECT_EQ(deliver(0x0025DEF0, 0x02000001, {{8, 5}}), 12u);
    EXPECT_EQ(deliver(0x0025E220, 0x02000001, {{8, 6}, {12, 7}}), 16u);
    // The key is in no map, so the 16 bytes are consumed without a record; that is why only two
    // are expected from three deliveries.
    EXPECT_EQ(deliver(0x0025E220, 0x03000001, {{8, 6}, {12, 7}}), 16u);
    const auto natives = core->world_receives().take_received_body_natives();
    ASSERT_EQ(natives.size(), 2u);
    EXPECT_TRUE(natives[0].plain);
    EXPECT_EQ(natives[0].value, 5u);
    // Unlike a checkpoint notice, this record keeps the sender's own stamp.
    EXPECT_EQ(natives[0].stamp, 0x40u);
    EXPECT_FALSE(natives[1].plain);
    EXPECT_EQ(natives[1].figure, 7u);
    EXPECT_EQ(error_of([&] { deliver(0x0025E220, 0x02000001, {}, 15); }),
              "unhosted(0x0025e220): a truncated world message");
}

}  // namespace lan_net_world_senders_test
