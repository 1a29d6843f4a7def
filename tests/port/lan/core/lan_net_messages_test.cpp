#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_messages.h"
#include "net_object_routines.h"
#include "netmap.h"
#include "peer_message_rejected.h"

#include "error_text.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace lan_net_messages_test {

using tovik::lan::LanNetCore;
using tovik::lan::test::ForwardingHost;
using tovik::test::error_of;
namespace lan = tovik::lan;

constexpr std::uint32_t kMessage = 0x00640000;
constexpr std::uint32_t kBuffer = 0x00650000;
constexpr std::uint32_t kSlot = 0x00660000;
constexpr std::uint32_t kObject = 0x00670000;
constexpr std::uint32_t kObjectClass = 0x00671000;
// Given as the frame to routines called directly. Calls by address through the core take no such
// argument.
constexpr std::uint32_t kFrame = 0x01E00000;
constexpr std::uint32_t kHandle = 0x00700010;  // the object's message handler
constexpr std::uint32_t kQueue = 0x003CA0E0;
constexpr std::uint32_t kSend = 0x003FB020;

class Messages : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::net_object_routines());
        host = std::make_unique<ForwardingHost>(*core);
        // These answer 0 and do nothing else, so a test sees that a message was queued, sent or
        // handled from the recorded call alone.
        for (const std::uint32_t a : {kQueue, kSend, kHandle, 0x00700020u, 0x00700030u})
            host->handlers[a] = [](const std::vector<std::uint32_t>&) { return 0u; };
        host->handlers[0x00700040] = [](const std::vector<std::uint32_t>&) { return 1u; };
        auto& m = core->memory;
        m.write(kObjectClass + 12, 4, kHandle);
        m.write(kObjectClass + 24, 4, 0x00700040);  // takes part in the game
        m.write(kObjectClass + 32, 4, 0x00700020);  // activate
        m.write(kObjectClass + 40, 4, 0x00700030);  // enable
        // Virtual calls start from this first word: it leads to the class, and the class holds the
        // entries filled in above.
        m.write(kObject, 4, kObjectClass);
        m.write(kObject + 12, 4, 0x00050001);
        m.write(kObject + 16, 4, 0x00050001);
        // A NetPlayGameMsg built by the message constructor.
        core->call(m, 0x003C9E30, std::vector<std::uint32_t>{kMessage, 0x00582740});
        // Set after the constructor, which takes a type but no class.
        m.write(kMessage, 4, 0x004E0EC0);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    // Counts over the whole record, so a test clears the calls before it measures a new step.
    std::size_t count(std::uint32_t address) {
        std::size_t n = 0;
        for (const auto& c : host->calls) n += c.first == address ? 1 : 0;
        return n;
    }
    std::unique_ptr<ForwardingHost> host;
};

