#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "lan_net_received.h"

#include "error_text.h"
#include "python_reference.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <bit>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "tovik_test_paths.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace lan_generic_senders_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

// The top byte less one gives the client, as the kill-statistics cases show: 0x02000001 is refused
// as the local player (client 1), and 0x04000002 is the case for client 3.
constexpr std::uint32_t kActor = 0x02000001;
constexpr std::uint32_t kActorObject = 0x01E10000;
// The two class words differ only in the answer found through them. Writing the silent one into
// the actor object's first word is how a test turns a known actor into one that must not send.
constexpr std::uint32_t kSendingClass = 0x01D38000;  // its +0x18 answers 1
constexpr std::uint32_t kSilentClass = 0x01D380F0;   // its +0x18 answers 0
constexpr std::uint32_t kVictim = 0x0B000001;
constexpr std::uint32_t kRegistration = 0x21;
// Serves both as a broadcast target and as the widened form of a signed 16-bit target of -1.
constexpr std::uint32_t kEvery = 0xFFFFFFFFu;

// One captured call to the send routine. The bytes are an owned copy, so they stay valid after the
// sender has released its stack space or reused the memory.
struct Sent {
    std::uint32_t registration = 0;
    std::uint32_t size = 0;
    std::uint32_t target = 0;
    std::uint32_t flags = 0;
    Bytes bytes;
};
// Global because the bound routines are plain functions with no access to the fixture. Clear it
// before a send whose count or first entry is to be checked.
std::vector<Sent> sends;
// The client index returned as the owner of whatever object is asked about. The default of 2 is
// neither the local client 1 nor the host slot 0; 1 means "owned here" and 4 is past the last
// client.
std::uint32_t owner_answer = 2;

// Stands in for the packet routine. The argument words are registration, size, message address,
// target and flags; word 2 is used only to read the bytes and is not recorded, since the address
// is no part of the message.
std::uint32_t record_send(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    Sent s{w[0], w[1], w[3], w[4], {}};
    for (std::uint32_t i = 0; i < w[1]; ++i) s.bytes.push_back(static_cast<std::uint8_t>(m.read(w[2] + i, 1)));
    sends.push_back(std::move(s));
    return 1;
}

// A constant clock keeps messages that carry a time equal from run to run, which a byte comparison
// with the model needs.
std::uint32_t clock_of_test(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return 0x10; }

std::uint32_t owner_of_test(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return owner_answer;
}

// Lower case, two digits for each byte and no separators, because the result is compared as text
// with the model's hex column: 0x05 becomes "05" and 0xAF becomes "af".
std::string hex_of(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Client 1's console in a running network game, hosting the session's
// messages that need it, with its own human's object in the key map and a
// registered NPC.
class GenericSenders : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    // Also called by hand inside a test to get a fresh core between cases, so it must reset
    // everything a case may change, including the globals.
    void SetUp() override {
        library.local_index = 1;
        library.session_host_slot = 0;
        // Selects the route on which a backpack is built as a generic message. With this false it
        // goes to the library's send_backpack callback instead.
        transport.console_wire = true;
        tovik::lan::LanNetLibrary l = library.library();
        // Flattens the call into words so a test can compare it with one vector. The signed target
        // is sign-extended on the way, so -1 is stored as 0xFFFFFFFF; of the contents only the
        // length is kept.
        l.send_backpack = [this](tovik::lan::LanHne*, std::uint8_t type, std::uint8_t owner, std::uint32_t backpack,
                                 std::uint32_t key, std::int16_t target, const Bytes& contents) {
            engine_backpacks.push_back({type, owner, backpack, key, static_cast<std::uint32_t>(target),
                                        static_cast<std::uint32_t>(contents.size())});
        };
        core = std::make_unique<LanNetCore>(transport, [] { return std::uint64_t{0}; }, true, std::move(l));
        sends.clear();
        owner_answer = 2;
        // Binding by name must follow the construction of the core and come before the first send,
        // or the sends would not reach the recorder.
        core->bind_routine("tovik::lan::send_packet", record_send);
        core->bind_routine("tovik::lan::network_clock", clock_of_test);
        core->bind_routine("tovik::lan::object_owner", owner_of_test);
        auto& m = core->memory;
        // These cells are the state the senders test. As the refusal cases show, 0x005721C8 is the
        // network game, 0x005721D0 is readiness and 0x005721C0 is being the session host; clearing
        // one makes the matching sends do nothing.
        m.write(0x005721C8, 1, 1);
        m.write(0x005721D0, 1, 1);
        m.write(0x005721C0, 1, 1);
        m.write(0x00494178, 1, 1);
        // The registration value that the first test expects in every recorded send.
        m.write(0x005061C8, 4, kRegistration);
        // The actor must be reachable both ways: the key map leads from the key to this object,
        // and the object holds its class word at +0 and its own key at +0x10.
        m.write(kActorObject, 4, kSendingClass);
        m.write(kActorObject + 0x10, 4, kActor);
        library.netmap[kActor] = {1, kActorObject};
        // Kill statistics demand a registered victim. Without this entry the send raises an error
        // instead of producing a message.
        core->object_manager().npc_blocks[kVictim] = 0x01D60000;
    }

    std::vector<std::vector<std::uint32_t>> engine_backpacks;
};

