#include "recording_gui_host.h"

#include <algorithm>
#include <sstream>
#include <type_traits>
#include <utility>

namespace tovik::test {

namespace {

std::string describe(const std::string& text) {
    return "\"" + text + "\"";
}
std::string describe(const std::optional<std::string>& text) {
    return text ? describe(*text) : std::string("none");
}
std::string describe(Widget* widget) {
    return widget ? "<" + widget->name + ">" : std::string("null");
}
std::string describe(const GuiInputEvent* event) {
    return event ? "<event>" : "null";
}
std::string describe(bool value) {
    return value ? "true" : "false";
}
std::string describe(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
template <class Number>
requires std::is_integral_v<Number> std::string describe(Number value) {
    if constexpr (std::is_signed_v<Number>)
        return std::to_string(static_cast<long long>(value));
    else
        return std::to_string(static_cast<unsigned long long>(value));
}
std::string describe(const GuiHost::LanHostRequest& request) {
    return "{\"" + request.name + "\", " + std::to_string(request.mission) + ", " +
           std::to_string(request.agents) + ", " + std::to_string(request.filter) + "}";
}
template <class Number, std::size_t size>
std::string describe(const std::array<Number, size>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < size; ++i) out += (i ? ", " : "") + describe(values[i]);
    return out + "]";
}
std::string describe(const std::vector<std::int32_t>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + describe(values[i]);
    return out + "]";
}
// Out-parameters and records the screens hand over whole.
template <class Record>
requires(!std::is_arithmetic_v<Record>) std::string describe(const Record&) {
    return "{...}";
}

}  // namespace

std::string GuiHostCall::text() const {
    std::string out = operation + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) out += (i ? ", " : "") + arguments[i];
    return out + ")";
}

std::vector<std::string> RecordingGuiHost::calls_of(const std::string& operation) const {
    std::vector<std::string> out;
    for (const GuiHostCall& call : calls)
        if (call.operation == operation) out.push_back(call.text());
    return out;
}

std::vector<std::string> RecordingGuiHost::calls_among(
    const std::vector<std::string>& operations) const {
    std::vector<std::string> out;
    for (const GuiHostCall& call : calls)
        if (std::find(operations.begin(), operations.end(), call.operation) != operations.end())
            out.push_back(call.text());
    return out;
}

std::vector<std::string> RecordingGuiHost::call_texts() const {
    std::vector<std::string> out;
    for (const GuiHostCall& call : calls) out.push_back(call.text());
    return out;
}

void RecordingGuiHost::log_call(int slot, const char* operation,
                                std::vector<std::string> arguments) {
    calls.push_back({slot, operation, std::move(arguments)});
}

std::optional<std::string> RecordingGuiHost::GetString(const std::string& key) {
    log_call(1, "GetString", {describe(key)});
    if (on_GetString) return on_GetString(key);
    if (auto found = strings.find(key); found != strings.end()) return found->second;
    return std::nullopt;
}

std::int32_t RecordingGuiHost::font_handle(const std::string& font_name) {
    log_call(2, "font_handle", {describe(font_name)});
    if (on_font_handle) return on_font_handle(font_name);
    return GuiHost::font_handle(font_name);
}

std::int32_t RecordingGuiHost::interface_element(GuiInterfaceDecorator& reference) {
    log_call(3, "interface_element", {describe(reference)});
    if (on_interface_element) return on_interface_element(reference);
    return GuiHost::interface_element(reference);
}

std::int32_t RecordingGuiHost::demo_count_1302f0() {
    log_call(4, "demo_count_1302f0", {});
    if (on_demo_count_1302f0) return on_demo_count_1302f0();
    return GuiHost::demo_count_1302f0();
}

std::uint32_t RecordingGuiHost::clock_ms() {
    log_call(5, "clock_ms", {});
    if (on_clock_ms) return on_clock_ms();
    return GuiHost::clock_ms();
}

bool RecordingGuiHost::card_has_agents() {
    log_call(6, "card_has_agents", {});
    if (on_card_has_agents) return on_card_has_agents();
    return GuiHost::card_has_agents();
}

void RecordingGuiHost::refresh_card_status() {
    log_call(7, "refresh_card_status", {});
    if (on_refresh_card_status) return on_refresh_card_status();
    return GuiHost::refresh_card_status();
}

std::int32_t RecordingGuiHost::card_state(std::int32_t size) {
    log_call(8, "card_state", {describe(size)});
    if (on_card_state) return on_card_state(size);
    return GuiHost::card_state(size);
}

std::int32_t RecordingGuiHost::agent_save_size(std::uint32_t agent) {
    log_call(9, "agent_save_size", {describe(agent)});
    if (on_agent_save_size) return on_agent_save_size(agent);
    return GuiHost::agent_save_size(agent);
}

std::uint32_t RecordingGuiHost::current_agent() {
    log_call(10, "current_agent", {});
    if (on_current_agent) return on_current_agent();
    return GuiHost::current_agent();
}

std::uint32_t RecordingGuiHost::network_debrief_agent(std::int32_t client) {
    log_call(11, "network_debrief_agent", {describe(client)});
    if (on_network_debrief_agent) return on_network_debrief_agent(client);
    return GuiHost::network_debrief_agent(client);
}

std::int32_t RecordingGuiHost::network_debrief_local_index() {
    log_call(12, "network_debrief_local_index", {});
    if (on_network_debrief_local_index) return on_network_debrief_local_index();
    return GuiHost::network_debrief_local_index();
}

std::int32_t RecordingGuiHost::network_debrief_statistic(std::int32_t client,
                                                         std::int32_t statistic) {
    log_call(13, "network_debrief_statistic", {describe(client), describe(statistic)});
    if (on_network_debrief_statistic) return on_network_debrief_statistic(client, statistic);
    return GuiHost::network_debrief_statistic(client, statistic);
}

void RecordingGuiHost::profile_select(std::uint32_t agent) {
    log_call(14, "profile_select", {describe(agent)});
    if (on_profile_select) return on_profile_select(agent);
    return GuiHost::profile_select(agent);
}

void RecordingGuiHost::play_music(std::int32_t track) {
    log_call(15, "play_music", {describe(track)});
    if (on_play_music) return on_play_music(track);
    return GuiHost::play_music(track);
}

void RecordingGuiHost::world_fader(std::int32_t on, std::int32_t amount) {
    // The second argument shows only when given, as the port menu gives it.
    if (amount != 0)
        log_call(16, "world_fader", {describe(on), describe(amount)});
    else
        log_call(16, "world_fader", {describe(on)});
    if (on_world_fader) return on_world_fader(on);
    return GuiHost::world_fader(on, amount);
}

void RecordingGuiHost::wait_begin() {
    log_call(17, "wait_begin", {});
    if (on_wait_begin) return on_wait_begin();
    return GuiHost::wait_begin();
}

void RecordingGuiHost::wait_end() {
    log_call(18, "wait_end", {});
    if (on_wait_end) return on_wait_end();
    return GuiHost::wait_end();
}

std::int32_t RecordingGuiHost::host_popup_open(std::int32_t kind,
                                               const std::optional<std::string>& title,
                                               const std::optional<std::string>& message,
                                               Widget* owner, std::int32_t value) {
    log_call(
        19, "host_popup_open",
        {describe(kind), describe(title), describe(message), describe(owner), describe(value)});
    if (on_host_popup_open) return on_host_popup_open(kind, title, message, owner, value);
    return GuiHost::host_popup_open(kind, title, message, owner, value);
}

void RecordingGuiHost::host_popup_close(std::int32_t popup) {
    log_call(20, "host_popup_close", {describe(popup)});
    if (on_host_popup_close) return on_host_popup_close(popup);
    return GuiHost::host_popup_close(popup);
}

bool RecordingGuiHost::host_popup_open_query(std::int32_t popup) {
    log_call(21, "host_popup_open_query", {describe(popup)});
    if (on_host_popup_open_query) return on_host_popup_open_query(popup);
    return GuiHost::host_popup_open_query(popup);
}

bool RecordingGuiHost::play_widget_sound(std::int32_t code, Widget* widget, bool stop) {
    log_call(22, "play_widget_sound", {describe(code), describe(widget), describe(stop)});
    if (on_play_widget_sound) return on_play_widget_sound(code, widget, stop);
    return GuiHost::play_widget_sound(code, widget, stop);
}

void RecordingGuiHost::pad_reset() {
    log_call(23, "pad_reset", {});
    if (on_pad_reset) return on_pad_reset();
    return GuiHost::pad_reset();
}

void RecordingGuiHost::adjust_layout(GuiTextLayout& layout) {
    log_call(24, "adjust_layout", {describe(layout)});
    if (on_adjust_layout) return on_adjust_layout(layout);
    return GuiHost::adjust_layout(layout);
}

void RecordingGuiHost::filter_text(std::string& text) {
    log_call(25, "filter_text", {describe(text)});
    if (on_filter_text) return on_filter_text(text);
    return GuiHost::filter_text(text);
}

Widget* RecordingGuiHost::host_screen_create(const std::string& screen,
                                             const std::optional<std::string>& widget_name) {
    log_call(26, "host_screen_create", {describe(screen), describe(widget_name)});
    if (on_host_screen_create) return on_host_screen_create(screen, widget_name);
    return GuiHost::host_screen_create(screen, widget_name);
}

bool RecordingGuiHost::host_screen_release(Widget* widget) {
    log_call(27, "host_screen_release", {describe(widget)});
    if (on_host_screen_release) return on_host_screen_release(widget);
    return GuiHost::host_screen_release(widget);
}

std::optional<std::vector<std::uint8_t>> RecordingGuiHost::resource_lookup(
    const std::string& name) {
    log_call(28, "resource_lookup", {describe(name)});
    if (on_resource_lookup) return on_resource_lookup(name);
    if (auto found = files.find(name); found != files.end()) return found->second;
    return std::nullopt;
}

