#include "destination_message.h"
#include "fp_control.h"
#include "game_messages.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_object_routines.h"
#include "peer_message_rejected.h"
#include "transform_nodes.h"

#include "error_text.h"
#include "lan_net_c_library.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace lan_game_messages_test {

using tovik::lan::test::ForwardingHost;
using tovik::test::error_of;
namespace lan = tovik::lan;

constexpr std::uint32_t kMessage = 0x00640000;
constexpr std::uint32_t kBuffer = 0x00650000;
constexpr std::uint32_t kSlot = 0x00660000;
constexpr std::uint32_t kVictim = 0x00670000;
constexpr std::uint32_t kVictimClass = 0x00671000;
constexpr std::uint32_t kAttacker = 0x00672000;
constexpr std::uint32_t kComponent = 0x00673000;
constexpr std::uint32_t kComponentClass = 0x00674000;
constexpr std::uint32_t kFrame = 0x01E00000;
constexpr std::uint32_t kHit = 0x00700010;    // the victim's entry +256
constexpr std::uint32_t kHolds = 0x00700020;  // the component's entry +84
constexpr std::uint32_t kPost = 0x003C9350;
constexpr std::uint32_t kVictimKey = 0x00050001;
constexpr std::uint32_t kAttackerKey = 0x00060002;

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

class GameMessages : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::net_object_routines());
        host = std::make_unique<ForwardingHost>(*core);
        host->handlers[kHit] = [](const std::vector<std::uint32_t>&) { return 0u; };
        host->handlers[kHolds] = [this](const std::vector<std::uint32_t>&) { return holds; };
        // A post is seen with the message as it is at that moment.
        host->handlers[kPost] = [this](const std::vector<std::uint32_t>& a) {
            posted.push_back(
                {a.at(1), rd(a.at(0)), rd(a.at(0) + 36), rd(a.at(0) + 40), rd(a.at(0) + 44)});
            return 1u;
        };
        // The object manager's look-up by key, from the address of the key.
        host->handlers[0x0040C540] = [this](const std::vector<std::uint32_t>& a) {
            const std::uint32_t key = rd(a.at(0));
            return key == kVictimKey ? kVictim : key == kAttackerKey ? kAttacker : 0u;
        };
        auto& m = core->memory;
        m.write(0x005721C8, 1, 1);
        m.write(0x005721D0, 1, 1);
        m.write(kVictimClass + 256, 4, kHit);
        m.write(kVictim, 4, kVictimClass);
        m.write(kVictim + 12, 4, kVictimKey);
        m.write(kAttacker, 4, kVictimClass);
        m.write(kAttacker + 12, 4, kAttackerKey);
        m.write(kComponentClass + 84, 4, kHolds);
        m.write(kComponent, 4, kComponentClass);
        call(0x003FB650, {kVictimKey, 0, kVictim});
        call(0x003FB650, {kAttackerKey, 0, kAttacker});
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void word(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    std::vector<std::uint32_t> hits() {
        std::vector<std::uint32_t> args;
        for (const auto& c : host->calls)
            if (c.first == kHit) args = c.second;
        return args;
    }
    struct Posted {
        std::uint32_t object, cls, w36, w40, w44;
    };
    std::unique_ptr<ForwardingHost> host;
    std::vector<Posted> posted;
    std::uint32_t holds = 0;
};

