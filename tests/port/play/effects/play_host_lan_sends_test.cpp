#include "play_host_lan_sends.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "localization.h"
#include "script_tanks.h"
#include "string_pool.h"
#include "string_pool_writer.h"
#include "tank_body_fixture.h"
#include "tank_create_body.h"
#include "lan_net_object_manager.h"

namespace play_host_lan_sends_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

struct HostSent {
    std::uint32_t registration = 0;
    std::uint32_t size = 0;
    std::uint32_t target = 0;
    std::vector<std::uint8_t> bytes;
};
std::vector<HostSent> host_sends;

std::uint32_t record_host_send(LevelLoadMemory& m, LevelLoadHost&, std::span<const std::uint32_t> w) {
    HostSent s{w[0], w[1], w[3], {}};
    for (std::uint32_t i = 0; i < w[1]; ++i) s.bytes.push_back(static_cast<std::uint8_t>(m.read(w[2] + i, 1)));
    host_sends.push_back(std::move(s));
    return 1;
}

std::uint32_t host_clock(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) { return 0x10; }

std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes.at(at)} | std::uint32_t{bytes.at(at + 1)} << 8 |
           std::uint32_t{bytes.at(at + 2)} << 16 | std::uint32_t{bytes.at(at + 3)} << 24;
}

// Client 1's console in a running network game whose sends are recorded,
// the session holding one tank and a localization with two texts.
class PlayHostLanSendsTest : public ::testing::Test, protected lan::test::BuiltCore {
protected:
    void SetUp() override {
        library.local_index = 1;
        library.session_host_slot = 0;
        transport.console_wire = true;
        core = std::make_unique<lan::LanNetCore>(transport, [] { return std::uint64_t{0}; }, true,
                                                 library.library());
        host_sends.clear();
        core->bind_routine("tovik::lan::send_packet", record_host_send);
        core->bind_routine("tovik::lan::network_clock", host_clock);
        auto& m = core->memory;
        m.write(0x005721C8, 1, 1);
        m.write(0x005721D0, 1, 1);
        m.write(0x005721C0, 1, 1);
        m.write(0x00494178, 1, 1);
        m.write(0x005061C8, 4, 0x21);
        ScriptTankHost host;
        host.register_body = [](std::uint32_t) {};
        const tovik::TankCreateMessage reference = tank_body_fixture::reference_tank(false, false);
        tovik::apply_tank_create(tanks.create(reference.tank, 0x00020001, 0xa0000001, host), reference, host);
        sends.core = core.get();
        sends.tanks = &tanks;
        sends.run_or_defer = [this](std::function<void()> send) { deferred.push_back(std::move(send)); };
        sends.local_player_value = 7;
        sends.remote_key = [](std::uint32_t key) { return key == 0x03000005 || key == 0x02000009; };
        sends.localization = &texts;
    }

    ScriptTankList tanks;
    Localization texts{parse_string_pool(tovik::testing::StringPoolWriter().add("use_door", "Open").add("use_lift", "Ride").bytes())};
    play::PlayHostLanSends sends;
    std::vector<std::function<void()>> deferred;
};

// The create record waits for the HUD side, then goes out as the tank's
// create body; outside a network game nothing is handed over, and an
// unknown tank is the tank list's error.
TEST_F(PlayHostLanSendsTest, ATanksCreateRecordGoesOutWhenTheHudSideRuns) {
    const std::vector<std::uint8_t> body =
        play::encode_tank_create_body(tank_create_message(tanks.tank(0x01020304)));
    ASSERT_EQ(body.size(), 7u);
    play::send_tank_create_field(sends, 2, 0x01020304);
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_TRUE(host_sends.empty()) << "deferred until the HUD side is ready";
    deferred[0]();
    ASSERT_EQ(host_sends.size(), 1u);
    const std::vector<std::uint8_t>& sent = host_sends[0].bytes;
    ASSERT_GE(sent.size(), body.size());
    EXPECT_EQ(std::vector<std::uint8_t>(sent.end() - std::ptrdiff_t(body.size()), sent.end()), body);
    EXPECT_EQ(word_at(sent, 4), 2u) << "the message names the peer";

    EXPECT_NE(error_of([&] { play::send_tank_create_field(sends, 2, 0x0badf00d); }), "");
    EXPECT_EQ(deferred.size(), 1u);
    play::PlayHostLanSends offline;
    play::send_tank_create_field(offline, 2, 0x01020304);  // no core: nothing to do
    sends.run_or_defer = nullptr;
    EXPECT_EQ(error_of([&] { play::send_tank_create_field(sends, 2, 0x01020304); }),
              "Tank: the create send has no run-or-defer");
}

// Who handles an interaction and whom the message reaches: this console's
// own key (client index 1 + 1) sends nothing; another client's key targets
// that client - 1; an unknown key targets -1; no key reaches everyone. A
// text travels as its localization id with the value; without one the
// message clears. Nothing goes out while the network flag byte is clear.
TEST_F(PlayHostLanSendsTest, TheInteractMessageTargetsTheKeysClient) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> key;
        std::optional<std::string_view> text;
        bool local;
        std::optional<std::uint32_t> target;  // none: nothing sent
    };
    const std::uint32_t own = core->object_manager().local_player_key();
    ASSERT_EQ((own >> 24) & 0x7F, 2u) << "client index 1's players are client 2's keys";
    const Case cases[] = {
        {"the local player's value", 7u, "use_door", true, std::nullopt},
        {"a remote client's key", 0x03000005u, "use_lift", false, 2u},
        {"a remote key of this console's client", 0x02000009u, std::nullopt, true, std::nullopt},
        {"an unknown key", 0x04000001u, std::nullopt, false, 0xFFFFFFFFu},
        {"no key", std::nullopt, "use_door", true, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_sends.clear();
        EXPECT_EQ(play::send_client_interact(sends, c.key, c.text, 9), c.local);
        if (!c.target) {
            EXPECT_TRUE(host_sends.empty());
            continue;
        }
        ASSERT_EQ(host_sends.size(), 1u);
        EXPECT_EQ(host_sends[0].target, *c.target);
        const std::vector<std::uint8_t>& sent = host_sends[0].bytes;
        if (c.text) {
            ASSERT_EQ(sent.size(), 20u);
            EXPECT_EQ(word_at(sent, 12), std::uint32_t(texts.id_of(*c.text)));
            EXPECT_EQ(word_at(sent, 16), 9u);
        } else {
            EXPECT_EQ(sent.size(), 12u);
        }
    }
    // A text the localization lacks travels as -1.
    host_sends.clear();
    EXPECT_FALSE(play::send_client_interact(sends, 0x03000005u, "no_such_text", 4));
    ASSERT_EQ(host_sends.size(), 1u);
    EXPECT_EQ(word_at(host_sends[0].bytes, 12), 0xFFFFFFFFu);

    host_sends.clear();
    core->memory.write(0x005721D0, 1, 0);
    EXPECT_FALSE(play::send_client_interact(sends, 0x03000005u, "use_lift", 9));
    EXPECT_TRUE(play::send_client_interact(sends, std::nullopt, std::nullopt, 0));
    EXPECT_TRUE(host_sends.empty());
    play::PlayHostLanSends offline;
    EXPECT_TRUE(play::send_client_interact(offline, 0x03000005u, "use_lift", 9));
}

}  // namespace
}  // namespace play_host_lan_sends_test