TEST_F(Messages, PostsDeliverAtOnceOrQueueACopy) {
    auto& m = core->memory;
    m.write(0x005721C8, 1, 0);  // no network game
    // A clone is a heap block, so an unchanged number of blocks later shows that no clone was
    // made, or that it was freed again.
    const std::size_t blocks = core->c_library().heap_allocated.size();
    // A post without a target object is still answered with 1.
    EXPECT_EQ(lan::post_message_to_object(m, *host, kMessage, 0, 0, kFrame), 1u);
    EXPECT_EQ(lan::post_message_to_object(m, *host, kMessage, kObject, 1, kFrame), 1u);
    EXPECT_EQ(host->calls.back(),
              (std::pair<std::uint32_t, std::vector<std::uint32_t>>{kHandle, {kObject, kMessage}}));
    EXPECT_EQ(core->c_library().heap_allocated.size(), blocks);  // never cloned

    // Outside a network game a post-and-send of flag 0x01 in mode 1 is
    // handled at once, without a clone.
    m.write(kMessage + 32, 1, 0x01);
    host->calls.clear();
    EXPECT_EQ(lan::post_and_send_message(m, *host, kMessage, kObject, 1, kFrame), 1u);
    EXPECT_EQ(count(kHandle), 1u);
    EXPECT_EQ(count(kQueue), 0u);
    EXPECT_EQ(core->c_library().heap_allocated.size(), blocks);
    // Without flag 0x01 it is cloned and queued here.
    m.write(kMessage + 32, 1, 0x04);
    host->calls.clear();
    EXPECT_EQ(lan::post_and_send_message(m, *host, kMessage, kObject, 1, kFrame), 1u);
    EXPECT_EQ(count(kHandle), 0u);
    ASSERT_EQ(count(kQueue), 1u);
    const std::uint32_t entry = host->calls.back().second.at(3);
    const std::uint32_t copy = rd(entry + 4);
    EXPECT_EQ(rd(entry), 1u);
    EXPECT_EQ(rd(entry + 8), kObject);
    EXPECT_EQ(rd(copy), 0x004E0EC0u);
    // The clone keeps the original's class and type.
    EXPECT_EQ(rd(copy + 4), 0x00582740u);
    EXPECT_EQ(rd(copy + 8), 0xBEBAAFDEu);
}

TEST_F(Messages, ARunningSessionSendsToAllPeersAndDropsTheLocalCopy) {
    auto& m = core->memory;
    m.write(0x005721C8, 1, 1);
    m.write(0x005721D0, 1, 1);
    m.write(0x00494178, 4, 0);
    m.write(kMessage + 32, 1, 0x04);
    const std::size_t blocks = core->c_library().heap_allocated.size();
    // The flag byte decides where the message goes: 0x04 sends it to all peers, 0x01 also keeps it
    // for this console. The mode is 2 here, so that it can be told apart in the priority word
    // below.
    EXPECT_EQ(lan::post_and_send_message(m, *host, kMessage, kObject, 2, kFrame), 1u);
    ASSERT_EQ(count(kSend), 1u);
    EXPECT_EQ(host->calls.back().second.size(), 4u);
    // Finds the send by its address, wherever it stands in the record. The assertion above
    // guarantees that one exists, so the empty fallback is not reached.
    const auto sent = [&] {
        for (const auto& c : host->calls)
            if (c.first == kSend) return c.second;
        return std::vector<std::uint32_t>{};
    }();
    // The peers get the target's key, since an address means nothing on another console. The third
    // argument 0xFFFFFFFF stands for all peers.
    EXPECT_EQ(sent.at(0), 0x00050001u);
    EXPECT_EQ(sent.at(2), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kMessage + 24), 2u);  // the mode rides as the priority
    EXPECT_EQ(count(kQueue), 0u);
    EXPECT_EQ(core->c_library().heap_allocated.size(), blocks);  // the copy was freed
    // With flag 0x01 as well the copy is also queued here.
    m.write(kMessage + 32, 1, 0x05);
    host->calls.clear();
    lan::post_and_send_message(m, *host, kMessage, kObject, 2, kFrame);
    // 0x05 is 0x04 and 0x01 together: one send and one local entry.
    EXPECT_EQ(count(kSend), 1u);
    EXPECT_EQ(count(kQueue), 1u);
}

