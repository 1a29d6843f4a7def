/*
 * Turns lobby operations into fixed-layout records, sends them as numbered frames over one
 * connection and, where a result is returned, waits for the frame type that answers. start has to
 * succeed first: it connects, obtains the session key that request stamps into records, and sets
 * started_. account_login then sets account_id_, which the clan and buddy operations require. The
 * void request methods send and return without waiting. Agent records seen on the way are cached
 * by account id.
 */
#include "lobby_client.h"

#include "online_fields.h"

#include <algorithm>
#include <utility>

namespace tovik::online {

namespace {

// The message id fills bytes 0 to 20 and the session key bytes 21 to 37, so a record built by
// request has its own fields from byte 38 on.
constexpr std::size_t kMessageIdWidth = 21;
constexpr std::size_t kSessionKeyOffset = 21;
constexpr std::size_t kSessionKeyWidth = 17;
constexpr std::size_t kStatusOffset = 24;
constexpr std::size_t kNameWidth = 32;
constexpr std::size_t kGameInfoSize = 396;
constexpr std::uint16_t kGameInfoAnswer = 52;
constexpr std::uint32_t kServerHostEndpoints = 0x10;
constexpr std::uint32_t kServerGamePasswords = 0x20;

// The status is read as signed. Callers check the payload size first; with the default offset that
// takes 24 + 4 = 28 bytes, the smallest minimum passed to simple_call.
std::int32_t status_of(const LobbyFrame& frame, std::size_t offset = kStatusOffset) {
    return static_cast<std::int32_t>(read_u32(frame.payload, offset));
}

std::string no_answer_reason(const LobbyConnection& connection) {
    return connection.is_open() ? "timed out, still connected" : "connection closed";
}

// The frame must hold a value; callers test that before they ask for the size.
std::string size_text(const std::optional<LobbyFrame>& frame) {
    return std::to_string(frame->payload.size());
}

}  // namespace

LobbyClient::LobbyClient(LobbyClientOptions options) : options_(std::move(options)) {}

bool LobbyClient::can_call() const {
    // started_ alone is not enough, because the connection can close after a successful start.
    return started_ && connection_.is_open();
}

bool LobbyClient::logged_in() const {
    // Account id 0 stands for nobody logged in.
    return can_call() && account_id_ != 0;
}

std::vector<unsigned char> LobbyClient::request(std::size_t size,
                                                std::string_view message_id) const {
    // Zero-filled, so fields a caller does not set go out as zero. Until start has read a key, the
    // key field is empty too.
    std::vector<unsigned char> record(size, 0);
    write_fixed_field(record, 0, kMessageIdWidth, message_id);
    write_fixed_field(record, kSessionKeyOffset, kSessionKeyWidth, session_key_);
    return record;
}

bool LobbyClient::connect_server() {
    const auto target = parse_host_port(options_.server, kDefaultLobbyPort);
    if (!target) {
        last_error_ = "bad server address '" + options_.server + "'";
        return false;
    }
    trace("resolving " + target->host);
    const auto address = resolve_ipv4(target->host);
    trace((address ? "resolved " : "cannot resolve ") + target->host);
    if (!address) {
        last_error_ = "cannot resolve '" + target->host + "'";
        return false;
    }
    // The connection keeps the address for the relay ticket; a ticket and
    // peers of an earlier server go with the disconnect.
    connection_.disconnect();
    // connect may leave its own reason in last_error_; start supplies a general one if it is still
    // empty.
    return connection_.connect(*address, target->port, options_.timeout_ms, &last_error_);
}

// Forgets the session and the login. The start counter, the settings lines, the collected game
// infos and the cached agent records stay.
void LobbyClient::reset() {
    if (connection_.is_open()) {
        connection_.disconnect();
    }
    started_ = false;
    session_key_.clear();
    account_id_ = 0;
    account_name_.clear();
}

bool LobbyClient::start() {
    trace("start: connecting to " + options_.server + " (timeout " +
          std::to_string(options_.timeout_ms) + " ms)");
    // Done before connecting, so that a failed start leaves no trace of the earlier session and
    // can_call answers false.
    reset();
    last_error_.clear();
    if (!connect_server()) {
        if (last_error_.empty()) {
            last_error_ = "cannot connect to " + options_.server;
        }
        trace("start: connect failed: " + last_error_);
        return false;
    }
    trace("start: connected");
    if (options_.send_hello) {
        connection_.send_hello(options_.platform, options_.client_value, options_.capabilities);
        // The report is asked for only when a hello is sent and a source is set, and it follows
        // the hello.
        if (options_.mod_report_source) {
            connection_.send_frame(0xF060, encode_mod_report(options_.mod_report_source()));
        }
        trace("start: hello sent");
    }

    // Counted after the connection stands, so a failed connect uses up no number. The first
    // session begins with id "1sb", the next with "2sb".
    ++start_count_;
    connection_.send_frame(27, request(38, std::to_string(start_count_) + "sb"));
    trace("start: SessionBegin sent, waiting for its response");
    const auto begin = connection_.wait_frame(28, options_.timeout_ms);
    trace(begin ? "start: SessionBegin response (" + size_text(begin) + " bytes)"
                : "start: no SessionBegin response (" + no_answer_reason(connection_) + ")");
    // The status of this answer lies in bytes 44 to 47, hence at least 48 bytes.
    if (!begin || begin->payload.size() < 48) {
        last_error_ = "no SessionBegin response from " + options_.server;
        connection_.disconnect();
        return false;
    }
    if (const std::int32_t status = status_of(*begin, 44); status != 0) {
        last_error_ = "SessionBegin refused (status " + std::to_string(status) + ")";
        connection_.disconnect();
        return false;
    }
    // From here on request puts this key into the records it builds, beginning with the
    // localization request below.
    session_key_ = read_fixed_string(begin->payload, kSessionKeyOffset, kSessionKeyWidth);
    // The key field holds at most 16 characters and its NUL.
    session_key_.resize(std::min<std::size_t>(session_key_.size(), 16));

    auto localization = request(48, "1");
    write_u32(localization, 40, 2);
    write_u32(localization, 44, 1);
    connection_.send_frame(163, localization);
    trace("start: SetLocalizationParams sent, waiting for its response");
    const auto params = connection_.wait_frame(164, options_.timeout_ms);
    trace(params
              ? "start: SetLocalizationParams response (" + size_text(params) + " bytes)"
              : "start: no SetLocalizationParams response (" + no_answer_reason(connection_) + ")");
    // started_ is set only here, after both exchanges succeeded; until then the handshake uses the
    // connection directly, as can_call would refuse.
    if (params && params->payload.size() >= 28 && status_of(*params) == 0) {
        started_ = true;
        trace("start: done");
        return true;
    }
    if (params) {
        last_error_ = "SetLocalizationParams refused (status " +
                      std::to_string(params->payload.size() >= 28 ? status_of(*params) : 0) + ")";
    } else {
        last_error_ = "no SetLocalizationParams response from " + options_.server;
    }
    connection_.disconnect();
    // The key was already stored, so it is cleared along with the connection.
    session_key_.clear();
    return false;
}

// Sends one record and blocks until a frame of the answering type arrives or the timeout passes.
// An answer shorter than minimum counts as none, so callers may read fields below that size
// without further checks. On failure the given text becomes last_error_.
std::optional<LobbyFrame> LobbyClient::call(std::uint16_t type,
                                            const std::vector<unsigned char>& record,
                                            std::uint16_t answer, std::size_t minimum,
                                            const char* error) {
    connection_.send_frame(type, record);
    auto frame = connection_.wait_frame(answer, options_.timeout_ms);
    if (!frame || frame->payload.size() < minimum) {
        last_error_ = error;
        return std::nullopt;
    }
    return frame;
}

// For calls of which only the status matters. A refusal is still an answer and returns its status
// with the flag true; a missing or short answer returns the default result. minimum must be at
// least 28 to cover the status.
LobbyCallResult LobbyClient::simple_call(std::uint16_t type,
                                         const std::vector<unsigned char>& record,
                                         std::uint16_t answer, std::size_t minimum,
                                         const char* error) {
    const auto frame = call(type, record, answer, minimum, error);
    if (!frame) {
        return {};
    }
    return {status_of(*frame), true};
}

LobbyCallResult LobbyClient::account_login(const std::string& name, const std::string& password) {
    if (!can_call()) {
        return {};
    }
    auto record = request(102, "login");
    // The name takes bytes 38 to 69 and the password 70 to 101, which fills the 102-byte record
    // exactly.
    write_fixed_field(record, 38, kNameWidth, name);
    write_fixed_field(record, 70, kNameWidth, password);
    const auto frame = call(7, record, 8, 196, "no AccountLogin response");
    if (!frame) {
        return {};
    }
    const std::int32_t status = status_of(*frame);
    // A refused login changes nothing here, so an account logged in before stays current.
    if (status == 0) {
        account_id_ = read_u32(frame->payload, 28);
        account_name_ = name;
    }
    return {status, true};
}

// Needs only an open session, not a login, and blocks until the answer or the timeout.
LobbyCallResult LobbyClient::account_logout() {
    if (!can_call()) {
        return {};
    }
    const LobbyCallResult result =
        simple_call(21, request(38, "logout"), 22, 28, "no AccountLogout response");
    // The player has left whether or not the server confirmed it.
    account_id_ = 0;
    account_name_.clear();
    // Game infos still waiting to be collected are dropped with the login.
    stray_game_infos_.clear();
    return result;
}

LobbyCallResult LobbyClient::account_registration(const std::string& name,
                                                  const std::string& password) {
    if (!can_call()) {
        return {};
    }
    auto record = request(108, "reg");
    // These fields start at 44, not at 38 as in the login: 44 + 32 = 76 and 76 + 32 = 108, the
    // record size. Registering does not log the account in.
    write_fixed_field(record, 44, kNameWidth, name);
    write_fixed_field(record, 76, kNameWidth, password);
    return simple_call(9, record, 10, 32, "no AccountRegistration response");
}

std::optional<LobbyFrame> LobbyClient::account_get_id(const std::string& name) {
    if (!logged_in()) {
        return std::nullopt;
    }
    auto record = request(70, "1");
    write_fixed_field(record, 38, kNameWidth, name);
    // The frame is returned whole, and its status is left for the caller to read.
    return call(23, record, 24, 32, "no AccountGetID response");
}

LobbyCallResult LobbyClient::account_update_stats(std::span<const unsigned char> block) {
    if (!can_call()) {
        return {};
    }
    auto record = request(294, "1");
    // The block has room for 256 bytes, 38 + 256 = 294. A longer one is cut and a shorter one
    // leaves zeros behind it.
    std::copy_n(block.begin(), std::min<std::size_t>(block.size(), 256), record.begin() + 38);
    const LobbyCallResult result =
        simple_call(17, record, 18, 28, "no AccountUpdateStats response");
    // Cached only once the server has accepted it and an account is known to file it under. The
    // size test keeps short blocks out.
    if (result.answered && result.status == 0 && account_id_ != 0 &&
        block.size() >= kAgentRecordSize) {
        cache_agent_record(account_id_, account_name_, block);
    }
    return result;
}

LobbyCallResult LobbyClient::get_account_stats(std::uint32_t account_id,
                                               std::array<unsigned char, kAgentRecordSize>* block) {
    if (!can_call()) {
        return {};
    }
    auto record = request(44, "1");
    write_u32(record, 40, account_id);
    const auto frame = call(49, record, 50, 328, "no GetAccountStats response");
    if (!frame) {
        return {};
    }
    const std::int32_t status = status_of(*frame);
    if (status == 0) {
        // The answer has at least 328 bytes, so a record of up to 256 bytes starting at 72 lies
        // inside it.
        const auto stats = std::span(frame->payload).subspan(72, kAgentRecordSize);
        // Filed under the id that was asked for, with the name taken from the answer; this happens
        // even when the caller passes no block.
        cache_agent_record(account_id, read_fixed_string(frame->payload, 28, kNameWidth), stats);
        if (block) {
            std::copy(stats.begin(), stats.end(), block->begin());
        }
    }
    return {status, true};
}

// Waits for the answer to its own request, which shares its frame types with request_game_info.
// The message id tells the two apart: "info" here, "1" there.
std::optional<LobbyFrame> LobbyClient::game_info(std::uint32_t world_id) {
    if (!can_call()) {
        return std::nullopt;
    }
    auto record = request(44, "info");
    write_u32(record, 40, world_id);
    connection_.send_frame(51, record);
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        // All waits share one time limit: of 5000 ms with 1800 used, the next wait gets 3200. The
        // lower bound of 0 keeps the value from going negative.
        const int left = static_cast<int>(std::max<std::int64_t>(0, options_.timeout_ms - used));
        auto frame = connection_.wait_frame(kGameInfoAnswer, left);
        if (!frame || frame->payload.size() < kGameInfoSize) {
            last_error_ = "no GameInfo response";
            return std::nullopt;
        }
        // An answer to an earlier request that collects its answer later.
        if (read_fixed_string(frame->payload, 0, kMessageIdWidth) == "1") {
            // Kept for take_game_infos, so that the earlier request does not lose its answer.
            stray_game_infos_.push_back(std::move(*frame));
            continue;
        }
        return frame;
    }
}

