#include "lobby_screen.h"

#include "gui_arith.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui_level_table.h"

namespace tovik::frontend_screens {

namespace {

constexpr std::int32_t kJoinWaitString = 21;
constexpr std::int32_t kJoinRefusedString = 104;
constexpr std::int32_t kJoinFailedTitle = 102;
constexpr std::int32_t kJoinConfirmTitle = 137;
constexpr std::int32_t kJoinConfirmText = 138;
constexpr std::int32_t kJoinWrongLevel = 4981528;
constexpr std::int32_t kJoinLeaveForLevel = 3;
constexpr std::size_t kJoinLevelNameLimit = 128;
constexpr std::size_t kJoinPasswordLimit = 31;
constexpr std::size_t kJoinHostNameLimit = 15;
// The callback values a LAN join's state stands for: the keys of the
// host's refusal ("F_TO_JOINGAME") and of a failed connection
// ("F_TO_CONNECT").
constexpr std::int32_t kLanJoinRefused = 4979224;
constexpr std::int32_t kLanJoinFailed = 4979128;

void join_clear_callback(gui::GuiRuntime& runtime) {
    runtime.lobby_callback_received = 0;
    runtime.lobby_callback_kind = 0;
    runtime.lobby_callback_value = 0;
}

// The level checks of a join; the level slot of the entry's mission, -1
// when the game cannot be joined from here.
std::int32_t join_level_slot(gui::GuiRuntime& runtime, const LobbyListEntry& entry) {
    if (entry.level < 0 || entry.level > 8) return -1;
    const std::int32_t slot = online_mission_level_slot(entry.level);
    if (slot < 0) return -1;
    if (runtime.level_slot != -1 && runtime.level_slot != slot) return -1;
    if (gui::kGuiLevels[static_cast<std::size_t>(slot)].name.empty()) return -1;
    return slot;
}

// A join that did not reach its game: the level selection returns to what
// it was and the wait popup goes.
void join_give_up(gui::GuiRuntime& runtime, std::int32_t remembered_slot, std::int32_t wait) {
    runtime.select_level(remembered_slot);
    runtime.close_popup(wait);
    join_clear_callback(runtime);
}

// A joined game hands over to its level: the flow starts it as a network
// level. The front end hands off the runtime's level name, which the
// command centre set to the level it last chose; a game joined from the
// contacts or the cell (no level chosen) or of another level would load
// that level instead of the joined game's, so the join names its own.
void join_leave_for_level(gui::GuiRuntime& runtime) {
    runtime.level_name = runtime.level_to_load;
    runtime.previous_flow_request = runtime.flow_request;
    runtime.flow_request = kJoinLeaveForLevel;
    runtime.start_networked = true;
    runtime.start_requested = true;
}

// The LAN join records its own answer. The frame's callback message is
// refused while the play is over the LAN (lobby callbacks are the online
// lobby's), and the LAN mode always has that flag set, so going through it
// would leave every LAN join waiting its full minute and failing.
void lan_join_record(gui::GuiRuntime& runtime, const gui::Widget& screen, std::int32_t kind, std::int32_t value) {
    if (!screen.has(gui::kWidgetShown)) return;
    runtime.lobby_callback_kind = kind;
    runtime.lobby_callback_value = value;
    runtime.lobby_callback_received = 1;
}

void join_lan_game(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry& entry, std::int32_t wait,
                   std::int32_t slot) {
    gui::GuiHost& host = runtime.host();
    const std::vector<gui::GuiHost::LanGame> games = host.lan_games();
    const auto found = std::find_if(games.begin(), games.end(),
                                    [&](const gui::GuiHost::LanGame& game) { return game.id == entry.lan_key; });
    if (found == games.end() || found->mission != entry.level || lobby_lan_game_id(found->id) != entry.id) {
        show_join_failure(runtime, entry, kJoinRefusedString);
        runtime.close_popup(wait);
        return;
    }
    const gui::GuiHost::LanGame game = *found;
    runtime.saved_agent_count = game.capacity >= 1 && game.capacity <= 4 ? game.capacity : 4;
    host.other_players_reset(0);
    const std::int32_t remembered_slot = runtime.level_slot;
    runtime.select_level(slot);
    if (!host.lan_join(game.id)) {
        show_join_failure(runtime, entry, kJoinRefusedString);
        join_give_up(runtime, remembered_slot, wait);
        return;
    }
    // Each pass draws one front-end frame, so the wait popup stays on
    // screen while the host answers.
    const std::uint64_t start = host.lan_clock();
    while (!runtime.lobby_callback_received && host.lan_clock() - start < kJoinWaitMs) {
        host.card_wait_poll();
        host.lan_poll();
        switch (host.lan_join_state()) {
        case gui::GuiHost::LanJoin::Joined: lan_join_record(runtime, screen, 1, 0); break;
        case gui::GuiHost::LanJoin::Refused: lan_join_record(runtime, screen, 0, kLanJoinRefused); break;
        case gui::GuiHost::LanJoin::Failed: lan_join_record(runtime, screen, 0, kLanJoinFailed); break;
        default: break;
        }
    }
    if (runtime.lobby_callback_received && runtime.lobby_callback_kind != 0) {
        join_leave_for_level(runtime);
        runtime.close_popup(wait);
        join_clear_callback(runtime);
        return;
    }
    std::string text = gui::string_before_nul(
        host.GetString(runtime.lobby_callback_received ? runtime.lobby_callback_error_key(runtime.lobby_callback_value)
                                                       : std::string("F_TO_CONNECT"))
            .value_or(std::string()));
    if (runtime.lobby_callback_received && runtime.lobby_callback_value == kLanJoinRefused)
        if (std::optional<std::string> own = host.lan_refusal_text()) text = *own;
    runtime.open_popup(2, runtime.lobby_string(kJoinFailedTitle), text, nullptr, 0);
    host.lan_join_cancel();
    join_give_up(runtime, remembered_slot, wait);
}

void join_online_game(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& data,
                      const LobbyListEntry& entry, bool ask, std::int32_t wait, std::int32_t slot) {
    gui::GuiHost& host = runtime.host();
    const std::optional<gui::LobbyGameInfo> info = host.lobby_game_info(entry.game_id);
    if (!info || info->mission != entry.level) {
        show_join_failure(runtime, entry, kJoinRefusedString);
        runtime.close_popup(wait);
        return;
    }
    if (info->entry_id != entry.id) {
        const bool contact_game =
            data.mission_list != nullptr && data.mission_list->in_game_joinable != 0 && info->confirm != 0;
        if (!contact_game) {
            show_join_failure(runtime, entry, kJoinRefusedString);
            runtime.close_popup(wait);
            return;
        }
        if (ask) {
            const std::string name = gui::string_before_nul(info->text.substr(0, info->text.find('\t')));
            if (!name.empty() && name.size() <= kJoinHostNameLimit) {
                data.retry_game = entry;
                runtime.open_popup(4, runtime.lobby_string(kJoinConfirmTitle),
                                   runtime.format_lobby_string(kJoinConfirmText, name, std::nullopt), &screen,
                                   kJoinConfirmReply);
            } else {
                show_join_failure(runtime, entry, kJoinRefusedString);
            }
            runtime.close_popup(wait);
            return;
        }
    }
    runtime.saved_agent_count = info->players >= 1 && info->players <= 4 ? info->players : 4;
    host.other_players_reset(0);
    host.network_modules_start();
    const std::int32_t lobby_state = host.lobby_state();
    const std::int32_t remembered_slot = runtime.level_slot;
    runtime.select_level(slot);
    if (host.lobby_game_join(entry.game_id) == 0) {
        show_join_failure(runtime, entry, online_join_failure_string(host.lobby_error_code()));
        join_give_up(runtime, remembered_slot, wait);
        return;
    }
    // The lobby answers through its callback or by reporting the level it
    // joined; each pass draws one front-end frame so the wait popup stays
    // on screen.
    const std::uint64_t start = host.lobby_join_clock();
    while (!runtime.lobby_callback_received && host.lobby_join_clock() - start < kJoinWaitMs) {
        host.card_wait_poll();
        std::optional<gui::LobbyCallback> callback;
        host.lobby_update(callback);
        if (callback) lobby_record_callback(runtime, screen, callback->kind, callback->value);
        host.lobby_game_data_update();
        if (const std::optional<std::int32_t> joined = host.lobby_joined_level()) {
            if (*joined == runtime.level_slot)
                lobby_record_callback(runtime, screen, 1, 0);
            else
                lobby_record_callback(runtime, screen, 0, kJoinWrongLevel);
        }
    }
    if (runtime.lobby_callback_received && runtime.lobby_callback_kind != 0) {
        join_leave_for_level(runtime);
        runtime.close_popup(wait);
        join_clear_callback(runtime);
        return;
    }
    const bool password = runtime.lobby_callback_received && host.lobby_join_needs_password();
    if (!password) {
        const std::string key = runtime.lobby_callback_received
                                    ? runtime.lobby_callback_error_key(runtime.lobby_callback_value)
                                    : std::string("F_TO_CONNECT");
        runtime.open_popup(2, runtime.lobby_string(kJoinFailedTitle),
                           gui::string_before_nul(host.GetString(key).value_or(std::string())), nullptr, 0);
    }
    host.lobby_game_cleanup();
    host.lobby_game_join_end();
    host.set_lobby_state(lobby_state);
    runtime.select_level(remembered_slot);
    if (password) {
        data.retry_game = entry;
        // A refused password of the player's own is said before the
        // keyboard asks again: the keyboard alone looks as if nothing had
        // happened.
        if (data.password_given)
            runtime.open_popup(2, runtime.lobby_string(kJoinFailedTitle), kJoinWrongPasswordText, &screen,
                               kJoinWrongPasswordReply);
        else
            ask_join_password(runtime, screen);
    }
    runtime.close_popup(wait);
    join_clear_callback(runtime);
}

}  // namespace

std::int32_t online_join_failure_string(std::int32_t error_code) {
    switch (error_code) {
    case 2: return 106;
    case 51: return 110;
    case 53: return 107;
    case 54: return 108;
    case 55: return 109;
    case 57: return 118;
    default: return kJoinRefusedString;
    }
}

bool lobby_record_callback(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t kind, std::int32_t value) {
    if (runtime.lan_session || !screen.has(gui::kWidgetShown)) return false;
    runtime.lobby_callback_kind = kind;
    runtime.lobby_callback_value = value;
    runtime.lobby_callback_received = 1;
    return true;
}

void join_lobby_game(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& data,
                     const LobbyListEntry& entry, bool ask) {
    if (data.shown == nullptr) return;
    const bool online = runtime.host().online_active();
    if (!online && !runtime.lan_mode) return;
    const std::int32_t wait = runtime.open_popup(0, std::nullopt, runtime.lobby_string(kJoinWaitString), nullptr, 0);
    const std::int32_t slot = join_level_slot(runtime, entry);
    if (slot < 0) {
        show_join_failure(runtime, entry, kJoinRefusedString);
        runtime.close_popup(wait);
        return;
    }
    std::string level(gui::kGuiLevels[static_cast<std::size_t>(slot)].name);
    if (level.size() > kJoinLevelNameLimit) level.resize(kJoinLevelNameLimit);
    runtime.level_to_load = level;
    if (online)
        join_online_game(runtime, screen, data, entry, ask, wait, slot);
    else
        join_lan_game(runtime, screen, entry, wait, slot);
}

void join_with_password(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& data,
                        const std::string& password) {
    runtime.host().lobby_game_password(password);
    const LobbyListEntry game = data.retry_game;
    data.password_given = 1;
    join_lobby_game(runtime, screen, data, game, false);
    data.password_given = 0;
}

void ask_join_password(gui::GuiRuntime& runtime, gui::Widget& screen) {
    if (gui::Widget* keyboard = runtime.load_screen("GuiKeyboard", std::string("KEYBOARD")))
        runtime.open_keyboard(*keyboard, runtime.host().GetString("password"), std::string(), &screen,
                              kJoinPasswordLimit, kJoinPasswordReply, 1);
}

}  // namespace tovik::frontend_screens
