// The GUI host's PORT-ONLY LAN slots of the front-end session.

#include "frontend_session.h"

#include <cstdio>

namespace tovik {

bool FrontendSession::lan_session_present() { return services_.lan_hosting && services_.lan_hosting(); }

bool FrontendSession::lan_session_busy() { return services_.lan_retained && services_.lan_retained(); }

bool FrontendSession::lan_host(const LanHostRequest& request) {
    if (!services_.lan_host) raise_not_hosted(0x002a1044, "the PORT-ONLY LAN host without a LAN session");
    const bool hosted = services_.lan_host(request);
    char note[160];
    std::snprintf(note, sizeof note, "PORT-ONLY LAN host '%s' mission %d agents %d filter %d: %s", request.name.c_str(),
                  request.mission, request.agents, static_cast<int>(request.filter), hosted ? "created" : "failed");
    note_once(note);
    return hosted;
}

void FrontendSession::lan_browse(std::int32_t on) {
    if (!services_.lan_browse) return;
    services_.lan_browse(on != 0);
    note_once(on != 0 ? "PORT-ONLY LAN browse started" : "PORT-ONLY LAN browse stopped");
}

std::vector<gui::GuiHost::LanGame> FrontendSession::lan_games() {
    return services_.lan_games ? services_.lan_games() : std::vector<LanGame>{};
}

bool FrontendSession::lan_join(std::uint64_t game) {
    if (!services_.lan_join) raise_not_hosted(0x0033eafc, "the PORT-ONLY LAN join without a LAN session");
    const bool sent = services_.lan_join(game);
    char note[96];
    std::snprintf(note, sizeof note, "PORT-ONLY LAN join %016llx: %s", static_cast<unsigned long long>(game),
                  sent ? "JOIN_REQ sent" : "not sent");
    note_once(note);
    return sent;
}

gui::GuiHost::LanJoin FrontendSession::lan_join_state() {
    return services_.lan_join_state ? services_.lan_join_state() : LanJoin::None;
}

void FrontendSession::lan_join_cancel() {
    if (services_.lan_close_join) services_.lan_close_join();
}

std::optional<std::string> FrontendSession::lan_refusal_text() {
    return services_.lan_refusal ? services_.lan_refusal() : std::nullopt;
}

void FrontendSession::lan_poll() {
    if (services_.lan_poll) services_.lan_poll();
}

std::uint64_t FrontendSession::lan_clock() {
    return services_.lan_clock ? static_cast<std::uint64_t>(services_.lan_clock()) : clock_ms_;
}

}  // namespace tovik
