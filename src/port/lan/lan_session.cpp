/*
 * Holds at most one game transport at a time and drives it from setup to close. hosted_ says
 * whether that transport belongs to a host or a joiner, and host() and the join calls fail while
 * one exists, so leave() or close() must come first. Hosting opens the game socket and then
 * announces it; joining only starts an exchange, whose progress depends on repeated polling and is
 * read through join_status(). The password functions serve both ends: a joiner puts a digest
 * record before its mod report, and the host's join filter takes it off, checks it and passes the
 * rest to the admission check.
 */
#include "lan_session.h"

#include "binary_writer.h"
#include "console_wire_codec.h"
#include "relay_datagram.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string_view>
#include <utility>

namespace tovik::lan {

namespace {

constexpr std::size_t kLanNameBytes = 15;
constexpr std::uint32_t kMaxMission = 255;
constexpr std::uint8_t kMaxFilter = 2;
constexpr std::uint16_t kOriginalJoinSlots = 4;
constexpr std::string_view kFingerprintTag = "QKVTLAN-BUILD";
constexpr const char* kWireLogVariable = "TOVIK_ORIGINAL_WIRE_LOG";

// Part of the hashed bytes on both ends, so two builds with different text here would refuse each
// other's correct passwords.
constexpr std::string_view kJoinPasswordTag = "tovik online game password";
// Joiners refused for the game password that a host names in its log.
constexpr std::uint32_t kRefusalsSaid = 16;
// Marks a password record at the front of join data. Mod join data starts with "QKMR" instead, so
// a report sent without a password is not mistaken for a record.
constexpr std::array<unsigned char, 4> kJoinPasswordMagic = {'Q', 'K', 'P', 'W'};

// Counts bytes, not characters; a shorter name comes back unchanged.
std::string cut_name(const std::string& name) {
    return name.substr(0, std::min(name.size(), kLanNameBytes));
}

// Only the letters A to F are folded, so the same digest printed in either case gives the same
// bytes; every other character goes in as it is. "AB" becomes 61 62 00 in hexadecimal.
void fold_digest(std::vector<unsigned char>& out, std::string_view digest) {
    for (const char c : digest) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'F') {
            byte = static_cast<unsigned char>(byte - 'A' + 'a');
        }
        out.push_back(byte);
    }
    // The closing zero keeps the boundary between two digests: without it "ab" then "c" would add
    // the same bytes as "a" then "bc".
    out.push_back(0);
}

// The datagram log shared by every copy of one transport's tap.
struct WireLog {
    std::ofstream file;
    LanClock clock;
    // Clock reading when the log was opened; logged times are relative to it.
    std::uint64_t start = 0;
};

// Compared in full whatever the first difference, so the time a refusal
// takes tells a joiner nothing of the digest.
bool same_digest(const std::optional<Sha256Digest>& carried, const Sha256Digest& wanted) {
    if (!carried) return false;
    unsigned char difference = 0;
    // XOR leaves a bit set wherever two bytes differ and OR keeps it, so the result is zero only
    // when all bytes match.
    for (std::size_t i = 0; i < wanted.size(); ++i) difference |= (*carried)[i] ^ wanted[i];
    return difference == 0;
}

void print_line(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

}  // namespace

// Hashes the tag, one zero byte, the challenge and the password, in that order. Joiner and host
// both come through here, so any change to the order or the separator must reach both ends
// together. A digest made for one challenge does not match under another.
Sha256Digest join_password_digest(std::string_view password, const LanChallenge& challenge) {
    Sha256 hash;
    hash.update(
        {reinterpret_cast<const std::uint8_t*>(kJoinPasswordTag.data()), kJoinPasswordTag.size()});
    const std::uint8_t separator = 0;
    hash.update({&separator, 1});
    hash.update({challenge.data(), challenge.size()});
    hash.update({reinterpret_cast<const std::uint8_t*>(password.data()), password.size()});
    return hash.finish();
}

