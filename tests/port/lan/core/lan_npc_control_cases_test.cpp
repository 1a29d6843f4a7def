// The core's NPC control cases: the play's answers about its NPCs, the
// refusals while a binding is empty and the ownership log lines.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"

#include "error_text.h"
#include "peer_message_rejected.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace lan_npc_control_cases_test {

namespace lan = tovik::lan;
using tovik::test::error_of;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kKey = 0x0A000001;
constexpr std::uint32_t kKeys = 0x00700000;

class NpcControlCases : public ::testing::Test, protected lan::test::NpcCore {
protected:
    void SetUp() override {
        build_npc(kKey);
        controller = block + 0x3800;
    }
    std::uint32_t controller = 0;
};

TEST_F(NpcControlCases, QueriesRefuseWithoutThePlaysBindings) {
    struct Case {
        std::uint32_t address;
        std::uint32_t a0;
        const char* text;
    };
    const Case cases[] = {
        {0x0014AFD0, 0, "unhosted(0x0014afd0): the NPC's closest player without the play's host"},
        {0x00157A40, 0, "unhosted(0x00157a40): NPC readiness without the live actor/controller"},
        {0x01D38F2C, 0,
         "unhosted(0x002d2ab0): the remote NPC's node terrain without the play's host"},
        {0x001573D0, 0, "unhosted(0x001573d0): NPC deactivation without the live controller flags"},
        {0x0015BF80, 1, "unhosted(0x0015bf80): a GOBJ enabled-byte change without a live NPC"},
        {0x0015B810, 0, "unhosted(0x0015b810): the controller's +5d without the play's NPC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] {
                      call(c.address, {c.a0 != 0 ? block : controller, 1});
                  }),
                  c.text)
            << std::hex << c.address;
    // The +5d byte is written before the refusal.
    EXPECT_EQ(rd(controller + 0x5D, 1), 1u);
    // A controller the core did not register for its NPC.
    wr(block + 0x58, 0);
    EXPECT_EQ(error_of([&] { call(0x00157A40, {controller}); }),
              "unhosted(0x00157a40): readiness of an unregistered NPC controller");
}

TEST_F(NpcControlCases, TheBoundAnswers) {
    std::int32_t closest = -1;
    core->npc_control().npc_closest_player = [&](std::uint32_t key) {
        EXPECT_EQ(key, kKey);
        return closest;
    };
    EXPECT_EQ(call(0x0014AFD0, {controller}), 0u);
    closest = 2;  // no human of client 2
    EXPECT_EQ(call(0x0014AFD0, {controller}), 0u);

    bool ready = true;
    core->npc_control().npc_readiness = [&](std::uint32_t) { return ready; };
    EXPECT_EQ(call(0x00157A40, {controller}), 1u);
    ready = false;
    EXPECT_EQ(call(0x00157A40, {controller}), 0u);

    std::vector<std::pair<std::uint32_t, bool>> enabled;
    core->npc_control().npc_gobj_enabled = [&](std::uint32_t key, bool on) { enabled.push_back({key, on}); };
    call(0x0015BF90, {block});
    EXPECT_EQ(rd(block + 0x2C, 1), 0u);
    call(0x0015BF80, {block});
    EXPECT_EQ(rd(block + 0x2C, 1), 1u);
    EXPECT_EQ(enabled, (std::vector<std::pair<std::uint32_t, bool>>{{kKey, false}, {kKey, true}}));

    core->npc_control().npc_node_terrain = [](std::uint32_t) { return true; };
    EXPECT_EQ(call(0x01D38F2C, {controller}), 1u);
}

