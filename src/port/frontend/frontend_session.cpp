/*
 * Drives the front end one frame at a time: tick latches the pad, derives both clocks from a frame
 * counter, advances the script scheduler and steps the game flow, which calls back into the
 * session as its host. The flow's request fields and the GUI runtime's copies are pushed before
 * screens run and pulled after, so that either side sees the other's changes. The active,
 * suspended and released flags decide whether a later entry resumes the old screens or opens a
 * first screen anew. Work without a host counterpart throws or leaves a note.
 */
#include "frontend_session.h"
#include "agent_profile.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "agent_refill.h"
#include "awards_agent_host.h"
#include "binary_reader.h"
#include "console_address.h"
#include "frontend_lobby.h"
#include "frontend_screens.h"
#include "frontend_sound.h"
#include "game_sound_host.h"
#include "game_sound_manager.h"
#include "gui_arith.h"
#include "gui_options_record.h"
#include "movie_subtitles.h"
#include "port_pages.h"

namespace tovik {

// Finds what a rank unlocks by awarding it to a throwaway agent: a fresh record is initialised,
// the award run is made for the rank, and the bits then set in the record are read back.
std::set<std::uint32_t> rank_unlock_set(const ProfileAwards& awards, std::int32_t rank) {
    constexpr std::size_t kUnlockWords = 0xB08;
    constexpr std::uint32_t kUnlockBitCount = 576;  // up to the rank word at +0xB50
    AgentData record;
    AgentLoadState state;
    record.initialize(state, awards.registries);
    std::vector<std::string> messages;
    AgentAwardsContext context{record,      state,        awards.registries, awards.tables,
                               awards.pool, awards.parts, messages,          rank};
    run_set_awards_and_bonuses(awards, context);
    std::set<std::uint32_t> bits;
    for (std::uint32_t bit = 0; bit < kUnlockBitCount; ++bit) {
        // Bit n is bit n % 32 of word n / 32, so bit 37 is bit 5 of the word at 0xB0C. The 576
        // bits fill 18 words; the last one read is at 0xB4C, just short of the rank word.
        const auto word = static_cast<std::uint32_t>(record.word(kUnlockWords + (bit / 32) * 4));
        if ((word >> (bit % 32)) & 1U) bits.insert(bit);
    }
    return bits;
}

void load_agent_with_refill(AgentLoadResult& result, const ProfileAwards& awards, const AgentRefillHost& host,
                            std::span<std::uint8_t> stream, AgentData& record, AgentLoadState& state,
                            const AgentLoadOptions& options) {
    result = load_agent_profile(stream, record, options.agent_name, options.slot, state, options.card,
                                options.reader);
    // The result is already written, so the caller can tell a failed load from one too old for the
    // refill. Neither gets the refill or the byte changes below.
    if (result.status != 0 || !result.version_3_or_later) return;
    refill_agent(record, state, awards.tables, false, true, host);
    record.record[0xB70] = 1;
    // Cleared after the refill, so that nothing the loader or the refill left in these two bytes
    // marks a freshly loaded agent as unsaved.
    record.record[kAgentUnsavedFlag] = 0;
    record.record[kAgentUnsavedFlag + 1] = 0;
}

FrontendSession::FrontendSession(FrontendServices services) : services_(std::move(services)) {
    frontend_screens::register_frontend_screens(screen_handlers_);
    runtime_ = std::make_unique<gui::GuiRuntime>(*this, &screen_handlers_);
    if (!services_.boot) throw std::runtime_error("Front end: the award registries are required");
    runtime_->native_screens = true;
    // Every screen the runtime loads is bound to its interface elements, as
    // the in-level GUI's are: without the bridge no decorated widget draws
    // its element, so the screens show neither their pictures nor where the
    // focus is.
    if (services_.decor) {
        GuiDecor::IeService service = [this](const std::string& name) -> std::optional<GuiDecoIe> {
            // An element is refused only when the host can answer for its presence and says no;
            // without that service the name goes straight to decor.
            if (services_.decor_present && !services_.decor_present(name)) return std::nullopt;
            return services_.decor(name);
        };
        decor_ = std::make_unique<GuiDecor>(std::move(service), static_cast<std::uint32_t>(services_.default_font));
        // The hook has to stand before the ROOT screen is loaded at the end of this constructor,
        // or that screen's widgets would load unbound. It holds this session's address, so the
        // session must not move while the runtime lives.
        runtime_->widget_loaded_hook = [this](gui::Widget& widget, const GuiNode& node) {
            decor_->attach_root(*runtime_, widget, node);
        };
        decor_->bridge_install(*runtime_);
    }
    // The card's agent file names are spelled in the on-screen keyboard's
    // characters: without the map no agent save can be named or found. A
    // disc without the file leaves it unloaded.
    if (services_.char_map)
        runtime_->char_map.loaded = gui::load_char_map(runtime_->char_map, *services_.char_map, true);
    runtime_->pad_state = 6;
    // State 9 and the ROOT loading screen opened below work together: tick holds the flow back
    // while both last.
    flow_.state = 9;
    flow_.movies_enabled = 1;
    flow_.splash = 1;
    flow_.level_name = runtime_->level_name;
    start_.movie_list.assign(1, std::string());
    init_canvas_and_fonts(0);
    show_loading_screen("ROOT");
}

FrontendSession::~FrontendSession() = default;

// Popups and screens are answered inside the runtime, so this override and the ones after it throw
// instead of returning a made-up answer.
std::int32_t FrontendSession::host_popup_open(std::int32_t, const std::optional<std::string>&,
                                              const std::optional<std::string>&, gui::Widget*, std::int32_t) {
    raise_not_hosted(0x002cae30, "a host popup (the runtime's queue is native)");
}

void FrontendSession::host_popup_close(std::int32_t) { raise_not_hosted(0x002cac80, "a host popup close"); }

bool FrontendSession::host_popup_open_query(std::int32_t) { raise_not_hosted(0x002caba0, "a host popup query"); }

gui::Widget* FrontendSession::host_screen_create(const std::string& screen, const std::optional<std::string>&) {
    raise_not_hosted(0x00418a80, "a host factory of " + screen + " (the manager is native)");
}

bool FrontendSession::host_screen_release(gui::Widget*) {
    raise_not_hosted(0x00418840, "a host release (the manager is native)");
}

void FrontendSession::note_once(const std::string& text) {
    // Only a text not seen before is queued, and taking the messages does not forget it. A note
    // that should appear again needs something that changes in it, such as the frame number the
    // vibration notes carry.
    if (notes_.insert(text).second) pending_notes_.push_back(text);
}

std::vector<std::string> FrontendSession::take_messages() {
    std::vector<std::string> taken = std::move(pending_notes_);
    // A moved-from vector has no promised contents, so it is emptied before new notes are added.
    pending_notes_.clear();
    return taken;
}

void FrontendSession::raise_not_hosted(std::uint32_t address, const std::string& what) {
    throw std::runtime_error("Front end " + hex8(address) + ": " + what + " is not hosted");
}

void FrontendSession::step_gui(std::uint32_t now, const gui::GuiPadInput* input) {
    // One step covers at most 100 ms: with the last step at 500 and now at 1000, the last step is
    // moved to 900 and the screens run on 0.1 seconds. A long stall therefore does not make
    // animations jump.
    if (now - last_gui_ms_ > 100 && now > last_gui_ms_) last_gui_ms_ = now - 100;
    runtime_->destroy_roots();
    if (input) runtime_->pad_input(*input);
    const float seconds = static_cast<float>(now - last_gui_ms_) / 1000.0F;
    if (decor_) decor_->sync_runtime(*runtime_);
    // The decorated widgets hear the step's length (capped like the update's)
    // before the screens run on it.
    runtime_->decorator_tick(seconds);
    runtime_->update(seconds);
    if (decor_) decor_->bridge_step(*runtime_, seconds);
    last_gui_ms_ = now;
}

void FrontendSession::tick(std::uint16_t pad) {
    // In any other pad state both words keep their last values, so the screens see neither a new
    // press nor a release.
    if (runtime_->pad_state == 6) {
        previous_pad_ = pad_;
        pad_ = pad;
    }
    const std::int64_t n = frames_++;
    // The clock is worked out from the frame count rather than added up, so rounding never
    // accumulates: frame 0 gives 16 ms, frame 1 gives 33 and frame 59 gives exactly 1000.
    clock_ms_ = static_cast<std::uint32_t>((n * 1000 + 1000) / 60);
    gui_stepped_ = false;
    // While the boot's loading screen is up, the GUI runs without pad input and the flow,
    // scheduler and sound below are skipped; frames and clock go on counting. On the frame the
    // screen is done, the rest of the tick follows at once.
    if (loading_root_ && flow_.state == 9) {
        step_gui(clock_ms_);
        gui_stepped_ = true;
        if (!loading_screen_done()) return;
    }
    // The console's script clock: frames x 9600 split at 16 bits, each part
    // scaled as the console's timer did.
    const std::int64_t p = frames_ * 9600;
    // The result is close to milliseconds, but each part is truncated on its own. After 60 frames
    // p is 576000, split into 524288 and 51712; with no timer offset these scale to 91022 and
    // 8977, and their sum over 100 gives 999, not 1000.
    const std::int64_t low = p % 65536;
    const std::int64_t high = p - low;
    const auto high_part = static_cast<std::int64_t>(std::trunc(static_cast<double>(high) / 5.76));
    const auto low_part = static_cast<std::int64_t>(
        std::trunc(static_cast<float>(low + flow_.timer_offset) / 5.76F));
    const std::int64_t t = (high_part + low_part) / 100;
    // The first pass has no earlier tick to measure from, so it advances the scheduler by 0.
    if (last_script_tick_ == -1) last_script_tick_ = t;
    const std::int64_t delta = t - last_script_tick_;
    // The timer offset can be changed through the runtime's tick bias, which can set the clock
    // back. Such a step counts as 0, so script time never runs backwards.
    scheduler_.advance(static_cast<std::int32_t>(delta < 0 ? 0 : delta));
    last_script_tick_ = t;
    if (services_.sound) {
        GameSoundMessage pause;
        pause.kind = GameSoundMessage::kPause;
        pause.pause = 0;
        services_.sound->deliver(pause);
    }
    game_flow_step(flow_, start_, video_, *this, pad_);
    // Checked after the flow's step, so a hold that ends on this frame still covers whatever the
    // flow did in it.
    if (loading_hold_frame_ >= 0 && frames_ >= loading_hold_frame_) hide_loading_screen(false);
    if (flow_.state == 5) lan_lobby_step();
}

std::optional<std::string> FrontendSession::GetString(const std::string& key) {
    // The port menu's buttons ask for their captions while it is being
    // built, before it counts as open: their strings answer whenever the
    // front end offers the menu, the pages' own while it is open.
    const bool caption = key.starts_with("StartMenu");
    if (caption ? services_.has_port_menu : port_cheats_available())
        if (std::optional<std::string> text = port_menu_pages(key)) return text;
    // Also reached when the port pages do not know the key, so a port page can add strings without
    // hiding the game's own.
    return services_.text_for_key(key);
}

std::int32_t FrontendSession::font_handle(const std::string& font_name) {
    // Without a host font service the base class answers, here and in the two measuring methods
    // below.
    if (!services_.font_handle) return gui::GuiHost::font_handle(font_name);
    return static_cast<std::int32_t>(services_.font_handle(font_name));
}

std::uint8_t FrontendSession::font_line_height(std::int32_t font) {
    if (!services_.font_height) return gui::GuiHost::font_line_height(font);
    return services_.font_height(font);
}

std::int32_t FrontendSession::text_width(std::int32_t font, const std::string& text, std::int32_t count) {
    if (!services_.text_width) return gui::GuiHost::text_width(font, text, count);
    return services_.text_width(font, text, count);
}

std::int32_t FrontendSession::demo_count_1302f0() {
    const auto& names = services_.movie_names;
    // The counter lives in the session, so the count carries on from call to call. The second
    // argument tells an empty movie list from one that lacks the wanted name; names are compared
    // without regard to case.
    return count_demo_movies(demo_counter_, !names.empty(), [&](const std::string& wanted) {
        for (const std::string& name : names) {
            if (gui::equals_ignore_case(name, wanted)) return true;
        }
        return false;
    });
}

void FrontendSession::set_video_mode(const GameFlowVideoRequest& mode) {
    // This overload only reports the request. The one taking a mode number is what changes video_
    // and the field rate.
    note_once("0037e780 video mode " + std::to_string(mode.width) + "x" + std::to_string(mode.height) +
              " flags " + std::to_string(mode.flags));
}

void FrontendSession::init_canvas_and_fonts(std::int32_t colour_table) {
    // Repeated calls do nothing until unload_level clears the flag; the next entry then resets the
    // canvas again.
    if (canvas_ready_) return;
    note_once("00165950 / 00414900 canvas init, 004185a0 fonts and 00413c70.. NTSC.HOG mounts (host-loaded)");
    runtime_->reset_canvas();
    if (colour_table == 0) note_once("002cb8c0 colour table 00539170 -> video +1f0");
    canvas_ready_ = true;
}

void FrontendSession::show_splash(std::int32_t show) {
    if (show)
        show_loading_screen("SPLASH");
    else
        hide_loading_screen(false);
}

void FrontendSession::show_loading_screen(const std::string& name) {
    // One loading screen at a time: a second request is ignored, whatever its name, and so is one
    // made while a front end that was already visited is suspended.
    if (loading_root_ || (suspended_ && visited_)) return;
    gui::Widget* root = runtime_->load_screen("GuiWidget", name);
    if (!root) return;
    runtime_->activate_screen(root, 1000);
    loading_root_ = root;
    anim_root_ = gui::GuiRuntime::find_widget(root, "anim_root");
    loading_name_ = name;
    loading_shown_ms_ = clock_ms_;
    // wake_known_ records whether the animation root has an onWake clip, which loading_screen_done
    // asks about. It is reset first, since the answer belongs to this screen alone.
    wake_known_ = false;
    loading_hold_frame_ = -1;
    busy_ = true;
    if (anim_root_ && anim_root_->decorator) {
        for (const auto& clip : anim_root_->decorator->clips) {
            if (clip.name != "onWake") continue;
            wake_known_ = true;
            break;
        }
    }
    note_once("002c7d90 loading screen 1 " + name + " layer 1000");
}

void FrontendSession::hide_loading_screen(bool extend) {
    if (!loading_root_) return;
    if (extend) {
        // Extending does not hide anything yet. It sets a frame for tick to do it: asked at frame
        // 300, the screen goes at 360, and a later deadline already set is kept.
        loading_hold_frame_ = std::max(loading_hold_frame_, frames_ + 60);
        return;
    }
    // The screen behind a splash may have been destroyed in the meantime, so its pointer is only
    // compared with the live roots before it is used. It is shown before the loading screen goes,
    // so no frame is left without either.
    if (reveal_ && std::find(runtime_->roots.begin(), runtime_->roots.end(), reveal_) != runtime_->roots.end())
        reveal_->flags |= gui::kWidgetShown;
    reveal_ = nullptr;
    runtime_->release_screen(loading_root_);
    // The release is carried out now instead of at the next GUI step, and the pointers into the
    // screen are dropped right after it.
    runtime_->destroy_roots();
    loading_root_ = nullptr;
    anim_root_ = nullptr;
    loading_name_.clear();
    wake_known_ = false;
    loading_hold_frame_ = -1;
    busy_ = false;
    note_once("002c7d90 loading screen 0");
}

void FrontendSession::splash_step(const std::string& screen) {
    raise_not_hosted(0x002c7c40, "the splash '" + screen + "' (G+62 is set)");
}

void FrontendSession::boot_init() {
    if (boot_done_) return;
    note_once("00147400 / 0040e4c0 / 003e1b60 boot init (the award registries are loaded by the host)");
    const AwardRegistries& awards = services_.boot->registries;
    agent_.data.initialize(agent_.state, awards);
    for (std::size_t slot = 0; slot < network_.size(); ++slot) {
        // The local client's slot is passed over: its agent is the one initialised just above, and
        // the other slots get blank records of their own.
        if (slot == local_client_) continue;
        auto fresh = std::make_unique<AgentSlot>();
        fresh->data.initialize(fresh->state, awards);
        network_[slot] = std::move(fresh);
    }
    boot_done_ = true;
}

std::int32_t FrontendSession::enter_front_end() {
    if (first_entry_) {
        preload_ = false;
        // The options are read before the first screen opens, so the screens start with the saved
        // values. This happens on the first entry only; later changes in the session are not
        // overwritten from the card.
        load_options_file();
        note_once("002cc980 / 003cba90 first front-end entry");
        first_entry_ = false;
    }
    // The intro's end leaves a front end that was never shown; only a visit
    // that opened the first screen, and still holds its screens, is resumed.
    // A level hand-off releases them, so the front end comes back from a
    // level through its first screen (the command centre that started it).
    if (!active_ && visited_ && suspended_ && !screens_released_) {
        resume_front_end(0);
    } else if (!active_) {
        suspended_ = false;
        screens_released_ = false;
        init_canvas_and_fonts(0);
        // open_first_screen reads the start request and online bytes from the runtime, so they are
        // pushed first. The pull afterwards brings back what it changed, above all the start
        // request it has used up.
        push_runtime_state();
        open_first_screen();
        pull_runtime_state();
        active_ = true;
        visited_ = true;
        keep_sounds_ = false;
    }
    // Video mode 2 runs at 50 fields a second, the other modes at 60. This replaces the 30 that
    // set_video_mode may have left in field_rate.
    flow_.field_rate = video_.flags == 2 ? 50 : 60;
    return flow_.field_rate;
}

// The GUI runtime keeps its own copy of the flow's request fields: the
// screens read and change them (the command centre's mission start asks
// for state 3 with the start bytes set), and the flow takes them back.
// The start state's request bytes R1 to R5 are the online bytes and the
// two command bytes; the last word is the chosen level.
void FrontendSession::push_runtime_state() {
    gui::GuiRuntime& rt = *runtime_;
    // Whoever runs screens between this and pull_runtime_state must not change these flow fields
    // directly, because the pull writes the runtime's values over them.
    rt.flow_request = flow_.state;
    rt.previous_flow_request = flow_.previous;
    rt.level_name = flow_.level_name;
    rt.movie_name = start_.movie_list.empty() ? std::string() : start_.movie_list.front();
    rt.movie_pending = start_.queue_count;
    rt.online_mode = start_.requests[0] != 0;
    rt.lan_session = start_.requests[1] != 0;
    rt.lan_mode = start_.requests[2] != 0;
    rt.start_networked = start_.requests[3] != 0;
    rt.start_requested = start_.requests[4] != 0;
    rt.selected_level = start_.level_index;
    rt.tick_bias = static_cast<std::uint32_t>(flow_.timer_offset);
}

void FrontendSession::pull_runtime_state() {
    const gui::GuiRuntime& rt = *runtime_;
    flow_.state = static_cast<std::uint8_t>(rt.flow_request);
    flow_.previous = static_cast<std::uint8_t>(rt.previous_flow_request);
    flow_.level_name = rt.level_name;
    // The movie list may have been emptied since the push, and front() on an empty list is
    // undefined, so one element is put in first.
    if (start_.movie_list.empty()) start_.movie_list.emplace_back();
    start_.movie_list.front() = rt.movie_name;
    start_.queue_count = rt.movie_pending;
    // The runtime holds these as booleans, so a request byte that went in as any non-zero value
    // comes back as 1.
    start_.requests[0] = rt.online_mode ? 1 : 0;
    start_.requests[1] = rt.lan_session ? 1 : 0;
    start_.requests[2] = rt.lan_mode ? 1 : 0;
    start_.requests[3] = rt.start_networked ? 1 : 0;
    start_.requests[4] = rt.start_requested ? 1 : 0;
    start_.level_index = rt.selected_level;
    flow_.timer_offset = static_cast<std::int32_t>(rt.tick_bias);
}

void FrontendSession::open_first_screen() {
    runtime_->keyboard_input = true;
    runtime_->repeat_buttons = 0xF000;
    runtime_->message_box = runtime_->create_screen("GuiMessageBox", std::string("POPUP"));
    note_once("002cb4d8 colour table; 004294c0 network (none); 002c7d90(1, 0, 0) loading screen");
    // No music is current, so play_music_number starts whatever number the first screen asks for
    // instead of taking it as already playing.
    music_ = -1;
    flow_.level_name = runtime_->level_name;
    if (!services_.sound)
        note_once("003caa50 gameSound init 001c9bf0 / level load 001c98d0 of FRONTEND (no sound)");
    load_front_end_sounds();
    runtime_->send_message(nullptr, &runtime_->canvas, 16, 5, 0);
    if (preload_) raise_not_hosted(0x002cb6f4, "the app +2c preload");
    gui::Widget* first = nullptr;
    // The request is used up before the command centre loads. Left set, it would be pulled back
    // into the flow, and the next entry would open the command centre again without a mission
    // behind it.
    if (runtime_->start_requested) {
        // Back from a mission the command centre started: it opens again.
        runtime_->start_requested = false;
        first = runtime_->load_screen("GuiCommandCenter", std::string("CMDCENTR"));
        // Back from an online game: the lobby link outlives the level, so the
        // command centre goes on with it; only without one is there no
        // online command centre to open.
        if (runtime_->online_mode && !runtime_->lan_session && !runtime_->lan_mode && !lobby_present())
            raise_not_hosted(0x002ca6f0, "the online command centre");
    } else {
        first = runtime_->load_screen("GuiTitleScreen", std::string("TITLESCR"));
    }
    // Checked before activation, since everything after this line uses the screen.
    if (!first) throw std::runtime_error("Front end 002cb3d0: the first screen did not load");
    note_once("002c9ee0 / 00145160 / 002c7d90(0, 0, 0)");
    runtime_->activate_screen(first, 0);
    if (loading_root_) {
        // The loading screen stays for another 60 frames over the new screen. The extending call
        // returns before it clears loading_name_, so the name can still be tested on the next
        // line.
        hide_loading_screen(true);
        if (loading_name_ == "SPLASH") {
            // Under a splash the first screen is active but not shown; hide_loading_screen sets
            // the flag again through reveal_.
            first->flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
            reveal_ = first;
        }
    }
    note_once("003d1730 USB keyboard 0055a700 (app +278 = 0)");
}

void FrontendSession::resume_front_end(std::int32_t r) {
    note_once("00412ed0(00571dc0); 003d1730 USB keyboard 0055a700");
    // With r at 0 the runtime's request fields are refreshed before the screens hear the broadcast
    // and are taken back after it. Any other value leaves both sides as they are.
    if (r == 0) push_runtime_state();
    // Leaving with mode 1 is taken as a departure that kept the front end's sounds, so only the
    // other modes load them again and restart the music.
    if (leave_mode_ == 1) {
        note_once("00165950");
    } else {
        runtime_->send_message(nullptr, &runtime_->canvas, 16, 5, 0);
        flow_.level_name = runtime_->level_name;
        if (!services_.sound)
            note_once("003caa50 gameSound init 001c9bf0 / level load 001c98d0 of FRONTEND (no sound)");
        load_front_end_sounds(true);
        const std::int32_t music = music_;
        // The old number is moved out of the way, because play_music_number returns early when
        // asked for the current one. With music 3 playing before, music_ becomes 255 and the call
        // for 3 goes through; negative numbers and 255 mean nothing to restart.
        music_ = 255;
        if (music >= 0 && music != 255) play_music_number(static_cast<std::uint8_t>(music));
    }
    note_once("002c9ee0 / 00145160");
    runtime_->broadcast_to_screens(0x2003, 0, 0);
    if (r == 0) pull_runtime_state();
    suspended_ = false;
    active_ = true;
    note_once("0037a9f0(005381f0)");
}

void FrontendSession::resume_after_level_end(std::uint8_t state, std::uint8_t value) {
    // Both checks come before any write, so a refused resume leaves the flow as it was. Only the
    // hand-off state 14 may be left this way, and only for state 12 or 1.
    if (flow_.state != 14)
        throw std::runtime_error("Front end: a level-end resume without the level load hand-off (state 0xe)");
    if (state != 12 && state != 1)
        throw std::runtime_error("Front end: a level-end resume to state " + std::to_string(state) +
                                 " (001690f0 leaves 0x0c or 1)");
    flow_.resume_word = 0;
    flow_.state = state;
    flow_.previous = value;
}

std::optional<std::int32_t> FrontendSession::resource_index(const std::string& name) const {
    const auto& members = services_.screen_archives;
    const std::string wanted = name + ".HOG";
    for (std::size_t i = 0; i < members.size(); ++i)
        if (game_flow_name_equals(members[i], wanted)) return static_cast<std::int32_t>(i);
    // The port's own pages are numbered past the archives. With 40 archives PORTSETTINGS is 40,
    // PORTMENU 41 and PORTCHEATS 42, and the last two keep their numbers when the settings page is
    // not offered. An archive of the same name is found first and wins.
    const auto k = static_cast<std::int32_t>(members.size());
    if (services_.port_settings_page && name == "PORTSETTINGS") return k;
    if (!services_.has_port_menu) return std::nullopt;
    if (name == "PORTMENU") return k + 1;
    if (name == "PORTCHEATS") return k + 2;
    return std::nullopt;
}

bool FrontendSession::toggle_port_menu(std::string* reason) {
    // True means the menu has just been opened. False covers both closing it and refusing to open
    // it; only a refusal writes the reason, so a caller that must tell them apart has to look
    // there.
    if (runtime_->port_menu_open) {
        runtime_->close_port_menu();
        note_once("port-only port menu closed (F7)");
        return false;
    }
    std::string why;
    if (!services_.has_port_menu) {
        why = "no port menu host";
    } else if (!active_ || movie_playing() || flow_.state == 14) {
        why = "not in the front end's menus (a movie, the boot or a level load)";
    } else if (!loading_name_.empty()) {
        // The order matters: opening is tried only once every refusal has been ruled out, since
        // open_port_menu in the next condition already does the work.
        why = "a loading screen is shown";
    } else if (runtime_->open_port_menu()) {
        note_once("port-only port menu opened (F7)");
        return true;
    } else {
        why = "the port menu screen did not open";
    }
    if (reason) *reason = why;
    return false;
}

gui::GuiKeyEvent FrontendSession::keyboard_poll() {
    gui::GuiKeyEvent event;
    // One key is handed out per call, in the order typed. An empty queue gives the default event,
    // in which present has not been set here.
    if (script_keys_.empty()) return event;
    const KeyboardEvent key = script_keys_.front();
    script_keys_.pop_front();
    event.kind = static_cast<std::int32_t>(key.kind);
    event.modifiers = key.modifiers;
    event.key = static_cast<std::int16_t>(key.key);
    event.present = true;
    return event;
}

void FrontendSession::set_video_mode(std::uint8_t mode) {
    switch (mode) {
    case 0: video_.width = 640, video_.height = 448, video_.word = 30; break;
    case 2: video_.width = 640, video_.height = 512, video_.word = 50; break;
    case 4: video_.width = 640, video_.height = 480, video_.word = 30; break;
    // An unknown mode keeps the previous size and rate, yet it is still recorded in the flags
    // below.
    default: break;
    }
    video_.flags = mode;
    flow_.field_rate = video_.word;
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(),
                  "00165420 video mode %u: 0037e320 / 0037e780 RQ reset %ux%u (the window keeps its size)",
                  static_cast<unsigned>(mode), static_cast<unsigned>(video_.width),
                  static_cast<unsigned>(video_.height));
    note_once(text.data());
}