std::vector<unsigned char> join_data_with_password(std::string_view password,
                                                   const LanChallenge& challenge,
                                                   std::span<const unsigned char> rest) {
    std::vector<unsigned char> out;
    // An empty password adds no record at all, so the result is just `rest`. Otherwise 4 magic
    // bytes and 32 digest bytes come first, which is the 36 of kJoinPasswordSize.
    if (!password.empty()) {
        out.assign(kJoinPasswordMagic.begin(), kJoinPasswordMagic.end());
        const Sha256Digest digest = join_password_digest(password, challenge);
        out.insert(out.end(), digest.begin(), digest.end());
    }
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The returned `rest` is a view into `join_data`, not a copy, so the caller's bytes must outlive
// it.
CarriedPassword split_join_password(std::span<const unsigned char> join_data) {
    // The size test has to come first, since the comparison reads four bytes. Data of 35 bytes, or
    // with another start, is handed back whole as `rest` with no digest; exactly 36 bytes with the
    // magic give a digest and an empty `rest`.
    if (join_data.size() < kJoinPasswordSize ||
        !std::equal(kJoinPasswordMagic.begin(), kJoinPasswordMagic.end(), join_data.begin())) {
        return {std::nullopt, join_data};
    }
    Sha256Digest digest{};
    std::copy_n(join_data.begin() + 4, digest.size(), digest.begin());
    return {digest, join_data.subspan(kJoinPasswordSize)};
}

std::uint64_t random_session_value() {
    std::random_device source;
    std::uint64_t value = 0;
    // Zero is drawn again because a joined_session_ of 0 means that no particular session is
    // expected; a game with id 0 could not be told from that.
    while (value == 0) {
        const std::uint64_t high = static_cast<std::uint32_t>(source());
        const std::uint64_t low = static_cast<std::uint32_t>(source());
        value = (high << 32) | low;
    }
    return value;
}

// The bytes run: tag, zero, `a`, `b`, first digest, zero, second digest, zero. The order counts,
// so swapping two different digests changes the input, and both programs must build it identically
// to get equal fingerprints.
std::uint32_t build_fingerprint(std::string_view first, std::string_view second, std::uint16_t a,
                                std::uint32_t b) {
    std::vector<unsigned char> bytes(kFingerprintTag.begin(), kFingerprintTag.end());
    bytes.push_back(0);
    append_u16(bytes, a);
    append_u32(bytes, b);
    fold_digest(bytes, first);
    fold_digest(bytes, second);
    return crc32(bytes);
}

std::string format_ipv4(std::uint32_t address) {
    return online::ipv4_text(address);
}

void log_lan_traffic(std::ostream& out, std::uint64_t elapsed_ms, bool outgoing,
                     const LanAddress& peer, std::span<const unsigned char> datagram) {
    // Each line is flushed at once, so the log stays readable while the game runs and keeps its
    // last lines if the program dies.
    out << elapsed_ms << (outgoing ? " out " : " in ") << format_ipv4(peer.address) << ':'
        << peer.port << ' ' << hex_string(datagram) << " | " << dissect_datagram(datagram, nullptr)
        << '\n'
        << std::flush;
}

OriginalLanConfig original_config(const LanSessionConfig& session, std::uint16_t max_slots,
                                  std::uint64_t session_id, std::uint32_t local_address) {
    OriginalLanConfig config;
    config.wire.max_slots = max_slots;
    config.wire.channel = 0;
    config.wire.heartbeat_ms = 5000;
    config.wire.timeout_ms = 30000;
    config.wire.initial_rto_ms = 1000;
    config.wire.max_rto_ms = 500;
    config.wire.pending_timeout_ms = 30000;
    config.wire.broadcast_flag = 0;
    config.wire.clock = session.clock;
    config.wire.socket_factory = session.socket_factory;
    config.session_id = session_id;
    // Splits the host-order address, most significant byte first: 0xC0A80105 becomes 192, 168, 1,
    // 5.
    config.local_address = {static_cast<unsigned char>(local_address >> 24),
                            static_cast<unsigned char>(local_address >> 16),
                            static_cast<unsigned char>(local_address >> 8),
                            static_cast<unsigned char>(local_address)};
    config.log_line = print_line;

    // Read on each call, so the variable decides anew for every console-wire transport. Unset and
    // empty both mean no log.
    const char* file = std::getenv(kWireLogVariable);
    if (file == nullptr || *file == '\0') {
        return config;
    }
    // Shared ownership, because the tap is a copyable function: all its copies write to one file
    // with one start time, and the file closes when the last copy goes.
    auto log = std::make_shared<WireLog>();
    // Append mode keeps the lines of earlier runs; their times restart near 0 for each transport.
    log->file.open(file, std::ios::out | std::ios::app);
    if (!log->file.is_open()) {
        // Claiming the log is written while every line is lost would mislead
        // whoever compares traffic; the transport runs on without it.
        print_line(std::string("Original wire: the datagram log ") + file +
                   " could not be opened (" + kWireLogVariable + ")");
        return config;
    }
    log->clock = session.clock;
    log->start = log->clock();
    config.wire.datagram_tap = [log](std::uint8_t direction, const LanAddress& peer,
                                     std::span<const unsigned char> datagram) {
        log_lan_traffic(log->file, log->clock() - log->start, direction == 1, peer, datagram);
    };
    print_line(std::string("Original wire: every datagram is logged to ") + file + " (" +
               kWireLogVariable + ")");
    return config;
}

LanDiscoveryConfig session_discovery_defaults() {
    LanDiscoveryConfig discovery;
    discovery.clock = lan_steady_clock();
    discovery.socket_factory = lan_udp_socket_factory(0);
    return discovery;
}

LanSession::LanSession(LanSessionConfig session_config) : config(std::move(session_config)) {
    // Replaces whatever the caller put in the discovery settings, so that listings are announced
    // and judged with the same version and build the game transport uses.
    config.discovery.protocol_version = kLanProtocolVersion;
    config.discovery.build = config.build;
}

LanSession::~LanSession() {
    // close() leaves the browser alone, since browsing may go on between games; the destructor
    // drops it separately.
    close();
    browser_.reset();
}

// Repeating the current setting succeeds and changes nothing. The browser is stored only once it
// has opened, so after a failure the session is still not browsing and the call can be tried
// again.
bool LanSession::browse(bool on) {
    if (!on) {
        if (browser_) {
            browser_->stop();
            browser_.reset();
        }
        return true;
    }
    if (browser_) {
        return true;
    }
    auto browser = std::make_unique<LanBrowser>(config.discovery);
    if (!browser->open()) {
        return false;
    }
    browser_ = std::move(browser);
    return true;
}

std::vector<LanListedGame> LanSession::listed_games() const {
    return browser_ ? browser_->games() : std::vector<LanListedGame>{};
}

bool LanSession::host(const LanHostSettings& settings) {
    // A transport of either kind, hosted or joined, blocks hosting. The ranges are checked before
    // the narrowing casts below, so mission and agents fit their one-byte fields.
    if (transport || settings.mission > kMaxMission || settings.agents < 2 || settings.agents > 4 ||
        settings.filter > kMaxFilter) {
        return false;
    }
    const std::uint64_t session_id =
        config.session_id_source ? config.session_id_source() : random_session_value();

    LanGameInfo info;
    info.version = kLanProtocolVersion;
    info.build = config.build;
    info.session_id = session_id;
    info.game_port = kLanGamePort;
    info.name = cut_name(settings.name);
    info.mission = static_cast<std::uint8_t>(settings.mission);
    info.reserved = 0;
    info.players = 1;
    info.agents = static_cast<std::uint8_t>(settings.agents);
    info.filter = settings.filter;
    info.state = 0;

    std::unique_ptr<LanGameTransport> game;
    bool opened = false;
    // The console's wire carries no join data, so nothing on it can show a
    // password: a protected game is hosted on the port's own wire, whose
    // join filter checks it, rather than admitting anyone who finds the port.
    if (original_wire && config.game_password.empty()) {
        auto wire = std::make_unique<OriginalLanTransport>(original_config(
            config, static_cast<std::uint16_t>(settings.agents), session_id, local_address));
        opened = wire->host(config.game_port);
        game = std::move(wire);
    } else {
        // Password and admission check are copied into the filter, so changing them in config
        // later does not affect a game already hosted.
        LanTransportConfig own;
        own.version = kLanProtocolVersion;
        own.build = config.build;
        own.name = info.name;
        own.session_id = session_id;
        own.max_peers = static_cast<std::uint16_t>(settings.agents);
        // A password-protected game admits only joiners carrying the
        // password the lobby handed them; the rest of the join data goes to
        // the admission check as the joiner sent it.
        own.join_filter = [admission = config.admission, password = config.game_password,
                           last_refused = std::optional<LanAddress>(),
                           refusals_said = std::uint32_t{0}](
                              const LanAddress& from, const std::string& name,
                              std::span<const unsigned char> data,
                              const LanChallenge& challenge) mutable
            -> std::optional<std::string> {
            // Split even when the game has no password: a joiner that carries one anyway still has
            // its record removed, and the admission check sees only what follows.
            const CarriedPassword carried = split_join_password(data);
            if (!password.empty() &&
                !same_digest(carried.digest, join_password_digest(password, challenge))) {
                // Said once for a joiner that keeps asking, for so many
                // joiners only (one that changes its port each time would
                // fill the log), and without the name the joiner chose.
                if (last_refused != from && refusals_said <= kRefusalsSaid) {
                    // Refusals 1 to 16 are named. The 17th raises the count to 17, prints the
                    // closing line instead, and from then on the condition above is false, so
                    // later ones are refused silently.
                    last_refused = from;
                    ++refusals_said;
                    print_line(refusals_said > kRefusalsSaid
                                   ? std::string("LAN: more joiners were refused for the game "
                                                 "password; no more are named")
                                   : "LAN: a joiner from " + format_ipv4(from.address) + ":" +
                                         std::to_string(from.port) + " was refused: " +
                                         (carried.digest ? "a wrong game password"
                                                         : "no game password") +
                                         " (the game is password-protected)");
                }
                return std::string(kWrongPasswordText);
            }
            // A correct password clears the remembered address, so a later refusal from it can be
            // logged again; the total count is kept.
            last_refused.reset();
            if (admission) {
                return admission(from, name, carried.rest);
            }
            return std::nullopt;
        };
        own.clock = config.clock;
        own.socket_factory = config.socket_factory;
        auto lan = std::make_unique<LanTransport>(std::move(own));
        opened = lan->host(config.game_port);
        game = std::move(lan);
    }
    if (!opened) {
        return false;
    }
    // With a configured port of 0 the system picks one, so the listing must take the port from the
    // open socket.
    info.game_port = game->local_port();

    // Announced only after the game socket is open, so no listing goes out for a game that could
    // not start. If the announcer fails, the game is closed and the session's members stay
    // untouched.
    auto announcer = std::make_unique<LanAnnouncer>(config.discovery);
    if (!announcer->start(info)) {
        game->close();
        return false;
    }
    transport = std::move(game);
    announcer_ = std::move(announcer);
    advertised_ = info;
    hosted_ = true;
    return true;
}

// Values above 255 are rejected rather than cut to a byte, where 300 would be listed as mission
// 44. Publishing also sets the listing's state back to 0, undoing an earlier under-way state.
bool LanSession::publish_mission(std::uint32_t mission) {
    if (!transport || !hosted_ || !announcer_ || mission > kMaxMission) {
        return false;
    }
    advertised_.mission = static_cast<std::uint8_t>(mission);
    advertised_.state = 0;
    announcer_->update(advertised_);
    return true;
}

bool LanSession::advertise_progress(std::uint8_t players, bool under_way) {
    if (!transport || !hosted_ || !announcer_) {
        return false;
    }
    constexpr std::uint8_t kUnderWay = 2;
    const std::uint8_t state = under_way ? kUnderWay : 0;
    // Lets a caller report progress as often as it likes; the announcer is updated only on a
    // change.
    if (advertised_.players == players && advertised_.state == state) {
        return true;
    }
    advertised_.players = players;
    advertised_.state = state;
    announcer_->update(advertised_);
    return true;
}

void LanSession::stop_advertising() {
    if (!hosted_) {
        return;
    }
    // The game itself goes on: the transport stays and hosted_ remains true, it just takes no more
    // joiners. Afterwards publish_mission() and advertise_progress() return false, as there is no
    // announcer.
    if (transport) {
        transport->set_accepting(false);
    }
    if (announcer_) {
        announcer_->stop();
        announcer_.reset();
    }
}

// True means only that the attempt has begun. `expected` is the session id the joiner picked from
// the list, or 0 when any game at the address will do. On failure no member changes.
bool LanSession::start_join(const LanAddress& host, const std::string& player_name,
                            std::uint64_t expected) {
    LanTransportConfig own;
    own.version = kLanProtocolVersion;
    own.build = config.build;
    own.name = cut_name(player_name);
    std::vector<unsigned char> report;
    if (config.mod_report) {
        report = config.mod_report();
    }
    // The password digest depends on the host's challenge, which is not known yet, so the join
    // data is built by a callback. The mod report is fetched once, above, and reused for every
    // challenge.
    own.join_data_for = [password = config.game_password,
                         report = std::move(report)](const LanChallenge& challenge) {
        return join_data_with_password(password, challenge, report);
    };
    own.clock = config.clock;
    own.socket_factory = config.socket_factory;
    auto lan = std::make_unique<LanTransport>(std::move(own));
    if (!lan->join(host)) {
        return false;
    }
    transport = std::move(lan);
    hosted_ = false;
    joined_session_ = expected;
    return true;
}

// Works only while browsing, because the address comes from the browser's list. An unknown or
// incompatible game fails here, before any socket is opened.
bool LanSession::join(std::uint64_t session_id, const std::string& player_name) {
    if (transport || !browser_) {
        return false;
    }
    const LanListedGame* entry = nullptr;
    for (const auto& game : browser_->games()) {
        if (game.info.session_id == session_id) {
            entry = &game;
        }
    }
    if (entry == nullptr || entry->incompatible) {
        return false;
    }
    const LanAddress address = entry->address;
    return start_join(address, player_name, session_id);
}

bool LanSession::join_at(const LanAddress& host, const std::string& player_name) {
    if (transport) {
        return false;
    }
    return start_join(host, player_name, 0);
}

// Carries neither the game password nor the mod report, since this wire has no join data. Success
// again means only that joining has begun.
bool LanSession::join_original(const LanAddress& first, const LanAddress& second) {
    if (transport) {
        return false;
    }
    auto wire = std::make_unique<OriginalLanTransport>(
        original_config(config, kOriginalJoinSlots, 0, local_address));
    if (!wire->join(first, second, 0)) {
        return false;
    }
    transport = std::move(wire);
    hosted_ = false;
    joined_session_ = 0;
    return true;
}

int LanSession::join_status() const {
    if (!transport || hosted_) {
        return 0;
    }
    switch (static_cast<LanTransportState>(transport->state())) {
        case LanTransportState::joining:
            return 1;
        case LanTransportState::joined:
            // A machine may by now host another game than the one listed: if 7 was expected and
            // the transport reports 9, the status is 4 although the transport has joined. An
            // expected id of 0 accepts any session.
            return joined_session_ == 0 || transport->session_id() == joined_session_ ? 2 : 4;
        case LanTransportState::failed:
            // A timeout is no answer from the host, so it counts as failed (4); every other reason
            // counts as refused (3).
            return transport->refusal_reason() ==
                           static_cast<std::uint8_t>(LanJoinRefusal::timed_out)
                       ? 4
                       : 3;
        case LanTransportState::ended:
            return 4;
        default:
            return 0;
    }
}

// Compares the id strictly; unlike join_status(), it gives 0 no special meaning.
bool LanSession::is_joined_to(std::uint64_t session_id) const {
    return transport && !hosted_ &&
           transport->state() == static_cast<std::uint32_t>(LanTransportState::joined) &&
           transport->session_id() == session_id;
}

void LanSession::leave() {
    // Does nothing for a host, whose game ends through close().
    if (!transport || hosted_) {
        return;
    }
    transport->close();
    transport.reset();
    joined_session_ = 0;
}

void LanSession::close() {
    // The announcer stops before the transport closes, so the game is no longer advertised once
    // its socket goes. Calling this with nothing open is harmless, and hosting or joining is
    // possible again afterwards.
    if (announcer_) {
        announcer_->stop();
    }
    if (transport) {
        transport->close();
    }
    announcer_.reset();
    transport.reset();
    joined_session_ = 0;
    hosted_ = false;
}

void LanSession::poll() {
    poll_discovery();
    if (transport) {
        // Empty handlers: this keeps the transport running but passes nothing it receives to the
        // session. Code that polls the transport with its own handlers can call poll_discovery()
        // alone to keep listings going.
        transport->poll(LanTransportHandlers{});
    }
}

void LanSession::poll_discovery() {
    if (announcer_) {
        announcer_->poll();
    }
    if (browser_) {
        browser_->poll();
    }
}

std::optional<HeldMessage> LanSession::take_held_message(std::uint8_t message_class,
                                                         std::uint8_t type, std::size_t length) {
    // The cast gives null both without a transport and with the port's own one, so only the
    // console wire can return a held message.
    auto* wire = dynamic_cast<OriginalLanTransport*>(transport.get());
    if (wire == nullptr) {
        return std::nullopt;
    }
    return wire->take_held_message(message_class, type, length);
}

}  // namespace tovik::lan