// Gathers an answer spread over several frames and passes each text to take. The byte at
// end_offset is nonzero in the last frame. The result is true only if that frame was seen, but
// texts passed on before a failure are not taken back.
bool LobbyClient::collect_texts(std::uint16_t answer, std::size_t end_offset,
                                std::size_t text_offset, std::size_t text_width,
                                std::size_t id_offset, const char* error,
                                const std::function<void(std::uint32_t, std::string)>& take) {
    const auto frames = connection_.collect_frames(answer, end_offset, options_.timeout_ms);
    if (frames.empty()) {
        last_error_ = error;
        return false;
    }
    bool complete = false;
    for (const LobbyFrame& frame : frames) {
        // A frame too short to hold the end marker's four bytes is skipped and leaves complete as
        // it was.
        if (frame.payload.size() < end_offset + 4) {
            continue;
        }
        // Read before the status, so a last frame with a nonzero status still completes the list,
        // though its text is not taken. Such a status in an earlier frame ends the loop with
        // complete false.
        complete = frame.payload[end_offset] != 0;
        if (status_of(frame) != 0) {
            break;
        }
        // An id_offset of 0 means the answer has no id; byte 0 belongs to the message id, so no
        // real field can lie there.
        take(id_offset ? read_u32(frame.payload, id_offset) : 0,
             read_fixed_string(frame.payload, text_offset, text_width));
    }
    if (!complete) {
        last_error_ = error;
    }
    return complete;
}