void FrontendSession::load_options_file() {
    constexpr std::string_view kName = "QKV.CFG";
    // Every refusal leaves before the committed record is touched, so a missing, short or damaged
    // file costs nothing but a note.
    const auto refuse = [this](const std::string& reason) {
        note_once("0045a150 options file: " + reason + " (the record keeps its values)");
    };
    const auto [flag, count] = card_request();
    if (!card_.status(flag, count).present) return refuse("no card");
    if (card_.entry_size(kName) != gui::kOptionsRecordSize) return refuse("no 0x24-byte QKV.CFG");
    std::array<std::uint8_t, gui::kOptionsRecordSize> bytes{};
    if (!card_.read_entry(kName, bytes)) return refuse("the read failed");
    if (read_u32_at(bytes, 0) != 1) return refuse("+0 is not 1");
    // A volume, gamma or mode outside its range would reach the screens
    // that show and apply it.
    const std::optional<gui::OptionsRecord> read = gui::decode_options_record(bytes);
    if (!read) return refuse("a field is out of its range");
    gui::OptionsRecord& current = runtime_->committed_options;
    // The changes are worked out while the old record is still there; after the assignment both
    // would be equal, no bits would be set, and apply_options would be told of no change.
    const std::uint32_t bits = current.changes(*read);
    current = *read;
    runtime_->apply_options(current, bits);
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), "0045a150 options file QKV.CFG loaded: 0045a3a0 bits %x", bits);
    note_once(text.data());
}

