// Online games: the game cache, creating a game (a hosted LAN game announced
// to the server), joining one by the console game's wire, directly or through
// the server's relay, the host's first level, the in-game reports, the end of
// the level and leaving; and the relay link kept in step with the ticket.

#include "online_lobby_host.h"

#include "lobby_records.h"
#include "relay_datagram.h"

#include <algorithm>

namespace tovik {

using online::signed_at;
using online::text_at;

namespace {

// These three go to post_callback_result as the failure code. The lost code covers joins that
// could not start, had no answer or broke off; the refused code covers an answer that said no,
// from the server or from the host.
constexpr std::uint32_t kCreateFailed = 0x004BFA30;
constexpr std::uint32_t kJoinLost = 0x004BF9B8;
constexpr std::uint32_t kJoinRefused = 0x004BFA18;
constexpr std::uint16_t kCreateAnswer = 34;
constexpr std::uint16_t kJoinAnswer = 36;
// Stands in when a Type 2 join answer gives an endpoint with port 0.
constexpr std::uint16_t kOriginalDefaultPort = 3658;
// Applies to the player report and the host's world report, each with its own time.
constexpr std::int64_t kReportIntervalMs = 15000;

std::uint32_t u32_at(std::span<const unsigned char> record, std::size_t offset) {
    return online::read_u32(record, offset);
}

// Leaves changed_ms out on purpose: record_game compares a candidate that has no time yet, and
// including the time would make each answer look like a change.
bool same_values(const GameCacheEntry& a, const GameCacheEntry& b) {
    return a.world_id == b.world_id && a.players == b.players && a.max_players == b.max_players &&
           a.values == b.values && a.status == b.status;
}

}  // namespace

// Turns a game info answer into a cache entry, one per world. A world number of 0 at offset 60
// means there is no game to record, and 0 is also what cached_game treats as no world.
void OnlineLobbyHost::record_game(std::span<const unsigned char> answer,
                                  const std::string& source) {
    GameCacheEntry candidate;
    candidate.world_id = u32_at(answer, 60);
    if (candidate.world_id == 0) {
        return;
    }
    candidate.players = u32_at(answer, 48);
    candidate.max_players = u32_at(answer, 36);
    // The first two of the six values are the creator at 52 and the mission at 56, the same fields
    // game_info reads; the third repeats the world number at 60.
    const std::size_t offsets[] = {52, 56, 60, 64, 68, 72};
    for (std::size_t i = 0; i < 6; ++i) {
        candidate.values[i] = u32_at(answer, offsets[i]);
    }
    candidate.status = u32_at(answer, 388);
    auto found = std::find_if(game_cache_.begin(), game_cache_.end(), [&](const auto& entry) {
        return entry.world_id == candidate.world_id;
    });
    // An answer with the same values neither moves changed_ms nor queues a change, so
    // take_cache_changes reports real differences and not each answer.
    if (found != game_cache_.end() && same_values(*found, candidate)) {
        return;
    }
    candidate.changed_ms = now_ms();
    if (found != game_cache_.end()) {
        *found = candidate;
    } else {
        game_cache_.push_back(candidate);
    }
    // The queued copy has its time set to 0, as has the copy cached_game returns, which keeps this
    // host's clock values out of what callers get.
    GameCacheEntry change = candidate;
    change.changed_ms = 0;
    cache_changes_.push_back(change);
    push_log_line(
        "online: game cache (" + source + "): world " + std::to_string(candidate.world_id) + ", " +
        std::to_string(candidate.players) + "/" + std::to_string(candidate.max_players) +
        " player(s), mission " + std::to_string(candidate.values[1]) + ", creator " +
        std::to_string(candidate.values[0]) + ", status " + std::to_string(candidate.status));
}

// Asks the server and returns nothing when no answer came or its status is nonzero. A good answer
// also updates the cache through record_game, so a caller that just wants the details may cause a
// cache change.
std::optional<GameInfo> OnlineLobbyHost::game_info(std::uint32_t world) {
    const auto answer = client_.game_info(world);
    if (!answer || signed_at(answer->payload, 24) != 0) {
        push_log_line("online: game info " + std::to_string(world) + ": none");
        return std::nullopt;
    }
    record_game(answer->payload, "join");
    GameInfo info;
    info.max_players = signed_at(answer->payload, 36);
    info.owner = u32_at(answer->payload, 52);
    info.mission = signed_at(answer->payload, 56);
    info.text = text_at(answer->payload, 308, 64);
    info.has_text = !info.text.empty();
    return info;
}

// Reads the cache without asking the server, so an unknown world gives nothing even if the game
// exists.
std::optional<GameCacheEntry> OnlineLobbyHost::cached_game(std::uint32_t world) const {
    if (world == 0) {
        return std::nullopt;
    }
    for (const auto& entry : game_cache_) {
        if (entry.world_id == world) {
            GameCacheEntry copy = entry;
            copy.changed_ms = 0;
            return copy;
        }
    }
    return std::nullopt;
}

std::vector<GameCacheEntry> OnlineLobbyHost::take_cache_changes() {
    poll();
    return std::exchange(cache_changes_, {});
}

// Hosts the LAN game first and announces it to the server second, because the announcement needs a
// running game and its port. A return of 1 means that CreateGame was sent; the outcome comes later
// through on_create_answer and post_callback_result.
std::int32_t OnlineLobbyHost::create_game(std::int32_t mission, std::int32_t agents,
                                          std::uint8_t filter) {
    // One error, 49, covers all refusals: no login, state 6 or 10, no LAN session, a LAN game or
    // join already running, or an earlier request still waiting.
    if (!logged_in() || lobby_state_ == 6 || lobby_state_ == 10 || lan_session == nullptr ||
        lan_session->transport != nullptr || pending_request_ != 0) {
        last_error_ = 49;
        push_log_line("online: create refused (state " + std::to_string(lobby_state_) + ")");
        return 0;
    }
    last_error_ = 0;
    lan::LanHostSettings settings;
    settings.name = client_.account_name();
    settings.mission = static_cast<std::uint32_t>(mission);
    settings.agents = static_cast<std::uint32_t>(agents);
    settings.filter = filter;

    // The online game borrows the session's configured port. The old value is put back after the
    // attempt, whether it succeeded or not, so that a later LAN game uses its own setting.
    const std::uint16_t remembered_port = lan_session->config.game_port;
    lan_session->config.game_port = game_port;
    lan_session->original_wire = server_grants(0x200);
    // The game's own port admits only the joiners the lobby let in with the
    // password, not anyone who reaches it.
    lan_session->config.game_password = game_password;
    bool hosted = lan_session->host(settings);
    // A second try makes sense only if a fixed port was asked for. Port 0 lets the system choose,
    // so a busy port does not prevent the game.
    if (!hosted && game_port != 0) {
        push_log_line("online: game port " + std::to_string(game_port) +
                      " could not be opened (in use?): a system-picked port instead "
                      "(online_game_port)");
        lan_session->config.game_port = 0;
        hosted = lan_session->host(settings);
    }
    lan_session->config.game_port = remembered_port;
    // Set just for the host call above; left on, it would carry over to later games hosted from
    // the same session.
    lan_session->original_wire = false;
    if (!hosted) {
        last_error_ = 50;
        post_callback_result(0, kCreateFailed, "create: the LAN game could not be hosted");
        return 0;
    }
    // Read back from the transport, since after the fallback to port 0 the real number is known
    // only once the socket is open.
    const std::uint16_t local_port = lan_session->transport->local_port();
    const bool original = lan_session->transport->is_console_wire();
    if (server_grants(0x200) && !original) {
        push_log_line("online: the game has a password, so it is hosted on the port's own wire "
                      "on UDP " +
                      std::to_string(local_port) + ": only this port's clients can join");
    }
    if (original) {
        push_log_line(
            "online: the game is hosted on the original wire (rt_udp + rt_p2p, "
            "cap::OriginalWire) on UDP " +
            std::to_string(local_port) + ": VQ3 / DOVIX clients can join");
    }
    // Started before the server has answered, so the mapping has time to finish before
    // send_host_endpoint looks for it. on_create_answer releases it if the game is refused, and
    // leave_game when it ends.
    portmap_start(local_port);
    const std::uint32_t own = client_.account_id();
    // Kept in a member because each world report repeats this text as the game's name.
    game_text_ = online::format_game_name(
        {client_.account_name(), agents, mission, filter, static_cast<std::int32_t>(own)});
    client_.create_game(game_text_);
    // pending_request_ holds the step being waited for: 1 the create answer, 2 the join answer, 3
    // the LAN or original-wire join, 4 the host's first level, and 0 nothing. While it is not 0,
    // create_game and join_game refuse to start.
    pending_request_ = 1;
    create_sent_ms_ = now_ms();
    push_log_line("online: CreateGame sent: mission " + std::to_string(mission) + ", agents " +
                  std::to_string(agents) + ", filter " + std::to_string(filter) +
                  ", LAN game port " + std::to_string(local_port));
    // Uses the layout join_game also fills: the host's account at 236, the world at 240, the
    // filter at 248 and the mission at 249. Here the host is the player, so the own account goes
    // in. send_reports later sends this record as the player report.
    prepare_stats_record(game_record_);
    online::put_u32(game_record_, 236, own);
    online::put_u32(game_record_, 240, current_world_);
    online::put_u32(game_record_, 244, 0);
    game_record_[248] = filter;
    game_record_[249] = static_cast<unsigned char>(mission);
    // The fifth value starts at 0 and is overwritten with the seconds played before each world
    // report.
    report_values_ = {own, static_cast<std::uint32_t>(mission), own, filter, 0, 0};
    agents_limit_ = agents;
    upload_stats("create", game_record_);
    return 1;
}

// Either keeps waiting, by returning with pending_request_ still 1, or settles the request as
// created or failed and posts one callback for it.
void OnlineLobbyHost::on_create_answer() {
    // A lobby gone before its answer (the connection closed, or the player
    // left it) never gives one, nor does one that stays connected and keeps
    // silent past the answer time: the game is dropped as refused, so that
    // the screen waiting for the answer goes on instead of waiting for ever.
    const bool lost = !is_online();
    bool silent = false;
    std::optional<online::LobbyFrame> answer;
    if (!lost) {
        answer = connection().wait_frame(kCreateAnswer, 0);
        if (!answer) {
            // Silence of exactly timeout_ms still waits. With a timeout of 10000, for example, the
            // game is given up from 10001 ms after CreateGame was sent.
            if (now_ms() - create_sent_ms_ <= client_.options().timeout_ms) {
                return;
            }
            silent = true;
        }
    }
    pending_request_ = 0;
    // A missing answer, or one too short to hold the world number at 28, counts as status -1 and
    // so takes the failure path.
    const std::int32_t status =
        answer && answer->payload.size() >= 32 ? signed_at(answer->payload, 24) : -1;
    // The LAN game must still be hosted when the answer arrives; if it was closed in the meantime,
    // a good status is treated as a failure too.
    if (answer && status == 0 && lan_session != nullptr && lan_session->is_hosting()) {
        // Has to come before the calls below, since send_host_endpoint and send_game_password both
        // name the game by this number.
        current_world_ = u32_at(answer->payload, 28);
        send_host_endpoint();
        // CreateGame carries the game text alone, so the password follows in a message of its own
        // once the world number is known.
        if (!game_password.empty()) {
            client_.send_game_password(current_world_, game_password);
        }
        lobby_state_ = 10;
        post_callback_result(1, 0,
                             "game " + std::to_string(current_world_) + " created, LAN game port " +
                                 std::to_string(lan_session->transport->local_port()) +
                                 " sent (HostEndpoint)" +
                                 (game_password.empty() ? "" : ", password-protected (port-only)"));
        return;
    }
    // Undoes what create_game set up ahead of the answer, the hosted LAN game and the port
    // mapping. Otherwise a game the server does not know would stay open and block the next
    // create_game.
    if (lan_session != nullptr) {
        lan_session->close();
    }
    portmap_release();
    post_callback_result(
        0, kCreateFailed,
        lost     ? std::string("the lobby connection closed before CreateGame was answered")
        : silent ? "CreateGame unanswered after " + std::to_string(client_.options().timeout_ms) +
                       " ms: the game is given up"
                 : "CreateGame status " + std::to_string(status));
}

// Tells the server where joiners can reach the hosted game. Without a finished port mapping, the
// external port stays 0 and the address empty, and the local port is what remains to go by.
void OnlineLobbyHost::send_host_endpoint() {
    if (!transport_running()) {
        return;
    }
    const std::uint16_t local_port = lan_session->transport->local_port();
    std::string address;
    std::uint16_t external_port = 0;
    std::string method;
    if (port_mapping_ && port_mapping_->ok) {
        address = port_mapping_->external_address;
        external_port = port_mapping_->external_port;
        method = online::port_map_method_name(port_mapping_->method);
    }
    client_.send_host_endpoint(current_world_, local_port, external_port, address);
    std::string line = "online: HostEndpoint: world " + std::to_string(current_world_) +
                       ", UDP port " + std::to_string(local_port);
    if (external_port != 0) {
        line += ", external " + address + ":" + std::to_string(external_port) + " (" + method + ")";
    }
    push_log_line(line);
}

// Sends the request and returns 1; the LAN connection starts later, in on_join_answer. It refuses
// with error 1 while another request waits or a LAN transport exists.
std::int32_t OnlineLobbyHost::join_game(std::uint32_t world) {
    if (!logged_in() || lan_session == nullptr || lan_session->transport != nullptr ||
        pending_request_ != 0) {
        last_error_ = 1;
        push_log_line("online: join " + std::to_string(world) + " refused");
        return 0;
    }
    last_error_ = 0;
    // Clears the mark of an earlier join, so that a new failure is not taken for a wrong password.
    password_refusal_ = false;
    join_world_ = world;
    prepare_stats_record(game_record_);
    online::put_u32(game_record_, 240, world);
    // The host's account, the mission and the filter come from the listed game's text. If the
    // world is not on the list, or its text does not parse, these fields stay as
    // prepare_stats_record left them and the join goes on.
    for (const auto& entry : game_list_.rows) {
        if (entry.world_id != world) {
            continue;
        }
        if (const auto parsed = online::parse_game_name(entry.game_text)) {
            online::put_u32(game_record_, 236, static_cast<std::uint32_t>(parsed->host_account));
            game_record_[248] = static_cast<unsigned char>(parsed->filter);
            game_record_[249] = static_cast<unsigned char>(parsed->mission);
        }
        break;
    }
    upload_stats("join", game_record_);
    client_.join_game(world, join_password_);
    pending_request_ = 2;
    // The same state open_contacts uses, which is why other methods also look at contacts_open_.
    lobby_state_ = 6;
    push_log_line("online: JoinGame sent: world " + std::to_string(world) +
                  (join_password_.empty() ? "" : " (with a game password, port-only)"));
    return 1;
}

// Picks the way to the host from the server's answer. A Type 2 answer leads to the original wire,
// with the own wire tried first if a password is held. Other answers go to the relay or directly
// to the address, depending on relay_mode_. If a way starts, pending_request_ becomes 3 and
// on_join_progress takes over.
void OnlineLobbyHost::on_join_answer() {
    const auto answer = connection().wait_frame(kJoinAnswer, 0);
    if (!answer) {
        return;
    }
    const auto& payload = answer->payload;
    // An answer shorter than 188 bytes gets status -1 and is refused like any other nonzero
    // status.
    const std::int32_t status = payload.size() >= 188 ? signed_at(payload, 24) : -1;
    if (status != 0) {
        pending_request_ = 0;
        // Status -978 is the server's refusal over the game password; the flag keeps that apart
        // from other refusals.
        password_refusal_ = status == -978;
        post_callback_result(0, kJoinRefused,
                             "JoinGame status " + std::to_string(status) +
                                 (status == -978 ? " (the game password)" : ""));
        return;
    }
    const std::uint32_t kind = u32_at(payload, 32);
    const std::string address_text = text_at(payload, 64, 16);
    const auto port = static_cast<std::uint16_t>(u32_at(payload, 80));
    const auto address = lan::parse_ipv4(address_text);
    // The route and both fallbacks belong to one join. A leftover original_after_ would send
    // on_join_progress to an earlier game's host, and a leftover relay_join_ would block the
    // relay.
    relay_join_ = false;
    join_route_.clear();
    original_after_.reset();

    if (kind == 2) {
        // Reads one address and port pair. Text that is not an IPv4 address becomes address 0,
        // which the checks below treat as missing, and port 0 becomes 3658.
        const auto endpoint = [&](std::size_t text, std::size_t port_at) {
            auto value = static_cast<std::uint16_t>(u32_at(payload, port_at));
            return lan::LanAddress{lan::parse_ipv4(text_at(payload, text, 16)).value_or(0),
                                   value == 0 ? kOriginalDefaultPort : value};
        };
        const lan::LanAddress first = endpoint(40, 56);
        const lan::LanAddress second = endpoint(64, 80);
        const std::string shown = address_text + ":" + std::to_string(second.port);
        // This port hosts a password-protected game on its own wire, as the
        // console's wire carries no password, though a server may announce
        // it here all the same: a joiner holding a password tries the own
        // wire first, and the console's wire when that has no answer.
        if (!join_password_.empty() && lan_session != nullptr && second.address != 0) {
            // Set before join_at, which starts the join with this config. If the attempt cannot
            // start, control falls through to the original wire at once.
            lan_session->config.game_password = join_password_;
            if (lan_session->join_at(second, client_.account_name())) {
                pending_request_ = 3;
                join_route_ = "direct";
                // Remembered for on_join_progress, which switches to these two endpoints when the
                // own wire gives no answer.
                original_after_ = std::pair(second, first);
                push_log_line("online: JoinGame accepted (ConnectInfo Type 2) for a game with a "
                              "password: LAN JOIN_REQ to " +
                              shown +
                              " (direct, as this port hosts such a game on its own wire; the "
                              "original wire if it has no answer)");
                return;
            }
        }
        // One usable endpoint is enough. All paths of the Type 2 branch return, so such a join
        // does not go through the relay, even with the relay forced.
        if (lan_session == nullptr || (first.address == 0 && second.address == 0) ||
            !lan_session->join_original(second, first)) {
            pending_request_ = 0;
            post_callback_result(0, kJoinLost,
                                 "the original-wire join to " + shown + " could not start");
            return;
        }
        pending_request_ = 3;
        join_route_ = "original";
        push_log_line(
            "online: JoinGame accepted: the game runs on the original wire "
            "(ConnectInfo Type 2): rt_p2p connect to " +
            shown + " (OriginalTransport, rt_udp + rt_p2p)");
        return;
    }

    // If the relay join cannot start, for lack of a ticket or a relay address for the game, the
    // direct join below is still tried.
    if (relay_mode_ == RelayMode::Force && join_through_relay("online_relay=force")) {
        return;
    }
    if (lan_session != nullptr) {
        lan_session->config.game_password = join_password_;
    }
    if (address && port != 0 && lan_session != nullptr &&
        lan_session->join_at({*address, port}, client_.account_name())) {
        pending_request_ = 3;
        join_route_ = "direct";
        push_log_line("online: JoinGame accepted: LAN JOIN_REQ to " + address_text + ":" +
                      std::to_string(port) + " (direct" +
                      (relay_mode_ == RelayMode::Auto && relay_link_ && relay_link_->active
                           ? ", the relay if it has no answer)"
                           : ")"));
        return;
    }
    // Covers a direct join that could not even start. One that started and had no answer gets its
    // relay try in on_join_progress.
    if (relay_mode_ == RelayMode::Auto && join_through_relay("the direct join could not start")) {
        return;
    }
    pending_request_ = 0;
    post_callback_result(
        0, kJoinLost,
        "the LAN join to " + address_text + ":" + std::to_string(port) + " could not start");
}

// Follows a started join by its status: 1 is still running, 2 is joined, 3 is refused by the host,
// and 0 or 4 mean no answer. Only the no-answer case moves on to another way; a refusal or a
// success settles the join.
void OnlineLobbyHost::on_join_progress() {
    const int status = lan_session->join_status();
    if (status == 1) {
        return;
    }
    if (status == 0 || status == 4) {
        if (original_after_) {
            // Copies the pair out before the reset, which destroys the stored value. Resetting it
            // first also means that this switch happens once per join.
            const auto [second, first] = *original_after_;
            original_after_.reset();
            // The unanswered attempt is ended before the same session starts the next one.
            lan_session->leave();
            if (lan_session->join_original(second, first)) {
                join_route_ = "original";
                push_log_line("online: the own-wire join had no answer: rt_p2p connect to " +
                              online::ipv4_text(second.address) + ":" +
                              std::to_string(second.port) +
                              " (OriginalTransport, rt_udp + rt_p2p)");
                return;
            }
            pending_request_ = 0;
            post_callback_result(0, kJoinLost,
                                 "the original-wire join to " + online::ipv4_text(second.address) +
                                     ":" + std::to_string(second.port) + " could not start");
            return;
        }
        // Nothing comes after the original wire, so the session is left and the join is reported
        // as lost.
        if (join_route_ == "original") {
            pending_request_ = 0;
            lan_session->leave();
            post_callback_result(0, kJoinLost, "the original-wire join had no answer (rt_p2p)");
            return;
        }
        // join_through_relay sets relay_join_, so a relay join that has no answer either ends here
        // and is not tried again without end.
        if (relay_mode_ == RelayMode::Auto && !relay_join_ &&
            join_through_relay("the direct join had no answer")) {
            return;
        }
        pending_request_ = 0;
        post_callback_result(0, kJoinLost, "the LAN join had no answer");
        return;
    }
    // The host has answered, with yes or no, so the second wire is no longer needed.
    original_after_.reset();
    if (status == 3) {
        pending_request_ = 0;
        // A host that wants the game's password and did not get it refuses
        // like the server's -978: the join screen asks for the password and
        // tries once more, rather than showing a bare refusal.
        const bool for_password = lan_session->transport != nullptr &&
                                  lan_session->transport->refusal_text() == lan::kWrongPasswordText;
        password_refusal_ = for_password;
        post_callback_result(0, kJoinRefused,
                             std::string("the LAN join was refused (JOIN_NAK)") +
                                 (for_password ? " (the game password)" : ""));
        return;
    }
    pending_request_ = 0;
    // The joined world becomes the current one only now; during the attempt it was held in
    // join_world_ alone.
    current_world_ = join_world_;
    const bool relayed = join_route_ == "relay";
    push_log_line(std::string("online: in-level path: ") +
                  (relayed ? "through tovik_server's relay (port-only)" : "direct to the host"));
    post_connection_notice(relayed ? "Connection: relay through tovik_server"
                                   : "Connection: direct to the host");
    const std::uint16_t index = lan_session->transport->local_index();
    // On the original wire, being connected is not yet the end of the join: the level still has to
    // come from the host. No success callback is posted here, and on_host_level finishes the work.
    if (join_route_ == "original") {
        pending_request_ = 4;
        push_log_line("online: game " + std::to_string(current_world_) +
                      ": rt_p2p join complete, client index " + std::to_string(index) +
                      " (00429790: connected); waiting for the host's NetLevelInfoMsg (00429a90 "
                      "-> 00429d30 -> 00440450)");
        return;
    }
    post_callback_result(1, 0,
                         "joined game " + std::to_string(current_world_) +
                             " (LAN JOIN_ACK, client index " + std::to_string(index) + ", " +
                             join_route_ + ")");
}

// Waits for the level message by returning while none is held, and gives up if the join status is
// no longer 2, as then the message cannot come any more.
void OnlineLobbyHost::on_host_level() {
    if (lan_session->join_status() != 2) {
        pending_request_ = 0;
        post_callback_result(0, kJoinLost,
                             "the original-wire game was lost before the host's NetLevelInfoMsg");
        return;
    }
    // The 12 fits the read below, which takes the four bytes from 8 to 11 for the level number.
    const auto held = lan_session->take_held_message(2, 62, 12);
    if (!held) {
        return;
    }
    pending_request_ = 0;
    const auto level = static_cast<std::int32_t>(online::read_u32(held->bytes, 8));
    // The end of the wait is passed on through this queue and not through post_callback_result,
    // which this method uses for failure only.
    level_queue_.push_back(level);
    push_log_line("online: joined game " + std::to_string(current_world_) +
                  ": the host's NetLevelInfoMsg from peer " + std::to_string(held->peer) +
                  ", level " + std::to_string(level) +
                  " (cNetLevelInfoMsg_NetReceive 00440370 answers the join's wait)");
}

// Runs while a game is current and its level has not ended. It keeps the lobby connection and the
// port mapping moving, then sends the reports that are due.
void OnlineLobbyHost::send_reports() {
    if (!logged_in() || !game_current() || level_ended_) {
        return;
    }
    connection().pump(0);
    portmap_poll();
    const std::int64_t now = now_ms();
    const bool hosting = lan_session != nullptr && lan_session->is_hosting();
    // The first call of a game starts its clock, which the host's report uses for the seconds
    // played. leave_game clears the flag for the next game.
    if (!game_started_) {
        game_started_ = true;
        game_start_time_ = now;
        push_log_line("online: in game " + std::to_string(current_world_) +
                      (hosting ? " (host)" : ""));
        // Notices gathered before the level are dropped, and the last one is posted again, so that
        // the player sees the connection kind once in the game.
        connection_notices_.clear();
        if (!last_connection_notice_.empty()) {
            post_connection_notice(last_connection_notice_);
        }
    }
    // The flag makes the first report go out at once; later ones follow when 15000 ms have passed
    // since the last.
    if (!player_report_sent_ || now >= player_report_time_ + kReportIntervalMs) {
        player_report_sent_ = true;
        player_report_time_ = now;
        client_.send_player_report(current_world_, game_record_);
        push_log_line("online: PlayerReport, world " + std::to_string(current_world_) + ": " +
                      online::describe_agent_record(game_record_));
    }
    if (hosting && (!world_report_sent_ || now >= world_report_time_ + kReportIntervalMs)) {
        world_report_sent_ = true;
        world_report_time_ = now;
        // Whole seconds, rounded down: 47900 ms after the start gives 47.
        const auto seconds = static_cast<std::uint32_t>((now - game_start_time_) / 1000);
        report_values_[4] = seconds;
        // The connected peers do not include the host, hence the one added.
        const auto players =
            static_cast<std::uint32_t>(lan_session->transport->connected_peers().size() + 1);
        // Status 1 while there is room and 3 when the game is full: with a limit of 4, three
        // players give 1 and four give 3.
        const std::uint32_t status = static_cast<std::int64_t>(players) < agents_limit_ ? 1u : 3u;
        online::WorldReportValues report;
        report.world_id = current_world_;
        report.player_count = players;
        report.game_name = game_text_;
        // Writes each value lowest byte first, whatever the machine's own byte order: 0x0102
        // becomes 02 01 00 00.
        for (const std::uint32_t value : report_values_) {
            for (int i = 0; i < 4; ++i) {
                report.game_values.push_back(static_cast<unsigned char>(value >> (8 * i)));
            }
        }
        report.tail[5] = status;
        report.tail[8] = status;
        client_.send_world_report(report);
        push_log_line("online: WorldReport, world " + std::to_string(current_world_) + ": " +
                      std::to_string(players) + " player(s), " + std::to_string(seconds) +
                      " s, status " + std::to_string(status));
    }
}

// Shared by level_ended and end_join. Only state 10 goes back to 9. The record is prepared first
// and its lobby fields reset after that, so the upload carries the reset fields.
void OnlineLobbyHost::record_game_end() {
    if (!logged_in()) {
        return;
    }
    if (lobby_state_ == 10) {
        lobby_state_ = 9;
    }
    prepare_stats_record(game_record_);
    reset_stats_lobby_fields(game_record_);
    upload_stats("game end", game_record_);
}

// Takes effect once per game, as level_ended_ blocks a second call. The flag also stops
// send_reports and lobby_lost_code, while the LAN game and the world number stay until leave_game.
void OnlineLobbyHost::level_ended(bool completed) {
    if (!logged_in() || !game_current() || level_ended_) {
        return;
    }
    push_log_line(std::string("online: the level ended (") +
                  (completed ? "completed" : "not completed") + ")");
    record_game_end();
    if (lan_session != nullptr) {
        lan_session->stop_advertising();
    }
    level_ended_ = true;
}

// Gives code 10 when the lobby connection is closed in the middle of a level. After the level has
// ended, or without a current game, a closed connection is not reported.
std::optional<std::int32_t> OnlineLobbyHost::lobby_lost_code() const {
    if (game_current() && !level_ended_ && !client_.connection().is_open()) {
        return 10;
    }
    return std::nullopt;
}

// Ends the LAN side, tells the server if a world was joined or created, and puts all per-game
// fields back to their starting values. Without that, the next game would inherit report times, a
// level queue or a pending request.
void OnlineLobbyHost::leave_game() {
    if (lan_session != nullptr) {
        if (lan_session->is_hosting()) {
            lan_session->close();
        } else {
            lan_session->leave();
        }
    }
    portmap_release();
    if (relay_link_ && (relay_link_->sent_datagrams != 0 || relay_link_->received_datagrams != 0)) {
        push_log_line("online: relay counters: " + std::to_string(relay_link_->sent_datagrams) +
                      " datagram(s) sent (" + std::to_string(relay_link_->sent_bytes) +
                      " bytes), " + std::to_string(relay_link_->received_datagrams) +
                      " received (" + std::to_string(relay_link_->received_bytes) + " bytes)");
    }
    join_route_.clear();
    original_after_.reset();
    last_connection_notice_.clear();
    relay_join_ = false;
    // The server message and the log line depend on the world numbers, so both come before these
    // are set to 0. join_world_ counts as well, since a join may be left before it was completed.
    if (current_world_ != 0 || join_world_ != 0) {
        client_.send_game_left();
    }
    push_log_line("online: game " +
                  std::to_string(current_world_ != 0 ? current_world_ : join_world_) + " left");
    current_world_ = 0;
    join_world_ = 0;
    pending_request_ = 0;
    level_queue_.clear();
    player_report_sent_ = false;
    world_report_sent_ = false;
    player_report_time_ = 0;
    world_report_time_ = 0;
    game_start_time_ = 0;
    game_started_ = false;
    level_ended_ = false;
}

// Gives up a join. A hosted game is not touched, and the server is told only if a join had named a
// world.
void OnlineLobbyHost::end_join() {
    record_game_end();
    if (transport_running() && !lan_session->is_hosting()) {
        lan_session->leave();
    }
    if (join_world_ != 0) {
        client_.send_game_left();
    }
    push_log_line("online: join " + std::to_string(join_world_) + " abandoned");
    original_after_.reset();
    join_world_ = 0;
    pending_request_ = 0;
    level_queue_.clear();
}

void OnlineLobbyHost::set_relay(RelayMode mode, std::shared_ptr<RelayLink> link) {
    // The log function installed below captures this object, and the link is shared and may live
    // on elsewhere, so it is taken off before the link is replaced. A log function set by someone
    // else is left alone.
    if (relay_link_ && relay_sink_installed_) {
        relay_link_->log = nullptr;
    }
    relay_sink_installed_ = false;
    relay_mode_ = mode;
    relay_link_ = std::move(link);
    if (relay_link_ && !relay_link_->log) {
        relay_link_->log = [this](const std::string& line) { push_log_line("online: " + line); };
        relay_sink_installed_ = true;
    }
}

// Brings the relay link in line with the ticket the lobby connection holds at the moment; with no
// link, or with the relay off, there is nothing to do.
void OnlineLobbyHost::on_relay_ticket() {
    if (!relay_link_ || relay_mode_ == RelayMode::Off) {
        return;
    }
    const auto& link = client_.connection();
    if (link.relay_ticket_present()) {
        const auto& bytes = link.relay_ticket();
        RelayTicket ticket;
        // The port is stored lowest byte first: bytes 0x34 0x12 give 0x1234, which is 4660. The
        // virtual address follows at 4 and the ticket itself begins at 8.
        ticket.port = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
        ticket.virtual_address = online::read_u32(bytes, 4);
        std::copy(bytes.begin() + 8, bytes.end(), ticket.ticket.begin());
        // A ticket already in use is not set again, so repeated calls neither disturb the link nor
        // fill the log.
        if (relay_link_->active && relay_link_->virtual_address == ticket.virtual_address &&
            relay_link_->ticket == ticket.ticket) {
            return;
        }
        relay_link_->set_ticket(link.relay_server_address(), ticket);
        push_log_line("online: relay ticket: tovik_server's relay at " +
                      lan::format_endpoint(relay_link_->relay) + ", virtual address " +
                      online::ipv4_text(ticket.virtual_address) + " (port-only, online_relay=" +
                      (relay_mode_ == RelayMode::Force ? "force" : "auto") + ")");
        return;
    }
    // A missing ticket alone does not end the link; it is cleared once the lobby is offline as
    // well.
    if (relay_link_->active && !is_online()) {
        relay_link_->clear();
    }
}

// Returns true when a relay join has started. On false it posts no callback and leaves
// pending_request_ as it was, so the caller must try another way or report the failure.
bool OnlineLobbyHost::join_through_relay(const std::string& reason) {
    if (lan_session == nullptr || !relay_link_ || !relay_link_->active || join_world_ == 0) {
        return false;
    }
    const auto peer = client_.connection().relay_peer(join_world_);
    if (!peer) {
        push_log_line("online: no relay address for game " + std::to_string(join_world_) + " (" +
                      reason + ")");
        return false;
    }
    // on_join_progress calls this with the unanswered direct join still in place, so that one is
    // left first. A hosted game is not left.
    if (lan_session->transport != nullptr && !lan_session->is_hosting()) {
        lan_session->leave();
    }
    lan_session->config.game_password = join_password_;
    // The session joins the peer's virtual address just as it would a real one; the rest of the
    // join is then followed by on_join_progress as usual.
    if (!lan_session->join_at({peer->virtual_address, peer->port}, client_.account_name())) {
        return false;
    }
    relay_join_ = true;
    join_route_ = "relay";
    pending_request_ = 3;
    push_log_line("online: JoinGame accepted: LAN JOIN_REQ via tovik_server's relay to " +
                  online::ipv4_text(peer->virtual_address) + ":" + std::to_string(peer->port) +
                  " (" + reason + ")");
    return true;
}

}  // namespace tovik