// The senders pass the play's points through as words: float bits, which
// the receiving door takes as the points they are.
const std::int32_t kVector[3] = {std::bit_cast<std::int32_t>(4.0f), std::bit_cast<std::int32_t>(-5.0f),
                                 std::bit_cast<std::int32_t>(6.0f)};

// Each case of the struct model, sent through the core.
std::map<std::string, std::function<void(LanNetCore&)>> senders() {
    using C = LanNetCore;
    // The keys must equal the names the Python model writes, and both sides must have the same
    // count. A new sender therefore needs an entry here and a row in the model.
    std::map<std::string, std::function<void(C&)>> s;
    s["add_objective"] = [](C& c) { tovik::lan::send_add_objective(c, 0x77); };
    s["agent_update"] = [](C& c) { tovik::lan::send_agent_update(c, Bytes{1, 0, 9, 11}); };
    s["agent_update_unflagged"] = [](C& c) { tovik::lan::send_agent_update(c, Bytes{1, 5, 9}); };
    s["atmosphere"] = [](C& c) { EXPECT_EQ(tovik::lan::send_atmosphere(c, 5), 1u); };
    // Target -1 addresses everyone, while the next case names client 2. That difference decides
    // which of the two the receiving test passes on to client 0.
    s["backpack"] = [](C& c) { tovik::lan::send_backpack(c, 3, 2, 0x00C00001, 0x0A000001, -1, {1, 2}); };
    s["backpack_to_client"] = [](C& c) { tovik::lan::send_backpack(c, 1, 2, 0x00C00001, 0x0A000001, 2, {}); };
    s["backpack_notice_18"] = [](C& c) { tovik::lan::send_backpack_notice(c, 18, 0x0A000002, 1, 2, 3, false); };
    s["backpack_notice_17_host"] = [](C& c) { tovik::lan::send_backpack_notice(c, 17, 0x0A000002, 1, 2, 3, true); };
    s["beam"] = [](C& c) { tovik::lan::send_beam(c, 0x0A000003, 9); };
    s["body_toss"] = [](C& c) { tovik::lan::send_body_toss(c, kActor, true); };
    s["clear_interact"] = [](C& c) { EXPECT_EQ(tovik::lan::send_clear_client_interact(c, 0xFFFF), 1u); };
    s["display_interact"] = [](C& c) { EXPECT_EQ(tovik::lan::send_display_client_interact(c, 0xFFFF, 8, 9), 1u); };
    s["force_holster"] = [](C& c) { tovik::lan::send_force_holster(c, kActor); };
    // Fifteen characters is the longest key that fits: with its terminator it fills the 16-byte
    // buffer. The error test sends sixteen and expects a refusal.
    s["global_timer"] = [](C& c) { EXPECT_EQ(tovik::lan::send_global_timer(c, 30.0f, "ABCDEFGHIJKLMNO"), 1u); };
    s["goggles"] = [](C& c) { EXPECT_EQ(tovik::lan::send_goggles(c, kActor, 1), 1u); };
    s["grenade"] = [](C& c) { tovik::lan::send_grenade(c, kActor, 0x0A000006, kVector, 0x99); };
    s["human_flag"] = [](C& c) { EXPECT_EQ(tovik::lan::send_human_flag(c, kActor, 2, 1), 1u); };
    s["item_inventory"] = [](C& c) { EXPECT_EQ(tovik::lan::send_item_inventory(c, kActor, 0x0102, 3, 1), 1u); };
    // The killer key picks the client: 0x01000001 belongs to client 0 and 0x04000002 in the next
    // case to client 3. The sending client's own key would raise an error.
    s["kill_statistics"] = [](C& c) { tovik::lan::send_kill_statistics(c, kVictim, 0x01000001, 3, 4); };
    s["kill_statistics_client_3"] = [](C& c) { tovik::lan::send_kill_statistics(c, kVictim, 0x04000002, 3, 4); };
    s["melee_attack"] = [](C& c) { tovik::lan::send_melee_attack(c, kActor, 0xFFFFFFFF, true); };
    s["max_active"] = [](C& c) { tovik::lan::send_max_active_npc_count(c, kActor, 6); };
    s["quick_chat"] = [](C& c) { tovik::lan::send_quick_chat(c, 0x02000001, 3, 4, 0xFFFF); };
    s["shock"] = [](C& c) { tovik::lan::send_shock(c, kActor, 1, 1.5f, 2.5f); };
    s["spec_fx_particle"] = [](C& c) { EXPECT_EQ(tovik::lan::send_spec_fx_particle(c, 0x0A000007, 5), 1u); };
    s["spec_fx_light"] = [](C& c) { EXPECT_EQ(tovik::lan::send_spec_fx_light(c, 0x0A000007, 1.0f, -2.0f), 1u); };
    const std::int32_t star[3] = {std::bit_cast<std::int32_t>(10.0f), std::bit_cast<std::int32_t>(20.0f),
                                  std::bit_cast<std::int32_t>(30.0f)};
    s["star_throw"] = [star](C& c) { tovik::lan::send_star_throw(c, kActor, 0x0A000005, star); };
    const std::int32_t taser[3] = {std::bit_cast<std::int32_t>(1.0f), std::bit_cast<std::int32_t>(2.0f),
                                   std::bit_cast<std::int32_t>(3.0f)};
    s["taser"] = [taser](C& c) { tovik::lan::send_taser(c, kActor, 1, 0x0A000008, taser, 4, 1, 6); };
    // Mode 2 carries the mode alone whatever the other arguments hold.
    s["taser_release"] = [taser](C& c) { tovik::lan::send_taser(c, kActor, 2, 0x0A000008, taser, 4, 1, 6); };
    s["super_jump"] = [](C& c) { tovik::lan::send_super_jump(c, kActor, true); };
    s["tank_create"] = [](C& c) { tovik::lan::send_tank_create(c, 0x0A000009, Bytes{1, 2, 3, 4, 0, 0, 7}); };
    // A 6-byte head followed by 61 bytes makes a 67-byte body. The length has to suit the head:
    // with 0 as fifth byte 7 bytes pass above, while the error test has 7 bytes refused when that
    // byte is 1.
    s["tank_create_full"] = [](C& c) {
        Bytes body{1, 2, 3, 4, 5, 6};
        for (std::uint8_t i = 0; i < 61; ++i) body.push_back(i);
        tovik::lan::send_tank_create(c, 0x0A000009, body);
    };
    s["tank_update"] = [](C& c) { tovik::lan::send_tank_update(c, 0x0A000009, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}); };
    return s;
}