std::int32_t FrontendSession::options_file(gui::OptionsRecord& options) {
    const auto bytes = gui::encode_options_record(options);
    // The encoded record is written whole. The answer is 1 or 0, and a failed write is reported
    // rather than thrown.
    const bool written = card_.write_entry("QKV.CFG", bytes);
    note_once(std::string("0045a2a0 options file QKV.CFG: ") + (written ? "1" : "0"));
    return written ? 1 : 0;
}

void FrontendSession::front_end_frame() {
    if (!active_) return;
    const std::int64_t t = frames_ * 9600;
    gui::GuiPadInput input;
    input.buttons[0] = pad_;
    input.previous_buttons[0] = previous_pad_;
    input.ticks_low = static_cast<std::uint32_t>(t & 0xFFFF);
    // The same split at 16 bits as in tick, but only the high part is scaled; the low part is
    // passed on raw. After 60 frames the low word is 51712 and the high part 91022.
    input.ticks_high = static_cast<std::int64_t>(static_cast<double>(t - (t & 0xFFFF)) / 5.76);
    // The screens may change the flow's state in this step, so the push and the pull have to
    // enclose it.
    push_runtime_state();
    step_gui(clock_ms_, &input);
    pull_runtime_state();
    // While a loading screen or a wait marks the session busy, the sound manager is not updated
    // from here.
    if (!busy_ && services_.sound) services_.sound->update();
}

