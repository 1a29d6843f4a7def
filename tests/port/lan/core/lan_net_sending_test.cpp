#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_object_routines.h"
#include "net_sending.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace lan_net_sending_test {

using tovik::lan::LanNetCore;
using tovik::lan::test::ForwardingHost;
using tovik::test::error_of;
namespace lan = tovik::lan;

constexpr std::uint32_t kFrame = 0x01E00000;
constexpr std::uint32_t kMessage = 0x00640000;
constexpr std::uint32_t kClass = 0x00641000;
constexpr std::uint32_t kPack = 0x00700010;
constexpr std::uint32_t kEngineSend = 0x002EA0A0;

// A running session with clients 1 and 2 joined; the engine's send answers
// from a script of error codes (0 sent), the local time from `now`.
class Sending : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::net_object_routines());
        auto& m = core->memory;
        m.write(0x005721C8, 1, 1);
        m.write(0x005721D0, 1, 1);
        m.write(0x0055C781, 1, 1);
        m.write(0x0055C782, 1, 2);
        host = std::make_unique<ForwardingHost>(*core);
        host->handlers[kEngineSend] = [this](const std::vector<std::uint32_t>&) {
            if (answers.empty()) return 0u;
            const std::uint32_t a = answers.front();
            answers.pop_front();
            return a;
        };
        host->handlers[0x0042B1A0] = [this](const std::vector<std::uint32_t>& a) {
            return a.at(0) == 1 ? now : 5000u;
        };
        host->handlers[0x00429D30] = [this](const std::vector<std::uint32_t>&) { return update; };
        host->handlers[0x00129A70] = [](const std::vector<std::uint32_t>&) { return 0u; };
        // The message's pack: 8 bytes, registration 0x77.
        host->handlers[kPack] = [this](const std::vector<std::uint32_t>& a) {
            core->memory.write(a.at(2), 4, 0x77);
            return 8u;
        };
        m.write(kClass + 16, 4, kPack);
        m.write(kMessage, 4, kClass);
        m.write(kMessage + 4, 4, 0x00641100);  // its type record
    }
    std::uint32_t packet(std::uint32_t destination, std::uint32_t flags = 0) {
        return lan::send_packet(core->memory, *host, 0x77, 8, kFrame, destination, flags);
    }
    std::uint32_t message(std::uint32_t delivery, std::uint32_t key = 0x10) {
        core->memory.write(kMessage + 32, 1, delivery);
        return lan::send_message(core->memory, *host, key, kMessage, 2, 0xFFFFFFFF, kFrame);
    }
    std::vector<std::uint32_t> sends() {
        std::vector<std::uint32_t> destinations;
        for (const auto& [address, args] : host->calls)
            if (address == kEngineSend) destinations.push_back(args.at(2));
        return destinations;
    }
    std::unique_ptr<ForwardingHost> host;
    std::deque<std::uint32_t> answers;
    std::uint32_t now = 100;
    std::uint32_t update = 0;
};

TEST_F(Sending, TheTwentySixthFailureToASlotInOneWindowGivesUp) {
    auto& m = core->memory;
    for (int i = 0; i < 25; ++i) {
        answers = {35, 35};
        EXPECT_EQ(packet(2), 0u);
    }
    EXPECT_EQ(m.read(0x0055C9AC, 4), 25u);
    EXPECT_EQ(m.read(0x005721D8, 1), 0u);
    // A window that ends first resets the counters.
    now = 1101;
    answers = {35, 35};
    packet(2);
    EXPECT_EQ(m.read(0x0055C9AC, 4), 1u);
    for (int i = 0; i < 25; ++i) {
        answers = {37, 0};  // the retry gets through; the first error still counts
        EXPECT_EQ(packet(2), 1u);
    }
    EXPECT_EQ(m.read(0x0055C9AC, 4), 26u);
    EXPECT_EQ(m.read(0x005721D8, 1), 1u);
    EXPECT_EQ(m.read(0x005723B0, 1), 0u);
    EXPECT_EQ(host->calls.back().first, 0x00129A70u);
    EXPECT_EQ(host->calls.back().second, (std::vector<std::uint32_t>{0x005721E0, 0x004BE320, 16}));
    // Other errors do not count; slots not connected are refused unsent.
    answers = {12, 12};
    packet(1);
    EXPECT_EQ(m.read(0x0055C9A8, 4), 0u);
    host->calls.clear();
    EXPECT_EQ(packet(3), 0u);
    EXPECT_EQ(packet(9), 0u);
    EXPECT_EQ(sends(), std::vector<std::uint32_t>{});
}

