// GuiAgentInfo: the agent's personnel file (name, agency cell, rank and
// badge, twelve statistics, the best rating of each rating group, the
// earned awards) with a turnable figure of the agent, a GuiAgentDisplay.

#include <bit>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "agent_edit_screens.h"
#include "agent_info_screen.h"
#include "agent_part_cache.h"
#include "compact_appearance.h"
#include "gui_arith.h"
#include "gui_host.h"
#include "lobby_screen.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiRuntime;
using gui::Widget;

// Fills and runs the personnel file in two modes that share one AgentInfoState held by the screen
// widget. show_own_agent_info reads the current agent from the host, while fill_lobby_agent_info
// decodes a lobby player's account record. Both put the names, rank, statistics and earned flags
// into the state and the look into the figure, then call show_agent_info, which turns the state
// into widget contents. Activation has to come first, because it finds the widgets the later steps
// write to. The screen's input handler sets the speed at which the figure's own update turns it.
constexpr std::uint8_t kAgentInfoScreenButtonType = 2;
constexpr std::uint8_t kBitmapType = 23;
constexpr std::uint8_t kTextArrayType = 24;
constexpr std::uint8_t kAgentDisplayType = 50;
constexpr float kAgentInfoScreenPi = 3.1415927f;
constexpr float kAgentInfoScreenTwoPi = 6.2831855f;

// Statistic counters in display order; -1 and -2 mark the two ratios.
constexpr std::int32_t kStatisticOrder[12] = {13, 9, 10, 2, 1, 4, -1, -2, 6, 7, 8, 0};

// The text of a string key, up to its first NUL; empty when the host has
// none.
std::string key_text(GuiRuntime& runtime, const std::string& key) {
    return gui::string_before_nul(runtime.host().GetString(key).value_or(""));
}

// The text of an award's "<name key>_S" key.
std::string award_short_text(GuiRuntime& runtime, std::int32_t id) {
    // A name key of up to 125 characters fits together with "_S" and the NUL. snprintf cuts a
    // longer one, and the lookup then uses the cut key.
    char key[128];
    std::snprintf(key, sizeof key, "%s_S", runtime.host().award_name_key(id).c_str());
    return key_text(runtime, key);
}

// Being [[noreturn]], it lets callers use a pointer right after their null test without another
// branch.
[[noreturn]] void missing(std::uint32_t site, const char* name) {
    throw_gui_runtime_unhosted(site, std::string("a null ") + name);
}

// Activation may store null for a child it did not find. The failure is raised here, at the point
// of use, with the site number of that use.
Widget& required(Widget* widget, std::uint32_t site, const char* name) {
    if (!widget) missing(site, name);
    return *widget;
}

// Null stands both for a missing widget and for a widget without figure data, so callers need a
// single test.
gui::GuiAgentDisplayData* figure_of(Widget* figure) {
    return figure ? figure->data.agent_display.get() : nullptr;
}

// The change is relative to the present height, so every further call on the same list takes
// `less` off again. A widget without text-list data is left alone.
void set_list_row_height(Widget& list, std::int32_t less) {
    if (gui::GuiTextListWidgetData* data = list.data.text_list.get())
        GuiRuntime::list_set_row_height(list, data->row_height - less);
}

// Two columns: the first `first` wide, the second the rest of the width
// (10 when nothing is left).
void two_columns(Widget& array, std::int32_t first) {
    // The width handed over for column 1 is 10 whatever `first` is; no remainder is worked out
    // here.
    GuiRuntime::list_set_column_width(array, 0, first);
    GuiRuntime::list_set_column_width(array, 1, 10);
}

// Scales 0..255 to 0..1 with full alpha: 190, 231, 255 becomes about 0.745, 0.906, 1.0.
gui::Colour byte_colour(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f, 1.0f};
}

// The account record's kind of an agent record.
constexpr std::uint8_t kAccountAgentKind = 11;

// The low byte comes first: bytes 0x34, 0x12 give 0x1234. There is no range check here; the
// offsets used below end at byte 236, inside the 252 that check_lobby_account_record demands.
std::uint32_t record_u16(const gui::AgentRecordBytes& record, std::size_t at) {
    return static_cast<std::uint32_t>(record[at]) | static_cast<std::uint32_t>(record[at + 1]) << 8;
}