TEST_F(Messages, ControlReceivesActOnlyOnKnownKeysAndCheckTheirLength) {
    auto& m = core->memory;
    m.write(0x005721D0, 1, 1);
    // The key is at +4 of the wire form. The word at +8 is the enable word or the new owner,
    // depending on the message.
    m.write(kBuffer + 4, 4, 0x00050001);
    m.write(kBuffer + 8, 4, 0xFFFFFFFF);
    // Unknown key: nothing happens, the length is still the answer.
    EXPECT_EQ(lan::receive_enable_message(m, *host, kBuffer), 12u);
    EXPECT_EQ(lan::receive_activation_message(m, *host, kBuffer, kFrame), 16u);
    EXPECT_EQ(lan::receive_deactivation_message(m, *host, kBuffer), 8u);
    EXPECT_EQ(host->calls.size(), 0u);
    // Bound: enable passes the word; a negative owner activates only.
    m.write(0x005721C8, 1, 1);
    // Binds the key to the object; the receives find their target through this entry.
    call(0x003FB650, {0x00050001, 0, kObject});
    // Set beforehand, so it shows whether a receive clears it: the negative owner leaves it at 1,
    // owner 2 clears it.
    m.write(kObject + 20, 1, 1);
    EXPECT_EQ(lan::receive_enable_message(m, *host, kBuffer), 12u);
    EXPECT_EQ(host->calls.back().second, (std::vector<std::uint32_t>{kObject, 0xFFFFFFFF}));
    EXPECT_EQ(lan::receive_activation_message(m, *host, kBuffer, kFrame), 16u);
    EXPECT_EQ(host->calls.back().first, 0x00700020u);
    EXPECT_EQ(rd(kObject + 20, 1), 1u);
    m.write(kBuffer + 8, 4, 2);
    lan::receive_activation_message(m, *host, kBuffer, kFrame);
    EXPECT_EQ(rd(kObject + 20, 1), 0u);
    // The new owner is recorded at +4 of the object's slot in the net map.
    EXPECT_EQ(rd(lan::netmap_object_slot(m, 0x00050001) + 4), 2u);
    // The busy byte must be clear again once a receive has ended.
    EXPECT_EQ(rd(0x005723C8, 1), 0u);

    // Through the core, with the session stopped: only the length checks act.
    m.write(0x005721D0, 1, 0);
    struct Case {
        std::uint32_t address;
        std::uint32_t length;
        std::string error;
    };
    // The shortest lengths taken are 12, 16 and 8, so the refused ones lie one below. 0xFFFFFFFF
    // is not taken as short.
    const Case cases[] = {
        {0x003FF8B0, 11, "unhosted(0x003ff8b0): a truncated system enable/disable message"},
        {0x003FF5D0, 11, "unhosted(0x003ff5d0): a truncated system enable/disable message"},
        {0x00428EF0, 15, "unhosted(0x00428ef0): a truncated system activation message"},
        {0x00429190, 7, "unhosted(0x00429190): a truncated system activation message"},
        {0x00429190, 8, ""},
        {0x00428EF0, 0xFFFFFFFF, ""},
    };
    for (const Case& c : cases) {
        // The length checks go by the length the library reports, not by the contents of the
        // buffer.
        library.payload_length = c.length;
        EXPECT_EQ(error_of([&] { call(c.address, {0, 0, 0, kBuffer}); }), c.error) << c.address;
    }
}