std::vector<std::uint8_t> RecordingGuiHost::stream_open(const std::string& name,
                                                        std::int32_t kind) {
    log_call(29, "stream_open", {describe(name), describe(kind)});
    if (on_stream_open) return on_stream_open(name, kind);
    if (auto found = files.find(name); found != files.end()) return found->second;
    return GuiHost::stream_open(name, kind);
}

GuiKeyEvent RecordingGuiHost::keyboard_poll() {
    log_call(30, "keyboard_poll", {});
    if (on_keyboard_poll) return on_keyboard_poll();
    return GuiHost::keyboard_poll();
}

std::int32_t RecordingGuiHost::default_font() {
    log_call(31, "default_font", {});
    if (on_default_font) return on_default_font();
    return GuiHost::default_font();
}

std::uint8_t RecordingGuiHost::font_line_height(std::int32_t font) {
    log_call(32, "font_line_height", {describe(font)});
    if (on_font_line_height) return on_font_line_height(font);
    return GuiHost::font_line_height(font);
}

std::int32_t RecordingGuiHost::text_width(std::int32_t font, const std::string& text,
                                          std::int32_t count) {
    log_call(33, "text_width", {describe(font), describe(text), describe(count)});
    if (on_text_width) return on_text_width(font, text, count);
    return GuiHost::text_width(font, text, count);
}

std::int32_t RecordingGuiHost::agent_load(std::uint32_t agent, const std::string& file_name,
                                          std::int32_t card_slot) {
    log_call(34, "agent_load", {describe(agent), describe(file_name), describe(card_slot)});
    if (on_agent_load) return on_agent_load(agent, file_name, card_slot);
    return GuiHost::agent_load(agent, file_name, card_slot);
}

void RecordingGuiHost::agent_loaded(std::uint32_t agent) {
    log_call(35, "agent_loaded", {describe(agent)});
    if (on_agent_loaded) return on_agent_loaded(agent);
    return GuiHost::agent_loaded(agent);
}

bool RecordingGuiHost::suppress_widget_class(const std::string& class_name) {
    log_call(36, "suppress_widget_class", {describe(class_name)});
    if (on_suppress_widget_class) return on_suppress_widget_class(class_name);
    return GuiHost::suppress_widget_class(class_name);
}

std::optional<std::string> RecordingGuiHost::profile_agent_name(std::uint32_t agent) {
    log_call(37, "profile_agent_name", {describe(agent)});
    if (on_profile_agent_name) return on_profile_agent_name(agent);
    return GuiHost::profile_agent_name(agent);
}

std::optional<std::string> RecordingGuiHost::profile_rank_string(std::uint32_t agent) {
    log_call(38, "profile_rank_string", {describe(agent)});
    if (on_profile_rank_string) return on_profile_rank_string(agent);
    return GuiHost::profile_rank_string(agent);
}

std::int32_t RecordingGuiHost::profile_clp(std::uint32_t agent) {
    log_call(39, "profile_clp", {describe(agent)});
    if (on_profile_clp) return on_profile_clp(agent);
    return GuiHost::profile_clp(agent);
}

std::int32_t RecordingGuiHost::profile_level_completed(std::uint32_t agent,
                                                       const std::string& level) {
    log_call(40, "profile_level_completed", {describe(agent), describe(level)});
    if (on_profile_level_completed) return on_profile_level_completed(agent, level);
    return GuiHost::profile_level_completed(agent, level);
}

std::int32_t RecordingGuiHost::profile_level_bonus(std::uint32_t agent, std::int32_t level,
                                                   std::int32_t item) {
    log_call(41, "profile_level_bonus", {describe(agent), describe(level), describe(item)});
    if (on_profile_level_bonus) return on_profile_level_bonus(agent, level, item);
    return GuiHost::profile_level_bonus(agent, level, item);
}

std::vector<LevelRecord> RecordingGuiHost::agent_level_records(std::uint32_t agent) {
    log_call(42, "agent_level_records", {describe(agent)});
    if (on_agent_level_records) return on_agent_level_records(agent);
    return GuiHost::agent_level_records(agent);
}

std::string RecordingGuiHost::profile_lookup(std::uint32_t agent, const std::string& key) {
    log_call(43, "profile_lookup", {describe(agent), describe(key)});
    if (on_profile_lookup) return on_profile_lookup(agent, key);
    return GuiHost::profile_lookup(agent, key);
}

bool RecordingGuiHost::profile_flag(std::uint32_t agent, const std::string& name) {
    log_call(44, "profile_flag", {describe(agent), describe(name)});
    if (on_profile_flag) return on_profile_flag(agent, name);
    return GuiHost::profile_flag(agent, name);
}

std::vector<std::int32_t> RecordingGuiHost::profile_bonus_vector(std::uint32_t agent,
                                                                 std::int32_t row) {
    log_call(45, "profile_bonus_vector", {describe(agent), describe(row)});
    if (on_profile_bonus_vector) return on_profile_bonus_vector(agent, row);
    return GuiHost::profile_bonus_vector(agent, row);
}

std::vector<BonusItem> RecordingGuiHost::profile_bonus_items(std::uint32_t agent, std::int32_t row,
                                                             std::int32_t index) {
    log_call(46, "profile_bonus_items", {describe(agent), describe(row), describe(index)});
    if (on_profile_bonus_items) return on_profile_bonus_items(agent, row, index);
    return GuiHost::profile_bonus_items(agent, row, index);
}

std::vector<ObjectiveRow> RecordingGuiHost::level_objective_rows(std::uint32_t agent,
                                                                 const std::string& level) {
    log_call(47, "level_objective_rows", {describe(agent), describe(level)});
    if (on_level_objective_rows) return on_level_objective_rows(agent, level);
    return GuiHost::level_objective_rows(agent, level);
}

std::vector<RankRow> RecordingGuiHost::rank_registry() {
    log_call(48, "rank_registry", {});
    if (on_rank_registry) return on_rank_registry();
    return GuiHost::rank_registry();
}

std::vector<DossierRow> RecordingGuiHost::dossier_registry() {
    log_call(49, "dossier_registry", {});
    if (on_dossier_registry) return on_dossier_registry();
    return GuiHost::dossier_registry();
}

std::string RecordingGuiHost::string_table_key(std::int32_t id) {
    log_call(50, "string_table_key", {describe(id)});
    if (on_string_table_key) return on_string_table_key(id);
    return GuiHost::string_table_key(id);
}

std::int32_t RecordingGuiHost::mission_start(std::uint32_t agent, std::int32_t level,
                                             std::int32_t category, std::int32_t item,
                                             std::uint8_t mark) {
    log_call(
        51, "mission_start",
        {describe(agent), describe(level), describe(category), describe(item), describe(mark)});
    if (on_mission_start) return on_mission_start(agent, level, category, item, mark);
    return GuiHost::mission_start(agent, level, category, item, mark);
}

std::uint8_t RecordingGuiHost::profile_byte(std::uint32_t agent, std::int32_t offset) {
    log_call(52, "profile_byte", {describe(agent), describe(offset)});
    if (on_profile_byte) return on_profile_byte(agent, offset);
    return GuiHost::profile_byte(agent, offset);
}

std::int32_t RecordingGuiHost::profile_word(std::uint32_t agent, std::int32_t offset) {
    log_call(53, "profile_word", {describe(agent), describe(offset)});
    if (on_profile_word) return on_profile_word(agent, offset);
    return GuiHost::profile_word(agent, offset);
}

std::string RecordingGuiHost::profile_string(std::uint32_t agent, std::int32_t offset) {
    log_call(54, "profile_string", {describe(agent), describe(offset)});
    if (on_profile_string) return on_profile_string(agent, offset);
    return GuiHost::profile_string(agent, offset);
}

std::int32_t RecordingGuiHost::card_create_directory() {
    log_call(55, "card_create_directory", {});
    if (on_card_create_directory) return on_card_create_directory();
    return GuiHost::card_create_directory();
}

std::int32_t RecordingGuiHost::card_format() {
    log_call(56, "card_format", {});
    if (on_card_format) return on_card_format();
    return GuiHost::card_format();
}

void RecordingGuiHost::card_remove_entry(const std::string& entry) {
    log_call(57, "card_remove_entry", {describe(entry)});
    if (on_card_remove_entry) return on_card_remove_entry(entry);
    return GuiHost::card_remove_entry(entry);
}

void RecordingGuiHost::card_rename_entry(const std::string& old_name, const std::string& new_name) {
    log_call(58, "card_rename_entry", {describe(old_name), describe(new_name)});
    if (on_card_rename_entry) return on_card_rename_entry(old_name, new_name);
    return GuiHost::card_rename_entry(old_name, new_name);
}

bool RecordingGuiHost::card_find_entry(const std::string& entry) {
    log_call(59, "card_find_entry", {describe(entry)});
    if (on_card_find_entry) return on_card_find_entry(entry);
    return GuiHost::card_find_entry(entry);
}

std::int32_t RecordingGuiHost::save_agent_profile(std::uint32_t agent) {
    log_call(60, "save_agent_profile", {describe(agent)});
    if (on_save_agent_profile) return on_save_agent_profile(agent);
    return GuiHost::save_agent_profile(agent);
}

std::uint32_t RecordingGuiHost::agent_create(std::int32_t agent, std::int32_t a, std::uint32_t b) {
    log_call(61, "agent_create", {describe(agent), describe(a), describe(b)});
    if (on_agent_create) return on_agent_create(agent, a, b);
    return GuiHost::agent_create(agent, a, b);
}