// One line of the model's output: five columns separated by white space, so a name may not contain
// a blank.
struct ModelRow {
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t target = 0;
    std::uint32_t flags = 0;
    std::string hex;
};

// Runs the Python model anew on each call and returns its rows in file order. The receiving test
// relies on that order when it indexes the queues.
std::vector<ModelRow> model_rows() {
    // Must outlive the reading below, since the output file lies inside this directory.
    tovik::test::TempDir scratch;
    const std::string out = (scratch.path() / "senders.txt").string();
    // An empty string means the script succeeded. This is EXPECT and not ASSERT because ASSERT
    // cannot be used in a function that returns a value; after a failure the row-count check in
    // the first test stops it.
    EXPECT_EQ(tovik::test::run_python_reference(TOVIK_GENERIC_SENDERS_SCRIPT, "\"" + out + "\""), "");
    std::vector<ModelRow> rows;
    std::ifstream model(out);
    for (std::string line; std::getline(model, line);) {
        std::istringstream in(line);
        ModelRow row;
        in >> row.name >> row.size >> row.target >> row.flags >> row.hex;
        rows.push_back(row);
    }
    return rows;
}

TEST_F(GenericSenders, EverySendersBytesEqualTheStructModelAndTheStackIsRestored) {
    const auto send = senders();
    const auto rows = model_rows();
    // Equal counts together with the name lookup below tie the two tables to each other, so a case
    // added on one side alone fails here.
    ASSERT_EQ(rows.size(), send.size());
    for (const ModelRow& row : rows) {
        ASSERT_TRUE(send.contains(row.name)) << row.name;
        sends.clear();
        // The senders work on the core's emulated stack. A sender that left the pointer moved
        // would shift the frames of later calls, so the value is compared around each send.
        const std::uint32_t before = core->stack_pointer;
        send.at(row.name)(*core);
        EXPECT_EQ(core->stack_pointer, before) << row.name;
        // ASSERT, because the lines below index the first entry. It also catches a message sent
        // twice.
        ASSERT_EQ(sends.size(), 1u) << row.name;
        EXPECT_EQ(sends[0].registration, kRegistration) << row.name;
        EXPECT_EQ(sends[0].size, row.size) << row.name;
        EXPECT_EQ(sends[0].target, row.target) << row.name;
        EXPECT_EQ(sends[0].flags, row.flags) << row.name;
        EXPECT_EQ(hex_of(sends[0].bytes), row.hex) << row.name;
    }
}