bool LobbyClient::download_announcements(std::vector<LobbyAnnouncement>& out) {
    if (!can_call()) {
        return false;
    }
    connection_.send_frame(75, request(44, ""));
    // The text fills bytes 32 to 1031, and the end marker follows at 1032.
    return collect_texts(77, 1032, 32, 1000, 28, "announcement download incomplete",
                         [&](std::uint32_t id, std::string text) {
                             // The marker is 19 characters long; a text that begins with it goes
                             // to settings_lines_ and is not shown among the announcements. A
                             // shorter text simply compares unequal.
                             if (text.compare(0, 19, "{QKVLOBBY_SETTINGS}") == 0) {
                                 settings_lines_.push_back(std::move(text));
                             } else {
                                 out.push_back({id, std::move(text)});
                             }
                         });
}

bool LobbyClient::download_policy(bool privacy, std::vector<std::string>& out) {
    if (!can_call()) {
        return false;
    }
    auto record = request(44, privacy ? "PRIVACY" : "USAGE");
    // The choice is sent twice, as the message id and as a number: "PRIVACY" with 1, "USAGE" with
    // 0.
    write_u32(record, 40, privacy ? 1 : 0);
    connection_.send_frame(71, record);
    // The text fills bytes 28 to 283 with the end marker at 284; the id offset of 0 says that
    // there is no id. New texts are appended to out.
    return collect_texts(72, 284, 28, 256, 0, "policy download incomplete",
                         [&](std::uint32_t, std::string text) { out.push_back(std::move(text)); });
}

