#pragma once
// The front end's handle on one LAN game: it lists the games other machines
// announce, hosts a game (game socket, in-level transport and announcer),
// joins a listed game, a game at a known address or a game on the console
// game's wire, reports how a join goes and closes everything again. It owns
// the transport the level later runs on. Used from one thread; no lock.

#include "lan_discovery.h"
#include "lan_game_transport.h"
#include "lan_socket.h"
#include "lan_transport.h"
#include "lan_wire.h"
#include "original_lan_transport.h"
#include "sha256.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::lan {

// Draws a non-zero value from the platform's non-deterministic random source.
std::uint64_t random_session_value();

// The fingerprint that decides whether two programs may play together: the
// CRC-32 of a fixed tag, `a`, `b` and both digests (hexadecimal case ignored).
std::uint32_t build_fingerprint(std::string_view first, std::string_view second, std::uint16_t a,
                                std::uint32_t b);

// Discovery settings of a new session: the standard ports and intervals on
// the steady clock and plain UDP.
LanDiscoveryConfig session_discovery_defaults();

// An online game's password travels in the join data, in front of whatever
// else the joiner sends there (its mod report): "QKPW" and the SHA-256 of a
// fixed tag, the host's challenge for this join and the password, so the
// password itself never crosses the network and a digest seen there admits
// no one a second time. The console game's wire has no join data: its
// games cannot ask for a password this way.
inline constexpr std::size_t kJoinPasswordSize = 36;
// The refusal text (reason `filtered`) of a joiner without the password.
inline constexpr std::string_view kWrongPasswordText = "wrong password";
Sha256Digest join_password_digest(std::string_view password, const LanChallenge& challenge);
// The password's record, then `rest`; only `rest` without a password.
std::vector<unsigned char> join_data_with_password(std::string_view password,
                                                   const LanChallenge& challenge,
                                                   std::span<const unsigned char> rest);
struct CarriedPassword {
    std::optional<Sha256Digest> digest;   // none when the join data carries no record
    std::span<const unsigned char> rest;  // what follows the record (or the whole data)
};
CarriedPassword split_join_password(std::span<const unsigned char> join_data);

struct LanSessionConfig {
    std::uint32_t build = 0;
    std::uint16_t game_port = kLanGamePort;  // 0: the system chooses
    LanDiscoveryConfig discovery = session_discovery_defaults();
    LanClock clock = lan_steady_clock();
    LanSocketFactory socket_factory = lan_udp_socket_factory(0);
    std::function<std::uint64_t()> session_id_source = random_session_value;
    std::function<std::vector<unsigned char>()> mod_report;
    // A value refuses the joiner with that text.
    std::function<std::optional<std::string>(const LanAddress&, const std::string&,
                                             std::span<const unsigned char>)>
        admission;
    // An online game's password: a host admits only joiners carrying it
    // (the others are refused `filtered` with kWrongPasswordText), a joiner
    // carries it. Empty: none asked, none carried. Read when hosting or
    // joining starts.
    std::string game_password{};
};

struct LanHostSettings {
    std::string name;  // only the first 15 bytes are used
    std::uint32_t mission = 0;
    std::uint32_t agents = 4;  // 2 to 4
    std::uint8_t filter = 0;   // 0 to 2
};

// The console wire's construction settings from the session's; attaches the
// datagram log when TOVIK_ORIGINAL_WIRE_LOG names a file.
OriginalLanConfig original_config(const LanSessionConfig& session, std::uint16_t max_slots,
                                  std::uint64_t session_id, std::uint32_t local_address);
// One line of the datagram log: elapsed milliseconds, direction, peer, the
// datagram in hexadecimal and its dissection.
void log_lan_traffic(std::ostream& out, std::uint64_t elapsed_ms, bool outgoing,
                     const LanAddress& peer, std::span<const unsigned char> datagram);
// Dotted decimal, most significant byte first, without a port.
std::string format_ipv4(std::uint32_t address);

class LanSession {
public:
    explicit LanSession(LanSessionConfig config);
    ~LanSession();
    LanSession(const LanSession&) = delete;
    LanSession& operator=(const LanSession&) = delete;

    bool browse(bool on);
    std::vector<LanListedGame> listed_games() const;
    bool host(const LanHostSettings& settings);
    bool publish_mission(std::uint32_t mission);
    // The hosted game's listing follows the game: how many players it holds
    // and whether it is under way (its state 2: the game started or counts
    // down, and takes no joiner). An unchanged listing is not sent again;
    // false when nothing is advertised.
    bool advertise_progress(std::uint8_t players, bool under_way);
    void stop_advertising();
    bool join(std::uint64_t session_id, const std::string& player_name);
    bool join_at(const LanAddress& host, const std::string& player_name);
    bool join_original(const LanAddress& first, const LanAddress& second);
    // 0 nothing to report, 1 joining, 2 joined, 3 refused, 4 failed.
    int join_status() const;
    bool is_joined_to(std::uint64_t session_id) const;
    void leave();
    void close();
    void poll();
    void poll_discovery();
    std::optional<HeldMessage> take_held_message(std::uint8_t message_class, std::uint8_t type,
                                                 std::size_t length);

    LanSessionConfig config;
    std::unique_ptr<LanGameTransport> transport;
    bool original_wire = false;
    std::uint32_t local_address = 0;  // host order; 0: any

    bool hosted() const { return hosted_; }
    // A game transport runs and this session is its host.
    bool is_hosting() const { return transport != nullptr && hosted_; }
    bool advertising() const { return announcer_ != nullptr; }
    bool browsing() const { return browser_ != nullptr; }
    const LanGameInfo& advertised() const { return advertised_; }
    std::uint64_t joined_session() const { return joined_session_; }

private:
    bool start_join(const LanAddress& host, const std::string& player_name, std::uint64_t expected);

    std::unique_ptr<LanAnnouncer> announcer_;
    std::unique_ptr<LanBrowser> browser_;
    LanGameInfo advertised_;
    bool hosted_ = false;
    std::uint64_t joined_session_ = 0;
};

}  // namespace tovik::lan