// Checks the other half of the format: the receive routine must take each passed-on message
// without an error and consume exactly the bytes that were sent.
TEST_F(GenericSenders, EverySentMessageIsAcceptedByTheGenericReceive) {
    const auto send = senders();
    // Client 0's console receives what client 1's sends.
    tovik::lan::test::BuiltCore receiver;
    receiver.build(false);
    auto& r = *receiver.core;
    r.memory.write(0x005721D0, 1, 1);
    // The receiver needs its own view of the sender: a bound local human, client 1's human as a
    // remote one under the same key, and the same NPC as victim. The two cores share no memory or
    // tables.
    r.humans().local_human_bound = true;
    tovik::lan::RemoteHuman human;
    human.key = kActor;
    human.block = 0x01D50000;
    r.humans().remote_humans.push_back(human);
    r.object_manager().bind_incarnation(kActor);
    receiver.library.netmap[kActor] = {1, human.block};
    r.object_manager().npc_blocks[kVictim] = 0x01D60000;
    constexpr std::uint32_t kInbox = 0x01E00000;
    for (const ModelRow& row : model_rows()) {
        // Only what is addressed to client 0 reaches it.
        if (row.target != 0 && row.target != 0xFFFF && row.target != kEvery) continue;
        // Effects and tanks are applied to the level's objects, which this core has not.
        if (row.name.starts_with("spec_fx") || row.name.starts_with("tank_create")) continue;
        sends.clear();
        send.at(row.name)(*core);
        ASSERT_EQ(sends.size(), 1u) << row.name;
        // Copied byte by byte because the message exists only in the recorder; the receiver reads
        // it from an address in its own memory.
        for (std::uint32_t i = 0; i < sends[0].size; ++i) r.memory.write(kInbox + i, 1, sends[0].bytes[i]);
        // What only the session host sends comes from client 0.
        const bool host_only = row.name == "atmosphere" || row.name == "global_timer" ||
                               row.name == "force_holster";
        // The third word is the sending client and the fourth the message address. The sender
        // matters, so host messages are presented as coming from client 0 and the others from
        // client 1.
        const std::uint32_t args[] = {0, 0, host_only ? 0u : 1u, kInbox};
        std::uint32_t taken = 0;
        EXPECT_EQ(error_of([&] { taken = r.call(r.memory, 0x002822F0, args); }), "") << row.name;
        // The count taken has to equal the size sent. Since it starts at 0, it also fails if the
        // call raised an error before returning.
        EXPECT_EQ(taken, sends[0].size) << row.name;
    }
    // The queue checks show that values arrived, not just lengths. Index 0 and 1 follow the
    // model's row order, so reordering the rows of one kind breaks these checks.
    ASSERT_EQ(r.generic_messages().generic_queues().received_goggles.size(), 1u);
    EXPECT_EQ(r.generic_messages().generic_queues().received_goggles[0].on, 1);
    ASSERT_EQ(r.generic_messages().generic_queues().received_tasers.size(), 2u);
    EXPECT_EQ(r.generic_messages().generic_queues().received_tasers[0].victim_key, 0x0A000008u);
    // The middle coordinate of the taser point, 2.0, arrives as its float bits, unconverted.
    EXPECT_EQ(r.generic_messages().generic_queues().received_tasers[0].words[1], std::bit_cast<std::uint32_t>(2.0f));
    EXPECT_EQ(r.generic_messages().generic_queues().received_tasers[1].mode, 2);
    // One entry and not two: the backpack addressed to client 2 was skipped by the target filter
    // above.
    ASSERT_EQ(r.generic_messages().generic_queues().received_backpacks.size(), 1u);
    EXPECT_EQ(r.generic_messages().generic_queues().received_backpacks[0].contents, (Bytes{1, 2}));
    ASSERT_EQ(r.generic_messages().generic_queues().received_global_timers.size(), 1u);
    EXPECT_EQ(r.generic_messages().generic_queues().received_global_timers[0].key, "ABCDEFGHIJKLMNO");
    ASSERT_EQ(r.generic_messages().generic_queues().received_kill_statistics.size(), 1u);
    ASSERT_EQ(r.generic_messages().generic_queues().received_client_interacts.size(), 2u);
    EXPECT_EQ(r.generic_messages().generic_queues().received_client_interacts[1].first, 8u);
    EXPECT_EQ(r.generic_messages().generic_queues().received_client_interacts[1].second, 9u);
}