LobbyCallResult LobbyClient::create_clan(const std::string& name) {
    if (!logged_in()) {
        return {};
    }
    auto record = request(76, "1");
    write_u32(record, 40, 10683);
    // The name takes the last 32 bytes of the record, 44 to 75.
    write_fixed_field(record, 44, kNameWidth, name);
    return simple_call(84, record, 85, 32, "no CreateClan response");
}

LobbyCallResult LobbyClient::disband_clan(std::uint32_t clan_id) {
    if (!logged_in()) {
        return {};
    }
    auto record = request(44, "1");
    write_u32(record, 40, clan_id);
    return simple_call(86, record, 87, 28, "no DisbandClan response");
}

LobbyCallResult LobbyClient::get_clan_by_id(std::uint32_t clan_id, LobbyClanInfo* out) {
    if (!logged_in()) {
        return {};
    }
    auto record = request(48, "1");
    // The player's own account goes before the clan that is asked about.
    write_u32(record, 40, account_id_);
    write_u32(record, 44, clan_id);
    const auto frame = call(88, record, 89, 360, "no GetClanByID response");
    if (!frame) {
        return {};
    }
    const std::int32_t status = status_of(*frame);
    // out may be null when only the status is wanted, and it stays untouched on a refusal. The
    // clan id is the one asked for, not one read from the answer.
    if (status == 0 && out) {
        *out = {clan_id, read_u32(frame->payload, 64),
                read_fixed_string(frame->payload, 32, kNameWidth)};
    }
    return {status, true};
}

