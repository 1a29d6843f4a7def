/*
 * Answers the GUI's host calls during play by forwarding them to whichever collaborators are
 * attached: the front end, sound, pad vibration, GUI runtime, player actor, string pool and a few
 * callbacks. These are pointers or functions that may be unset. Depending on the call, a missing
 * one raises an "unhosted" error, falls back to GuiStaticHost, or reduces the call to a neutral
 * answer or a log line. Many calls also append a line to host_log, which records what was asked
 * even when no sound is attached.
 */
#include "play_gui_host.h"

#include <cstdio>
#include <stdexcept>

#include "combat_play.h"
#include "frontend_session.h"
#include "frontend_sound.h"
#include "game_sound_manager.h"
#include "sound_descriptors.h"
#include "gui_arith.h"
#include "gui_runtime.h"
#include "localization.h"
#include "pad_vibration.h"
#include "port_cheats.h"
#include "stream_wait.h"

namespace tovik {
// Lower case without prefix or padding: 0x26D9F0 gives "26d9f0". Eight digits and the terminator
// fit the buffer easily.
std::string to_hex_string(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

// Never returns, and the callers rely on that: the *_required helpers dereference their pointer
// right after the null test. A message reads "unhosted(0x26bd60): the pad vibration manager".
void throw_play_gui_unhosted(std::uint32_t address, std::string_view what) {
    throw std::runtime_error("unhosted(0x" + to_hex_string(address) + "): " + std::string(what));
}

// Makes three control characters visible so that a text stays on one log line. A backslash already
// in the text is copied as it is, so the result cannot be reliably turned back. The byte 0x11
// between A and B yields the six characters A\x11B.
std::string escape_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\x11') {
            out += "\\x11";
        } else if (c == '\x10') {
            out += "\\x10";
        } else {
            out += c;
        }
    }
    return out;
}

// The font set is dereferenced at once for the base class, so it must not be null although it
// arrives as a pointer.
PlayGuiHost::PlayGuiHost(const GuiFontSet* font_set, StringLookup lookup)
    : GuiStaticHost(*font_set, std::move(lookup)) {
    // Runs after the base constructor, so play starts with an empty call log and a clock of 0
    // whatever that left behind.
    call_log.clear();
    clock = 0;
}

// The address only labels the error, so each caller passes the one of the routine it stands for.
FrontendSession& PlayGuiHost::frontend_required(std::uint32_t address) {
    if (frontend == nullptr) {
        throw_play_gui_unhosted(address, "the agent record without the front end (--frontend)");
    }
    return *frontend;
}

CombatPlaySession& PlayGuiHost::player_actor_required(std::uint32_t address) {
    if (player_actor == nullptr) throw_play_gui_unhosted(address, "the player actor without --combat");
    return *player_actor;
}

PadVibration& PlayGuiHost::pad_vibration_required(std::uint32_t address) {
    if (pad_vibration == nullptr) throw_play_gui_unhosted(address, "the pad vibration manager");
    return *pad_vibration;
}

// Rewrites all four slots. An absent object resets its slot to a default AgentSlot, so nothing of
// an earlier session's player stays behind.
void PlayGuiHost::give_agent_objects(const std::array<std::optional<std::int32_t>, 4>& objects) {
    for (std::size_t i = 0; i < objects.size(); ++i)
        agent_slots[i] = objects[i] ? AgentSlot{*objects[i], true} : AgentSlot{};
}

// The local player matches even without any agent slots. Otherwise slot 0 decides whether the
// slots are in use: while it is invalid, ids in slots 1 to 3 are not looked at.
bool PlayGuiHost::is_session_player(std::int32_t id) const {
    if (local_player.valid && local_player.player == id) return true;
    if (!agent_slots[0].valid) return false;
    for (const AgentSlot& slot : agent_slots)
        if (slot.valid && slot.player == id) return true;
    return false;
}

// The team is the index of the slot that holds the id: a player in slot 2 is on team 2. With slot
// 0 invalid the answer is 0 for any id, and with the slots in use an unknown id gives -1.
std::int32_t PlayGuiHost::network_team(std::int32_t id) const {
    if (!agent_slots[0].valid) return 0;
    for (std::size_t i = 0; i < agent_slots.size(); ++i) {
        if (agent_slots[i].valid && agent_slots[i].player == id) return static_cast<std::int32_t>(i);
    }
    // A local player missing from slots that are in use is an error, not -1, so that it is not
    // mistaken for an unknown object.
    if (local_player.valid && local_player.player == id) {
        throw_play_gui_unhosted(0x26d9f0, "the network team of player object " + std::to_string(id) +
                                              " outside the agent slots");
    }
    return -1;
}

