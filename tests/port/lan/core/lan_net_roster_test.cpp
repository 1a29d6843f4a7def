#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_generic_records.h"

#include "error_text.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"
#include "lan_net_world_receives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lan_net_roster_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

constexpr std::uint32_t kLocalBlock = 0x01D40000;
constexpr std::uint32_t kRemoteBlock = 0x01D50000;
constexpr std::uint32_t kLocalObject = 0x01E10000;
constexpr std::uint32_t kRemoteObject = 0x01E20000;
constexpr std::uint32_t kRemoteKey = 0x02000001;

// What the console's send routine was handed: its five words and the
// message bytes at the given address.
struct Sent {
    std::vector<std::uint32_t> words;
    std::vector<std::uint8_t> bytes;
};
std::vector<Sent> sent;
std::vector<std::uint32_t> play_game_runs;

std::uint32_t send_packet(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    Sent s;
    s.words.assign(w.begin(), w.end());
    for (std::uint32_t i = 0; i < w[1]; ++i) s.bytes.push_back(static_cast<std::uint8_t>(m.read(w[2] + i, 1)));
    sent.push_back(s);
    return 1;
}

std::uint32_t network_clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0x1234;
}

std::uint32_t play_game(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t> w) {
    play_game_runs.push_back(w.empty() ? 0 : w[0]);
    return 0;
}

std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    return v;
}

// Client 1's console with client 2's human listed; the network game runs.
class Roster : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        library.local_index = 1;
        build();
        sent.clear();
        play_game_runs.clear();
        core->bind_routine("tovik::lan::send_packet", send_packet);
        core->bind_routine("tovik::lan::network_clock", network_clock);
        core->bind_routine("cHNE_SendPlayGame", play_game);
        core->humans().remote_humans.push_back({kRemoteKey + 0x01000000, kRemoteBlock, {}});
        core->humans().remote_humans.push_back({0x04000001, 0, {}});  // listed without a block
        auto& m = core->memory;
        m.write(0x005721C8, 1, 1);
        m.write(0x005721D0, 1, 1);
        m.write(0x005061C8, 4, 0x41);
    }
    std::uint32_t local_key() const { return 0x02000001; }
    std::uint32_t remote_key() const { return 0x03000001; }
};