TEST_F(Sending, FlagsSixtyFourAreNotRetriedAndAnUpdateInProgressStopsTheRetry) {
    struct Case {
        std::uint32_t flags;
        std::uint32_t update;
        std::size_t attempts;
    };
    for (const Case c : {Case{64, 0, 1}, Case{0, 0, 2}, Case{0, 1, 1}, Case{0xC0, 0, 2}}) {
        host->calls.clear();
        update = c.update;
        answers = {35, 35};
        EXPECT_EQ(packet(0xFFFFFFFF, c.flags), 0u);
        EXPECT_EQ(sends().size(), c.attempts) << c.flags;
    }
    // The flag byte goes out sign-extended.
    host->calls.clear();
    packet(1, 0xC0);
    for (const auto& [address, args] : host->calls) {
        if (address != kEngineSend) continue;
        EXPECT_EQ(args.at(0), 0xFFFFFFC0u);
    }
    core->memory.write(0x005721D0, 1, 0);
    EXPECT_EQ(packet(1), 0u);
}

TEST_F(Sending, DeliveryFlagsChooseTheDestinations) {
    struct Case {
        std::uint32_t delivery;
        std::vector<std::uint32_t> destinations;
    };
    core->memory.write(0x005721C0, 1, 0);  // a client: the authority is elsewhere
    const Case cases[] = {
        {0x01, {}},
        {0x04, {0xFFFFFFFF}},
        {0x05, {0xFFFFFFFF}},
        {0x08, {2}},
        {0x0C, {0xFFFFFFFF, 2}},
        {0x02, {1}},  // the session host's slot from the engine
    };
    for (const Case& c : cases) {
        host->calls.clear();
        EXPECT_EQ(message(c.delivery), 1u) << c.delivery;
        EXPECT_EQ(sends(), c.destinations) << c.delivery;
        EXPECT_EQ(host->calls.at(1).first, kPack);
    }
    // A failed send skips the rest of the message and the message reads
    // as not sent.
    host->calls.clear();
    answers = {12, 12};
    EXPECT_EQ(message(0x0C), 0u);
    EXPECT_EQ(sends(), (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
    // A negative key is packed and never sent.
    host->calls.clear();
    EXPECT_EQ(message(0x04, 0x80000000), 1u);
    EXPECT_EQ(sends(), std::vector<std::uint32_t>{});
}

TEST_F(Sending, LocalCharacterActionsArePackedButNotSent) {
    auto& m = core->memory;
    m.write(0x00641100, 4, 0x1234);
    m.write(0x0055D480, 4, 0x1234);  // the message is a character action
    struct Case {
        std::uint32_t kind;
        std::uint32_t action;
        bool sent;
    };
    for (const Case c : {Case{0, 67, false}, Case{0, 57, false}, Case{12, 5, false},
                         Case{1, 5, false}, Case{0, 66, true}}) {
        m.write(kMessage + 40, 1, c.kind);
        m.write(kMessage + 36, 4, c.action);
        host->calls.clear();
        EXPECT_EQ(message(0x04), 1u);
        EXPECT_EQ(sends().size(), c.sent ? 1u : 0u) << c.kind << " " << c.action;
    }
}

TEST_F(Sending, PlayersSerialsAndDeadlines) {
    auto& m = core->memory;
    // The local player stands only while its key is unchanged.
    const std::uint32_t player = 0x01D10000;
    m.write(player + 12, 4, 0x01000001);
    core->call(m, 0x0040BED0, std::vector<std::uint32_t>{player});
    EXPECT_EQ(core->call(m, 0x0040BF10, std::vector<std::uint32_t>{}), player);
    m.write(player + 12, 4, 0x01000002);
    EXPECT_EQ(lan::local_player(m), 0u);
    m.write(player + 12, 4, 0x01000001);

    // No player slots: the local player at distance 1e8.
    host->handlers[0x003FB8D0] = [](const std::vector<std::uint32_t>&) { return 0u; };
    EXPECT_EQ(lan::nearest_player(m, *host, 0x01D20000, 0x00650000, kFrame), player);
    EXPECT_EQ(std::bit_cast<float>(m.read(0x00650000, 4)), 1.0e8f);

    // Serials: outside a game 1, 2; on client 2, 2003 after them.
    m.write(0x005721C8, 1, 0);
    EXPECT_EQ(lan::next_object_serial(m, *host), 1u);
    EXPECT_EQ(lan::next_object_serial(m, *host), 2u);
    m.write(0x005721C8, 1, 1);
    m.write(0x00494178, 4, 2);
    EXPECT_EQ(lan::next_object_serial(m, *host), 2003u);

    // Deadlines: D = 1600 - 100 for 1600 ticks; the first running one below
    // D moves to D + 45000.
    m.write(0x00572538, 4, 1600);
    m.write(0x00494180, 4, 4);
    m.write(0x00572428, 4, 0x0FFFFFFE);  // none
    m.write(0x0057242C, 4, 1499);
    m.write(0x00572430, 4, 10);
    EXPECT_EQ(lan::extend_join_deadlines(m, 2), 1u);
    EXPECT_EQ(m.read(0x0057242C, 4), 1500u + 45000u);
    EXPECT_EQ(m.read(0x00572430, 4), 10u);
    EXPECT_EQ(lan::join_deadline_pending(m), 1u);
    EXPECT_EQ(lan::extend_join_deadlines(m, 4), 0u);  // the player limit
    m.write(0x00572400, 1, 1);
    EXPECT_EQ(lan::extend_join_deadlines(m, 2), 0u);
}

// The engine's join callback (Callback_ServerJoinGame) is this decision:
// refused once the game plays, while the session ends and when the joiner
// would reach the game's valid clients; otherwise the first join slot
// without a running deadline takes D + 45000 and the joiner is admitted,
// and with every slot taken (a connected client's 0x0ffffffe or more, a
// reservation still running) it is refused: no fourth joiner without a slot.
TEST(JoinAdmission, AJoinIsAdmittedUntilTheGamePlaysAndReservesAFreeSlot) {
    struct Case {
        std::uint32_t play_game, ending, clients;
        std::uint32_t admitted;
    };
    for (const Case c : {Case{1, 0, 2, 0}, Case{0, 1, 2, 0}, Case{0, 0, 4, 0}, Case{0, 0, 2, 1}}) {
        tovik::LevelLoadMemory memory;
        memory.write(0x00572400, 1, c.play_game);
        memory.write(0x005723F8, 1, c.ending);
        memory.write(0x00494180, 4, 4);
        memory.write(0x00572538, 4, 900);
        memory.write(0x00572428, 4, 0xFFFFFFFFu);  // client 1 is in the game
        memory.write(0x0057242C, 4, 0);
        memory.write(0x00572430, 4, 0);
        EXPECT_EQ(lan::extend_join_deadlines(memory, c.clients), c.admitted);
        // D = 900 - 900 / 16, truncated.
        EXPECT_EQ(memory.read(0x0057242C, 4), c.admitted != 0 ? 843u + 45000u : 0u);
        EXPECT_EQ(memory.read(0x00572430, 4), 0u);
    }
    tovik::LevelLoadMemory full;
    full.write(0x00494180, 4, 4);
    full.write(0x00572538, 4, 5);
    full.write(0x00572428, 4, 0xFFFFFFFFu);
    full.write(0x0057242C, 4, 0x0FFFFFFEu);
    full.write(0x00572430, 4, 5 + 45000u);  // a joiner's reservation still running
    EXPECT_EQ(lan::extend_join_deadlines(full, 3), 0u);
    EXPECT_EQ(full.read(0x00572430, 4), 5u + 45000u);
}

}  // namespace lan_net_sending_test
