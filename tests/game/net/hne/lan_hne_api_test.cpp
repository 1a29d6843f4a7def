/*
 * Calls the HNE API of LanHne by routine address, the way the game would, on a rig with one host
 * node and no peers. A call gives back a result code and writes its outputs into the node's
 * memory, so the tests check both. Several tests first fill the outputs with 0xAAAAAAAA, which
 * tells a written zero from a word left alone. Apart from the start checks and the flag checks, a
 * test first calls start, and rig.run then carries out the updates that deliver events.
 */
#include "lan_hne.h"
#include "lan_hne_rig.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lan_hne_api_test {

using tovik::lan::LanHne;
using tovik::lan::test::HneNode;
using tovik::lan::test::HneRig;
using tovik::lan::test::kOutWords;
using tovik::lan::test::kStartBlock;
using tovik::lan::test::kStartStatus;
using tovik::test::error_of;

constexpr std::uint32_t kStart = 0x002EAC88;
constexpr std::uint32_t kClientState = 0x002EB7A0;
constexpr std::uint32_t kClientName = 0x002EB9A8;
constexpr std::uint32_t kLocalIndex = 0x002EBAF8;
constexpr std::uint32_t kHostIndex = 0x002EBBA0;
constexpr std::uint32_t kLocalClock = 0x002EBC48;
constexpr std::uint32_t kNetworkTime = 0x002EBCE0;
constexpr std::uint32_t kStatus = 0x002EC580;
constexpr std::uint32_t kLeave = 0x002EC6A0;
constexpr std::uint32_t kClose = 0x002EC738;
constexpr std::uint32_t kStatistics = 0x002ECF08;

// The rig must be declared before the node, because the node reference is initialised from it. The
// name has 20 letters so that the cut to the API's name length can be seen.
struct Alone {
    HneRig rig;
    HneNode& node = rig.host("ABCDEFGHIJKLMNOPQRST");
    Alone() { node.make_engine(rig.clock()); }
    std::uint32_t word(std::uint32_t i) { return node.memory.read(kOutWords + 4 * i, 4); }
};

