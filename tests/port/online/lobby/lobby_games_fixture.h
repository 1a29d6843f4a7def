#pragma once
// Online games against the lobby server's scripted answers, with the two
// LAN sessions on the in-process loopback network on a made-up clock: the
// hosts signed in and in the game room, the create and join answers, and
// polling until a lobby callback result arrives.

#include "lobby_host_fixture.h"

#include "lan_loopback_network.h"
#include "lan_session.h"

namespace lobby_games_fixture {

using namespace lobby_host_fixture;
using tovik::CallbackResult;
using tovik::OnlineLobbyHost;
using tovik::lan::LanSession;

inline constexpr std::uint32_t kHostIp = 0x0A000001u;   // 10.0.0.1
inline constexpr std::uint32_t kGuestIp = 0x0A000002u;  // 10.0.0.2
inline constexpr std::uint32_t kOriginalWire = 0x200;
inline constexpr std::uint32_t kCreateFailed = 0x004BFA30;
inline constexpr std::uint32_t kJoinLost = 0x004BF9B8;
inline constexpr std::uint32_t kJoinRefused = 0x004BFA18;

class LobbyHostServerGames : public LobbyHostServer {
protected:
    LobbyHostServerGames()
        : network(
              std::make_shared<tovik::lan::LanLoopbackNetwork>([n = lan_now] { return *n; }, 7)) {}

    std::unique_ptr<LanSession> session(std::uint32_t address,
                                        std::shared_ptr<tovik::RelayLink> link = nullptr) {
        tovik::lan::LanSessionConfig c;
        c.game_port = 3658;
        c.clock = [n = lan_now] { return *n; };
        c.socket_factory = network->factory(address);
        if (link) {
            c.socket_factory = tovik::relay_socket_factory(c.socket_factory, link);
        }
        c.discovery.clock = c.clock;
        c.discovery.socket_factory = network->factory(address);
        c.session_id_source = [] { return std::uint64_t{0x5E55}; };
        return std::make_unique<LanSession>(std::move(c));
    }

    // Polls the hosts with the LAN clock moving until `done` holds.
    template <class Done>
    bool run(std::initializer_list<OnlineLobbyHost*> hosts, Done done) {
        return tovik::test::eventually([&] {
            *lan_now += 20;
            for (auto* host : hosts) {
                host->poll();
            }
            return done();
        });
    }

    std::optional<CallbackResult> next_result(std::initializer_list<OnlineLobbyHost*> hosts,
                                              OnlineLobbyHost& from) {
        std::optional<CallbackResult> result;
        run(hosts, [&] { return (result = from.take_callback_result()).has_value(); });
        return result;
    }

    static Bytes join_answer(std::int32_t status, std::uint32_t kind = 0,
                             const std::string& address = "", std::uint32_t port = 0) {
        Bytes out = answer(188, status);
        put(out, 32, kind);
        put_text(out, 64, 16, address);
        put(out, 80, port);
        if (kind == 2) {
            put_text(out, 40, 16, address);
            put(out, 56, port);
        }
        return out;
    }

    static Bytes created(std::uint32_t world) {
        Bytes out = answer(32);
        return put(out, 28, world);
    }

    // A host signed in, in the game room, with its own LAN session.
    std::unique_ptr<OnlineLobbyHost> room_host(std::unique_ptr<LanSession>& lan,
                                               std::uint32_t flags = 0x111) {
        auto host = signed_in_host(flags);
        host->lan_session = lan.get();
        host->game_port = 3658;
        EXPECT_EQ(host->enter_game_room(), 1);
        return host;
    }

    std::shared_ptr<std::uint64_t> lan_now = std::make_shared<std::uint64_t>(1000);
    std::shared_ptr<tovik::lan::LanLoopbackNetwork> network;
};

}  // namespace lobby_games_fixture
