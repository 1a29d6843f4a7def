// The NPC copy message and the services that run an NPC as this console's
// AI again from it, the control notice and where controller swaps go.
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "peer_message_rejected.h"

#include "error_text.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace lan_npc_transfer_test {

namespace lan = tovik::lan;
using tovik::test::error_of;
using Control = lan::NpcControl;

// The tests register this key with 0 and the next with 3. Swaps of the first go to the authored
// hook, swaps of the second to the generated handler.
constexpr std::uint32_t kKey = 0x0A000001;
constexpr std::uint32_t kSpawnedKey = 0x0A000002;
// The first word of a controller names its class, so comparing it with this value or the next
// tells which kind of controller the block runs.
constexpr std::uint32_t kAi = 0x004D9380;
constexpr std::uint32_t kRemote = 0x004DE2A0;
constexpr std::uint32_t kScratch = 0x00690000;

// A routine played by the test: it keeps the first word of each call.
std::vector<std::uint32_t> first_words;
std::uint32_t keep_first_word(tovik::LevelLoadMemory&, tovik::LevelLoadHost&,
                              std::span<const std::uint32_t> words) {
    // The words are kept in a global because this is a plain function without captures. SetUp
    // clears the vector so that calls from one test don't show up in the next.
    first_words.push_back(words[0]);
    return 0;
}

class NpcTransfer : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    void SetUp() override {
        first_words.clear();
        build_with(lan::lan_translated_routines());
        core->object_manager().register_npc(kKey, 0);
        core->object_manager().register_npc(kSpawnedKey, 3);
        block = core->object_manager().npc_blocks.at(kKey);
        // The controller lies inside the NPC's block, at a fixed offset. The block also holds a
        // pointer to it at +0x58, which some tests clear to stand for an NPC without a controller.
        controller = block + 0x3800;
        // Each authored swap is recorded instead of carried out on figures, so a test can compare
        // the exact list and see that nothing else was swapped.
        core->npc_transfer().authored_npc_swap_hook = [this](const Control& c) { authored.push_back(c); };
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    // A console message of class `type` with the action byte `action`.
    std::uint32_t notice(std::uint32_t type, std::uint32_t action) {
        // Each notice is built at the same scratch address and overwrites the one before, so it
        // has to be handled before the next is made.
        wr(kScratch, type);
        wr(kScratch + 0x24, action, 1);
        return kScratch;
    }
    // The 736 payload bytes at `at` count up from `first`.
    void fill_payload(std::uint32_t at, std::uint8_t first) {
        // The values wrap at 256. With first = 7 the last byte, number 735, is 742 modulo 256 =
        // 230, so a payload cut short or read from a shifted address shows at its ends.
        for (std::uint32_t i = 0; i < lan::LanNpcTransfer::kNpcCopyPayloadSize; ++i)
            wr(at + i, static_cast<std::uint8_t>(first + i), 1);
    }
    std::uint32_t block = 0;
    std::uint32_t controller = 0;
    std::vector<Control> authored;
};