// On the LAN the root scope is not published: the deadline walk looks its
// NPCs up through the core, so a deadline of an NPC no longer here is only
// erased. One of an NPC here clears its owner and reaches the table step
// the core does not know, which it skips with a line: the deadline is
// erased and the level goes on (that step ended it before).
TEST_F(NpcControlCases, TheDeadlineWalkFindsItsNpcsThroughTheCore) {
    constexpr std::uint32_t kDeadlineClock = 0x00572538;
    constexpr std::uint32_t kDeadlines = 0x00582720;
    wr(kKeys, 0x0A000009);  // no NPC of this key
    wr(kDeadlineClock, 16000);
    call(0x0042D1B0, {kKeys});
    ASSERT_EQ(rd(kDeadlines), 1u);
    wr(kDeadlineClock, 200000);
    EXPECT_EQ(error_of([&] { call(0x0042CF30, {}); }), "");
    EXPECT_EQ(rd(kDeadlines), 0u);
    wr(kKeys, kKey);
    wr(kDeadlineClock, 16000);
    call(0x0042D1B0, {kKeys});
    wr(kDeadlineClock, 200000);
    EXPECT_EQ(error_of([&] { call(0x0042CF30, {}); }), "");
    EXPECT_EQ(rd(kDeadlines), 0u);
    EXPECT_NE(std::find(core->log_lines.begin(), core->log_lines.end(),
                        "004344c0: NPC +c 0x" + tovik::hex8(kKey) +
                            " after its transfer deadline expired: the ownership-table step is not "
                            "known here and is skipped"),
              core->log_lines.end());
}

TEST_F(NpcControlCases, TheAlternateNodeConstructorTakesFourWordsAndThreeFloats) {
    const std::vector<std::uint32_t> words = {0x00680000, 1, 2};
    const std::vector<float> floats = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(
        error_of([&] { core->call_with_float_args(core->memory, 0x0015C880, words, floats); }),
        "unhosted(0x0015c880): alternate node constructor arguments");
    EXPECT_EQ(
        error_of([&] { core->call_with_float_args(core->memory, 0x00123450, words, floats); }),
        "Level load: unhosted ZH float-argument service at 00123450");
}

TEST_F(NpcControlCases, ATakeoverRequestFromAPeer) {
    constexpr std::uint32_t kBody = 0x00690000;
    wr(kBody + 8, kKey);
    wr(kBody + 12, 0xFFFE, 2);
    library.payload_length = 13;
    EXPECT_EQ(error_of([&] {
                  call(0x004320F0, {0, 0, 0, kBody});
              }),
              "unhosted(0x004320f0): a truncated takeover request");
    library.payload_length = 16;
    // Before the session runs nothing is sent; the busy byte is cleared.
    EXPECT_EQ(call(0x004320F0, {0, 0, 0, kBody}), 16u);
    EXPECT_EQ(rd(0x005723C8, 1), 0u);
    // While it runs the state routine is asked; the busy byte is cleared
    // also when it fails.
    wr(0x005721D0, 1, 1);
    EXPECT_NE(error_of([&] { call(0x004320F0, {0, 0, 0, kBody}); }), "");
    EXPECT_EQ(rd(0x01D43D80), kKey);
    EXPECT_EQ(rd(0x005723C8, 1), 0u);
    // A request for a key that names no NPC here is the sender's out of
    // step: refused naming the key, before the state routine would read a
    // controller through null; the busy byte is cleared.
    constexpr std::uint32_t kNobody = 0x0A0000FF;
    wr(kBody + 8, kNobody);
    try {
        call(0x004320F0, {0, 0, 0, kBody});
        ADD_FAILURE() << "a takeover request for an NPC that is not here ran";
    } catch (const tovik::lan::PeerMessageRejected& refusal) {
        EXPECT_EQ(refusal.what(), "unhosted(0x004320f0): a takeover request for key 0x" +
                                      tovik::hex8(kNobody) +
                                      ", which names no NPC with a controller here");
    }
    EXPECT_EQ(rd(0x005723C8, 1), 0u);
}