void FrontendSession::unload_front_end_sounds() {
    if (!services_.sound) {
        note_once("003caa50 gameSound level unload 001c9710 (no sound)");
        return;
    }
    // The unload runs with the sound level set to FRONTEND, after which the flow's level name is
    // put back. load_front_end_sounds frames its work in the same way.
    if (services_.sound_level) services_.sound_level("FRONTEND");
    services_.sound->unload_level_sounds();
    if (services_.sound_level) services_.sound_level(flow_.level_name);
}

void FrontendSession::unload_level() {
    if (!active_) return;
    push_runtime_state();
    // Every root goes; the decoded GUI files stay for the next visit.
    for (gui::Widget* root : std::vector<gui::Widget*>(runtime_->roots)) runtime_->discard_root(root, true);
    // The canvas goes with its screens, so that the front end's return
    // builds it anew with its clock and key repeat from the start.
    runtime_->clear_canvas();
    pull_runtime_state();
    note_once("004139c0 resource release (the GUI files stay decoded on the host)");
    if (!keep_sounds_) {
        note_once("0037a9f0 x3; 001698c0, 003d1700, 002c9e20, 001450f0, 002c9c80");
        unload_front_end_sounds();
        note_once("004294c0 x2, 004538d0, 0037e320");
    }
    active_ = false;
    canvas_ready_ = false;
    // This flag is what keeps enter_front_end from resuming: even if the visit was suspended,
    // there are no screens left to go back to.
    screens_released_ = true;
    runtime_->message_box = nullptr;
    // Every screen is gone: the widgets they were built of are deleted here,
    // or each return from a level would add a command centre's worth. A
    // loading screen still held is held by the stand-in from now on, which
    // no root can ever be, so its release later finds nothing to release.
    const auto held = [this](gui::Widget*& widget) {
        if (widget && !runtime_->widget_live(widget)) widget = &released_loading_screen_;
    };
    held(loading_root_);
    held(anim_root_);
    // Pointers to dead widgets have to be dropped before the reclaim below deletes them;
    // afterwards widget_live would be asked about freed memory.
    if (reveal_ && !runtime_->widget_live(reveal_)) reveal_ = nullptr;
    runtime_->reclaim_freed_widgets();
    note_once("002cdef0");
}