TEST_F(GameMessages, DamagePacksOnlyIntoRoomyBuffersAndTravelsBack) {
    call(0x003C9E30, {kMessage, 0x005716F0});
    word(kMessage, lan::kDamageClass);
    word(kMessage + 36, 0x12345);  // the wire keeps the low 16 bits
    word(kMessage + 40, kAttacker);
    word(kMessage + 44, 0xFE, 1);
    word(kMessage + 45, 0x07, 1);
    word(kMessage + 46, 0, 1);
    word(0x005716F8, 0x77);
    for (std::uint32_t i = 0; i < 24; i += 4) word(kBuffer + i, 0xAAAAAAAA);
    EXPECT_EQ(call(0x004083D0, {kMessage, kVictimKey, kSlot, 0, 0, 23, kBuffer}), 0xFFFFFFFFu);
    for (std::uint32_t i = 0; i < 24; i += 4) EXPECT_EQ(rd(kBuffer + i), 0xAAAAAAAAu) << i;
    // A zero type slot: every field written, still refused.
    EXPECT_EQ(call(0x004083D0, {kMessage, kVictimKey, 0, 0, 0, 24, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer + 4), kVictimKey);
    EXPECT_EQ(rd(kBuffer + 8, 1), 0u);
    EXPECT_EQ(rd(kBuffer + 9, 1), 0xAAu);  // not written
    EXPECT_EQ(rd(kBuffer + 12), kAttackerKey);
    EXPECT_EQ(rd(kBuffer + 16, 2), 0x07u);
    EXPECT_EQ(rd(kBuffer + 18, 2), 0xFEu);
    EXPECT_EQ(rd(kBuffer + 20, 2), 0x2345u);
    EXPECT_EQ(rd(kBuffer + 22, 2), 0xAAAAu);
    EXPECT_EQ(call(0x004083D0, {kMessage, kVictimKey, kSlot, 0, 0, 24, kBuffer}), 24u);
    EXPECT_EQ(rd(kSlot), 0x77u);

    // The receive hands the hit to the victim: bytes sign-extended, the
    // amount as a float.
    EXPECT_EQ(lan::receive_damage_message(core->memory, *host, kBuffer, kFrame), 24u);
    EXPECT_EQ(hits(), (std::vector<std::uint32_t>{kVictim, kAttacker, 7, 0xFFFFFFFE, 0, 1, 0,
                                                  bits(9029.0f)}));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(rd(0x005723C8, 1), 0u);

    // A component that holds hits back, a controlled victim and an attacker
    // of kind 128: no hit. Any one of them missing lets it through.
    word(kVictim + 88, kComponent);
    word(kVictim + 20, 1, 1);
    word(kAttacker + 56, 128);
    holds = 1;
    host->calls.clear();
    lan::receive_damage_message(core->memory, *host, kBuffer, kFrame);
    EXPECT_TRUE(hits().empty());
    word(kAttacker + 56, 0);
    lan::receive_damage_message(core->memory, *host, kBuffer, kFrame);
    EXPECT_FALSE(hits().empty());

    // The delivery flag posts instead; an unknown attacker does nothing.
    word(kBuffer + 8, 1, 1);
    host->calls.clear();
    lan::receive_damage_message(core->memory, *host, kBuffer, kFrame);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].object, kVictim);
    EXPECT_EQ(posted[0].cls, lan::kDamageClass);
    EXPECT_EQ(posted[0].w36, 0x2345u);
    EXPECT_EQ(posted[0].w40, kAttacker);
    EXPECT_TRUE(hits().empty());
    word(kBuffer + 12, 0x00090009);
    lan::receive_damage_message(core->memory, *host, kBuffer, kFrame);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(rd(kFrame - 64), 0x004DFD80u);  // the temporary was destroyed

    // The clone copies every field; the destructor frees only when asked.
    const std::uint32_t copy = call(0x00407F40, {kMessage});
    for (const std::uint32_t offset : {36u, 40u})
        EXPECT_EQ(rd(copy + offset), rd(kMessage + offset));
    EXPECT_EQ(rd(copy + 44, 2), 0x07FEu);
    EXPECT_EQ(rd(copy), lan::kDamageClass);
    call(0x001880E0, {copy, 1});
    EXPECT_FALSE(core->c_library().heap_allocated.contains(copy));
}