TEST_F(NpcControlCases, OwnerChangesAreLoggedOncePerChange) {
    wr(0x005721C8, 1, 1);
    wr(0x005721C0, 1, 1);
    wr(kKeys, kKey);
    call(0x00435F30, {0, kKeys, 0});
    core->log_lines.clear();
    call(0x00434600, {0, kKeys, 2});
    call(0x00434600, {0, kKeys, 2});  // no change: no line
    call(0x00435D80, {0, kKeys, 0});
    wr(kKeys + 4, 0x0A000002);  // no entry: no change
    call(0x00434600, {0, kKeys + 4, 1});
    const std::vector<std::string> expected = {
        "00434600: NPC +c 0x0a000001 SetOwner(2): owner 255 -> 2",
        "00435d80: NPC +c 0x0a000001 DisconnectOwner(0)",
    };
    EXPECT_EQ(core->log_lines, expected);

    // The NetMap owner: one line per change of the line.
    core->log_lines.clear();
    wr(0x005721D0, 1, 1);
    call(0x003FB4B0, {kKey, 2});
    call(0x003FB4B0, {kKey, 2});
    call(0x003FB4B0, {0x0A000002, 2});  // not a registered NPC
    call(0x003FB4B0, {kKey, 1});
    const std::vector<std::string> netmap = {
        "003fb4b0: NPC +c 0x0a000001 SetOwner(2): owner 0",
        "003fb4b0: NPC +c 0x0a000001 SetOwner(1): owner 0",
    };
    EXPECT_EQ(core->log_lines, netmap);
}

TEST_F(NpcControlCases, TheNpcStepRunsTheHostsTakeover) {
    wr(0x005721C8, 1, 1);
    wr(0x005721C0, 1, 1);
    wr(kKeys, kKey);
    call(0x00435F30, {0, kKeys, 0});
    call(0x00434600, {0, kKeys, 2});
    call(0x0015B220, {controller, 2, 1});
    call(0x0015B220, {controller, 3, 1});
    const std::uint32_t sp = core->stack_pointer;

    // Keys without a block or a block without a controller: nothing.
    core->log_lines.clear();
    core->npc_control().run_npc_transfer_requests(0x0A000009, 0.1f);
    wr(block + 0x58, 0);
    core->npc_control().run_npc_transfer_requests(kKey, 0.1f);
    wr(block + 0x58, controller);
    EXPECT_TRUE(core->log_lines.empty());
    EXPECT_EQ(rd(controller + 361, 1), 0u);

    // Client 2 owns the NPC but has no player here: the host takes it and
    // clears client 2's activation bit.
    core->npc_control().run_npc_transfer_requests(kKey, 0.1f);
    EXPECT_EQ(core->stack_pointer, sp);
    EXPECT_EQ(rd(controller + 361, 1), 1u);
    EXPECT_EQ(call(0x0015B060, {controller}), 8u);
    const std::vector<std::string> taken = {
        "printf 0049b780 00000002 0a000001",
        "00435d80: NPC +c 0x0a000001 DisconnectOwner(0)",
    };
    EXPECT_EQ(core->log_lines, taken);
    EXPECT_EQ(call(0x00434440, {0, kKeys}), 0u);

    // The next step builds the transfer copy, whose payload only the play
    // can write: the error names it and the stack is restored.
    const std::uint32_t users = rd(0x00582A68);
    EXPECT_EQ(error_of([&] { core->npc_control().run_npc_transfer_requests(kKey, 0.1f); }),
              "unhosted(0x00148b50): the NPC copy message's payload without the play's NPC");
    EXPECT_EQ(core->stack_pointer, sp);
    EXPECT_EQ(rd(0x00582A68), users);  // the table user closed on the way out

    // With the play's AI state and its restore the takeover completes: the
    // copy is built, the notice makes the NPC this console's AI again and
    // the state the copy carried reaches the play.
    std::vector<std::uint32_t> filled;
    core->npc_transfer().copy_fill_hook = [&](std::uint32_t key, lan::LanNpcTransfer::NpcCopyPayload payload) {
        filled.push_back(key);
        payload[0] = 0x5A;
        payload[735] = 0xA5;
    };
    std::vector<std::pair<std::uint32_t, std::array<std::uint8_t, 2>>> restored;
    core->npc_transfer().copy_restore_hook = [&](std::uint32_t key, lan::LanNpcTransfer::NpcCopyView payload) {
        restored.push_back({key, {payload[0], payload[735]}});
    };
    std::vector<lan::NpcControl> swaps;
    core->npc_transfer().authored_npc_swap_hook = [&](const lan::NpcControl& c) {
        swaps.push_back(c);
    };
    core->object_manager().install_remote_controller(block);  // the owner ran it
    core->log_lines.clear();
    core->npc_control().run_npc_transfer_requests(kKey, 0.1f);
    const std::vector<std::string> takeover = {
        "00158350: cNetCopyMsg 0x01d00ca0 for +c 0x0a000001 (00148b50 by the play)",
        "001b3b60: notice 0x00582730 action 1 for +c 0x0a000001: the AI controller again",
        "00148cd0: +c 0x0a000001 restored from its transfer (by the play)",
        "printf 0049b6d0 0a000001",
    };
    EXPECT_EQ(core->log_lines, takeover);
    EXPECT_EQ(filled, std::vector<std::uint32_t>{kKey});
    EXPECT_EQ(core->npc_transfer().copy_messages, 1u);
    EXPECT_EQ(core->npc_transfer().npc_notices, 1u);
    const std::vector<std::pair<std::uint32_t, std::array<std::uint8_t, 2>>> carried = {
        {kKey, {0x5A, 0xA5}}};
    EXPECT_EQ(restored, carried);
    EXPECT_EQ(swaps, (std::vector<lan::NpcControl>{{kKey, 1, 0}}));
    EXPECT_EQ(rd(block + 0x3800), 0x004D9380u);
    EXPECT_EQ(core->stack_pointer, sp);

    EXPECT_EQ(during_load_pump([&] { core->npc_control().run_npc_transfer_requests(kKey, 0.1f); }), "LAN 0015a440 during the background load pump");
}

