/*
 * Runs the LAN message senders on a freshly built core and checks the packets they hand over, byte
 * by byte. Two send paths, the console's packet routine and the engine library's send, end in one
 * global list that keeps the argument words and the packet bytes as they stood at the call. A test
 * calls start first, since that builds the core, binds the recording routines, empties the list
 * and fills in the message registrations; it then calls a sender and reads the list. One test also
 * writes sent packets back into console memory and runs the receive routines on them. Refusals are
 * checked by their error text.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_typed_receives_takes.h"

#include "console_address.h"
#include "error_text.h"
#include "lan_net_session.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

#include <gtest/gtest.h>

#include <bit>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lan_registered_senders_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

// What the console's send routine and the engine's send were handed.
struct Sent {
    // From the console's packet routine the order is registration, size, data address, target,
    // flags. From the engine's send the registration is at index 4, the size at 5 and the data
    // address at 6.
    std::vector<std::uint32_t> words;
    std::vector<std::uint8_t> bytes;
};
// Global because the free function record_packet and the lambda in start both append to it. It
// outlives a test, so start has to clear it.
std::vector<Sent> sends;
// The client number given as owner of whatever object a sender asks about: 2 is another client, 1
// is the console that start(false) builds, and 0xFFFFFFFF is no object.
std::uint32_t owner_answer = 2;

// Copies words and bytes during the call: the span and the packet's console memory belong to the
// sender and may hold something else once it returns.
Sent capture(LevelLoadMemory& m, std::span<const std::uint32_t> w, std::uint32_t size,
             std::uint32_t data) {
    Sent s;
    s.words.assign(w.begin(), w.end());
    for (std::uint32_t i = 0; i < size; ++i)
        s.bytes.push_back(static_cast<std::uint8_t>(m.read(data + i, 1)));
    return s;
}

std::uint32_t record_packet(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    sends.push_back(capture(m, w, w[1], w[2]));
    return 1;
}

// A fixed time keeps what the senders do with the clock the same from run to run.
std::uint32_t clock_of_senders(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0x10;
}

std::uint32_t owner_of_agent(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return owner_answer;
}

// Joins width bytes, lowest first, so FB FF FF FF at width 4 gives 0xFFFFFFFB, which is -5 as a
// signed word. A packet shorter than at + width throws through b.at instead of reading past its
// end. The width must not exceed 4, or the shift would leave the 32-bit word.
std::uint32_t le_at(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(b.at(at + i)) << (8 * i);
    return v;
}

// Client 1's console (or the session host's) in a running network game,
// every class these senders use registered.
class RegisteredSenders : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    // May be called again within a test: the second call replaces the core and empties the list,
    // as the host switch test does when it goes from client to host.
    void start(bool host) {
        library.local_index = host ? 0 : 1;
        tovik::lan::LanNetLibrary l = library.library();
        // Set before the library is moved into the core. It captures the fixture and not a number,
        // so a test can change engine_answer after start and the next send sees it.
        l.send_game_message = [this](tovik::lan::LanHne*, LevelLoadMemory& m,
                                     std::span<const std::uint32_t> w) {
            sends.push_back(capture(m, w, w[5], w[6]));
            return engine_answer;
        };
        core = std::make_unique<LanNetCore>(
            transport, [] { return std::uint64_t{0}; }, host, std::move(l));
        sends.clear();
        owner_answer = 2;
        core->bind_routine("tovik::lan::send_packet", record_packet);
        core->bind_routine("tovik::lan::network_clock", clock_of_senders);
        core->bind_routine("tovik::lan::object_owner", owner_of_agent);
        auto& m = core->memory;
        // These two bytes mark a network game that is running. With the second one at 0 a sender
        // returns false and sends nothing, as the end of the thin senders' test shows.
        m.write(0x005721C8, 1, 1);
        m.write(0x005721D0, 1, 1);
        m.write(0x00494178, 1, library.local_index);
        // The registration words of the message classes. They share the value 0x21, so a check of
        // words[0] shows that a registration was passed on but not which class it belongs to.
        for (const std::uint32_t word : {0x004FF0F0u, 0x004FF0E8u, 0x004FF0E0u, 0x004FF0F8u,
                                         0x004FF100u, 0x004FF108u, 0x004FF110u, 0x004FF120u,
                                         0x004FF118u, 0x0055A220u, 0x004F7C48u, 0x004F7C40u,
                                         0x0051EE60u, 0x0055A1F8u, 0x0055A200u, 0x0052ACF0u,
                                         0x004F80A0u, 0x004F80B0u, 0x0052ACD0u, 0x0051EE40u,
                                         0x0051F090u})
            m.write(word, 4, 0x21);
        // The two player sound registrations differ from each other, so that a test can tell which
        // of them a sound used.
        m.write(0x004F53D0, 4, 0x31);
        m.write(0x004F53E0, 4, 0x32);
    }
    // 0 lets a player sound through; another value, such as 23, comes back as the number in the
    // sender's error.
    std::uint32_t engine_answer = 0;
};

// The notice is filled with a different value per member, so the bytes show which member each
// class puts where: 0x0B000002 goes to +8 for the first and third class, the low byte 0x77 of
// 0x1277 to +12 for the third, and 0xFFFFFFFF and 9 to +8 and +12 for the last. The second class
// is just the 8-byte header and has flags 0.
TEST_F(RegisteredSenders, AnAiNoticeGoesFromAClientToTheSessionHostInItsClassesLayout) {
    start(false);
    struct Case {
        std::uint32_t klass;
        std::uint32_t size;
        std::uint32_t flags;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> fields;  // offset, width
        // Runs parallel to fields, entry by entry; a shorter list would be read past its end in
        // the loop below.
        std::vector<std::uint32_t> values;
    };
    const Case cases[] = {
        {0x004FF278, 16, 64, {{8, 4}}, {0x0B000002}},
        {0x004FF270, 8, 0, {}, {}},
        {0x004FF298, 16, 64, {{8, 4}, {12, 1}}, {0x0B000002, 0x77}},
        {0x004FF288, 16, 64, {{8, 4}, {12, 4}}, {0xFFFFFFFF, 9}},
    };
    for (const Case& c : cases) {
        sends.clear();
        // A send takes room on the console stack for its packet, and a pointer not given back
        // would drift further with each message.
        const std::uint32_t before = core->stack_pointer;
        tovik::lan::AiNotice notice{0xDEAD, c.klass, 0x02000001, 0x0B000002, 0x1277, 0xFFFFFFFF, 9};
        EXPECT_TRUE(core->typed_receives().send_ai_notice(notice));
        EXPECT_EQ(core->stack_pointer, before);
        ASSERT_EQ(sends.size(), 1u);
        // The data address is compared with itself, which leaves it unchecked: it depends on where
        // the stack stands.
        EXPECT_EQ(sends[0].words, (std::vector<std::uint32_t>{0x21, c.size, sends[0].words[2], 1, c.flags}));
        EXPECT_EQ(le_at(sends[0].bytes, 0, 4), 0x40u);
        EXPECT_EQ(le_at(sends[0].bytes, 4, 4), 0x02000001u);
        for (std::size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(le_at(sends[0].bytes, c.fields[i].first, c.fields[i].second), c.values[i]);
        EXPECT_EQ(core->log_lines.back(),
                  "003c9420: AI notice 0x" + tovik::hex8(c.klass) + " for 0x02000001 sent to "
                  "the session host");
    }
    // The class is looked up before anything else is decided, so this same text is expected twice,
    // first with no load running and then during one.
    const std::string unknown =
        "unhosted(0x003c9420): an AI notice of a script key that is not one of the networked "
        "cAI*Msg classes";
    EXPECT_EQ(error_of([&] { core->typed_receives().send_ai_notice({0, 0x004FF999, 1, 2, 0, 0, 0}); }), unknown);
    // Refused also while a level loads, before the pump's guard.
    core->start_load_pump();
    EXPECT_EQ(error_of([&] { core->typed_receives().send_ai_notice({0, 0x004FF999, 1, 2, 0, 0, 0}); }), unknown);
    // With a known class the pump's guard is what refuses. The pump has to be running here and is
    // stopped at the end of the test.
    const std::uint32_t before = core->stack_pointer;
    EXPECT_EQ(error_of([&] { core->typed_receives().send_ai_notice({0, 0x004FF278, 1, 2, 0, 0, 0}); }),
              "LAN world message send during background load pump; defer until stop_load_pump");
    EXPECT_EQ(core->stack_pointer, before);
    core->stop_load_pump();
}

// The session host is where these notices go, so on that console the sender returns false and puts
// nothing on the wire.
TEST_F(RegisteredSenders, TheSessionHostSendsNoAiNotice) {
    start(true);
    EXPECT_FALSE(core->typed_receives().send_ai_notice({0, 0x004FF278, 1, 2, 0, 0, 0}));
    EXPECT_TRUE(sends.empty());
}

// The return value does not say that a packet left: false is for an agent this console owns, while
// true covers both a packet sent to the owner and an object that has no owner.
TEST_F(RegisteredSenders, ACancelCountGoesToTheAgentsOwnerOnly) {
    start(false);
    // 256 is the first count that does not fit a byte. The owner is still client 2 here, so the
    // refusal comes from the range and not from the owner.
    EXPECT_EQ(error_of([&] { core->typed_receives().send_cancel_count(0x0B000003, 256); }),
              "unhosted(0x003e6690): a cancel count outside the original unsigned byte");
    owner_answer = 1;  // this console
    EXPECT_FALSE(core->typed_receives().send_cancel_count(0x0B000003, 5));
    owner_answer = 0xFFFFFFFF;  // no object
    EXPECT_TRUE(core->typed_receives().send_cancel_count(0x0B000003, 5));
    EXPECT_TRUE(sends.empty());
    // With client 2 as owner the packet is addressed to 2, and 255, the largest count allowed, is
    // written as a whole word at +12.
    owner_answer = 2;
    EXPECT_TRUE(core->typed_receives().send_cancel_count(0x0B000003, 255));
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].words[3], 2u);
    EXPECT_EQ(sends[0].bytes[8], 0x28u);
    EXPECT_EQ(sends[0].bytes[9], 2u);
    EXPECT_EQ(le_at(sends[0].bytes, 12, 4), 255u);
    EXPECT_EQ(le_at(sends[0].bytes, 4, 4), 0x0B000003u);
}

// A client's host switch returns false without a packet, while the session host's goes out with
// target 0xFFFFFFFF.
TEST_F(RegisteredSenders, OnlyTheHostSwitchesAndTheShuttleGoesAlsoDuringALoad) {
    start(false);
    EXPECT_FALSE(core->typed_receives().send_host_switch(0x300, 1));
    EXPECT_TRUE(sends.empty());
    start(true);
    EXPECT_TRUE(core->typed_receives().send_host_switch(0x300, 7));
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].words, (std::vector<std::uint32_t>{0x21, 12, sends[0].words[2], 0xFFFFFFFF, 64}));
    EXPECT_EQ(sends[0].bytes[8], 7u);
    // The shuttle message is not held back by the load pump, unlike an AI notice, which raises an
    // error at this point. The pump must also still be running after the send.
    core->start_load_pump();
    EXPECT_TRUE(core->typed_receives().send_ni_shuttle(0x301, -2));
    EXPECT_TRUE(core->load_pump_running());
    core->stop_load_pump();
    // The list was not cleared, so the shuttle is the second entry. Its -2 arrives as 0xFFFFFFFE,
    // and its flags are 0 where the switch had 64.
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(le_at(sends[1].bytes, 8, 4), 0xFFFFFFFEu);
    EXPECT_EQ(sends[1].words[4], 0u);
}

// This sender uses the engine's send and not the console's packet routine, so the words follow the
// other order and the target, 2, is at index 3.
TEST_F(RegisteredSenders, APlayerSoundGoesToTheEngineWithItsNameInTheSixteenByteField) {
    start(false);
    core->typed_receives().send_player_sound(2, false, 5, "theme_a", 3, 4, 1);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].words[0], 64u);
    EXPECT_EQ(sends[0].words[1], 0u);
    EXPECT_EQ(sends[0].words[2], 2u);
    EXPECT_EQ(sends[0].words[3], 2u);
    EXPECT_EQ(sends[0].words[4], 0x31u);
    EXPECT_EQ(sends[0].bytes.size(), 48u);
    EXPECT_EQ(le_at(sends[0].bytes, 8, 4), 5u);
    // The name field starts at +16. Seven letters fill +16 to +22, the zero byte follows at +23,
    // and the next number begins at +32 whatever the name's length.
    EXPECT_EQ(std::string(sends[0].bytes.begin() + 16, sends[0].bytes.begin() + 23), "theme_a");
    EXPECT_EQ(sends[0].bytes[23], 0u);
    EXPECT_EQ(le_at(sends[0].bytes, 32, 4), 3u);
    EXPECT_EQ(le_at(sends[0].bytes, 36, 4), 4u);
    EXPECT_EQ(sends[0].bytes[40], 1u);
    // The true form uses the other registration and another layout: +36 holds the last argument as
    // a byte, where the false form has the word 4. The 9 passed here does not appear there.
    core->typed_receives().send_player_sound(2, true, 5, "", 0, 9, 1);
    EXPECT_EQ(sends.back().words[4], 0x32u);
    EXPECT_EQ(sends.back().bytes[36], 1u);
    EXPECT_EQ(sends.back().bytes[37], 0u);
    // Sixteen letters would fill the field and leave no room for the closing zero byte.
    EXPECT_EQ(error_of([&] { core->typed_receives().send_player_sound(2, false, 5, std::string(16, 'x'), 0, 0, 0); }),
              "LAN player sound: name exceeds the retail 16-byte field");
    engine_answer = 23;
    // An engine error is raised only after the packet was built, so the stack pointer must be put
    // back on that path too.
    const std::uint32_t before = core->stack_pointer;
    EXPECT_EQ(error_of([&] { core->typed_receives().send_player_sound(1, false, 5, "x", 0, 0, 0); }),
              "LAN player sound send failed with HNE error 23");
    EXPECT_EQ(core->stack_pointer, before);
    // The engine would still answer 23, yet the error names the registration: it is checked before
    // the engine is called.
    core->memory.write(0x004F53D0, 4, 0);
    EXPECT_EQ(error_of([&] { core->typed_receives().send_player_sound(2, false, 5, "x", 0, 0, 0); }),
              "unhosted(0x0020e950): the player sound registration is unavailable");
    EXPECT_EQ(core->stack_pointer, before);
}

// Shows that 0 and 256 both count as no registration, while 9 and 0x21 are accepted, and that the
// check comes ahead of the one on the message's content.
TEST_F(RegisteredSenders, AMissingRegistrationLeavesTheConsoleStackAsItWas) {
    start(false);
    core->memory.write(0x004FF0F0, 4, 256);
    const std::uint32_t before = core->stack_pointer;
    EXPECT_EQ(error_of([&] { core->typed_receives().send_ai_notice({0, 0x004FF278, 1, 2, 0, 0, 0}); }),
              "unhosted(0x00270180): the message's HNE registration is unavailable");
    EXPECT_EQ(core->stack_pointer, before);
    core->memory.write(0x004F5470, 4, 0);
    EXPECT_EQ(error_of([&] { core->world_receives().send_gobj_trigger_event(1, 2, 3, 4, 5, 0x0001FFFF); }),
              "unhosted(0x002118d0): the message's HNE registration is unavailable");
    // The label is already too long here, but the missing registration is reported first. Once
    // 0x004F7948 holds 9, the same call gets as far as the label and is refused for its 64
    // letters.
    EXPECT_EQ(error_of([&] { core->world_receives().send_add_checkpoint(1, 2, std::string(64, 'c')); }),
              "unhosted(0x0022e680): the message's HNE registration is unavailable");
    core->memory.write(0x004F7948, 4, 9);
    EXPECT_EQ(error_of([&] { core->world_receives().send_add_checkpoint(1, 2, std::string(64, 'c')); }),
              "unhosted(0x0022e680): a label of 0x40 bytes or more (strncpy leaves it "
              "unterminated for the receive's strlen)");
    // One comparison covers the four refusals since the first reading, as none of them may leave
    // room taken on the stack.
    EXPECT_EQ(core->stack_pointer, before);
}

// Each row names a send and the packet expected from it; the loop applies the same checks to them,
// so a new sender needs just a row.
TEST_F(RegisteredSenders, TheThinSendersLayOutTheirRowsFields) {
    start(false);
    struct Case {
        const char* name;
        // Runs in the loop, after the list was cleared, and not while the table is built. It
        // refers to core, blast and callout, which must outlive the table.
        std::function<bool()> send;
        std::uint32_t size;
        std::uint32_t key;
        std::uint32_t target;
        std::uint32_t flags;
        // Only the listed places are compared, so a field left out of a row is not checked.
        std::vector<std::array<std::uint32_t, 3>> fields;  // offset, width, value
    };
    tovik::lan::BlastSend blast{0x0A000001, -5, {1, 2, 3}, true, false};
    // The five distinct numbers 10 to 14 expose the wire order: 10 and 11 stay in front at +12 and
    // +16, 13 and 14 follow, and 12 moves to the end at +28.
    tovik::lan::CalloutSend callout{0xFFFF, 7, 2, 3, 10, 11, 12, 13, 14};
    // Some values are chosen to show narrowing and sign: the object action 0x1FF is cut to the
    // byte 0xFF, the blast's -5 becomes 0xFFFFFFFB, and the weapon's -3 becomes 0xFFFFFFFD. The
    // label is the one row with a single client as its target, and body native the one with flags
    // 0.
    const Case cases[] = {
        {"blast", [&] { return core->typed_receives().send_blast(blast); }, 36, 0, 0xFFFFFFFF, 64,
         {{8, 4, 0x0A000001}, {12, 4, 0xFFFFFFFB}, {16, 4, 1}, {24, 4, 3}, {28, 4, 1}, {32, 4, 0}}},
        {"ignition", [&] { return core->typed_receives().send_ignition(0x300, 0x301, 9); }, 20, 0x300, 0xFFFFFFFF, 64,
         {{8, 1, 0x44}, {9, 1, 6}, {12, 4, 0x301}, {16, 4, 9}}},
        {"object action", [&] { return core->typed_receives().send_object_action(0x302, 0x1FF, 5, 6, 7, 8); }, 28,
         0x302, 0xFFFFFFFF, 64, {{8, 1, 0xFF}, {9, 1, 7}, {12, 4, 5}, {20, 4, 7}, {24, 1, 8}}},
        {"hud object", [&] { return core->typed_receives().send_hud_object_notice(0x55); }, 12, 0, 0xFFFFFFFF, 64,
         {{8, 4, 0x55}}},
        {"body native", [&] { return core->typed_receives().send_body_native(0x303, 4, true); }, 12, 0x303, 0xFFFFFFFF,
         0, {{8, 4, 4}}},
        {"body figure", [&] { return core->typed_receives().send_body_native_figure(0x304, 4, 9, true); }, 16, 0x304,
         0xFFFFFFFF, 64, {{8, 4, 4}, {12, 4, 9}}},
        {"weapon", [&] { return core->typed_receives().send_weapon_message(0x305, 1, 2, -3); }, 24, 0x305,
         0xFFFFFFFF, 64, {{8, 1, 1}, {12, 4, 0}, {16, 1, 2}, {20, 4, 0xFFFFFFFD}}},
        {"callout", [&] { return core->typed_receives().send_callout(callout); }, 32, 0, 0xFFFFFFFF, 64,
         {{8, 1, 1}, {9, 1, 2}, {10, 1, 3}, {11, 1, 0}, {12, 4, 10}, {16, 4, 11}, {20, 4, 13},
          {24, 4, 14}, {28, 4, 12}}},
        {"label", [&] { return core->typed_receives().send_label(4, 5, 6, 7, 2); }, 24, 0, 2, 64,
         {{8, 1, 4}, {9, 1, 0}, {12, 4, 5}, {16, 4, 6}, {20, 4, 7}}},
    };
    for (const Case& c : cases) {
        sends.clear();
        const std::uint32_t before = core->stack_pointer;
        EXPECT_TRUE(c.send()) << c.name;
        EXPECT_EQ(core->stack_pointer, before) << c.name;
        // Stops the test when nothing was sent, because the lines below index the first entry.
        ASSERT_EQ(sends.size(), 1u) << c.name;
        EXPECT_EQ(sends[0].words[1], c.size) << c.name;
        EXPECT_EQ(sends[0].words[3], c.target) << c.name;
        EXPECT_EQ(sends[0].words[4], c.flags) << c.name;
        EXPECT_EQ(le_at(sends[0].bytes, 0, 4), 0x40u) << c.name;
        EXPECT_EQ(le_at(sends[0].bytes, 4, 4), c.key) << c.name;
        for (const auto& [offset, width, value] : c.fields)
            EXPECT_EQ(le_at(sends[0].bytes, offset, width), value) << c.name << " +" << offset;
    }
    sends.clear();
    // With false as the last argument both body senders decline and return false. The list was
    // emptied just before, so the check after them speaks for these two calls.
    EXPECT_FALSE(core->typed_receives().send_body_native(0x303, 4, false));
    EXPECT_FALSE(core->typed_receives().send_body_native_figure(0x303, 4, 1, false));
    EXPECT_TRUE(sends.empty());
    core->memory.write(0x0051EE40, 4, 0);
    EXPECT_EQ(error_of([&] { core->typed_receives().send_callout(callout); }),
              "unhosted(0x002c53a0): the NetCalloutMsg registration (*0051ee40) is unavailable");
    // 300 is refused like 0: a registration has to be below 256 to count.
    core->memory.write(0x0051F090, 4, 300);
    EXPECT_EQ(error_of([&] { core->typed_receives().send_label(1, 2, 3, 4, 0); }),
              "unhosted(0x002d2920): the NetLabelMsg registration (*0051f090) is unavailable");
    // The label's registration is still the bad 300, but no error comes: whether the game runs is
    // asked first, and then the answer is a plain false.
    core->memory.write(0x005721D0, 1, 0);
    EXPECT_FALSE(core->typed_receives().send_label(1, 2, 3, 4, 0));
    EXPECT_FALSE(core->typed_receives().send_blast(blast));
    EXPECT_TRUE(sends.empty());
}

// Feeds each packet back to the same core as if another client had sent it, so a sender and its
// receive routine that disagree about a field fail here.
TEST_F(RegisteredSenders, ABlastCalloutLabelAndEndOfLevelReadBackAsTheySent) {
    start(false);
    constexpr std::uint32_t kInbox = 0x01E30000;
    // From client 3; the ENDLEVEL, which only the session host sends, from
    // client 0.
    const auto receive_last = [&](std::uint32_t routine) {
        // Takes the newest packet in the list, so the message to be received must be the last one
        // sent. The routine gets the sender's client number as its third argument and the address
        // of the bytes as its fourth.
        for (std::size_t i = 0; i < sends.back().bytes.size(); ++i)
            core->memory.write(kInbox + static_cast<std::uint32_t>(i), 1, sends.back().bytes[i]);
        const std::uint32_t args[] = {0, 0, routine == 0x0020E350 ? 0u : 3u, kInbox};
        return core->call(core->memory, routine, args);
    };
    // The centre is the play's point, as float bits.
    const std::uint32_t x = std::bit_cast<std::uint32_t>(1.0f);
    const std::uint32_t y = std::bit_cast<std::uint32_t>(-2.0f);
    const std::uint32_t z = std::bit_cast<std::uint32_t>(3.0f);
    tovik::lan::BlastSend blast{0x0A000001, -5, {x, y, z}, true, false};
    ASSERT_TRUE(core->typed_receives().send_blast(blast));
    // The receive routine answers the number of bytes it used, which for a whole packet is the
    // size that was sent.
    EXPECT_EQ(receive_last(0x002C6370), 36u);
    ASSERT_EQ(core->typed_receives().received_blasts.size(), 1u);
    EXPECT_EQ(core->typed_receives().received_blasts[0].words,
              (std::array<std::uint32_t, 5>{0x0A000001, 0xFFFFFFFB, x, y, z}));
    // The two flags were sent with different values, so swapping them would be noticed.
    EXPECT_TRUE(core->typed_receives().received_blasts[0].flag_a);
    EXPECT_FALSE(core->typed_receives().received_blasts[0].flag_b);

    tovik::lan::CalloutSend callout{0, 1, 2, 3, 10, 11, 12, 13, 14};
    ASSERT_TRUE(core->typed_receives().send_callout(callout));
    EXPECT_EQ(receive_last(0x002C50E0), 32u);
    const auto callouts = core->typed_receives().take_received_callouts();
    ASSERT_EQ(callouts.size(), 1u);
    EXPECT_EQ(callouts[0].client, 3u);
    EXPECT_TRUE(callouts[0].clear);
    // The record order A, B, C, D, E is the sender's value, object, extra
    // a (last on the wire), extra b, extra c.
    EXPECT_EQ(callouts[0].words, (std::array<std::uint32_t, 5>{10, 11, 12, 13, 14}));

    ASSERT_TRUE(core->typed_receives().send_label(4, 5, 6, 7, 0));
    EXPECT_EQ(receive_last(0x002D2650), 24u);
    const auto labels = core->typed_receives().take_received_labels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].kind, 4u);
    EXPECT_EQ(labels[0].object, 5u);
    EXPECT_EQ(labels[0].value, 6u);
    EXPECT_EQ(labels[0].extra, 7u);

    // No sender is called for this one. The label's bytes in the list are overwritten with a
    // 16-byte packet that has 2 at +8 and the value 9 at +12.
    std::uint32_t ended = 0;
    core->session().bind_end_level_receiver([&](const tovik::lan::RemoteEndLevel& e) { ended = e.value; });
    sends.back().bytes.assign(16, 0);
    sends.back().bytes[8] = 2;
    sends.back().bytes[12] = 9;
    EXPECT_EQ(receive_last(0x0020E350), 16u);
    EXPECT_EQ(ended, 9u);
    // The bound receiver got the value, so nothing is kept in the list for a later take.
    EXPECT_TRUE(core->typed_receives().received_end_levels.empty());
    // A joiner's ENDLEVEL is refused at the door: only the session host
    // ends the level for everyone.
    const std::uint32_t from_joiner[] = {0, 0, 2, kInbox};
    // Reset so that the 9 from before cannot hide a second delivery. The inbox still holds the
    // good packet, and the sender's number, 2, is the one thing that differs.
    ended = 0;
    EXPECT_EQ(error_of([&] { core->call(core->memory, 0x0020E350, from_joiner); }),
              "unhosted(0x0020e350): a message from client 2, which only the session host sends");
    EXPECT_EQ(ended, 0u);

    struct Case {
        std::uint32_t routine;
        std::uint32_t length;
        const char* error;
    };
    // The first four lengths are one byte below the sizes received above: 35 for 36, 31 for 32, 15
    // for 16 and 23 for 24.
    const Case cases[] = {
        {0x002C6370, 35, "unhosted(0x002c6370): a truncated cNetCreateBlastMsg"},
        {0x002C50E0, 31, "unhosted(0x002c50e0): a truncated NetCalloutMsg"},
        {0x0020E350, 15, "unhosted(0x0020e350): a truncated ENDLEVEL packet"},
        {0x002D2650, 23, "unhosted(0x002d2650): a truncated NetLabelMsg"},
        {0x002D7190, 23, "unhosted(0x002d7190): a truncated cNetNPCMsgs"},
        {0x002D7620, 35, "unhosted(0x002d7620): a truncated objective message"},
        {0x003167C0, 15, "unhosted(0x003167c0): a truncated cNetShatterMsg"},
    };
    for (const Case& c : cases) {
        // Sets the length the receive routine is told. The bytes in the inbox are still those of
        // the end-level packet for each routine, so it is the length that gets them refused.
        library.payload_length = c.length;
        EXPECT_EQ(error_of([&] { receive_last(c.routine); }), c.error);
    }
    // Still the one blast from the start of the test: the truncated one added nothing.
    EXPECT_EQ(core->typed_receives().received_blasts.size(), 1u);
}

}  // namespace lan_registered_senders_test