void RecordingGuiHost::rename_agent(std::uint32_t agent, const std::string& new_name) {
    log_call(62, "rename_agent", {describe(agent), describe(new_name)});
    if (on_rename_agent) return on_rename_agent(agent, new_name);
    return GuiHost::rename_agent(agent, new_name);
}

std::int32_t RecordingGuiHost::options_file(OptionsRecord& options) {
    log_call(63, "options_file", {describe(options)});
    if (on_options_file) return on_options_file(options);
    return GuiHost::options_file(options);
}

void RecordingGuiHost::card_wait_poll() {
    log_call(64, "card_wait_poll", {});
    if (on_card_wait_poll) return on_card_wait_poll();
    return GuiHost::card_wait_poll();
}

float RecordingGuiHost::mission_clock() {
    log_call(65, "mission_clock", {});
    if (on_mission_clock) return on_mission_clock();
    return GuiHost::mission_clock();
}

std::int32_t RecordingGuiHost::mission_par_time() {
    log_call(66, "mission_par_time", {});
    if (on_mission_par_time) return on_mission_par_time();
    return GuiHost::mission_par_time();
}

bool RecordingGuiHost::has_objective_manager() {
    log_call(67, "has_objective_manager", {});
    if (on_has_objective_manager) return on_has_objective_manager();
    return GuiHost::has_objective_manager();
}

std::vector<ObjectiveRecord> RecordingGuiHost::objective_records(std::int32_t kind,
                                                                 std::int32_t count,
                                                                 std::uint8_t flag) {
    log_call(68, "objective_records", {describe(kind), describe(count), describe(flag)});
    if (on_objective_records) return on_objective_records(kind, count, flag);
    return GuiHost::objective_records(kind, count, flag);
}

std::int32_t RecordingGuiHost::objective_total() {
    log_call(69, "objective_total", {});
    if (on_objective_total) return on_objective_total();
    return GuiHost::objective_total();
}

void RecordingGuiHost::objective_select(std::int32_t index) {
    log_call(70, "objective_select", {describe(index)});
    if (on_objective_select) return on_objective_select(index);
    return GuiHost::objective_select(index);
}

void RecordingGuiHost::hud_map_open() {
    log_call(71, "hud_map_open", {});
    if (on_hud_map_open) return on_hud_map_open();
    return GuiHost::hud_map_open();
}

void RecordingGuiHost::hud_map_close() {
    log_call(72, "hud_map_close", {});
    if (on_hud_map_close) return on_hud_map_close();
    return GuiHost::hud_map_close();
}

void RecordingGuiHost::hud_map_reset() {
    log_call(73, "hud_map_reset", {});
    if (on_hud_map_reset) return on_hud_map_reset();
    return GuiHost::hud_map_reset();
}

void RecordingGuiHost::hud_map_hold() {
    log_call(74, "hud_map_hold", {});
    if (on_hud_map_hold) return on_hud_map_hold();
    return GuiHost::hud_map_hold();
}

bool RecordingGuiHost::hud_map_previous_waypoint() {
    log_call(75, "hud_map_previous_waypoint", {});
    if (on_hud_map_previous_waypoint) return on_hud_map_previous_waypoint();
    return GuiHost::hud_map_previous_waypoint();
}

bool RecordingGuiHost::hud_map_next_waypoint() {
    log_call(76, "hud_map_next_waypoint", {});
    if (on_hud_map_next_waypoint) return on_hud_map_next_waypoint();
    return GuiHost::hud_map_next_waypoint();
}

void RecordingGuiHost::hud_map_release() {
    log_call(77, "hud_map_release", {});
    if (on_hud_map_release) return on_hud_map_release();
    return GuiHost::hud_map_release();
}

void RecordingGuiHost::pad_reset_mask(std::int32_t mask) {
    log_call(78, "pad_reset_mask", {describe(mask)});
    if (on_pad_reset_mask) return on_pad_reset_mask(mask);
    return GuiHost::pad_reset_mask(mask);
}

void RecordingGuiHost::game_sound_pause(std::int32_t paused) {
    log_call(79, "game_sound_pause", {describe(paused)});
    if (on_game_sound_pause) return on_game_sound_pause(paused);
    return GuiHost::game_sound_pause(paused);
}

void RecordingGuiHost::hud_ticker_visible(std::int32_t visible) {
    log_call(80, "hud_ticker_visible", {describe(visible)});
    if (on_hud_ticker_visible) return on_hud_ticker_visible(visible);
    return GuiHost::hud_ticker_visible(visible);
}

void RecordingGuiHost::mission_end_request(std::int32_t code) {
    log_call(81, "mission_end_request", {describe(code)});
    if (on_mission_end_request) return on_mission_end_request(code);
    return GuiHost::mission_end_request(code);
}

bool RecordingGuiHost::network_quit_answer(Widget* widget, std::int32_t button,
                                           const GuiInputEvent* event) {
    log_call(82, "network_quit_answer", {describe(widget), describe(button), describe(event)});
    if (on_network_quit_answer) return on_network_quit_answer(widget, button, event);
    return GuiHost::network_quit_answer(widget, button, event);
}

void RecordingGuiHost::pad_vibration_stop() {
    log_call(83, "pad_vibration_stop", {});
    if (on_pad_vibration_stop) return on_pad_vibration_stop();
    return GuiHost::pad_vibration_stop();
}

void RecordingGuiHost::pad_vibration_start(std::int32_t port, std::int32_t a, std::int32_t b,
                                           std::int32_t c, float seconds) {
    log_call(84, "pad_vibration_start",
             {describe(port), describe(a), describe(b), describe(c), describe(seconds)});
    if (on_pad_vibration_start) return on_pad_vibration_start(port, a, b, c, seconds);
    return GuiHost::pad_vibration_start(port, a, b, c, seconds);
}

void RecordingGuiHost::pad_vibration_update(float elapsed) {
    log_call(85, "pad_vibration_update", {describe(elapsed)});
    if (on_pad_vibration_update) return on_pad_vibration_update(elapsed);
    return GuiHost::pad_vibration_update(elapsed);
}

void RecordingGuiHost::pad_vibration_enable(std::int32_t on) {
    log_call(86, "pad_vibration_enable", {describe(on)});
    if (on_pad_vibration_enable) return on_pad_vibration_enable(on);
    return GuiHost::pad_vibration_enable(on);
}

bool RecordingGuiHost::has_options_player() {
    log_call(87, "has_options_player", {});
    if (on_has_options_player) return on_has_options_player();
    return GuiHost::has_options_player();
}

void RecordingGuiHost::set_player_option(std::int32_t option, std::int32_t value) {
    log_call(88, "set_player_option", {describe(option), describe(value)});
    if (on_set_player_option) return on_set_player_option(option, value);
    return GuiHost::set_player_option(option, value);
}

bool RecordingGuiHost::has_sound() {
    log_call(89, "has_sound", {});
    if (on_has_sound) return on_has_sound();
    return GuiHost::has_sound();
}

void RecordingGuiHost::set_channel_volume(std::int32_t channel, std::int32_t volume) {
    log_call(90, "set_channel_volume", {describe(channel), describe(volume)});
    if (on_set_channel_volume) return on_set_channel_volume(channel, volume);
    return GuiHost::set_channel_volume(channel, volume);
}

void RecordingGuiHost::set_output_mode(std::int32_t mode) {
    log_call(91, "set_output_mode", {describe(mode)});
    if (on_set_output_mode) return on_set_output_mode(mode);
    return GuiHost::set_output_mode(mode);
}

void RecordingGuiHost::play_options_sound(std::int32_t kind, std::int32_t channel,
                                          const std::string& sound) {
    log_call(92, "play_options_sound", {describe(kind), describe(channel), describe(sound)});
    if (on_play_options_sound) return on_play_options_sound(kind, channel, sound);
    return GuiHost::play_options_sound(kind, channel, sound);
}

void RecordingGuiHost::options_sleep() {
    log_call(93, "options_sleep", {});
    if (on_options_sleep) return on_options_sleep();
    return GuiHost::options_sleep();
}

void RecordingGuiHost::options_wake() {
    log_call(94, "options_wake", {});
    if (on_options_wake) return on_options_wake();
    return GuiHost::options_wake();
}

void RecordingGuiHost::app_suspend(std::int32_t value) {
    log_call(95, "app_suspend", {describe(value)});
    if (on_app_suspend) return on_app_suspend(value);
    return GuiHost::app_suspend(value);
}

void RecordingGuiHost::app_resume() {
    log_call(96, "app_resume", {});
    if (on_app_resume) return on_app_resume();
    return GuiHost::app_resume();
}

bool RecordingGuiHost::boot_video_mode() {
    log_call(97, "boot_video_mode", {});
    if (on_boot_video_mode) return on_boot_video_mode();
    return GuiHost::boot_video_mode();
}

void RecordingGuiHost::set_video_mode(std::uint8_t mode) {
    log_call(98, "set_video_mode", {describe(mode)});
    if (on_set_video_mode) return on_set_video_mode(mode);
    return GuiHost::set_video_mode(mode);
}

void RecordingGuiHost::options_screen_woken(Widget* widget) {
    log_call(99, "options_screen_woken", {describe(widget)});
    if (on_options_screen_woken) return on_options_screen_woken(widget);
    return GuiHost::options_screen_woken(widget);
}

bool RecordingGuiHost::options_button(Widget* widget, Widget* pressed, std::int32_t message) {
    log_call(100, "options_button", {describe(widget), describe(pressed), describe(message)});
    if (on_options_button) return on_options_button(widget, pressed, message);
    return GuiHost::options_button(widget, pressed, message);
}

bool RecordingGuiHost::online_available() {
    log_call(101, "online_available", {});
    if (on_online_available) return on_online_available();
    return GuiHost::online_available();
}

