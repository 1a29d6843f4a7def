/*
 * Builds LAN session configurations in layers: a base with the build fingerprint and mod
 * admission, then ports, sockets and clock from the options, and last the impairment wrapper
 * around whichever game socket factory was chosen. The mod gate, the loopback network and the
 * impairment counters are each made on first need and then shared by later configurations from the
 * same set-up. lan_config applies the full set of test options, while online_lan_config takes just
 * the address and the impairment. The finished configuration goes to lan_session, and
 * loopback_peer derives a second session from it once the loopback network exists. Option values
 * that cannot be used end in a runtime_error.
 */
#include "frontend_lan_config.h"

#include "disc_identity.h"
#include "lan_mods_summary.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

constexpr std::uint32_t kLoopbackSelf = 0x7F000001u;  // 127.0.0.1
constexpr std::uint32_t kLoopbackPeer = 0x7F000002u;  // 127.0.0.2

// Whole milliseconds since the network was made, so the loopback runs start
// near zero whatever the machine's uptime.
lan::LanClock milliseconds_since_now() {
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
}

// Both sockets on the one address; the browser asks addresses directly
// instead of broadcasting, and leaves the discovery port to the announcer.
void bind_lan_sockets(lan::LanSessionConfig& config, std::uint32_t address) {
    config.socket_factory = config.discovery.socket_factory = lan::lan_udp_socket_factory(address);
    config.discovery.broadcast_probes = false;
    config.discovery.listen_on_discovery_port = false;
}

// The parser reports failure by an empty result and a message; the message becomes the exception's
// text.
lan::LanImpairment parsed_impairment(const std::string& text) {
    std::string error;
    std::optional<lan::LanImpairment> impairment = lan::parse_lan_impairment(text, &error);
    if (!impairment) throw std::runtime_error(error);
    return *impairment;
}

}  // namespace

std::uint32_t frontend_lan_build() {
    const DiscIdentity disc = supported_disc_identity();
    return lan::build_fingerprint(disc.image_digest, disc.executable_digest, 1, 3);
}

// The options and the output stream are held by reference and must outlive this object, whose
// destructor may still write to the stream. An empty clock is replaced here, so steady_ can be
// called without a check.
FrontendLanSetup::FrontendLanSetup(const FrontendOptions& options, std::shared_ptr<PortSettingsStore> settings,
                                   std::function<void(const std::string&)> notice, std::ostream& out,
                                   lan::LanClock steady)
    : options_(options),
      settings_(std::move(settings)),
      notice_(std::move(notice)),
      out_(out),
      steady_(steady ? std::move(steady) : lan::lan_steady_clock()) {}

FrontendLanSetup::~FrontendLanSetup() {
    // The counters exist once impair_game_socket has run, so a run without impairment prints
    // nothing. They add up over every socket impaired through this set-up.
    if (!impairment_stats_) return;
    const lan::LanImpairmentStats& s = *impairment_stats_;
    out_ << "Front end: LAN impairment totals (PORT-ONLY, 133lt3): sent " << s.sent << ", dropped " << s.dropped
         << ", duplicated " << s.duplicated << ", delayed " << s.delayed << ", forwarded " << s.forwarded << "\n";
}

// The option wins over the setting, which is consulted only when the option is off. The line is
// printed on each call that returns true.
bool FrontendLanSetup::lan_play_on() {
    const bool from_option = options_.lan_play;
    if (!from_option && !settings_->settings().lan_play()) return false;
    out_ << "Front end: LAN Play (port-only, 132ln1) shown on the online / offline select"
         << (from_option ? " (--lan-play)" : " (lan_play=1)") << "\n";
    return true;
}