// A routine played by the test: it keeps the first word of each call.
std::vector<std::uint32_t> first_words;
std::uint32_t first_word_stand_in(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                                  std::span<const std::uint32_t> words) {
    first_words.push_back(words[0]);
    return 0;
}

TEST_F(NpcControlCases, TheRunningSessionRegistersTheEarlyAuthoredNpcsOnce) {
    first_words.clear();
    core->bind_routine("tovik::lan::register_network_object", first_word_stand_in);
    constexpr std::uint32_t kOther = 0x0A000002;
    constexpr std::uint32_t kDone = 0x0A000003;
    core->object_manager().register_npc(kOther, 0);
    core->object_manager().register_npc(kDone, 0);
    core->npc_control().early_authored_order = {kKey, kDone, kOther, kKey};
    core->npc_control().authored_registered = {kDone};
    const std::uint32_t sp = core->stack_pointer;
    EXPECT_EQ(call(0x0042B0C0, {}), 0u);
    EXPECT_EQ(core->stack_pointer, sp);
    EXPECT_EQ(rd(0x005721D0, 1), 1u);  // the session runs
    EXPECT_EQ(first_words, (Words{block, core->object_manager().npc_blocks.at(kOther)}));
    EXPECT_EQ(core->npc_control().authored_registered, (std::set<std::uint32_t>{kKey, kOther, kDone}));
    EXPECT_EQ(core->npc_control().named_after_ready, (std::set<std::uint32_t>{kKey, kOther}));
    // Run again: nothing more to register.
    call(0x0042B0C0, {});
    EXPECT_EQ(first_words.size(), 2u);

    // A key the core never registered is refused by name.
    core->npc_control().early_authored_order.push_back(0x0A000009);
    EXPECT_EQ(error_of([&] { call(0x0042B0C0, {}); }),
              "unhosted(0x0040c540): an NPC the port did not register (0x0a000009)");
}

TEST_F(NpcControlCases, AShortActivateAndControlMessageIsThePeersFault) {
    constexpr std::uint32_t kBody = 0x00690000;
    wr(kBody + 4, kKey);
    library.payload_length = 11;
    EXPECT_EQ(error_of([&] { call(0x0042CCC0, {0, 0, 0, kBody}); }),
              "unhosted(0x0042ccc0): a truncated cNetActivateAndControlMsg");
    EXPECT_EQ(core->activate_and_control_received, 0u);
    EXPECT_TRUE(core->log_lines.empty());
    // A whole one is counted, logged and received: with no session running
    // there is no NPC to post to, and the library's busy byte is left clear.
    library.payload_length = 12;
    wr(0x005721D0, 0, 1);
    const std::uint32_t sp = core->stack_pointer;
    EXPECT_EQ(call(0x0042CCC0, {0, 0, 0, kBody}), 12u);
    EXPECT_EQ(core->stack_pointer, sp);
    EXPECT_EQ(rd(0x005723C8, 1), 0u);
    EXPECT_EQ(core->activate_and_control_received, 1u);
    EXPECT_EQ(core->log_lines,
              (std::vector<std::string>{
                  "0042ccc0: cNetActivateAndControlMsg received for key 0x0a000001"}));
}