// Mirrors the front end's memory card fields into the overlay's own runtime, which is a separate
// object. Without a front end the overlay's fields stay as they are.
void PlayGuiHost::refresh_card_status() {
    if (frontend == nullptr) return;
    if (runtime == nullptr) {
        throw std::logic_error("The card status refresh came before the overlay hosted its menus.");
    }
    // Must come before the copies, or the overlay would receive the values of the previous
    // refresh.
    frontend->refresh_card_status();
    const gui::GuiRuntime& from = frontend->runtime();
    gui::GuiRuntime& to = *runtime;
    to.card_present = from.card_present;
    to.card_formatted = from.card_formatted;
    to.card_has_save_directory = from.card_has_save_directory;
    to.card_free_kb = from.card_free_kb;
    to.card_id = from.card_id;
    to.card_entries = from.card_entries;
}

// Turns a sound code into a name, then plays or stops it. A code without a name throws even when
// no sound is attached, with the code as eight hex digits: 0x1F is reported as 0000001f. The
// widget is not used, and the result is true whenever the call returns.
bool PlayGuiHost::play_widget_sound(std::int32_t code, gui::Widget*, bool stop) {
    const char* name = gui_sound_name(static_cast<std::uint32_t>(code));
    if (name == nullptr) {
        char id[16];
        std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(code));
        throw std::runtime_error(std::string("unhosted(0x") + (stop ? "465b50" : "465c50") +
                                 "): the sound table " + id);
    }
    if (sound != nullptr) play_sound_by_name(*sound, name, stop);
    host_log.push_back(std::string(stop ? "00465b50 stop " : "00465c50 play ") + name +
                       (sound == nullptr ? " (no sound)" : ""));
    return true;
}

// Runs one nested GUI frame whose body is the front end's card wait pass, then logs which way
// run_nested_gui_frame decided.
void PlayGuiHost::card_wait_poll() {
    if (runtime == nullptr) throw_play_gui_unhosted(0x441c10, "the card wait poll without the GUI runtime");
    // The front end's card being ready runs the app's GUI in a nested frame:
    // the front end's own card wait pass, which draws only while the front
    // end's GUI runs.
    NestedGuiState state;
    // Taken from the front end's runtime, not the overlay's. Without a front end it is 0 and the
    // frame callbacks below stay unset.
    state.run_a = frontend != nullptr ? frontend->runtime().card_formatted : 0;
    NestedFrameHost nested;
    if (frontend != nullptr) {
        nested.run_frame = [this](NestedGuiState&, const NestedFrameHost&, std::int32_t) { frontend->card_wait_poll(); };
        // Does nothing, but leaves after_frame callable: calling an empty std::function would
        // throw.
        nested.after_frame = [] {};
    }
    const std::int32_t answer = run_nested_gui_frame(runtime->nested_frame, state, nested, 0);
    // Counts each completed poll whatever the answer was, so the number in the log line tells
    // repeated polls apart.
    ++card_wait_polls;
    const char* what = answer == 3   ? "the front end's card wait pass"
                       : answer == 2 ? "idle (app +28 / +2d clear: no nested frame)"
                       : answer == 1 ? "skipped (app +310)"
                                     : "re-entered (0051eeb0 set)";
    host_log.push_back("00441c10 card wait poll " + std::to_string(card_wait_polls) +
                       ": 002cc260(0, 0) " + what);
}

void PlayGuiHost::subtitle_voice(const std::string& name) {
    // Recorded before the sound test, so voice_lines lists the line even in a silent run.
    voice_lines.push_back(name);
    if (sound != nullptr) sound->deliver(gui_voice_line_message(*sound, name));
    host_log.push_back("0045ceec: 0020f2a0 quip 4 '" + name + "' priority 100" +
                       (sound == nullptr ? " (no sound)" : ""));
}