void FrontendLanSetup::lan_mod_config(lan::LanSessionConfig& config) {
    // The policy is settled on the first call; a later change of the setting does not reach the
    // gate. Text that does not parse throws before the gate is stored, so the next call parses it
    // afresh.
    if (!mod_gate_) {
        const bool from_option = options_.lan_mod_policy.has_value();
        const std::string text = from_option ? *options_.lan_mod_policy : settings_->settings().lan_mod_policy();
        const std::optional<lan::LanModPolicy> policy = lan::parse_lan_mod_policy(text);
        if (!policy)
            throw std::runtime_error("LAN mod policy: gameplay, any, cosmetic, none or equal, not " + text);
        // The sink writes through this set-up, so whoever owns it destroys
        // the sessions holding the gate's admission first.
        // One write a line: the admission may run on the load pump's thread
        // while the game thread writes its own lines.
        // An admission is the log's business alone: who joined is for the
        // game's own screens to show, and a line of addresses,
        // fingerprints and policy names over them says nothing to a player.
        // A refusal is shown, since nothing else tells the host why a player
        // who tried never arrived.
        auto log = [this](const std::string& line, lan::LanModVerdict verdict) {
            out_ << ("Front end: " + line + " (port-only, 132md5)\n");
            if (notice_ && verdict == lan::LanModVerdict::refused) notice_(line);
        };
        mod_gate_ = std::make_shared<lan::LanModGate>(*policy, [] { return mods::lan_mods_summary(); }, log);
        out_ << "Front end: LAN mod policy (port-only, 132md5) " << lan::lan_mod_policy_name(*policy)
             << (from_option ? " (--lan-mod-policy)" : " (lan_mod_policy)") << "\n";
    }
    // The summary is taken when the session asks for its report, not when the configuration is
    // built, so it reflects the mods at that moment.
    config.mod_report = [] { return lan::lan_mod_join_data(mods::lan_mods_summary()); };
    // The callback holds its own reference to the gate, so sessions made from different
    // configurations ask the same one and keep it alive.
    config.admission = [gate = mod_gate_](const lan::LanAddress& address, const std::string& name,
                                          std::span<const unsigned char> report) {
        return gate->admit(address, name, report);
    };
}

lan::LanSessionConfig FrontendLanSetup::defaults() {
    lan::LanSessionConfig config;
    config.build = frontend_lan_build();
    lan_mod_config(config);
    return config;
}

// Needs lan_impair to be set, and must run after the socket factory is chosen, because it wraps
// the one it finds; a factory set afterwards would replace the wrapper. With none set it wraps a
// plain UDP factory for address 0. The discovery factory is left as it is, so browsing and
// announcing are not impaired.
void FrontendLanSetup::impair_game_socket(lan::LanSessionConfig& config, const std::string& line_head) {
    const lan::LanImpairment impairment = parsed_impairment(*options_.lan_impair);
    if (!impairment_stats_) impairment_stats_ = std::make_shared<lan::LanImpairmentStats>();
    lan::LanSocketFactory inner = config.socket_factory ? config.socket_factory : lan::lan_udp_socket_factory(0);
    config.socket_factory =
        lan::lan_impaired_socket_factory(std::move(inner), impairment, impairment_stats_, lan::lan_steady_clock());
    out_ << line_head << lan::describe_lan_impairment(impairment) << "\n";
}

void FrontendLanSetup::own_ports_and_session(lan::LanSessionConfig& config) {
    if (options_.lan_game_port) config.game_port = *options_.lan_game_port;
    if (options_.lan_discovery_port) config.discovery.discovery_port = *options_.lan_discovery_port;
    // One given port is enough to print both; the other is then shown with the value the
    // configuration already had.
    if (options_.lan_game_port || options_.lan_discovery_port)
        out_ << "Front end: LAN ports (port-only test, --lan-game-port / --lan-discovery-port): game "
             << config.game_port << ", discovery " << config.discovery.discovery_port << "\n";
    if (const std::optional<std::uint64_t> session = options_.lan_session) {
        // Hosting and browsing are pinned to the same id, so a test run finds its own game and
        // passes over others on the network.
        config.session_id_source = [id = *session] { return id; };
        config.discovery.only_session = *session;
        out_ << "Front end: LAN session id fixed (port-only test, --lan-session): a hosted game takes it, the "
                "browser lists no game of another session\n";
    }
}

