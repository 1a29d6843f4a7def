/*
 * Connects the front end's LAN service callbacks to a LanSession and turns session data into what
 * the lobby shows. bind_lan_services installs the closures; lan_game_list copies discovered games
 * into GUI records, and lan_lobby_entries turns such records into labelled rows. The closures
 * share the session, the network level and the log stream by reference. They look at
 * network.retained on each call, because a retained level already owns a live connection: hosting,
 * joining and polling then reuse it instead of starting afresh.
 */
#include "frontend_lan_services.h"

#include "lan_game_transport.h"
#include "lan_mod_gate.h"
#include "lan_mods_summary.h"

#include <cstdio>
#include <stdexcept>

namespace tovik {

namespace {

// For this reason the text comes from the host, so lan_join_refusal handles it apart from the
// reasons with fixed sentences.
constexpr std::uint8_t kRefusedByPolicy = 5;

// Sixteen digits and the terminator fill the buffer exactly. Leading zeros are kept, so 0x2a reads
// 000000000000002a.
std::string session_text(std::uint64_t session) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(session));
    return text;
}

// Eight hex digits are the most a 32-bit value needs; unlike session_text this adds no leading
// zeros.
std::string hex_build(std::uint32_t build) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", build);
    return text;
}

// A game whose state byte has this value is shown as full even when places are free.
constexpr std::uint8_t kGameStarted = 2;

}  // namespace

// The range check must match the table's nine entries. Missions do not map one to one onto level
// numbers: mission 3 is level 4 and mission 8 is level 16.
std::optional<std::int32_t> lan_mission_level_index(std::int32_t mission) {
    static constexpr std::uint8_t kMissionLevels[] = {0, 1, 2, 4, 5, 8, 12, 13, 16};
    if (mission < 0 || mission > 8) return std::nullopt;
    return kMissionLevels[mission];
}

// Goes from mission to level index to code, so mission 3 gives index 4 and BELARUS1. The order of
// the codes is the level numbering and must not change.
std::optional<std::string> lan_mission_level(std::int32_t mission) {
    static constexpr const char* kLevelCodes[] = {"TORONTO1", "TORONTO2", "TORONTO3", "ITALY",    "BELARUS1",
                                                  "BELARUS2", "KYRGSTAN", "YEMEN1",   "YEMEN2",   "MINSK",
                                                  "CHECHNYA", "LORELEI",  "TOKYO",    "MYANMAR",  "ZURICH",
                                                  "MNTNEGR1", "UKRAINE",  "TRAINING"};
    const std::optional<std::int32_t> level = lan_mission_level_index(mission);
    if (!level) return std::nullopt;
    return kLevelCodes[*level];
}

// Makes one row per game in the order given. Games that cannot be joined stay in the list with
// their flag cleared, so the player still sees them.
std::vector<LanLobbyEntry> lan_lobby_entries(
    const std::vector<gui::GuiHost::LanGame>& games,
    const std::function<std::optional<std::string>(const std::string&)>& lookup) {
    std::vector<LanLobbyEntry> entries;
    for (const gui::GuiHost::LanGame& game : games) {
        const std::optional<std::string> level = lan_mission_level(game.mission);
        const bool valid = level && game.capacity >= 2 && game.capacity <= 4 && game.agents >= 1;
        // A started game at 2/4 is full here, and so is a waiting one at 4/4.
        const bool full = game.advertised[1] == kGameStarted || game.agents >= game.capacity;
        const bool incompatible = game.advertised[2] != 0;
        std::string text = game.name + " - ";
        if (valid) {
            const std::optional<std::string> shown = lookup ? lookup(*level) : std::nullopt;
            text += shown ? *shown : *level;
        } else {
            text += "unknown mission";
        }
        text += " (" + std::to_string(game.agents) + "/" + std::to_string(game.capacity) + ")";
        // Incompatible is tested first, so a game that is both shows only that label; either one
        // blocks joining.
        if (incompatible)
            text += " [incompatible]";
        else if (full)
            text += " [full]";
        entries.push_back({game.id, std::move(text), valid && !full && !incompatible});
    }
    return entries;
}

// The names shift between the two records: the session's players becomes agents, and its agents
// becomes capacity.
std::vector<gui::GuiHost::LanGame> lan_game_list(const lan::LanSession& session) {
    std::vector<gui::GuiHost::LanGame> games;
    for (const lan::LanListedGame& listed : session.listed_games()) {
        gui::GuiHost::LanGame game;
        game.id = listed.info.session_id;
        game.name = listed.info.name;
        game.mission = listed.info.mission;
        game.agents = listed.info.players;
        game.capacity = listed.info.agents;
        // The order is a contract with lan_lobby_entries, which reads the state at index 1 and the
        // incompatible flag at index 2.
        game.advertised = {listed.info.filter, listed.info.state, static_cast<std::uint8_t>(listed.incompatible)};
        games.push_back(std::move(game));
    }
    return games;
}