void FrontendSession::leave_front_end(std::int32_t mode) {
    // A second call changes nothing, so the mode of the first one still stands when the front end
    // is resumed.
    if (suspended_) return;
    note_once("001698c0; 003d1700 USB keyboard 0055a700 (app +278 = 1)");
    if (mode == 0) {
        note_once("byte 0051ef68 = 0");
        unload_front_end_sounds();
        note_once("004294c0 network (none)");
    }
    note_once("002c9e20 / 001450f0 / 002c9c80(1)");
    // The screens stay in memory. Together with the visited flag, this is what lets
    // enter_front_end resume them.
    suspended_ = true;
    active_ = false;
    leave_mode_ = mode;
}

bool FrontendSession::loading_screen_done() {
    // With no loading screen there is nothing to wait for. Otherwise the wait ends on time alone
    // once 8000 ms have passed since the screen was shown: one shown at 16 ms is done at 8016.
    if (!loading_root_) return true;
    if (clock_ms_ - loading_shown_ms_ > 7999) return true;
    if (anim_root_ && wake_known_)
        raise_not_hosted(0x002c7d90, "the wake animation time of the loading screen '" + loading_name_ +
                                         "' (the decorator bridge's playhead)");
    return false;
}

void FrontendSession::world_fader(std::int32_t on, std::int32_t) {
    note_once("00131470(" + std::to_string(on) + ") no-controller pause");
}