// While the load pump runs, a sender must raise its exact text, send nothing and leave the stack
// pointer where it was even though it exits by an error.
TEST_F(GenericSenders, SendsDuringTheLoadPumpRaiseTheirTextsAndLeaveTheStack) {
    struct Case {
        const char* text;
        std::function<void(LanNetCore&)> send;
    };
    const std::string deferred = "; defer until stop_load_pump";
    // Arguments are otherwise acceptable, so that the guard is what stops the send. The last two
    // entries are the exception: a bad notice ID and backpack type 0 are reported even though the
    // pump is running.
    const Case cases[] = {
        {"LAN kill statistics send during background load pump; defer until stop_load_pump",
         [](LanNetCore& c) { tovik::lan::send_kill_statistics(c, kVictim, 0x01000001, 0, 0); }},
        {"LAN SpecFx send during background load pump; defer until stop_load_pump",
         [](LanNetCore& c) { tovik::lan::send_spec_fx_particle(c, 1, 1); }},
        {"LAN taser send during background load pump",
         [](LanNetCore& c) { tovik::lan::send_taser(c, kActor, 2, 0, kVector, 0, 0, 0); }},
        {"LAN client interact send during background load pump; defer until stop_load_pump",
         [](LanNetCore& c) { tovik::lan::send_clear_client_interact(c, 0xFFFF); }},
        {"LAN backpack send during background load pump; defer until stop_load_pump",
         [](LanNetCore& c) { tovik::lan::send_backpack(c, 1, 0, 0, 1, -1, {}); }},
        {"LAN body toss send during background load pump; defer until stop_load_pump",
         [](LanNetCore& c) { tovik::lan::send_body_toss(c, kActor, true); }},
        {"LAN body toss send during background load pump",
         [](LanNetCore& c) { tovik::lan::send_body_toss_object(c, kActorObject, true); }},
        {"LAN agent update during background load pump; defer until stop_load_pump",
         [](LanNetCore& c) { tovik::lan::send_agent_update(c, Bytes{1, 0, 0}); }},
        {"LAN global timer send during background load pump; defer until stop_load_pump",
         [](LanNetCore& c) { tovik::lan::send_global_timer(c, 1.0f, "K"); }},
        {"LAN beam send during background load pump", [](LanNetCore& c) { tovik::lan::send_beam(c, 1, 1); }},
        {"LAN ForceHolster send during background load pump",
         [](LanNetCore& c) { tovik::lan::send_force_holster(c, kActor); }},
        {"LAN Player SetMaxActiveNpcCount send during background load pump",
         [](LanNetCore& c) { tovik::lan::send_max_active_npc_count(c, kActor, 1); }},
        {"LAN super jump send during background load pump", [](LanNetCore& c) { tovik::lan::send_super_jump(c, kActor, true); }},
        {"LAN world message send during background load pump; defer until stop_load_pump",
         [](LanNetCore& c) { tovik::lan::send_tank_update(c, 1, Bytes(9, 0)); }},
        // The notice's ID is checked before the guard.
        {"backpack script notice: expected generic ID 17 or 18",
         [](LanNetCore& c) { tovik::lan::send_backpack_notice(c, 19, 1, 0, 0, 0, false); }},
        {"cNetBackpackMsg: invalid type or packed contents",
         [](LanNetCore& c) { tovik::lan::send_backpack(c, 0, 0, 0, 1, -1, {}); }},
    };
    core->start_load_pump();
    for (const Case& c : cases) {
        const std::uint32_t before = core->stack_pointer;
        EXPECT_EQ(error_of([&] { c.send(*core); }), c.text);
        EXPECT_EQ(core->stack_pointer, before) << c.text;
    }
    core->stop_load_pump();
    // Checked once for the whole table, as no case may have let a packet out before raising its
    // error.
    EXPECT_TRUE(sends.empty());
}

