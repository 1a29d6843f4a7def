// Two hosts in the Python lobby server's shared game room, on real UDP
// sockets of 127.0.0.1: each sees the other in the player list and the
// other's game in the game list, and a created game is played joined
// directly, then through the server's relay (online_relay=force) with the
// LAN game's datagrams passing the relay port.

#include "lobby_host_fixture.h"

namespace lobby_shared_room_test {

using namespace lobby_host_fixture;
using tovik::CallbackResult;
using tovik::OnlineLobbyHost;
using tovik::lan::LanSession;

constexpr std::uint32_t kLoopback = 0x7F000001;

std::unique_ptr<LanSession> udp_session(const std::shared_ptr<tovik::RelayLink>& link) {
    tovik::lan::LanSessionConfig c;
    c.game_port = 0;
    c.socket_factory =
        tovik::relay_socket_factory(tovik::lan::lan_udp_socket_factory(kLoopback), link);
    c.discovery.discovery_port = 0;
    c.discovery.beacons = false;
    c.discovery.socket_factory = tovik::lan::lan_udp_socket_factory(kLoopback);
    return std::make_unique<LanSession>(std::move(c));
}

class LobbyHostServerSharedRoom : public LobbyHostServer {
protected:
    struct Player {
        std::shared_ptr<tovik::RelayLink> link = std::make_shared<tovik::RelayLink>();
        std::unique_ptr<LanSession> lan = udp_session(link);
        std::unique_ptr<OnlineLobbyHost> host;
    };

    void sign_in(Player& player, const std::string& name, const std::string& password) {
        player.host = make_host();
        player.host->set_relay(OnlineLobbyHost::RelayMode::Auto, player.link);
        player.host->lan_session = player.lan.get();
        ASSERT_EQ(player.host->login(name, password), 1) << player.host->last_error();
        ASSERT_EQ(player.host->enter_game_room(), 1);
        // The ticket follows the sign-in's answer; a pump pass takes it.
        ASSERT_TRUE(tovik::test::eventually([&] {
            player.host->poll();
            return player.link->active;
        }));
        player.host->set_room_list_kind(1);
    }

    template <class Done>
    bool run(Player& a, Player& b, Done done) {
        return tovik::test::eventually([&] {
            a.host->poll();
            b.host->poll();
            return done();
        });
    }

    std::optional<CallbackResult> result_of(Player& from, Player& other) {
        std::optional<CallbackResult> result;
        run(from, other, [&] { return (result = from.host->take_callback_result()).has_value(); });
        return result;
    }

    static bool lists(const OnlineLobbyHost& host, std::uint32_t world) {
        for (const auto& game : host.game_list().rows) {
            if (game.world_id == world) {
                return true;
            }
        }
        return false;
    }

    static bool lists_player(const OnlineLobbyHost& host, const std::string& name) {
        for (const auto& player : host.player_list().rows) {
            if (player.name == name) {
                return true;
            }
        }
        return false;
    }