LobbyCallResult LobbyClient::invite_player_to_clan(std::uint32_t account_id,
                                                   const std::string& text) {
    if (!logged_in()) {
        return {};
    }
    auto record = request(244, "1");
    write_u32(record, 40, account_id);
    // The text field runs from 44 to 243, the end of the record.
    write_fixed_field(record, 44, 200, text);
    return simple_call(98, record, 99, 28, "no InvitePlayerToClan response");
}

LobbyCallResult LobbyClient::remove_player_from_clan(std::uint32_t account_id,
                                                     std::uint32_t clan_id) {
    if (!logged_in()) {
        return {};
    }
    auto record = request(48, "1");
    write_u32(record, 40, account_id);
    write_u32(record, 44, clan_id);
    return simple_call(96, record, 97, 28, "no RemovePlayerFromClan response");
}

LobbyCallResult LobbyClient::respond_to_clan_invitation(std::uint32_t clan_id, bool accept) {
    if (!logged_in()) {
        return {};
    }
    auto record = request(48, "1");
    write_u32(record, 40, clan_id);
    // A refusal is sent as 2, not 0. The buddy invitation uses other values for the same choice.
    write_u32(record, 44, accept ? 1 : 2);
    return simple_call(102, record, 103, 28, "no RespondToClanInvitation response");
}

LobbyCallResult LobbyClient::get_my_clans(LobbyClanInfo* out) {
    if (!logged_in()) {
        return {};
    }
    auto record = request(48, "1");
    write_u32(record, 40, 0);
    write_u32(record, 44, 10);
    // A single answer frame is read, so at most one clan is reported.
    const auto frame = call(124, record, 125, 368, "no GetMyClans response");
    if (!frame) {
        return {};
    }
    const std::int32_t status = status_of(*frame);
    // Unlike in get_clan_by_id, the clan id comes from the answer, at 28; the name follows at 36
    // to 67 and the next number at 68.
    if (status == 0 && out) {
        *out = {read_u32(frame->payload, 28), read_u32(frame->payload, 68),
                read_fixed_string(frame->payload, 36, kNameWidth)};
    }
    return {status, true};
}

LobbyCallResult LobbyClient::get_my_clan_messages(std::uint32_t clan_id, std::string* out) {
    if (!logged_in()) {
        return {};
    }
    auto record = request(52, "1");
    write_u32(record, 40, clan_id);
    write_u32(record, 44, 0);
    write_u32(record, 48, 10);
    // Only one frame is waited for, so out receives one message text, from bytes 32 to 231.
    const auto frame = call(108, record, 109, 236, "no GetMyClanMessages response");
    if (!frame) {
        return {};
    }
    const std::int32_t status = status_of(*frame);
    if (status == 0 && out) {
        *out = read_fixed_string(frame->payload, 32, 200);
    }
    return {status, true};
}