// Mode 0 stops a sound and mode 2 plays a quip; anything else throws before a message is built or
// a line logged.
void PlayGuiHost::radio_log_sound(std::int32_t mode, std::int32_t kind, const std::string& name,
                                  std::int32_t priority) {
    if (mode != 0 && mode != 2)
        throw std::runtime_error("radio log sound message kind " + std::to_string(mode));
    if (sound != nullptr) {
        const GameSoundRequest request = sound->make_request(kind, name, 0, priority);
        GameSoundMessage message;
        message.kind = mode == 0 ? GameSoundMessage::kStop : GameSoundMessage::kPlayQuip;
        message.flags = 1;
        // The second argument is true only for a stop, in step with the message kind chosen above.
        message.request = sound->copy_request(request, mode == 0);
        sound->deliver(message);
    }
    host_log.push_back(std::string(mode == 0 ? "0020ecb0 stop " : "0020f2a0 quip ") +
                       std::to_string(kind) + " '" + name + "'" +
                       (sound == nullptr ? " (no sound)" : ""));
}

// Without sound nothing counts as playing, so a caller waiting for a quip to end is not held up.
bool PlayGuiHost::is_quip_playing(const std::string& quip) {
    return sound != nullptr && sound->is_quip_playing(quip);
}

// The front end's card takes precedence. The base class handles the record only when no front end
// is attached, and then no line is added here.
std::int32_t PlayGuiHost::options_file(gui::OptionsRecord& options) {
    if (frontend == nullptr) return GuiStaticHost::options_file(options);
    const std::int32_t written = frontend->options_file(options);
    host_log.push_back("0045a2a0 options file QKV.CFG: " + std::to_string(written) + " (the front end's card)");
    return written;
}

// Unlike the volume and output calls, this one logs only when no sound is attached.
void PlayGuiHost::game_sound_pause(std::int32_t paused) {
    if (sound != nullptr) {
        sound->pause_all(paused != 0);
        return;
    }
    host_log.push_back("001c96d0(" + std::to_string(paused) + ") (no sound)");
}

// The callback receives the whole value while the log shows its low byte: 0x101 is passed on as
// 257 and logged as 1. The line is written after the call, so a throwing callback leaves none.
void PlayGuiHost::set_player_option(std::int32_t option, std::int32_t value) {
    if (!sound_option_call) throw_play_gui_unhosted(0x45a3d4, "the player's option bytes without the player");
    sound_option_call(option, value);
    char line[64];
    std::snprintf(line, sizeof line, "0045a3a0: player +%x = %d", static_cast<unsigned>(option),
                  static_cast<int>(value & 0xFF));
    host_log.push_back(line);
}

// The line is logged with or without sound and does not tell the two cases apart.
void PlayGuiHost::set_channel_volume(std::int32_t channel, std::int32_t volume) {
    if (sound != nullptr) sound->set_channel_volume(channel, volume);
    host_log.push_back("001c9540(" + std::to_string(channel) + ", " + std::to_string(volume) + ")");
}

void PlayGuiHost::set_output_mode(std::int32_t mode) {
    if (sound != nullptr) sound->set_output_mode(static_cast<std::uint32_t>(mode));
    host_log.push_back("001c9670(" + std::to_string(mode) + ")");
}

// The kind selects the log prefix: 0 stop, 1 play, 2 quip. Another kind is still sent to the sound
// manager and is logged with "? ".
void PlayGuiHost::play_options_sound(std::int32_t kind, std::int32_t request_kind, const std::string& name) {
    if (sound != nullptr) send_sound_message(*sound, kind, request_kind, name);
    const char* prefix = kind == 0 ? "0020ecb0 stop " : kind == 1 ? "0020faa0 play " : kind == 2 ? "0020f2a0 quip " : "? ";
    host_log.push_back(prefix + std::to_string(request_kind) + " '" + name + "'" +
                       (sound == nullptr ? " (no sound)" : ""));
}

// Finds the key's id and reads the text `offset` places on: an id of 120 with offset 3 reads text
// 123. A key outside the pool throws, whereas an id without text gives nullopt, so callers need to
// handle only the second case.
std::optional<std::string> PlayGuiHost::string_from_pool(const std::string& key, std::int32_t offset) {
    if (strings == nullptr) throw_play_gui_unhosted(0x3fdb80, "the string pool");
    const std::int32_t id = strings->id_of(key);
    if (id < 0) throw_play_gui_unhosted(0x3fdb40, "the string \"" + key + "\" is not in the pool");
    const std::optional<std::string_view> text = strings->text(id + offset);
    if (!text) return std::nullopt;
    // Copied out of the view, so the result does not depend on the pool's storage.
    return std::string(*text);
}