// The hand-over message's clone, pack and destroy run on the console's
// memory through the message's class table.
TEST_F(NpcControlCases, TheActivateAndControlMessageClonesPacksAndDestroys) {
    constexpr std::uint32_t kMessage = 0x00690000;
    for (std::uint32_t off = 4; off <= 44; off += 4) wr(kMessage + off, 0x1000 + off);
    wr(kMessage + 32, 0x5A, 1);
    const std::uint32_t copy = call(0x0042CAA0, {kMessage});
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(rd(copy), 0x004E0EA0u);
    for (std::uint32_t off = 4; off <= 28; off += 4) EXPECT_EQ(rd(copy + off), 0x1000 + off);
    EXPECT_EQ(rd(copy + 32, 1), 0x5Au);
    for (std::uint32_t off = 36; off <= 44; off += 4) EXPECT_EQ(rd(copy + off), 0x1000 + off);

    constexpr std::uint32_t kBuffer = 0x00691000;
    constexpr std::uint32_t kTypeOut = 0x00692000;
    wr(0x00582688, 0x00000033);
    // host, a0, a1, a5, a6: message, header word, type slot, size, buffer
    EXPECT_EQ(call(0x0042CC40, {kMessage, 0x0A000001, kTypeOut, 0, 0, 12, kBuffer}), 12u);
    EXPECT_EQ(rd(kBuffer + 8), 0x1000u + 44);
    EXPECT_EQ(rd(kTypeOut), 0x33u);
    // A buffer too small for the 12 bytes is refused.
    EXPECT_EQ(call(0x0042CC40, {kMessage, 0x0A000001, kTypeOut, 0, 0, 11, kBuffer}),
              0xFFFFFFFFu);

    // The destroy leaves the base message's class behind it.
    EXPECT_EQ(call(0x0042CA40, {copy, 0}), copy);
    EXPECT_EQ(rd(copy), 0x004DFD80u);
    EXPECT_EQ(call(0x0042CA40, {0, 1}), 0u);
}

// A message sent to a peer: {key, class word, client, word +0x24, byte +0x28}.
std::vector<Words> sent;
std::uint32_t send_stand_in(tovik::LevelLoadMemory& m, tovik::LevelLoadHost&,
                            std::span<const std::uint32_t> words) {
    sent.push_back({words[0], m.read(words[1], 4), words[3], m.read(words[1] + 0x24, 4),
                    m.read(words[1] + 0x28, 1)});
    return 1;  // sent
}

