// The lobby screens' operations of the front end's GUI host: each goes to
// the application's online lobby when there is one, with the lobby's records
// turned into the screens' own; without a lobby each keeps the GUI host's
// own answer (false for the online test and the join's password question,
// the unhosted error for the rest).

#include <utility>

#include "frontend_lobby.h"
#include "frontend_session.h"

namespace tovik {

namespace {

// Lobby ids are unsigned and screen ids signed. The cast keeps all 32 bits, so -1 goes out as
// 0xFFFFFFFF and screen_id turns it back into -1.
std::uint32_t lobby_account(std::int32_t account) { return static_cast<std::uint32_t>(account); }

// The inverse of lobby_account: an id above 0x7FFFFFFF reaches the screens as a negative number,
// 0x80000001 as -2147483647 for instance. A negative id is therefore not an error mark in itself.
std::int32_t screen_id(std::uint32_t id) { return static_cast<std::int32_t>(id); }

// Set when the load state's entries were emptied while it had some.
constexpr std::size_t kLobbyRecordsFlag = 0xB73;

// A generation past 0x7FFFFFFF comes out negative. Two revisions can be compared for being equal
// or different, but the cast does not keep their order.
std::int32_t list_revision(std::uint32_t generation) { return static_cast<std::int32_t>(generation); }

gui::LobbyMessage screen_message(const LobbyMessage& message) {
    gui::LobbyMessage out;
    out.kind = message.kind;
    out.sender = message.sender;
    out.text = message.text;
    out.id = message.id;
    // The screens' record holds the mark as a number, so it is written out as exactly 1 or 0.
    out.read = message.read ? 1 : 0;
    return out;
}

// Shared by the player list and the contact list. The player list passes no game, so its people
// carry game id 0; the contact list fills it in.
gui::LobbyPersonRecord screen_person(std::uint32_t account, const std::string& name, std::uint32_t presence,
                                     std::uint32_t game = 0) {
    gui::LobbyPersonRecord out;
    out.id = screen_id(account);
    out.name = name;
    out.presence = static_cast<std::int32_t>(presence);
    out.game_id = screen_id(game);
    return out;
}

// Appends to the screens' list without clearing it, so entries the caller already had stay in
// front and keep their indices.
void put_universes(const std::vector<UniverseEntry>& from, std::vector<gui::UniverseEntry>& to) {
    for (const UniverseEntry& entry : from) to.push_back({static_cast<std::uint32_t>(entry.id), entry.name});
}

}  // namespace

// Gives the lobby, building it on the first call made in online mode outside a LAN session. Once
// built it is returned whatever the mode, and a null pointer is what sends the operations below to
// GuiHost. The opener is expected to fill services_.lobby, which the returned reference then
// shows.
const std::shared_ptr<FrontendLobby>& FrontendSession::lobby_link() {
    if (!services_.lobby && services_.open_lobby && runtime_->online_mode && !runtime_->lan_session) {
        // The opener is taken out of services_ before it runs. A call that comes back here from
        // inside it finds nothing to open and returns the pointer as it stands, and an opener that
        // throws or leaves the lobby null is not run a second time unless a new one is set.
        const std::function<void(FrontendServices&)> open = std::exchange(services_.open_lobby, {});
        open(services_);
    }
    return services_.lobby;
}

// The lobby is there for online play only: once the player went back and
// chose offline or LAN play, the lobby built for an earlier online visit is
// kept for the next one, but the screens must not see it (the offline
// command centre would try the lobby's channel and answer with a notice).
bool FrontendSession::lobby_present() {
    // Stricter than lobby_link(), which would still hand out a lobby kept from before. When the
    // mode fits, this test can itself build the lobby, as lobby_link() is then called.
    return runtime_->online_mode && !runtime_->lan_session && lobby_link() != nullptr;
}

bool FrontendSession::online_start() {
    // The pattern of the operations below: the first lobby_link() may build the lobby, and the
    // second then returns the pointer that was just tested. The choice rests on the link alone and
    // not on lobby_present(), so a lobby kept from an earlier online visit still answers here
    // after a change of mode.
    return lobby_link() ? lobby_link()->online_start() : GuiHost::online_start();
}

std::int32_t FrontendSession::network_config_list(std::vector<gui::NetworkConfig>& configurations,
                                                  std::vector<gui::UniverseChoice>& universes) {
    if (!lobby_link()) return GuiHost::network_config_list(configurations, universes);
    std::vector<ConnectionRow> rows;
    std::vector<NetworkConfigEntry> entries;
    // The lobby fills its own row types first; both lists are then appended to the caller's
    // vectors whatever the answer is, and the answer goes back unchanged.
    const std::int32_t answer = lobby_link()->network_config_list(rows, entries);
    for (const ConnectionRow& row : rows) configurations.push_back({row.label, row.flag});
    for (const NetworkConfigEntry& entry : entries) universes.push_back({entry.title, entry.server});
    return answer;
}

void FrontendSession::lobby_disconnect() {
    // GuiHost's version returns void as well, so returning its call is legal and serves as the
    // early way out. The other void operations use the same form.
    if (!lobby_link()) return GuiHost::lobby_disconnect();
    lobby_link()->disconnect();
}

// The online screens ask the lobby for its settings by key ("HXIS_SKIP",
// "LOBBY_DISABLE_REGISTER"); the lobby's query answers them whatever the key
// (the online lobby host with an empty text, so nothing is skipped and
// registration stays allowed).
std::string FrontendSession::lobby_setting(const std::string& key) {
    if (!lobby_link()) return GuiHost::lobby_setting(key);
    return lobby_link()->universe_text();
}

bool FrontendSession::universe_request() {
    return lobby_link() ? lobby_link()->request_universes() : GuiHost::universe_request();
}

// The online connect and options screens close the universe request when
// they leave; the lobby ends its own.
std::int32_t FrontendSession::universe_request_end() {
    // GuiHost has an answer of its own here; with a lobby the answer is a fixed 0 once the request
    // has been ended.
    if (!lobby_link()) return GuiHost::universe_request_end();
    lobby_link()->end_universe_request();
    return 0;
}

bool FrontendSession::universe_server_connect(std::int32_t index, std::vector<gui::UniverseEntry>& entries) {
    if (!lobby_link()) return GuiHost::universe_server_connect(index, entries);
    std::vector<UniverseEntry> found;
    // The flag is kept apart from the list: entries the lobby found are passed on even when it
    // reports no connection, so the caller must look at the returned value and not at whether the
    // list is empty.
    const bool connected = lobby_link()->connect_universe_server(index, found);
    put_universes(found, entries);
    return connected;
}

bool FrontendSession::universe_select(std::int32_t index) {
    return lobby_link() ? lobby_link()->select_universe(index) : GuiHost::universe_select(index);
}

bool FrontendSession::default_universe() {
    // The lobby answers with a number and the screens want a yes or no, so any nonzero number
    // counts as yes.
    return lobby_link() ? lobby_link()->default_universe() != 0 : GuiHost::default_universe();
}

void FrontendSession::policy_request() {
    if (!lobby_link()) return GuiHost::policy_request();
    lobby_link()->request_policies();
}

std::int32_t FrontendSession::announcement_download(std::vector<gui::LobbyAnnouncement>& rows) {
    if (!lobby_link()) return GuiHost::announcement_download(rows);
    std::vector<AnnouncementRow> found;
    // Rows that arrived are handed over whether or not the download is reported as done; only the
    // returned 1 or 0 tells the two apart.
    const bool downloaded = lobby_link()->download_announcements(found);
    for (const AnnouncementRow& row : found) rows.push_back({static_cast<std::int32_t>(row.id), row.text});
    return downloaded ? 1 : 0;
}

void FrontendSession::policy_request_end() {
    if (!lobby_link()) return GuiHost::policy_request_end();
    lobby_link()->end_policy_request();
}

// The lobby's answer is 1 when the whole document came, which is what
// asks the connect screen for the privacy policy after the usage one.
std::int32_t FrontendSession::policy_download(std::int32_t which, std::vector<std::string>& chunks) {
    if (!lobby_link()) return GuiHost::policy_download(which, chunks);
    // Zero asks for the usage policy and any other number for the privacy one. The chunks go
    // straight into the caller's vector, so the count in the note below covers everything the
    // vector holds, including what was there before the call.
    const std::int32_t result = lobby_link()->download_policy(which != 0, chunks) ? 1 : 0;
    note_once(std::string(which != 0 ? "004456c0 privacy" : "004456d0 usage") + " policy: " +
              std::to_string(chunks.size()) + " chunk(s) -> " + std::to_string(result));
    return result;
}

// The agent is told that entries of its load state went (+b73), and the
// online lobby keeps no records of its own to hand over; a count a lobby
// might report has no dispatch here.
std::pair<bool, std::int32_t> FrontendSession::hand_lobby_records_to_agent() {
    // The caller must have tested lobby_link() first, as it is used here without a check. Offline
    // nothing is touched: the agent's message count and its flag both stay as they are.
    if (!lobby_link()->is_online()) return {false, 0};
    const std::int32_t count = lobby_link()->pending_record_count();
    // The flag has to be decided before the count is cleared on the next line, or the old entries
    // would no longer be seen. With no pending records and a message count of 3 the flag is set
    // and the count becomes 0; with both at 0 the flag keeps its earlier value and is not cleared.
    if (count != 0 || agent_.state.message_count != 0) agent_.data.record[kLobbyRecordsFlag] = 1;
    agent_.state.message_count = 0;
    // Counts from 1 to 64 raise the unhosted error. Zero, a negative count and one above 64 go on
    // to the return, and the callers judge the number.
    if (count >= 1 && count <= 64) raise_not_hosted(0x2c8140, "the lobby records' dispatch (0044f290, 00336ec0)");
    return {true, count};
}

std::int32_t FrontendSession::lobby_records_to_agent() {
    if (!lobby_link()) return GuiHost::lobby_records_to_agent();
    const auto [connected, count] = hand_lobby_records_to_agent();
    // The answer is 1 only when the lobby is online and had nothing to hand over. An offline lobby
    // gives 0, and so does a count of 65, which gets past the hand-off without the error.
    return connected && count <= 0 ? 1 : 0;
}

std::int32_t FrontendSession::online_leave(std::int32_t reason) {
    if (!lobby_link()) return GuiHost::online_leave(reason);
    // The hand-off works only while is_online() holds, so it has to come before leave_online().
    // Its result is dropped, and the reason goes no further than GuiHost's version.
    hand_lobby_records_to_agent();
    lobby_link()->leave_online();
    note_once("002ca640 online leave (port lobby)");
    return 0;
}

bool FrontendSession::lobby_poll(std::string& notice) {
    if (!lobby_link()) return GuiHost::lobby_poll(notice);
    const std::optional<std::string> text = lobby_link()->poll_notices();
    // The caller's text is replaced only when there is a notice. An empty notice still counts as
    // one: the text becomes empty and the answer is true.
    if (text) notice = *text;
    return text.has_value();
}

bool FrontendSession::lobby_poll_state() {
    return lobby_link() ? lobby_link()->poll_state() : GuiHost::lobby_poll_state();
}

bool FrontendSession::universe_list_request(std::vector<gui::UniverseEntry>& list) {
    if (!lobby_link()) return GuiHost::universe_list_request(list);
    std::vector<UniverseEntry> found;
    const bool listed = lobby_link()->list_universes(found);
    put_universes(found, list);
    return listed;
}

std::int32_t FrontendSession::lobby_game_create(std::int32_t mission, std::int32_t agents, std::int32_t filter) {
    if (!lobby_link()) return GuiHost::lobby_game_create(mission, agents, filter);
    // Only the low byte of the filter reaches the lobby: 0x1FF arrives as 0xFF and 0x100 as 0.
    return lobby_link()->create_game(mission, agents, static_cast<std::uint8_t>(filter));
}

std::optional<std::int32_t> FrontendSession::account_rank(std::int32_t account) {
    return lobby_link() ? lobby_link()->cached_rank(lobby_account(account)) : GuiHost::account_rank(account);
}

void FrontendSession::lobby_agent_updated() {
    if (!lobby_link()) return GuiHost::lobby_agent_updated();
    lobby_link()->upload_agent_edit();
}

bool FrontendSession::cell_create(const std::string& name) {
    return lobby_link() ? lobby_link()->create_cell(name) != 0 : GuiHost::cell_create(name);
}

bool FrontendSession::online_active() {
    return lobby_link() ? lobby_link()->is_online() : GuiHost::online_active();
}

std::int32_t FrontendSession::lobby_error_code() {
    return lobby_link() ? lobby_link()->last_error() : GuiHost::lobby_error_code();
}

std::int32_t FrontendSession::lobby_message_count() {
    if (!lobby_link()) return GuiHost::lobby_message_count();
    return static_cast<std::int32_t>(lobby_link()->message_count());
}

std::optional<gui::LobbyMessage> FrontendSession::lobby_message(std::int32_t index) {
    if (!lobby_link()) return GuiHost::lobby_message(index);
    // The index is passed on without a range check here. The lobby decides whether it names a
    // message, and an empty answer stays empty for the screens.
    const std::optional<LobbyMessage> message = lobby_link()->message(index);
    if (!message) return std::nullopt;
    return screen_message(*message);
}

void FrontendSession::lobby_message_answer(std::int32_t index, std::int32_t answer) {
    if (!lobby_link()) return GuiHost::lobby_message_answer(index, answer);
    lobby_link()->answer_message(index, answer != 0);
}

void FrontendSession::lobby_message_store(std::int32_t index) {
    if (!lobby_link()) return GuiHost::lobby_message_store(index);
    // What the screens call storing a message reaches the lobby as marking it read, by the same
    // index that lobby_message and lobby_message_answer take.
    lobby_link()->mark_message_read(index);
}

bool FrontendSession::lobby_messages_changed() {
    return lobby_link() ? lobby_link()->messages_changed() : GuiHost::lobby_messages_changed();
}

void FrontendSession::set_lobby_messages_changed(std::int32_t flag) {
    if (!lobby_link()) return GuiHost::set_lobby_messages_changed(flag);
    lobby_link()->set_messages_changed(flag != 0);
}

std::int32_t FrontendSession::account_login(const std::string& name, const std::string& password) {
    if (!lobby_link()) return GuiHost::account_login(name, password);
    // The lobby's result code goes back as it is, here and in account_register and account_check,
    // so a new code in the lobby reaches the connect screens without a change in this layer.
    return lobby_link()->login(name, password);
}

std::int32_t FrontendSession::account_register(const std::string& name, const std::string& password) {
    if (!lobby_link()) return GuiHost::account_register(name, password);
    return lobby_link()->register_account(name, password);
}

std::int32_t FrontendSession::account_check(const std::string& name, const std::string& password) {
    if (!lobby_link()) return GuiHost::account_check(name, password);
    return lobby_link()->check_account(name, password);
}

std::int32_t FrontendSession::lobby_channel_join() {
    return lobby_link() ? lobby_link()->join_lobby_channel() : GuiHost::lobby_channel_join();
}

std::int32_t FrontendSession::lobby_state() {
    return lobby_link() ? lobby_link()->lobby_state() : GuiHost::lobby_state();
}

bool FrontendSession::lobby_mission_channel(std::int32_t mission) {
    if (!lobby_link()) return GuiHost::lobby_mission_channel(mission);
    // The mission number only changes its sign type on the way in, and the lobby's numeric answer
    // becomes true for anything but zero.
    return lobby_link()->join_mission_channel(static_cast<std::uint32_t>(mission)) != 0;
}

void FrontendSession::lobby_channel_leave() {
    if (!lobby_link()) return GuiHost::lobby_channel_leave();
    lobby_link()->leave_lobby_channel();
}

std::int32_t FrontendSession::lobby_game_room() {
    return lobby_link() ? lobby_link()->enter_game_room() : GuiHost::lobby_game_room();
}

void FrontendSession::lobby_room_leave() {
    if (!lobby_link()) return GuiHost::lobby_room_leave();
    lobby_link()->leave_game_room();
}

void FrontendSession::lobby_room_list_kind(std::int32_t kind) {
    if (!lobby_link()) return GuiHost::lobby_room_list_kind(kind);
    lobby_link()->set_room_list_kind(kind);
}

void FrontendSession::lobby_update(std::optional<gui::LobbyCallback>& callback) {
    if (!lobby_link()) return GuiHost::lobby_update(callback);
    // The update runs before the result is taken, so a result that this very update produces
    // reaches the screen in the same call. One call passes on at most one result, and without one
    // the caller's callback keeps what it held.
    lobby_link()->update();
    if (const std::optional<CallbackResult> result = lobby_link()->take_callback_result())
        callback = gui::LobbyCallback{result->status, static_cast<std::int32_t>(result->code)};
}

void FrontendSession::lobby_game_cleanup() {
    if (!lobby_link()) return GuiHost::lobby_game_cleanup();
    lobby_link()->leave_game();
}

// The game's owner is the id its list entry carries; the players a join
// takes are the game's limit. A contact's game is not told apart by the
// lobby, so no join asks first.
std::optional<gui::LobbyGameInfo> FrontendSession::lobby_game_info(std::int32_t game) {
    if (!lobby_link()) return GuiHost::lobby_game_info(game);
    const std::optional<GameInfo> info = lobby_link()->game_info(static_cast<std::uint32_t>(game));
    // A game the lobby cannot describe gives an empty answer, which the caller must tell apart
    // from a record whose fields are zero.
    if (!info) return std::nullopt;
    gui::LobbyGameInfo out;
    out.players = info->max_players;
    out.entry_id = screen_id(info->owner);
    out.mission = info->mission;
    out.text = info->text;
    return out;
}

namespace {

// A game of the lobby's cache as the GUI reads it; the cache keeps no name.
gui::LobbyGame cached_lobby_game(const GameCacheEntry& entry) {
    gui::LobbyGame game;
    game.id = static_cast<std::int32_t>(entry.world_id);
    // The mission is the second of the entry's values. lobby_game_info takes its mission from a
    // field of its own, so a change in how the cache orders its values has to be followed here.
    game.mission = static_cast<std::int32_t>(entry.values[1]);
    game.players = static_cast<std::int32_t>(entry.players);
    game.capacity = static_cast<std::int32_t>(entry.max_players);
    return game;
}

}  // namespace

// The lobby hands over the games it gathered since the last call and keeps
// none of them.
std::vector<gui::LobbyGame> FrontendSession::lobby_game_cache() {
    // Without a lobby the list is empty straight away and GuiHost is not asked; lobby_game_entry
    // likewise gives an empty optional.
    if (!lobby_link()) return {};
    std::vector<gui::LobbyGame> games;
    for (const GameCacheEntry& entry : lobby_link()->take_cache_changes()) {
        games.push_back(cached_lobby_game(entry));
        // The note reads the mission from the record just added, so it shows the number the
        // screens get. The status appears in the note only, as the screens' record is not given
        // it.
        note_once("0044edc0 game cache " + std::to_string(entry.world_id) + ": players " + std::to_string(entry.players) +
             "/" + std::to_string(entry.max_players) + ", mission " + std::to_string(games.back().mission) +
             ", status " + std::to_string(entry.status));
    }
    return games;
}

std::optional<gui::LobbyGame> FrontendSession::lobby_game_entry(std::int32_t game) {
    if (!lobby_link()) return std::nullopt;
    const std::optional<GameCacheEntry> entry = lobby_link()->cached_game(static_cast<std::uint32_t>(game));
    if (!entry) return std::nullopt;
    // Uses the same conversion as the whole cache, so a game looked up by its id reads the same as
    // it would in lobby_game_cache.
    return cached_lobby_game(*entry);
}

std::int32_t FrontendSession::lobby_game_join(std::int32_t game) {
    if (!lobby_link()) return GuiHost::lobby_game_join(game);
    // No password is passed with the join. The lobby is given one through lobby_game_password, and
    // lobby_join_needs_password tells whether it refused a join for want of it.
    return lobby_link()->join_game(static_cast<std::uint32_t>(game));
}

void FrontendSession::lobby_game_join_end() {
    if (!lobby_link()) return GuiHost::lobby_game_join_end();
    lobby_link()->end_join();
}

void FrontendSession::set_lobby_state(std::int32_t state) {
    if (!lobby_link()) return GuiHost::set_lobby_state(state);
    lobby_link()->set_lobby_state(state);
}

// The game's own network update is the LAN session's pump, which the lobby
// joins the game through.
void FrontendSession::lobby_game_data_update() {
    // Both the lobby and the poll function are needed. A lobby without lan_poll falls back to
    // GuiHost, since there is no session to pump.
    if (!lobby_link() || !services_.lan_poll) return GuiHost::lobby_game_data_update();
    services_.lan_poll();
}

// The console started its network modules before a game was created or
// joined; the port's lobby runs without them, so only the note remains.
void FrontendSession::network_modules_start() {
    if (!lobby_link()) return GuiHost::network_modules_start();
    note_once("001698c0 / 00165bc0 network start (port: no TRM modules)");
}

std::uint64_t FrontendSession::lobby_join_clock() {
    // The clock comes from the services and not from the lobby, so it is tested apart: if either
    // is unset, GuiHost's clock is used.
    if (!lobby_link() || !services_.lobby_clock_ms) return GuiHost::lobby_join_clock();
    return services_.lobby_clock_ms();
}

std::int32_t FrontendSession::session_account_id() {
    return lobby_link() ? screen_id(lobby_link()->account_id()) : GuiHost::session_account_id();
}

gui::LobbyGameList FrontendSession::lobby_game_list() {
    if (!lobby_link()) return GuiHost::lobby_game_list();
    // The rows and their generation are taken in one call, so the revision given to the screens
    // belongs to exactly these rows. Asking twice could pair a newer number with older rows.
    const ListSnapshot<GameListEntry> list = lobby_link()->game_list();
    gui::LobbyGameList out;
    out.revision = list_revision(list.generation);
    for (const GameListEntry& row : list.rows)
        out.games.push_back({screen_id(row.world_id), row.game_text, static_cast<std::int32_t>(row.value_a),
                             static_cast<std::int32_t>(row.value_b)});
    return out;
}

bool FrontendSession::lobby_chat_send(const std::string& text, std::int32_t channel) {
    if (!lobby_link()) return GuiHost::lobby_chat_send(text, channel);
    // The channel is no account; lobby_account serves here only for its cast, which keeps the
    // bits, so channel -1 goes out as 0xFFFFFFFF.
    return lobby_link()->send_chat(text, lobby_account(channel)) != 0;
}

std::vector<gui::LobbyChatRecord> FrontendSession::lobby_chat_records() {
    if (!lobby_link()) return GuiHost::lobby_chat_records();
    std::vector<gui::LobbyChatRecord> out;
    for (const ChatRecord& record : lobby_link()->take_chat_records())
        out.push_back({record.id, record.sender, record.text, static_cast<std::uint8_t>(record.is_private ? 1 : 0)});
    return out;
}

gui::LobbyPersonList FrontendSession::lobby_player_list() {
    if (!lobby_link()) return GuiHost::lobby_player_list();
    const ListSnapshot<PlayerListEntry> list = lobby_link()->player_list();
    gui::LobbyPersonList out;
    out.revision = list_revision(list.generation);
    // The row's value becomes the person's presence, and the game id is left at its default of 0.
    for (const PlayerListEntry& row : list.rows) out.people.push_back(screen_person(row.account_id, row.name, row.value));
    return out;
}

void FrontendSession::lobby_contacts() {
    if (!lobby_link()) return GuiHost::lobby_contacts();
    lobby_link()->open_contacts();
}

void FrontendSession::lobby_contacts_end() {
    if (!lobby_link()) return GuiHost::lobby_contacts_end();
    lobby_link()->close_contacts();
}

gui::LobbyPersonList FrontendSession::buddy_list() {
    if (!lobby_link()) return GuiHost::buddy_list();
    const ListSnapshot<ContactRow> list = lobby_link()->contact_list();
    gui::LobbyPersonList out;
    out.revision = list_revision(list.generation);
    // Contacts carry the id of their game as well. It is the same world id that lobby_game_list
    // and the game cache give as a game's id, so a contact can be matched to a listed game.
    for (const ContactRow& row : list.rows)
        out.people.push_back(screen_person(row.account_id, row.name, row.status, row.world_id));
    return out;
}

bool FrontendSession::buddy_remove(std::int32_t account) {
    if (!lobby_link()) return GuiHost::buddy_remove(account);
    return lobby_link()->remove_contact(account) != 0;
}

std::int32_t FrontendSession::lobby_account_id(const std::string& name) {
    if (!lobby_link()) return GuiHost::lobby_account_id(name);
    return screen_id(lobby_link()->on_account_get_id(name));
}

bool FrontendSession::buddy_add(std::int32_t account) {
    if (!lobby_link()) return GuiHost::buddy_add(account);
    // A buddy is added by way of an invitation. True means only that the lobby's call gave a
    // nonzero answer; the contacts themselves are read through buddy_list.
    return lobby_link()->invite_contact(account) != 0;
}

bool FrontendSession::account_stats(std::int32_t account, gui::AgentRecordBytes& record) {
    if (!lobby_link()) return GuiHost::account_stats(account, record);
    // The lobby fills a local record first. When it fails the caller's bytes stay untouched, and
    // when it succeeds assign replaces them whole, size included, so no tail of a longer older
    // record is left behind.
    AccountStatsRecord filled{};
    if (!lobby_link()->on_account_stats(lobby_account(account), filled)) return false;
    record.assign(filled.begin(), filled.end());
    return true;
}

bool FrontendSession::cell_is_leader() {
    return lobby_link() ? lobby_link()->is_cell_leader() : GuiHost::cell_is_leader();
}

bool FrontendSession::my_cells() {
    return lobby_link() ? lobby_link()->has_cell() : GuiHost::my_cells();
}

std::string FrontendSession::cell_name() {
    return lobby_link() ? lobby_link()->cell_name() : GuiHost::cell_name();
}

void FrontendSession::cell_by_id(std::string& name, std::int32_t cell) {
    if (!lobby_link()) return GuiHost::cell_by_id(name, cell);
    const CellNameLookup found = lobby_link()->cell_name_by_id(cell);
    // The name is written only when the lobby knows the cell. Otherwise the caller's text stays,
    // so a caller that wants an empty name for an unknown cell has to clear it beforehand.
    if (found.found) name = found.name;
}

bool FrontendSession::cell_is_member(std::int32_t account) {
    if (!lobby_link()) return GuiHost::cell_is_member(account);
    return lobby_link()->is_cell_member(lobby_account(account));
}

bool FrontendSession::contacts_test(std::int32_t account) {
    if (!lobby_link()) return GuiHost::contacts_test(account);
    return lobby_link()->is_contact(lobby_account(account));
}

bool FrontendSession::cell_invite(std::int32_t account) {
    if (!lobby_link()) return GuiHost::cell_invite(account);
    return lobby_link()->invite_to_cell(lobby_account(account)) != 0;
}

bool FrontendSession::cell_member_lists() {
    // Opens the cell in the lobby; cell_member_lists_release is the closing half of the pair.
    return lobby_link() ? lobby_link()->open_cell() != 0 : GuiHost::cell_member_lists();
}

void FrontendSession::cell_member_lists_release() {
    if (!lobby_link()) return GuiHost::cell_member_lists_release();
    lobby_link()->close_cell();
}

// The lobby does not say which member leads the cell; the screens mark the
// leader from their own leader test.
std::vector<gui::CellMember> FrontendSession::cell_member_list() {
    if (!lobby_link()) return GuiHost::cell_member_list();
    std::vector<gui::CellMember> out;
    // The 0 in each record is the leader mark, left unset for every member.
    for (const CellMember& member : lobby_link()->cell_members())
        out.push_back({screen_id(member.account_id), member.name, 0, static_cast<std::int32_t>(member.value)});
    return out;
}

std::string FrontendSession::cell_message() {
    return lobby_link() ? lobby_link()->cell_message() : GuiHost::cell_message();
}

bool FrontendSession::cell_message_update(const std::string& text) {
    if (!lobby_link()) return GuiHost::cell_message_update(text);
    return lobby_link()->set_cell_message(text) != 0;
}

bool FrontendSession::cell_resign() {
    return lobby_link() ? lobby_link()->leave_cell() != 0 : GuiHost::cell_resign();
}

bool FrontendSession::cell_member_remove(std::int32_t account) {
    if (!lobby_link()) return GuiHost::cell_member_remove(account);
    return lobby_link()->remove_cell_member(lobby_account(account)) != 0;
}

void FrontendSession::lobby_game_password(const std::string& password) {
    if (!lobby_link()) return GuiHost::lobby_game_password(password);
    lobby_link()->set_join_password(password);
}

std::optional<std::int32_t> FrontendSession::lobby_joined_level() {
    return lobby_link() ? lobby_link()->take_level_announcement() : GuiHost::lobby_joined_level();
}

bool FrontendSession::lobby_join_needs_password() {
    // Without a lobby the test stops at its left side, so the answer is false and the right side
    // is not evaluated on a null pointer.
    return lobby_link() && lobby_link()->join_refused_for_password();
}

}  // namespace tovik