TEST_F(GenericSenders, ArgumentAndRegistrationErrorsNameTheirRoutine) {
    struct Case {
        const char* text;
        std::function<void(LanNetCore&)> send;
        // Zero means that nothing is cleared. Otherwise it is the address of the cell that the
        // sender under test reads, and the send has valid arguments so that the missing
        // registration is the reason for the error.
        std::uint32_t cleared_word = 0;  // a registration word set to 0 first
    };
    // Many entries sit just past a limit: a 16-character timer key, a 2-byte agent stream where 3
    // pass, an 8-byte tank update where 9 pass. Killer key 0x05000001 would be client 4, one past
    // the last.
    const Case cases[] = {
        {"unhosted(0x00186f30): cNetUpdateStatsMsg victim is not a registered NPC",
         [](LanNetCore& c) { tovik::lan::send_kill_statistics(c, 0x0B000099, 0x01000001, 0, 0); }},
        {"unhosted(0x00186f30): cNetUpdateStatsMsg killer key has no player client",
         [](LanNetCore& c) { tovik::lan::send_kill_statistics(c, kVictim, 0x00000005, 0, 0); }},
        {"unhosted(0x00186f30): cNetUpdateStatsMsg killer key has no player client",
         [](LanNetCore& c) { tovik::lan::send_kill_statistics(c, kVictim, 0x05000001, 0, 0); }},
        {"unhosted(0x00186f30): cNetUpdateStatsMsg remote branch selected the local player",
         [](LanNetCore& c) { tovik::lan::send_kill_statistics(c, kVictim, 0x02000001, 0, 0); }},
        {"unhosted(0x00186f30): the cNetUpdateStatsMsg registration is unavailable",
         [](LanNetCore& c) { tovik::lan::send_kill_statistics(c, kVictim, 0x01000001, 0, 0); }, 0x004EF010},
        {"LAN agent update: invalid local AgentData stream", [](LanNetCore& c) { tovik::lan::send_agent_update(c, Bytes{1, 0}); }},
        {"LAN agent update: invalid local AgentData stream",
         [](LanNetCore& c) { tovik::lan::send_agent_update(c, Bytes{2, 0, 0}); }},
        {"LAN agent update: invalid local AgentData stream",
         [](LanNetCore& c) { tovik::lan::send_agent_update(c, Bytes(257, 1)); }},
        {"unhosted(0x0012eee0): the AgentUpdate message registrations are unavailable",
         [](LanNetCore& c) { tovik::lan::send_agent_update(c, Bytes{1, 0, 0}); }, 0x005061D8},
        {"LAN global timer: localization key exceeds cNetTimerMsg's 16-byte buffer",
         [](LanNetCore& c) { tovik::lan::send_global_timer(c, 1.0f, "ABCDEFGHIJKLMNOP"); }},
        {"cNetBackpackMsg: invalid type or packed contents",
         [](LanNetCore& c) { tovik::lan::send_backpack(c, 1, 0, 0, 1, -1, {7}); }},
        {"cNetBackpackMsg: invalid type or packed contents",
         [](LanNetCore& c) { tovik::lan::send_backpack(c, 6, 0, 0, 1, -1, {}); }},
        {"cNetBackpackMsg: invalid type or packed contents",
         [](LanNetCore& c) { tovik::lan::send_backpack(c, 3, 0, 0, 1, -1, Bytes(227, 1)); }},
        {"unhosted(0x00284020): an invalid cNetCreateTankMsg body",
         [](LanNetCore& c) { tovik::lan::send_tank_create(c, 1, Bytes{0, 0, 0, 0, 1, 0, 0}); }},
        {"unhosted(0x00284020): an invalid cNetCreateTankMsg body",
         [](LanNetCore& c) { tovik::lan::send_tank_create(c, 1, Bytes(6, 0)); }},
        {"unhosted(0x00283ca0): an invalid cNetUpdateTankMsg body",
         [](LanNetCore& c) { tovik::lan::send_tank_update(c, 1, Bytes(8, 0)); }},
        {"unhosted(0x001992b0): the cEquipGogglesMsg registration is unavailable",
         [](LanNetCore& c) { tovik::lan::send_goggles(c, kActor, 1); }, 0x004EEE88},
        {"unhosted(0x002589e0): backpack notice registration unavailable",
         [](LanNetCore& c) { tovik::lan::send_backpack_notice(c, 17, 1, 0, 0, 0, false); }, 0x004F7EB0},
        {"unhosted(0x00230660): the SpecFx generic registration is unavailable",
         [](LanNetCore& c) { tovik::lan::send_spec_fx_light(c, 1, 0, 0); }, 0x004F7C08},
        {"unhosted(0x00326c90): the cEnableSuperJumpMsg registration is unavailable",
         [](LanNetCore& c) { tovik::lan::send_super_jump(c, kActor, true); }, 0x0052AF18},
        {"unhosted(0x0027bde0): the cNetTaserMsg registration is unavailable",
         [](LanNetCore& c) { tovik::lan::send_taser(c, kActor, 2, 0, kVector, 0, 0, 0); }, 0x00504058},
        {"unhosted(0x0045eb70): the client interact message registration is unavailable",
         [](LanNetCore& c) { tovik::lan::send_clear_client_interact(c, 0xFFFF); }, 0x00586178},
        {"unhosted(0x002102e0): the cMaxActiveNpcCountMsg registration is unavailable",
         [](LanNetCore& c) { tovik::lan::send_max_active_npc_count(c, kActor, 1); }, 0x004F5400},
    };
    for (const Case& c : cases) {
        std::uint32_t saved = 0;
        if (c.cleared_word != 0) {
            // Saved so it can be put back after the case. All cases share one core, and a cell
            // left at 0 would make a later send fail for the wrong reason.
            saved = core->memory.read(c.cleared_word, 4);
            core->memory.write(c.cleared_word, 4, 0);
        }
        const std::uint32_t before = core->stack_pointer;
        EXPECT_EQ(error_of([&] { c.send(*core); }), c.text);
        EXPECT_EQ(core->stack_pointer, before) << c.text;
        if (c.cleared_word != 0) core->memory.write(c.cleared_word, 4, saved);
    }
    EXPECT_TRUE(sends.empty());
}