bool RecordingGuiHost::has_server_profiles() {
    log_call(102, "has_server_profiles", {});
    if (on_has_server_profiles) return on_has_server_profiles();
    return GuiHost::has_server_profiles();
}

std::vector<OnlineServerProfile> RecordingGuiHost::server_profiles() {
    log_call(103, "server_profiles", {});
    if (on_server_profiles) return on_server_profiles();
    return GuiHost::server_profiles();
}

bool RecordingGuiHost::remove_server_profile(std::int32_t index) {
    log_call(104, "remove_server_profile", {describe(index)});
    if (on_remove_server_profile) return on_remove_server_profile(index);
    return GuiHost::remove_server_profile(index);
}

bool RecordingGuiHost::edit_server_profile(std::int32_t index, const std::string& name,
                                           const std::string& address) {
    log_call(105, "edit_server_profile", {describe(index), describe(name), describe(address)});
    if (on_edit_server_profile) return on_edit_server_profile(index, name, address);
    return GuiHost::edit_server_profile(index, name, address);
}

bool RecordingGuiHost::lobby_present() {
    log_call(106, "lobby_present", {});
    if (on_lobby_present) return on_lobby_present();
    return GuiHost::lobby_present();
}

bool RecordingGuiHost::online_start() {
    log_call(107, "online_start", {});
    if (on_online_start) return on_online_start();
    return GuiHost::online_start();
}

void RecordingGuiHost::music_stop() {
    log_call(108, "music_stop", {});
    if (on_music_stop) return on_music_stop();
    return GuiHost::music_stop();
}

void RecordingGuiHost::card_wait() {
    log_call(109, "card_wait", {});
    if (on_card_wait) return on_card_wait();
    return GuiHost::card_wait();
}

std::int32_t RecordingGuiHost::network_config_list(std::vector<NetworkConfig>& list) {
    log_call(110, "network_config_list", {describe(list)});
    if (on_network_config_list) return on_network_config_list(list);
    return GuiHost::network_config_list(list);
}

void RecordingGuiHost::lobby_disconnect() {
    log_call(111, "lobby_disconnect", {});
    if (on_lobby_disconnect) return on_lobby_disconnect();
    return GuiHost::lobby_disconnect();
}

std::int32_t RecordingGuiHost::lobby_error_code() {
    log_call(112, "lobby_error_code", {});
    if (on_lobby_error_code) return on_lobby_error_code();
    return GuiHost::lobby_error_code();
}

void RecordingGuiHost::reserved_113() {
    log_call(113, "reserved_113", {});
    if (on_reserved_113) return on_reserved_113();
    return GuiHost::reserved_113();
}

void RecordingGuiHost::reserved_114() {
    log_call(114, "reserved_114", {});
    if (on_reserved_114) return on_reserved_114();
    return GuiHost::reserved_114();
}

bool RecordingGuiHost::universe_request() {
    log_call(115, "universe_request", {});
    if (on_universe_request) return on_universe_request();
    return GuiHost::universe_request();
}

bool RecordingGuiHost::universe_server_connect(std::int32_t index, std::vector<std::string>& list) {
    log_call(116, "universe_server_connect", {describe(index), describe(list)});
    if (on_universe_server_connect) return on_universe_server_connect(index, list);
    return GuiHost::universe_server_connect(index, list);
}

bool RecordingGuiHost::universe_select(std::int32_t index) {
    log_call(117, "universe_select", {describe(index)});
    if (on_universe_select) return on_universe_select(index);
    return GuiHost::universe_select(index);
}

bool RecordingGuiHost::default_universe() {
    log_call(118, "default_universe", {});
    if (on_default_universe) return on_default_universe();
    return GuiHost::default_universe();
}

std::int32_t RecordingGuiHost::universe_request_end() {
    log_call(119, "universe_request_end", {});
    if (on_universe_request_end) return on_universe_request_end();
    return GuiHost::universe_request_end();
}

std::string RecordingGuiHost::lobby_setting(const std::string& key) {
    log_call(120, "lobby_setting", {describe(key)});
    if (on_lobby_setting) return on_lobby_setting(key);
    return GuiHost::lobby_setting(key);
}

void RecordingGuiHost::policy_request() {
    log_call(121, "policy_request", {});
    if (on_policy_request) return on_policy_request();
    return GuiHost::policy_request();
}

std::int32_t RecordingGuiHost::announcement_download(std::vector<std::string>& rows) {
    log_call(122, "announcement_download", {describe(rows)});
    if (on_announcement_download) return on_announcement_download(rows);
    return GuiHost::announcement_download(rows);
}

std::int32_t RecordingGuiHost::policy_download(std::int32_t which, std::string& text) {
    log_call(123, "policy_download", {describe(which), describe(text)});
    if (on_policy_download) return on_policy_download(which, text);
    return GuiHost::policy_download(which, text);
}

void RecordingGuiHost::policy_request_end() {
    log_call(124, "policy_request_end", {});
    if (on_policy_request_end) return on_policy_request_end();
    return GuiHost::policy_request_end();
}

std::int32_t RecordingGuiHost::online_leave(std::int32_t reason) {
    log_call(125, "online_leave", {describe(reason)});
    if (on_online_leave) return on_online_leave(reason);
    return GuiHost::online_leave(reason);
}

bool RecordingGuiHost::lobby_poll(std::string& notice) {
    log_call(126, "lobby_poll", {describe(notice)});
    if (on_lobby_poll) return on_lobby_poll(notice);
    return GuiHost::lobby_poll(notice);
}

bool RecordingGuiHost::lobby_poll_state() {
    log_call(127, "lobby_poll_state", {});
    if (on_lobby_poll_state) return on_lobby_poll_state();
    return GuiHost::lobby_poll_state();
}

bool RecordingGuiHost::lobby_ready() {
    log_call(128, "lobby_ready", {});
    if (on_lobby_ready) return on_lobby_ready();
    return GuiHost::lobby_ready();
}

bool RecordingGuiHost::universe_list_request(std::vector<std::string>& list) {
    log_call(129, "universe_list_request", {describe(list)});
    if (on_universe_list_request) return on_universe_list_request(list);
    return GuiHost::universe_list_request(list);
}

std::int32_t RecordingGuiHost::lobby_message_count() {
    log_call(130, "lobby_message_count", {});
    if (on_lobby_message_count) return on_lobby_message_count();
    return GuiHost::lobby_message_count();
}

LobbyMessage RecordingGuiHost::lobby_message(std::int32_t index) {
    log_call(131, "lobby_message", {describe(index)});
    if (on_lobby_message) return on_lobby_message(index);
    return GuiHost::lobby_message(index);
}

void RecordingGuiHost::lobby_message_answer(std::int32_t index, std::int32_t answer) {
    log_call(132, "lobby_message_answer", {describe(index), describe(answer)});
    if (on_lobby_message_answer) return on_lobby_message_answer(index, answer);
    return GuiHost::lobby_message_answer(index, answer);
}

void RecordingGuiHost::lobby_message_store(std::int32_t index) {
    log_call(133, "lobby_message_store", {describe(index)});
    if (on_lobby_message_store) return on_lobby_message_store(index);
    return GuiHost::lobby_message_store(index);
}

bool RecordingGuiHost::lobby_messages_changed() {
    log_call(134, "lobby_messages_changed", {});
    if (on_lobby_messages_changed) return on_lobby_messages_changed();
    return GuiHost::lobby_messages_changed();
}

void RecordingGuiHost::set_lobby_messages_changed(std::int32_t flag) {
    log_call(135, "set_lobby_messages_changed", {describe(flag)});
    if (on_set_lobby_messages_changed) return on_set_lobby_messages_changed(flag);
    return GuiHost::set_lobby_messages_changed(flag);
}

void RecordingGuiHost::lobby_message_colours(std::int32_t row, std::array<float, 4>& first,
                                             std::array<float, 4>& second) {
    log_call(136, "lobby_message_colours", {describe(row), describe(first), describe(second)});
    if (on_lobby_message_colours) return on_lobby_message_colours(row, first, second);
    return GuiHost::lobby_message_colours(row, first, second);
}

std::int32_t RecordingGuiHost::account_login(const std::string& name, const std::string& password) {
    log_call(137, "account_login", {describe(name), describe(password)});
    if (on_account_login) return on_account_login(name, password);
    return GuiHost::account_login(name, password);
}

std::int32_t RecordingGuiHost::account_register(const std::string& name,
                                                const std::string& password) {
    log_call(138, "account_register", {describe(name), describe(password)});
    if (on_account_register) return on_account_register(name, password);
    return GuiHost::account_register(name, password);
}

std::int32_t RecordingGuiHost::account_check(const std::string& name, const std::string& password) {
    log_call(139, "account_check", {describe(name), describe(password)});
    if (on_account_check) return on_account_check(name, password);
    return GuiHost::account_check(name, password);
}

std::int32_t RecordingGuiHost::lobby_channel_join() {
    log_call(140, "lobby_channel_join", {});
    if (on_lobby_channel_join) return on_lobby_channel_join();
    return GuiHost::lobby_channel_join();
}

std::int32_t RecordingGuiHost::lobby_state() {
    log_call(141, "lobby_state", {});
    if (on_lobby_state) return on_lobby_state();
    return GuiHost::lobby_state();
}

bool RecordingGuiHost::lobby_mission_channel(std::int32_t mission) {
    log_call(142, "lobby_mission_channel", {describe(mission)});
    if (on_lobby_mission_channel) return on_lobby_mission_channel(mission);
    return GuiHost::lobby_mission_channel(mission);
}

std::int32_t RecordingGuiHost::lobby_records_to_agent() {
    log_call(143, "lobby_records_to_agent", {});
    if (on_lobby_records_to_agent) return on_lobby_records_to_agent();
    return GuiHost::lobby_records_to_agent();
}