LobbyCallResult LobbyClient::get_clan_member_list(std::uint32_t clan_id,
                                                  std::vector<LobbyClanMember>& out) {
    // Emptied before the login check, so a call that fails early does not leave members of another
    // clan behind.
    out.clear();
    if (!logged_in()) {
        return {};
    }
    // This request carries the clan id where others carry the session key.
    std::vector<unsigned char> record(36, 0);
    write_fixed_field(record, 0, kMessageIdWidth, "1");
    write_u32(record, 24, clan_id);
    connection_.send_frame(218, record);
    // Each frame brings one member, and the byte at 472 marks the last. The timeout starts anew
    // for each frame. If one fails to come, the result says unanswered, but members already
    // received stay in out.
    while (true) {
        const auto frame = connection_.wait_frame(219, options_.timeout_ms);
        if (!frame || frame->payload.size() < 476) {
            last_error_ = "no GetClanMemberList_ExtraInfo response";
            return {};
        }
        const std::int32_t status = status_of(*frame);
        if (status == 0) {
            out.push_back({read_u32(frame->payload, 28),
                           read_fixed_string(frame->payload, 32, kNameWidth),
                           read_u32(frame->payload, 320)});
        }
        if (frame->payload[472] != 0) {
            // A nonzero status in the last frame matters only when no member came: after two
            // members the result is 0, with none it is that status.
            return {status == 0 || !out.empty() ? 0 : status, true};
        }
    }
}

LobbyCallResult LobbyClient::send_clan_message(const std::string& text) {
    if (!logged_in()) {
        return {};
    }
    // The server keeps few messages per clan: the old ones go first.
    auto listing = request(48, "1");
    write_u32(listing, 40, 1);
    write_u32(listing, 44, 30);
    connection_.send_frame(126, listing);
    // The listing is collected in full before the first deletion is sent, so the two kinds of
    // answer do not mix. 236 is the offset of the end marker, and 240 bytes are needed to hold it.
    for (const LobbyFrame& frame : connection_.collect_frames(127, 236, options_.timeout_ms)) {
        if (frame.payload.size() < 240 || status_of(frame) != 0) {
            continue;
        }
        auto deletion = request(44, "1");
        write_u32(deletion, 40, read_u32(frame.payload, 28));
        connection_.send_frame(114, deletion);
        const auto deleted = connection_.wait_frame(115, options_.timeout_ms);
        // An unanswered deletion ends the clearing, so that the caller does not wait out the
        // timeout for each old message; the new one is sent all the same.
        if (!deleted || deleted->payload.size() < 28) {
            break;
        }
    }
    auto message = request(238, "1");
    // The text follows the key directly, 38 + 200 = 238.
    write_fixed_field(message, 38, 200, text);
    return simple_call(110, message, 111, 28, "no SendClanMessage response");
}

LobbyCallResult LobbyClient::remove_from_buddy_list(std::uint32_t account_id) {
    if (!logged_in()) {
        return {};
    }
    auto record = request(44, "1");
    write_u32(record, 40, account_id);
    return simple_call(65, record, 66, 28, "no RemoveFromBuddyList response");
}

// Sends without waiting, so nothing here tells whether the server accepted the invitation. The
// same holds for the other void requests below.
void LobbyClient::invite_buddy(std::uint32_t account_id) {
    if (!logged_in()) {
        return;
    }
    auto record = request(48, "1");
    write_u32(record, 40, account_id);
    write_u32(record, 44, 1);
    connection_.send_frame(258, record);
}

void LobbyClient::request_buddy_list() {
    if (!logged_in()) {
        return;
    }
    // This record is the message id alone, 21 bytes, with no session key.
    std::vector<unsigned char> record(21, 0);
    write_fixed_field(record, 0, kMessageIdWidth, "1");
    connection_.send_frame(214, record);
}

void LobbyClient::request_buddy_invitations() {
    if (!logged_in()) {
        return;
    }
    std::vector<unsigned char> record(21, 0);
    write_fixed_field(record, 0, kMessageIdWidth, "1");
    connection_.send_frame(261, record);
}

// Asks for pending invitations and returns at once; the answer is not read here.
void LobbyClient::check_clan_invitations() {
    if (!logged_in()) {
        return;
    }
    auto record = request(48, "1");
    write_u32(record, 40, 0);
    write_u32(record, 44, 50);
    connection_.send_frame(100, record);
}