// Joins two 16-bit halves, low half first, and reinterprets the result as signed. Four 0xFF bytes
// therefore give -1, the value that marks a player without a cell.
std::int32_t record_i32(const gui::AgentRecordBytes& record, std::size_t at) {
    return static_cast<std::int32_t>(record_u16(record, at) | record_u16(record, at + 2) << 16);
}

// Where each statistic of the file sits in the account record, by display
// position, and its width in bytes.
struct AccountStatField {
    // Index into AgentInfoState::stats, the same display position that indexes kStatisticOrder.
    std::size_t stat;
    std::size_t offset;
    // Widths 1 and 2 are read as unsigned numbers; any other value is read as four signed bytes.
    std::size_t width;
};

// The display positions 0 to 11 occur once each, so no statistic stays zero for want of an entry.
// Positions 6 and 7 are the percentages: the record carries them ready-made in one byte, whereas
// the own-agent path computes them from counters.
constexpr AccountStatField kAccountStatFields[] = {
    {6, 2, 1}, {7, 3, 1}, {0, 4, 2},  {4, 6, 2},  {5, 8, 2},   {8, 10, 2},
    {9, 12, 2}, {1, 16, 4}, {2, 20, 4}, {3, 24, 4}, {11, 28, 4}, {10, 32, 4},
};

// One 32-bit word of flags: bits 0 to 23 are the ratings, bits 24 to 31 the awards. It ends at
// byte 40, where the appearance starts, and the appearance's 192 bytes end at 232, where the cell
// id starts.
constexpr std::size_t kAccountEarnedOffset = 36;
constexpr std::size_t kAccountAppearanceOffset = 40;
constexpr std::size_t kAccountAppearanceSize = 192;
constexpr std::size_t kAccountCellOffset = 232;

}  // namespace

// The reference points into data the screen widget holds, so it must not be used once the screen
// has been destroyed.
gui::AgentInfoState& agent_info_state(Widget& screen) {
    gui::AgentInfoState* state = screen.data.agent_info.get();
    if (!state) throw_gui_runtime_unhosted(0x00361d30, "GuiAgentInfo without its state");
    return *state;
}

std::int32_t statistics_ratio(std::int32_t a, std::int32_t b) {
    // A zero b would divide by zero; a zero a gives 0 in any case.
    if (a == 0 || b == 0) return 0;
    // Divides first and multiplies afterwards, both in single precision. Swapping the two could
    // round differently and move a result across a whole number. For a = 2 and b = 3 the share is
    // about 66.67 and the statistic becomes 66.
    const float share =
        gui::gui_mul(gui::gui_div(static_cast<float>(a), static_cast<float>(b)), 100.0f);
    if (std::isnan(share)) throw_gui_runtime_unhosted(0x00360b60, "cvt.w.s of NaN");
    return gui::gui_cvt_w_s(share, 0x00360b60);
}

