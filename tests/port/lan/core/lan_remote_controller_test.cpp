/*
 * Drives the controller that steers a remote human, and the routines that send a character or
 * update a heading, directly on console memory. The fixture lays out a controller, a human, its
 * record and its inventory at fixed addresses, then runs the controller's init, which picks the
 * record up from the human. Calls to other console routines go through a host whose handlers
 * record posted messages or answer 0. The tests change single fields, run one step and compare the
 * posts, the calls and the memory.
 */
#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_object_routines.h"
#include "remote_controller.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace lan_remote_controller_test {

using tovik::lan::test::ForwardingHost;
using tovik::test::error_of;
namespace lan = tovik::lan;

constexpr std::uint32_t kController = 0x00640000;
constexpr std::uint32_t kHuman = 0x00600000;
constexpr std::uint32_t kRecord = 0x00650000;
constexpr std::uint32_t kInventory = 0x00651000;
// Passed as the console stack frame. The routines build their packets below it, which is why the
// tests read results at kFrame - 16 and kFrame - 176.
constexpr std::uint32_t kFrame = 0x01E00000;
constexpr std::uint32_t kPost = 0x003C9420;

class RemoteController : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::net_object_routines());
        host = std::make_unique<ForwardingHost>(*core);
        // Keeps the message's action word at +36, the byte at +40 and the call's third argument.
        // They are read at once, since the message's memory can be used again after the post.
        host->handlers[kPost] = [this](const std::vector<std::uint32_t>& a) {
            posts.push_back({rd(a.at(0) + 36), rd(a.at(0) + 40, 1), a.at(2)});
            return 1u;
        };
        for (const std::uint32_t a : {0x0040C540u, 0x001439B0u, 0x0024B5D0u, 0x0024AAF0u,
                                      0x00261540u, 0x002C72A0u, 0x002C7110u})
            host->handlers[a] = [](const std::vector<std::uint32_t>&) { return 0u; };
        // The pointers to record and inventory must be in the human before init runs, because init
        // copies the record's address into the controller.
        word(kHuman + 13700, kRecord);
        word(kHuman + 13604, kInventory);
        // 6 is one past the last item slot, 0 to 5, and means that nothing is held.
        core->memory.write(kInventory + 132, 1, 6);
        word(kRecord + 8, 0x00090009);
        lan::remote_controller_init(core->memory, *host, kController, 0, kHuman);
    }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return core->memory.read(a, size); }
    void word(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) {
        core->memory.write(a, size, v);
    }
    void update() {
        lan::remote_controller_update(core->memory, *host, kController, kFrame, {}, {});
    }
    // Counts the posts with action 59, the repeats whose number the record limits.
    std::size_t repeats() {
        std::size_t n = 0;
        for (const auto& p : posts) n += p[0] == 59 ? 1 : 0;
        return n;
    }
    std::unique_ptr<ForwardingHost> host;
    std::vector<std::vector<std::uint32_t>> posts;
};

TEST_F(RemoteController, TheRecordComesFromTheCharacterAndRepeatsStopAtTheirLimit) {
    EXPECT_EQ(rd(kController), lan::kRemoteControllerClass);
    EXPECT_EQ(rd(kController + 68), kRecord);
    EXPECT_EQ(rd(kController + 72), kRecord + 28);
    // No target: stop, then idle with the byte at 0x48C430.
    update();
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts[0], (std::vector<std::uint32_t>{63, 0, 1}));
    EXPECT_EQ(posts[1], (std::vector<std::uint32_t>{57, 1, 1}));
    EXPECT_EQ(repeats(), 0u);  // a limit of 0 never repeats
    // The limit is a halfword at +28 of the record. With 3 there, five updates post three repeats
    // and the last two post none.
    word(kRecord + 28, 3, 2);
    posts.clear();
    for (int i = 0; i < 5; ++i) update();
    EXPECT_EQ(repeats(), 3u);
    for (const auto& p : posts) {
        if (p[0] == 59) {
            EXPECT_EQ(p, (std::vector<std::uint32_t>{59, 11, 0}));
        }
    }
    // The limit is already used up, yet setting this byte gets one more repeat out of the next
    // update, which also clears the byte.
    word(0x0048C0C0, 1, 1);
    posts.clear();
    update();
    EXPECT_EQ(repeats(), 1u);
    EXPECT_EQ(rd(0x0048C0C0, 1), 0u);
    // A position target: stop, then go to the position.
    word(kRecord, 1, 1);
    posts.clear();
    lan::remote_controller_aim(core->memory, *host, kController, 0, kFrame);
    EXPECT_EQ(posts[1], (std::vector<std::uint32_t>{57, 4, 1}));
    // Outside a network game the owner index is 0.
    core->memory.write(0x005721C8, 1, 0);
    EXPECT_EQ(lan::remote_owner_index(core->memory, *host, kController), 0u);
}

