/*
 * Runs the overlay's frame logic between the game's state and the GUI runtime. Each step applies
 * the text commands and bound HUD texts to widgets, updates the runtime and its decorators, prints
 * the collected log lines and then refreshes the network player records. The loadout functions
 * share loadout_active, loadout_flag and setup_pending, which also decide who gets input and
 * whether the menus may open. The pad functions turn a raw button word into edges that the pause
 * shortcut reads. Most pointers may be null, and the work that needs them is then skipped or, for
 * the loadout screens and menus, refused with an error.
 */
#include "play_gui_overlay.h"

#include <ostream>
#include <stdexcept>
#include <string_view>

#include "game_screen_interact.h"
#include "gui_decor.h"
#include "gui_font.h"
#include "ie_screen.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "lan_net_core.h"
#include "play_gui_host.h"
#include "lan_net_level_network.h"

namespace tovik {
namespace {

// std::stoi with the messages the console's library gives.
std::int32_t overlay_command_number(const std::string& text) {
    // The leading number is enough: "12 x" gives 12. The exceptions are thrown again because the
    // text of what() differs between standard libraries.
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

// Changes only the shown bit. The cast is needed because the operators promote the 16-bit flags to
// int.
void set_widget_visible(gui::Widget& widget, bool visible) {
    if (visible) {
        widget.flags = static_cast<std::uint16_t>(widget.flags | gui::kWidgetShown);
    } else {
        widget.flags = static_cast<std::uint16_t>(widget.flags & ~gui::kWidgetShown);
    }
}

// The subtitle the runtime's display shows, if any.
const gui::GuiSubTitleDisplayData* shown_subtitle(const gui::GuiRuntime& runtime) {
    const gui::Widget* display = runtime.subtitle_display;
    // The text stays in the record after the canvas hides the line, so
    // showing is the display's shown flag.
    if (display == nullptr || !display->has(gui::kWidgetShown) || !display->data.subtitles ||
        !display->data.subtitles->text)
        return nullptr;
    return display->data.subtitles.get();
}

}  // namespace

// The returned function keeps references to both arguments, so they must outlive it. It reads
// ready at each call: earlier calls wait in deferred, later ones run at once. Running the queue is
// left to the code that sets ready.
std::function<void(std::function<void()>)> run_or_defer(bool& ready,
                                                         std::vector<std::function<void()>>& deferred) {
    return [&ready, &deferred](std::function<void()> call) {
        if (ready) {
            call();
        } else {
            deferred.push_back(std::move(call));
        }
    };
}

// applied_commands persists between calls, so each line takes effect once; the list is expected to
// grow at its end and not to be rebuilt.
void PlayGuiOverlay::apply_text_commands(const GameScreenInteract& commands) {
    const std::vector<std::string>& lines = commands.command_lines;
    const bool visible = (commands.widget_flags & kVisible) != 0;
    for (; applied_commands < lines.size(); ++applied_commands) {
        const std::string& command = lines[applied_commands];
        constexpr std::string_view kText = "41beb0 ";
        constexpr std::string_view kButton = "41e0f0 10 ";
        if (command.starts_with(kText)) {
            // The line still counts as applied when there is no widget, so its text is not set
            // later.
            if (text_widget == nullptr || runtime == nullptr) continue;
            set_widget_visible(*text_widget, visible);
            runtime->set_text(*text_widget, command.substr(kText.size()), false);
        } else if (command.starts_with(kButton)) {
            // The number is parsed before the widget test, so a malformed line throws with or
            // without a widget. "41e0f0 10 4" sends message 10 with button 4.
            const std::int32_t button = overlay_command_number(command.substr(kButton.size()));
            if (text_widget != nullptr && runtime != nullptr)
                runtime->send_message(nullptr, text_widget, 10, button, 0);
        } else if (command == "41db80 textbackground") {
            // Must come before a "41e0f0 5" line, which resizes the widget found here. Without a
            // root the pointer is cleared and the resize does nothing.
            text_background =
                root != nullptr ? gui::GuiRuntime::find_widget(root, "textbackground") : nullptr;
        } else if (command == "41e0f0 5") {
            resize_background();
        }
    }
    // Repeated on every call, so the widget follows the visibility flag even when no new line
    // arrived.
    if (text_widget != nullptr) set_widget_visible(*text_widget, visible);
}

// Pairs widgets and states by name. The first state with the name wins, and a widget without one
// keeps what it shows.
void PlayGuiOverlay::apply_widget_bindings(const std::vector<HudTextObjectState>& states) {
    for (auto& [name, widget] : widget_bindings) {
        if (widget == nullptr) continue;
        for (const HudTextObjectState& state : states) {
            if (state.name != name) continue;
            set_widget_visible(*widget, (state.flags & kVisible) != 0);
            widget->value = state.value;
            // The text is set only when it differs, which spares the runtime the same call every
            // frame.
            if (widget->text != state.text && runtime != nullptr)
                runtime->set_text(*widget, state.text, false);
            break;
        }
    }
}

// Fits the background to the text: asks the decorator to handle event 5, measures the text with
// its font, lets fit_interact_background work out a matrix from the text width and the node's box,
// and stores it through the decorator.
void PlayGuiOverlay::resize_background() {
    if (text_background == nullptr) return;
    if (!text_background->decorator) {
        throw std::runtime_error(
            "--gui-overlay: \"textbackground\" without a decorator (its +44 +3c not hosted)");
    }
    if (decor == nullptr) return;
    const DecorAnswer answer = decor->query_event(*text_background, 5, DecorEventArgs{});
    DecorBinding* binding = decor->find_binding(*text_background);
    // Without a handled event and a bound element there is nothing to fit, so the transform stays
    // as it is.
    if (!answer.handled || binding == nullptr || binding->screen == nullptr || binding->element < 0) return;
    std::optional<std::int32_t> width;
    // The width stays empty without a text widget or with font handle 0. A handle that is set but
    // finds no font throws.
    if (text_widget != nullptr && text_widget->font != 0) {
        const GuiFont* font = font_lookup ? font_lookup(text_widget->font) : nullptr;
        if (font == nullptr) throw_play_gui_unhosted(0x36aa50, "font handle " + std::to_string(text_widget->font));
        const std::string& text = text_widget->text;
        // The text with its NUL, measured up to 512 characters.
        width = font->text_width(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1, 512);
    }
    IeScreen& screen = *binding->screen;
    const std::int32_t node =
        screen.find_child(static_cast<std::int32_t>(screen.element(binding->element).node), "backgroundfortext");
    // The text's box is the node's own extent; without the node nothing is
    // measured and the background keeps its shape.
    const InteractMeasure measure = [&screen, node](const InteractMatrix&) -> std::optional<std::array<float, 4>> {
        // The matrix passed to the callback is not used, so the box does not depend on the matrix
        // being tried.
        if (node < 0) return std::nullopt;
        const IeRect r = screen.evaluate_node(node, 0.0f);
        return std::array<float, 4>{r.x, r.y, r.width, r.height};
    };
    // The binding stores its matrix row by row: [3][0] is element 12. The result is flattened the
    // same way below.
    InteractMatrix current{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) current[r][c] = binding->transform[r * 4 + c];
    const InteractMatrix fitted = fit_interact_background(background_fit, current, measure, width);
    std::array<float, 16> flat{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) flat[r * 4 + c] = fitted[r][c];
    decor->set_transform(*text_background, flat);
}

// Call again when root changes, since the pointers are kept. A null root clears them all, and
// show_quick_chat then does nothing.
void PlayGuiOverlay::bind_quick_chat() {
    quick_chat = root != nullptr ? gui::GuiRuntime::find_widget(root, "quickchat") : nullptr;
    for (std::size_t i = 0; i < quick_chat_entries.size(); ++i) {
        quick_chat_entries[i] =
            root != nullptr ? gui::GuiRuntime::find_widget(root, "dpad" + std::to_string(i)) : nullptr;
    }
}

void PlayGuiOverlay::show_quick_chat(bool open, const std::array<std::string, 4>& texts) {
    if (quick_chat == nullptr) return;
    set_widget_visible(*quick_chat, open);
    // The index also runs over texts, so there must be no more than four entries.
    for (std::size_t i = 0; i < quick_chat_entries.size(); ++i) {
        gui::Widget* entry = quick_chat_entries[i];
        if (entry == nullptr) continue;
        // An empty text hides its entry even while the panel is open. Closing leaves the texts in
        // place and only clears the shown bits.
        const bool shown = open && !texts[i].empty();
        if (shown && runtime != nullptr) runtime->set_text(*entry, texts[i], false);
        set_widget_visible(*entry, shown);
    }
}

void PlayGuiOverlay::step(std::uint64_t frame_counter, float seconds,
                          const GameScreenInteract* commands, std::uint32_t frame,
                          std::ostream& out) {
    if (host != nullptr) host->frame_counter = frame_counter;
    if (commands != nullptr) apply_text_commands(*commands);
    // Runs after the commands, so a widget that both of them touch ends up with the bound state.
    apply_widget_bindings(text_states);
    if (runtime != nullptr) {
        if (decor != nullptr) decor->sync_runtime(*runtime);
        const gui::GuiSubTitleDisplayData* before = shown_subtitle(*runtime);
        // A copy of the subtitle from before the update, because the update may change or drop the
        // record that before points to.
        std::optional<gui::GuiSubTitleDisplayData> kept;
        if (before != nullptr)
            kept.emplace(gui::GuiSubTitleDisplayData{std::nullopt, before->font, before->text,
                                                     before->clock, before->lines,
                                                     before->line_times, before->max_lines});
        runtime->update(seconds);
        const gui::GuiSubTitleDisplayData* after = shown_subtitle(*runtime);
        // A text that was replaced by another within the same update also counts as expired.
        if (kept && (after == nullptr || after->text != kept->text)) {
            // The display's clock and end times stay readable after the end.
            const gui::Widget* display = runtime->subtitle_display;
            // Prefers the record as the update left it; the copy serves only when the display has
            // none any more.
            const gui::GuiSubTitleDisplayData& record =
                display != nullptr && display->data.subtitles ? *display->data.subtitles : *kept;
            out << "Sound: subtitle expired at frame " << frame << " (0045d960): clock "
                << record.clock << ", last end "
                << (record.line_times.empty() ? 0.0f : record.line_times.back()) << "\n";
        }
        if (decor != nullptr) decor->bridge_step(*runtime, seconds);
    }
    if (host != nullptr) {
        // The host's log is left whole and host_log_read marks how far it was printed, whereas the
        // runtime's lines below are cleared after printing.
        for (; host_log_read < host->host_log.size(); ++host_log_read)
            out << "GUI host at frame " << frame << ": " << host->host_log[host_log_read] << "\n";
    }
    if (runtime != nullptr) {
        for (const std::string& message : runtime->diagnostic_lines)
            out << "GUI at frame " << frame << ": " << message << "\n";
        runtime->diagnostic_lines.clear();
    }
    refresh_network_players();
}

void PlayGuiOverlay::refresh_network_players() {
    // The debrief released them; its pages' frames leave them so, as does
    // a frame after the level's network went.
    if (host == nullptr || host->debrief_active || host->lan_core == nullptr ||
        !host->lan_core->level_network().level_network_ready || !host->network_roster_call)
        return;
    for (std::size_t index = 0; index < network_players.size(); ++index) {
        NetworkPlayerEntry& entry = network_players[index];
        const gui::GuiHost::NetworkPlayer player =
            host->network_player_map(static_cast<std::int32_t>(index));
        // Rebuilt from zero each time, so a player who left leaves no old bytes behind.
        entry.record.fill(0);
        entry.in_use = player.present != 0;
        if (!entry.in_use) continue;
        const auto key = static_cast<std::uint32_t>(player.key);
        // The key is stored low byte first: 0x11223344 becomes 44 33 22 11. The three bytes after
        // it keep only the low byte of their values.
        for (std::size_t b = 0; b < 4; ++b)
            entry.record[b] = static_cast<std::uint8_t>(key >> (8 * b));
        entry.record[4] = static_cast<std::uint8_t>(player.local);
        entry.record[5] = static_cast<std::uint8_t>(player.status);
        entry.record[6] = static_cast<std::uint8_t>(player.headset);
    }
}

// Counts the entries in use before clearing them, so a second call in a row returns 0.
std::size_t PlayGuiOverlay::release_network_players() {
    std::size_t released = 0;
    for (NetworkPlayerEntry& entry : network_players) {
        if (entry.in_use) ++released;
        entry.record.fill(0);
        entry.in_use = false;
    }
    return released;
}

namespace {

constexpr std::uint32_t kStartButton = 0x800;
// In this state advance_overlay passes no pad input and pause_shortcut opens no menu.
constexpr std::uint8_t kLevelStateEnding = 19;
constexpr std::int16_t kLoadoutLayer = 0;

// Loads the screen and makes it active; a failed load throws, so the caller never gets null.
gui::Widget* open_loadout_screen(gui::GuiRuntime& runtime, const std::string& class_name,
                                 const std::string& name) {
    gui::Widget* screen = runtime.load_screen(class_name, name);
    if (screen == nullptr) {
        throw std::runtime_error("00168628: 00418a80 " + class_name + " \"" + name + "\" failed");
    }
    runtime.activate_screen(screen, kLoadoutLayer);
    return screen;
}

// For callers that cannot go on without the runtime: a null pointer becomes an error with a
// message.
gui::GuiRuntime& overlay_runtime(gui::GuiRuntime* runtime) {
    if (runtime == nullptr) {
        throw std::runtime_error("--gui-overlay: the loadout screens need the overlay's GUI runtime.");
    }
    return *runtime;
}

}  // namespace

// Called repeatedly in a network game. While setup_pending is set it waits for open and then
// pushes eqsetup; after that it watches for the close of the network tail. The returned lines are
// the log of what was done, empty when nothing was.
std::vector<std::string> PlayGuiOverlay::push_loadout_setup(bool open) {
    std::vector<std::string> lines;
    gui::GuiRuntime& gui = overlay_runtime(runtime);
    if (!gui.network_game || !loadout_active) return lines;
    if (!setup_pending) {
        // The callback may be unset. Closing clears loadout_active, so the next call returns early
        // and the line is logged once.
        if (network_tail_closed && network_tail_closed()) {
            close_loadout_for_network();
            lines.emplace_back(
                "Loadout screen: 00168844 the network tail: 00572400 set, eqsetup / eqmodify closed, "
                "local status 4");
        }
    } else if (open) {
        setup_pending = false;
        open_loadout_screen(gui, "GuiEquipmentSetup", "eqsetup");
        lines.emplace_back(
            "Loadout screen: 00418a80 GuiEquipmentSetup \"eqsetup\" pushed (005721c8 set; 004ffc29 = "
            "1)");
    }
    return lines;
}

void PlayGuiOverlay::open_loadout_modify() {
    gui::GuiRuntime& gui = overlay_runtime(runtime);
    loadout_active = true;
    loadout_global = loadout_word ? loadout_word() : 0;
    loadout_open = true;
    // Feeding the same word again empties the pressed bits: with 0x800 already held, pressed is
    // 0x800 & ~0x800 = 0. The press that led here is then not seen again by the loadout.
    if (pad_edges.enabled) update_pad_edges(pad_edges.raw);
    // A network game only notes the request; push_loadout_setup opens its screen later. Otherwise
    // eqmodify opens at once.
    if (gui.network_game) {
        setup_pending = true;
        return;
    }
    open_loadout_screen(gui, "GuiEquipmentModify", "eqmodify");
}

// Hiding clears only the shown bits and needs no runtime. Showing gives each widget the text of
// its index and hides those whose text is empty.
void PlayGuiOverlay::show_text_panel(bool show, const std::array<std::string, 4>& texts) {
    if (!show) {
        if (text_panel != nullptr) set_widget_visible(*text_panel, false);
        for (gui::Widget* text : text_panel_texts)
            if (text != nullptr) set_widget_visible(*text, false);
        return;
    }
    if (text_panel != nullptr) set_widget_visible(*text_panel, true);
    for (std::size_t i = 0; i < text_panel_texts.size(); ++i) {
        gui::Widget* text = text_panel_texts[i];
        if (text == nullptr) continue;
        // The runtime is required only when a text changes; a null one throws at that point.
        if (text->text != texts[i]) overlay_runtime(runtime).set_text(*text, texts[i], false);
        set_widget_visible(*text, !texts[i].empty());
    }
}

// One frame of the GUI's input side. The level state is handed over and destroy_roots runs in
// every state, but in the ending state the clock stops and no pad input is sent.
void PlayGuiOverlay::advance_overlay(std::uint8_t state, std::uint8_t sub_state,
                                     std::uint32_t step) {
    if (!overlay_active) return;
    gui::GuiRuntime& gui = overlay_runtime(runtime);
    ++frame_count;
    gui.level_state = state;
    gui.level_sub_state = sub_state;
    gui.destroy_roots();
    if (state == kLevelStateEnding) return;
    overlay_clock += step;
    gui::GuiPadInput input;
    for (std::size_t port = 0; port < 2; ++port) {
        input.buttons[port] = pad_words[port];
        input.previous_buttons[port] = previous_pad_words[port];
    }
    // The low 16 bits go over as they are, and only the rest is divided. A clock of 0x12345 gives
    // low 0x2345 and high 65536 / 5.76, cut to 11377.
    input.ticks_low = static_cast<std::uint32_t>(overlay_clock & 0xFFFFu);
    input.ticks_high = static_cast<std::int64_t>(
        static_cast<double>(overlay_clock & ~std::uint64_t{0xFFFF}) / 5.76);
    // Saved after the input was filled, so the next frame compares its buttons with this frame's.
    previous_pad_words = pad_words;
    gui.pad_input(input);
}

// Works on the edge bits, so update_pad_edges must have run for this frame. A button that stays
// down counts once.
void PlayGuiOverlay::pause_shortcut(std::uint8_t state) {
    if (!overlay_active || loadout_active || (pad_edges.pressed & kStartButton) == 0) return;
    gui::GuiRuntime& gui = overlay_runtime(runtime);
    if (gui.screen_active() || state == kLevelStateEnding) {
        // The weapon select held open by Select has the focus, and a focused
        // screen keeps Start from the menu: the press is not lost in silence.
        if (gui.select_state == 1 && state != kLevelStateEnding)
            gui.diagnostic_lines.push_back(
                "Start: no menu opens while a held Select keeps the weapon strip up (let Select go first)");
        return;
    }
    gui.toggle_start_menu();
    // The press that opened the menu is not also the menu's own press of
    // Start (which would close it again on the next frame).
    pad_words = previous_pad_words = {pad_edges.raw, 0};
}

// loadout_flag stays set when the loadout ends, so input remains with the overlay until that flag
// is cleared.
bool PlayGuiOverlay::overlay_takes_input() const {
    return overlay_active && (modal_input || loadout_active || loadout_flag);
}

// The loadout test comes first because it holds without a runtime; the menu tests need one.
bool PlayGuiOverlay::takes_menu_keys() const {
    if (!overlay_active) return false;
    if (loadout_active) return true;
    return runtime != nullptr && (runtime->menu_open != 0 || runtime->port_menu_open != 0);
}

void PlayGuiOverlay::port_menu_request(std::uint8_t level_state, const char* label, std::uint32_t frame,
                                       std::ostream& out) {
    gui::GuiRuntime& gui = overlay_runtime(runtime);
    // Each line is written whole once its outcome is known: a menu that
    // fails to build leaves no half line before the run's error.
    constexpr const char* kLine = "Port menu (port-only): ";
    // Closing is tried before the level state is checked, so an open menu can be closed in any
    // state.
    if (gui.port_menu_open != 0) {
        gui.close_port_menu();
        out << kLine << "closed (" << label << ") at frame " << frame << "\n";
        return;
    }
    // The menu opens only in level state 0x0f with no loadout open or flagged. The log prints the
    // state in hex and then returns the stream to decimal for later numbers.
    if (loadout_open || loadout_flag || level_state != 0x0f) {
        out << kLine << "not opened (" << label << ") at frame " << frame << ": the level is not in play (G+50 0x"
            << std::hex << static_cast<unsigned>(level_state) << std::dec << ")\n";
        return;
    }
    if (gui.open_port_menu()) {
        // A network game's world and link run on under its menus, as under
        // the start menu; the other players would drop a held one.
        out << kLine << "opened (" << label << ") at frame " << frame
            << (gui.network_game != 0 ? "; the network game runs on under it\n" : "; the world paused (00131470(1))\n");
    } else {
        out << kLine << "not opened (" << label << ") at frame " << frame << ": the start menu or the map is open\n";
    }
}

// False in a network game, whose world runs on under the menu.
bool PlayGuiOverlay::port_menu_holds_world() const {
    return runtime != nullptr && runtime->port_menu_open != 0 && runtime->network_game == 0;
}

// A button counts only once it has been seen up. If Start (0x800) is down from the outset,
// released lacks its bit and pressed stays 0; a frame with it up sets the bit, and the next press
// gives pressed = held = 0x800.
void PlayGuiOverlay::update_pad_edges(std::uint32_t buttons) {
    if (!pad_edges.enabled) return;
    const std::uint32_t released = pad_edges.released;
    pad_edges.raw = buttons;
    // Must precede the write to held below, which would otherwise overwrite the last frame's
    // value.
    pad_edges.previous = pad_edges.held;
    pad_edges.released = released | (~buttons & 0xFFFFu);
    pad_edges.pressed = buttons & ~pad_edges.held & released;
    pad_edges.held = buttons & released;
}

// Clearing the released bits makes a button that is still down stay silent until it is let go. The
// mask picks the buttons and serves once: afterwards it covers all of them again.
void PlayGuiOverlay::consume_pad_edges() {
    const std::uint32_t keep = ~pad_edges.consume_mask;
    pad_edges.released &= keep;
    pad_edges.held &= keep;
    pad_edges.previous &= keep;
    pad_edges.consume_mask = 0xFFFFFFFFu;
}

void PlayGuiOverlay::reset_pad_records() {
    // The host is told first, because consume_pad_edges resets the mask that is passed here.
    if (host_pad_reset) host_pad_reset(pad_edges.consume_mask);
    consume_pad_edges();
}

void PlayGuiOverlay::end_loadout_flow() {
    loadout_active = false;
    loadout_flag = true;
    // Empties the pressed bits, so that the press which ended the loadout does not reach
    // pause_shortcut now that loadout_active is false.
    if (pad_edges.enabled) update_pad_edges(pad_edges.raw);
}

// Sets the same two flags as end_loadout_flow but leaves the pad edges alone, since the network
// and not a button press ends the loadout here.
void PlayGuiOverlay::close_loadout_for_network() {
    loadout_active = false;
    loadout_flag = true;
}

}  // namespace tovik
