// Two host processes in the Python lobby server's shared game room: the
// owner (player3) creates a game twice, the guest (player4) finds each in
// the game list and joins it, directly the first time and through the
// server's relay (online_relay=force) the second. two_hosts.sh starts the
// two roles side by side; elsewhere these cases skip.

#include "lobby_host_fixture.h"

#include <filesystem>
#include <fstream>

namespace lobby_two_processes_test {

using namespace lobby_host_fixture;
using tovik::CallbackResult;
using tovik::OnlineLobbyHost;
using tovik::lan::LanSession;

class LobbyTwoProcess : public LobbyHostServer {
protected:
    void SetUp() override {
        LobbyHostServer::SetUp();
        const char* role = std::getenv("TOVIK_LOBBY_TWO_PROCESS");
        if (!IsSkipped() && (role == nullptr || std::string(role) != "1")) {
            GTEST_SKIP() << "two_hosts.sh runs these two roles side by side";
        }
    }

    void sign_in(const std::string& name, const std::string& password) {
        tovik::lan::LanSessionConfig c;
        c.game_port = 0;
        c.socket_factory = tovik::relay_socket_factory(tovik::lan::lan_udp_socket_factory(0), link);
        c.discovery.discovery_port = 0;
        c.discovery.beacons = false;
        lan = std::make_unique<LanSession>(std::move(c));
        host = make_host();
        host->set_relay(OnlineLobbyHost::RelayMode::Auto, link);
        host->lan_session = lan.get();
        ASSERT_EQ(host->login(name, password), 1) << host->last_error();
        ASSERT_EQ(host->enter_game_room(), 1);
        host->set_room_list_kind(1);
    }

    template <class Done>
    bool run(Done done) {
        return tovik::test::eventually([&] {
            host->poll();
            return done();
        });
    }

    bool lists_player(const std::string& name) const {
        for (const auto& player : host->player_list().rows) {
            if (player.name == name) {
                return true;
            }
        }
        return false;
    }

    std::optional<CallbackResult> result() {
        std::optional<CallbackResult> taken;
        run([&] { return (taken = host->take_callback_result()).has_value(); });
        return taken;
    }

    // The two processes meet in the folder two_hosts.sh names: the owner marks
    // a round once it has counted the guest and reported, and the guest stays
    // in the game until then. Without it the guest's join and leave could both
    // arrive within one of the owner's polls on a loaded machine, so the owner
    // never saw a peer at all.
    static std::filesystem::path round_mark(int round) {
        const char* folder = std::getenv("TOVIK_LOBBY_TWO_PROCESS_DIR");
        return std::filesystem::path(folder == nullptr ? "." : folder) /
               ("owner-counted-" + std::to_string(round));
    }

    std::shared_ptr<tovik::RelayLink> link = std::make_shared<tovik::RelayLink>();
    std::unique_ptr<LanSession> lan;
    std::unique_ptr<OnlineLobbyHost> host;
};

TEST_F(LobbyTwoProcess, Owner) {
    sign_in("player3", "pw3");
    ASSERT_TRUE(run([&] { return link->active && lists_player("player4"); }));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(host->create_game(4, 2, 1), 1) << host->last_error();
        ASSERT_EQ(result(), (CallbackResult{1, 0})) << round;
        const std::uint32_t world = host->current_world();
        ASSERT_TRUE(run([&] { return lan->transport->connected_peers().size() == 1; })) << round;
        host->send_reports();
        EXPECT_TRUE(logged(*host, "online: WorldReport, world " + std::to_string(world) +
                                      ": 2 player(s), 0 s, status 3"));
        std::ofstream(round_mark(round)) << "counted\n";
        ASSERT_TRUE(run([&] {
            host->send_reports();
            return lan->transport->connected_peers().empty();
        })) << round;
        host->leave_game();
        EXPECT_TRUE(logged(*host, "online: game " + std::to_string(world) + " left"));
        host->set_lobby_state(5);
    }
}

TEST_F(LobbyTwoProcess, Guest) {
    sign_in("player4", "pw4");
    ASSERT_TRUE(run([&] { return link->active && lists_player("player3"); }));
    std::uint32_t last_world = 0;
    int round = 0;
    for (const std::string route : {"direct", "relay"}) {
        if (route == "relay") {
            host->set_relay(OnlineLobbyHost::RelayMode::Force, link);
        }
        std::uint32_t world = 0;
        ASSERT_TRUE(run([&] {
            for (const auto& game : host->game_list().rows) {
                const auto parsed = tovik::online::parse_game_name(game.game_text);
                if (parsed && parsed->name == "player3" && game.world_id != last_world) {
                    world = game.world_id;
                }
            }
            return world != 0;
        })) << route;
        ASSERT_EQ(host->join_game(world), 1);
        ASSERT_EQ(result(), (CallbackResult{1, 0})) << route;
        EXPECT_EQ(host->join_route(), route);
        // The owner counts the guest among its peers before it reports; leaving
        // before this side's link is up could end the game before the owner ever
        // saw it (a loaded machine showed that on the relay route).
        ASSERT_TRUE(run([&] { return lan->transport->connected_peers().size() == 1; })) << route;
        host->send_reports();
        EXPECT_TRUE(logged(*host, "online: in game " + std::to_string(world)));
        ASSERT_TRUE(run([&] { return std::filesystem::exists(round_mark(round)); })) << route;
        ++round;
        host->leave_game();
        host->set_lobby_state(5);
        last_world = world;
    }
    EXPECT_GT(link->sent_datagrams, 0u);
    EXPECT_GT(link->received_datagrams, 0u);
    bool counted = false;
    for (const auto& line : (logged(*host, ""), log_)) {
        counted |= line.starts_with("online: relay counters: ");
    }
    EXPECT_TRUE(counted);
}

}  // namespace lobby_two_processes_test