// Looks the children up once and keeps the pointers for the other handlers. Most of them may be
// null at this point; the two lists may not, since they are changed straight away.
void agent_info_activate(GuiRuntime& runtime, Widget& screen) {
    runtime.activate_widget(screen);
    gui::AgentInfoState& state = agent_info_state(screen);
    state.start_button = GuiRuntime::find_widget(&screen, "start_button");
    state.value_agent = text_child(screen, "value_agent");
    state.value_rank = text_child(screen, "value_rank");
    state.value_cell = text_child(screen, "value_cell");
    state.ratings_list = child_of_type(screen, "ratings_list", kTextArrayType);
    state.statistics = child_of_type(screen, "statistics", kTextArrayType);
    state.button_01 = child_of_type(screen, "01", kAgentInfoScreenButtonType);
    state.button_02 = child_of_type(screen, "02", kAgentInfoScreenButtonType);
    state.thumbnail = child_of_type(screen, "thumbnail", kBitmapType);
    state.playercharacter = child_of_type(screen, "playercharacter", kAgentDisplayType);
    // The option is set on the widget and, when there is one, on its layout, so that the two
    // agree.
    if (Widget* cell = state.value_cell) {
        cell->text_option_b = 1;
        if (cell->layout) cell->layout->option_b = 1;
    }
    Widget& ratings = required(state.ratings_list, 0x00361d30, "ratings_list");
    Widget& statistics = required(state.statistics, 0x00361d40, "statistics");
    // Both lists are for reading, so focus must not land on them. The complement is computed as an
    // int and has to be cast back to the 16-bit flag type.
    ratings.flags &= static_cast<std::uint16_t>(~gui::kWidgetFocusable);
    statistics.flags &= static_cast<std::uint16_t>(~gui::kWidgetFocusable);
    set_list_row_height(statistics, 2);
    set_list_row_height(ratings, 4);
    // Nothing here uses the cache. Testing for it now makes a host without one fail at activation
    // and not later, when the figure wakes or a lobby look is expanded.
    if (!runtime.host().part_cache())
        throw_gui_runtime_unhosted(0x002c9d50, "the front end's character data (app +260)");
}

void agent_info_wake(GuiRuntime& runtime, Widget& screen) {
    runtime.wake_widget(screen);
    if (Widget* start = agent_info_state(screen).start_button) start->value = -1;
}

void agent_info_sleep(GuiRuntime& runtime, Widget& screen) {
    runtime.sleep_widget(screen);
}

void agent_info_update(GuiRuntime& runtime, Widget& screen, float frames) {
    runtime.update_children(screen, frames);
    // The last canvas child is taken as the screen on top. While another one lies above this
    // screen the speed is held at 0, so the figure does not go on turning for a button whose
    // release may be delivered elsewhere.
    const auto& open = runtime.canvas.children;
    if (!open.empty() && open.back() == &screen) return;
    if (gui::GuiAgentDisplayData* figure = figure_of(agent_info_state(screen).playercharacter))
        figure->turn_speed = 0.0f;
}

bool agent_info_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    // Other event kinds and the second pad are reported as not handled.
    if (event.kind != 1 || event.port != 0) return false;
    gui::AgentInfoState& state = agent_info_state(screen);
    const bool press = event.released == 0;
    switch (event.code) {
        case gui::kPadTriangle:
            if (!press) return false;
            // In lobby mode the file lies over the widget that opened it, so leaving means showing
            // that widget again and destroying this one. The agent's own file switches to the
            // dossier screen.
            if (state.lobby_player) {
                // The opener may have been destroyed while the file was open, so the runtime is
                // asked whether it still lives before its flags are touched.
                if (state.opener && runtime.widget_live(state.opener))
                    gui::set_widget_flag(state.opener, gui::kWidgetShown, true);
                // This comes last because the state belongs to the screen; neither may be used
                // afterwards.
                runtime.destroy_widget(&screen);
            } else if (Widget* next = runtime.load_screen("GuiDossiers", std::string("DOSSIERS"))) {
                // When the dossier screen does not load, this screen stays, and the press still
                // counts as handled.
                runtime.switch_screen(&screen, next);
            }
            return true;
        case gui::kPadL2:
        case gui::kPadR2: {
            gui::GuiAgentDisplayData* figure = figure_of(state.playercharacter);
            if (!figure) missing(0x00361998, "playercharacter");
            // The comparison gives +1 for L2 pressed or R2 released, and -1 for L2 released or R2
            // pressed. Adding these to the speed makes a release undo its press: L2 alone gives 1,
            // L2 with R2 gives 0, and letting go of L2 then leaves -1.
            const float turn = (event.code == gui::kPadL2) == press ? 1.0f : -1.0f;
            figure->turn_speed = gui::gui_add(figure->turn_speed, turn);
            return true;
        }
        default:
            return false;
    }
}