TEST_F(NpcControlCases, DeactivateGlobalClearsTheBitsAndTellsThePeers) {
    sent.clear();
    first_words.clear();
    core->bind_routine("tovik::lan::send_message", send_stand_in);
    // The block's +0x60, played by the test.
    core->bind_routine("tovik::lan::register_network_object", first_word_stand_in);
    constexpr std::uint32_t kBlockClass = 0x00691000;
    wr(kBlockClass + 0x60, 0x001856D0);
    wr(block, kBlockClass);
    const std::uint32_t sp = core->stack_pointer;

    EXPECT_EQ(error_of([&] { call(0x00157510, {controller}); }),
              "unhosted(0x00157510): DeactivateGlobal without the live actor root bytes");
    std::array<std::uint8_t, 3> root{1, 0, 0};
    core->npc_control().npc_actor_root_bytes = [&](std::uint32_t key) {
        EXPECT_EQ(key, kKey);
        return root;
    };
    wr(block + 0x58, 0);
    EXPECT_EQ(error_of([&] { call(0x00157510, {controller}); }),
              "unhosted(0x00157510): DeactivateGlobal on an unregistered NPC controller");
    wr(block + 0x58, controller);
    EXPECT_EQ(core->stack_pointer, sp);

    // Before the network game is ready: the bits go, nobody is told.
    call(0x0015B220, {controller, 2, 1});
    core->log_lines.clear();
    EXPECT_EQ(call(0x00157510, {controller}), 0u);
    EXPECT_EQ(call(0x0015B060, {controller}), 0u);
    EXPECT_EQ(rd(block + 0x2C, 1), 1u);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(first_words.empty());

    // Ready, clients 0 (this console) and 2 in the game, 3 not yet: client
    // 2 hears both messages; a visible enabled actor hears its +0x60.
    wr(0x005721D0, 1, 1);
    wr(0x0055C780, 2, 1);
    wr(0x0055C782, 2, 1);
    wr(0x0055C783, 1, 1);
    root = {1, 1, 0};
    call(0x00157510, {controller});
    EXPECT_EQ(sent, (std::vector<Words>{{kKey, 0x004E0E80, 2, 0, 0},
                                        {kKey, 0x004E0F00, 2, 0xFFFFFFFF, 1}}));
    EXPECT_EQ(core->npc_control().peer_deactivation_sends, 1u);
    EXPECT_EQ(first_words, (Words{block}));

    // A hidden actor hears nothing; a generator's NPC sends nothing.
    root = {1, 1, 1};
    wr(block + 0x3598, 1, 1);
    call(0x00157510, {controller});
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(first_words.size(), 1u);
    const std::vector<std::string> lines = {
        "00157510: NPC +c 0x0a000001 (0042d910 miss) none: cDeactivateMsg + "
        "cNetTerrainActivation(1) to peers",
        "00157510: NPC +c 0x0a000001 (0042d910 miss) 2: cDeactivateMsg + "
        "cNetTerrainActivation(1) to peers",
        "00157510: NPC +c 0x0a000001 (0042d910 miss): generator-spawned (+7c answers), no peer "
        "messages",
    };
    EXPECT_EQ(core->log_lines, lines);
    EXPECT_EQ(core->stack_pointer, sp);

    EXPECT_EQ(during_load_pump([&] { core->npc_control().deactivate_npc_global(kKey, false); }), "LAN DeactivateGlobal during the background load pump");
    EXPECT_EQ(error_of([&] { core->npc_control().deactivate_npc_global(0x0A000009, false); }),
              "unhosted(0x0040c540): an NPC the port did not register (0x0a000009)");
}

TEST_F(NpcControlCases, ATerrainActivationEntersTheMapAndHandsTheNpcOver) {
    EXPECT_EQ(error_of([&] { call(0x0042D790, {controller}); }),
              "unhosted(0x0042d790): an object that is not an NPC block");
    // A generator's NPC is left alone.
    wr(block + 0x3598, 1, 1);
    call(0x0042D790, {block});
    wr(block + 0x3598, 0, 1);
    // A controller that manages the transfer hears no notice; the second
    // activation finds the NPC in the map already.
    const std::uint32_t ai_class = rd(controller);
    wr(controller, 0x004DE2A0);
    call(0x0042D790, {block});
    wr(block + 0x2D, 1, 1);
    core->npc_control().npc_terrain_activation(kKey, false, true);
    EXPECT_EQ(rd(block + 0x2D, 1), 0u);
    const std::vector<std::string> lines = {
        "0042d790: NPC +c 0x0a000001 is generator-spawned (+7c answers): nothing",
        "0042d790: NPC +c 0x0a000001 in 0x00582700 (the controller manages the transfer: no "
        "notice)",
        "0042d790: NPC +c 0x0a000001 already in 0x00582700 (the controller manages the "
        "transfer: no notice)",
    };
    EXPECT_EQ(core->log_lines, lines);
    // DeactivateGlobal takes it out of the map again.
    core->npc_control().deactivate_npc_global(kKey, true);
    EXPECT_EQ(core->log_lines.back(),
              "00157510: NPC +c 0x0a000001 (0042d910 hit): generator-spawned (+7c answers), no "
              "peer messages");

    // The AI controller: the notice goes to the NPC's own handler, which
    // builds the remote controller and hands the swap to the play's figures
    // of this authored NPC.
    wr(controller, ai_class);
    const std::uint32_t sp = core->stack_pointer;
    EXPECT_EQ(error_of([&] { call(0x0042D790, {block}); }),
              "unhosted(0x001b3b60): a controller swap of an authored NPC without the play's "
              "figures");
    EXPECT_EQ(core->stack_pointer, sp);
    std::vector<lan::NpcControl> swaps;
    core->npc_transfer().authored_npc_swap_hook = [&](const lan::NpcControl& c) {
        swaps.push_back(c);
    };
    wr(controller, ai_class);
    core->log_lines.clear();
    call(0x0042D790, {block});
    EXPECT_EQ(core->stack_pointer, sp);
    const std::vector<std::string> handed = {
        "001b3b60: notice 0x00582730 action 2 for +c 0x0a000001: cNetNPC built",
        "0042d790: NPC +c 0x0a000001 already in 0x00582700 (notice 0x00582730 action 2 sent)",
    };
    EXPECT_EQ(core->log_lines, handed);
    EXPECT_EQ(swaps, (std::vector<lan::NpcControl>{{kKey, 2, 0}}));
    EXPECT_EQ(rd(controller), 0x004DE2A0u);

    EXPECT_EQ(during_load_pump([&] { core->npc_control().npc_terrain_activation(kKey, false, false); }), "LAN terrain activation during the background load pump");
}