void LobbyClient::answer_buddy_invitation(std::uint32_t inviting_account_id, bool accept) {
    if (!logged_in()) {
        return;
    }
    // This answer has no message id: the key sits after the decision.
    std::vector<unsigned char> record(56, 0);
    // The negative value goes out in two's complement, as 0xFFFFFC27. Accepting is 2 here, whereas
    // a clan invitation is accepted with 1.
    write_u32(record, 24, accept ? 2u : static_cast<std::uint32_t>(-985));
    // The key takes bytes 28 to 44, and the next number starts at 48.
    write_fixed_field(record, 28, kSessionKeyWidth, session_key_);
    write_u32(record, 48, inviting_account_id);
    write_u32(record, 52, 1);
    connection_.send_frame(260, record);
}

// Sends the text in up to two frames: a line whose message id is the target account in decimal,
// then a direct message that names the target in a field. Target 0 names no single player and sets
// the field at 40 to 0.
void LobbyClient::send_chat(const std::string& text, std::uint32_t target_account_id) {
    if (!can_call()) {
        return;
    }
    auto line = request(108, std::to_string(target_account_id));
    write_u32(line, 40, 1);
    write_fixed_field(line, 44, 64, text);
    connection_.send_frame(152, line);
    // A message to oneself needs no direct copy. Before a login account_id_ is 0, so a text for
    // target 0 also stops here.
    if (target_account_id == account_id_) {
        return;
    }
    auto direct = request(112, "1");
    write_u32(direct, 40, target_account_id != 0 ? 1 : 0);
    write_u32(direct, 44, target_account_id);
    write_fixed_field(direct, 48, 64, text);
    connection_.send_frame(59, direct);
}

void LobbyClient::create_game(const std::string& game_name) {
    if (!can_call()) {
        return;
    }
    auto record = request(148, "create");
    // The name field is 64 bytes wide, 48 to 111; the rest of the record stays zero.
    write_fixed_field(record, 48, 64, game_name);
    connection_.send_frame(253, record);
}

void LobbyClient::request_game_info(std::uint32_t world_id) {
    if (!can_call()) {
        return;
    }
    // The id has to stay "1": game_info recognises answers to this request by it and puts them
    // aside for take_game_infos.
    auto record = request(44, "1");
    write_u32(record, 40, world_id);
    connection_.send_frame(51, record);
}

void LobbyClient::request_game_list() {
    if (!can_call()) {
        return;
    }
    connection_.send_frame(41, request(48, "list"));
}

void LobbyClient::join_game(std::uint32_t world_id, const std::string& password) {
    if (!can_call()) {
        return;
    }
    auto record = request(196, "join");
    write_u32(record, 40, world_id);
    // The password takes bytes 48 to 79, directly before the number at 80. An empty password
    // leaves the field zero.
    write_fixed_field(record, 48, kNameWidth, password);
    write_u32(record, 80, 2);
    connection_.send_frame(35, record);
}

void LobbyClient::request_player_list(std::uint32_t value) {
    if (!can_call()) {
        return;
    }
    std::vector<unsigned char> record(28, 0);
    write_fixed_field(record, 0, kMessageIdWidth, "1");
    // The value lies at 24, inside the range where records from request carry the session key, so
    // the record is built by hand.
    write_u32(record, 24, value);
    connection_.send_frame(220, record);
}

// Reports carry the session key at the front and no message id, so they are not built with
// request.
void LobbyClient::send_player_report(std::uint32_t world_id, std::span<const unsigned char> block) {
    if (!logged_in()) {
        return;
    }
    std::vector<unsigned char> record(280, 0);
    write_fixed_field(record, 0, kSessionKeyWidth, session_key_);
    write_u32(record, 20, world_id);
    // At most 256 bytes fit, 24 + 256 = 280; a shorter block leaves zeros at the end.
    std::copy_n(block.begin(), std::min<std::size_t>(block.size(), 256), record.begin() + 24);
    connection_.send_frame(1, record);
    // No answer is awaited, so the record is cached as sent. cache_agent_record makes its own
    // check of size and version.
    if (block.size() > 251) {
        cache_agent_record(account_id_, account_name_, block);
    }
}

