#include "frontend_network_level.h"

#include "lan_net_library.h"
#include "online_lobby_host.h"

#include <stdexcept>
#include <string>

namespace tovik {

lan::LanSession* NetworkLevel::level_session() const {
    if (online_lan && online_lan->transport) return online_lan;
    return lan;
}

void NetworkLevel::print_lobby_lines() {
    if (!lobby) return;
    for (const std::string& line : lobby->take_log_lines()) out_ << "Front end: " << line << "\n";
}

void NetworkLevel::retain() {
    if (!core || core->level_network_ready) throw std::logic_error("Front end can retain only a torn-down network level");
    if (left_game_session)
        throw std::logic_error("Front end cannot retain a network level after exiting its game session");
    retained = true;
    out_ << "Front end: retained the connected game transport for the next network mission\n";
}

void NetworkLevel::resume_retained(std::uint8_t host_role) {
    if (!core || !retained) throw std::logic_error("Front end has no retained network level to resume");
    core->resume_retained_level(host_role);
    out_ << "Front end: reusing the retained network core and connected game transport\n";
}

void NetworkLevel::begin_level_load(const NetworkLevelLoad& load) {
    lan::LanSession* session = level_session();
    const bool host = session != nullptr && session->is_hosting();
    out_ << "Front end: level load (state 0xe) of " << load.level << " in a network game (005721c8 = 1, host role "
         << "005721c0 = " << (host ? 1 : 0) << ") after " << load.frames << " frames\n";
    if (session == nullptr || !session->transport)
        throw std::runtime_error(
            "Level load 001693f0 (state 0xe) in a network game without a LAN session: Online play (the HNE "
            "connect 0042ab00) is not ported");
    const std::uint8_t host_role = host ? 1 : 0;
    if (retained) {
        if (!core) throw std::logic_error("Network level reload lost its retained core");
        resume_retained(host_role);
        left_game_session = false;
        retained = false;
    } else {
        if (core) throw std::logic_error("Network level load found an unreleased network core");
        // The core reads the clock of the session that carries the level.
        core = std::make_unique<lan::LanNetCore>(*session->transport, session->config.clock, host,
                                                 lan::lan_net_library());
        lan::LanGameTransport& transport = *session->transport;
        if (transport.is_console_wire())
            out_ << "Front end: the in-level wire is the original one (rt_udp + rt_p2p, OriginalLanTransport), "
                    "client index "
                 << transport.local_index() << "\n";
        if (host) core->memory.write(0x00494180, 4, load.agents);
    }
    core->memory.write(0x00494198, 4, static_cast<std::uint32_t>(load.level_index));
    // The level's lobby update polls the game's session as a retained game
    // is polled: its discovery only, the transport being the core's.
    core->bind_lobby_update([session] { session->poll_discovery(); });
    if (session->transport->is_console_wire())
        out_ << "Front end: 00494198 = " << load.level_index << " (the level index a host's 00429d30 "
             << "sends each joiner in its NetLevelInfoMsg, 00440450)\n";
}

void NetworkLevel::tick_retained() {
    // One front-end frame at 60 frames a second.
    if (core && retained) core->tick_retained_frontend(1000.0 / 60.0);
}

void NetworkLevel::release() {
    if (!core) {
        retained = false;
        return;
    }
    lan::LanSession* session = level_session();
    core.reset();
    if (lobby && lobby->current_world() != 0) {
        lobby->leave_game();
        print_lobby_lines();
    } else if (session) {
        if (session->is_hosting())
            session->close();
        else
            session->leave();
    }
    left_game_session = false;
    retained = false;
    out_ << "Front end: network level released (core before session transport)\n";
}

void NetworkLevel::leave_game_session(std::span<const std::uint8_t> statistics, bool completed) {
    if (left_game_session || !core) return;
    level_statistics = statistics;
    try {
        if (lobby && lobby->current_world() != 0) {
            lobby->level_ended(completed);
        } else if (lan::LanSession* session = level_session()) {
            session->stop_advertising();
        }
    } catch (...) {
        level_statistics = {};
        throw;
    }
    level_statistics = {};
    left_game_session = true;
    print_lobby_lines();
}

}  // namespace tovik