bool agent_info_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id,
                        std::int32_t p1, std::int32_t p2) {
    gui::AgentInfoState& state = agent_info_state(screen);
    // The sender is tested for null first, because a button that was not found is null too and
    // would otherwise compare equal to an absent sender.
    if (id == gui::kMsgPressed && sender && sender == state.button_02) {
        invite_to_cell(runtime, screen, state.player_id, state.name);
        return true;
    }
    if (id == gui::kMsgPressed && sender && sender == state.button_01) {
        add_contact(runtime, state.player_id, state.name);
        return true;
    }
    // Whatever is not a press of one of the two buttons goes on to the network screen handling,
    // whose answer is returned.
    return runtime.net_screen_event(screen, sender, id, p1, p2);
}

// Replaces the whole subject of the file with the host's current agent. The screen must have been
// activated, since the look is written straight into the figure widget's data.
void show_own_agent_info(GuiRuntime& runtime, Widget& screen) {
    gui::AgentInfoState& state = agent_info_state(screen);
    gui::GuiHost& host = runtime.host();
    state.stats.fill(0);
    state.rank_index = 0;
    state.rating_earned.fill(false);
    state.award_earned.fill(false);
    const std::uint32_t agent = host.current_agent();
    state.name = gui::string_before_nul(host.profile_agent_name(agent).value_or(""));
    state.cell_name = gui::string_before_nul(host.profile_string(agent, 2236));
    // The number is kept counting from 0; show_agent_info adds 1 for the string key and the badge
    // file.
    state.rank_index = host.agent_rank_row(agent).number;
    const auto counter = [&](std::int32_t n) { return host.agent_statistic_word(agent, n); };
    // Position 0 takes counter 13 as it is. Position 6 holds -1 and becomes 100 x counter 12 /
    // counter 11; position 7 holds -2 and becomes 100 x counter 10 / counter 9.
    for (std::size_t i = 0; i < 12; ++i) {
        const std::int32_t n = kStatisticOrder[i];
        if (n == -1)
            state.stats[i] = statistics_ratio(counter(12), counter(11));
        else if (n == -2)
            state.stats[i] = statistics_ratio(counter(10), counter(9));
        else
            state.stats[i] = counter(n);
    }
    const std::vector<gui::RatingRow> ratings = host.agent_rating_rows(agent);
    // The loop below reads rows 0 to 23, six groups of four, without further checks.
    if (ratings.size() < 24) throw_gui_runtime_unhosted(0x00360c78, "fewer than 24 rating rows");
    // Just the low byte of the row's state counts: 0x0100 is not earned, 0x0001 is.
    for (std::size_t i = 0; i < 24; ++i) state.rating_earned[i] = (ratings[i].state & 0xFF) != 0;
    const std::vector<gui::AwardRecord> awards = host.award_list(agent, 0);
    // The award list may hold fewer than eight entries; the flags past its end become false.
    for (std::size_t k = 0; k < 8; ++k)
        state.award_earned[k] = k < awards.size() && (awards[k].earned & 0xFF) != 0;
    const gui::AppearanceBlock look = host.agent_appearance(agent);
    gui::GuiAgentDisplayData* figure = figure_of(state.playercharacter);
    if (!figure) missing(0x00360da4, "playercharacter");
    figure->appearance = look;
    // Must be set before the call below, which picks the title and hides the lobby buttons by it.
    state.lobby_player = 0;
    show_agent_info(runtime, screen);
}

// Longer records are refused like shorter ones, because the offsets belong to one fixed layout.
// The caller runs this before it touches the state, so a refusal leaves the screen's contents as
// they were.
void check_lobby_account_record(const gui::AgentRecordBytes& record) {
    if (record.size() != kLobbyAccountRecordSize)
        throw std::runtime_error("gui runtime: a lobby player's account record holds " +
                                 std::to_string(record.size()) + " bytes where " +
                                 std::to_string(kLobbyAccountRecordSize) + " are needed");
}

