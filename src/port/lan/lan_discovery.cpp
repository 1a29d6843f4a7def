/*
 * Runs both ends of LAN discovery over sockets from the configured factory. Each poll empties its
 * sockets without blocking the list on a single datagram: the announcer answers probes and then
 * beacons if due, while the browser probes if due, feeds announcements through drain to heard, and
 * expires silent entries last. Intervals are measured with the configured clock against the time
 * of the last send. Polling before a successful start or open does nothing.
 */
#include "lan_discovery.h"

#include <algorithm>
#include <array>
#include "host_slot.h"

namespace tovik::lan {
namespace {

constexpr std::size_t kDiscoveryBuffer = 1536;

// A socket from the factory opened on `port`, or none.
std::unique_ptr<LanSocket> open_socket(const LanSocketFactory& factory, std::uint16_t port,
                                       const LanSocketOptions& options) {
    // A missing factory is reported like a socket that fails to open, so start and open return
    // false instead of calling an empty function.
    if (!factory) {
        return nullptr;
    }
    std::unique_ptr<LanSocket> socket = factory();
    if (!socket || !socket->open(port, options)) {
        return nullptr;
    }
    return socket;
}

}  // namespace

LanAnnouncer::LanAnnouncer(LanDiscoveryConfig config) : config_(std::move(config)) {}

LanAnnouncer::~LanAnnouncer() {
    stop();
}

void LanAnnouncer::store(const LanGameInfo& info) {
    info_ = info;
    info_.version = config_.protocol_version;
    info_.build = config_.build;
}

bool LanAnnouncer::start(const LanGameInfo& info) {
    // Closes a socket left from an earlier start, so starting again does not compete with itself
    // for the port.
    stop();
    socket_ = open_socket(config_.socket_factory, config_.discovery_port,
                          {.broadcast = true, .reuse = true});
    if (!socket_) {
        return false;
    }
    // Must precede the beacon, which sends info_. A failed start returns earlier and leaves the
    // previous info_ in place.
    store(info);
    beacon(host_slot(config_.clock, "LanDiscoveryConfig", "clock")());
    return true;
}

void LanAnnouncer::update(const LanGameInfo& info) {
    store(info);
    // Without an open socket the new data is only kept. A beacon sent here also restarts the
    // interval that poll measures.
    if (socket_ && socket_->is_open()) {
        beacon(host_slot(config_.clock, "LanDiscoveryConfig", "clock")());
    }
}

void LanAnnouncer::beacon(std::uint64_t now) {
    // Set even with beacons off, so poll finds one due only once per interval. With beacons on,
    // the caller must have made sure that socket_ exists.
    last_beacon_ = now;
    if (!config_.beacons) {
        return;
    }
    const std::vector<unsigned char> announcement = write_announcement(info_);
    const std::uint16_t port =
        config_.discovery_port == 0 ? kLanDiscoveryPort : config_.discovery_port;
    for (const LanAddress& to : socket_->broadcast_endpoints(port)) {
        socket_->send_to(to, announcement);
    }
}

void LanAnnouncer::poll() {
    if (!socket_) {
        return;
    }
    const std::uint64_t now = host_slot(config_.clock, "LanDiscoveryConfig", "clock")();
    std::array<unsigned char, kDiscoveryBuffer> buffer{};
    LanAddress from;
    // Runs until no datagram is left, so several probes in one frame each get an answer; anything
    // that is not a probe is ignored.
    while (const auto size = socket_->receive_from(from, buffer)) {
        if (is_probe(std::span<const unsigned char>(buffer.data(), *size))) {
            socket_->send_to(from, write_announcement(info_));
        }
    }
    if (now - last_beacon_ >= config_.beacon_interval_ms) {
        beacon(now);
    }
}

void LanAnnouncer::stop() {
    if (socket_) {
        socket_->close();
        socket_.reset();
    }
}

std::uint16_t LanAnnouncer::local_port() const {
    return socket_ ? socket_->local_port() : 0;
}

// The parameter is moved into config_ first, as the member order ensures, so the other members
// must read config_ and not the emptied parameter.
LanBrowser::LanBrowser(LanDiscoveryConfig config)
    : config_(std::move(config)),
      version_(config_.protocol_version),
      build_(config_.build),
      expiry_(config_.entry_expiry_ms) {}

LanBrowser::~LanBrowser() {
    stop();
}

bool LanBrowser::open() {
    stop();
    // Port 0 lets the system pick a free port, and the answers to probes come back to it.
    probe_socket_ = open_socket(config_.socket_factory, 0, {.broadcast = true, .reuse = false});
    if (!probe_socket_) {
        return false;
    }
    if (config_.listen_on_discovery_port && config_.discovery_port != 0) {
        // Failure here is tolerated: the pointer stays null, poll skips it, and the browser still
        // hears answers to its own probes.
        listen_socket_ = open_socket(config_.socket_factory, config_.discovery_port,
                                     {.broadcast = true, .reuse = true});
    }
    // Makes the first poll after opening probe at once, whatever the clock reads.
    probed_ = false;
    return true;
}

void LanBrowser::probe(std::uint64_t now) {
    const std::vector<unsigned char> probe = write_probe(version_, build_);
    if (config_.broadcast_probes && config_.discovery_port != 0) {
        for (const LanAddress& to : probe_socket_->broadcast_endpoints(config_.discovery_port)) {
            probe_socket_->send_to(to, probe);
        }
    }
    // Configured targets are probed even when broadcast probes are off or the discovery port is 0.
    for (const LanAddress& to : config_.probe_targets) {
        probe_socket_->send_to(to, probe);
    }
    last_probe_ = now;
    probed_ = true;
}

void LanBrowser::drain(LanSocket& socket, std::uint64_t now) {
    std::array<unsigned char, kDiscoveryBuffer> buffer{};
    LanAddress from;
    while (const auto size = socket.receive_from(from, buffer)) {
        if (const auto info =
                parse_announcement(std::span<const unsigned char>(buffer.data(), *size))) {
            heard(from, *info, now);
        }
    }
}

void LanBrowser::heard(const LanAddress& from, const LanGameInfo& info, std::uint64_t now) {
    if (config_.only_session != 0 && info.session_id != config_.only_session) {
        return;
    }
    const bool incompatible = info.version != version_ || info.build != build_;
    // The announced game port is not part of the match, so a host that changes it keeps its entry.
    // A new session id from the same address makes a second entry, and the old one expires.
    const auto same = std::find_if(games_.begin(), games_.end(), [&](const LanListedGame& game) {
        return game.address.address == from.address && game.info.session_id == info.session_id;
    });
    if (same != games_.end()) {
        same->info = info;
        same->address.port = info.game_port;
        same->last_seen = now;
        same->incompatible = incompatible;
        return;
    }
    // Tested after the match, so games already listed are still refreshed when the list is full.
    if (games_.size() >= kLanMaxListedGames) {
        return;
    }
    games_.push_back(LanListedGame{.address = {from.address, info.game_port},
                                   .info = info,
                                   .first_seen = now,
                                   .last_seen = now,
                                   .incompatible = incompatible});
}

void LanBrowser::poll() {
    if (!probe_socket_) {
        return;
    }
    const std::uint64_t now = host_slot(config_.clock, "LanDiscoveryConfig", "clock")();
    if (!probed_ || now - last_probe_ >= config_.probe_interval_ms) {
        probe(now);
    }
    drain(*probe_socket_, now);
    if (listen_socket_) {
        drain(*listen_socket_, now);
    }
    // Runs after the drains, so an announcement that waited through a long frame still saves its
    // entry. With an expiry of 6000, a game last heard at 1000 goes at 7000. The first comparison
    // keeps the unsigned subtraction from wrapping if the clock steps back.
    std::erase_if(games_, [&](const LanListedGame& game) {
        return game.last_seen <= now && now - game.last_seen >= expiry_;
    });
}

void LanBrowser::stop() {
    for (auto* socket : {&probe_socket_, &listen_socket_}) {
        if (*socket) {
            (*socket)->close();
            socket->reset();
        }
    }
    games_.clear();
}

}  // namespace tovik::lan