void FrontendSession::wait_begin() {
    if (wait_running_) return;
    note_once("002c82f0 the wait thread 002c84b0: its first pass (002cc260(0, 0x3039))");
    runtime_->waiting = 1;
    busy_ = true;
    // The guard keeps a wait that begins inside a draw from drawing again within it. It is held
    // only for this one pass and then given back.
    if (!runtime_->drawing_guard) {
        runtime_->drawing_guard = 1;
        inside_wait_pass_ = true;
        wait_draw();
        inside_wait_pass_ = false;
        ++wait_passes_;
        runtime_->drawing_guard = 0;
    }
    // The console's wait thread kept the online lobby's connection served
    // while the game thread waited; a lobby built but not connected has
    // nothing to serve.
    if (services_.lobby && services_.lobby->is_online()) {
        services_.lobby->update();
        note_once("004536b0 lobby update (the wait thread)");
    }
    runtime_->waiting = 0;
    busy_ = false;
    // Set last, so that card_wait_poll leaves the drawing alone from here until wait_end.
    wait_running_ = true;
}

void FrontendSession::wait_end() {
    if (!wait_running_) return;
    note_once("002c81d0 the wait thread ends");
    wait_running_ = false;
}

void FrontendSession::card_wait_poll() {
    // nested_frame may lead back to another poll, so the guard turns such a call away instead of
    // letting draws nest.
    if (runtime_->drawing_guard) return;
    runtime_->drawing_guard = 1;
    if (!wait_running_) wait_draw();
    runtime_->drawing_guard = 0;
}

void FrontendSession::wait_draw() {
    if (!active_) return;
    // The same 100 ms cap as in step_gui. Both share last_gui_ms_, so time spent here is not
    // counted again by the next GUI step, and a second draw within one tick sees no time pass.
    if (clock_ms_ - last_gui_ms_ > 100 && clock_ms_ > last_gui_ms_) last_gui_ms_ = clock_ms_ - 100;
    // During a wait only the on-screen keyboard moves on; the screens' own update is left for the
    // next full step.
    runtime_->keyboard_tick(static_cast<float>(clock_ms_ - last_gui_ms_) / 1000.0F);
    last_gui_ms_ = clock_ms_;
    if (!busy_ && services_.sound) services_.sound->update();
    gui_stepped_ = true;
    ++wait_passes_;
    if (services_.nested_frame) {
        services_.nested_frame();
    } else if (inside_wait_pass_) {
        note_once("002cbad0 in the wait thread: the canvas draw and present (no window)");
    } else {
        note_once("002cbad0 in a card wait: the canvas draw and present (no window)");
    }
}

