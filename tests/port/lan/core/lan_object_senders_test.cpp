/*
 * Checks what the level network's senders build in the core's memory and hand on, by binding
 * recorders in place of the routines that would carry the messages away. A sender call ends in one
 * of three recorders: a delivery routine, a clone routine or the packet routine. Each copies the
 * object or buffer while the call is still running and leaves the copy in a namespace-level list
 * for the test to compare by offset. Refusals are compared as exact exception texts, and the stack
 * pointer is compared before and after so that a sender must give back the stack it used. The
 * fixture rebuilds the core and resets most of the shared lists before each test; clones and the
 * spawn packer's state are set by the tests that use them.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"

#include "error_text.h"
#include "lan_net_c_library.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lan_object_senders_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

// A delivery as the console routine saw it: which routine, its arguments
// (the object's address replaced by 0) and the object's words then.
struct Delivery {
    std::string routine;
    std::vector<std::uint32_t> args;
    std::vector<std::uint8_t> object;
};
// The recorders are plain functions with no state of their own, so their results sit at namespace
// level and must be cleared between tests, and between the cases of a table.
std::vector<Delivery> deliveries;
std::vector<std::uint32_t> path_destroys;
// Makes record_delivery throw, but after it has recorded, so a failed delivery still counts as an
// entry in deliveries.
bool fail_delivery = false;

// One body serves three routines. The name is a template argument, which gives each binding its
// own plain function and lets the body tell the argument layouts apart.
template <const char* Name>
std::uint32_t record_delivery(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    // pack takes the key word first and the object second; enable and disable take the object
    // first.
    const std::uint32_t object = std::string(Name) == "pack" ? w[1] : w[0];
    // The routine's own arguments (pack 4, enable 2, disable 3); the binding
    // adds the stack pointer after them.
    const std::size_t count = std::string(Name) == "pack" ? 4 : std::string(Name) == "enable" ? 2 : 3;
    Delivery d{Name, {}, {}};
    // A word the caller did not pass is recorded as 0 rather than read past the end of the span.
    for (std::size_t i = 0; i < count; ++i) d.args.push_back(i < w.size() ? w[i] : 0);
    // The object's address depends on where the sender placed it, so it is masked to keep the
    // expected lists constant. For generator data the arguments are 7, address, 0, 2 and are
    // recorded as 7, 0, 0, 2.
    for (std::uint32_t& a : d.args)
        if (a == object) a = 0;
    // 0x48 bytes reach just past the last field the delivery table checks, the word at 0x44. The
    // copy is made now because the sender takes its stack back before the test can look.
    for (std::uint32_t i = 0; i < 0x48; ++i) d.object.push_back(static_cast<std::uint8_t>(m.read(object + i, 1)));
    deliveries.push_back(std::move(d));
    if (fail_delivery) throw std::runtime_error("the delivery failed");
    return 1;
}

// Keeps the object's first word, its class, at the moment of destruction. That shows which object
// was destroyed and that its class word was still in place.
std::uint32_t record_path_destroy(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    path_destroys.push_back(m.read(w[0], 4));
    return 0;
}

// What the console's send routine was handed: its five words and the bytes.
std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint8_t>>> packets;
// What the packet routine answers to the sender; 0 stands for a refusal. The packet is recorded
// either way.
std::uint32_t packet_answer = 1;

// Word 1 is the length and word 2 the buffer's address. The address is replaced by the bytes it
// points to, so the recorded words are w[0], w[1], w[3] and w[4], and index 2 of a recorded packet
// is w[3].
std::uint32_t record_packet(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < w[1]; ++i) bytes.push_back(static_cast<std::uint8_t>(m.read(w[2] + i, 1)));
    packets.emplace_back(std::vector<std::uint32_t>{w[0], w[1], w[3], w[4]}, bytes);
    return packet_answer;
}

// A fixed time keeps anything derived from the clock the same on every run.
std::uint32_t clock_of_objects(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return 0x10; }

// These must be named arrays with static storage, because a string literal cannot be a template
// argument.
constexpr char kPack[] = "pack";
constexpr char kEnable[] = "enable";
constexpr char kDisable[] = "disable";

// Reads a little-endian value of up to four bytes: F7 FF FF FF gives 0xFFFFFFF7. An offset beyond
// the copied bytes throws from at() instead of reading stray memory, so a recorder must copy as
// far as the highest offset a test checks.
std::uint32_t at(const std::vector<std::uint8_t>& b, std::uint32_t offset, std::uint32_t width) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(b.at(offset + i)) << (8 * i);
    return v;
}

class ObjectSenders : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    // build comes first because the bindings and writes below need the core it makes. Binding by
    // name replaces where the senders' calls end up, so a name that differs from the one the
    // sender uses would leave the recorder silent.
    void SetUp() override {
        build(true);
        deliveries.clear();
        path_destroys.clear();
        fail_delivery = false;
        core->bind_routine("tovik::lan::send_message", record_delivery<kPack>);
        core->bind_routine("tovik::lan::send_enable_message", record_delivery<kEnable>);
        core->bind_routine("tovik::lan::send_disable_message", record_delivery<kDisable>);
        core->bind_routine("tovik::lan::destroy_path_msg", record_path_destroy);
        core->bind_routine("tovik::lan::send_packet", record_packet);
        core->bind_routine("tovik::lan::network_clock", clock_of_objects);
        packets.clear();
        packet_answer = 1;
        // The cells the end-level and shatter senders read their registrations from. The two
        // values differ, so the first word of a recorded packet tells which cell was used.
        core->memory.write(0x004F53A0, 4, 0x22);
        core->memory.write(0x0052ACB8, 4, 0x23);
        // The network game byte, followed by the ready byte. Both are set here so that senders
        // really send; tests clear them to reach the quiet paths.
        core->memory.write(0x005721C8, 1, 1);
        core->memory.write(0x005721D0, 1, 1);
        // Generator 7 and objective 40 are the registered targets. The refusal tests use 8 and 41
        // because they are absent.
        core->object_manager().register_generator(7, 0, 0, 0);
        core->object_manager().register_objective(40);
    }
};

TEST_F(ObjectSenders, EachSenderDeliversItsClassWithItsFields) {
    // The object manager assigns this key at registration, so the expected arguments take it from
    // there instead of spelling it out.
    const std::uint32_t objective_key = core->object_manager().objective_blocks.at(40).key;
    // Three different values, one of them negative, so that swapped or dropped coordinates show
    // up.
    const float position[3] = {1.0f, -2.0f, 3.5f};
    struct Case {
        const char* name;
        std::function<void(LanNetCore&)> send;
        const char* routine;
        std::vector<std::uint32_t> args;
        // klass is compared with the object's word at offset 0 and descriptor with the one at
        // offset 4.
        std::uint32_t klass;
        std::uint32_t descriptor;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> words;  // offset, value (u32)
        std::vector<std::pair<std::uint32_t, std::uint32_t>> bytes;  // offset, value (u8)
    };
    // In the first case 7 becomes the key word, 3 the byte at 0x28, -9 the word 0xFFFFFFF7 at
    // 0x24, and client 2 the last argument. The pack cases that name no client have 0xFFFFFFFF in
    // that last place. Enable and disable differ in routine, class and descriptor but share the
    // field layout.
    const Case cases[] = {
        {"generator data to a client", [](LanNetCore& c) { c.level_network().send_generator_data_to(7, 3, -9, 2); }, kPack,
         {7, 0, 0, 2}, 0x004DB5E0, 0x004A4A78, {{0x24, 0xFFFFFFF7}}, {{0x28, 3}, {0x20, 4}}},
        {"generator enable", [](LanNetCore& c) { c.level_network().send_generator_switch(7, 5, true); }, kEnable, {0, 7},
         0x004E0880, 0x0055D4B8, {{0x24, 5}, {0x1C, 64}}, {{0x20, 4}}},
        {"generator disable", [](LanNetCore& c) { c.level_network().send_generator_switch(7, 5, false); }, kDisable,
         {0, 7, 0xFFFFFFFF}, 0x004E0860, 0x0055D498, {{0x24, 5}, {0x1C, 64}}, {{0x20, 4}}},
        {"particle on", [](LanNetCore& c) { c.level_network().send_particle_switch(0x0A000001, true); }, kEnable, {0, 0x0A000001},
         0x004E0880, 0x0055D4B8, {{0x24, 0xFFFFFFFF}, {0x1C, 64}}, {{0x20, 5}}},
        {"particle off", [](LanNetCore& c) { c.level_network().send_particle_switch(0x0A000001, false); }, kDisable,
         {0, 0x0A000001, 0xFFFFFFFF}, 0x004E0860, 0x0055D498, {{0x24, 0xFFFFFFFF}, {0x1C, 64}}, {{0x20, 5}}},
        {"net path", [&](LanNetCore& c) { c.level_network().send_net_path(0x0A000002, 11, 12, 1, position); }, kPack,
         {0x0A000002, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0x004DE510, 0x0051F0C0,
         {{0x2C, 11}, {0x30, 12}, {0x38, std::bit_cast<std::uint32_t>(1.0f)},
          {0x3C, std::bit_cast<std::uint32_t>(-2.0f)}, {0x40, std::bit_cast<std::uint32_t>(3.5f)}},
         {{0x34, 1}}},
        {"objective active", [](LanNetCore& c) { c.level_network().send_objective_activation(40, true); }, kPack,
         {objective_key, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0x004E0E60, 0x00572188, {{0x1C, 64}, {0x24, 0xFFFFFFFF}}, {{0x28, 0}}},
        {"objective inactive", [](LanNetCore& c) { c.level_network().send_objective_activation(40, false); }, kPack,
         {objective_key, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0x004E0E80, 0x00572198, {}, {{0x20, 5}}},
        {"objective outcome", [](LanNetCore& c) { EXPECT_EQ(c.level_network().send_objective_outcome(40, true), 1); }, kPack,
         {objective_key, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0x004DE4F0, 0x0051F0B0,
         {{0x1C, 64}, {0x30, 0xFFFFFFFF}, {0x34, 0}, {0x38, 0}, {0x3C, 0}, {0x40, 0}, {0x44, 0}},
         {{0x20, 4}, {0x2C, 1}}},
    };
    for (const Case& c : cases) {
        deliveries.clear();
        // Taken anew for each case, so a stack leak is reported under the name of the sender that
        // caused it.
        const std::uint32_t before = core->stack_pointer;
        c.send(*core);
        EXPECT_EQ(core->stack_pointer, before) << c.name;
        // An assertion, not an expectation, because the next line indexes the first entry. It ends
        // the whole test, so later cases do not run after a failure here.
        ASSERT_EQ(deliveries.size(), 1u) << c.name;
        const Delivery& d = deliveries[0];
        EXPECT_EQ(d.routine, c.routine) << c.name;
        EXPECT_EQ(d.args, c.args) << c.name;
        EXPECT_EQ(at(d.object, 0, 4), c.klass) << c.name;
        EXPECT_EQ(at(d.object, 4, 4), c.descriptor) << c.name;
        for (const auto& [offset, value] : c.words) EXPECT_EQ(at(d.object, offset, 4), value) << c.name << " +" << offset;
        for (const auto& [offset, value] : c.bytes) EXPECT_EQ(at(d.object, offset, 1), value) << c.name << " +" << offset;
    }
    // The net path went through its own destructor.
    EXPECT_EQ(path_destroys, (std::vector<std::uint32_t>{0x004DE510}));
}

TEST_F(ObjectSenders, RefusalsGuardsAndUnregisteredTargets) {
    const float position[3] = {0, 0, 0};
    // Generator 8 is unknown, so the sender throws before it delivers anything. error_of turns the
    // exception into its text.
    EXPECT_EQ(error_of([&] { core->level_network().send_generator_switch(8, 0, true); }),
              "unhosted(0x003fb650): a generator the port did not register (8)");
    EXPECT_EQ(error_of([&] { core->level_network().send_objective_activation(41, true); }),
              "unhosted(0x00229000): an activation for an objective without a category-0xF6 key");
    EXPECT_EQ(error_of([&] { core->level_network().send_objective_activation(41, false); }),
              "unhosted(0x00229100): an activation for an objective without a category-0xF6 key");
    EXPECT_EQ(error_of([&] { core->level_network().send_objective_outcome(41, false); }),
              "unhosted(0x00225fa0): an outcome for an objective without a category-0xF6 key");
    // While the load pump runs these senders refuse instead of sending. Objective 40 is
    // registered, so its refusal below can only come from the pump.
    core->start_load_pump();
    EXPECT_EQ(error_of([&] { core->level_network().send_particle_switch(1, true); }),
              "LAN particle message during the background load pump");
    EXPECT_EQ(error_of([&] { core->level_network().send_net_path(1, 0, 0, 0, position); }),
              "LAN net path send during background load pump; defer until stop_load_pump");
    EXPECT_EQ(error_of([&] { core->level_network().send_objective_activation(40, true); }),
              "LAN objective access during background load pump; defer until stop_load_pump");
    core->stop_load_pump();
    // Covers all the refusals above at once: none of them reached a delivery routine before
    // throwing.
    EXPECT_TRUE(deliveries.empty());

    // Not ready: the objective's byte is still set, nothing is sent; the
    // outcome is built and delivered and answers the ready byte.
    core->memory.write(0x005721D0, 1, 0);
    // The byte at block + 37 holds the objective's active state. It follows the call, 1 and then
    // 0, even though no message leaves.
    const std::uint32_t block = core->object_manager().objective_blocks.at(40).block;
    core->level_network().send_objective_activation(40, true);
    EXPECT_EQ(core->memory.read(block + 37, 1), 1u);
    core->level_network().send_objective_activation(40, false);
    EXPECT_EQ(core->memory.read(block + 37, 1), 0u);
    EXPECT_TRUE(deliveries.empty());
    // The answer is not a sign of delivery: it is 0 here although one delivery is recorded, and 1
    // in the table above, where the ready byte was set.
    EXPECT_EQ(core->level_network().send_objective_outcome(40, false), 0);
    EXPECT_EQ(deliveries.size(), 1u);
    // The net path tests the network game byte alone.
    core->level_network().send_net_path(1, 0, 0, 0, position);
    EXPECT_EQ(deliveries.size(), 2u);
    // With the network game byte also cleared, neither the net path nor the outcome is delivered,
    // so the count stays at 2.
    core->memory.write(0x005721C8, 1, 0);
    core->level_network().send_net_path(1, 0, 0, 0, position);
    EXPECT_EQ(core->level_network().send_objective_outcome(40, false), 0);
    EXPECT_EQ(deliveries.size(), 2u);
}

TEST_F(ObjectSenders, AFailedNetPathDeliveryStillRunsItsDestructorAndRestoresTheStack) {
    const float position[3] = {0, 0, 0};
    // The recorder throws from inside the sender, so the destructor and the stack pointer can only
    // come right if the sender cleans up while the exception passes through.
    fail_delivery = true;
    const std::uint32_t before = core->stack_pointer;
    EXPECT_EQ(error_of([&] { core->level_network().send_net_path(1, 0, 0, 0, position); }), "the delivery failed");
    EXPECT_EQ(core->stack_pointer, before);
    EXPECT_EQ(path_destroys.size(), 1u);
    // A sender whose object has no recorded destructor must give its stack back on the same
    // failure.
    EXPECT_EQ(error_of([&] { core->level_network().send_generator_switch(7, 0, true); }), "the delivery failed");
    EXPECT_EQ(core->stack_pointer, before);
}

TEST_F(ObjectSenders, EndLevelAndShatterArePackedByTheirClassesAndSentToEveryClient) {
    const std::uint32_t before = core->stack_pointer;
    // The arguments 3 and true come back below as the byte at offset 8 and the word at offset 12.
    core->level_network().send_end_level(3, true);
    packet_answer = 0;  // the engine refuses: the shatter's line is written all the same
    core->level_network().send_shatter(17, 0x0A00002B);
    EXPECT_EQ(core->stack_pointer, before);
    ASSERT_EQ(packets.size(), 2u);
    // Registration 0x22, length 16, then 0xFFFFFFFF where a message to a single client carries
    // that client's number, as the spawn and timer tests show with 2.
    EXPECT_EQ(packets[0].first, (std::vector<std::uint32_t>{0x22, 16, 0xFFFFFFFF, 0}));
    const auto& end = packets[0].second;
    EXPECT_EQ(at(end, 0, 4), 0x40u);
    EXPECT_EQ(at(end, 4, 4), 0u);
    // Only one byte is compared at offset 8; nothing is claimed about the three bytes before the
    // word at 12.
    EXPECT_EQ(at(end, 8, 1), 3u);
    EXPECT_EQ(at(end, 12, 4), 1u);
    EXPECT_EQ(packets[1].first, (std::vector<std::uint32_t>{0x23, 16, 0xFFFFFFFF, 0}));
    const auto& shatter = packets[1].second;
    EXPECT_EQ(at(shatter, 0, 4), 0x40u);
    EXPECT_EQ(at(shatter, 8, 4), 17u);
    EXPECT_EQ(at(shatter, 12, 4), 0x0A00002Bu);
    // This line is there although packet_answer was 0, so the log records the attempt and not its
    // success.
    EXPECT_EQ(core->log_lines.back(), "00230de0: cNetShatterMsg glass 17 destroyer 0x0a00002b");
}

TEST_F(ObjectSenders, EndLevelAndShatterRefusals) {
    // Two ways for a registration to be unusable: 0 for the end level and 256 for the shatter.
    // Both are refused with a text and not sent.
    core->memory.write(0x004F53A0, 4, 0);
    core->memory.write(0x0052ACB8, 4, 256);
    const std::uint32_t before = core->stack_pointer;
    EXPECT_EQ(error_of([&] { core->level_network().send_end_level(1, false); }),
              "unhosted(0x0012fa60): the ENDLEVEL HNE registration is unavailable");
    EXPECT_EQ(error_of([&] { core->level_network().send_shatter(1, 2); }),
              "unhosted(0x00316900): the cNetShatterMsg registration (*0052acb8) is unavailable");
    EXPECT_EQ(core->stack_pointer, before);
    // The registrations are still unusable here, yet the pump's text is the one thrown, so the
    // pump is tested before the registration.
    core->start_load_pump();
    EXPECT_EQ(error_of([&] { core->level_network().send_end_level(1, false); }),
              "LAN ENDLEVEL send during background load pump; defer until stop_load_pump");
    EXPECT_EQ(error_of([&] { core->level_network().send_shatter(1, 2); }), "LAN cNetShatterMsg send during the background load pump");
    core->stop_load_pump();
    // When not ready, both calls return quietly, even with the unusable registrations, so the
    // ready byte is tested before them too. An exception here would fail the test.
    core->memory.write(0x005721D0, 1, 0);
    core->level_network().send_end_level(1, false);
    core->level_network().send_shatter(1, 2);
    EXPECT_TRUE(packets.empty());
}

// The clone a delivery to a block asks of the message first: the object's
// bytes then; answering 0 ends the delivery there.
std::vector<std::vector<std::uint8_t>> clones;
// Word 0 is the object. 0x64 bytes are copied because the spawn message has fields up to the word
// at 0x60, further than the objects in the delivery table are checked.
std::uint32_t record_clone(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < 0x64; ++i) bytes.push_back(static_cast<std::uint8_t>(m.read(w[0] + i, 1)));
    clones.push_back(bytes);
    return 0;
}

// A fixed owner, which shows up as "owner 2" in the log line of the NPC message.
std::uint32_t owner_two(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return 2; }

TEST_F(ObjectSenders, MessagesToBlocksCarryTheirClassAndFieldsToTheDelivery) {
    // All seven clone routines share one recorder, so the class and descriptor words in the copy
    // are what tells the messages apart.
    for (const char* name : {"tovik::lan::clone_npc_msgs", "tovik::lan::clone_generator_data_message",
                             "tovik::lan::clone_object_flag_msg_3", "tovik::lan::clone_object_flag_msg_2",
                             "tovik::lan::clone_object_flag_msg", "tovik::lan::clone_despawn_message",
                             "tovik::lan::clone_char_action_message"})
        core->bind_routine(name, record_clone);
    core->bind_routine("tovik::lan::object_owner", owner_two);
    // It must stay a constant: the lambdas in the table capture nothing and can name it only
    // because its value is known at compile time.
    constexpr std::uint32_t kNpc = 0x01000007;
    core->object_manager().register_npc(kNpc, 7);
    const std::uint32_t npc = core->object_manager().npc_blocks.at(kNpc);
    // Marks two words of the NPC's block with distinct values; the despawn message must carry them
    // at 0x2C and 0x30.
    core->memory.write(npc + 0x0C, 4, 0x1111);
    core->memory.write(npc + 0x10, 4, 0x2222);
    struct Case {
        const char* name;
        std::function<void(LanNetCore&)> send;
        std::uint32_t klass;
        std::uint32_t descriptor;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> words;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> bytes;
    };
    // The generator message and both notices carry the address of the NPC's block at 0x24, not its
    // key. The notices also differ in the byte at 0x20, 1 for spawned and 2 for despawned.
    // Generator data has the same class and fields as in the delivery to a client, but arrives
    // here through a clone.
    const Case cases[] = {
        {"death action", [](LanNetCore& c) { c.level_network().send_death_action(kNpc, 9); }, 0x004E01E0, 0x0055D480,
         {{0x24, 0x42}, {0x2C, 9}, {0x1C, 64}}, {{0x28, 2}, {0x20, 4}}},
        {"generator data", [](LanNetCore& c) { c.level_network().send_generator_data(7, 2, -1); }, 0x004DB5E0, 0x004A4A78,
         {{0x24, 0xFFFFFFFF}}, {{0x28, 2}, {0x20, 4}}},
        {"generator message", [](LanNetCore& c) { c.level_network().send_generator_message(kNpc, 7); }, 0x004DB600, 0x004A4A68,
         {{0x24, npc}}, {{0x28, 1}}},
        {"spawned notice", [](LanNetCore& c) { c.level_network().send_spawned_npc_notice(7, kNpc); }, 0x004DB640, 0x004A4A80,
         {{0x24, npc}}, {{0x20, 1}}},
        {"despawned notice", [](LanNetCore& c) { c.level_network().send_despawned_npc_notice(7, kNpc); }, 0x004DB620, 0x004A4A88,
         {{0x24, npc}}, {{0x20, 2}}},
        {"despawn", [](LanNetCore& c) { c.level_network().send_npc_despawn(kNpc); }, 0x004DE260, 0x0051F068,
         {{0x2C, 0x1111}, {0x30, 0x2222}, {0x1C, 64}}, {{0x20, 4}}},
        {"npc message", [](LanNetCore& c) { c.level_network().send_npc_message(kNpc, 5, 8, 1, 2, 3); }, 0x004DE4D0, 0x0051F0A8,
         {{0x1C, 64}, {0x30, 1}, {0x34, 2}, {0x38, 3}}, {{0x2C, 5}, {0x20, 8}}},
    };
    for (const Case& c : cases) {
        clones.clear();
        const std::uint32_t before = core->stack_pointer;
        // An empty text means nothing was thrown, so a clone that answers 0 ends the delivery
        // without being an error.
        EXPECT_EQ(error_of([&] { c.send(*core); }), "") << c.name;
        EXPECT_EQ(core->stack_pointer, before) << c.name;
        ASSERT_EQ(clones.size(), 1u) << c.name;
        EXPECT_EQ(at(clones[0], 0, 4), c.klass) << c.name;
        EXPECT_EQ(at(clones[0], 4, 4), c.descriptor) << c.name;
        for (const auto& [offset, value] : c.words) EXPECT_EQ(at(clones[0], offset, 4), value) << c.name << " +" << offset;
        for (const auto& [offset, value] : c.bytes) EXPECT_EQ(at(clones[0], offset, 1), value) << c.name << " +" << offset;
    }
    // Reads the last log line, so the NPC message has to stay the last case of the table. Type 5
    // is the argument after the key.
    EXPECT_EQ(core->log_lines.back(), "002d7290: cNetNPCMsgs type 0x00000005 for +c 0x01000007 (003c9420 0, owner 2)");
}

TEST_F(ObjectSenders, MessagesToBlocksRefuseWhatTheRegistriesDoNotHold) {
    // Counted before the calls, so that a log line written ahead of a refusal would be noticed.
    const std::size_t lines = core->log_lines.size();
    const std::uint32_t before = core->stack_pointer;
    struct Case {
        std::function<void(LanNetCore&)> send;
        std::string text;
    };
    // No NPC is registered in this test, so 0x01000009 is unknown to every sender. Each text is
    // compared in full, which also fixes which check speaks first when several would fail.
    const Case cases[] = {
        {[](LanNetCore& c) { c.level_network().send_death_action(0x01000009, 1); },
         "unhosted(0x00186e58): the death action of an object of no LAN key (0x01000009)"},
        // The generator is named before the NPC key is looked at.
        {[](LanNetCore& c) { c.level_network().send_generator_message(0x01000009, 0x2A); },
         "unhosted(0x00157c3c): the Generator Message to the live object of +150 0x2a, not a generator"},
        {[](LanNetCore& c) { c.level_network().send_generator_data(8, 0, 0); },
         "unhosted(0x003fb650): a generator the port did not register (8)"},
        {[](LanNetCore& c) { c.level_network().send_npc_despawn(0x01000009); },
         "unhosted(0x0021f6c8): the despawn message of an NPC without a generator"},
        {[](LanNetCore& c) { c.level_network().send_npc_message(0x01000009, 1, 4, 0, 0, 0); },
         "unhosted(0x0040c540): an NPC the port did not register (0x01000009)"},
        {[](LanNetCore& c) { c.level_network().send_spawned_npc_notice(7, 0x01000009); },
         "unhosted(0x0040c540): an NPC the port did not register (0x01000009)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { c.send(*core); }), c.text);
    EXPECT_EQ(core->stack_pointer, before);
    EXPECT_EQ(core->log_lines.size(), lines) << "no line for an NPC message that was not sent";
    core->start_load_pump();
    // NPC 1 is not registered either, but the pump's text wins, so the pump is tested before the
    // key is looked up. The same holds for the despawned notice below.
    EXPECT_EQ(error_of([&] { core->level_network().send_npc_message(1, 1, 4, 0, 0, 0); }),
              "LAN cNetNPCMsgs send during the background load pump");
    EXPECT_EQ(error_of([&] { core->level_network().send_generator_data(7, 0, 0); }),
              "LAN GeneratorData send during background load pump; defer until stop_load_pump");
    EXPECT_EQ(error_of([&] { core->level_network().send_despawned_npc_notice(7, 1); }),
              "Generator script notice during background load pump");
    core->stop_load_pump();
}

// The spawn packer: what it was handed (the object, the key word, the out
// cell, the capacity and the buffer) and the object then; it stores the
// registration 0x24 and answers `spawn_pack_answer`.
std::vector<std::uint32_t> spawn_pack_args;
// The packed length, which the sender passes on as the packet's length; a negative answer means
// the message could not be packed.
std::int32_t spawn_pack_answer = 20;
std::uint32_t record_spawn_pack(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    spawn_pack_args.assign(w.begin(), w.begin() + 5);
    // Keeps the latest object alone, so a test that expects one copy needs no clearing before the
    // call.
    clones.clear();
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < 0x64; ++i) bytes.push_back(static_cast<std::uint8_t>(m.read(w[0] + i, 1)));
    clones.push_back(bytes);
    // The sender must read this cell after packing: 0x24 appears nowhere else in the setup, so
    // finding it in the packet shows that it did.
    m.write(w[2], 4, 0x24);
    for (std::uint32_t i = 0; i < 20; ++i) m.write(w[4] + i, 1, 0xA0 + i);
    return static_cast<std::uint32_t>(spawn_pack_answer);
}

TEST_F(ObjectSenders, ASpawnIsPackedForAClientOrLeftWithTheGeneratorHere) {
    core->bind_routine("tovik::lan::pack_spawn_msg", record_spawn_pack);
    core->bind_routine("tovik::lan::clone_spawn_msg", record_clone);
    // The fixture does not reset this answer, and the test changes it to -1 further down.
    spawn_pack_answer = 20;
    constexpr std::uint32_t kNpc = 0x01000008;
    core->object_manager().register_npc(kNpc, 7);
    const std::uint32_t npc = core->object_manager().npc_blocks.at(kNpc);
    core->memory.write(npc + 0x0C, 4, 0x3333);
    core->memory.write(npc + 0x10, 4, 0x4444);
    tovik::lan::NpcSpawnRecord record;
    // Word 0 is the generator, word 1 the NPC's key, and words 2 to 4 reappear in the message at
    // 0x58, 0x5C and 0x60.
    record.words = {7, kNpc, 0x51, 0x52, 0x53};
    // Seen as rows of four starting at word 5, words 5, 10 and 15 are the diagonal and words 17 to
    // 19 begin the fourth row. That row holds 10, 11 and 12, so 10 is expected at 0x30 and 12 at
    // 0x38.
    for (std::uint32_t r = 0; r < 3; ++r) record.words[5 + 5 * r] = std::bit_cast<std::uint32_t>(1.0f);
    for (std::uint32_t i = 0; i < 3; ++i) record.words[17 + i] = std::bit_cast<std::uint32_t>(10.0f + i);
    // Used for both routes, since the object must be the same whether it is packed for a client or
    // cloned for the generator's block here.
    const auto check_object = [&](const std::vector<std::uint8_t>& o) {
        EXPECT_EQ(at(o, 0, 4), 0x004DE240u);
        EXPECT_EQ(at(o, 4, 4), 0x0051F058u);
        EXPECT_EQ(at(o, 0x50, 4), 0x3333u);
        EXPECT_EQ(at(o, 0x54, 4), 0x4444u);
        EXPECT_EQ(at(o, 0x58, 4), 0x51u);
        EXPECT_EQ(at(o, 0x5C, 4), 0x52u);
        EXPECT_EQ(at(o, 0x60, 4), 0x53u);
        EXPECT_EQ(at(o, 0x30, 4), std::bit_cast<std::uint32_t>(10.0f));
        EXPECT_EQ(at(o, 0x38, 4), std::bit_cast<std::uint32_t>(12.0f));
        // This is 1.0f, directly after the three position words; the test does not set a record
        // word for it.
        EXPECT_EQ(at(o, 0x3C, 4), 0x3F800000u);
        EXPECT_EQ(at(o, 0x1C, 4), 64u);
        EXPECT_EQ(at(o, 0x20, 1), 4u);
    };
    const std::uint32_t before = core->stack_pointer;
    core->level_network().send_npc_spawn_to(record, 2);
    EXPECT_EQ(core->stack_pointer, before);
    ASSERT_EQ(clones.size(), 1u);
    check_object(clones[0]);
    ASSERT_EQ(spawn_pack_args.size(), 5u);
    EXPECT_EQ(spawn_pack_args[1], 7u) << "the generator ID is the key word";
    EXPECT_EQ(spawn_pack_args[3], 1024u);
    ASSERT_EQ(packets.size(), 1u);
    // The registration comes from the packer's out cell, the length from its answer and the 2 from
    // the call.
    EXPECT_EQ(packets[0].first, (std::vector<std::uint32_t>{0x24, 20, 2, 0}));
    EXPECT_EQ(packets[0].second.front(), 0xA0);

    // A packer that cannot pack sends nothing; the local spawn packs nothing.
    spawn_pack_answer = -1;
    core->level_network().send_npc_spawn_to(record, 1);
    EXPECT_EQ(packets.size(), 1u);
    // Both lists still hold what the packer recorded, so they are emptied to show what the local
    // spawn does by itself.
    clones.clear();
    spawn_pack_args.clear();
    core->level_network().send_npc_spawn(record);
    EXPECT_EQ(core->stack_pointer, before);
    EXPECT_TRUE(spawn_pack_args.empty());
    EXPECT_EQ(packets.size(), 1u);
    ASSERT_EQ(clones.size(), 1u) << "delivered to the generator's block";
    check_object(clones[0]);

    // Changing word 0 is enough to cause the refusal: the generator is taken from the record, not
    // from the NPC's registration under 7.
    record.words[0] = 8;
    EXPECT_EQ(error_of([&] { core->level_network().send_npc_spawn(record); }),
              "unhosted(0x003fb650): a generator the port did not register (8)");
    EXPECT_EQ(core->stack_pointer, before);
}

TEST_F(ObjectSenders, APersonalTimerIsCopiedPackedAndSentToItsClient) {
    // The timer's registration cell; the value returns as the first word of the packet.
    core->memory.write(0x005061C8, 4, 0x21);
    const std::uint32_t before = core->stack_pointer;
    // A count taken beforehand makes the check below independent of frees done while the core was
    // built.
    const std::int32_t frees = core->c_library().heap_free_calls;
    core->level_network().send_personal_timer(2, 0x02000001, 12.5f, -1);
    EXPECT_EQ(core->stack_pointer, before);
    EXPECT_EQ(core->c_library().heap_free_calls, frees + 1) << "the copy is released";
    ASSERT_EQ(packets.size(), 1u);
    // The last word is 64 here, while the end-level, shatter and spawn packets carry 0 in that
    // place.
    EXPECT_EQ(packets[0].first, (std::vector<std::uint32_t>{0x21, 20, 2, 64}));
    const auto& b = packets[0].second;
    EXPECT_EQ(at(b, 4, 4), 0x02000001u);
    EXPECT_EQ(at(b, 8, 2), 8u);
    EXPECT_EQ(at(b, 10, 2), 19u);
    EXPECT_EQ(at(b, 12, 4), std::bit_cast<std::uint32_t>(12.5f));
    // The argument -1 travels as its 32-bit pattern.
    EXPECT_EQ(at(b, 16, 4), 0xFFFFFFFFu);

    // Changing this cell alone makes the registration unavailable, although 0x005061C8 still holds
    // 0x21.
    core->memory.write(0x004F8588, 4, 18);
    EXPECT_EQ(error_of([&] { core->level_network().send_personal_timer(2, 1, 1.0f, 0); }),
              "unhosted(0x00267860): the cNetLocalTimerMsg registration is unavailable");
    // The cell above still blocks the registration, so the pump's text shows that the pump is
    // tested first here as well.
    core->start_load_pump();
    EXPECT_EQ(error_of([&] { core->level_network().send_personal_timer(2, 1, 1.0f, 0); }),
              "LAN personal timer send during background load pump; defer until stop_load_pump");
    core->stop_load_pump();
    EXPECT_EQ(core->stack_pointer, before);
    // Still the one packet from the first call: neither refusal sent anything.
    EXPECT_EQ(packets.size(), 1u);
}

}  // namespace lan_object_senders_test