    // One game: created by `owner`, found in the list and joined by `guest`.
    void play(Player& owner, Player& guest, const std::string& route) {
        ASSERT_EQ(owner.host->create_game(3, 2, 0), 1) << owner.host->last_error();
        ASSERT_EQ(result_of(owner, guest), (CallbackResult{1, 0}));
        const std::uint32_t world = owner.host->current_world();
        ASSERT_TRUE(run(owner, guest, [&] { return lists(*guest.host, world); }));
        ASSERT_EQ(guest.host->join_game(world), 1);
        ASSERT_EQ(result_of(guest, owner), (CallbackResult{1, 0})) << [&] {
            logged(*guest.host, "");
            logged(*owner.host, "");
            std::string text;
            for (std::size_t i = log_.size() > 40 ? log_.size() - 40 : 0; i < log_.size(); ++i) {
                text += log_[i] + "\n";
            }
            return text;
        }();
        EXPECT_EQ(guest.host->join_route(), route);
        ASSERT_TRUE(
            run(owner, guest, [&] { return owner.lan->transport->connected_peers().size() == 1; }));
        guest.host->send_reports();
        owner.host->send_reports();
        EXPECT_TRUE(logged(*owner.host, "online: WorldReport, world " + std::to_string(world) +
                                            ": 2 player(s), 0 s, status 3"));
        guest.host->leave_game();
        EXPECT_TRUE(logged(*guest.host, "online: game " + std::to_string(world) + " left"));
        owner.host->leave_game();
        // Back in the room, as the translated flow's own state says.
        owner.host->set_lobby_state(5);
        guest.host->set_lobby_state(5);
        // The server forgets the game once its host has left.
        ASSERT_TRUE(run(owner, guest, [&] { return !lists(*guest.host, world); }));
    }
};

// A game with a password for two agents: a joiner refused for the password
// twice (none carried, then a wrong one) leaves it listed open with its one
// player, so the right password still finds a place; the host's report
// then counts two.
TEST_F(LobbyHostServerSharedRoom, RefusedJoinersTakeNoPlaceInAPasswordGame) {
    Player one;
    Player two;
    sign_in(one, "player1", "pw1");
    sign_in(two, "player2", "pw2");
    one.host->game_password = "docks42";
    ASSERT_EQ(one.host->create_game(3, 2, 0), 1) << one.host->last_error();
    ASSERT_EQ(result_of(one, two), (CallbackResult{1, 0}));
    const std::uint32_t world = one.host->current_world();
    const auto listed_players = [&]() -> std::optional<std::uint32_t> {
        for (const auto& game : two.host->game_list().rows)
            if (game.world_id == world) return game.value_b;
        return std::nullopt;
    };
    ASSERT_TRUE(run(one, two, [&] { return listed_players() == 1u; }));
    for (const char* carried : {"", "harbour"}) {
        SCOPED_TRACE(carried);
        two.host->set_join_password(carried);
        ASSERT_EQ(two.host->join_game(world), 1) << two.host->last_error();
        ASSERT_EQ(result_of(two, one), (CallbackResult{0, 0x004BFA18}));
        EXPECT_TRUE(two.host->join_refused_for_password());
        two.host->leave_game();
        two.host->end_join();
        two.host->set_lobby_state(5);
        // The list the joiner reads again shows the game open with its host
        // alone: a refused joiner is no player of it.
        two.host->set_room_list_kind(1);
        EXPECT_TRUE(run(one, two, [&] {
            two.host->set_room_list_kind(1);
            return listed_players() == 1u;
        })) << "listed with " << listed_players().value_or(0) << " player(s)";
    }
    two.host->set_join_password("docks42");
    ASSERT_EQ(two.host->join_game(world), 1) << two.host->last_error();
    ASSERT_EQ(result_of(two, one), (CallbackResult{1, 0}));
    ASSERT_TRUE(run(one, two, [&] { return one.lan->transport->connected_peers().size() == 1; }));
    one.host->send_reports();
    EXPECT_TRUE(logged(*one.host, "online: WorldReport, world " + std::to_string(world) +
                                      ": 2 player(s), 0 s, status 3"));
    two.host->leave_game();
    one.host->leave_game();
}

TEST_F(LobbyHostServerSharedRoom, PlayDirectlyThenThroughTheRelay) {
    Player one;
    Player two;
    sign_in(one, "player1", "pw1");
    sign_in(two, "player2", "pw2");
    EXPECT_TRUE(logged(*one.host, "online: relay ticket: tovik_server's relay at 127.0.0.1:" +
                                      std::to_string(one.link->relay.port) +
                                      ", virtual address 198.18.0.1 (port-only, "
                                      "online_relay=auto)"));
    ASSERT_TRUE(run(one, two, [&] {
        return lists_player(*one.host, "player2") && lists_player(*two.host, "player1");
    }));

    play(one, two, "direct");
    EXPECT_EQ(two.link->sent_datagrams, 0u);

    two.host->set_relay(OnlineLobbyHost::RelayMode::Force, two.link);
    play(one, two, "relay");
    EXPECT_GT(two.link->sent_datagrams, 0u);
    EXPECT_GT(two.link->received_datagrams, 0u);
    EXPECT_GT(one.link->received_datagrams, 0u);
    bool counted = false;
    for (const auto& line : (logged(*two.host, ""), log_)) {
        counted |= line.starts_with("online: relay counters: ");
    }
    EXPECT_TRUE(counted);
    EXPECT_TRUE(
        logged(*two.host, "online: in-level path: through tovik_server's relay (port-only)"));
}

}  // namespace lobby_shared_room_test