void fill_lobby_agent_info(GuiRuntime& runtime, Widget& screen, const LobbyListEntry& player,
                           const gui::AgentRecordBytes& record) {
    check_lobby_account_record(record);
    gui::AgentInfoState& state = agent_info_state(screen);
    gui::GuiHost& host = runtime.host();
    // A record that is not of the agent kind skips the decoding below, and these cleared values
    // are then what the screen shows.
    state.stats.fill(0);
    state.rating_earned.fill(false);
    state.award_earned.fill(false);
    state.rank_index = record[1];
    state.name = gui::string_before_nul(player.name);
    if (host.online_active()) {
        state.is_cell_leader = host.cell_is_leader();
        if (host.lobby_error_code() == 0) {
            if (player.id == host.session_account_id()) {
                // -1 marks the local player's own entry; show_agent_info disables both buttons for
                // it. The cell name comes from the host here, not from the record.
                state.player_id = -1;
                state.cell_name = gui::string_before_nul(host.cell_name());
            } else {
                state.player_id = player.id;
                state.cell_name.clear();
                const std::int32_t cell = record_i32(record, kAccountCellOffset);
                // Without a cell the name stays empty, and show_agent_info puts the "NoneOption"
                // text in its place.
                if (cell != -1) {
                    std::string name;
                    host.cell_by_id(name, cell);
                    state.cell_name = gui::string_before_nul(name);
                }
            }
        }
    }
    if (record[0] == kAccountAgentKind) {
        for (const AccountStatField& field : kAccountStatFields)
            state.stats[field.stat] = field.width == 1   ? record[field.offset]
                                      : field.width == 2 ? static_cast<std::int32_t>(record_u16(record, field.offset))
                                                         : record_i32(record, field.offset);
        // Unsigned, so that award 7 in bit 31 is an ordinary bit. A word of 0x01000008 has bits 3
        // and 24 set: rating 3, the last of the first group, and award 0.
        const auto earned = static_cast<std::uint32_t>(record_i32(record, kAccountEarnedOffset));
        for (std::size_t i = 0; i < 24; ++i) state.rating_earned[i] = (earned >> i & 1U) != 0;
        for (std::size_t k = 0; k < 8; ++k) state.award_earned[k] = (earned >> (24 + k) & 1U) != 0;
        AgentPartCache* cache = host.part_cache();
        if (!cache) throw_gui_runtime_unhosted(0x003608ac, "the front end's character part cache (0055dda0)");
        gui::GuiAgentDisplayData* figure = figure_of(state.playercharacter);
        if (!figure) missing(0x00360890, "playercharacter");
        // The lobby keeps a 192-byte compact look; the expansion reads it
        // from a zeroed 256-byte buffer as a peer's look would arrive.
        std::vector<std::uint8_t> compact(256, 0);
        // The size check above guarantees these 192 bytes. The remaining 64 bytes of the buffer
        // stay zero.
        std::copy_n(record.begin() + kAccountAppearanceOffset, kAccountAppearanceSize, compact.begin());
        AppearanceBlock look{};
        expand_compact_appearance(*cache, compact.data(), compact.size(), look);
        figure->appearance = look.bytes;
    } else {
        // No look is read from a record of another kind, so the figure gets the first working
        // appearance, copied after the default bodies are loaded.
        load_default_bodies(runtime);
        gui::GuiAgentDisplayData* figure = figure_of(state.playercharacter);
        if (!figure) missing(0x003608dc, "playercharacter");
        figure->appearance = runtime.working_appearance[0];
    }
    state.lobby_player = 1;
    show_agent_info(runtime, screen);
}