void RecordingGuiHost::lobby_channel_leave() {
    log_call(144, "lobby_channel_leave", {});
    if (on_lobby_channel_leave) return on_lobby_channel_leave();
    return GuiHost::lobby_channel_leave();
}

std::int32_t RecordingGuiHost::lobby_game_room() {
    log_call(145, "lobby_game_room", {});
    if (on_lobby_game_room) return on_lobby_game_room();
    return GuiHost::lobby_game_room();
}

void RecordingGuiHost::lobby_room_leave() {
    log_call(146, "lobby_room_leave", {});
    if (on_lobby_room_leave) return on_lobby_room_leave();
    return GuiHost::lobby_room_leave();
}

void RecordingGuiHost::lobby_room_list_kind(std::int32_t kind) {
    log_call(147, "lobby_room_list_kind", {describe(kind)});
    if (on_lobby_room_list_kind) return on_lobby_room_list_kind(kind);
    return GuiHost::lobby_room_list_kind(kind);
}

void RecordingGuiHost::network_modules_start() {
    log_call(148, "network_modules_start", {});
    if (on_network_modules_start) return on_network_modules_start();
    return GuiHost::network_modules_start();
}

std::int32_t RecordingGuiHost::lobby_game_create(std::int32_t mission, std::int32_t agents,
                                                 std::int32_t filter) {
    log_call(149, "lobby_game_create", {describe(mission), describe(agents), describe(filter)});
    if (on_lobby_game_create) return on_lobby_game_create(mission, agents, filter);
    return GuiHost::lobby_game_create(mission, agents, filter);
}

void RecordingGuiHost::lobby_update(std::int32_t& state) {
    log_call(150, "lobby_update", {describe(state)});
    if (on_lobby_update) return on_lobby_update(state);
    return GuiHost::lobby_update(state);
}

void RecordingGuiHost::lobby_game_cleanup() {
    log_call(151, "lobby_game_cleanup", {});
    if (on_lobby_game_cleanup) return on_lobby_game_cleanup();
    return GuiHost::lobby_game_cleanup();
}

LobbyGameInfo RecordingGuiHost::lobby_game_info(std::int32_t game) {
    log_call(152, "lobby_game_info", {describe(game)});
    if (on_lobby_game_info) return on_lobby_game_info(game);
    return GuiHost::lobby_game_info(game);
}

std::optional<LobbyGame> RecordingGuiHost::lobby_game_entry(std::int32_t index) {
    log_call(153, "lobby_game_entry", {describe(index)});
    if (on_lobby_game_entry) return on_lobby_game_entry(index);
    return GuiHost::lobby_game_entry(index);
}

std::vector<LobbyGame> RecordingGuiHost::lobby_game_cache() {
    log_call(154, "lobby_game_cache", {});
    if (on_lobby_game_cache) return on_lobby_game_cache();
    return GuiHost::lobby_game_cache();
}

std::int32_t RecordingGuiHost::lobby_game_join(std::int32_t game) {
    log_call(155, "lobby_game_join", {describe(game)});
    if (on_lobby_game_join) return on_lobby_game_join(game);
    return GuiHost::lobby_game_join(game);
}

void RecordingGuiHost::lobby_game_join_end() {
    log_call(156, "lobby_game_join_end", {});
    if (on_lobby_game_join_end) return on_lobby_game_join_end();
    return GuiHost::lobby_game_join_end();
}

void RecordingGuiHost::set_lobby_state(std::int32_t state) {
    log_call(157, "set_lobby_state", {describe(state)});
    if (on_set_lobby_state) return on_set_lobby_state(state);
    return GuiHost::set_lobby_state(state);
}

void RecordingGuiHost::lobby_game_data_update() {
    log_call(158, "lobby_game_data_update", {});
    if (on_lobby_game_data_update) return on_lobby_game_data_update();
    return GuiHost::lobby_game_data_update();
}

std::optional<std::int32_t> RecordingGuiHost::lobby_level_info() {
    log_call(159, "lobby_level_info", {});
    if (on_lobby_level_info) return on_lobby_level_info();
    return GuiHost::lobby_level_info();
}

std::uint64_t RecordingGuiHost::lobby_join_clock() {
    log_call(160, "lobby_join_clock", {});
    if (on_lobby_join_clock) return on_lobby_join_clock();
    return GuiHost::lobby_join_clock();
}

std::int32_t RecordingGuiHost::session_account_id() {
    log_call(161, "session_account_id", {});
    if (on_session_account_id) return on_session_account_id();
    return GuiHost::session_account_id();
}

std::vector<LobbyGame> RecordingGuiHost::lobby_game_list() {
    log_call(162, "lobby_game_list", {});
    if (on_lobby_game_list) return on_lobby_game_list();
    return GuiHost::lobby_game_list();
}

bool RecordingGuiHost::lobby_chat_send(const std::string& text, std::int32_t channel) {
    log_call(163, "lobby_chat_send", {describe(text), describe(channel)});
    if (on_lobby_chat_send) return on_lobby_chat_send(text, channel);
    return GuiHost::lobby_chat_send(text, channel);
}

std::vector<ChatLine> RecordingGuiHost::lobby_chat_records() {
    log_call(164, "lobby_chat_records", {});
    if (on_lobby_chat_records) return on_lobby_chat_records();
    return GuiHost::lobby_chat_records();
}

std::int32_t RecordingGuiHost::chat_history_lines() {
    log_call(165, "chat_history_lines", {});
    if (on_chat_history_lines) return on_chat_history_lines();
    return GuiHost::chat_history_lines();
}

std::vector<LobbyPlayer> RecordingGuiHost::lobby_player_list() {
    log_call(166, "lobby_player_list", {});
    if (on_lobby_player_list) return on_lobby_player_list();
    return GuiHost::lobby_player_list();
}

void RecordingGuiHost::lobby_contacts() {
    log_call(167, "lobby_contacts", {});
    if (on_lobby_contacts) return on_lobby_contacts();
    return GuiHost::lobby_contacts();
}

void RecordingGuiHost::lobby_contacts_end() {
    log_call(168, "lobby_contacts_end", {});
    if (on_lobby_contacts_end) return on_lobby_contacts_end();
    return GuiHost::lobby_contacts_end();
}

std::vector<LobbyPlayer> RecordingGuiHost::buddy_list() {
    log_call(169, "buddy_list", {});
    if (on_buddy_list) return on_buddy_list();
    return GuiHost::buddy_list();
}

bool RecordingGuiHost::buddy_remove(std::int32_t account) {
    log_call(170, "buddy_remove", {describe(account)});
    if (on_buddy_remove) return on_buddy_remove(account);
    return GuiHost::buddy_remove(account);
}

std::int32_t RecordingGuiHost::lobby_account_id(const std::string& name) {
    log_call(171, "lobby_account_id", {describe(name)});
    if (on_lobby_account_id) return on_lobby_account_id(name);
    return GuiHost::lobby_account_id(name);
}

bool RecordingGuiHost::buddy_add(std::int32_t account) {
    log_call(172, "buddy_add", {describe(account)});
    if (on_buddy_add) return on_buddy_add(account);
    return GuiHost::buddy_add(account);
}

std::optional<std::int32_t> RecordingGuiHost::account_rank(std::int32_t account) {
    log_call(173, "account_rank", {describe(account)});
    if (on_account_rank) return on_account_rank(account);
    return GuiHost::account_rank(account);
}

void RecordingGuiHost::lobby_agent_updated() {
    log_call(174, "lobby_agent_updated", {});
    if (on_lobby_agent_updated) return on_lobby_agent_updated();
    return GuiHost::lobby_agent_updated();
}

bool RecordingGuiHost::account_stats(std::int32_t account, AgentRecordBytes& record) {
    log_call(175, "account_stats", {describe(account), describe(record)});
    if (on_account_stats) return on_account_stats(account, record);
    return GuiHost::account_stats(account, record);
}

bool RecordingGuiHost::cell_is_leader() {
    log_call(176, "cell_is_leader", {});
    if (on_cell_is_leader) return on_cell_is_leader();
    return GuiHost::cell_is_leader();
}

bool RecordingGuiHost::my_cells() {
    log_call(177, "my_cells", {});
    if (on_my_cells) return on_my_cells();
    return GuiHost::my_cells();
}

std::string RecordingGuiHost::cell_name() {
    log_call(178, "cell_name", {});
    if (on_cell_name) return on_cell_name();
    return GuiHost::cell_name();
}

void RecordingGuiHost::cell_by_id(std::string& name, std::int32_t cell) {
    log_call(179, "cell_by_id", {describe(name), describe(cell)});
    if (on_cell_by_id) return on_cell_by_id(name, cell);
    return GuiHost::cell_by_id(name, cell);
}

bool RecordingGuiHost::cell_is_member(std::int32_t account) {
    log_call(180, "cell_is_member", {describe(account)});
    if (on_cell_is_member) return on_cell_is_member(account);
    return GuiHost::cell_is_member(account);
}

bool RecordingGuiHost::contacts_test(std::int32_t account) {
    log_call(181, "contacts_test", {describe(account)});
    if (on_contacts_test) return on_contacts_test(account);
    return GuiHost::contacts_test(account);
}

bool RecordingGuiHost::cell_invite(std::int32_t account) {
    log_call(182, "cell_invite", {describe(account)});
    if (on_cell_invite) return on_cell_invite(account);
    return GuiHost::cell_invite(account);
}

bool RecordingGuiHost::cell_create(const std::string& name) {
    log_call(183, "cell_create", {describe(name)});
    if (on_cell_create) return on_cell_create(name);
    return GuiHost::cell_create(name);
}

bool RecordingGuiHost::cell_member_lists() {
    log_call(184, "cell_member_lists", {});
    if (on_cell_member_lists) return on_cell_member_lists();
    return GuiHost::cell_member_lists();
}