TEST_F(GameMessages, CharacterActionValuesConvertAsTheConsoleDoes) {
    struct Case {
        float sent;
        std::uint32_t arrives;
    };
    const float below = std::nextafter(2147483648.0f, 0.0f);
    const Case cases[] = {
        {3.0e9f, 0x7FFFFFFF},
        {-7.9f, static_cast<std::uint32_t>(-7)},
        {7.9f, 7},
        {below, 2147483520u},
        {2147483648.0f, 0x7FFFFFFF},
        {-2147483648.0f, 0x80000000},
        {-3.0e9f, 0x80000000},
        {std::numeric_limits<float>::quiet_NaN(), 0x80000000},
        {std::numeric_limits<float>::infinity(), 0x7FFFFFFF},
    };
    word(kBuffer + 4, kVictimKey);
    word(kBuffer + 8, 0x25, 1);
    word(kBuffer + 9, 0x03, 1);
    for (const Case& c : cases) {
        posted.clear();
        word(kBuffer + 12, bits(c.sent));
        EXPECT_EQ(lan::receive_char_action_message(core->memory, *host, kBuffer, kFrame), 16u);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].w44, c.arrives) << c.sent;
        EXPECT_EQ(posted[0].cls, lan::kCharActionIntClass);
        EXPECT_EQ(posted[0].w36, 0x25u);
        EXPECT_EQ(posted[0].w40 & 0xFF, 0x03u);
    }
    // Packing turns the integer back into a float behind the action bytes.
    call(0x003C9E30, {kMessage, 0x0055D480});
    word(kMessage, lan::kCharActionIntClass);
    word(kMessage + 36, 0x125);
    word(kMessage + 40, 0x04, 1);
    word(kMessage + 44, static_cast<std::uint32_t>(-7));
    word(0x0055A220, 0x31);
    EXPECT_EQ(call(0x003E6270, {kMessage, kVictimKey, kSlot, 0, 0, 15, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(call(0x003E6270, {kMessage, kVictimKey, kSlot, 0, 0, 16, kBuffer}), 16u);
    EXPECT_EQ(rd(kBuffer + 8, 1), 0x25u);
    EXPECT_EQ(rd(kBuffer + 9, 1), 0x04u);
    EXPECT_EQ(rd(kBuffer + 12), bits(-7.0f));
    EXPECT_EQ(rd(kSlot), 0x31u);

    // Bound at its console address; a peer's short body is refused before
    // the routine reads it.
    word(0x005721D0, 0, 1);
    library.payload_length = 16;
    EXPECT_EQ(call(0x003E4F70, {0, 0, 0, kBuffer}), 16u);
    library.payload_length = 15;
    EXPECT_EQ(error_of([&] {
                  call(0x003E4F70, {0, 0, 0, kBuffer});
              }),
              "unhosted(0x003e4f70): a truncated cCharActionMsg_Int");
    EXPECT_THROW(call(0x003E4F70, {0, 0, 0, kBuffer}), lan::PeerMessageRejected);
}

TEST_F(GameMessages, ReceivesRefuseShortBodiesAsThePeersFault) {
    struct Case {
        std::uint32_t address;
        std::uint32_t length;
        std::string error;
    };
    const Case cases[] = {
        {0x004081E0, 23, "unhosted(0x004081e0): a truncated DamageMsg"},
        {0x0021D240, 15, "unhosted(0x0021d240): a truncated GeneratorData message"},
        {0x002D1810, 15, "unhosted(0x002d1810): a truncated generator despawn message"},
        {0x0021D6C0, 19, "unhosted(0x0021d6c0): a truncated object flag message"},
        {0x0021D6C0, 20, ""},
        {0x002D1810, 16, ""},
    };
    word(0x005721D0, 0, 1);  // only the checks act
    for (const Case& c : cases) {
        library.payload_length = c.length;
        EXPECT_EQ(error_of([&] { call(c.address, {0, 0, 0, kBuffer}); }), c.error) << c.address;
    }
}

// A field a later routine refuses is refused at the door, as the sender's
// fault: a GeneratorData message's notice kind past the generator's four,
// an NI shuttle's play mode past play, stop and reset, a blast's centre
// that is no point of a level (the blast's distances overflow), and a system
// message's client past the four, each at its kind's full length.
TEST_F(GameMessages, ReceivesRefuseFieldsTheirRoutinesRefuseAsThePeersFault) {
    struct Case {
        std::uint32_t address;
        std::uint32_t length;
        std::uint32_t offset;
        std::uint32_t value;
        std::uint32_t width;
        std::string error;
    };
    const Case cases[] = {
        {0x0021D240, 16, 8, 3, 1, ""},
        {0x0021D240, 16, 8, 4, 1,
         "unhosted(0x0021d240): a GeneratorData message of notice kind 4, outside the generator's four"},
        {0x0021D240, 16, 8, 0xFF, 1,
         "unhosted(0x0021d240): a GeneratorData message of notice kind 255, outside the generator's four"},
        {0x0023F9A0, 12, 8, 2, 4, ""},
        {0x0023F9A0, 12, 8, 5, 4,
         "unhosted(0x0023f9a0): an NI shuttle message of play mode 5, outside play, stop and reset"},
        {0x0023F9A0, 12, 8, 0xFFFFFFFF, 4,
         "unhosted(0x0023f9a0): an NI shuttle message of play mode 4294967295, outside play, stop and "
         "reset"},
        {0x002C6370, 36, 20, bits(-12.5f), 4, ""},
        {0x002C6370, 36, 20, bits(-1.9e38f), 4,
         "unhosted(0x002c6370): a cNetCreateBlastMsg with its centre y out of range (-1.9e+38)"},
        {0x002C6370, 36, 16, bits(std::numeric_limits<float>::quiet_NaN()), 4,
         "unhosted(0x002c6370): a cNetCreateBlastMsg with its centre x out of range (nan)"},
        {0x002C6370, 36, 24, 1, 4,
         "unhosted(0x002c6370): a cNetCreateBlastMsg with its centre z out of range (1.4013e-45)"},
        // An enable's, a disable's or an activation's client: one of four,
        // or none.
        {0x003FF8B0, 12, 8, 0xFFFFFFFF, 4, ""},
        {0x003FF8B0, 12, 8, 3, 4, ""},
        {0x003FF8B0, 12, 8, 0xFF, 4,
         "unhosted(0x003ff8b0): a system message naming client 255, outside the four"},
        {0x003FF5D0, 12, 8, 4, 4, "unhosted(0x003ff5d0): a system message naming client 4, outside the four"},
        {0x00428EF0, 16, 8, 7, 4, "unhosted(0x00428ef0): a system message naming client 7, outside the four"},
    };
    word(0x005721D0, 0, 1);  // only the checks act
    for (const Case& c : cases) {
        for (std::uint32_t i = 0; i < 40; i += 4) word(kBuffer + i, 0);
        word(kBuffer + c.offset, c.value, c.width);
        library.payload_length = c.length;
        EXPECT_EQ(error_of([&] { call(c.address, {0, 0, 1, kBuffer}); }), c.error) << c.address << " " << c.value;
    }
}

TEST_F(GameMessages, GeneratorAndObjectFlagMessagesReachTheirObjects) {
    auto& m = core->memory;
    // Despawn: the wire's two words land at +44 and +48.
    word(kBuffer + 4, kVictimKey);
    word(kBuffer + 8, 0x1111);
    word(kBuffer + 12, 0x2222);
    EXPECT_EQ(lan::receive_despawn_message(m, *host, kBuffer, kFrame), 16u);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].cls, lan::kDespawnClass);
    EXPECT_EQ(posted[0].w44, 0x1111u);
    EXPECT_EQ(posted[0].object, kVictim);
    // GeneratorData: byte +40 from the flag byte, +36 from the word.
    word(kBuffer + 8, 0x09, 1);
    EXPECT_EQ(lan::receive_generator_data_message(m, *host, kBuffer, kFrame), 16u);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].cls, lan::kGeneratorDataClass);
    EXPECT_EQ(posted[1].w36, 0x2222u);
    EXPECT_EQ(posted[1].w40 & 0xFF, 0x09u);
    // Unknown keys post nothing.
    word(kBuffer + 4, 0x00990001);
    lan::receive_despawn_message(m, *host, kBuffer, kFrame);
    lan::receive_generator_data_message(m, *host, kBuffer, kFrame);
    EXPECT_EQ(posted.size(), 2u);

    // Object flags: each flag its class and its own frame slot; flag 4 is
    // ignored and still consumes 20 bytes.
    posted.clear();
    word(kBuffer + 4, kVictimKey);
    word(kBuffer + 12, kAttackerKey);
    word(kBuffer + 16, 0x1234, 2);
    for (std::uint32_t flag = 0; flag <= 4; ++flag) {
        word(kBuffer + 8, flag, 1);
        EXPECT_EQ(lan::receive_object_flag_msg(m, *host, kBuffer, kFrame), 20u);
    }
    ASSERT_EQ(posted.size(), 4u);
    for (std::uint32_t flag = 0; flag < 4; ++flag) {
        EXPECT_EQ(posted[flag].cls, lan::kObjectFlagClasses[flag]);
        EXPECT_EQ(posted[flag].w36, kAttacker);
        EXPECT_EQ(rd(kFrame - 20 - 4 * flag), kAttackerKey);
    }
    EXPECT_EQ(posted[3].w40 & 0xFF, 0x34u);

    // Flag 3 packs its byte and ends with the flag byte 3.
    call(0x003C9E30, {kMessage, 0x004A4A70});
    word(kMessage, lan::kObjectFlagClasses[3]);
    word(kMessage + 36, kVictim);
    word(kMessage + 40, 0x5A, 1);
    EXPECT_EQ(call(0x0021D370, {kMessage, 1, 0, 0, 0, 20, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer + 8, 1), 3u);
    EXPECT_EQ(rd(kBuffer + 12), kVictimKey);
    EXPECT_EQ(rd(kBuffer + 16, 2), 0x5Au);
    // Its clone is 44 bytes with the byte; the destructor walks its classes.
    const std::uint32_t copy = call(0x00222410, {kMessage});
    EXPECT_EQ(rd(copy), lan::kObjectFlagClasses[3]);
    EXPECT_EQ(rd(copy + 36), kVictim);
    EXPECT_EQ(rd(copy + 40, 1), 0x5Au);
    EXPECT_EQ(call(0x00157D20, {copy, 0}), copy);
    EXPECT_EQ(rd(copy), 0x004DFD80u);
    EXPECT_TRUE(core->c_library().heap_allocated.contains(copy));
    call(0x00157D20, {copy, 1});
    EXPECT_FALSE(core->c_library().heap_allocated.contains(copy));
}

}  // namespace lan_game_messages_test