// Who is shown comes from the state, which one of the two fill functions must have written. The
// host supplies the wording, the award and rating ids, and the online checks for the buttons.
void show_agent_info(GuiRuntime& runtime, Widget& screen) {
    gui::AgentInfoState& state = agent_info_state(screen);
    gui::GuiHost& host = runtime.host();
    runtime.set_text(required(state.value_agent, 0x00361040, "value_agent"), state.name, false);
    const std::string cell = state.cell_name.empty() ? key_text(runtime, "NoneOption") : state.cell_name;
    runtime.set_text(required(state.value_cell, 0x00361098, "value_cell"), cell, false);
    // The rank is padded to two digits and counted from 1: rank_index 4 looks up "S_RANK_05".
    runtime.set_text(required(state.value_rank, 0x003610e0, "value_rank"),
                     key_text(runtime, formatted("S_RANK_%2.2d", state.rank_index + 1)), false);
    if (Widget* title = text_child(screen, "menutitle"))
        runtime.set_text(*title, key_text(runtime, state.lobby_player == 1 ? "AgentInfo" : "Dossier"),
                         false);

    Widget& ratings = required(state.ratings_list, 0x00361178, "ratings_list");
    // Column 0 uses six of the eight rows, one for each rating group; column 1 may use all eight
    // for the awards.
    runtime.update_list_extent(ratings, 2, 8);
    GuiRuntime::text_array_set_default_style(ratings, 2);
    two_columns(ratings, 112);
    // This is the local agent in lobby mode too. Its rating and award rows serve here for their
    // ids alone; what has been earned is read from the state.
    const std::uint32_t agent = host.current_agent();
    std::vector<gui::RatingRow> rows;
    bool rows_read = false;
    // Group g covers ratings 4g to 4g + 3, and the highest earned index wins. With ratings 8 and
    // 10 earned, group 2 shows rating 10; a group with none earned shows "Classified".
    for (std::int32_t group = 0; group < 6; ++group) {
        std::int32_t best = -1;
        for (std::int32_t i = 4 * group; i < 4 * group + 4; ++i)
            if (state.rating_earned[static_cast<std::size_t>(i)]) best = i;
        std::string text;
        if (best == -1) {
            text = key_text(runtime, "Classified");
        } else {
            // The rows are fetched for the first group that has an earned rating and reused for
            // the rest.
            if (!rows_read) {
                rows = host.agent_rating_rows(agent);
                rows_read = true;
            }
            // The own-agent path has verified 24 rows, but flags from a lobby record arrive
            // without that check.
            if (static_cast<std::size_t>(best) >= rows.size())
                throw_gui_runtime_unhosted(0x00361248, "a rating row past the list");
            text = award_short_text(runtime, rows[static_cast<std::size_t>(best)].id);
        }
        GuiRuntime::text_array_set_text(ratings, 0, static_cast<std::uint32_t>(group), text);
    }
    const std::vector<gui::AwardRecord> awards = host.award_list(agent, 0);
    // An earned award is written to its own row k. It does not move up to fill the place of an
    // unearned one.
    for (std::size_t k = 0; k < 8 && k < awards.size(); ++k)
        if (state.award_earned[k])
            GuiRuntime::text_array_set_text(
                ratings, 1, static_cast<std::uint32_t>(k),
                award_short_text(runtime, static_cast<std::int32_t>(awards[k].id)));

    Widget& statistics = required(state.statistics, 0x00361378, "statistics");
    runtime.update_list_extent(statistics, 2, 12);
    two_columns(statistics, 160);
    const gui::Colour value_colour = byte_colour(190, 231, 255);
    for (std::uint32_t i = 0; i < 12; ++i) {
        GuiRuntime::text_array_set_text(statistics, 0, i,
                                        key_text(runtime, formatted("AgentInfoStat%d", static_cast<std::int32_t>(i))));
        GuiRuntime::text_array_set_colour(statistics, 0, i, gui::kWhite);
        GuiRuntime::text_array_set_style(statistics, 0, i, 2);
        // Positions 6 and 7 get a percent sign, as in "66%". They have to match the places of -1
        // and -2 in kStatisticOrder and the one-byte entries of kAccountStatFields.
        GuiRuntime::text_array_set_text(statistics, 1, i,
                                        formatted(i == 6 || i == 7 ? "%d%%" : "%d", state.stats[i]));
        GuiRuntime::text_array_set_colour(statistics, 1, i, value_colour);
        GuiRuntime::text_array_set_style(statistics, 1, i, 1);
    }

    // Here the rank is not padded: rank_index 4 gives "0_6_5s.tdx".
    runtime.set_bitmap(required(state.thumbnail, 0x003614d0, "thumbnail"),
                       formatted("0_%d_%ds.tdx", 6, state.rank_index + 1), host.bitmap_set());
    for (const char* name : {"buttonx", "buttondpad"})
        gui::set_widget_flag(GuiRuntime::find_widget(&screen, name), gui::kWidgetShown,
                             state.lobby_player == 1);
    Widget& add_contact = required(state.button_01, 0x00361698, "01");
    Widget& invite = required(state.button_02, 0x003616a8, "02");
    const bool lobby = state.lobby_player == 1;
    gui::set_widget_flag(&add_contact, gui::kWidgetShown, lobby);
    gui::set_widget_flag(&invite, gui::kWidgetShown, lobby);
    if (!lobby) return;
    // Both buttons stay visible but cannot be chosen. The online test comes first, so player_id
    // does not matter offline.
    if (!host.online_active() || state.player_id == -1) {
        gui::set_widget_flag(&add_contact, gui::kWidgetEnabled, false);
        gui::set_widget_flag(&invite, gui::kWidgetEnabled, false);
        return;
    }
    // An invitation needs a local player who leads a cell and a target who is not yet a member of
    // it.
    gui::set_widget_flag(&invite, gui::kWidgetEnabled,
                         state.is_cell_leader && !host.cell_is_member(state.player_id));
    gui::set_widget_flag(&add_contact, gui::kWidgetEnabled, !host.contacts_test(state.player_id));
}