TEST_F(NpcTransfer, TheCopyMessageCarriesThePlaysStateInNetworkGamesOnly) {
    // The running controller prepares through its +0x50 first, also outside
    // a network game, where no message is built.
    core->bind_routine("tovik::lan::register_network_object", keep_first_word);
    // The scratch words act as a class table whose +0x50 entry leads to the routine bound above.
    // Pointing the controller's first word at that table makes the prepare call land in
    // keep_first_word.
    wr(kScratch + 0x100 + 0x50, 0x001856D0);
    const std::uint32_t ai_class = rd(controller);
    wr(controller, kScratch + 0x100);
    wr(0x005721C8, 0, 1);
    // The zero result says that no message was built, while the recorded word shows that the
    // controller was still asked to prepare.
    EXPECT_EQ(core->npc_transfer().make_npc_copy_message(controller), 0u);
    EXPECT_EQ(first_words, std::vector<std::uint32_t>{controller});
    // The real class goes back before the network part, which needs an AI controller and not the
    // scratch table.
    wr(controller, ai_class);

    wr(0x005721C8, 1, 1);
    // Taken before the refused call and compared after the successful one, so a refusal that left
    // words on the stack would be noticed as well.
    const std::uint32_t sp = core->stack_pointer;
    EXPECT_EQ(error_of([&] { core->npc_transfer().make_npc_copy_message(controller); }),
              "unhosted(0x00148b50): the NPC copy message's payload without the play's NPC");
    // A refused message is not counted; the count goes up only once the payload has been filled.
    EXPECT_EQ(core->npc_transfer().copy_messages, 0u);

    // The hook is given the key found through the controller, and a view of the message's own
    // payload bytes to write into.
    core->npc_transfer().copy_fill_hook = [&](std::uint32_t key, lan::LanNpcTransfer::NpcCopyPayload payload) {
        EXPECT_EQ(key, kKey);
        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<std::uint8_t>(0xC0 + i);
    };
    core->log_lines.clear();
    const std::uint32_t message = call(0x00158350, {controller});
    ASSERT_NE(message, 0u);
    EXPECT_EQ(core->stack_pointer, sp);
    EXPECT_EQ(rd(message), 0x004DE110u);
    EXPECT_EQ(rd(message + 0x1C), 64u);
    // The key sits at +0x24 and the payload starts at +0x30. With 736 payload bytes the whole
    // message is 48 + 736 = 784 bytes long, the length the truncation test below relies on.
    EXPECT_EQ(rd(message + 0x24), kKey);
    EXPECT_EQ(rd(message + 0x30, 1), 0xC0u);
    // The last byte is 0xC0 + 735 = 927, which wraps to 159. Reading it here shows that the view
    // covered the payload to its end.
    EXPECT_EQ(rd(message + 0x30 + 735, 1), static_cast<std::uint8_t>(0xC0 + 735));
    EXPECT_EQ(core->npc_transfer().copy_messages, 1u);
    // Eight hex digits and the terminating zero. The expected line takes the address from the
    // message just built, so the test doesn't depend on where that was placed.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", message);
    EXPECT_EQ(core->log_lines, std::vector<std::string>{"00158350: cNetCopyMsg 0x" +
                                                         std::string(hex) +
                                                         " for +c 0x0a000001 (00148b50 by the "
                                                         "play)"});
    // A second copy is a message of its own.
    EXPECT_NE(core->npc_transfer().make_npc_copy_message(controller), message);
    EXPECT_EQ(core->npc_transfer().copy_messages, 2u);
}

TEST_F(NpcTransfer, AConversionOrRestoreRefusesBeforeItChangesTheBlock) {
    core->object_manager().install_remote_controller(block);
    // With a remote controller and a zero byte at +0x14 the block is in the state a completed
    // conversion would change, so the checks in the loop can tell a refusal from a half-done one.
    wr(block + 0x14, 0, 1);
    struct Case {
        std::uint32_t address;
        std::uint32_t controller;
        const char* text;
    };
    // A made-up controller: its word at +0x30 points to its actor, and the actor here is plain
    // scratch memory.
    const std::uint32_t stranger = kScratch + 0x200;
    wr(stranger + 0x30, kScratch + 0x400);  // a block no NPC key names
    const Case cases[] = {
        {0x002D5EE0, stranger, "unhosted(0x002d5ee0): a controller whose actor is not an NPC block"},
        {0x002D5EE0, controller,
         "unhosted(0x002d5ee0): the copy message's conversion without the play's NPC"},
        {0x00148CD0, stranger, "unhosted(0x00148cd0): a controller whose actor is not an NPC block"},
        {0x00148CD0, controller,
         "unhosted(0x00148cd0): Restore on a controller other than the AI controller"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { call(c.address, {c.controller, kScratch}); }), c.text)
            << std::hex << c.address;
        // Each refusal has to come before the first write. The real NPC must still run the remote
        // controller, with its byte at +0x14 clear.
        EXPECT_EQ(rd(controller), kRemote);
        EXPECT_EQ(rd(block + 0x14, 1), 0u);
    }
    // Once the class word says AI, Restore gets past the check that stopped it in the last case
    // and reaches the next one, the missing restore hook.
    wr(controller, kAi);
    EXPECT_EQ(error_of([&] { call(0x00148CD0, {controller, kScratch}); }),
              "unhosted(0x00148cd0): the transfer's restore without the play's NPC");
}