std::int32_t PlayGuiHost::player_clips(std::int32_t base_clips) {
    return player_actor_required(0x1861f0).player_clip_count(base_clips);
}

std::int32_t PlayGuiHost::card_state(std::int32_t size) {
    return frontend != nullptr ? frontend->card_state(size) : 0;
}

// A fixed nonzero value that says only that a front end is attached; it does not tell agents
// apart.
std::uint32_t PlayGuiHost::current_agent() { return frontend != nullptr ? 0x1000u : 0u; }

// Client 2 gives 258 when the session has an agent for it. A client outside 0 to 3 and a slot
// without an agent both give 0xFFFFFFFF, but the range is tested first, so a bad client gets that
// answer even where a missing front end would throw.
std::uint32_t PlayGuiHost::network_debrief_agent(std::int32_t client) {
    if (client < 0 || client > 3) return 0xFFFFFFFFu;
    FrontendSession& session = frontend_required(0x1314f0);
    if (session.network_agent(static_cast<std::size_t>(client)) == nullptr) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(client) + 256u;
}

std::int32_t PlayGuiHost::network_debrief_statistic(std::int32_t client, std::int32_t statistic) {
    // Stricter than network_debrief_agent: a client outside the four slots is an error here, since
    // no statistic value is set aside to mean none.
    if (client < 0 || client > 3) {
        throw std::runtime_error("00333ee0: debrief client outside four slots");
    }
    return frontend_required(0x333ee0).network_debrief_statistic(client, statistic);
}

std::int32_t PlayGuiHost::card_create_directory() {
    if (frontend == nullptr) return GuiStaticHost::card_create_directory();
    const std::int32_t result = frontend->card_create_directory();
    // The cast prints a negative result as unsigned: -1 appears as 4294967295.
    host_log.push_back("0040d740 card directory: " + std::to_string(static_cast<std::uint32_t>(result)));
    return result;
}

void PlayGuiHost::card_remove_entry(const std::string& entry) {
    if (frontend == nullptr) {
        GuiStaticHost::card_remove_entry(entry);
        return;
    }
    frontend->card_remove_entry(entry);
    host_log.push_back("0040dc80 card remove '" + entry + "'");
}

// A plain query, so it leaves no log line, unlike creating the directory or removing an entry.
bool PlayGuiHost::card_find_entry(const std::string& entry) {
    if (frontend == nullptr) return GuiStaticHost::card_find_entry(entry);
    return frontend->card_find_entry(entry);
}

std::int32_t PlayGuiHost::network_debrief_local_index() {
    return static_cast<std::int32_t>(local_client);
}

// Sets the fade flag, then brings the pad vibration and the fader callback in line with it. The
// runtime, the callback and the vibration manager must all be attached.
void PlayGuiHost::world_fader(std::int32_t on, std::int32_t) {
    if (runtime == nullptr) throw_play_gui_unhosted(0x131470, "the world fader without the GUI runtime");
    gui::GuiRuntime& rt = *runtime;
    // In a network game the stored flag is kept and `on` has no effect on it. Only the low byte
    // counts otherwise, so 256 stores 0.
    if (!rt.network_game) rt.world_faded = static_cast<std::uint8_t>(on & 0xFF);
    if (!world_fader_call) throw_play_gui_unhosted(0x131470, "the world fader +c");
    // Read back from the runtime so that the steps below follow the stored flag, not the argument:
    // in a network game with the flag at 0, a call with on = 1 still takes the unfaded branch.
    const std::uint8_t faded = rt.world_faded;
    const std::int32_t setting = rt.committed_options.rumble;
    if (faded != 0) {
        // Fading stops a running vibration and then disables the manager. Unfading restores the
        // player's committed rumble option rather than simply enabling it, so a player who turned
        // rumble off keeps it off.
        pad_vibration_required(0x26bd60).stop();
        pad_vibration_required(0x26be70).set_enabled(0);
    } else {
        pad_vibration_required(0x26be70).set_enabled(setting);
    }
    world_fader_call(faded != 0);
    const std::string head = "00131470(" + std::to_string(on) + "): app +67 = " + std::to_string(faded);
    host_log.push_back(faded != 0 ? head + "; 0026bd60, 0026be70(0); fader +c = 1"
                                  : head + "; 0026be70(" + std::to_string(setting) + "); fader +c = 0");
}

// Optional, unlike the fader's callback: with none set the call does nothing.
void PlayGuiHost::pad_reset() {
    if (screen_event_call) screen_event_call();
}