void LobbyClient::send_world_report(const WorldReportValues& values) {
    if (!logged_in()) {
        return;
    }
    std::vector<unsigned char> record(384, 0);
    write_fixed_field(record, 0, kSessionKeyWidth, session_key_);
    write_u32(record, 20, values.world_id);
    write_u32(record, 24, values.player_count);
    write_fixed_field(record, 28, 64, values.game_name);
    // The game values end at 92 + 256 = 348, where the tail begins.
    std::copy_n(values.game_values.begin(), std::min<std::size_t>(values.game_values.size(), 256),
                record.begin() + 92);
    for (std::size_t i = 0; i < values.tail.size(); ++i) {
        // Entry 0 goes to 348 and entry 1 to 352. The 384-byte record has room for nine, so a
        // longer tail needs a larger record.
        write_u32(record, 348 + 4 * i, values.tail[i]);
    }
    connection_.send_frame(0, record);
}

void LobbyClient::send_game_password(std::uint32_t world_id, const std::string& password) {
    // Sent only to servers that announce the matching flag; with others the call does nothing.
    // Unlike the fixed records, this payload is as long as its password requires.
    if (!can_call() || (connection_.server_flags() & kServerGamePasswords) == 0) {
        return;
    }
    std::vector<unsigned char> payload;
    ByteWriter writer(payload);
    writer.write_u32(world_id);
    writer.write_string16(password);
    connection_.send_frame(0xF052, payload);
}

void LobbyClient::send_host_endpoint(std::uint32_t world_id, std::uint16_t local_port,
                                     std::uint16_t external_port,
                                     const std::string& external_address) {
    if (!can_call() || (connection_.server_flags() & kServerHostEndpoints) == 0) {
        return;
    }
    std::vector<unsigned char> payload;
    ByteWriter writer(payload);
    writer.write_u32(world_id);
    writer.write_u16(local_port);
    // Port 0 means that no external endpoint is known: the payload then ends after the local port,
    // and external_address is ignored.
    if (external_port != 0) {
        writer.write_u16(external_port);
        writer.write_string16(external_address);
    }
    connection_.send_frame(0xF050, payload);
}

void LobbyClient::send_game_left() {
    // Depends on the same flag as the host endpoint, so a server that gets no endpoints gets no
    // leave notice either.
    if (!can_call() || (connection_.server_flags() & kServerHostEndpoints) == 0) {
        return;
    }
    connection_.send_frame(0xF051, {});
}

std::vector<LobbyFrame> LobbyClient::take_game_infos() {
    // A wait of 0 ms takes only what has already arrived, so this does not block. Frames too short
    // for a game info are dropped.
    while (auto frame = connection_.wait_frame(kGameInfoAnswer, 0)) {
        if (frame->payload.size() >= kGameInfoSize) {
            stray_game_infos_.push_back(std::move(*frame));
        }
    }
    // Hands the list over and leaves an empty one, so each info is returned once. Those put aside
    // by game_info come before the ones just fetched.
    return std::exchange(stray_game_infos_, {});
}

// Returns a copy, which a later update of the cache does not change, or nothing if no record of
// that account has been stored.
std::optional<CachedAgentRecord> LobbyClient::cached_agent_record(std::uint32_t account_id) const {
    const auto found = agent_records_.find(account_id);
    if (found == agent_records_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void LobbyClient::cache_agent_record(std::uint32_t account_id, const std::string& name,
                                     std::span<const unsigned char> block) {
    // The size is tested first, since an empty block has no byte 0 to compare. A block of another
    // version is ignored, and an older entry then stays.
    if (block.size() < kAgentRecordSize || block[0] != kAgentRecordVersion) {
        return;
    }
    CachedAgentRecord entry;
    entry.account_name = name;
    std::copy_n(block.begin(), kAgentRecordSize, entry.block.begin());
    // The steady clock lets the age of an entry be measured even if the system time is changed.
    entry.stored = std::chrono::steady_clock::now();
    // Replaces an earlier record of the same account, so the cache holds one per id.
    agent_records_[account_id] = std::move(entry);
}

}  // namespace tovik::online