// Here a sender must return quietly: no packet and no error. These are normal game states, unlike
// the bad arguments of the previous test.
TEST_F(GenericSenders, RefusalsByStateHostObjectAndOwnerAreSilent) {
    struct Case {
        const char* name;
        std::function<void(LanNetCore&)> arrange;
        std::function<void(LanNetCore&)> send;
    };
    // Builds an arrange step that clears one state cell. The address is captured by value because
    // the returned lambda outlives this call.
    const auto off = [](std::uint32_t cell) {
        return [cell](LanNetCore& c) { c.memory.write(cell, 1, 0); };
    };
    // Some entries also show the order of checks. The first uses an unregistered victim and a
    // killer key without a client, both errors in the previous test, so its silence proves that
    // the network state is tested before the arguments.
    const Case cases[] = {
        {"network game off", off(0x005721C8), [](LanNetCore& c) { tovik::lan::send_kill_statistics(c, 0x0B000099, 5, 0, 0); }},
        {"network not ready", off(0x005721D0), [](LanNetCore& c) { tovik::lan::send_spec_fx_particle(c, 1, 1); }},
        {"not the session host: atmosphere", off(0x005721C0),
         [](LanNetCore& c) { EXPECT_EQ(tovik::lan::send_atmosphere(c, 1), 0u); }},
        {"not the session host: holster", off(0x005721C0), [](LanNetCore& c) { tovik::lan::send_force_holster(c, kActor); }},
        {"unknown actor", [](LanNetCore&) {}, [](LanNetCore& c) { tovik::lan::send_goggles(c, 0x02000009, 1); }},
        {"an object that does not send",
         [](LanNetCore& c) { c.memory.write(kActorObject, 4, kSilentClass); },
         [](LanNetCore& c) { tovik::lan::send_taser(c, kActor, 1, 0, kVector, 0, 0, 0); }},
        // The owner test comes first: no registration error either.
        {"holster owned here",
         [](LanNetCore& c) {
             // Equal to the fixture's local index, so the actor belongs to this client and there
             // is nobody to send to.
             owner_answer = 1;
             c.memory.write(0x004EF038, 4, 0);
         },
         [](LanNetCore& c) { tovik::lan::send_force_holster(c, kActor); }},
        {"max active of an owner past client 3", [](LanNetCore&) { owner_answer = 4; },
         [](LanNetCore& c) { tovik::lan::send_max_active_npc_count(c, kActor, 1); }},
        {"negative notice key", [](LanNetCore&) {},
         [](LanNetCore& c) { tovik::lan::send_backpack_notice(c, 18, -1, 0, 0, 0, false); }},
        {"negative beam key", [](LanNetCore&) {}, [](LanNetCore& c) { tovik::lan::send_beam(c, -1, 0); }},
        {"kick before the local human is bound", [](LanNetCore&) {}, [](LanNetCore& c) { c.humans().send_kick(2); }},
    };
    for (const Case& c : cases) {
        // A fresh core for each case, because the arrange steps change cells and the owner answer
        // and do not undo them.
        SetUp();
        c.arrange(*core);
        // Not wrapped in error_of: an error raised here escapes and fails the test, which is how
        // the missing error is checked.
        c.send(*core);
        EXPECT_TRUE(sends.empty()) << c.name;
    }
    // The network game off does not excuse a bad agent stream.
    SetUp();
    // The agent update tests its arguments before the network state, the reverse of kill
    // statistics. A 2-byte stream is therefore reported even with the game off.
    core->memory.write(0x005721C8, 1, 0);
    EXPECT_EQ(error_of([&] { tovik::lan::send_agent_update(*core, Bytes{1, 0}); }),
              "LAN agent update: invalid local AgentData stream");
}