TEST_F(RemoteController, TheSendConversionRefusesValuesOutsideTheWordRange) {
    // The largest float below 2^31. Floats are 128 apart there, hence 2147483520. Fractions are
    // cut toward zero, so -7.9 gives -7.
    const float below = std::nextafter(2147483648.0f, 0.0f);
    EXPECT_EQ(lan::convert_word_checked(below), 2147483520);
    EXPECT_EQ(lan::convert_word_checked(-7.9f), -7);
    // The lower bound is refused too, although -2147483648 would fit a signed word.
    for (const float bad : {2147483648.0f, -2147483648.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(error_of([&] { lan::convert_word_checked(bad); }),
                  "cvt.w.s of a value outside the word range")
            << bad;

    // A character is sent with its item list: current, then the others.
    const std::uint32_t node = 0x00660000;
    word(kHuman + 80, node);
    word(kHuman + 44, 0x000101, 4);  // present
    word(kHuman + 64, std::bit_cast<std::uint32_t>(2147483648.0f));
    for (std::uint32_t s = 0; s < 6; ++s) word(kInventory + 8 + 16 * s, 0xFFFFFFFF);
    // Slots are 16 bytes apart with the item at +8, so 11, 22 and 33 are in slots 0, 2 and 4. Slot
    // 2 is the held one, which puts 22 first in the list sent.
    word(kInventory + 8, 11);
    word(kInventory + 8 + 32, 22);
    word(kInventory + 8 + 64, 33);
    core->memory.write(kInventory + 132, 1, 2);
    // Fills the six default halfwords; the three places without an item must come out as 0xBBBB.
    for (std::uint32_t i = 0; i < 12; i += 4) word(0x0048A2F8 + i, 0xBBBBBBBB);
    EXPECT_EQ(
        error_of([&] { lan::send_character_to_client(core->memory, *host, kHuman, 1, kFrame); }),
        "cvt.w.s of a value outside the word range");
    word(kHuman + 64, std::bit_cast<std::uint32_t>(35.0f));
    EXPECT_EQ(lan::send_character_to_client(core->memory, *host, kHuman, 1, kFrame), 1u);
    const std::uint32_t expected[] = {22, 11, 33, 0xBBBB, 0xBBBB, 0xBBBB};
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(rd(kFrame - 16 + 2 * i, 2), expected[i]) << i;
    ASSERT_EQ(host->calls.back().first, 0x002C7110u);  // no controller: by name
    EXPECT_EQ(rd(kFrame - 176), 35u);
}

TEST_F(RemoteController, OutsideANetworkGameTheHeadingUpdateOnlyClears) {
    core->memory.write(0x005721C8, 1, 0);
    const std::uint32_t player = 0x00670000;
    word(player + 48, kHuman);
    word(player + 424, 5);
    word(player + 428, 6);
    // Drops the calls made by init, so the count below belongs to the heading update.
    host->calls.clear();
    lan::update_player_heading(core->memory, *host, player, 9, kFrame);
    ASSERT_EQ(host->calls.size(), 3u);
    EXPECT_EQ(host->calls[0].first, 0x0024B5D0u);
    EXPECT_EQ(host->calls[0].second.back(), 9u);
    EXPECT_EQ(rd(player + 424), 0u);
    EXPECT_EQ(rd(player + 428), 0u);
    EXPECT_TRUE(posts.empty());
}

}  // namespace lan_remote_controller_test
