// The NPC message senders over a real LAN core: the message object each
// hands the delivery (read from the console's clone of it), the gate of the
// started byte, the lines and the refusals.

#include "npc_message_senders_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "error_text.h"

namespace npc_message_senders_test {

using tovik::play_lan_test::NpcSenderConsole;
using tovik::test::error_of;

constexpr std::uint32_t kNpc = NpcSenderConsole::kNpc;

TEST(NpcMessageSenders, EachSenderFillsTheMessageAndPrintsItsLine) {
    NpcSenderConsole console;
    struct Case {
        const char* name;
        std::function<void(tovik::play::NpcMessageSenders&)> send;
        tovik::play_lan_test::NpcMessageFields fields;
        std::string line;
    };
    // The expected fields are type, routing and three payload words, with zero in the words a
    // sender does not use. The state sender takes no routing argument, yet its message carries
    // routing 4. The lines print some words in decimal: 0x99 appears as 153, and 0x3F800000, the
    // bits of 1.0f, as 1065353216.
    const Case cases[] = {
        {"state", [](auto& s) { send_script_npc_state(s, 3, 0x18, 7); }, {0x18, 4, 7, 0, 0},
         "LAN: script NPC state type 0x18 key 0x1000007 value 7\n"},
        {"method", [](auto& s) { send_npc_method(s, 3, 0x33, 8, 0x99); }, {0x33, 8, 0x99, 0, 0},
         "LAN: NPC method type 0x33 key 0x1000007 routing 8 word 153\n"},
        {"owner method", [](auto& s) { send_npc_owner_method(s, 3, 0x1e, 4, 5, 6); }, {0x1E, 4, 5, 6, 0},
         "LAN: NPC owner method type 0x1e key 0x1000007 routing 4 a 5 b 6\n"},
        {"look", [](auto& s) { send_npc_look(s, 3, 0x0e, 4, 40, 0x3F800000, 2); }, {0x0E, 4, 40, 0x3F800000, 2},
         "LAN: NPC look type 0xe key 0x1000007 routing 4 target 40 duration bits 1065353216 priority 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first makes clone 0 and the printed text belong to this case alone.
        console.clear();
        c.send(console.senders);
        // This has to be an assertion, because the next line reads clone 0.
        ASSERT_EQ(console.clones().size(), 1u);
        EXPECT_EQ(console.fields(0), c.fields);
        EXPECT_EQ(console.out.str(), c.line);
    }
}

TEST(NpcMessageSenders, BeforeTheGameStartsTheyDoNothingAtAllAfterItAKeylessActorRaises) {
    NpcSenderConsole console;
    // This is the started byte. While it is 0 the senders return before they look up a key, so
    // actor 5, which has none, raises nothing.
    console.core->memory.write(0x005721D0, 1, 0);
    EXPECT_EQ(error_of([&] { send_script_npc_state(console.senders, 5, 1, 1); }), "");
    EXPECT_EQ(error_of([&] { send_npc_look(console.senders, 5, 1, 4, 0, 0, 0); }), "");
    EXPECT_TRUE(console.clones().empty());
    EXPECT_EQ(console.out.str(), "");
    // With the byte set, the same keyless actor gets as far as the key lookup, and each sender
    // refuses it under its own name.
    console.core->memory.write(0x005721D0, 1, 1);
    struct Case {
        std::function<void(tovik::play::NpcMessageSenders&)> send;
        const char* text;
    };
    const Case cases[] = {
        {[](auto& s) { send_script_npc_state(s, 5, 1, 1); },
         "002d7290: NPC state send without its live network identity"},
        {[](auto& s) { send_npc_method(s, 5, 1, 4, 1); }, "002d7290: NPC method send without its live network identity"},
        {[](auto& s) { send_npc_owner_method(s, 5, 1, 4, 1, 2); },
         "002d7290: NPC owner method send without its live network identity"},
        {[](auto& s) { send_npc_look(s, 5, 1, 4, 0, 0, 0); }, "002d7290: NPC look send without its live network identity"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { c.send(console.senders); }), c.text);
    EXPECT_TRUE(console.clones().empty()) << "refused before anything is sent";
    EXPECT_EQ(console.out.str(), "");
}

TEST(NpcMessageSenders, AFollowNamesItsTargetsKeyOrAllBits) {
    NpcSenderConsole console;
    // Actors 2 and 4 both carry object identifier 40; actor 4, the later,
    // is the spawned NPC 0x01000008.
    console.object_ids = {0, 0, 40, 0, 40, 0};
    // Object identifier 40 resolves to actor 4 and so to key 0x01000008. The final true selects
    // routing 8 and the 002d2d50 line; false, further down, gives routing 4 and 001488f0.
    send_npc_follow(console.senders, 3, 40u, 1.5f, 2.0f, true);
    ASSERT_EQ(console.clones().size(), 1u);
    // The two floats travel as their raw bits, not as rounded integers.
    EXPECT_EQ(console.fields(0), (tovik::play_lan_test::NpcMessageFields{0x32, 8, 0x01000008,
                                                                          std::bit_cast<std::uint32_t>(1.5f),
                                                                          std::bit_cast<std::uint32_t>(2.0f)}));
    EXPECT_EQ(console.out.str(), "LAN (134lt7): 002d2d50 Follow of +c 0x1000007: cNetNPCMsgs 0x32 len 8 target 0x1000008\n");
    console.clear();
    // Having no target is allowed in this form, and it is sent as a key of all ones rather than
    // zero.
    send_npc_follow(console.senders, 3, std::nullopt, 0.0f, 0.0f, false);
    EXPECT_EQ(console.fields(0).a, 0xFFFFFFFFu);
    EXPECT_EQ(console.fields(0).routing, 4u);
    EXPECT_EQ(console.out.str(), "LAN (134lt7): 001488f0 Follow of +c 0x1000007: cNetNPCMsgs 0x32 len 4 target 0xffffffff\n");
    // Clearing here lets the final check on the clones speak for the refused calls only.
    console.clear();
    // With actor 4 gone, identifier 40 still belongs to actor 2, which has no key. That separates
    // the last two refusals: 41 matches no actor, while 40 matches one that cannot be named on the
    // network.
    console.actors.gone = {4};
    struct Case {
        std::uint64_t actor;
        std::optional<std::uint32_t> target;
        bool net;
        const char* text;
    };
    // In order: a follower without a key, a missing target in the form that does not accept one,
    // an unknown target, and a target without a key.
    const Case cases[] = {
        {5, 40u, false, "001488f0: Follow of an NPC without a LAN key in a network game"},
        {3, std::nullopt, true, "002d2d50: cNetNPC_Follow with a null target reads its +c"},
        {3, 41u, false, "001488f0: the Follow target 41 is not an actor here"},
        {3, 40u, false, "001488f0: the Follow target 40 has no LAN key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { send_npc_follow(console.senders, c.actor, c.target, 0, 0, c.net); }), c.text);
    EXPECT_TRUE(console.clones().empty());
}

}  // namespace npc_message_senders_test