// Looks for NAME.HOG among the archive names without regard to case, and the first match wins. The
// port's own menus come after the list at fixed offsets: with five archives they are 5, 6 and 7,
// whether or not the others are enabled. Their names must match exactly, and an archive of the
// same name takes precedence.
std::optional<std::size_t> PlayGuiHost::resource_index(const std::string& name) const {
    const std::string archive = name + ".HOG";
    for (std::size_t i = 0; i < hog_names.size(); ++i)
        if (gui::equals_ignore_case(archive, hog_names[i])) return i;
    if (port_cheat_menu_enabled() && name == "PORTCHEATS") return hog_names.size();
    if (port_settings_screen != nullptr && name == "PORTSETTINGS") return hog_names.size() + 1;
    if (port_menu && name == "PORTMENU") return hog_names.size() + 2;
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> PlayGuiHost::resource_lookup(const std::string& name) {
    if (!resource_index(name)) return std::nullopt;
    // Present but empty: the caller learns that the resource exists and gets no bytes. Only
    // nullopt means that it is missing.
    return std::vector<std::uint8_t>{};
}

// Saving has no fallback: without a front end this throws, unlike the card calls that pass to the
// base class.
std::int32_t PlayGuiHost::save_agent_profile(std::uint32_t agent) {
    const std::int32_t result = frontend_required(0x334110).save_agent_profile(agent);
    host_log.push_back("00334110 agent save: " + std::to_string(static_cast<std::uint32_t>(result)));
    return result;
}

std::uint32_t PlayGuiHost::agent_create(std::int32_t agent, std::int32_t a, std::uint32_t b) {
    return frontend_required(0x333f60).agent_create(agent, a, b);
}

void PlayGuiHost::rename_agent(std::uint32_t agent, const std::string& new_name) {
    frontend_required(0x3340b0).rename_agent(agent, new_name);
}

// Only the code comes from the GUI; the other two arguments of the level end are passed as 0.
void PlayGuiHost::mission_end_request(std::int32_t code) {
    if (!level_end_call) {
        throw_play_gui_unhosted(0x12fa60, "the level end without the play's game state");
    }
    level_end_call(code, 0, 0);
}

void PlayGuiHost::pad_vibration_stop() {
    pad_vibration_required(0x26bd60).stop();
    host_log.push_back("0026bd60 pad vibration stop");
}

// The first strength argument is cut to its low byte, so 300 arrives as 44. The other values are
// passed unchanged, and the id that start returns is only logged.
void PlayGuiHost::pad_vibration_start(std::int32_t port, std::int32_t a, std::int32_t b,
                                      std::int32_t c, float seconds) {
    const std::int32_t id = pad_vibration_required(0x26bde0)
                                .start(port, static_cast<std::uint8_t>(a & 0xFF), b, c, seconds);
    host_log.push_back("0026bde0 pad vibration start port " + std::to_string(port) + ": id " +
                       std::to_string(id));
}

void PlayGuiHost::pad_vibration_update(float elapsed) {
    // Runs before the comparison below, so the vibration advances on each call even when no line
    // is logged.
    const std::uint16_t word = pad_vibration_required(0x26bc20).update(elapsed);
    // The options screen updates the vibration every frame it is open: one
    // line a change, not a line a frame.
    if (logged_vibration_word == word) return;
    logged_vibration_word = word;
    host_log.push_back("0026bc20 pad vibration update: port 1 word " + std::to_string(word));
}

// Masked before use, so the manager and the log see the same value; 256 becomes 0.
void PlayGuiHost::pad_vibration_enable(std::int32_t on) {
    pad_vibration_required(0x26be70).set_enabled(on & 0xFF);
    host_log.push_back("0026be70 pad vibration enable " + std::to_string(on & 0xFF));
}

// Needs the front end, which does the loading. The texture number in the result is what
// release_bitmap_texture hands back to the same front end.
gui::GuiHost::BitmapTexture PlayGuiHost::load_bitmap_texture(std::int32_t source,
                                                            const std::string& file) {
    const BitmapTexture texture = frontend_required(0x43c730).load_bitmap_texture(source, file);
    host_log.push_back("0043c730 bitmap '" + file + "': slot " + std::to_string(texture.texture));
    return texture;
}

void PlayGuiHost::release_bitmap_texture(std::int32_t texture) {
    frontend_required(0x3813a0).release_bitmap_texture(texture);
}

}  // namespace tovik