TEST_F(Messages, ASystemMessageItsTargetCannotTakeHereIsThePeersAndIsDropped) {
    // The peer names an object of this console whose class has virtuals
    // this console does not host (activate +32, deactivate +36, enable +40,
    // disable +44): each message is refused as the peer's, with the reason,
    // the busy byte clear and the stack as it was; the core goes on.
    auto& m = core->memory;
    m.write(0x005721C8, 1, 1);
    m.write(0x005721D0, 1, 1);
    // The object must be known under its key, or the messages would be consumed without reaching a
    // virtual.
    call(0x003FB650, {0x00050001, 0, kObject});
    m.write(kBuffer + 4, 4, 0x00050001);
    m.write(kBuffer + 8, 4, 2);
    // Passes the four length checks, so the refusals below come from the target and not from a
    // short body.
    library.payload_length = 0xFFFFFFFF;
    struct Case {
        std::uint32_t address;
        std::string refusal;
    };
    const Case cases[] = {
        {0x00428EF0,
         "unhosted(0x00428ef0): a system activation message its target refused "
         "(unhosted(0x00700020): "},
        {0x00429190,
         "unhosted(0x00429190): a system activation message its target refused "
         "(unhosted(0x00000000): "},
        {0x003FF8B0,
         "unhosted(0x003ff8b0): a system enable/disable message its target refused "
         "(unhosted(0x00700030): "},
        {0x003FF5D0,
         "unhosted(0x003ff5d0): a system enable/disable message its target refused "
         "(unhosted(0x00000000): "},
    };
    for (const Case& c : cases) {
        // The refusal leaves the routine by an exception, so the stack pointer is noted first to
        // show that it is put back on that path too.
        const std::uint32_t stack = core->stack_pointer;
        // This text remains if nothing is thrown, and then matches no case. An exception of
        // another type is not caught and fails the test.
        std::string refusal = "no peer refusal";
        try {
            call(c.address, {0, 0, 1, kBuffer});
        } catch (const lan::PeerMessageRejected& e) {
            refusal = e.what();
        }
        // Compares just the start, up to the inner address; the rest of the inner reason is left
        // open.
        EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal) << c.address;
        EXPECT_EQ(rd(0x005723C8, 1), 0u) << c.address;
        EXPECT_EQ(core->stack_pointer, stack) << c.address;
    }
    // A message for a key without an object here is consumed as before.
    m.write(kBuffer + 4, 4, 0x00050009);
    EXPECT_EQ(call(0x00428EF0, {0, 0, 1, kBuffer}), 16u);
}