TEST_F(NpcTransfer, AConversionRunsTheNpcAsThisConsolesAiFromThePayload) {
    core->object_manager().install_remote_controller(block);
    // These words are given leftover values and the controller pointer is cleared, so the checks
    // after the call prove that the conversion itself resets the first three and sets the pointer
    // again.
    wr(block + 0x39E0, 0x01234560);
    wr(block + 0x39E4, 0x0123457C);
    wr(block + 0x385C, 0x0101, 2);
    wr(block + 0x58, 0);
    std::vector<std::array<std::uint8_t, 2>> converted;
    core->npc_transfer().copy_convert_hook = [&](std::uint32_t key, lan::LanNpcTransfer::NpcCopyView payload) {
        EXPECT_EQ(key, kKey);
        // The block is this console's AI before the play restores it.
        EXPECT_EQ(rd(block + 0x3800), kAi);
        // The first and last bytes are kept; together they show that the hook saw the payload from
        // its start to its full length.
        converted.push_back({payload[0], payload[735]});
    };
    fill_payload(kScratch + 0x30, 7);
    core->log_lines.clear();
    // This routine takes the address of the payload itself, so the caller adds 0x30. The delivery
    // routine in the next test takes the message and skips the header on its own.
    call(0x002D5EE0, {controller, kScratch + 0x30});
    EXPECT_EQ(converted, (std::vector<std::array<std::uint8_t, 2>>{
                             {7, static_cast<std::uint8_t>(7 + 735)}}));
    EXPECT_EQ(rd(block + 0x39E0), 0u);
    EXPECT_EQ(rd(block + 0x39E4), 0u);
    EXPECT_EQ(rd(block + 0x385C, 2), 0u);
    EXPECT_EQ(rd(block + 0x58), block + 0x3800);
    EXPECT_EQ(rd(block + 0x14, 1), 1u);
    EXPECT_EQ(core->npc_transfer().copy_conversions, 1u);
    EXPECT_EQ(core->log_lines, std::vector<std::string>{
                                   "002d5ee0: +c 0x0a000001 is this console's AI again "
                                   "(00148cd0 by the play)"});
}

TEST_F(NpcTransfer, AReceivedCopyShorterThanItsPayloadIsThePeersFault) {
    core->object_manager().install_remote_controller(block);
    int conversions = 0;
    core->npc_transfer().copy_convert_hook = [&](std::uint32_t, lan::LanNpcTransfer::NpcCopyView payload) {
        EXPECT_EQ(payload[0], 0x33);
        ++conversions;
    };
    wr(kScratch, 0x004DE110);
    fill_payload(kScratch + 0x30, 0x33);
    // Nothing at all, the header alone (0x30 = 48) and one byte less than the full 784. The last
    // catches a length check that is off by one.
    for (const std::uint32_t length : {0u, 0x30u, 783u}) {
        library.payload_length = length;
        // The exception is caught by its type because the type is part of the rule: a short copy
        // is a rejected peer message. Any other exception passes this catch and fails the test.
        try {
            call(0x002D29C0, {controller, kScratch});
            ADD_FAILURE() << "a copy of " << length << " bytes was taken";
        } catch (const lan::PeerMessageRejected& e) {
            EXPECT_EQ(std::string(e.what()), "unhosted(0x002d29c0): a truncated NPC copy message");
        }
        // The length is checked before the controller is swapped, so a rejected copy leaves the
        // NPC under its remote controller.
        EXPECT_EQ(rd(controller), kRemote);
    }
    EXPECT_EQ(conversions, 0);
    // The whole message, and a call outside a delivery, convert from +0x30.
    for (const std::uint32_t length : {784u, 0xFFFFFFFFu}) {
        library.payload_length = length;
        // The first accepted copy leaves the AI controller in place. Without putting the remote
        // one back, the second round would begin already converted and its class check would prove
        // nothing.
        core->object_manager().install_remote_controller(block);
        call(0x002D29C0, {controller, kScratch});
        EXPECT_EQ(rd(controller), kAi);
    }
    EXPECT_EQ(conversions, 2);
}

