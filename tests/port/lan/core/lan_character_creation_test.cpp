/*
 * Drives the messages that create characters on other consoles (compact appearance, named
 * character, copy) in both directions, over a core whose console memory the tests fill by address.
 * Sending tests call the lan functions with the ForwardingHost, whose packet handler captures the
 * message in `sent` and `bytes`. Receiving tests lay a body at kBody and either pass the same
 * host, so that the follow-up call lands in host->calls, or go through core->call, where the
 * core's own routines and checks answer. The byte at 0x005721D0 selects whether a received body is
 * acted on at once.
 */
#include "character_creation.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "net_object_routines.h"
#include "peer_message_rejected.h"

#include "error_text.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

namespace lan_character_creation_test {

using tovik::lan::test::ForwardingHost;
using tovik::test::error_of;
namespace lan = tovik::lan;

// Scratch blocks in console memory, 0x1000 apart; the longest one written here, 1100 compact
// bytes, ends well before its neighbour.
constexpr std::uint32_t kMatrix = 0x00640000;
constexpr std::uint32_t kAppearance = 0x00641000;
constexpr std::uint32_t kCompact = 0x00642000;  // the compact bytes 0x4073C0 hands out
constexpr std::uint32_t kItems = 0x00643000;
constexpr std::uint32_t kName = 0x00644000;
constexpr std::uint32_t kBody = 0x00645000;
// Frame address given to the routines under test: they build messages below it, and the named
// sender reads its ninth argument at it.
constexpr std::uint32_t kFrame = 0x01E00000;
constexpr std::uint32_t kSendPacket = 0x003FAD50;

class CharacterCreation : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::net_object_routines());
        // The host keeps a reference to the core, so it can only be made once build_with has
        // created one.
        host = std::make_unique<ForwardingHost>(*core);
        // Writes 0.25, 0.5 and 0.75 through the first argument; all three are exact as floats.
        host->handlers[0x001BD590] = [this](const std::vector<std::uint32_t>& a) {
            for (std::uint32_t i = 0; i < 3; ++i)
                word(a.at(0) + 4 * i,
                     std::bit_cast<std::uint32_t>(0.25f * static_cast<float>(i + 1)));
            return 0u;
        };
        // The count is read when the call comes, so a test changes compact_count between sends
        // without installing another handler.
        host->handlers[0x004073C0] = [this](const std::vector<std::uint32_t>& a) {
            word(a.at(1), compact_count);
            return kCompact;
        };
        // Argument 1 is the length and argument 2 the address. The bytes are copied out at once
        // because the message lies on the frame, where the next send overwrites it.
        host->handlers[kSendPacket] = [this](const std::vector<std::uint32_t>& a) {
            sent.assign(a.begin(), a.end());
            bytes.clear();
            for (std::uint32_t i = 0; i < a.at(1); ++i) bytes.push_back(rd(a.at(2) + i, 1));
            return 1u;
        };
        // Queueing (0x003FA8C0) and the two creation routines are stubbed, so a receive through
        // the host ends here and leaves its arguments in host->calls.
        host->handlers[0x003FA8C0] = [](const std::vector<std::uint32_t>&) { return 0u; };
        host->handlers[0x002C6B70] = [](const std::vector<std::uint32_t>&) { return 0u; };
        host->handlers[0x002C6690] = [](const std::vector<std::uint32_t>&) { return 0u; };
        // Element i holds the value i, so a position read from the matrix shows which element it
        // came from: x is 12.0, element 12.
        for (std::uint32_t i = 0; i < 16; ++i)
            word(kMatrix + 4 * i, std::bit_cast<std::uint32_t>(static_cast<float>(i)));
        // More than 1024 bytes are filled so that a count of 1025 still has real source bytes. The
        // pattern repeats only after 256 bytes, which exposes a shifted copy.
        for (std::uint32_t i = 0; i < 1100; ++i)
            core->memory.write(kCompact + i, 1, (i * 7 + 3) & 0xFF);
        const std::uint16_t items[] = {5, 0xFFFF, 7, 0xFFFF, 0xFFFF, 9};
        for (std::uint32_t i = 0; i < 6; ++i) core->memory.write(kItems + 2 * i, 2, items[i]);
        core->memory.write(0x0055C780 + 1, 1, 2);  // slot 1 takes game messages
        // The senders pass this word as the first packet argument; the compact test expects 0x31
        // there. The named character's cell below holds a different value.
        word(0x0051EE70, 0x31);
        word(0x0051EE78, 0x32);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void word(std::uint32_t a, std::uint32_t v) { core->memory.write(a, 4, v); }
    // Enters the core directly, past the ForwardingHost, so the stubs above do not answer for the
    // address called.
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    // Everything but the slot is fixed; the key 0x00050001 gives the byte 0x01 at offset 4 of the
    // message.
    std::uint32_t send_compact(std::uint32_t slot) {
        return lan::send_compact_appearance(core->memory, *host, slot, 0x00050001, kMatrix,
                                            kAppearance, kItems, 0x77, kFrame);
    }
    // Declared in the derived class, so it is destroyed before the core it refers to, which
    // belongs to the base.
    std::unique_ptr<ForwardingHost> host;
    std::uint32_t compact_count = 0;
    // Arguments of the last packet. A failed or refused send leaves the old ones, so tests clear
    // this before expecting nothing.
    std::vector<std::uint32_t> sent;
    // The last packet's payload, one byte per element.
    std::vector<std::uint32_t> bytes;
};