void agent_display_wake(GuiRuntime& runtime, Widget& display) {
    runtime.wake_widget(display);
    gui::GuiAgentDisplayData* figure = display.data.agent_display.get();
    if (!figure) return;
    figure->turn_speed = 0.0f;
    AgentPartCache* cache = runtime.host().part_cache();
    if (!cache)
        throw_gui_runtime_unhosted(0x00362dc0, "GuiAgentDisplay without the front end's character data");
    // Copies the presets byte for byte, which std::bit_cast permits only between types of equal
    // size. The three assignments below must follow it, or the copy would overwrite them.
    figure->camera = std::bit_cast<gui::GuiFigureCamera>(cache->camera_presets());
    figure->camera[7] = 0.75f;
    figure->camera[8] = 11.5f;
    figure->camera[9] = 0.3f;
    figure->anim_time = 0.0f;
    figure->anim_time_quantised = 0.0f;
}

void agent_display_update(GuiRuntime& runtime, Widget& display, float frames) {
    runtime.update_children(display, frames);
    gui::GuiAgentDisplayData* figure = display.data.agent_display.get();
    if (!figure) return;
    float& yaw = figure->camera[11];
    // Thirty frames count as one second. At speed 1 the figure turns by pi per second, so one
    // frame adds about 0.105 radians and a full turn takes 60 frames.
    const float seconds = gui::gui_div(frames, 30.0f);
    yaw = gui::gui_add(yaw,
                       gui::gui_mul(gui::gui_mul(kAgentInfoScreenPi, seconds), figure->turn_speed));
    // Keeps the angle within -pi to pi: 3.2 becomes about -3.083. A single correction is enough as
    // long as one step is no larger than a full turn.
    if (yaw > kAgentInfoScreenPi)
        yaw = gui::gui_sub(yaw, kAgentInfoScreenTwoPi);
    else if (yaw < -kAgentInfoScreenPi)
        yaw = gui::gui_add(yaw, kAgentInfoScreenTwoPi);
    // The quantised time is taken before the clock advances, so the first update after a wake uses
    // time 0.
    figure->anim_time_quantised = quantised_time(figure->anim_time);
    figure->anim_time = gui::gui_add(figure->anim_time, seconds);
}

void register_agent_info_screens(gui::FrontendScreenHandlers& handlers) {
    gui::FrontendTypeHandlers& info = handlers.types[kAgentInfoType];
    info.activate = agent_info_activate;
    info.wake = agent_info_wake;
    info.sleep = agent_info_sleep;
    info.update = agent_info_update;
    info.input = agent_info_input;
    info.message = agent_info_message;
    // Neither screen holds anything to let go of when its root goes.
    info.release = [](GuiRuntime&, Widget&) {};
    // The figure has no input handler of its own; agent_info_input writes its turn_speed, and this
    // type's update applies it.
    gui::FrontendTypeHandlers& display = handlers.types[kAgentDisplayType];
    display.wake = agent_display_wake;
    display.update = agent_display_update;
    display.release = [](GuiRuntime&, Widget&) {};
}

}  // namespace tovik::frontend_screens