bool FrontendSession::movie_step(GameFlowMovieCell* cell) {
    // The subtitles follow the count of pictures decoded so far, not the clock, so they stay with
    // the picture if decoding falls behind. They are updated before this step's picture is read.
    if (subtitle_player_) subtitle_player_->update(static_cast<std::uint32_t>(movie_frames_));
    // The flow asks for a skip through the cell's second byte, and its first byte forbids one. The
    // request is remembered in movie_skip_, so it need not be repeated, and the control step's
    // answer is then copied back.
    if (cell && (*cell)[1]) movie_skip_ = true;
    std::uint8_t skip_forbidden = cell ? (*cell)[0] : 0;
    std::uint8_t skip = movie_skip_ ? 1 : 0;
    const std::uint32_t answer = movie_control_step(skip_forbidden, skip, movie_stopped_, movie_ended_);
    movie_skip_ = skip != 0;
    if ((answer & kMovieAdvance) && movie_ && !movie_ended_) {
        // A new picture is read on every second advancing call, the first, third and so on; at 60
        // calls a second that makes 30 pictures. A failed read marks the end, and the next control
        // step is told of it.
        if (movie_calls_++ % 2 == 0) {
            if (movie_->next_frame(movie_picture_)) {
                movie_frame_ready_ = true;
                ++movie_picture_generation_;
                ++movie_frames_;
            } else {
                movie_ended_ = true;
            }
        }
        int rate = 0;
        int channels = 0;
        if (movie_->audio_format(rate, channels)) {
            movie_audio_rate_ = rate;
            movie_audio_channels_ = channels;
        }
        // Sound is taken on each advancing call, also on those without a new picture, and waits in
        // movie_audio_ until take_movie_audio.
        movie_->take_audio(movie_audio_);
    }
    return (answer & kMovieKeepPlaying) != 0;
}

void FrontendSession::merge_play_statistics(std::span<const std::uint8_t, kPlayStatisticsSize> block) {
    constexpr std::size_t kStatistics = 0x08;
    constexpr std::size_t kObjectives = 0x84;
    constexpr std::size_t kBlockObjectives = 0x7C;
    constexpr std::size_t kObjectiveBytes = 16 * 4;
    std::array<std::uint8_t, kAgentRecordSize>& r = agent_.data.record;
    // The first 0x7C bytes replace the record's statistics from 0x08 up to 0x83, and the 64
    // objective bytes follow at 0x84. Those are merged instead: a byte holding 0x05 and a block
    // byte of 0x02 give 0x07.
    std::copy_n(block.begin(), kBlockObjectives, r.begin() + kStatistics);
    // Objective bits accumulate over the levels; a byte-wise or is the
    // words' or.
    for (std::size_t i = 0; i < kObjectiveBytes; ++i) r[kObjectives + i] |= block[kBlockObjectives + i];
}

void FrontendSession::release_movie() {
    movie_cell_.reset();
    // The flow holds a bare pointer to the cell just freed, so it has to be cleared here.
    flow_.movie = nullptr;
    movie_.reset();
    movie_frame_ready_ = false;
    movie_name_.clear();
    // The player points at a track inside the subtitle file, so the player goes first.
    subtitle_player_.reset();
    subtitles_.reset();
}

void FrontendSession::end_movie(std::int32_t volume) {
    if (services_.sound) services_.sound->set_channel_volume(2, volume);
    note_once("003caa50 / 001c9540 movie end: channel-2 volume restored");
}

void FrontendSession::play_movie(GameFlowState& flow, const std::string& name) {
    if (!flow.movies_enabled) return;
    if (services_.sound) {
        // The old volume of channel 2 is kept in the flow, from where it can be handed back to
        // end_movie.
        flow.saved_volume = services_.sound->channel_volume(2);
        services_.sound->set_channel_volume(2, 0x400);
    }
    note_once("001c94d0 / 001c9540 channel-2 volume 0x400");
    // If the flow still has a movie cell, the player already open is kept and only the playing
    // state below starts over.
    if (!flow.movie) {
        note_heap(1);
        note_once("0036b3b0(1, 0x700000, 0x800)");
        movie_.reset();
        if (services_.open_movie) movie_ = services_.open_movie(name);
    }
    if (!movie_) {
        note_once("00130520 '" + name + "': not in ZMOVIES.HOG (no player)");
        return;
    }
    movie_cell_ = std::make_unique<GameFlowMovieCell>();
    movie_stopped_ = 0;
    movie_skip_ = false;
    movie_ended_ = false;
    movie_frames_ = 0;
    movie_calls_ = 0;
    movie_frame_ready_ = false;
    movie_name_ = name;
    subtitle_player_.reset();
    subtitles_.reset();
    // The subtitle file has the movie's name with its last three characters replaced: INTRO.PSS
    // would look for INTRO.SUB. The length test keeps the subtraction from wrapping on a shorter
    // name.
    if (services_.movie_subtitles && name.size() > 2) {
        if (const auto bytes = services_.movie_subtitles(name.substr(0, name.size() - 3) + "SUB")) {
            subtitles_ = std::make_unique<movie::SubtitleFile>(movie::parse_movie_subtitles(*bytes));
            subtitle_colour_ = render::subtitle_color(*subtitles_);
            // The game runs in its first language, English.
            if (const movie::SubtitleTrack* track =
                    subtitles_->find_track(movie::subtitle_language(0)))
                subtitle_player_ = std::make_unique<movie::SubtitlePlayer>(track);
        }
    }
    // Handed over last, once the movie and its subtitles are ready. The session owns the cell
    // until release_movie.
    flow.movie = movie_cell_.get();
}

std::vector<std::int16_t> FrontendSession::take_movie_audio() {
    std::vector<std::int16_t> taken = std::move(movie_audio_);
    movie_audio_.clear();
    return taken;
}

// The end of a level (other than the training level) marks it in the
// agent's level-state list and sets that entry's flag: the command centre's
// files and the next mission read them.
void FrontendSession::set_level_state(std::int32_t level, std::int32_t first, std::int32_t second) {
    add_level_state(current_agent(), level, first, second);
}

std::int32_t FrontendSession::level_state(std::int32_t level, std::int32_t first, std::int32_t second,
                                          std::int32_t flag) {
    // Only the low byte of the flag is stored, and the same byte is answered: 0x1FF gives 255.
    profile_set_level_state_flag(agent_.data, level, first, second, static_cast<std::uint8_t>(flag));
    return flag & 0xFF;
}

