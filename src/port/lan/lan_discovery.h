#pragma once
// Finding hosted LAN games without typing addresses. A host runs a
// `LanAnnouncer` on the discovery port: it answers every probe with an
// announcement of its game and, with beacons on, broadcasts the announcement
// at a fixed interval. A joiner runs a `LanBrowser`: it sends probes
// (broadcast and to configured addresses), lists the games it hears and
// forgets those that fall silent. Both are used from one thread and have no lock.

#include "lan_socket.h"
#include "lan_wire.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tovik::lan {

struct LanDiscoveryConfig {
    // 0 sends beacons to 47524 and turns off broadcast probes and the
    // browser's listening socket.
    std::uint16_t discovery_port = kLanDiscoveryPort;
    std::uint16_t protocol_version = kLanProtocolVersion;
    std::uint32_t build = 0;
    std::uint64_t probe_interval_ms = 1000;
    std::uint64_t beacon_interval_ms = 2000;
    std::uint64_t entry_expiry_ms = 6000;
    bool beacons = true;
    bool listen_on_discovery_port = true;
    std::vector<LanAddress> probe_targets{};  // each gets every probe by unicast
    bool broadcast_probes = true;
    // Not 0: the browser lists only the game of this session id and ignores
    // every other announcement (a run that must meet its own host alone).
    std::uint64_t only_session = 0;
    LanClock clock{};
    LanSocketFactory socket_factory{};
};

// The browser lists at most this many games: a flood of fresh session ids
// cannot grow the list, or each frame's work, without bound. A game announced
// while the list is full is not listed until a place frees.
inline constexpr std::size_t kLanMaxListedGames = 64;

struct LanListedGame {
    LanAddress address;  // the announcer's IPv4 address with the announced game port
    LanGameInfo info;    // as last announced
    std::uint64_t first_seen = 0;
    std::uint64_t last_seen = 0;
    bool incompatible = false;  // another protocol version or build
};

class LanAnnouncer {
public:
    explicit LanAnnouncer(LanDiscoveryConfig config);
    ~LanAnnouncer();
    LanAnnouncer(const LanAnnouncer&) = delete;
    LanAnnouncer& operator=(const LanAnnouncer&) = delete;

    // Opens the discovery socket and sends the first beacon. The configured
    // version and build replace those of `info`.
    bool start(const LanGameInfo& info);
    // Announces changed game data at once.
    void update(const LanGameInfo& info);
    // Answers probes and sends a due beacon; once per frame.
    void poll();
    void stop();
    std::uint16_t local_port() const;
    const LanGameInfo& info() const { return info_; }

private:
    void beacon(std::uint64_t now);
    void store(const LanGameInfo& info);

    LanDiscoveryConfig config_;
    std::unique_ptr<LanSocket> socket_;
    LanGameInfo info_;
    std::uint64_t last_beacon_ = 0;
};

class LanBrowser {
public:
    explicit LanBrowser(LanDiscoveryConfig config);
    ~LanBrowser();
    LanBrowser(const LanBrowser&) = delete;
    LanBrowser& operator=(const LanBrowser&) = delete;

    // Opens the sockets and starts a new, empty list.
    bool open();
    // Probes when due, takes announcements, expires silent games; once per frame.
    void poll();
    void stop();
    // In order of first announcement.
    const std::vector<LanListedGame>& games() const { return games_; }

private:
    void probe(std::uint64_t now);
    void drain(LanSocket& socket, std::uint64_t now);
    void heard(const LanAddress& from, const LanGameInfo& info, std::uint64_t now);

    LanDiscoveryConfig config_;
    std::uint16_t version_;
    std::uint32_t build_;
    std::uint64_t expiry_;
    std::vector<LanListedGame> games_;
    std::unique_ptr<LanSocket> probe_socket_;
    std::unique_ptr<LanSocket> listen_socket_;
    std::uint64_t last_probe_ = 0;
    bool probed_ = false;
};

}  // namespace tovik::lan