TEST_F(NpcTransfer, TheControlNoticeSwapsTheControllerItNames) {
    // The controller's address is passed where the block's belongs. No NPC is registered there, so
    // the notice is refused and, as the next check shows, not counted.
    EXPECT_EQ(error_of([&] { core->npc_transfer().handle_npc_notice(controller, notice(0x004D9300, 1)); }),
              "unhosted(0x001b3b60): a transfer notice to an object that is not an NPC block");
    EXPECT_EQ(core->npc_transfer().npc_notices, 0u);
    core->bind_routine("tovik::lan::net_human_release_ownership", keep_first_word);

    struct Case {
        const char* what;
        // A zero clears only the pointer at +0x58 and leaves kRemote in the controller's memory.
        // That is why the "no controller" case expects kRemote afterwards: nothing was touched.
        std::uint32_t controller_class;  // 0: no controller pointer
        std::uint32_t human;
        std::uint32_t action;
        const char* line;  // none: no line
        // The second figure of a swap is the notice's action: 2 hands the NPC to a remote
        // controller, 1 makes it this console's AI again. The list is empty when the NPC is
        // already in the wanted state.
        std::vector<Control> swaps;
        std::uint32_t class_after;
    };
    const Case cases[] = {
        {"AI to remote", kAi, 0, 2, "001b3b60: notice 0x00582730 action 2 for +c 0x0a000001: "
                                    "cNetNPC built",
         {{kKey, 2, 0}}, kRemote},
        {"already remote", kRemote, 0x01230000, 2,
         "001b3b60: notice 0x00582730 action 2 for +c 0x0a000001: already remote, "
         "cNetHuman_Deactivate",
         {}, kRemote},
        {"remote to AI", kRemote, 0, 1,
         "001b3b60: notice 0x00582730 action 1 for +c 0x0a000001: the AI controller again",
         {{kKey, 1, 0}}, kAi},
        {"already AI", kAi, 0, 1, "001b3b60: notice 0x00582730 action 1 for +c 0x0a000001: nothing",
         {}, kAi},
        {"no controller", 0, 0, 1,
         "001b3b60: notice 0x00582730 action 1 for +c 0x0a000001: nothing", {}, kRemote},
        {"action 3", kRemote, 0, 3, nullptr, {}, kRemote},
    };
    std::uint64_t notices = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr(controller, c.controller_class == 0 ? kRemote : c.controller_class);
        wr(block + 0x58, c.controller_class == 0 ? 0 : controller);
        wr(block + 0x3584, c.human);
        first_words.clear();
        authored.clear();
        core->log_lines.clear();
        EXPECT_EQ(call(0x001B3B60, {block, notice(0x004D9300, c.action)}), 0u);
        // Each notice that reaches an NPC block counts, also those that change nothing and the
        // action 3 that writes no line.
        EXPECT_EQ(core->npc_transfer().npc_notices, ++notices);
        EXPECT_EQ(core->log_lines,
                  c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        EXPECT_EQ(authored, c.swaps);
        EXPECT_EQ(rd(controller), c.class_after);
        // The release gets the word stored at +0x3584. Only the "already remote" case sets one,
        // and there it is released while the controller stays as it is.
        EXPECT_EQ(first_words, c.human != 0 ? std::vector<std::uint32_t>{c.human}
                                            : std::vector<std::uint32_t>{});
    }
}