TEST_F(Messages, ClassPacksWriteTheirBodiesOnlyIntoRoomyBuffers) {
    auto& m = core->memory;
    // The pack copies this word to the type slot. It lies 8 bytes below the type address given to
    // the message constructor.
    m.write(0x00582738, 4, 0x1111);
    m.write(kBuffer, 4, 0xAAAAAAAA);
    // The body is 8 bytes long, so a capacity of 7 fails and leaves the buffer alone, while
    // exactly 8 is enough.
    EXPECT_EQ(call(0x00431900, {kMessage, 9, kSlot, 0, 0, 7, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer), 0xAAAAAAAAu);
    EXPECT_EQ(call(0x00431900, {kMessage, 9, kSlot, 0, 0, 8, kBuffer}), 8u);
    EXPECT_EQ(rd(kBuffer + 4), 9u);
    EXPECT_EQ(rd(kSlot), 0x1111u);
    EXPECT_EQ(rd(kMessage + 28), 64u);

    // The spawn message: rows stored last first come out first.
    const std::uint32_t spawn = 0x00680000;
    call(0x003C9E30, {spawn, 0x0051F058});
    // Numbers twelve words from +48, so the place of each can be told on the wire. The last of
    // them, at +92, is overwritten by 0x55.
    for (std::uint32_t i = 0; i < 12; ++i) m.write(spawn + 48 + 4 * i, 4, 0x100 + i);
    m.write(spawn + 92, 4, 0x55);
    m.write(spawn + 96, 4, 0x66);
    // The full size is 8 + 11 * 4 = 52 bytes, and 51 is one too few. The next call has room but no
    // type slot, which also counts as a failure.
    EXPECT_EQ(call(0x002D1100, {spawn, 3, kSlot, 0, 0, 51, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(call(0x002D1100, {spawn, 3, 0, 0, 0, 52, kBuffer}), 0xFFFFFFFFu);
    // The row at +80 (0x108 to 0x10A) comes first and the row at +48 last. The fourth words at +60
    // and +76, 0x103 and 0x107, are not sent.
    const std::uint32_t expected[] = {0x108, 0x109, 0x10A, 0x104, 0x105, 0x106,
                                      0x100, 0x101, 0x102, 0x55,  0x66};
    // Read before the successful call below, so the body is already there although the pack
    // answered with a failure.
    for (std::uint32_t i = 0; i < 11; ++i) EXPECT_EQ(rd(kBuffer + 8 + 4 * i), expected[i]) << i;
    EXPECT_EQ(call(0x002D1100, {spawn, 3, kSlot, 0, 0, 52, kBuffer}), 52u);
    // The receive rebuilds the rows in place from the wire.
    const std::uint32_t rebuilt = 0x00690000;
    call(0x002D1290, {rebuilt, kBuffer});
    for (const std::uint32_t offset : {48u, 52u, 56u, 64u, 68u, 72u, 80u, 84u, 88u, 92u, 96u})
        EXPECT_EQ(rd(rebuilt + offset), rd(spawn + offset)) << offset;
    // This word was not on the wire; the receive fills it in itself.
    EXPECT_EQ(std::bit_cast<float>(rd(rebuilt + 60)), 1.0f);

    // NetPlayGameMsg's receive needs a running session.
    EXPECT_EQ(call(0x00431850, {}), 8u);
    EXPECT_EQ(rd(0x00572400, 1), 0u);
    m.write(0x005721D0, 1, 1);
    call(0x00431850, {});
    EXPECT_EQ(rd(0x00572400, 1), 1u);
    // Both receives are counted, including the one without a session.
    EXPECT_EQ(core->system_messages().play_game_messages_received, 2u);
    EXPECT_EQ(core->log_lines.back(),
              "00431850: NetPlayGameMsg received (00572400 set while 005721d0)");
    // Deleting destructors free only for positive low halves.
    const std::uint32_t copy = call(0x00431750, {kMessage});
    // The low half of 0x10000 is 0, so the block is kept although the whole word is positive.
    EXPECT_EQ(call(0x00429BA0, {copy, 0x10000}), copy);
    EXPECT_TRUE(core->c_library().heap_allocated.contains(copy));
    call(0x00429BA0, {copy, 1});
    EXPECT_FALSE(core->c_library().heap_allocated.contains(copy));
}

// The take-over notice the host sends the console that runs an NPC: its
// class packs the key and the new owner's half word (the frame's upper
// half never goes out) into 16 bytes, the layout its receiver reads.
TEST_F(Messages, TheTakeOverNoticePacksTheKeyAndTheNewOwnersHalfWord) {
    auto& m = core->memory;
    // Must hold before the pack routine's address is read from the class below.
    ASSERT_TRUE(lan::takeover_notice_packs(m));
    // The pack entry of the class at 0x004E0F20, again at +16.
    const std::uint32_t pack = rd(0x004E0F30);
    const std::uint32_t notice = 0x00680000;
    call(0x003C9E30, {notice, 0x00582770});
    m.write(notice, 4, 0x004E0F20);
    m.write(notice + 36, 4, 0x00070002);
    m.write(notice + 40, 4, 0xBEEF0000u);  // what the frame held before
    // Overwrites the low half alone, so the field now reads 0xBEEFFFFF and the pack has to leave
    // out the upper half.
    m.write(notice + 40, 2, 0xFFFF);        // no owner: -1 in 16 bits
    m.write(0x00582768, 4, 0x2222);
    m.write(kBuffer + 8, 4, 0xAAAAAAAA);
    // One byte short of 16: the body is not written, as the untouched pattern shows.
    EXPECT_EQ(call(pack, {notice, 0x00070002, kSlot, 0, 0, 15, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer + 8), 0xAAAAAAAAu);
    // Enough capacity, but neither a type slot nor a buffer.
    EXPECT_EQ(call(pack, {notice, 0x00070002, 0, 0, 0, 16, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(call(pack, {notice, 0x00070002, kSlot, 0, 0, 16, kBuffer}), 16u);
    EXPECT_EQ(rd(kBuffer + 4), 0x00070002u);
    EXPECT_EQ(rd(kBuffer + 8), 0x00070002u);
    // Read as a full word: 0x0000FFFF shows that 0xBEEF stayed behind.
    EXPECT_EQ(rd(kBuffer + 12), 0xFFFFu);
    EXPECT_EQ(rd(kSlot), 0x2222u);
}

TEST_F(Messages, NativePackersWriteTheHeaderAndTheirBodies) {
    auto& m = core->memory;
    m.write(0x00572190, 4, 0x4242);
    m.write(kMessage + 0x24, 4, 0x01020304);
    m.write(kMessage + 0x28, 1, 0x99);
    m.write(kBuffer + 12, 4, 0xCCCCCCCC);
    // This packer needs more room than the size it answers: 16 bytes fail, 17 succeed and give 16.
    EXPECT_EQ(call(0x00428CD0, {kMessage, 5, kSlot, 0, 0, 16, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer + 4), 5u);            // the header is written
    EXPECT_EQ(rd(kBuffer + 12), 0xCCCCCCCCu);  // the body is not
    EXPECT_EQ(call(0x00428CD0, {kMessage, 5, kSlot, 0, 0, 17, kBuffer}), 16u);
    EXPECT_EQ(rd(kBuffer + 8), 0x01020304u);
    EXPECT_EQ(rd(kBuffer + 12, 1), 0x99u);
    EXPECT_EQ(rd(kSlot), 0x4242u);

    struct Priority {
        std::uint32_t word;
        std::uint32_t bits;
    };
    // Just the low two bits of the priority reach the header: 7 gives 3, and 0xFFFFFFFE gives 2.
    for (const Priority p : {Priority{7, 3}, Priority{0xFFFFFFFE, 2}, Priority{1, 1}}) {
        m.write(kMessage + 0x18, 4, p.word);
        call(0x00316900, {kMessage, 5, kSlot, 0, 0, 16, kBuffer});
        EXPECT_EQ(rd(kBuffer) & 3u, p.bits) << p.word;
    }
    // No type slot: packed all the same, answered as a failure.
    m.write(kBuffer + 12, 4, 0);
    m.write(kMessage + 0x28, 4, 0x77);
    EXPECT_EQ(call(0x00316900, {kMessage, 5, 0, 0, 0, 16, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer + 12), 0x77u);
    m.write(kBuffer + 4, 4, 0);
    // This packer differs: without a type slot it does not write the key either, and the cleared
    // word stays 0.
    EXPECT_EQ(call(0x00429150, {kMessage, 5, 0, 0, 0, 8, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer + 4), 0u);

    // A 20-byte text keeps its first 16 bytes and no terminator.
    const std::string text = "ABCDEFGHIJKLMNOPQRST";
    m.write_string(kMessage + 0x38, text.c_str());
    // The text field fills the last 16 of the 36 bytes, starting at +20.
    EXPECT_EQ(call(0x002D7580, {kMessage, 5, kSlot, 0, 0, 36, kBuffer}), 36u);
    std::string packed;
    for (std::uint32_t i = 0; i < 16; ++i) packed.push_back(char(rd(kBuffer + 20 + i, 1)));
    EXPECT_EQ(packed, text.substr(0, 16));
    // A short text after a long one: the field has to be filled up with zeros, or the earlier
    // letters would still stand at +32.
    m.write_string(kMessage + 0x38, "AB");
    call(0x002D7580, {kMessage, 5, kSlot, 0, 0, 36, kBuffer});
    // "A" is 0x41 and "B" is 0x42, and the first letter ends up in the lowest byte.
    EXPECT_EQ(rd(kBuffer + 20), 0x4241u);
    EXPECT_EQ(rd(kBuffer + 32), 0u);

    // An AI notice of kind 3 without referenced objects.
    m.write(kMessage + 0x24, 4, 0);
    m.write(kMessage + 0x28, 4, 0);
    // Cleared, so the 0x40 read below comes from this pack.
    m.write(kMessage + 0x1C, 4, 0);
    EXPECT_EQ(call(0x0026FF60, {kMessage, 5, kSlot, 0, 0, 16, kBuffer}), 16u);
    // A missing object goes out as the key 0xFFFFFFFF.
    EXPECT_EQ(rd(kBuffer + 8), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer + 12), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kMessage + 0x1C), 0x40u);
}

TEST_F(Messages, TheCorePostCapturesActorMessagesAndGuardsTransferNotices) {
    auto& m = core->memory;
    // A transfer notice to an object whose key names another NPC block.
    core->object_manager().register_npc(0x01000020, 0);
    m.write(kObject + 12, 4, 0x01000020);
    m.write(kMessage, 4, 0x004D9300);
    // The error names 0x001b3b60, although the post at 0x003C9420 is what is called.
    EXPECT_EQ(error_of([&] {
                  call(0x003C9420, {kMessage, kObject, 0});
              }),
              "unhosted(0x001b3b60): a transfer notice to an object that is not an NPC block");
    // Action 0x43 to the stepped human without a key: dropped.
    m.write(kMessage, 4, 0x00641000);
    m.write(kMessage + 0x24, 4, 0x43);
    m.write(kMessage + 0x28, 1, 1);
    core->humans().stepped_human = kObject;
    EXPECT_EQ(call(0x003C9420, {kMessage, kObject, 0}), 0u);
    EXPECT_FALSE(core->humans().stepped_action_43_set);
    // The same message again, now with no human being stepped: it is refused where it was dropped
    // before.
    core->humans().stepped_human = 0;
    EXPECT_EQ(error_of([&] {
                  call(0x003C9420, {kMessage, kObject, 0});
              }),
              "unhosted(0x003c9420): the action 0x43 to an object other than a remote human");
    // Any other message to an unregistered object is captured with key 0.
    m.write(kMessage + 0x24, 4, 7);
    m.write(kMessage + 0x2C, 4, 0x1234);
    // The flags 0x105 are recorded as 5, so the 0x100 bit is not kept. Word +0x24 becomes the kind
    // and +0x2C becomes word1.
    EXPECT_EQ(call(0x003C9420, {kMessage, kObject, 0x105}), 0u);
    ASSERT_EQ(core->journal().captured_actor_messages.size(), 1u);
    const auto& c = core->journal().captured_actor_messages[0];
    EXPECT_EQ(c.target_key, 0u);
    EXPECT_EQ(c.target_object, kObject);
    EXPECT_EQ(c.kind, 7u);
    EXPECT_EQ(c.post_flags, 5u);
    EXPECT_EQ(c.word1, 0x1234u);
    EXPECT_EQ(c.npc_object, 0u);
}

TEST_F(Messages, QueuedMessageListGuardsKeepTheGlobalListEmpty) {
    auto& m = core->memory;
    constexpr std::uint32_t kRaw = 0x005435C0;
    // With a nonzero first word the global list is refused before the entry is looked at.
    m.write(kRaw, 4, 1);
    EXPECT_EQ(error_of([&] {
                  call(0x003CA0E0, {0x00600000, kRaw, 0x00600004, 0x00600010});
              }),
              "unhosted(0x003ca0e0): a raw queued-message list outside the retained actor-message "
              "adapter");
    // Past that guard, the refusal describes the entry. Nothing was written there, so class, type
    // and target read as 0.
    m.write(kRaw, 4, 0);
    EXPECT_EQ(error_of([&] {
                  call(0x003CA0E0, {0x00600000, kRaw, 0x00600004, 0x00600010});
              }),
              "unhosted(0x003ca0e0): a queued actor message of vtable 0x00000000, type "
              "0x00000000, target 0x00000000");
    // Any other list: the console routine links the entry.
    constexpr std::uint32_t kList = 0x00610000;
    // Constructs an empty list. The word at 0x00600004 then gives the place to insert, and the one
    // at 0x00600010 is the value to link.
    call(0x00139070, {kList});
    m.write(0x00600004, 4, kList + 4);
    m.write(0x00600010, 4, 0x11);
    EXPECT_EQ(error_of([&] { call(0x003CA0E0, {0x00600000, kList, 0x00600004, 0x00600010}); }), "");
    EXPECT_EQ(rd(kList), 1u);
    // The list leads to its node at +8, and the node holds the value at +8 as well.
    EXPECT_EQ(rd(rd(kList + 8) + 8), 0x11u);
    EXPECT_EQ(error_of([&] {
                  call(0x003CA300, {0x005435E0, 0});
              }),
              "unhosted(0x003ca300): an unconstructed global raw queued-message list owner");

    // The message globals' start-up.
    EXPECT_EQ(error_of([&] { call(0x004D5890, {}); }),
              "unhosted(0x004d5890): message globals require explicit raw script-registry "
              "preparation");
    // From here each step satisfies the guard that refused last and sets up the next one: first
    // the script registry, then the populated containers, then the owners that are already
    // registered. The guards are met in this order.
    m.write(0x00554F10, 1, 1);
    m.write(0x00554F28, 4, 0x00620000);
    m.write(0x00543604, 4, 5);
    EXPECT_EQ(error_of([&] { call(0x004D5890, {}); }),
              "unhosted(0x004d5890): message global startup would discard populated raw "
              "containers");
    // Emptied again, or the check for populated containers would refuse first and hide the next
    // one.
    m.write(0x00543604, 4, 0);
    m.write(0x005435F0 + 4, 4, 0x003CA460);
    m.write(0x005435F0 + 8, 4, 0x005435F0 + 16);
    EXPECT_EQ(error_of([&] { call(0x004D5890, {}); }),
              "unhosted(0x004d5890): message global startup has already registered its static "
              "owners");

    // The previous locomotion message: nothing to release, or a block that
    // is not one.
    EXPECT_EQ(call(0x003E56F0, {}), 0u);
    // Has the class of a locomotion message or not, this address did not come from the game heap,
    // so the routine must not release it.
    m.write(0x0055A228, 4, 0x00630000);
    m.write(0x00630000, 4, 0x004E0100);
    EXPECT_EQ(error_of([&] { call(0x003E56F0, {}); }),
              "unhosted(0x003e56f0): a previous locomotion message outside the game heap or of "
              "another class");
    // The refusal leaves the pointer in place; it is not cleared before the check.
    EXPECT_EQ(rd(0x0055A228), 0x00630000u);
}

TEST_F(Messages, HealthDuringAHumanStepLandsOnTheObject) {
    // While this names the object, the core handles its health itself instead of running the
    // translated routine.
    core->humans().stepped_human = kObject;
    // The health is a signed whole number: 0xFFFFFFFD is -3 and is stored as the float -3.0. With
    // a third argument of 0 no stepped value is recorded.
    EXPECT_EQ(call(0x003CC990, {kObject, 0xFFFFFFFD, 0}), 0u);
    EXPECT_EQ(std::bit_cast<float>(rd(kObject + 0x40)), -3.0f);
    EXPECT_FALSE(core->humans().stepped_value_set);
    // With a third argument of 1 the value is also kept for the step, as the whole number 40 and
    // not as a float.
    call(0x003CC990, {kObject, 40, 1});
    EXPECT_TRUE(core->humans().stepped_value_set);
    EXPECT_EQ(core->humans().stepped_value, 40u);
    // Outside a step the translated routine runs: quietly, only the float.
    core->humans().stepped_human = 0;
    // Reset by hand, so a set flag afterwards could only come from the call below.
    core->humans().stepped_value_set = false;
    host->calls.clear();
    EXPECT_EQ(call(0x003CC990, {kObject, 12, 1}), 0u);
    EXPECT_EQ(std::bit_cast<float>(rd(kObject + 0x40)), 12.0f);
    EXPECT_FALSE(core->humans().stepped_value_set);
}

}  // namespace lan_net_messages_test