lan::LanSessionConfig FrontendLanSetup::lan_config() {
    lan::LanSessionConfig config = defaults();
    lan::LanDiscoveryConfig& discovery = config.discovery;
    // The ports come before the address branch below, which copies the discovery port into its
    // probe target.
    own_ports_and_session(config);
    // Loopback takes precedence: when an address is given as well, it is ignored.
    if (options_.lan_loopback) {
        // The network and its clock are made once, so that later configurations and the loopback
        // peer meet on the same network and read the same time.
        if (!loopback_) {
            loopback_clock_ = milliseconds_since_now();
            loopback_ = std::make_shared<lan::LanLoopbackNetwork>(loopback_clock_, 1);
        }
        config.clock = discovery.clock = loopback_clock_;
        config.socket_factory = discovery.socket_factory = loopback_->factory(kLoopbackSelf);
        discovery.beacons = false;
    } else if (options_.lan_address) {
        const std::uint32_t address = *options_.lan_address;
        bind_lan_sockets(config, address);
        discovery.probe_targets.push_back({address, discovery.discovery_port});
        out_ << "Front end: LAN sockets bound to " << lan::format_endpoint({address, 0})
             << " (port-only, 132ln5f, --lan-address): no broadcasts, the browser asks port "
             << discovery.discovery_port << " there\n";
    }
    // The sum is signed so that a negative offset can be checked. With the clock at 5000 ms, an
    // offset of -2000 starts at 3000 and is accepted, while -5000 gives 0 and is refused, since
    // the first reading must be at least 1.
    if (const std::int64_t offset = options_.lan_clock_offset_ms; offset != 0) {
        if (options_.lan_loopback) throw std::runtime_error("--lan-clock-offset needs real UDP (--lan-address)");
        const lan::LanClock base = steady_;
        auto shifted = [base, offset] { return static_cast<std::int64_t>(base()) + offset; };
        const std::int64_t reading = shifted();
        if (reading < 1) throw std::runtime_error("--lan-clock-offset moves the clock below zero");
        config.clock = discovery.clock = [shifted] {
            const std::int64_t now = shifted();
            // Clamped before the cast, because a negative value would wrap to an enormous unsigned
            // time.
            return static_cast<std::uint64_t>(now < 0 ? 0 : now);
        };
        out_ << "Front end: LAN local clock offset " << offset
             << " ms (port-only test, --lan-clock-offset): local clock " << reading << " ms\n";
    }
    // Last, so that it wraps the loopback or bound factory chosen above.
    if (options_.lan_impair)
        impair_game_socket(config, "Front end: LAN game socket impaired (PORT-ONLY test network, 133lt3, --lan-impair): ");
    return config;
}

// own_ports_and_session is not called, so the port and session id options have no effect here;
// neither do the loopback and clock offset options. With an address the sockets are bound to it,
// but no probe target is added.
lan::LanSessionConfig FrontendLanSetup::online_lan_config() {
    lan::LanSessionConfig config = defaults();
    lan::LanDiscoveryConfig& discovery = config.discovery;
    config.game_port = 0;
    discovery.discovery_port = 0;
    discovery.beacons = false;
    if (options_.lan_address) {
        const std::uint32_t address = *options_.lan_address;
        bind_lan_sockets(config, address);
        out_ << "Front end: the online game's LAN socket bound to " << lan::format_endpoint({address, 0})
             << " (port-only, --lan-address)\n";
    }
    if (options_.lan_impair)
        impair_game_socket(config, "Front end: the online game's socket impaired (PORT-ONLY test network, 133lt3): ");
    return config;
}

std::unique_ptr<lan::LanSession> FrontendLanSetup::lan_session(lan::LanSessionConfig config) {
    auto session = std::make_unique<lan::LanSession>(std::move(config));
    out_ << "Front end: LAN session (port-only, 132ln3)"
         << (options_.lan_loopback ? " on the loopback network (--lan-loopback, no beacons)" : "") << "\n";
    return session;
}

// Call this after lan_config has run with the loopback option, which creates the network. The peer
// is a copy of the given configuration, so it shares the clock, the mod admission and any fixed
// session id; that id lets a browser limited to one session still list the peer's game.
std::unique_ptr<lan::LanSession> FrontendLanSetup::loopback_peer(const lan::LanSessionConfig& config,
                                                                 std::uint32_t mission) {
    if (!loopback_) throw std::runtime_error("--lan-loopback-peer needs --lan-loopback");
    lan::LanSessionConfig peer = config;
    // Both factories are replaced, so an impairment wrapper in the copied configuration does not
    // apply to the peer's own socket.
    peer.socket_factory = peer.discovery.socket_factory = loopback_->factory(kLoopbackPeer);
    auto session = std::make_unique<lan::LanSession>(std::move(peer));
    if (!session->host({"LOOPBACK PEER", mission, 4, 0}))
        throw std::runtime_error("--lan-loopback-peer: the peer's LAN game could not be hosted");
    out_ << "Front end: LAN loopback peer (port-only test, 132ln4) hosts mission " << mission << " as LOOPBACK PEER\n";
    return session;
}

}  // namespace tovik