TEST(LanHneApi, TheStartBlockIsChecked) {
    struct Case {
        std::string name;
        std::uint32_t version, world, handles, streams;
        std::uint32_t result, status;
    };
    // The refused rows each break one field of an acceptable block, one step beyond the limit for
    // the two counts. Only the version row has a result (38) that differs from its status word
    // (30).
    const Case cases[] = {
        {"version 2", 2, 0, 500, 0, 38, 30},
        {"world 1", 1, 1, 500, 0, 23, 23},
        {"4097 handles", 1, 0, 4097, 0, 23, 23},
        {"2049 streams", 1, 0, 500, 2049, 23, 23},
        {"the largest counts", 1, 0, 4096, 2048, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Alone a;
        // This routine fills the block with defaults, among them a world of 0xFFFFFFFF, so a start
        // needs the world written afterwards. Each row uses a new node because an accepted start
        // would make later ones fail.
        a.node.api(0x002EABF0, {kStartBlock});
        tovik::LevelLoadMemory& m = a.node.memory;
        EXPECT_EQ(m.read(kStartBlock + 4, 4), 0xFFFFFFFFu);
        EXPECT_EQ(m.read(kStartBlock + 28, 4), 2u);
        m.write(kStartBlock, 4, c.version);
        m.write(kStartBlock + 4, 4, c.world);
        m.write(kStartBlock + 20, 4, c.handles);
        m.write(kStartBlock + 24, 4, c.streams);
        // A nonzero word at +32 is the start callback. Left at its default, an accepted block
        // would run into the synchronous wait checked at the end of this test.
        m.write(kStartBlock + 32, 4, 0x00429C00);
        EXPECT_EQ(a.node.api(kStart, {kStartBlock, kStartStatus}), c.result);
        EXPECT_EQ(m.read(kStartStatus, 4), 1u);
        EXPECT_EQ(m.read(kStartStatus + 4, 4), c.status);
    }
    Alone a;
    // A null block is still reported through the status words; with null status words the result
    // code alone carries the refusal.
    EXPECT_EQ(a.node.api(kStart, {0, kStartStatus}), 23u);
    EXPECT_EQ(a.node.memory.read(kStartStatus + 4, 4), 23u);
    EXPECT_EQ(a.node.api(kStart, {kStartBlock, 0}), 23u);
    a.node.api(0x002EABF0, {kStartBlock});
    a.node.memory.write(kStartBlock + 4, 4, 0);
    EXPECT_EQ(error_of([&] { a.node.api(kStart, {kStartBlock, kStartStatus}); }),
              "unhosted(0x002e1990): the synchronous start wait (no start callback) (the HNE API "
              "in LAN mode, LanHne)");
}

TEST(LanHneApi, ASecondStartIsRefusedAndTheLoneClientStartsAtTheNextUpdate) {
    Alone a;
    ASSERT_EQ(a.node.start(1), 0u);
    EXPECT_EQ(a.node.hne->client_state(0), LanHne::kStarted);
    // The local record: its name cut at 11 bytes, its counts, armed at 0.
    EXPECT_EQ(a.node.start(1), 23u);
    // The refusal also reaches the status words, and the single start event below shows that it
    // did not queue a second one.
    EXPECT_EQ(a.node.memory.read(kStartStatus + 4, 4), 23u);
    a.rig.run(1);
    EXPECT_EQ(a.node.take_events(), (std::vector<std::string>{"start 0"}));
    a.rig.run(3);
    EXPECT_TRUE(a.node.events.empty());
}

TEST(LanHneApi, ClientStateNameAndIndexes) {
    Alone a;
    ASSERT_EQ(a.node.start(1), 0u);
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
        std::uint32_t result;
        std::uint32_t out;  // the first out word
    };
    // The arguments after the output are the world and then the client index. An expected
    // 0xAAAAAAAA means the output stays untouched, while other failing rows still write it: world
    // 4 gives kLocalIndex 23 together with 256, the value for no index.
    const Case cases[] = {
        {kClientState, {kOutWords, 0, 300}, 8, 0},
        {kClientState, {kOutWords, 1, 0}, 0, 0},
        {kClientState, {kOutWords, 0, 0}, 0, 5},
        {kClientState, {kOutWords, 0, 2}, 0, 0},  // not a member
        {kClientState, {0, 0, 0}, 23, 0xAAAAAAAA},
        {kClientName, {kOutWords, 1, 0}, 15, 0},
        {kClientName, {kOutWords, 0, 2}, 8, 0},
        {kClientName, {kOutWords, 4, 0}, 23, 0},
        {kLocalIndex, {kOutWords, 0}, 0, 0},
        {kLocalIndex, {kOutWords, 4}, 23, 256},
        {kHostIndex, {0, kOutWords}, 0, 0},
        {kHostIndex, {1, kOutWords}, 23, 0xAAAAAAAA},
        {kLocalClock, {kOutWords}, 0, 10000},
        {kNetworkTime, {kOutWords}, 0, 10000},
        {kNetworkTime, {0}, 23, 0xAAAAAAAA},
    };
    for (const Case& c : cases) {
        // Refilled for each row, so that the output of the row before cannot pass for this one.
        a.node.memory.write(kOutWords, 4, 0xAAAAAAAA);
        EXPECT_EQ(a.node.api(c.address, c.args), c.result) << std::hex << c.address;
        EXPECT_EQ(a.word(0), c.out) << std::hex << c.address;
    }
    // Twenty bytes are filled: 16 for the name and one word behind it as a guard.
    for (std::uint32_t i = 0; i < 5; ++i) a.node.memory.write(kOutWords + 4 * i, 4, 0xAAAAAAAA);
    EXPECT_EQ(a.node.api(kClientName, {kOutWords, 0, 0}), 0u);
    std::string name;
    for (std::uint32_t i = 0; i < 16; ++i)
        name.push_back(static_cast<char>(a.node.memory.read(kOutWords + i, 1)));
    // The explicit length of 16 keeps the closing zero byte in the comparison: 15 letters and the
    // terminator.
    EXPECT_EQ(name, std::string("ABCDEFGHIJKLMNO\0", 16));
    EXPECT_EQ(a.word(4), 0xAAAAAAAAu);
}