std::uint16_t FrontendSession::timer_word() {
    // The low 16 bits of the same 9600-per-frame count that tick uses. It wraps about every seven
    // frames: frame 6 gives 57600 and frame 7 gives 1664.
    return static_cast<std::uint16_t>((frames_ * 9600) & 0xFFFF);
}

void FrontendSession::set_vibration_enabled(std::int32_t value) {
    vibration_.set_enabled(value);
    note_once("frame " + std::to_string(frames_) + " 0026be70(" + std::to_string(value & 0xFF) + ")");
}

std::int32_t FrontendSession::start_vibration(std::int32_t port, std::int32_t small, std::int32_t large,
                                              std::int32_t period, float duration) {
    // The serial is the vibration player's own and goes back to the caller. The frame number in
    // the note below keeps a repeated start from being dropped by note_once.
    const std::int32_t serial =
        vibration_.start(port, static_cast<std::uint8_t>(small), large, period, duration);
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), "frame %lld 0026bde0(%d, %d, %d, %d, %g): serial %d",
                  static_cast<long long>(frames_), port, small, large, period, static_cast<double>(duration), serial);
    note_once(text.data());
    return serial;
}

void FrontendSession::step_vibration(float elapsed) {
    vibration_.update(elapsed);
    note_motor_change();
}

void FrontendSession::stop_vibration() {
    vibration_.stop();
    note_once("frame " + std::to_string(frames_) + " 0026bd60 pad vibration stop");
}

void FrontendSession::note_motor_change() {
    const std::uint16_t word = motor_word();
    // Compared with the last word reported, so a steady motor makes no further notes. Bit 0 is the
    // small motor and the next eight bits the large one: 0x101 reads as small on, large 128.
    if (word == reported_motor_word_) return;
    reported_motor_word_ = word;
    note_once("frame " + std::to_string(frames_) + " " + hex8(0x0026bc20) + ": pad vibration small motor " +
              ((word & 1U) != 0 ? "on" : "off") + ", large motor " + std::to_string((word >> 1) & 0xFFU) +
              " (00369920)");
}

void FrontendSession::load_front_end_sounds(bool returning) {
    if (!services_.sound) return;
    const std::string level = flow_.level_name;
    if (services_.sound_level) services_.sound_level("FRONTEND");
    services_.sound->initialize();
    // A failed load throws; the returning flag only chooses which address the message names.
    if (!services_.sound->load_level_sounds())
        throw std::runtime_error("Front end " + hex8(returning ? 0x002c9510 : 0x002cb3d0) +
                                 ": the gameSound level load 001c98d0 failed");
    if (services_.sound_level) services_.sound_level(level);
}

void FrontendSession::play_music_number(std::uint8_t music) {
    // Asking for the current number leaves its stream running instead of starting it afresh. An
    // unknown number throws further down, before music_ changes.
    if (music_ == music) return;
    const char* name = menu_music_name(music);
    if (!name) raise_not_hosted(0x002c9af0, "music " + std::to_string(music) + " (0048c148 has no name)");
    if (services_.sound) {
        deliver_sound_request(*services_.sound,
                              services_.sound->make_request(GameSoundManager::kMusic, name, 0, 0), false);
    } else {
        note_once(std::string("002c9af0 music ") + name + " (no sound)");
    }
    // Recorded even when there is no sound, so that the current number stays right for a later
    // resume.
    music_ = music;
}

void FrontendSession::stop_music() {
    if (services_.sound)
        services_.sound->stop_music_streams();
    else
        note_once("002c9aa0 music stop (no sound)");
    // Forgetting the number lets the same music be started again after a stop.
    music_ = -1;
}

bool FrontendSession::gui_sound(std::uint32_t address, bool stop) {
    const char* name = gui_sound_name(address);
    // An address missing from the sound table throws, so true is the only answer a caller gets.
    if (!name) raise_not_hosted(stop ? 0x00465b50 : 0x00465c50, "the sound table " + hex8(address));
    if (services_.sound)
        play_sound_by_name(*services_.sound, name, stop);
    else
        note_once(std::string(stop ? "00465b50 stop " : "00465c50 play ") + name + " (no sound)");
    return true;
}

void FrontendSession::sound_message(std::int32_t action, std::int32_t kind, const std::string& name) {
    if (services_.sound) {
        send_sound_message(*services_.sound, action, kind, name);
        return;
    }
    const char* prefix = action == 0 ? "0020ecb0 stop " : action == 1 ? "0020faa0 play " : action == 2 ? "0020f2a0 quip " : "? ";
    note_once(prefix + std::to_string(kind) + " '" + name + "' (no sound)");
}

void FrontendSession::slideshow_sound(std::int32_t action, std::int32_t kind, const std::string& name,
                                      std::int32_t parameter) {
    // Only a stop (0) and a quip (2) are accepted. The check comes before the sound test, so a
    // wrong action throws with or without sound.
    if (action != 0 && action != 2)
        raise_not_hosted(0x003c9420, "a slideshow sound message of kind " + std::to_string(action));
    if (services_.sound) {
        GameSoundMessage message;
        message.kind = action == 0 ? GameSoundMessage::kStop : GameSoundMessage::kPlayQuip;
        message.flags = 1;
        message.request = services_.sound->make_request(kind, name, 0, parameter);
        services_.sound->deliver(message);
        return;
    }
    note_once(std::string(action == 2 ? "0020f2a0 quip " : "0020ecb0 stop ") + std::to_string(kind) + " '" + name +
              "' (no sound)");
}

void FrontendSession::set_channel_volume(std::int32_t channel, std::int32_t volume) {
    if (services_.sound) services_.sound->set_channel_volume(channel, volume);
    // The call is noted with and without sound; a repeat with the same channel and volume adds no
    // second note.
    note_once("001c9540(" + std::to_string(channel) + ", " + std::to_string(volume) + ")");
}

void FrontendSession::set_output_mode(std::int32_t mode) {
    if (services_.sound) services_.sound->set_output_mode(static_cast<std::uint32_t>(mode));
    note_once("001c9670(" + std::to_string(mode) + ")");
}

}  // namespace tovik
