#pragma once
// How the front end fills the configurations of its LAN sessions: the build
// fingerprint both sides must share, the host's mod policy with the joiner
// admission (one gate for every session the front end makes), and the test
// options that move the sockets onto a loopback network or a fixed address,
// shift the LAN clock or impair the game socket.

#include "frontend_app.h"
#include "lan_impaired_socket.h"
#include "lan_loopback_network.h"
#include "lan_mod_gate.h"
#include "lan_session.h"
#include "port_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace tovik {

// The fingerprint of this build on the supported disc: its image and boot
// executable digests with the wire's two version numbers.
std::uint32_t frontend_lan_build();

class FrontendLanSetup {
public:
    // notice shows the mod gate's refusals on screen (its admissions only
    // reach out); out takes the set-up's lines; steady is the clock
    // --lan-clock-offset shifts (none: the steady clock).
    FrontendLanSetup(const FrontendOptions& options, std::shared_ptr<PortSettingsStore> settings,
                     std::function<void(const std::string&)> notice, std::ostream& out,
                     lan::LanClock steady = {});
    // Prints the impairment totals when a socket was ever impaired.
    ~FrontendLanSetup();
    FrontendLanSetup(const FrontendLanSetup&) = delete;
    FrontendLanSetup& operator=(const FrontendLanSetup&) = delete;

    // The first call makes the shared gate from --lan-mod-policy or the
    // lan_mod_policy setting; every call points the configuration's mod
    // report and joiner admission at it.
    // --lan-play, else the lan_play setting; prints where LAN Play came from.
    bool lan_play_on();

    void lan_mod_config(lan::LanSessionConfig& config);

    // The front end's own LAN session's configuration, test options applied.
    lan::LanSessionConfig lan_config();
    // The online game's in-level connection: the lobby host picks its ports
    // and nothing is announced on the LAN.
    lan::LanSessionConfig online_lan_config();
    // The session of a configuration, announced on out.
    std::unique_ptr<lan::LanSession> lan_session(lan::LanSessionConfig config);
    // The --lan-loopback-peer session, hosting its mission on 127.0.0.2 of the
    // loopback network.
    std::unique_ptr<lan::LanSession> loopback_peer(const lan::LanSessionConfig& config, std::uint32_t mission);

    const std::shared_ptr<lan::LanModGate>& mod_gate() const { return mod_gate_; }
    const std::shared_ptr<lan::LanLoopbackNetwork>& loopback() const { return loopback_; }
    const std::shared_ptr<lan::LanImpairmentStats>& impairment_stats() const { return impairment_stats_; }

private:
    lan::LanSessionConfig defaults();
    void impair_game_socket(lan::LanSessionConfig& config, const std::string& line_head);
    // The ports and session id a run asked for (--lan-game-port,
    // --lan-discovery-port, --lan-session).
    void own_ports_and_session(lan::LanSessionConfig& config);

    const FrontendOptions& options_;
    std::shared_ptr<PortSettingsStore> settings_;
    std::function<void(const std::string&)> notice_;
    std::ostream& out_;
    lan::LanClock steady_;
    lan::LanClock loopback_clock_;
    std::shared_ptr<lan::LanModGate> mod_gate_;
    std::shared_ptr<lan::LanLoopbackNetwork> loopback_;
    std::shared_ptr<lan::LanImpairmentStats> impairment_stats_;
};

}  // namespace tovik