void RecordingGuiHost::cell_member_lists_release() {
    log_call(185, "cell_member_lists_release", {});
    if (on_cell_member_lists_release) return on_cell_member_lists_release();
    return GuiHost::cell_member_lists_release();
}

std::vector<CellMember> RecordingGuiHost::cell_member_list() {
    log_call(186, "cell_member_list", {});
    if (on_cell_member_list) return on_cell_member_list();
    return GuiHost::cell_member_list();
}

std::string RecordingGuiHost::cell_message() {
    log_call(187, "cell_message", {});
    if (on_cell_message) return on_cell_message();
    return GuiHost::cell_message();
}

bool RecordingGuiHost::cell_message_update(const std::string& text) {
    log_call(188, "cell_message_update", {describe(text)});
    if (on_cell_message_update) return on_cell_message_update(text);
    return GuiHost::cell_message_update(text);
}

bool RecordingGuiHost::cell_resign() {
    log_call(189, "cell_resign", {});
    if (on_cell_resign) return on_cell_resign();
    return GuiHost::cell_resign();
}

bool RecordingGuiHost::cell_member_remove(std::int32_t account) {
    log_call(190, "cell_member_remove", {describe(account)});
    if (on_cell_member_remove) return on_cell_member_remove(account);
    return GuiHost::cell_member_remove(account);
}

bool RecordingGuiHost::lobby_game_started() {
    log_call(191, "lobby_game_started", {});
    if (on_lobby_game_started) return on_lobby_game_started();
    return GuiHost::lobby_game_started();
}

void RecordingGuiHost::lobby_game_password(const std::string& password) {
    log_call(192, "lobby_game_password", {describe(password)});
    if (on_lobby_game_password) return on_lobby_game_password(password);
    return GuiHost::lobby_game_password(password);
}

void RecordingGuiHost::profile_string_store(std::uint32_t agent, std::int32_t offset,
                                            const std::string& text) {
    log_call(193, "profile_string_store", {describe(agent), describe(offset), describe(text)});
    if (on_profile_string_store) return on_profile_string_store(agent, offset, text);
    return GuiHost::profile_string_store(agent, offset, text);
}

void RecordingGuiHost::other_players_reset(std::int32_t spare) {
    log_call(194, "other_players_reset", {describe(spare)});
    if (on_other_players_reset) return on_other_players_reset(spare);
    return GuiHost::other_players_reset(spare);
}

void RecordingGuiHost::agent_level_state(std::uint32_t agent, std::int32_t level,
                                         std::int32_t state, std::int32_t value) {
    log_call(195, "agent_level_state",
             {describe(agent), describe(level), describe(state), describe(value)});
    if (on_agent_level_state) return on_agent_level_state(agent, level, state, value);
    return GuiHost::agent_level_state(agent, level, state, value);
}

bool RecordingGuiHost::lan_session_present() {
    log_call(196, "lan_session_present", {});
    if (on_lan_session_present) return on_lan_session_present();
    return GuiHost::lan_session_present();
}

bool RecordingGuiHost::lan_session_busy() {
    log_call(197, "lan_session_busy", {});
    if (on_lan_session_busy) return on_lan_session_busy();
    return GuiHost::lan_session_busy();
}

bool RecordingGuiHost::lan_host(const GuiHost::LanHostRequest& request) {
    log_call(198, "lan_host", {describe(request)});
    if (on_lan_host) return on_lan_host(request);
    return GuiHost::lan_host(request);
}

void RecordingGuiHost::lan_browse(std::int32_t on) {
    log_call(199, "lan_browse", {describe(on)});
    if (on_lan_browse) return on_lan_browse(on);
    return GuiHost::lan_browse(on);
}

std::vector<GuiHost::LanGame> RecordingGuiHost::lan_games() {
    log_call(200, "lan_games", {});
    if (on_lan_games) return on_lan_games();
    return GuiHost::lan_games();
}

bool RecordingGuiHost::lan_join(std::uint64_t game) {
    log_call(201, "lan_join", {describe(game)});
    if (on_lan_join) return on_lan_join(game);
    return GuiHost::lan_join(game);
}

GuiHost::LanJoin RecordingGuiHost::lan_join_state() {
    log_call(202, "lan_join_state", {});
    if (on_lan_join_state) return on_lan_join_state();
    return GuiHost::lan_join_state();
}

void RecordingGuiHost::lan_join_cancel() {
    log_call(203, "lan_join_cancel", {});
    if (on_lan_join_cancel) return on_lan_join_cancel();
    return GuiHost::lan_join_cancel();
}

std::optional<std::string> RecordingGuiHost::lan_refusal_text() {
    log_call(204, "lan_refusal_text", {});
    if (on_lan_refusal_text) return on_lan_refusal_text();
    return GuiHost::lan_refusal_text();
}

void RecordingGuiHost::lan_poll() {
    log_call(205, "lan_poll", {});
    if (on_lan_poll) return on_lan_poll();
    return GuiHost::lan_poll();
}

std::uint64_t RecordingGuiHost::lan_clock() {
    log_call(206, "lan_clock", {});
    if (on_lan_clock) return on_lan_clock();
    return GuiHost::lan_clock();
}

std::int32_t RecordingGuiHost::pda_quip_count() {
    log_call(207, "pda_quip_count", {});
    if (on_pda_quip_count) return on_pda_quip_count();
    return GuiHost::pda_quip_count();
}

QuipRecord RecordingGuiHost::pda_quip_record(std::int32_t index) {
    log_call(208, "pda_quip_record", {describe(index)});
    if (on_pda_quip_record) return on_pda_quip_record(index);
    return GuiHost::pda_quip_record(index);
}

void RecordingGuiHost::pda_quip_replayed(std::int32_t index) {
    log_call(209, "pda_quip_replayed", {describe(index)});
    if (on_pda_quip_replayed) return on_pda_quip_replayed(index);
    return GuiHost::pda_quip_replayed(index);
}

void RecordingGuiHost::radio_log_sound(std::int32_t mode, std::int32_t kind,
                                       const std::string& sound, std::int32_t value) {
    log_call(210, "radio_log_sound",
             {describe(mode), describe(kind), describe(sound), describe(value)});
    if (on_radio_log_sound) return on_radio_log_sound(mode, kind, sound, value);
    return GuiHost::radio_log_sound(mode, kind, sound, value);
}

void RecordingGuiHost::subtitle_voice(const std::string& subtitle) {
    log_call(211, "subtitle_voice", {describe(subtitle)});
    if (on_subtitle_voice) return on_subtitle_voice(subtitle);
    return GuiHost::subtitle_voice(subtitle);
}

bool RecordingGuiHost::ziri_archive_present() {
    log_call(212, "ziri_archive_present", {});
    if (on_ziri_archive_present) return on_ziri_archive_present();
    return GuiHost::ziri_archive_present();
}

std::int32_t RecordingGuiHost::ziri_member_lookup(std::int32_t archive, const std::string& member) {
    log_call(213, "ziri_member_lookup", {describe(archive), describe(member)});
    if (on_ziri_member_lookup) return on_ziri_member_lookup(archive, member);
    return GuiHost::ziri_member_lookup(archive, member);
}

std::int32_t RecordingGuiHost::agent_ziri_unlock(std::uint32_t agent, std::int32_t level,
                                                 std::int32_t category, std::int32_t item) {
    log_call(214, "agent_ziri_unlock",
             {describe(agent), describe(level), describe(category), describe(item)});
    if (on_agent_ziri_unlock) return on_agent_ziri_unlock(agent, level, category, item);
    return GuiHost::agent_ziri_unlock(agent, level, category, item);
}

std::int32_t RecordingGuiHost::agent_ziri_viewed(std::uint32_t agent, std::int32_t level,
                                                 std::int32_t category, std::int32_t item) {
    log_call(215, "agent_ziri_viewed",
             {describe(agent), describe(level), describe(category), describe(item)});
    if (on_agent_ziri_viewed) return on_agent_ziri_viewed(agent, level, category, item);
    return GuiHost::agent_ziri_viewed(agent, level, category, item);
}

GuiHost::BitmapTexture RecordingGuiHost::load_bitmap_texture(std::int32_t source,
                                                             const std::string& file) {
    log_call(216, "load_bitmap_texture", {describe(source), describe(file)});
    if (on_load_bitmap_texture) return on_load_bitmap_texture(source, file);
    return GuiHost::load_bitmap_texture(source, file);
}

void RecordingGuiHost::release_bitmap_texture(std::int32_t texture) {
    log_call(217, "release_bitmap_texture", {describe(texture)});
    if (on_release_bitmap_texture) return on_release_bitmap_texture(texture);
    return GuiHost::release_bitmap_texture(texture);
}

bool RecordingGuiHost::has_equipment_player() {
    log_call(218, "has_equipment_player", {});
    if (on_has_equipment_player) return on_has_equipment_player();
    return GuiHost::has_equipment_player();
}

std::int32_t RecordingGuiHost::held_weapon() {
    log_call(219, "held_weapon", {});
    if (on_held_weapon) return on_held_weapon();
    return GuiHost::held_weapon();
}

InventorySlots RecordingGuiHost::inventory_slots() {
    log_call(220, "inventory_slots", {});
    if (on_inventory_slots) return on_inventory_slots();
    return GuiHost::inventory_slots();
}

std::vector<ItemEntry> RecordingGuiHost::item_list() {
    log_call(221, "item_list", {});
    if (on_item_list) return on_item_list();
    return GuiHost::item_list();
}

std::uint8_t RecordingGuiHost::weapon_slot_class(std::int32_t item) {
    log_call(222, "weapon_slot_class", {describe(item)});
    if (on_weapon_slot_class) return on_weapon_slot_class(item);
    return GuiHost::weapon_slot_class(item);
}