TEST_F(Roster, StatusAndHeadsetLiveInTheHumansNetworkObject) {
    auto& m = core->memory;
    EXPECT_EQ(core->object_manager().local_player_key(), local_key());
    // No network object yet: reads answer 0 and writes change nothing.
    EXPECT_EQ(core->humans().human_status(local_key()), 0);
    core->humans().set_human_status(local_key(), 7);
    EXPECT_EQ(core->humans().human_status(local_key()), 0);

    m.write(kLocalBlock + 0x3584, 4, kLocalObject);
    m.write(kRemoteBlock + 0x3584, 4, kRemoteObject);
    core->humans().set_human_status(local_key(), 7);
    core->humans().set_human_status(remote_key(), 3);
    EXPECT_EQ(m.read(kLocalObject + 0x32, 1), 7U);
    EXPECT_EQ(core->humans().human_status(remote_key()), 3);
    m.write(0x00582B88, 1, 1);  // the local headset state
    core->humans().give_headset(remote_key());
    EXPECT_EQ(core->humans().human_headset(remote_key()), 1);
    EXPECT_EQ(core->humans().human_headset(local_key()), 0);

    struct Case {
        std::uint32_t key;
        std::string status_error;
        std::string headset_error;
    };
    const std::string status = "the status of a human the network game does not have";
    const std::string headset = "the headset of a human the network game does not have";
    for (const Case& c : {Case{0, "", ""}, Case{0x05000001, "", ""}, Case{0x04000001, "", ""}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(error_of([&] { core->humans().human_status(c.key); }), "unhosted(0x00184c80): " + status);
        EXPECT_EQ(error_of([&] { core->humans().set_human_status(c.key, 1); }), "unhosted(0x00184c60): " + status);
        EXPECT_EQ(error_of([&] { core->humans().human_headset(c.key); }), "unhosted(0x00184ca0): " + headset);
        EXPECT_EQ(error_of([&] { core->humans().give_headset(c.key); }), "unhosted(0x002a3314): " + headset);
    }
    transport.peers = {0, 2};
    EXPECT_EQ(core->humans().valid_client_count(), 3U);
    // Present: this console, and client 2 once its block names its key.
    EXPECT_EQ(core->humans().clients_present(), 1U);
    m.write(kRemoteBlock + 0x0C, 4, remote_key());
    EXPECT_EQ(core->humans().clients_present(), 2U);
}

TEST_F(Roster, TheKickIsAGenericMessageToEveryClient) {
    core->humans().send_kick(2);
    EXPECT_TRUE(sent.empty());  // the local human is not bound yet
    core->humans().local_human_bound = true;
    const std::uint32_t before = core->stack_pointer;
    core->humans().send_kick(2);
    ASSERT_EQ(sent.size(), 1U);
    const Sent& s = sent[0];
    EXPECT_EQ(s.words, (std::vector<std::uint32_t>{0x41, 20, before - 224, 0xFFFFFFFFu, 0}));
    EXPECT_EQ(core->stack_pointer, before);
    EXPECT_EQ(word_at(s.bytes, 0, 4), 0x1234U << 2);  // the network time's stamp
    EXPECT_EQ(word_at(s.bytes, 4, 4), 0U);
    EXPECT_EQ(word_at(s.bytes, 8, 2), 8U);
    EXPECT_EQ(word_at(s.bytes, 10, 2), 26U);
    EXPECT_EQ(word_at(s.bytes, 12, 4), 1U);  // this console's client
    EXPECT_EQ(word_at(s.bytes, 16, 4), 2U);  // the kicked one

    // Before the game is ready nothing is written or sent.
    core->memory.write(0x005721D0, 1, 0);
    core->humans().send_kick(3);
    EXPECT_EQ(sent.size(), 1U);
    core->memory.write(0x005721D0, 1, 1);

    // The registrations must be in place.
    core->memory.write(0x00506448, 4, 25);
    EXPECT_EQ(error_of([&] { core->humans().send_kick(2); }), "unhosted(0x0029be20): the cNetKickMsg registration is unavailable");
    core->memory.write(0x00506448, 4, 26);
    core->memory.write(0x005061C8, 4, 0);
    EXPECT_EQ(error_of([&] { core->humans().send_kick(2); }),
              "unhosted(0x0029be20): the message's HNE registration is unavailable");
    EXPECT_EQ(sent.size(), 1U);
}

// The kick's sender, registration word and inner ID come from its row in
// the one list of generic kinds, as every other sent kind's do: the row
// names the sender the roster screen's kick runs, and the ID written is the
// row's place in the list.
TEST(RosterKick, TheKicksRowNamesItsSenderAndItsInnerId) {
    using tovik::lan::GenericKindId;
    const tovik::lan::GenericMessageKind& row = tovik::lan::generic_kind_row(GenericKindId::kick);
    EXPECT_EQ(row.send_routine, 0x0029BE20u);
    EXPECT_EQ(row.id_word, 0x00506448u);
    EXPECT_STREQ(row.unavailable, "the cNetKickMsg registration is unavailable");
    EXPECT_EQ(tovik::lan::generic_inner_id(GenericKindId::kick), 26u);
}

TEST_F(Roster, WorldMessagesLayTheirFieldsOutInOrder) {
    const std::uint32_t before = core->stack_pointer;
    // Later patches win; the label lands at +12 with the zeroing as its end.
    EXPECT_TRUE(core->world_receives().send_world_message(0x005061C8, 0x00123450, 24, {{16, 4, 0xAABBCCDD}, {16, 1, 0x11}}, 9, 2,
                                         64, std::string_view("AB")));
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(word_at(sent[0].bytes, 4, 4), 9U);
    EXPECT_EQ(word_at(sent[0].bytes, 12, 4), 0x4241U);
    EXPECT_EQ(word_at(sent[0].bytes, 16, 4), 0xAABBCC11U);
    EXPECT_EQ(sent[0].words[3], 2U);
    EXPECT_EQ(sent[0].words[4], 64U);
    // The class at 0x0051f0c8 may be registered as 0; no other may.
    core->memory.write(0x0051F0C8, 4, 0);
    EXPECT_TRUE(core->world_receives().send_world_message(0x0051F0C8, 0x00123450, 12, {}, 0, 0xFFFF, 0));
    EXPECT_EQ(sent.back().words[0], 0U);
    core->memory.write(0x005061C8, 4, 256);
    EXPECT_EQ(error_of([&] { core->world_receives().send_world_message(0x005061C8, 0x00123450, 12, {}, 0, 0, 0); }),
              "unhosted(0x00123450): the message's HNE registration is unavailable");
    core->memory.write(0x005061C8, 4, 0x41);
    EXPECT_EQ(error_of([&] {
                  core->world_receives().send_world_message(0x005061C8, 0x00123450, 80, {}, 0, 0, 0, std::string(64, 'x'));
              }),
              "unhosted(0x00123450): a label of 0x40 bytes or more (strncpy leaves it unterminated for the receive's "
              "strlen)");
    EXPECT_EQ(error_of([&] { core->world_receives().send_world_message(0x005061C8, 0x00123450, 12, {{10, 4, 1}}, 0, 0, 0); }),
              "unhosted(0x00123450): a world message field outside the message");
    // Refused while the load pump runs, before any frame is taken.
    core->start_load_pump();
    EXPECT_EQ(error_of([&] { core->world_receives().send_world_message(0x005061C8, 0x00123450, 12, {}, 0, 0, 0); }),
              "LAN world message send during background load pump; defer until stop_load_pump");
    core->stop_load_pump();
    EXPECT_EQ(core->stack_pointer, before);
    EXPECT_EQ(sent.size(), 2U);
}

TEST_F(Roster, ThePlayGameMessageRunsTheConsolesOwnSend) {
    core->humans().send_play_game();
    ASSERT_EQ(play_game_runs.size(), 1U);
    EXPECT_EQ(core->log_lines.back(), "00429b30 cHNE_SendPlayGame: 00572400 = 1, NetPlayGameMsg sent to every client");
}

}  // namespace lan_net_roster_test
