// The other consoles' player sounds and quips as a LAN level's sound layer
// takes them from its core: a stop carries its byte, a play its priority,
// owner and flags, a quip its tag and value, each under its arrival number.

#include "level_lan_sound.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <vector>

namespace level_lan_sound_test {

using tovik::lan::LanNetCore;

TEST(ReceivedSoundRecords, AStopCarriesItsByteAndAPlayItsPriorityOwnerAndFlags) {
    // Type 4 and priority 7 differ on purpose of position, so a conversion that swapped them would
    // fail below.
    tovik::lan::RemotePlayerSound play{1, false, 4, 7, 0x01000001, 1, "hum", 30};
    tovik::lan::RemotePlayerSound stop{2, true, 5, 0, 0, 1, "theme", 31};
    const std::vector<tovik::play::ReceivedSoundRecord> records =
        tovik::play::received_sound_records({play, stop});
    // This has to be an assertion that ends the test: the loop runs to records.size() but indexes
    // cases, and a third record would read past its end.
    ASSERT_EQ(records.size(), 2u);
    struct Case {
        std::uint16_t client;
        std::uint8_t stop;
        std::int32_t type;
        std::int32_t priority;
        std::uint32_t owner;
        std::uint8_t flags;
        const char* name;
        std::uint64_t serial;
    };
    // The expected rows follow the input order, play then stop, and the bool stop flag turns into
    // a byte: false gives 0, true gives 1.
    const Case cases[] = {{1, 0, 4, 7, 0x01000001, 1, "hum", 30}, {2, 1, 5, 0, 0, 1, "theme", 31}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const tovik::play::ReceivedSoundRecord& r = records[i];
        EXPECT_EQ(r.client, cases[i].client);
        EXPECT_EQ(r.stop, cases[i].stop);
        EXPECT_EQ(r.type, cases[i].type);
        EXPECT_EQ(r.priority, cases[i].priority);
        EXPECT_EQ(r.owner, cases[i].owner);
        EXPECT_EQ(r.flags, cases[i].flags);
        EXPECT_EQ(r.name, cases[i].name);
        EXPECT_EQ(r.serial, cases[i].serial);
    }
}

TEST(ReceivedQuipRecords, AQuipCarriesItsTagAndValueAndAStopAllNone) {
    // The inner braces hold the sender's part: its first number becomes the record's client (2)
    // and its last the header_target (0x02000001). The 14, 3 and 50 after it come out as tag,
    // priority and serial.
    tovik::lan::RemoteQuip quip{false, {2, 40, 0x02000001}, 14, 3, 50};
    // A stop for all quips names none, so its tag is -1, which must pass through with its sign;
    // client 1 and serial 51 are still carried.
    tovik::lan::RemoteQuip stop_all{true, {1, 41, 0x01000001}, -1, 0, 51};
    const std::vector<tovik::play::ReceivedQuipRecord> records =
        tovik::play::received_quip_records({quip, stop_all});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].stop_all, 0);
    EXPECT_EQ(records[0].client, 2);
    EXPECT_EQ(records[0].header_target, 0x02000001u);
    EXPECT_EQ(records[0].tag, 14);
    EXPECT_EQ(records[0].priority, 3);
    EXPECT_EQ(records[0].serial, 50u);
    // Records keep the order of the input, so the stop given second is at index 1.
    EXPECT_EQ(records[1].stop_all, 1);
    EXPECT_EQ(records[1].client, 1);
    EXPECT_EQ(records[1].tag, -1);
    EXPECT_EQ(records[1].serial, 51u);
}

}  // namespace level_lan_sound_test