TEST_F(NpcTransfer, TheActivateNoticeRunsTheNpcHereAndActivatesIt) {
    // From the remote controller: the swap comes before the play's actor is
    // needed.
    core->object_manager().install_remote_controller(block);
    // Starts clear so that the byte can only be set by the notice.
    wr(block + 0x14, 0, 1);
    const std::uint32_t sp = core->stack_pointer;
    // Unlike the refused conversions above, this one leaves its mark: the swap is done and
    // reported before the missing hook is noticed, so the NPC already runs the AI controller when
    // the error comes.
    EXPECT_EQ(error_of([&] { call(0x001B3B60, {block, notice(0x004E0EA0, 0)}); }),
              "unhosted(0x001b3b60): the activate notice's Activate(0) without the play's actor");
    EXPECT_EQ(authored, (std::vector<Control>{{kKey, 1, 0}}));
    EXPECT_EQ(rd(controller), kAi);
    EXPECT_EQ(core->stack_pointer, sp);

    std::vector<std::uint32_t> activated;
    core->npc_transfer().activate_zero_hook = [&](std::uint32_t key) {
        activated.push_back(key);
        // The byte at +0x3268 is still zero during the hook and one after the call, which fixes
        // the order: first the play's activation, then the network part.
        EXPECT_EQ(rd(block + 0x3268, 1), 0u);  // the network part comes after
    };
    struct Case {
        const char* what;
        std::uint32_t controller_class;
        bool network_game;
        const char* line;
        std::vector<Control> swaps;
        // The byte at +0x14 becomes one only in a network game. Outside one it stays zero, though
        // the byte at +0x3268 is set in both.
        std::uint32_t owner_byte;
    };
    const Case cases[] = {
        {"remote", kRemote, true,
         "001b3b60: notice 0x00582680 for +c 0x0a000001: the AI controller again, Activate(0)",
         {{kKey, 1, 0}}, 1},
        {"already AI", kAi, true, "001b3b60: notice 0x00582680 for +c 0x0a000001: Activate(0)",
         {}, 1},
        {"outside a network game", kAi, false,
         "001b3b60: notice 0x00582680 for +c 0x0a000001: Activate(0)", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr(controller, c.controller_class);
        wr(0x005721C8, c.network_game ? 1 : 0, 1);
        // Both bytes are cleared for each case; otherwise the values set by the one before would
        // satisfy the checks below.
        wr(block + 0x14, 0, 1);
        wr(block + 0x3268, 0, 1);
        authored.clear();
        activated.clear();
        core->log_lines.clear();
        // The activate notice answers 1, where the control notice in the test above answers 0.
        EXPECT_EQ(call(0x001B3B60, {block, notice(0x004E0EA0, 0)}), 1u);
        EXPECT_EQ(activated, std::vector<std::uint32_t>{kKey});
        EXPECT_EQ(authored, c.swaps);
        // An assertion and not an expectation, because back() on an empty vector is undefined.
        // Only the last line is compared, which leaves room for others written before it.
        ASSERT_FALSE(core->log_lines.empty());
        EXPECT_EQ(core->log_lines.back(), c.line);
        EXPECT_EQ(rd(controller), kAi);
        EXPECT_EQ(rd(block + 0x3268, 1), 1u);
        EXPECT_EQ(rd(block + 0x14, 1), c.owner_byte);
        EXPECT_EQ(core->stack_pointer, sp);
    }
    // Other messages to the NPC object are not the notices' business.
    wr(kScratch, 0x004E0100);
    EXPECT_NE(error_of([&] { call(0x001B3B60, {block, kScratch}); }).find("not ported"),
              std::string::npos);
}

TEST_F(NpcTransfer, TheInfoObjectsOfNpcs) {
    // Outside a network game nothing is added and no line is written.
    wr(0x005721C8, 0, 1);
    core->log_lines.clear();
    core->npc_transfer().add_npc_info_object(kKey);
    EXPECT_TRUE(core->log_lines.empty());
    EXPECT_FALSE(core->npc_transfer().npc_info_record(kKey));
    // The owner is -1 without an entry, for a key nobody registered, and later for an entry whose
    // owner byte is 255. The result alone can't tell these apart; npc_info_record can.
    EXPECT_EQ(core->npc_transfer().npc_info_owner(kKey), -1);
    EXPECT_EQ(core->npc_transfer().npc_info_owner(0x0A000009), -1);  // not consulting the registry

    wr(0x005721C8, 1, 1);
    const std::uint32_t sp = core->stack_pointer;
    core->npc_transfer().add_npc_info_object(kKey);
    EXPECT_EQ(core->stack_pointer, sp);
    EXPECT_EQ(core->log_lines, std::vector<std::string>{
                                   "001b5fe0: NPC +c 0x0a000001 cNPCInfoObject_Add(client 2): "
                                   "entry, owner 255"});
    // Owner and previous owner none, active nowhere, in every terrain.
    const std::array<std::uint8_t, 10> fresh = {255, 255, 0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(core->npc_transfer().npc_info_record(kKey), fresh);
    EXPECT_EQ(core->npc_transfer().npc_info_owner(kKey), -1);  // no owner yet
    // The owner is set through the table's own routine, which reads the key from memory. The two
    // lookups after it therefore show that they read the shared table and not a copy of their own.
    wr(kScratch + 0x80, kKey);
    call(0x00434600, {0, kScratch + 0x80, 3});
    EXPECT_EQ(core->npc_transfer().npc_info_owner(kKey), 3);
    EXPECT_EQ(core->npc_transfer().npc_info_record(kKey)->at(0), 3u);

    // A generated NPC's entry comes without a line.
    EXPECT_FALSE(core->npc_transfer().npc_info_record(kSpawnedKey));
    core->log_lines.clear();
    core->npc_transfer().add_generated_npc_info(kSpawnedKey);
    EXPECT_TRUE(core->log_lines.empty());
    EXPECT_EQ(core->npc_transfer().npc_info_record(kSpawnedKey), fresh);
    EXPECT_EQ(rd(0x01D43D80), kSpawnedKey);
    EXPECT_EQ(core->stack_pointer, sp);

    // While the console's blocks are released the addition waits.
    core->object_manager().register_npc(0x0A000003, 0);
    // With this byte set the addition is put off: the line says it was queued, and the record must
    // stay absent.
    wr(0x00582780, 1, 1);
    core->log_lines.clear();
    core->npc_transfer().add_npc_info_object(0x0A000003);
    EXPECT_EQ(core->log_lines, std::vector<std::string>{
                                   "001b5fe0: NPC +c 0x0a000003 cNPCInfoObject_Add(client 2): "
                                   "queued (blocks released)"});
    EXPECT_FALSE(core->npc_transfer().npc_info_record(0x0A000003));

    // Adding is stricter than asking: the same unknown key got a plain -1 from npc_info_owner
    // above, but it can't be given an entry.
    EXPECT_EQ(error_of([&] { core->npc_transfer().add_npc_info_object(0x0A000009); }),
              "unhosted(0x0040c540): an NPC the port did not register (0x0a000009)");
    core->start_load_pump();
    // The text is held until the pump has stopped, and compared only then.
    const std::string during = error_of([&] { core->npc_transfer().npc_info_owner(kKey); });
    core->stop_load_pump();
    EXPECT_EQ(during, "001573d0 NPC info owner lookup during background load pump");
}

TEST_F(NpcTransfer, SwapsOfSpawnedNpcsWaitForTheGeneratedHandler) {
    core->npc_transfer().swap_npc_controller({kSpawnedKey, 2, 1});
    // An unknown key is not refused here. It counts as not authored and waits in the queue behind
    // the spawned NPC's swap, in the order of the calls.
    core->npc_transfer().swap_npc_controller({0x0A000009, 1, 0});  // a key no registry holds
    EXPECT_TRUE(authored.empty());
    const std::vector<Control> queued = {{kSpawnedKey, 2, 1}, {0x0A000009, 1, 0}};
    EXPECT_EQ(core->npc_transfer().pending_npc_controls, queued);

    std::vector<Control> generated;
    const auto handler = [&](const Control& c) { generated.push_back(c); };
    // A handler is not given the swaps that were queued before it came. Whoever installs one has
    // to empty the queue first, or the installation is refused.
    EXPECT_EQ(error_of([&] { core->npc_transfer().set_generated_npc_handler(handler); }),
              "Generated NPC handler requires an empty initial control queue");
    // Emptied before the next attempt, so that the null handler is the only reason left for the
    // same error text.
    core->npc_transfer().pending_npc_controls.clear();
    EXPECT_EQ(error_of([&] { core->npc_transfer().set_generated_npc_handler(nullptr); }),
              "Generated NPC handler requires an empty initial control queue");
    core->start_load_pump();
    const std::string during = error_of([&] { core->npc_transfer().set_generated_npc_handler(handler); });
    core->stop_load_pump();
    EXPECT_EQ(during, "Generated NPC handler installed during load pump");
    core->npc_transfer().set_generated_npc_handler(handler);
    // With the handler in place, a spawned NPC's swap goes straight to it, and the authored NPC's
    // swap still goes to its own hook.
    core->npc_transfer().swap_npc_controller({kSpawnedKey, 1, 0});
    core->npc_transfer().swap_npc_controller({kKey, 2, 0});
    EXPECT_EQ(generated, (std::vector<Control>{{kSpawnedKey, 1, 0}}));
    EXPECT_EQ(authored, (std::vector<Control>{{kKey, 2, 0}}));

    // An authored NPC's swap needs the play's figures.
    core->npc_transfer().authored_npc_swap_hook = nullptr;
    // An authored swap has no queue to wait in: without its hook it is refused at once.
    EXPECT_EQ(error_of([&] { core->npc_transfer().swap_npc_controller({kKey, 1, 0}); }),
              "unhosted(0x001b3b60): a controller swap of an authored NPC without the play's "
              "figures");
}

}  // namespace lan_npc_transfer_test