namespace lan_game_messages_test {

TEST_F(GameMessages, NpcCommandsPackIntoTwentyFourBytes) {
    call(0x003C9E30, {kMessage, 0x0051F0A8});
    word(kMessage, lan::kNpcMsgsClass);
    word(kMessage + 36, 0x36);
    word(kMessage + 40, 0x40);
    word(kMessage + 44, 0x07, 1);
    for (std::uint32_t i = 0; i < 3; ++i) word(kMessage + 48 + 4 * i, 0x100 + i);
    word(0x0051F0A0, 0x1C);
    for (std::uint32_t i = 0; i < 24; i += 4) word(kBuffer + i, 0xAAAAAAAA);
    EXPECT_EQ(call(0x002D7100, {kMessage, 3, kSlot, 0, 0, 23, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer + 4), 0xAAAAAAAAu);
    EXPECT_EQ(call(0x002D7100, {kMessage, 3, 0, 0, 0, 24, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kBuffer + 8, 1), 0x07u);  // written all the same
    EXPECT_EQ(call(0x002D7100, {kMessage, 3, kSlot, 0, 0, 24, kBuffer}), 24u);
    EXPECT_EQ(rd(kSlot), 0x1Cu);
    EXPECT_EQ(rd(kBuffer + 9, 2), 0xAAAAu);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rd(kBuffer + 12 + 4 * i), 0x100 + i);
    // The clone keeps the two words the wire leaves out.
    const std::uint32_t copy = call(0x002D6250, {kMessage});
    EXPECT_EQ(rd(copy), lan::kNpcMsgsClass);
    for (std::uint32_t offset = 36; offset <= 56; offset += 4)
        EXPECT_EQ(rd(copy + offset), rd(kMessage + offset)) << offset;
    call(0x002D6380, {copy, 1});
    EXPECT_FALSE(core->c_library().heap_allocated.contains(copy));

    // The state tail: the shared block stays zero however often it runs.
    const std::uint32_t record = 0x00690000;
    for (int run = 0; run < 2; ++run) {
        for (std::uint32_t i = 0; i < 96; i += 4) word(record + i, 0xEEEEEEEE);
        lan::init_state_tail(core->memory, record, 5, 6);
        EXPECT_EQ(rd(record + 48), 5u);
        EXPECT_EQ(rd(record + 52), 6u);
        EXPECT_EQ(rd(record + 56, 1), 0u);
        for (std::uint32_t i = 64; i <= 80; i += 4) EXPECT_EQ(rd(record + i), 0u) << i;
        EXPECT_EQ(rd(record + 60), 0xEEEEEEEEu);
        EXPECT_EQ(rd(0x004E1D88, 1), 1u);
    }
}

}  // namespace lan_game_messages_test

namespace lan_game_messages_test {

TEST_F(GameMessages, PathMessagesCarryTheRouteEndsAndAreDroppedForUnknownKeys) {
    host->handlers[0x003FB020] = [](const std::vector<std::uint32_t>&) { return 1u; };
    constexpr std::uint32_t route = 0x00690000, nodes = 0x00691000;
    const float position[] = {1.5f, -2.0f, 3.25f};
    for (std::uint32_t i = 0; i < 3; ++i) word(route + 4 * i, bits(position[i]));
    word(route + 32, nodes);
    for (std::uint32_t i = 0; i < 3; ++i) word(nodes + 4 * i, 0x10 + i);
    call(0x003C9E30, {kMessage, 0x0051F0C0});
    word(kMessage, lan::kPathMsgClass);
    struct Case {
        std::uint32_t count, direction_word, last, first, direction;
    };
    const Case cases[] = {
        {3, 0x80000000, 0x12, 0x10, 1},
        {1, 0x7FFFFFFF, 0x10, 0x10, 0},
        {0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases) {
        word(route + 40, c.count);
        word(route + 16, c.direction_word);
        host->calls.clear();
        lan::send_path_msg(core->memory, *host, kMessage, kVictimKey, route);
        EXPECT_EQ(rd(kMessage + 44), c.last) << c.count;
        EXPECT_EQ(rd(kMessage + 48), c.first) << c.count;
        EXPECT_EQ(rd(kMessage + 52, 1), c.direction) << c.count;
        ASSERT_EQ(host->calls.size(), 1u);
        EXPECT_EQ(host->calls[0].second,
                  (std::vector<std::uint32_t>{kVictimKey, kMessage, 0xFFFFFFFF, 0xFFFFFFFF}));
    }
    word(route + 40, 3);
    word(route + 16, 0x80000000);
    lan::send_path_msg(core->memory, *host, kMessage, kVictimKey, route);
    // The flags word becomes 64 even when the pack is refused for lack of
    // a registration address.
    word(kMessage + 28, 0);
    EXPECT_EQ(call(0x002D79D0, {kMessage, kVictimKey, 0, 0, 0, 32, kBuffer}), 0xFFFFFFFFu);
    EXPECT_EQ(rd(kMessage + 28), 64u);
    EXPECT_EQ(call(0x002D79D0, {kMessage, kVictimKey, kSlot, 0, 0, 31, kBuffer}), 0xFFFFFFFFu);
    word(0x0051F0C8, 0x2D);
    EXPECT_EQ(call(0x002D79D0, {kMessage, kVictimKey, kSlot, 0, 0, 32, kBuffer}), 32u);
    EXPECT_EQ(rd(kSlot), 0x2Du);
    // The point: the position and 1.0.
    call(0x002D79A0, {kMessage, 0x00692000});
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rd(0x00692000 + 4 * i), bits(position[i]));
    EXPECT_EQ(rd(0x0069200C), bits(1.0f));

    // Received for a bound key: posted with the wire's fields.
    posted.clear();
    EXPECT_EQ(lan::receive_path_msg(core->memory, *host, kBuffer, kFrame), 32u);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].object, kVictim);
    EXPECT_EQ(posted[0].cls, lan::kPathMsgClass);
    EXPECT_EQ(posted[0].w44, 0x12u);
    EXPECT_EQ(rd(kFrame - 96), 0x004DFD80u);
    // For a key without a NetMap entry it is dropped, after the latency
    // statistics counted it.
    host->handlers[0x0042B1A0] = [](const std::vector<std::uint32_t>&) { return 5000u; };
    word(kBuffer, 4990u << 2);  // stamped 10 ms ago
    const std::uint32_t counted = rd(0x005723E8);
    word(kBuffer + 4, 0x00990009);
    EXPECT_EQ(lan::receive_path_msg(core->memory, *host, kBuffer, kFrame), 32u);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(rd(0x005723E8), counted + 1);
    // The clone copies every field.
    const std::uint32_t copy = call(0x002D7780, {kMessage});
    for (std::uint32_t offset = 36; offset <= 64; offset += 4)
        EXPECT_EQ(rd(copy + offset), rd(kMessage + offset)) << offset;
    call(0x001606C0, {copy, 1});
    EXPECT_FALSE(core->c_library().heap_allocated.contains(copy));
}

}  // namespace lan_game_messages_test