bool RecordingGuiHost::is_held_weapon(std::int32_t item) {
    log_call(223, "is_held_weapon", {describe(item)});
    if (on_is_held_weapon) return on_is_held_weapon(item);
    return GuiHost::is_held_weapon(item);
}

void RecordingGuiHost::equip_weapon(std::int32_t item) {
    log_call(224, "equip_weapon", {describe(item)});
    if (on_equip_weapon) return on_equip_weapon(item);
    return GuiHost::equip_weapon(item);
}

bool RecordingGuiHost::goggles_active() {
    log_call(225, "goggles_active", {});
    if (on_goggles_active) return on_goggles_active();
    return GuiHost::goggles_active();
}

void RecordingGuiHost::goggles_toggle() {
    log_call(226, "goggles_toggle", {});
    if (on_goggles_toggle) return on_goggles_toggle();
    return GuiHost::goggles_toggle();
}

std::int32_t RecordingGuiHost::player_clips(std::int32_t base_clips) {
    log_call(227, "player_clips", {describe(base_clips)});
    if (on_player_clips) return on_player_clips(base_clips);
    return GuiHost::player_clips(base_clips);
}

void RecordingGuiHost::holster_weapon() {
    log_call(228, "holster_weapon", {});
    if (on_holster_weapon) return on_holster_weapon();
    return GuiHost::holster_weapon();
}

std::int32_t RecordingGuiHost::spare_rounds(std::int32_t slot_class) {
    log_call(229, "spare_rounds", {describe(slot_class)});
    if (on_spare_rounds) return on_spare_rounds(slot_class);
    return GuiHost::spare_rounds(slot_class);
}

std::int32_t RecordingGuiHost::clip_rounds(std::int32_t slot_class) {
    log_call(230, "clip_rounds", {describe(slot_class)});
    if (on_clip_rounds) return on_clip_rounds(slot_class);
    return GuiHost::clip_rounds(slot_class);
}

bool RecordingGuiHost::weapon_clip_test(std::int32_t item) {
    log_call(231, "weapon_clip_test", {describe(item)});
    if (on_weapon_clip_test) return on_weapon_clip_test(item);
    return GuiHost::weapon_clip_test(item);
}

std::optional<std::uint32_t> RecordingGuiHost::icon_hand_skeleton() {
    log_call(232, "icon_hand_skeleton", {});
    if (on_icon_hand_skeleton) return on_icon_hand_skeleton();
    return GuiHost::icon_hand_skeleton();
}

GuiHost::WeaponRecord RecordingGuiHost::weapon_record(std::int32_t item) {
    log_call(233, "weapon_record", {describe(item)});
    if (on_weapon_record) return on_weapon_record(item);
    return GuiHost::weapon_record(item);
}

void RecordingGuiHost::weapon_model_preload(std::int32_t item) {
    log_call(234, "weapon_model_preload", {describe(item)});
    if (on_weapon_model_preload) return on_weapon_model_preload(item);
    return GuiHost::weapon_model_preload(item);
}

std::optional<std::string> RecordingGuiHost::item_name(std::int32_t item) {
    log_call(235, "item_name", {describe(item)});
    if (on_item_name) return on_item_name(item);
    return GuiHost::item_name(item);
}

std::optional<std::string> RecordingGuiHost::item_description(std::int32_t item) {
    log_call(236, "item_description", {describe(item)});
    if (on_item_description) return on_item_description(item);
    return GuiHost::item_description(item);
}

std::int32_t RecordingGuiHost::item_resource_model(std::int32_t item) {
    log_call(237, "item_resource_model", {describe(item)});
    if (on_item_resource_model) return on_item_resource_model(item);
    return GuiHost::item_resource_model(item);
}

PlayerEntry RecordingGuiHost::player_entry(std::int32_t index) {
    log_call(238, "player_entry", {describe(index)});
    if (on_player_entry) return on_player_entry(index);
    return GuiHost::player_entry(index);
}

bool RecordingGuiHost::player_agent_record(std::int32_t player, AgentRecordBytes& record) {
    log_call(239, "player_agent_record", {describe(player), describe(record)});
    if (on_player_agent_record) return on_player_agent_record(player, record);
    return GuiHost::player_agent_record(player, record);
}

std::string RecordingGuiHost::agent_name(std::int32_t player) {
    log_call(240, "agent_name", {describe(player)});
    if (on_agent_name) return on_agent_name(player);
    return GuiHost::agent_name(player);
}

std::int32_t RecordingGuiHost::agent_statistic(std::int32_t player, std::int32_t statistic) {
    log_call(241, "agent_statistic", {describe(player), describe(statistic)});
    if (on_agent_statistic) return on_agent_statistic(player, statistic);
    return GuiHost::agent_statistic(player, statistic);
}

AttachTable RecordingGuiHost::player_attach_table(std::int32_t player) {
    log_call(242, "player_attach_table", {describe(player)});
    if (on_player_attach_table) return on_player_attach_table(player);
    return GuiHost::player_attach_table(player);
}

ConnectionStatus RecordingGuiHost::player_connection_status(std::int32_t player) {
    log_call(243, "player_connection_status", {describe(player)});
    if (on_player_connection_status) return on_player_connection_status(player);
    return GuiHost::player_connection_status(player);
}

void RecordingGuiHost::unlocked_weapons(std::vector<std::int32_t>& list) {
    log_call(244, "unlocked_weapons", {describe(list)});
    if (on_unlocked_weapons) return on_unlocked_weapons(list);
    return GuiHost::unlocked_weapons(list);
}

bool RecordingGuiHost::loadout_unrestricted() {
    log_call(245, "loadout_unrestricted", {});
    if (on_loadout_unrestricted) return on_loadout_unrestricted();
    return GuiHost::loadout_unrestricted();
}

std::int32_t RecordingGuiHost::weapon_count() {
    log_call(246, "weapon_count", {});
    if (on_weapon_count) return on_weapon_count();
    return GuiHost::weapon_count();
}

void RecordingGuiHost::loadout_list(const std::vector<std::int32_t>& list) {
    log_call(247, "loadout_list", {describe(list)});
    if (on_loadout_list) return on_loadout_list(list);
    return GuiHost::loadout_list(list);
}

bool RecordingGuiHost::dual_wield_perk() {
    log_call(248, "dual_wield_perk", {});
    if (on_dual_wield_perk) return on_dual_wield_perk();
    return GuiHost::dual_wield_perk();
}

std::string RecordingGuiHost::agent_rank() {
    log_call(249, "agent_rank", {});
    if (on_agent_rank) return on_agent_rank();
    return GuiHost::agent_rank();
}

std::optional<std::string> RecordingGuiHost::string_from_pool(const std::string& key,
                                                              std::int32_t offset) {
    log_call(250, "string_from_pool", {describe(key), describe(offset)});
    if (on_string_from_pool) return on_string_from_pool(key, offset);
    return GuiHost::string_from_pool(key, offset);
}

void RecordingGuiHost::weapon_model_unload(std::int32_t item) {
    log_call(251, "weapon_model_unload", {describe(item)});
    if (on_weapon_model_unload) return on_weapon_model_unload(item);
    return GuiHost::weapon_model_unload(item);
}

void RecordingGuiHost::inventory_from_loadout(const std::array<std::int32_t, 10>& loadout,
                                              std::int32_t held_class) {
    log_call(252, "inventory_from_loadout", {describe(loadout), describe(held_class)});
    if (on_inventory_from_loadout) return on_inventory_from_loadout(loadout, held_class);
    return GuiHost::inventory_from_loadout(loadout, held_class);
}

void RecordingGuiHost::level_start_after_loadout() {
    log_call(253, "level_start_after_loadout", {});
    if (on_level_start_after_loadout) return on_level_start_after_loadout();
    return GuiHost::level_start_after_loadout();
}

void RecordingGuiHost::game_resume_after_loadout() {
    log_call(254, "game_resume_after_loadout", {});
    if (on_game_resume_after_loadout) return on_game_resume_after_loadout();
    return GuiHost::game_resume_after_loadout();
}

GuiHost::NetworkPlayer RecordingGuiHost::network_player_map(std::int32_t index) {
    log_call(255, "network_player_map", {describe(index)});
    if (on_network_player_map) return on_network_player_map(index);
    return GuiHost::network_player_map(index);
}

bool RecordingGuiHost::player_has_controller(std::int32_t index) {
    log_call(256, "player_has_controller", {describe(index)});
    if (on_player_has_controller) return on_player_has_controller(index);
    return GuiHost::player_has_controller(index);
}

std::string RecordingGuiHost::player_callout_name(std::int32_t player) {
    log_call(257, "player_callout_name", {describe(player)});
    if (on_player_callout_name) return on_player_callout_name(player);
    return GuiHost::player_callout_name(player);
}

void RecordingGuiHost::kick_player(std::int32_t client) {
    log_call(258, "kick_player", {describe(client)});
    if (on_kick_player) return on_kick_player(client);
    return GuiHost::kick_player(client);
}

void RecordingGuiHost::set_network_player_status(std::int32_t player, std::int32_t status) {
    log_call(259, "set_network_player_status", {describe(player), describe(status)});
    if (on_set_network_player_status) return on_set_network_player_status(player, status);
    return GuiHost::set_network_player_status(player, status);
}

std::uint8_t RecordingGuiHost::local_player_status() {
    log_call(260, "local_player_status", {});
    if (on_local_player_status) return on_local_player_status();
    return GuiHost::local_player_status();
}

void RecordingGuiHost::set_local_player_status(std::int32_t status) {
    log_call(261, "set_local_player_status", {describe(status)});
    if (on_set_local_player_status) return on_set_local_player_status(status);
    return GuiHost::set_local_player_status(status);
}