TEST_F(NpcControlCases, TheNpcsPlus60ReleasesItsClaimUnlessKindThreeStaysBelowOne) {
    first_words.clear();
    core->bind_routine("tovik::lan::net_human_release_ownership", first_word_stand_in);
    EXPECT_EQ(error_of([&] { call(0x001B5190, {controller}); }),
              "unhosted(0x001b5190): an object that is not an NPC block");
    EXPECT_EQ(error_of([&] { call(0x001B5190, {block}); }),
              "unhosted(0x001b5190): the NPC's +60 without the play's host");
    std::pair<std::uint32_t, float> answer{2, 0.0f};
    core->npc_control().npc_60 = [&](std::uint32_t key) {
        EXPECT_EQ(key, kKey);
        return answer;
    };
    constexpr std::uint32_t kHuman = 0x00692000;
    wr(block + 0x3584, kHuman);
    // Outside a network game only the network-active byte goes.
    wr(0x005721C8, 0, 1);
    wr(block + 0x2D, 1, 1);
    call(0x001B5190, {block});
    EXPECT_EQ(rd(block + 0x2D, 1), 0u);
    EXPECT_TRUE(first_words.empty());

    wr(0x005721C8, 1, 1);
    wr(kKeys, kKey);
    call(0x00435F30, {0, kKeys, 0});
    const std::uint32_t entry = call(0x004361C0, {kKeys, 0});
    ASSERT_NE(entry, 0u);
    for (std::uint32_t i = 0; i < 4; ++i) wr(entry + 6 + i, 1, 1);
    struct Case {
        std::uint32_t kind;
        float value;
        bool released;
    };
    const Case cases[] = {
        {3, 0.5f, false},
        {3, 1.0f, true},
        {0x103, 2.0f, true},  // the kind is the low byte
        {2, 0.0f, true},
        {3, std::nanf(""), false},
    };
    const std::uint32_t users = rd(0x00582A68);
    const std::uint32_t sp = core->stack_pointer;
    for (const Case& c : cases) {
        first_words.clear();
        answer = {c.kind, c.value};
        call(0x001B5190, {block});
        EXPECT_EQ(first_words, c.released ? Words{kHuman} : Words{}) << c.kind << " " << c.value;
    }
    EXPECT_EQ(rd(0x00582A68), users);
    EXPECT_EQ(core->stack_pointer, sp);
    // The NPC is inactive for this console in the ownership tables; the
    // other clients keep theirs.
    std::uint32_t active = 0;
    for (std::uint32_t i = 0; i < 4; ++i) active += rd(entry + 6 + i, 1);
    EXPECT_EQ(active, 3u);
}

}  // namespace lan_npc_control_cases_test