namespace lan_game_messages_test {

class Destinations : public GameMessages {
protected:
    // A destination message at kMessage with the given fields.
    void destination(float x, float y, float z, float heading, float weight,
                     std::uint32_t target = 0) {
        call(0x003C9E30, {kMessage, 0x0055D480});
        word(kMessage, lan::kDestinationClass);
        word(kMessage + 40, 13, 1);
        const float fields[] = {x, y, z, 1.0f, 0.0f, 1.0f, 0.0f, -2.0f, heading, weight};
        for (std::uint32_t i = 0; i < 10; ++i) word(kMessage + 48 + 4 * i, bits(fields[i]));
        word(kMessage + 88, target);
    }
    std::uint32_t pack() {
        return call(0x003E57B0, {kMessage, kVictimKey, kSlot, 0, 0, 40, kBuffer});
    }
    float posted_float(std::uint32_t offset) {
        return std::bit_cast<float>(rd(kFrame - 112 + offset));
    }
};

TEST_F(Destinations, HeadingAndWeightTravelAsSixteenBitFractions) {
    struct Case {
        float heading, weight;
        std::uint32_t heading_word, weight_word;
        float heading_back, weight_back;
    };
    const Case cases[] = {
        {-1.0f, 1.0f, 0xE000, 0x8000, -1.0f, 1.0f},
        {0.5f, 2.5f, 0x1000, 0x4000, 0.5f, 0.5f},
        {3.0e9f, 0.25f, 0xFFFF, 0x2000, -0x1.0p-13f, 0.25f},
    };
    word(0x0055A210, 0x44);
    float x = 1.0f;
    for (const Case& c : cases) {
        destination(x, 2.0f, 3.0f, c.heading, c.weight);
        x += 1.0f;
        ASSERT_EQ(pack(), 40u) << c.heading;
        EXPECT_EQ(rd(kSlot), 0x44u);
        EXPECT_EQ(rd(kBuffer + 8), bits(x - 1.0f));  // the point covers the action bytes
        EXPECT_EQ(rd(kBuffer + 36, 2), c.heading_word);
        EXPECT_EQ(rd(kBuffer + 38, 2), c.weight_word);
        EXPECT_EQ(rd(kBuffer + 32), bits(-2.0f));
        // The receiver reads the fractions back; the message it posted lies
        // in its frame.
        host->handlers[kPost] = [this, c](const std::vector<std::uint32_t>& a) {
            EXPECT_EQ(rd(a.at(0)), lan::kDestinationClass);
            EXPECT_EQ(std::bit_cast<float>(rd(a.at(0) + 80)), c.heading_back);
            EXPECT_EQ(std::bit_cast<float>(rd(a.at(0) + 84)), c.weight_back);
            EXPECT_EQ(std::bit_cast<float>(rd(a.at(0) + 60)), 1.0f);
            posted.push_back({a.at(1), 0, 0, 0, 0});
            return 1u;
        };
        posted.clear();
        EXPECT_EQ(lan::receive_destination_msg(core->memory, *host, kBuffer, kFrame), 40u);
        EXPECT_EQ(posted.size(), 1u);
    }
    // A destination that has not moved is not sent again, and the stored
    // copy stays.
    const std::uint32_t stored = rd(0x0055A228);
    EXPECT_EQ(pack(), 0xFFFFFFFFu);
    EXPECT_EQ(rd(0x0055A228), stored);
    // A peer's short body is its own fault.
    library.payload_length = 39;
    EXPECT_EQ(error_of([&] {
                  call(0x003E4430, {0, 0, 0, kBuffer});
              }),
              "unhosted(0x003e4430): a truncated cCharActionMsg_DestinationParams");

    // One bad number in a full body is the peer's fault too: it is refused
    // before the receive posts anything.
    library.payload_length = 40;
    const std::vector<std::uint32_t> good_body = [&] {
        std::vector<std::uint32_t> words;
        for (std::uint32_t i = 0; i < 40; i += 4) words.push_back(rd(kBuffer + i));
        return words;
    }();
    const auto restore = [&] {
        for (std::uint32_t i = 0; i < 40; i += 4) word(kBuffer + i, good_body[i / 4]);
        // The plain form, its plane a unit normal and a distance.
        word(kBuffer + 20, bits(0.0f));
        word(kBuffer + 24, bits(0.0f));
        word(kBuffer + 28, bits(1.0f));
        word(kBuffer + 32, bits(-2.0f));
        core->memory.write(kBuffer + 38, 2, 0x4000);
    };
    struct BadDestination {
        std::uint32_t offset;
        float value;
        const char* text;
    } bad_destinations[] = {
        {8, std::numeric_limits<float>::quiet_NaN(), "destination x out of range (nan)"},
        {12, std::numeric_limits<float>::infinity(), "destination y out of range (inf)"},
        {16, std::numeric_limits<float>::denorm_min(), "destination z out of range (1.4013e-45)"},
        {8, 1.7e38f, "destination x out of range (1.7e+38)"},
        {24, -3.0f, "plane normal y out of range (-3)"},
        {32, -std::numeric_limits<float>::infinity(), "plane distance out of range (-inf)"},
    };
    // On the game thread too, which takes a denormal operand for 0.
    for (const bool game_thread : {false, true}) {
        for (const BadDestination& bad : bad_destinations) {
            SCOPED_TRACE(std::string(bad.text) + (game_thread ? " on the game thread" : ""));
            std::optional<tovik::ScopedFpControl> mode;
            if (game_thread)
                mode.emplace(tovik::current_fp_control() | tovik::kFlushToZero |
                             tovik::kDenormalsAreZero);
            restore();
            word(kBuffer + bad.offset, bits(bad.value));
            posted.clear();
            EXPECT_EQ(error_of([&] {
                          call(0x003E4430, {0, 0, 0, kBuffer});
                      }),
                      std::string("unhosted(0x003e4430): a cCharActionMsg_DestinationParams with "
                                  "its ") +
                          bad.text);
            EXPECT_TRUE(posted.empty());
        }
    }
    // The target-relative form carries the target's key where the plain
    // form has the normal's x, and two 16-bit fractions for x and y: only
    // its floats are numbers to check.
    restore();
    core->memory.write(kBuffer + 38, 2, 0xFFFF);
    word(kBuffer + 20, 0xFFFFFFFFu);
    word(kBuffer + 24, 0xFFFFFFFFu);
    word(kBuffer + 32, bits(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(error_of([&] { call(0x003E4430, {0, 0, 0, kBuffer}); }),
              "unhosted(0x003e4430): a cCharActionMsg_DestinationParams with its plane distance "
              "out of range (nan)");
    word(kBuffer + 32, bits(-2.0f));
    word(kBuffer + 28, bits(1.0f));
    word(kBuffer + 4, 0x00990009);  // a key bound to nothing here: counted, dropped
    EXPECT_EQ(call(0x003E4430, {0, 0, 0, kBuffer}), 40u);
    restore();
    word(kBuffer + 4, 0x00990009);
    word(kBuffer + 8, bits(-999999.0f));
    EXPECT_EQ(call(0x003E4430, {0, 0, 0, kBuffer}), 40u);
}

TEST_F(Destinations, TheFirstPackOfALevelComparesWithABlankDestination) {
    word(0x0055A228, 0);
    destination(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(pack(), 0xFFFFFFFFu);  // the origin equals the blank copy
    const std::uint32_t blank = rd(0x0055A228);
    ASSERT_NE(blank, 0u);
    const std::size_t blocks = core->c_library().heap_allocated.size();
    EXPECT_EQ(rd(blank), lan::kDestinationClass);
    EXPECT_EQ(rd(blank + 40, 1), 13u);
    destination(0.0f, 0.0f, 5.0f, 0.0f, 1.0f);
    EXPECT_EQ(pack(), 40u);
    // Replaced by a clone of the packed message (the heap hands the freed
    // block out again).
    EXPECT_EQ(core->c_library().heap_allocated.size(), blocks);
    EXPECT_EQ(rd(rd(0x0055A228) + 56), bits(5.0f));
}

TEST_F(Destinations, ADestinationOnATargetTravelsInTheTargetsFrame) {
    // The target's transform: a node moved by (10, 0, 0).
    constexpr std::uint32_t node = 0x00690000, matrix = 0x00691000;
    lan::write_matrix(core->memory, matrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1});
    call(0x0036FCF0, {node, matrix});
    word(kAttacker + 80, node);
    word(kAttacker + 84, 0x00692000);  // an owned block: the target form applies
    destination(12.0f, 1.0f, 0.0f, 0.0f, 0.5f, kAttacker);
    ASSERT_EQ(pack(), 40u);
    EXPECT_EQ(rd(kBuffer + 38, 2), 0xFFFFu);
    EXPECT_EQ(rd(kBuffer + 20), kAttackerKey);
    EXPECT_EQ(rd(kBuffer + 8), bits(2.0f));    // relative to the target
    EXPECT_EQ(rd(kBuffer + 24), 0x40000000u);  // normal (0, 1): y' in the high half
    // The receiver that knows the target puts it back in the world.
    std::vector<float> seen;
    host->handlers[kPost] = [&](const std::vector<std::uint32_t>& a) {
        for (const std::uint32_t offset : {48u, 52u, 56u, 60u, 68u, 76u, 84u})
            seen.push_back(std::bit_cast<float>(rd(a.at(0) + offset)));
        seen.push_back(static_cast<float>(rd(a.at(0) + 88) == kAttacker));
        return 1u;
    };
    lan::receive_destination_msg(core->memory, *host, kBuffer, kFrame);
    EXPECT_EQ(seen, (std::vector<float>{12.0f, 1.0f, 0.0f, 1.0f, 1.0f, -2.0f, 1.0f, 1.0f}));
    // One that does not keeps the relative point.
    seen.clear();
    word(kBuffer + 20, 0x00990009);
    lan::receive_destination_msg(core->memory, *host, kBuffer, kFrame);
    EXPECT_EQ(seen, (std::vector<float>{2.0f, 1.0f, 0.0f, 1.0f, 1.0f, -2.0f, 1.0f, 0.0f}));
}

}  // namespace lan_game_messages_test