void RecordingGuiHost::headset_update(std::int32_t player) {
    log_call(262, "headset_update", {describe(player)});
    if (on_headset_update) return on_headset_update(player);
    return GuiHost::headset_update(player);
}

std::int32_t RecordingGuiHost::headset_owner() {
    log_call(263, "headset_owner", {});
    if (on_headset_owner) return on_headset_owner();
    return GuiHost::headset_owner();
}

std::int32_t RecordingGuiHost::valid_client_count() {
    log_call(264, "valid_client_count", {});
    if (on_valid_client_count) return on_valid_client_count();
    return GuiHost::valid_client_count();
}

std::int32_t RecordingGuiHost::client_count() {
    log_call(265, "client_count", {});
    if (on_client_count) return on_client_count();
    return GuiHost::client_count();
}

bool RecordingGuiHost::pending_world_sends() {
    log_call(266, "pending_world_sends", {});
    if (on_pending_world_sends) return on_pending_world_sends();
    return GuiHost::pending_world_sends();
}

bool RecordingGuiHost::network_game_playing() {
    log_call(267, "network_game_playing", {});
    if (on_network_game_playing) return on_network_game_playing();
    return GuiHost::network_game_playing();
}

void RecordingGuiHost::send_play_game() {
    log_call(268, "send_play_game", {});
    if (on_send_play_game) return on_send_play_game();
    return GuiHost::send_play_game();
}

std::int32_t RecordingGuiHost::network_ready_byte() {
    log_call(269, "network_ready_byte", {});
    if (on_network_ready_byte) return on_network_ready_byte();
    return GuiHost::network_ready_byte();
}

void RecordingGuiHost::set_network_ready_byte(std::uint8_t value) {
    log_call(270, "set_network_ready_byte", {describe(value)});
    if (on_set_network_ready_byte) return on_set_network_ready_byte(value);
    return GuiHost::set_network_ready_byte(value);
}

void RecordingGuiHost::mark_game_started() {
    log_call(271, "mark_game_started", {});
    if (on_mark_game_started) return on_mark_game_started();
    return GuiHost::mark_game_started();
}

std::int32_t RecordingGuiHost::disguise_skeleton_count() {
    log_call(272, "disguise_skeleton_count", {});
    if (on_disguise_skeleton_count) return on_disguise_skeleton_count();
    return GuiHost::disguise_skeleton_count();
}

void RecordingGuiHost::add_disguise(std::int32_t player, std::int32_t second_player,
                                    std::int32_t caller) {
    log_call(273, "add_disguise", {describe(player), describe(second_player), describe(caller)});
    if (on_add_disguise) return on_add_disguise(player, second_player, caller);
    return GuiHost::add_disguise(player, second_player, caller);
}

void RecordingGuiHost::send_agent_data() {
    log_call(274, "send_agent_data", {});
    if (on_send_agent_data) return on_send_agent_data();
    return GuiHost::send_agent_data();
}

void RecordingGuiHost::roster_player_sound(const std::string& sound, std::int32_t key) {
    log_call(275, "roster_player_sound", {describe(sound), describe(key)});
    if (on_roster_player_sound) return on_roster_player_sound(sound, key);
    return GuiHost::roster_player_sound(sound, key);
}

std::string RecordingGuiHost::network_rank_text(std::int32_t player) {
    log_call(276, "network_rank_text", {describe(player)});
    if (on_network_rank_text) return on_network_rank_text(player);
    return GuiHost::network_rank_text(player);
}

std::optional<std::string> RecordingGuiHost::network_agent_name(std::int32_t player) {
    log_call(277, "network_agent_name", {describe(player)});
    if (on_network_agent_name) return on_network_agent_name(player);
    return GuiHost::network_agent_name(player);
}

void RecordingGuiHost::loadout_pending_clear() {
    log_call(278, "loadout_pending_clear", {});
    if (on_loadout_pending_clear) return on_loadout_pending_clear();
    return GuiHost::loadout_pending_clear();
}

bool RecordingGuiHost::port_cheats_available() {
    log_call(279, "port_cheats_available", {});
    if (on_port_cheats_available) return on_port_cheats_available();
    return GuiHost::port_cheats_available();
}

std::int32_t RecordingGuiHost::port_cheat_row_count() {
    log_call(280, "port_cheat_row_count", {});
    if (on_port_cheat_row_count) return on_port_cheat_row_count();
    return GuiHost::port_cheat_row_count();
}

bool RecordingGuiHost::port_cheat_row_is_action(std::int32_t row) {
    log_call(281, "port_cheat_row_is_action", {describe(row)});
    if (on_port_cheat_row_is_action) return on_port_cheat_row_is_action(row);
    return GuiHost::port_cheat_row_is_action(row);
}

bool RecordingGuiHost::port_cheat_row_state(std::int32_t row) {
    log_call(282, "port_cheat_row_state", {describe(row)});
    if (on_port_cheat_row_state) return on_port_cheat_row_state(row);
    return GuiHost::port_cheat_row_state(row);
}

bool RecordingGuiHost::port_cheat_select(std::int32_t row) {
    log_call(283, "port_cheat_select", {describe(row)});
    if (on_port_cheat_select) return on_port_cheat_select(row);
    return GuiHost::port_cheat_select(row);
}

PortSettingsScreen* RecordingGuiHost::port_settings_page() {
    log_call(284, "port_settings_page", {});
    if (on_port_settings_page) return on_port_settings_page();
    return GuiHost::port_settings_page();
}

bool RecordingGuiHost::port_menu_available() {
    log_call(285, "port_menu_available", {});
    if (on_port_menu_available) return on_port_menu_available();
    return GuiHost::port_menu_available();
}

PartCache* RecordingGuiHost::part_cache() {
    log_call(286, "part_cache", {});
    if (on_part_cache) return on_part_cache();
    return GuiHost::part_cache();
}

std::vector<std::int32_t> RecordingGuiHost::locked_parts(std::uint32_t agent) {
    log_call(287, "locked_parts", {describe(agent)});
    if (on_locked_parts) return on_locked_parts(agent);
    return GuiHost::locked_parts(agent);
}

void RecordingGuiHost::store_appearance(std::uint32_t agent, const AppearanceBlock& appearance,
                                        const AgentRecordBytes& record) {
    log_call(288, "store_appearance", {describe(agent), describe(appearance), describe(record)});
    if (on_store_appearance) return on_store_appearance(agent, appearance, record);
    return GuiHost::store_appearance(agent, appearance, record);
}

void RecordingGuiHost::profile_byte_store(std::uint32_t agent, std::int32_t offset,
                                          std::int32_t value) {
    log_call(289, "profile_byte_store", {describe(agent), describe(offset), describe(value)});
    if (on_profile_byte_store) return on_profile_byte_store(agent, offset, value);
    return GuiHost::profile_byte_store(agent, offset, value);
}

std::int32_t RecordingGuiHost::Loc_FindKey(const std::string& key) {
    log_call(290, "Loc_FindKey", {describe(key)});
    if (on_Loc_FindKey) return on_Loc_FindKey(key);
    return GuiHost::Loc_FindKey(key);
}

std::string RecordingGuiHost::Loc_GetTextById(std::int32_t id) {
    log_call(291, "Loc_GetTextById", {describe(id)});
    if (on_Loc_GetTextById) return on_Loc_GetTextById(id);
    return GuiHost::Loc_GetTextById(id);
}

void RecordingGuiHost::world_pending_clear() {
    log_call(292, "world_pending_clear", {});
    if (on_world_pending_clear) return on_world_pending_clear();
    return GuiHost::world_pending_clear();
}

std::uint32_t RecordingGuiHost::Skl_Load(const std::string& skeleton) {
    log_call(293, "Skl_Load", {describe(skeleton)});
    if (on_Skl_Load) return on_Skl_Load(skeleton);
    return GuiHost::Skl_Load(skeleton);
}

void RecordingGuiHost::profile_word_store(std::uint32_t agent, std::int32_t offset,
                                          std::int32_t value) {
    log_call(294, "profile_word_store", {describe(agent), describe(offset), describe(value)});
    if (on_profile_word_store) return on_profile_word_store(agent, offset, value);
    return GuiHost::profile_word_store(agent, offset, value);
}

bool RecordingGuiHost::is_quip_playing(const std::string& quip) {
    log_call(295, "is_quip_playing", {describe(quip)});
    if (on_is_quip_playing) return on_is_quip_playing(quip);
    return GuiHost::is_quip_playing(quip);
}

std::vector<RatingRow> RecordingGuiHost::agent_rating_rows(std::uint32_t agent) {
    log_call(296, "agent_rating_rows", {describe(agent)});
    if (on_agent_rating_rows) return on_agent_rating_rows(agent);
    return GuiHost::agent_rating_rows(agent);
}

RankRow RecordingGuiHost::agent_rank_row(std::uint32_t agent) {
    log_call(297, "agent_rank_row", {describe(agent)});
    if (on_agent_rank_row) return on_agent_rank_row(agent);
    return GuiHost::agent_rank_row(agent);
}

std::int32_t RecordingGuiHost::agent_statistic_word(std::uint32_t agent, std::int32_t statistic) {
    log_call(298, "agent_statistic_word", {describe(agent), describe(statistic)});
    if (on_agent_statistic_word) return on_agent_statistic_word(agent, statistic);
    return GuiHost::agent_statistic_word(agent, statistic);
}

AppearanceBlock RecordingGuiHost::agent_appearance(std::uint32_t agent) {
    log_call(299, "agent_appearance", {describe(agent)});
    if (on_agent_appearance) return on_agent_appearance(agent);
    return GuiHost::agent_appearance(agent);
}

}  // namespace tovik::test