// Writes a log line and returns the sentence for the player. Without a transport, or for a reason
// not handled here, it returns nothing and logs nothing, leaving the caller to choose a message.
std::optional<std::string> lan_join_refusal(const lan::LanSession& session, std::ostream& out) {
    if (!session.transport) return std::nullopt;
    const std::uint8_t reason = session.transport->refusal_reason();
    // The game's own refusal text names no reason; the player reads the
    // host's.
    switch (static_cast<lan::LanJoinRefusal>(reason)) {
        case lan::LanJoinRefusal::full:
            out << "Front end: LAN join refused by the host: the game is full\n";
            return "The game is full: every agent's place is taken.";
        case lan::LanJoinRefusal::not_accepting:
            out << "Front end: LAN join refused by the host: JOIN_NAK InProgress (its 0042b5d0: the game started or "
                   "is counting down, or is full)\n";
            return "The game is under way: it takes no more agents.";
        case lan::LanJoinRefusal::version_mismatch:
            out << "Front end: LAN join refused by the host: another version or build of the game\n";
            return "The host plays another version of the game.";
        case lan::LanJoinRefusal::timed_out:
            out << "Front end: LAN join: the host did not answer\n";
            return "The host did not answer.";
        default:
            break;
    }
    if (reason != kRefusedByPolicy) return std::nullopt;
    // The text is the host's: nothing it sends may move the cursor or end a line.
    std::string text = session.transport->refusal_text();
    for (char& c : text) {
        // Plain char may be signed, so the conversion comes first; otherwise a byte such as 0xE9
        // could compare as negative. Bytes above 126 become spaces one by one, so a two-byte UTF-8
        // letter leaves two spaces.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126) c = ' ';
    }
    out << "Front end: LAN join refused by the host (port-only, 132md5): " << text << "\n";
    return "Refused by the host: " + text;
}

// The session, network level and stream must outlive the installed closures, which hold references
// to them. The links record itself may go away, since its name function, flag and pointers are
// copied.
void bind_lan_services(FrontendServices& services, const FrontendLanLinks& links) {
    if (!links.lan || !links.network || !links.out)
        throw std::logic_error("the LAN services need a LAN session, a network level and an output");
    lan::LanSession& lan = *links.lan;
    const NetworkLevel& network = *links.network;
    std::ostream& out = *links.out;

    services.lan_host = [&lan, &network, &out, loopback = links.loopback](const gui::GuiHost::LanHostRequest& request) {
        // With a retained level that is still hosting, only the mission is announced anew. Calling
        // host here would set up a second game instead of keeping the connected players; the
        // request's name, limit and filter are not used on this path.
        if (network.retained && lan.is_hosting()) {
            const bool published = lan.publish_mission(static_cast<std::uint32_t>(request.mission));
            if (published)
                out << "Front end: retained LAN game session " << session_text(lan.transport->session_id())
                    << " published mission " << request.mission << " without rehosting\n";
            return published;
        }
        const bool hosted = lan.host({request.name, static_cast<std::uint32_t>(request.mission),
                                      static_cast<std::uint32_t>(request.agents), request.filter});
        if (hosted)
            out << "Front end: LAN game hosted (port-only, 132ln3" << (loopback ? ", loopback network" : "")
                << "): session " << session_text(lan.transport->session_id()) << ", game port "
                << lan.transport->local_port() << ", build hash " << hex_build(lan.config.build) << "\n";
        return hosted;
    };
    services.lan_hosting = [&lan] { return lan.is_hosting(); };
    services.lan_retained = [&network] { return network.retained; };
    services.lan_browse = [&lan, &out](bool on) {
        const bool done = lan.browse(on);
        out << "Front end: LAN browse (port-only, 132ln4) " << (!on ? "stopped" : done ? "started" : "failed to start")
            << "\n";
        // The outcome is logged before the throw, so a failed start still leaves its line.
        // Stopping does not throw here, whatever browse returns.
        if (on && !done) throw std::runtime_error("LAN discovery could not bind its UDP socket.");
    };
    services.lan_games = [&lan] { return lan_game_list(lan); };
    services.lan_join = [&lan, &network, &out, name_of = links.agent_name](std::uint64_t session) {
        std::string name = name_of ? name_of() : std::string();
        // Cuts the name at its first zero byte. Without one, find returns npos and substr keeps
        // the whole name.
        name = name.substr(0, name.find('\0'));
        const bool retained = network.retained;
        // A retained connection can serve only the session it is already joined to. For another
        // session the result is false, and no new request is sent.
        const bool result = retained ? lan.is_joined_to(session) : lan.join(session, name);
        out << "Front end: LAN join (port-only, 132ln4) of session " << session_text(session) << ": "
            << (!result ? "not sent" : retained ? "retained connection reused" : "JOIN_REQ sent") << " (132md5: with "
            << lan::describe_mod_report(mods::lan_mods_summary()) << ")\n";
        return result;
    };
    services.lan_join_state = [&lan] {
        const int status = lan.join_status();
        // The range check keeps an unexpected status from becoming an enum value without a name.
        // It becomes None, which the lobby treats as still waiting.
        return status >= 0 && status <= 4 ? static_cast<gui::GuiHost::LanJoin>(status) : gui::GuiHost::LanJoin::None;
    };
    services.lan_close_join = [&lan, &out] {
        out << "Front end: LAN join (port-only, 132ln4) closed\n";
        lan.leave();
    };
    services.lan_refusal = [&lan, &out] { return lan_join_refusal(lan, out); };
    // The online session is looked up on each call; a session given through the links takes
    // precedence over the network level's.
    services.lan_poll = [&lan, &network, given_online = links.online_lan, peer = links.peer_lan] {
        // The online game's session may come later, with the lobby built
        // when online play is chosen.
        const lan::LanSession* online = given_online ? given_online : network.online_lan;
        // A kept transport belongs to the core: only a session that does not
        // hold it is polled whole.
        const bool online_holds = online && online != &lan && online->transport;
        // While a level is retained, this session gets discovery only, unless a separate online
        // session has the transport. In that case the core is not using this session's transport,
        // and it can be polled in full.
        if (!network.retained || online_holds)
            lan.poll();
        else
            lan.poll_discovery();
        if (peer) peer->poll();
    };
    services.lan_clock = [&lan] { return static_cast<std::int64_t>(lan.config.clock()); };
}

}  // namespace tovik
