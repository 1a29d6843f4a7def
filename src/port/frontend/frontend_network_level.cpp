#include "frontend_network_level.h"

#include "lan_net_library.h"
#include "net_addresses.h"
#include "online_lobby_host.h"
#include "lan_net_engine_objects.h"
#include "lan_net_level_network.h"
#include "lan_net_session.h"

#include <algorithm>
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
    if (!core || core->level_network().level_network_ready) throw std::logic_error("Front end can retain only a torn-down network level");
    if (left_game_session)
        throw std::logic_error("Front end cannot retain a network level after exiting its game session");
    retained = true;
    out_ << "Front end: retained the connected game transport for the next network mission\n";
}

void NetworkLevel::resume_retained(std::uint8_t host_role) {
    if (!core || !retained) throw std::logic_error("Front end has no retained network level to resume");
    core->session().resume_retained_level(host_role);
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
    // A hosted game's listing says how many play and whether the game is
    // under way (the play flag 00572400 or the start's countdown, 005723f8),
    // when the host takes no joiner: a browser shows it closed.
    core->session().bind_lobby_update([session, level = core.get()] {
        if (session->is_hosting()) {
            const auto players = static_cast<std::uint8_t>(
                std::min<std::size_t>(session->transport->connected_peers().size() + 1, 4));
            const bool under_way = level->memory.read(0x00572400, 1) != 0 || level->memory.read(0x005723F8, 1) != 0;
            session->advertise_progress(players, under_way);
        }
        session->poll_discovery();
    });
    bind_level_lobby_services();
    if (session->transport->is_console_wire())
        out_ << "Front end: 00494198 = " << load.level_index << " (the level index a host's 00429d30 "
             << "sends each joiner in its NetLevelInfoMsg, 00440450)\n";
}

void NetworkLevel::bind_level_lobby_services() {
    // The lobby's state the console's lobby poll reads: only an online game
    // whose lobby connection closed has one (10, the lobby lost); a LAN game
    // answers none, as a lobby that is still there.
    core->session().bind_lobby_query([lobby = lobby]() -> std::optional<std::uint32_t> {
        if (lobby == nullptr) return std::nullopt;
        const std::optional<std::int32_t> code = lobby->lobby_lost_code();
        if (!code) return std::nullopt;
        return static_cast<std::uint32_t>(*code);
    });
    // A joiner learns from the host's level information whether both run
    // the same level. The console sends it to the GUI's canvas as message
    // 0x1e, which a level's in-game canvas ignores (the front end's screens,
    // which act on it, are down while the level runs): the front end notes
    // it and the level goes on.
    core->engine_objects().level_info_gui = [&out = out_](std::uint32_t same_level, std::uint32_t text) {
        out << "Front end: 00440370 cNetLevelInfoMsg_NetReceive in the network level: "
            << (same_level != 0 ? "the host runs this level" : "the host runs another level")
            << " (GuiWidget_SendMessage(canvas, 0x1e, " << same_level << ", 0x" << std::hex << text << std::dec
            << "), which the in-game canvas ignores)\n";
    };
}

void NetworkLevel::lobby_destroy(std::int32_t value, const std::function<void(std::int32_t)>& online_leave) {
    const bool session = core && core->memory.read(net::kLobbySessionWord, 4) != 0 &&
                         core->memory.read(net::kLobbyNoticeByte, 1) != 0;
    out_ << "Front end: 002ca640(app, " << value << ") cGameFrontEnd_LobbyDestroy in the network level: "
         << (session ? "the lobby session is reset" : "no lobby session (004294c0 is 0)") << "\n";
    if (!session) return;
    if (lobby) {
        if (online_leave) online_leave(value);
        print_lobby_lines();
    }
    core->engine_objects().set_lobby_session_flag(0);
}

std::vector<std::string> NetworkLevel::send_lobby_reports() {
    if (!lobby || lobby->current_world() == 0) return {};
    lobby->send_reports();
    print_lobby_lines();
    return lobby->take_connection_notices();
}

std::optional<std::string> NetworkLevel::player_platform_badge(const std::string& name) const {
    if (!lobby || lobby->current_world() == 0) return std::nullopt;
    return lobby->player_platform_tag(name);
}

void NetworkLevel::tick_retained() {
    // One front-end frame at 60 frames a second.
    if (core && retained) core->session().tick_retained_frontend(1000.0 / 60.0);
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