TEST_F(CharacterCreation, ACompactAppearanceFillsTheMessageUpTo1024Bytes) {
    compact_count = 1024;
    ASSERT_EQ(send_compact(1), 1u);
    // The length is 48 header bytes plus the fixed 1024-byte field, and the message starts 1088
    // bytes below the frame.
    EXPECT_EQ(sent, (std::vector<std::uint32_t>{0x31, 1072, kFrame - 1088, 1, 64}));
    ASSERT_EQ(bytes.size(), 1072u);
    EXPECT_EQ(bytes[0], 0x48u);       // the class table 0x4DE148
    EXPECT_EQ(bytes[4], 0x01u);       // the key
    EXPECT_EQ(bytes[20 + 1], 0x00u);  // position x = 12.0
    // Six 16-bit numbers fill offsets 36 to 47, which is why the compact bytes begin at 48.
    EXPECT_EQ(bytes[36], 5u);         // the first item number
    // The last byte of the message: 1023 * 7 + 3 = 7164, or 0xFC in its low byte.
    EXPECT_EQ(bytes[48 + 1023], (1023 * 7 + 3) & 0xFFu);

    // Fewer bytes leave zeros behind them; none at all still sends 1072.
    compact_count = 0;
    // The previous send left its pattern in the same frame memory, so zeros here mean the sender
    // clears the field itself.
    ASSERT_EQ(send_compact(1), 1u);
    ASSERT_EQ(bytes.size(), 1072u);
    EXPECT_EQ(bytes[48], 0u);
    EXPECT_EQ(bytes[1071], 0u);

    // 1025 bytes overrun the message and nothing is sent.
    compact_count = 1025;
    // The successful send above filled this; without clearing it the emptiness check would prove
    // nothing.
    sent.clear();
    EXPECT_EQ(error_of([&] { send_compact(1); }),
              "002c72a0: a compact appearance of more than 0x400 bytes overruns the message");
    EXPECT_TRUE(sent.empty());
    // A slot whose client cannot take messages sends nothing.
    for (const std::uint32_t state : {0u, 3u}) {
        // compact_count is still 1025, so an answer of 0 instead of an error shows that the slot's
        // state is tested before the size.
        core->memory.write(0x0055C780 + 1, 1, state);
        EXPECT_EQ(send_compact(1), 0u);
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(CharacterCreation, AReceivedAppearanceWaitsUntilTheSessionIsLive) {
    auto& m = core->memory;
    // The class word at offset 0 is left out; the queued copy must carry the class all the same.
    for (std::uint32_t i = 4; i < 1072; ++i) m.write(kBody + i, 1, (i * 13) & 0xFF);
    word(0x005721D0, 0);
    EXPECT_EQ(lan::receive_compact_appearance(m, *host, 2, kBody), 1072u);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(host->calls.empty());
    const auto queued = host->calls.back();
    ASSERT_EQ(queued.first, 0x003FA8C0u);
    EXPECT_EQ(queued.second.at(0), 2u);
    EXPECT_EQ(queued.second.at(1), rd(kBody + 4));
    EXPECT_EQ(queued.second.at(3), 1u);  // kind 1: create a network human
    const std::uint32_t copy = queued.second.at(2);
    EXPECT_EQ(rd(copy), lan::kCompactAppearanceClass);
    // ASSERT rather than EXPECT: one wrong offset ends the test instead of reporting up to 1068
    // bytes.
    for (std::uint32_t i = 4; i < 1072; ++i) ASSERT_EQ(rd(copy + i, 1), rd(kBody + i, 1)) << i;
    EXPECT_EQ(rd(0x005723C8, 1), 0u);
    // Live: the human is created at once.
    m.write(0x005721D0, 1, 1);
    // Drops the queueing call, so the count of one below covers the live receive alone.
    host->calls.clear();
    lan::receive_compact_appearance(m, *host, 2, kBody);
    ASSERT_EQ(host->calls.size(), 1u);
    // Unlike the queue, the creation routine gets the body's own address, followed by the client
    // number.
    EXPECT_EQ(host->calls[0],
              (std::pair<std::uint32_t, std::vector<std::uint32_t>>{0x002C6B70, {kBody, 2}}));
    // Through the core a short body is the peer's fault.
    library.payload_length = 1071;
    // The message has a fixed length of 1072, so 1071 is the longest body that must be refused.
    EXPECT_EQ(error_of([&] {
                  call(0x002C7810, {0, 0, 2, kBody});
              }),
              "unhosted(0x002c7810): a truncated NetCreateCompactAppearanceMsg");
}

TEST_F(CharacterCreation, NamedCharactersKeepTheirNameTerminated) {
    auto& m = core->memory;
    // `copied` is how many characters of `name` reach the message.
    struct Case {
        std::string name;
        std::uint32_t copied;
    };
    // The field has 32 bytes with the last kept for the terminator: 6 fit easily, 31 fit exactly,
    // and 40 are cut to 31.
    const Case cases[] = {{"Brenth", 6}, {std::string(31, 'a'), 31}, {std::string(40, 'b'), 31}};
    for (const Case& c : cases) {
        for (std::uint32_t i = 0; i <= c.name.size(); ++i)
            m.write(kName + i, 1, i < c.name.size() ? static_cast<unsigned char>(c.name[i]) : 0);
        // Only the low half travels: 0x12345678 arrives as 0x5678 in the last two bytes.
        word(kFrame, 0x12345678);  // the ninth argument
        ASSERT_EQ(lan::send_named_character(m, *host, 1, 0x00050001, kMatrix, kName, kItems, 0xA1,
                                            0xB2, kFrame),
                  1u);
        // Header and numbers take 44 bytes, the name 32, and the closing fields 4.
        ASSERT_EQ(bytes.size(), 80u);
        EXPECT_EQ(bytes[0], 0x58u);
        // Covers the whole field, so the bytes behind a short name must be zero too; name[i] is
        // read only below `copied`.
        for (std::uint32_t i = 0; i < 32; ++i)
            EXPECT_EQ(bytes[44 + i], i < c.copied ? static_cast<unsigned char>(c.name[i]) : 0u)
                << c.name.size() << " " << i;
        EXPECT_EQ(bytes[76], 0xA1u);
        EXPECT_EQ(bytes[77], 0xB2u);
        EXPECT_EQ(bytes[78] | bytes[79] << 8, 0x5678u);
        // The numbers start at 32 here, four bytes earlier than in a compact appearance.
        EXPECT_EQ(bytes[32], 5u);
    }
    // The receiving side refuses a name without its terminator.
    for (std::uint32_t i = 0; i < 80; ++i) m.write(kBody + i, 1, bytes[i]);
    m.write(0x005721D0, 1, 0);  // only the checks act through the core
    EXPECT_EQ(call(0x002C7630, {0, 0, 1, kBody}), 80u);
    m.write(0x005721D0, 1, 1);
    host->calls.clear();
    EXPECT_EQ(lan::receive_named_character(m, *host, 1, kBody), 80u);
    EXPECT_EQ(host->calls.back(),
              (std::pair<std::uint32_t, std::vector<std::uint32_t>>{0x002C6690, {kBody, 1}}));
    // Overwrites offsets 44 to 75, terminator included.
    for (std::uint32_t i = 0; i < 32; ++i) m.write(kBody + 44 + i, 1, 'x');
    EXPECT_EQ(error_of([&] {
                  call(0x002C7630, {0, 0, 1, kBody});
              }),
              "unhosted(0x002c7630): a NetCreateNamedCharacterMsg with an unterminated 32-byte "
              "name");
    // error_of compares only the text; this second call checks the exception type that marks a
    // fault of the peer.
    EXPECT_THROW(call(0x002C7630, {0, 0, 1, kBody}), lan::PeerMessageRejected);
}

// Another console's named NPC: the core decodes it, offers it to the play
// and binds the key to the sender when the play took it; a key the play
// has no figure for leaves no NPC block behind. The receiving dispatcher
// drops a body whose transform the console's sine and cosine cannot take.
TEST_F(CharacterCreation, AnotherConsolesNamedNpcIsOfferedToThePlayAndBoundToTheSenderWhenTaken) {
    auto& m = core->memory;
    constexpr std::uint32_t kKey = 0x00070002;
    // Rebuilds a valid 80-byte body from zero, so no name or bad number of an earlier step
    // survives. The zeros also terminate the name, which is copied without its own terminator.
    const auto body = [&](const char* name) {
        for (std::uint32_t i = 0; i < 80; ++i) m.write(kBody + i, 1, 0);
        word(kBody, 0x004DE158);
        word(kBody + 4, kKey);
        // Angles 0.5, 1.0, 1.5 at offsets 8 to 16 and position 2.0, 2.5, 3.0 at 20 to 28; exact
        // values, so they can be compared with ==.
        for (std::uint32_t i = 0; i < 6; ++i)
            word(kBody + 8 + 4 * i, std::bit_cast<std::uint32_t>(0.5f * static_cast<float>(i + 1)));
        for (std::uint32_t i = 0; i < 6; ++i) m.write(kBody + 32 + 2 * i, 2, 100 + i);
        for (std::uint32_t i = 0; name[i] != '\0'; ++i)
            m.write(kBody + 44 + i, 1, static_cast<unsigned char>(name[i]));
        m.write(kBody + 76, 1, 1);
        m.write(kBody + 77, 1, 3);
        // Stored as 0xFFFB; the decoder has to extend the sign to give back -5.
        m.write(kBody + 78, 2, static_cast<std::uint16_t>(-5));
    };
    struct Case {
        const char* what;
        bool bound;
        bool taken;
    };
    // The cases share one key and the accepted one comes last, so neither refusing case starts
    // with a block already registered.
    for (const Case& c : {Case{"no receiver", false, false}, Case{"no figure for the key", true, false},
                          Case{"the play took it", true, true}}) {
        SCOPED_TRACE(c.what);
        body("guard.skm");
        std::vector<lan::RemoteNamedNpc> offered;
        // The receiver captures locals of one iteration by reference, so the previous one must not
        // stay bound.
        core->humans().named_npc_receiver = nullptr;
        if (c.bound)
            core->humans().named_npc_receiver = [&](const lan::RemoteNamedNpc& named) {
                // The block already exists while the play decides; a refusal has to take it away
                // again, as checked after the call.
                EXPECT_TRUE(core->object_manager().npc_blocks.contains(named.key));
                offered.push_back(named);
                return c.taken;
            };
        const std::uint32_t before = core->humans().named_npc_creations;
        EXPECT_EQ(call(0x002C6690, {kBody, 2}), 0u);
        // The counter rises for each message decoded, even when there is no receiver or the play
        // refuses.
        EXPECT_EQ(core->humans().named_npc_creations, before + 1);
        ASSERT_EQ(offered.size(), c.bound ? 1u : 0u);
        if (c.bound) {
            const lan::RemoteNamedNpc& named = offered[0];
            EXPECT_EQ(named.client, 2u);
            EXPECT_EQ(named.key, kKey);
            EXPECT_EQ(named.angles, (std::array<float, 3>{0.5f, 1.0f, 1.5f}));
            EXPECT_EQ(named.position, (std::array<float, 3>{2.0f, 2.5f, 3.0f}));
            EXPECT_EQ(named.weapons, (std::array<std::uint16_t, 6>{100, 101, 102, 103, 104, 105}));
            EXPECT_EQ(named.name, "guard.skm");
            EXPECT_TRUE(named.activated);
            EXPECT_EQ(named.death_state, 3u);
            EXPECT_EQ(named.health, -5);
        }
        EXPECT_EQ(core->object_manager().npc_blocks.contains(kKey), c.taken);
        // The NetMap names the taken NPC's block, and nothing for one the
        // play did not take.
        if (c.taken) {
            const std::uint32_t block = core->object_manager().npc_blocks.at(kKey);
            EXPECT_EQ(core->generic_messages().key_map_object(kKey), block);
            EXPECT_EQ(rd(block + 0x14, 1), 0u);  // another console owns it
        } else {
            EXPECT_EQ(core->generic_messages().key_map_object(kKey), 0u);
        }
    }
    // A name of 31 characters fits; 32 leave no terminator.
    body("abcdefghijklmnopqrstuvwxyz01234");
    std::string taken_name;
    core->humans().named_npc_receiver = [&](const lan::RemoteNamedNpc& named) {
        taken_name = named.name;
        return true;
    };
    EXPECT_EQ(call(0x002C6690, {kBody, 1}), 0u);
    EXPECT_EQ(taken_name, "abcdefghijklmnopqrstuvwxyz01234");
    // Offset 75 held the only terminator.
    m.write(kBody + 75, 1, 'x');
    // The creation routine checks the name itself, not just the dispatcher: the error carries
    // 0x002c6690.
    EXPECT_EQ(error_of([&] { call(0x002C6690, {kBody, 1}); }),
              "unhosted(0x002c6690): a NetCreateNamedCharacterMsg with an unterminated 32-byte name");
    // From the wire, a nonfinite angle or position is the sender's fault.
    body("guard.skm");
    m.write(0x005721D0, 1, 0);
    // The unchanged body passes, so each rejection below comes from the single float replaced.
    EXPECT_EQ(call(0x002C7630, {0, 0, 1, kBody}), 80u);
    // So is a number the transform cannot take: a denormal, an angle of
    // no use, or a position no level reaches.
    struct BadFloat {
        // Byte offset in the body: angles at 8, 12 and 16, position at 20, 24 and 28.
        std::uint32_t offset;
        float value;
        // Tail of the expected error, with the field's name and the printed value.
        const char* text;
    } bad_floats[] = {
        {8, std::numeric_limits<float>::quiet_NaN(), "first angle out of range (nan)"},
        {28, std::numeric_limits<float>::quiet_NaN(), "position z out of range (nan)"},
        {20, std::numeric_limits<float>::infinity(), "position x out of range (inf)"},
        {24, 1.7e38f, "position y out of range (1.7e+38)"},
        {16, std::numeric_limits<float>::denorm_min(), "third angle out of range (1.4013e-45)"},
        {12, 5000.0f, "second angle out of range (5000)"},
    };
    for (const BadFloat& bad : bad_floats) {
        SCOPED_TRACE(bad.text);
        body("guard.skm");
        word(kBody + bad.offset, std::bit_cast<std::uint32_t>(bad.value));
        EXPECT_EQ(error_of([&] { call(0x002C7630, {0, 0, 1, kBody}); }),
                  std::string("unhosted(0x002c7630): a NetCreateNamedCharacterMsg with its ") +
                      bad.text);
        EXPECT_THROW(call(0x002C7630, {0, 0, 1, kBody}), lan::PeerMessageRejected);
    }
    body("guard.skm");
    word(kBody + 20, std::bit_cast<std::uint32_t>(-999999.0f));
    // The range for a position is wide: -999999 passes, whereas 1.7e38 did not.
    EXPECT_EQ(call(0x002C7630, {0, 0, 1, kBody}), 80u);
}

TEST_F(CharacterCreation, CopyRecordSubrecordsCopyTheirFieldsOnly) {
    constexpr std::uint32_t source = 0x00650000, destination = 0x00651000;
    // Each source word is distinct and the destination is filled with 0xEE, so a skipped field and
    // a misplaced one both show.
    for (std::uint32_t i = 0; i < 800; i += 4) {
        word(source + i, 0x10000 + i);
        word(destination + i, 0xEEEEEEEE);
    }
    call(0x002C5D90, {destination, source});
    EXPECT_EQ(rd(destination + 12), 0xEEEEEEEEu);  // the word at +12 stays
    for (const std::uint32_t offset : {0u, 8u, 16u, 28u, 36u, 52u})
        EXPECT_EQ(rd(destination + offset), rd(source + offset)) << offset;
    EXPECT_EQ(rd(destination + 56, 4), rd(source + 56, 4));
    EXPECT_EQ(rd(destination + 60, 1), rd(source + 60, 1));
    // Only one byte is copied at +60; a word copy would have replaced this 0xEE with zero.
    EXPECT_EQ(rd(destination + 61, 1), 0xEEu);
    // A versioned value takes only versions not older than its own.
    word(0x00652008, 5);
    // The version held at +8 is 5: 4 is refused, while an equal 5 is taken, storing the value 9 at
    // +4 and setting the byte at +12.
    EXPECT_EQ(call(0x0016E170, {0x00652000, 9, 4}), 0u);
    EXPECT_EQ(call(0x0016E170, {0x00652000, 9, 5}), 1u);
    EXPECT_EQ(rd(0x00652004), 9u);
    EXPECT_EQ(rd(0x0065200C, 1), 1u);
    call(0x0015AC70, {0x00653000});
    EXPECT_EQ(rd(0x00653004), 0xFFFFFFFEu);
    EXPECT_EQ(rd(0x00653008), 0xFFFFFFFFu);
}

}  // namespace lan_character_creation_test

namespace lan_character_creation_test {

TEST_F(CharacterCreation, CopyMessagesCarryTheRecordAndAcknowledgeTheTransfer) {
    auto& m = core->memory;
    // The head copier stands in for the takeover module's own.
    host->handlers[0x002C5F20] = [&](const std::vector<std::uint32_t>& a) {
        for (std::uint32_t i = 0; i < 240; i += 4) m.write(a.at(0) + i, 4, m.read(a.at(1) + i, 4));
        return a.at(0);
    };
    for (const std::uint32_t a : {0x0015AD10u, 0x002D5EE0u, 0x0042CE10u})
        host->handlers[a] = [](const std::vector<std::uint32_t>&) { return 0u; };
    constexpr std::uint32_t message = 0x00660000, buffer = 0x00670000;
    for (std::uint32_t i = 0; i < 800; i += 4) word(kBody + i, 0x30000 + i);
    EXPECT_EQ(lan::construct_copy_message(m, *host, message, kBody), message);
    EXPECT_EQ(rd(message), lan::kCopyMessageClass);
    // The object in memory is laid out differently from the body: +8 moves to +36 and the record
    // at +16 to +48.
    EXPECT_EQ(rd(message + 36), rd(kBody + 8));
    EXPECT_EQ(rd(message + 48 + 100), rd(kBody + 16 + 100));  // the head
    EXPECT_EQ(rd(message + 48 + 256), rd(kBody + 16 + 256));
    EXPECT_EQ(rd(message + 48 + 480 + 12), 0u);  // each slot's +12 is not copied
    word(0x0051EE50, 0x0E);
    // The sixth argument is the room available: 751 is one byte short and gives 0xFFFFFFFF, 752
    // fits exactly.
    EXPECT_EQ(lan::pack_copy_message(m, *host, message, 3, 0x00680000, 751, buffer), 0xFFFFFFFFu);
    EXPECT_EQ(lan::pack_copy_message(m, *host, message, 3, 0x00680000, 752, buffer), 752u);
    EXPECT_EQ(rd(0x00680000), 0x0Eu);
    // Packing restores the body's layout, so these offsets equal those of the source again.
    EXPECT_EQ(rd(buffer + 8), rd(kBody + 8));
    EXPECT_EQ(rd(buffer + 16 + 464), rd(kBody + 16 + 464));

    // Received: applied to a component of kind 2 that takes copies.
    constexpr std::uint32_t object = 0x00690000, component = 0x00691000, table = 0x00692000;
    // The receiver goes from object to component to table and calls the addresses stored at +68
    // and +136, which the handlers below serve.
    word(object + 88, component);
    word(component, table);
    word(table + 68, 0x00700100);
    word(table + 136, 0x00700200);
    host->handlers[0x00700100] = [](const std::vector<std::uint32_t>&) { return 1u; };
    host->handlers[0x00700200] = [](const std::vector<std::uint32_t>&) { return 0x102u; };
    host->handlers[0x0040C540] = [&](const std::vector<std::uint32_t>&) { return object; };
    m.write(0x005721D0, 1, 1);
    // Constructing and packing went through the same host; their calls must not count towards the
    // order.
    host->calls.clear();
    EXPECT_EQ(lan::receive_copy_message(m, *host, buffer, kFrame), 752u);
    std::vector<std::uint32_t> order;
    for (const auto& c : host->calls)
        if (c.first == 0x002D5EE0 || c.first == 0x0042CE10) order.push_back(c.first);
    // Each of the two runs once, in this order.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x002D5EE0, 0x0042CE10}));
    EXPECT_EQ(rd(kFrame - 800), 0x004DFD80u);
}

}  // namespace lan_character_creation_test