TEST_F(GenericSenders, OffTheConsoleWireTheBackpackGoesToTheEnginesOwnFrame) {
    // Set after SetUp has built the core, so the test relies on the core seeing the change in the
    // fixture's transport at the time of the send.
    transport.console_wire = false;
    // Not even the guard or the contents checks apply.
    core->start_load_pump();
    // Type 0 would be refused on the console wire, and the running pump would refuse even a valid
    // backpack. Using both at once shows that this route skips both checks.
    tovik::lan::send_backpack(*core, 0, 2, 0x00C00001, 0x0A000001, -1, {});
    core->stop_load_pump();
    EXPECT_TRUE(sends.empty());
    ASSERT_EQ(engine_backpacks.size(), 1u);
    // The words are type, owner, backpack, key, target and content length. The target passed as -1
    // appears here as 0xFFFFFFFF after sign extension.
    EXPECT_EQ(engine_backpacks[0], (std::vector<std::uint32_t>{0, 2, 0x00C00001, 0x0A000001, kEvery, 0}));
}

// Uses a plain core instead of the fixture, so the test installs no send_backpack callback. The
// error has to mention that name, which tells whoever wires up an engine what to supply.
TEST(GenericSendersSeam, AnEngineWithoutItsBackpackFrameIsNamed) {
    tovik::lan::test::BuiltCore built;
    built.build(true);
    EXPECT_NE(error_of([&] { tovik::lan::send_backpack(*built.core, 1, 0, 0, 1, -1, {}); }).find("send_backpack"),
              std::string::npos);
}

}  // namespace lan_generic_senders_test