TEST(LanHneApi, StatusAndStatistics) {
    Alone a;
    ASSERT_EQ(a.node.start(1), 0u);
    for (std::uint32_t i = 0; i < 6; ++i) a.node.memory.write(kOutWords + 4 * i, 4, 0xAAAAAAAA);
    // The caller puts the structure's size in the first word. 20 is refused with nothing written;
    // 24, six words, is accepted.
    a.node.memory.write(kOutWords, 4, 20);
    EXPECT_EQ(a.node.api(kStatus, {kOutWords}), 39u);
    EXPECT_EQ(a.word(1), 0xAAAAAAAAu);
    EXPECT_EQ(a.node.api(kStatus, {0}), 10u);
    a.node.memory.write(kOutWords, 4, 24);
    EXPECT_EQ(a.node.api(kStatus, {kOutWords}), 0u);
    for (std::uint32_t i = 1; i < 6; ++i) EXPECT_EQ(a.word(i), 0u) << i;

    const std::uint32_t outs = kOutWords + 0x100;
    for (std::uint32_t i = 0; i < 4; ++i) a.node.memory.write(outs + 4 * i, 4, 0xAAAAAAAA);
    EXPECT_EQ(a.node.api(kStatistics, {}), 0u);
    EXPECT_EQ(a.node.api(kStatistics, {1, 0, outs}), 15u);
    // Five words: the outputs named by words 2, 3 and 4; word 1 is not read.
    EXPECT_EQ(a.node.api(kStatistics, {0xFFFF, outs + 12, outs, outs + 4, outs + 8}), 0u);
    // The three outputs change from the pattern to 0, and the fourth word keeps it although its
    // address was passed as word 1.
    EXPECT_EQ(a.node.memory.read(outs, 4), 0u);
    EXPECT_EQ(a.node.memory.read(outs + 4, 4), 0u);
    EXPECT_EQ(a.node.memory.read(outs + 8, 4), 0u);
    EXPECT_EQ(a.node.memory.read(outs + 12, 4), 0xAAAAAAAAu);
}

TEST(LanHneApi, EveryRoutineAnswers17BeforeTheLibraryIsUp) {
    Alone a;
    a.node.memory.write(0x0048C4D7, 1, 0);
    for (const std::uint32_t address :
         {0x002EA0A0u, 0x002EABF0u, kStart, kClientState, kClientName, kLocalIndex, kHostIndex,
          kLocalClock, kNetworkTime, 0x002EC4F8u, kStatus, kLeave, kClose, kStatistics}) {
        a.node.memory.write(kOutWords, 4, 0xAAAAAAAA);
        // The arguments are all a usable address, so a routine that wrote before checking the flag
        // would show in the word below.
        EXPECT_EQ(a.node.api(address, {kOutWords, kOutWords, kOutWords, kOutWords}), 17u)
            << std::hex << address;
        EXPECT_EQ(a.word(0), 0xAAAAAAAAu) << std::hex << address;
    }
    a.node.memory.write(0x0048C4D7, 1, 1);
    a.node.memory.write(0x0048C4DC, 1, 0);
    EXPECT_EQ(a.node.api(kStatus, {kOutWords}), 43u);
    // An address without a routine raises an error instead of answering with a code.
    EXPECT_EQ(error_of([&] { a.node.api(0x002EC000, {}); }),
              "unhosted(0x002ec000): a HNE API call (the HNE API in LAN mode, LanHne)");
}

TEST(LanHneApi, LeavingAndClosingTheWorld) {
    Alone a;
    ASSERT_EQ(a.node.start(1), 0u);
    a.rig.run(1);
    EXPECT_EQ(a.node.api(kLeave, {4}), 23u);
    EXPECT_EQ(a.node.api(kLeave, {0}), 0u);
    EXPECT_EQ(a.node.transport->state(), 0u);
    EXPECT_EQ(a.node.api(kClose, {0}), 0u);
    // The world record is reached through the pointer stored at this address, and its fields are
    // checked at their offsets.
    const std::uint32_t world = a.node.memory.read(0x0051FED8, 4);
    EXPECT_EQ(a.node.memory.read(world + 1084, 4), 0xFFFFFFFFu);
    EXPECT_EQ(a.node.memory.read(world + 1028, 4), 256u);
    EXPECT_EQ(a.node.memory.read(world + 1024, 4), 256u);
    EXPECT_EQ(a.node.memory.read(world + 1080, 4), 0u);
    // The world stays, with no local index; an empty world 1 answers 0.
    a.node.memory.write(kOutWords, 4, 0);
    EXPECT_EQ(a.node.api(kLocalIndex, {kOutWords, 0}), 0u);
    // The result is 0 here, unlike for world 4, so a caller must look at the 256 to learn that no
    // local index exists.
    EXPECT_EQ(a.word(0), 256u);
    EXPECT_EQ(a.node.api(kClose, {1}), 0u);
    EXPECT_EQ(a.node.api(kClose, {4}), 23u);
}

}  // namespace lan_hne_api_test
