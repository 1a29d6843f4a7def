/*
 * Runs the front end's screens and movies as a loop of 1/60 s steps that ends at a level hand-off,
 * a window close or the end of a script. The constructor wires disc, sound, settings, network
 * sessions, session, presenter and painter in an order that lets later parts use earlier ones. A
 * loop iteration looks after the window, runs the steps that are due through frame(), which ticks
 * the session, mixes one block of sound and refreshes the draw list, and then presents that list
 * once. At a hand-off end_of_pass gives up the audio device and the renderer; resume takes them
 * back through start_audio and enters the loop again. The FrontendApp methods near the end forward
 * to Impl, which holds the state.
 */
#include "frontend_app.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "audio_device.h"
#include "audio_test_events.h"
#include "controller_device.h"
#include "crash_report.h"
#include "disc_image.h"
#include "folder_agent_card.h"
#include "frontend_card_hooks.h"
#include "frontend_controllers.h"
#include "frontend_disc.h"
#include "frontend_movie_audio.h"
#include "frontend_movie_draw.h"
#include "frontend_present.h"
#include "display_settings.h"
#include "frontend_script.h"
#include "frontend_session.h"
#include "frontend_step_clock.h"
#include "frontend_texture_sync.h"
#include "frame_pacer.h"
#include "game_sound_manager.h"
#include "gui_draw_list.h"
#include "gui_painter.h"
#include "gui_renderer.h"
#include "host_window.h"
#include "ie_draw_state.h"
#include "key_bindings.h"
#include "keyboard_state.h"
#include "movie_audio_stage.h"
#include "mvx_movie.h"
#include "frontend_lan_config.h"
#include "frontend_lan_services.h"
#include "frontend_network_level.h"
#include "frontend_online_setup.h"
#include "online_profiles.h"
#include "online_lobby_host.h"
#include "paced_mvx_movie.h"
#include "port_options_rows.h"
#include "port_settings.h"
#include "port_settings_page.h"
#include "frontend_typing.h"
#include "sound_mixer.h"
#include "sound_trm_host.h"
#include "vq3_card_image.h"
#include "wav_writer.h"

namespace tovik {

namespace {

// The flow state that ends a pass. The loop stops stepping when the flow reaches it, and
// end_of_pass reads it again to tell a hand-off from a close or a script's end. In hex it is the
// 0xe of the log line.
constexpr std::uint8_t kHandOffState = 14;
// One block is rendered by each frame(), so the sound moves on with the steps and not with the
// wall clock. 48000 / 60 = 800: a different step length or output rate needs a different count.
constexpr std::uint64_t kSoundBlockFrames = 800;  // 1/60 s at 48 kHz

}  // namespace

// Keeps the text from the first "private " on, so a summary like "working set 90 MB, private 70
// MB" gives "private 70 MB". The test for npos is needed because substr throws when its start lies
// past the end.
std::string memory_summary() {
    // The window's process summary leads with the working set, which the
    // front end's screen lines leave out.
    const std::string summary = process_memory_summary();
    const std::string::size_type at = summary.find("private ");
    return at == std::string::npos ? "memory unavailable" : summary.substr(at);
}

// Only the low byte picks the name, so 0x0107 and 7 both give KEYBOARD. A type without an entry
// gives SCREEN, so the result is never null. The names end up in view_name, which scripts compare
// through view_current, so renaming one changes what a script matches.
const char* screen_type_name(std::uint32_t type) {
    static const std::map<std::uint8_t, const char*> names = {
        {3, "TITLESCR"},  {6, "POPUP"},     {7, "KEYBOARD"}, {9, "AGENTOPN"}, {10, "ONOFFSEL"},
        {11, "CMDCENTR"}, {16, "GAMEOPT"},  {22, "ZEUSHELL"}, {33, "AGENTNEW"}, {34, "AGENTSAVE"}, {40, "STATS"},
        {42, "PORTSETTINGS"}, {49, "AGNTINFO"}, {51, "ONLINECN"}, {52, "MSNSETUP"}, {53, "JOINMIS"}, {56, "ACNTLOGN"},
        {58, "NETMESS"},  {60, "CONTACTS"},
    };
    const auto found = names.find(static_cast<std::uint8_t>(type & 0xFF));
    return found == names.end() ? "SCREEN" : found->second;
}

// Owns the parts of the front end and serves the script runner as its context. Members are
// destroyed in reverse order of declaration, so that order is a rule to keep: the session goes
// before the sound, the mixer and the disc, and the movie stage before the audio device it plays
// on. Many callbacks capture this, so the object must stay at one address.
class FrontendApp::Impl final : private FrontendScriptContext {
public:
    Impl(DiscImage& disc_image, const FrontendOptions& options);
    ~Impl() override;

    FrontendResult loop();
    FrontendResult resume(std::uint8_t state, std::uint8_t previous, bool retain);
    NetworkLevel& network_level() { return network; }
    // True as soon as a session object exists, even if no game was ever hosted or joined;
    // opened_network_session is the narrower question.
    bool network_session_open() const { return network.core || lan || peer_lan || lobby; }
    // A network game, a LAN session hosted or joined, or the online lobby.
    bool opened_network_session() const {
        // With LAN play on, the session object exists from the constructor on, so its presence
        // alone proves nothing here. It counts once it hosts or has a non-zero joined session. The
        // loopback peer is not asked.
        const auto opened = [](const lan::LanSession* s) {
            return s != nullptr && (s->hosted() || s->joined_session() != 0);
        };
        return network.core || opened(lan.get()) || opened(online.online_lan.get()) || lobby;
    }
    void frame(std::uint16_t pad);
    FrontendSession& session_ref() { return *session; }
    PortSettings current_port_settings() { return port_settings(); }
    std::string settings_source() const;
    bool vsync_on() const { return vsync; }
    // The session's online_leave goes along as a callback, so the network level can make the
    // session leave without knowing the session itself.
    void lobby_destroy_in_level(std::int32_t value) {
        network.lobby_destroy(value, [this](std::int32_t v) { session->online_leave(v); });
    }
    // The reference leads into the disc object that Impl owns, so a caller must not keep it longer
    // than the app.
    const std::map<std::int32_t, Texture>& decoded_pictures() { return disc->textures(); }
    // Reads the sound host's volume state for a level; adopt_level_sound_state is the way back.
    // The host is made in the constructor and not reset afterwards, so the exception guards the
    // construction order and is not a normal outcome.
    snd743::VolumeState level_sound_state() const {
        if (!sound_host) throw std::runtime_error("133pr1: the front end has no sound host for the level's 743snd state");
        return sound_host->volumes();
    }
    void adopt_level_sound_state(const snd743::VolumeState& state) {
        if (!sound_host) throw std::runtime_error("133pr1: the front end has no sound host to take the level's 743snd state");
        sound_host->adopt_level_state(state);
    }

private:
    // A disc movie plays its sound through a stage on the output, which
    // paces its decoding; the previous movie's stage stops first.
    std::unique_ptr<movie::MovieStream> open_movie(
        const std::function<std::unique_ptr<movie::MovieStream>(const std::string&)>& disc_open,
        const std::string& name);
    void stop_movie_audio();
    void open_movie_audio_window(const std::string& name);
    void report_movie_audio_window();
    // Builds the online lobby and its game's session from the settings.
    void build_online(const PortSettings& current);
    void take_movie_audio(bool movie, std::int64_t n);
    void print_port_settings_lines(std::int64_t n);
    void reread_refresh();
    void start_audio();
    void start_pacing(std::chrono::steady_clock::time_point start);
    void apply_background_audio();
    void run_audio_schedule(std::int64_t n);
    void name_the_screen(std::int64_t n);
    // Installs go to the presenter's renderers; a hidden run without
    // captures has none, and the sync only keeps its account.
    void sync_textures();
    // Presentation (with the presenter): the overlay key and the port-menu
    // hotkey, one present of the iteration, and the captures.
    void toggle_frame_overlay();
    // The on-screen keyboard is the top screen: a real keyboard types on it.
    bool typing_screen_on_top() const;
    // The window's close, its tests, focus and pause before the steps of an
    // iteration; false when the window was closed.
    bool window_iteration_start();
    void toggle_port_menu(const std::string& source);
    void present();
    // Paints the session's canvas into the draw list.
    void draw_canvas();
    void nested_gui_frame();
    void iteration_end(bool stepped);
    // The Port Settings page's change callback and the VSYNC row's setter.
    void apply_port_settings(const PortSettings& changed);
    void set_vsync_from_row(bool on);
    void relock_vsync();
    void note_subtitles(std::int64_t n, const movie::SubtitlePlayer& player);
    void note_focus(std::int64_t n);
    std::uint16_t filter_port_settings_input(std::uint16_t pad, bool any_key, const KeyboardState& keys);
    void script_iteration();
    void end_of_pass();

    // FrontendScriptContext
    std::int64_t frontend_frame() override { return session->frame_counter(); }
    void apply_card(const std::string& spec) override;
    // Backups of the card before every agent file change, kept as the
    // card_backups setting says.
    void set_up_card_backups();
    // Prints a controller selection's lines and hands the pad 0 state to the session.
    void select_controller(const std::vector<std::string>& lines);
    void queue_keys(const std::vector<KeyboardEvent>& events) override { session->queue_script_keys(events); }
    void request_capture(const std::string& name) override;
    bool games_at_least(std::int64_t count) override;
    bool mission_listed(std::uint8_t mission) override;
    bool messages_at_least(std::int64_t count) override;
    bool players_at_least(std::int64_t count) override;
    bool view_current(const std::string& name) override { return name == view_name || name == focus_text; }
    void log(const std::string& line) override { std::cout << line << "\n"; }

    // A copy of the caller's options, because it changes later: apply_port_settings rewrites
    // overlay_key in it.
    FrontendOptions options;
    // Set only at a hand-off and cleared when a pass starts, so an empty value in the result means
    // the pass ended in another way.
    std::optional<std::string> level;
    bool window_closed = false;
    std::uint64_t frames = 0;
    FrontendScriptRunner script;
    DiscImage& disc_image;
    std::unique_ptr<FrontendDisc> disc;
    audio::Mixer mixer;
    std::unique_ptr<SoundTrmHost> sound_host;
    std::unique_ptr<GameSoundManager> sound;
    std::unique_ptr<FrontendSession> session;
    std::unique_ptr<FrontendCardBackups> card_backups;
    std::unique_ptr<FrontendControllers> controller_select;
    std::function<PortSettings()> port_settings;
    std::unique_ptr<WavWriter> wav;
    // The sound block of the running step. It is a member because frame() renders it early and
    // take_movie_audio decides later in the same step whether it is played.
    std::vector<std::int16_t> mix;
    // Borrowed from the options or from own_window, and null in a hidden run. The methods that use
    // it without a test are called by the loop only when it is set.
    HostWindow* window = nullptr;
    bool fullscreen = false;
    bool vsync = true;
    // The number of passes started so far. The loop takes the old value as the pass index, so the
    // first pass has index 0.
    std::uint32_t passes = 0;
    // Says how many steps are due when there is no pacer; with a pacer the loop asks that one
    // instead.
    FrontendStepClock step_clock;
    std::optional<LoopPacing> pacer;
    double display_hz = 0.0;  // the display's refresh as last read
    std::uint32_t pass = 0;   // the index of the running pass
    IeDrawState draw_state;
    std::unique_ptr<GuiPainter> painter;
    GuiDrawList draw_list;
    FrontendTextures textures;
    // The flags of the last batch drawn by a canvas. Movie subtitles are drawn with them, at a
    // time when no canvas is being drawn that could supply them.
    std::int32_t batch_flags = 0;
    std::unique_ptr<audio::Device> audio_device;
    // True while the output belongs to the audio device test. Movies are then left without a sound
    // stage to pace them.
    bool audio_muted = false;
    std::unique_ptr<movie::MovieAudioStage> movie_audio;
    // Events are timed from audio_schedule_start, the frame at which start_audio last ran. Since
    // start_audio parses the list again and sets the next index to 0, the schedule plays anew
    // after a level.
    std::vector<audio::TestAudioDeviceEvent> audio_schedule;
    std::size_t audio_schedule_next = 0;
    std::int64_t audio_schedule_start = 0;
    // Set when movie sound in an unsupported format is first met, so that the log line appears
    // once in the life of this object and not at each step.
    bool movie_audio_reported = false;
    MovieAudioWindow movie_audio_window;
    RefreshWatch refresh_watch;
    ControllerDevice* controllers = nullptr;
    std::unique_ptr<ControllerDevice> own_controllers;
    KeyBindingSet bindings = default_binding_set();
    // The last keyboard sample (its Shift, Ctrl and Alt go with typed keys)
    // and whether the window captures keys for the on-screen keyboard.
    KeyboardState last_keys{};
    // Every key the pad samples of this window iteration and the one before
    // saw down: a key press the window reports later than the sample that
    // acted on it is not typed on the keyboard that sample opened.
    KeyboardState keys_seen{};
    KeyboardState keys_seen_before{};
    bool typing_capture = false;
    // After the keyboard closes, the typing keys still held (the Enter that
    // accepted the name) stay up for the pad until let go, so they do not
    // press a button of the screen beneath.
    TypingRelease typing_release;
    std::string screen_line_name;
    std::string view_name;
    std::string focus_text;
    std::string subtitle_status;
    std::shared_ptr<PortSettingsStore> settings;
    PortSettingsPage* port_settings_page = nullptr;
    std::uint64_t overlay_switch = 0;  // the page's frame overlay switch of this front end
    // Starts as true, and only window_iteration_start changes it, so a hidden run counts as
    // focused throughout.
    bool focused = true;
    // While this is true, apply_background_audio treats the output as it does for a window in the
    // background, whatever the setting says.
    bool paused = false;
    std::unique_ptr<HostWindow> own_window;
    std::unique_ptr<FrontendPresenter> presenter;
    // The online lobby host, built by the online wiring when online play is
    // on; the frame runs its update and shows its log and notices.
    std::shared_ptr<OnlineLobbyHost> lobby;
    // The joiners' admission notices. A join may be admitted by the LAN
    // core's load pump, on its own thread while a level loads, so a notice
    // waits here for the next front-end frame, which shows it.
    std::mutex lan_notice_mutex;
    std::vector<std::string> lan_notices;  // guarded by lan_notice_mutex
    // The LAN sessions hold the mod gate's admission, which writes through
    // the set-up, so they go before it.
    std::unique_ptr<FrontendLanSetup> lan_setup;
    std::unique_ptr<lan::LanSession> lan;
    std::unique_ptr<lan::LanSession> peer_lan;
    // The online game's LAN session and the port-mapping test's gateway
    // (the host is `lobby`); after the set-up for the same reason.
    FrontendOnline online;
    // Declared after the sessions and the lobby it uses, so its core goes
    // first.
    NetworkLevel network{std::cout};
    // The frame of the last capture made during a wait. It keeps the nested frames that share one
    // frame number to a single capture, and -1 differs from any real frame, so the first one
    // passes.
    std::int64_t last_wait_capture = -1;
    // The last agent figure description printed, shared by both figure
    // callbacks.
    std::string agent_model_description;

    // The tovik:: in front is needed: inside the class the plain name finds this member and not
    // the free function. draw_agent_display below has the same need.
    void draw_scores_equip_figure(GuiDrawList& list, IeDrawState* state, const gui::Widget& owner) {
        log_agent_model(tovik::draw_scores_equip_figure(*disc, list, state, owner));
    }
    void draw_agent_display(GuiDrawList& list, IeDrawState* state, const gui::Widget& widget) {
        log_agent_model(tovik::draw_agent_display(*disc, list, state, widget));
    }
    void log_agent_model(const std::string& description) {
        const std::string line = agent_model_log_line(agent_model_description, description, session->frame_counter());
        if (!line.empty()) std::cout << line << "\n";
    }
};

// The service callbacks must be complete before they are moved into the session, and the parts
// that read the session come after it. A callback that needs something made later reaches it
// through this when it is called. If the constructor throws, the members made so far are destroyed
// but ~Impl does not run.
FrontendApp::Impl::Impl(DiscImage& image, const FrontendOptions& given)
    : options(given), disc_image(image), vsync(given.vsync) {
    // Without a script path the default runner stays in place. Its empty() is what the loop and
    // other methods use to tell a player's run from a scripted one.
    if (!options.script.empty()) script = FrontendScriptRunner(read_frontend_script(options.script));
    // A hidden run has no window whose close could end the loop, so it needs a script that
    // finishes.
    if (options.hidden && options.script.empty())
        throw std::runtime_error("--frontend hidden runs need a script");
    {
        // The overload with an error code reports a failure there instead of throwing, so a folder
        // that cannot be made does not stop the start at this point.
        std::error_code ignored;
        std::filesystem::create_directories(options.card_folder, ignored);
    }
    if (!options.card_image.empty()) {
        // The import comes before the services are built on the same card folder, so the imported
        // files are already there when the session gets its card.
        Vq3CardImage card = Vq3CardImage::open(options.card_image);
        FolderAgentCard folder(options.card_folder);
        const CardExportResult imported = card.export_to_folder_card("BAQRVM-51830", folder, false);
        std::cout << "Front end: memory card " << options.card_image.string() << ": ";
        if (imported.found)
            std::cout << imported.written.size() << " file(s) imported, " << imported.kept.size() << " kept";
        else
            std::cout << "no BAQRVM-51830 save";
        std::cout << "\n";
    }
    std::cout << "Front end: loading fonts, strings, award tables and screens...\n";
    disc = std::make_unique<FrontendDisc>(disc_image, options.iso);

    // Host and manager need each other. The host is made first, the manager is built on it, and
    // attach_manager then closes the circle.
    sound_host = std::make_unique<SoundTrmHost>(disc_image, SoundHostSettings{"TEST", 0, 15, 0}, mixer);
    sound = std::make_unique<GameSoundManager>(sound_host.get());
    sound_host->attach_manager(sound.get());

    FrontendServices services = disc->services(options.card_folder);
    services.sound = sound.get();
    // The raw pointer holds for the session's whole life, because sound_host is declared before
    // session and is therefore destroyed after it.
    services.sound_level = [host = sound_host.get()](const std::string& name) { host->set_level_name(name); };
    // The disc's own opener is moved into the capture before the member is assigned, so the
    // wrapper calls the original and not itself.
    services.open_movie = [this, disc_open = std::move(services.open_movie)](const std::string& name) {
        return open_movie(disc_open, name);
    };
    // A wait keeps the window (and the wait captures) alive.
    if (!options.hidden || !options.capture_folder.empty()) services.nested_frame = [this] { nested_gui_frame(); };

    if (options.bindings) bindings = *options.bindings;
    controllers = options.controller_device;
    // Only an unscripted run gets a device of its own. A scripted run without one from the caller
    // keeps a null pointer, and its buttons come from the script.
    if (!controllers && options.script.empty()) {
        own_controllers = std::make_unique<ControllerDevice>(nullptr);
        controllers = own_controllers.get();
    }
    // A visible run draws into the main program's window, or into one of
    // its own made from the default options.
    window = options.hidden ? nullptr : options.window;
    if (!options.hidden && !window) {
        own_window = std::make_unique<HostWindow>(default_window_settings());
        window = own_window.get();
    }

    settings = options.settings_store ? options.settings_store
                                      : std::make_shared<PortSettingsStore>(options.settings_path);
    port_settings_page = options.port_settings_page;
    // Without a window the fullscreen row keeps its own flag.
    fullscreen = settings->settings().fullscreen;
    PortToggleRow fullscreen_row{[this] { return fullscreen; }, [this](bool on) { fullscreen = on; }};
    PortToggleRow vsync_row{[this] { return vsync; }, [this](bool on) { set_vsync_from_row(on); }};
    // The empty deleter makes a shared_ptr that does not own the page, since the page belongs to
    // the caller. It must outlive this object, whose destructor still calls it.
    std::shared_ptr<PortSettingsPage> page(port_settings_page, [](PortSettingsPage*) {});
    port_settings = bind_port_settings_rows(services, settings, fullscreen_row, vsync_row,
                                            port_settings_page ? page : nullptr);
    if (port_settings_page)
        port_settings_page->add_listener([this](const PortSettings& changed) { apply_port_settings(changed); });

    lan_setup = std::make_unique<FrontendLanSetup>(
        options, settings,
        [this](const std::string& line) {
            std::lock_guard lock(lan_notice_mutex);
            lan_notices.push_back(line);
        },
        std::cout);
    if (lan_setup->lan_play_on()) {
        services.lan_play = true;
        lan = lan_setup->lan_session(lan_setup->lan_config());
        network.lan = lan.get();
        if (options.loopback_peer_mission)
            peer_lan = lan_setup->loopback_peer(lan->config, *options.loopback_peer_mission);
    }
    const PortSettings current = settings->settings();
    // Comes before bind_lan_services, which is given the online game's LAN session as a plain
    // pointer, read at that moment.
    if (frontend_online_wanted(options, current)) build_online(current);
    if (lan)
        bind_lan_services(services, {lan.get(), online.online_lan.get(), peer_lan.get(), &network,
                                     options.lan_loopback,
                                     [this] {
                                         // The session is made further down, so this asks at each
                                         // call and gives an empty name for as long as there is
                                         // none.
                                         return session ? session->profile_agent_name(4096).value_or("")
                                                        : std::string();
                                     },
                                     &std::cout});
    if (lobby) {
        bind_online_services(services, online, settings, frontend_run_interactive(options, options.window));
    } else if (frontend_online_on_choice(options, current, options.window)) {
        // A player's run builds its lobby once online play is chosen, from
        // the settings of that moment.
        bind_online_profile_services(services, settings, [this] { return lobby; });
        // The services arrive as a parameter because the local object of the constructor has been
        // moved into the session long before this runs.
        services.open_lobby = [this](FrontendServices& now) {
            build_online(this->settings->settings());
            bind_online_services(now, online, this->settings, false);
        };
    }

    // The last point at which a service can be set through the local object: after the move a
    // change to it reaches nobody.
    session = std::make_unique<FrontendSession>(std::move(services));
    // With a LAN session the flow's lobby state is the LAN lobby.
    if (lan) session->set_lan_lobby_mode(true);
    // The developer switch restricts no level (004ffbb5 = 0): the command
    // centre opens every level, and the join list offers the games of
    // levels the agent has not played as well.
    if (options.unlock_all_levels) {
        session->runtime().level_unlock_check = false;
        session->runtime().level_restriction = false;
    }
    if (options.unlock_all) session->unlock_all_from_boot();
    set_up_card_backups();
    controller_select = std::make_unique<FrontendControllers>(settings->settings().controller_prompt(),
                                                              options.test_pads, options.test_pad_devices,
                                                              options.simulated_pads, controllers);
    if (!options.card_simulation.empty())
        std::cout << set_card_simulation(session->card(), options.card_simulation, "--frontend-card-sim",
                                         session->frame_counter())
                  << "\n";

    sound_host->on_script_callback_list = [this](std::int32_t delay, std::function<void()> function) {
        session->scheduler().schedule(delay, std::move(function));
    };
    sound_host->on_hud_object_query = [] { return false; };

    // The rate has to agree with kSoundBlockFrames: 800 frames written per step last 1/60 s only
    // at 48000 Hz.
    if (!options.audio_wav.empty()) wav = std::make_unique<WavWriter>(options.audio_wav.string(), 48000, 2);
    presenter = std::make_unique<FrontendPresenter>(window, options.capture_folder);
    presenter->overlay_on = options.frame_overlay;
    // The Port Settings page's FRAME OVERLAY row shows and turns the front
    // end's overlay.
    if (port_settings_page)
        overlay_switch = port_settings_page->set_frame_overlay_switch(
            [this] { return presenter && presenter->overlay_on; },
            [this](bool on) {
                if (presenter) presenter->overlay_on = on;
            });
    presenter->profile.threshold_ms = options.profile_ms;
    for (const std::uint64_t f : options.device_lost_frames) presenter->device_lost_frames.insert(std::int64_t(f));
    for (const std::uint64_t f : options.device_lost_sweep_frames)
        presenter->device_lost_sweep_frames.insert(std::int64_t(f));
    for (const std::uint64_t f : options.window_capture_frames)
        presenter->window_capture_frames.insert(std::int64_t(f));
    presenter->reinstall = [this](GuiRenderer& renderer) {
        // Remembers the slots already filled, so the first picture of a slot wins. Fonts go first,
        // and a picture of the disc with the same slot number can therefore not replace a font's
        // texture; a slot met twice is also sent only once.
        std::set<std::uint32_t> done;
        for (const auto& [slot, texture] : disc->fonts().textures())
            if (done.insert(slot).second) renderer.set_texture(slot, texture);
        textures.reinstall(disc->textures(), disc->decor_textures(),
                           [&](std::uint32_t slot, const Texture& texture) {
                               if (done.insert(slot).second) renderer.set_texture(slot, texture);
                           });
    };

    painter = std::make_unique<GuiPainter>();
    painter->font_lookup = [this](std::uint32_t handle) { return disc->fonts().find(handle); };
    // The painter shares this state with the LAN lobby's screen, which frame() draws with the same
    // object.
    painter->state = &draw_state;
    painter->weapon_display_draw = [this](GuiDrawList& list, IeDrawState* state, const gui::Widget& widget) {
        draw_weapon_display(*disc, list, state, widget, static_cast<std::uint32_t>(session->frame_counter()));
    };
    painter->figure_draw = [this](GuiDrawList& list, IeDrawState* state, const gui::Widget& owner,
                                  const gui::Widget&) { draw_scores_equip_figure(list, state, owner); };
    painter->agent_display_draw = [this](GuiDrawList& list, IeDrawState* state, const gui::Widget& widget) {
        draw_agent_display(list, state, widget);
    };
    // The painter keeps text states by widget: the widgets the runtime
    // deletes leave it too, so that a widget made later in their memory
    // starts with none of theirs.
    gui::GuiRuntime& gui_runtime = session->runtime();
    // The runtime has one such hook, so the one found there is moved into the capture and still
    // called first. Plain assignment would drop it. It may be empty, hence the test before the
    // call.
    gui_runtime.widgets_reclaimed_hook = [this, previous = std::move(gui_runtime.widgets_reclaimed_hook)](
                                             const std::set<const gui::Widget*>& doomed) {
        if (previous) previous(doomed);
        painter->forget(doomed);
    };
    // Last, because it installs textures through the presenter and reads the session's frame
    // counter.
    start_audio();
}

// Cuts the links that destroying the members would not cut by itself. The page belongs to the
// caller and lives on, and its overlay switch holds callbacks that capture this object.
FrontendApp::Impl::~Impl() {
    if (port_settings_page && overlay_switch != 0) port_settings_page->clear_frame_overlay_switch(overlay_switch);
    // A paced movie feeds the stage, which goes before the session.
    if (session) session->release_movie();
    // The session shares the lobby host, which outlives the online game's
    // LAN session.
    if (lobby) lobby->lan_session = nullptr;
}

// Gives back the disc's stream unchanged when nothing can pace it: no device, a muted test output,
// or a stream that is not an MvxMovie. Otherwise the stream is wrapped so that it feeds a new
// stage. The former stage is stopped first in either case, even if the new movie does not open.
std::unique_ptr<movie::MovieStream> FrontendApp::Impl::open_movie(
    const std::function<std::unique_ptr<movie::MovieStream>(const std::string&)>& disc_open, const std::string& name) {
    stop_movie_audio();
    std::unique_ptr<movie::MovieStream> opened = disc_open ? disc_open(name) : nullptr;
    if (!opened || !audio_device || audio_muted) return opened;
    auto* disc_movie = dynamic_cast<movie::MvxMovie*>(opened.get());
    if (!disc_movie) return opened;
    // The object now passes to disc_movie, which points to the same stream and is handed to the
    // wrapper below. If opened kept it too, it would be deleted twice.
    opened.release();
    movie_audio = std::make_unique<movie::MovieAudioStage>(*audio_device);
    return std::make_unique<movie::PacedMvxMovie>(std::unique_ptr<movie::MvxMovie>(disc_movie), movie_audio.get());
}

// The order counts: the stage is stopped, then reported while its counters can still be read, then
// destroyed. Without a stage nothing happens, not even a report.
void FrontendApp::Impl::stop_movie_audio() {
    if (!movie_audio) return;
    movie_audio->stop();
    report_movie_audio_window();
    movie_audio.reset();
}

// Starts the account of one movie's sound. The device's counters at this moment are stored, so the
// report has a starting point to compare with. Without a device the snapshot stays marked as
// invalid.
void FrontendApp::Impl::open_movie_audio_window(const std::string& name) {
    movie_audio_window = MovieAudioWindow{};
    movie_audio_window.name = name;
    movie_audio_window.opened = session->frame_counter();
    if (!audio_device) return;
    movie_audio_window.snapshot = audio_device->stats();
    movie_audio_window.snapshot_valid = true;
    movie_audio_window.queue_peak = movie_audio_window.snapshot.frames_buffered;
}

// The account is emptied before the report is printed, so a second call finds it closed and prints
// nothing. Stage and device may each be missing, and the report then gets an empty optional for
// them.
void FrontendApp::Impl::report_movie_audio_window() {
    if (!movie_audio_window.open()) return;
    const MovieAudioWindow closed = std::exchange(movie_audio_window, MovieAudioWindow{});
    std::optional<movie::MovieAudioStageStats> stage;
    if (movie_audio) stage = movie_audio->stats();
    std::optional<audio::DeviceStats> now;
    if (audio_device) now = audio_device->stats();
    std::cout << movie_audio_report(closed, session->frame_counter(), stage, now) << "\n";
}

// Needs lan_setup in place. The network level receives plain pointers to the lobby and the online
// LAN session; it is declared after their owners and so goes first at destruction. The statistics
// callback looks at the session and the network level when it is called, so it may be set before
// the session exists.
void FrontendApp::Impl::build_online(const PortSettings& current) {
    online = build_frontend_online(options, current, *lan_setup, std::cout, process_environment());
    lobby = online.lobby;
    lobby->fill_stats = [this](std::span<unsigned char, kAccountStatsSize> record) {
        fill_online_agent_record(*session, network.level_statistics, record);
    };
    network.lobby = lobby.get();
    network.online_lan = online.online_lan.get();
}

// Runs at the end of the constructor and again after a level, since end_of_pass gives up both the
// renderer and the device at a hand-off. Despite its name it also shows the window, drops old
// input events, starts the renderer and installs the textures.
void FrontendApp::Impl::start_audio() {
    if (window) {
        window->show(true);
        window->clear_input_events();
        window->set_mouse_look(false);
        presenter->start_renderer();
    }
    for (const auto& [slot, texture] : disc->fonts().textures()) presenter->install_texture(slot, texture);
    // The account of installed pictures is emptied before the sync, because a renderer started
    // afresh holds none of them and the sync would otherwise take them as present.
    textures.reset();
    sync_textures();
    // A device test takes precedence over the other two options: it opens its muted output even in
    // a hidden run or with the sound switched off.
    if (!options.audio_device_test.empty()) {
        audio_schedule = audio::parse_test_audio_device_events(options.audio_device_test);
    } else {
        if (!options.audio || options.hidden) return;
        audio_schedule.clear();
    }
    audio_schedule_next = 0;
    audio_schedule_start = session->frame_counter();
    const bool absent = audio_events_start_absent(audio_schedule);
    try {
        // The movie stage was built on the old device and has to go before it. The old device is
        // then closed before the new one is opened.
        stop_movie_audio();
        audio_device.reset();
        audio_muted = !options.audio_device_test.empty();
        audio_device = std::make_unique<audio::Device>(0.15, audio_muted, absent);
    } catch (const std::exception& error) {
        // The device pointer is still null here, as the reset ran and nothing was assigned after
        // it. Having no output is not an error for the front end: the steps go on without one.
        std::cout << "Front end: no audio output (" << error.what() << ")\n";
        return;
    }
    if (!options.audio_device_test.empty())
        std::cout << "Front end: audio output muted for --test-audio-device (port-only test)"
                  << (absent ? ", no device at startup (simulated)" : "") << "\n";
    std::cout << "Front end: audio output on the default device (" << audio_device->output_name() << ")\n";
    for (const std::string& line : audio_device->take_log_lines())
        std::cout << "Front end: " << line << " at startup\n";
    // A device made while the window is in the background has not heard of it yet, as the focus
    // code in window_iteration_start acts only on a change.
    if (!focused) apply_background_audio();
}

// Reads the settings file anew at each call, so an edit made during the run counts from the next
// focus change or pause. Without a file the store in memory is used. A file that cannot be read is
// reported and counts as the setting being off.
void FrontendApp::Impl::apply_background_audio() {
    if (!audio_device) return;
    bool background = false;
    try {
        background = (settings->settings_path().empty() ? settings->settings()
                                                        : load_port_settings(settings->settings_path()))
                         .background_audio();
    } catch (const std::exception& error) {
        std::cerr << "Front end: port settings: " << error.what() << "; background_audio=0\n";
    }
    // A pause gives true in any case. Otherwise it takes both a lost focus and the setting off:
    // unfocused with background audio on gives false, unfocused with it off gives true.
    audio_device->set_window_focus(paused || (!background && !focused));
    for (const std::string& line : audio_device->take_log_lines())
        std::cout << "Front end: " << line << " at frame " << session->frame_counter() << "\n";
}

void FrontendApp::Impl::apply_card(const std::string& spec) {
    std::cout << set_card_simulation(session->card(), spec, "script", session->frame_counter()) << "\n";
}

void FrontendApp::Impl::select_controller(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::cout << line << "\n";
    session->set_controller_state(controller_select->pad_state());
}

void FrontendApp::Impl::set_up_card_backups() {
    // Stays in force if the settings cannot be read, because the assignment in the try block
    // happens only once both calls have succeeded.
    int keep = 10;
    try {
        keep = (settings->settings_path().empty() ? settings->settings() : load_port_settings(settings->settings_path()))
                   .card_backups();
    } catch (const std::exception& error) {
        std::cerr << "Front end: " << error.what() << "; using " << keep << "\n";
    }
    // A scripted run plays its frames as fast as the machine allows; its
    // saves are spaced by the frames between them, not by the wall clock.
    FrontendCardBackups::Clocks clocks =
        script.empty()
            ? FrontendCardBackups::system_clocks()
            : FrontendCardBackups::game_time_clocks([this] { return session->played_frames(); });
    card_backups = std::make_unique<FrontendCardBackups>(session->card(), keep, std::cout,
                                                         std::cerr, std::move(clocks));
    std::cout << card_backups->describe() << "\n";
}

void FrontendApp::Impl::request_capture(const std::string& name) {
    presenter->capture(name, session->frame_counter(), draw_list);
}

// The draw list goes in along with the disc's pictures, so a newly drawn list needs another sync
// before it is presented. That is why frame() and nested_gui_frame call this after drawing.
void FrontendApp::Impl::sync_textures() {
    textures.sync(
        disc->textures(), disc->decor_textures(), draw_list,
        [this](std::uint32_t slot, const Texture& picture) { presenter->install_texture(slot, picture); },
        [this](std::uint32_t slot) { presenter->remove_texture(slot); });
}

// The frame passed on holds addresses of members and of the session's picture, so it is good for
// this one call only.
void FrontendApp::Impl::present() {
    PresentFrame f;
    f.n = session->frame_counter();
    f.list = &draw_list;
    f.movie_playing = session->movie_playing();
    f.movie_generation = session->movie_picture_generation();
    // With generation 0 the picture pointer stays unset, so the presenter sees a playing movie
    // without a picture.
    if (f.movie_playing && f.movie_generation != 0) f.movie_picture = &session->movie_picture();
    f.gui_loaded = session->active();
    const auto& screens = session->runtime().canvas.children;
    if (!screens.empty()) f.top_screen_type = screens.back()->type;
    f.pacer = pacer ? &*pacer : nullptr;
    presenter->present(f);
}

// Runs once per window iteration and is the one place that takes the window's input events. They
// are offered to the on-screen keyboard first and to the overlay key after that. The rest keeps
// the key capture, the release of held keys and the port menu in step with the screen now on top.
void FrontendApp::Impl::toggle_frame_overlay() {
    const std::int64_t n = session->frame_counter();
    const bool typing = typing_screen_on_top();
    // key_capture still has the value stored by the last call, where it was true for capturing or
    // typing. Leaving out the case of typing leaves the capture that the settings page needs for a
    // binding.
    const bool capturing = port_settings_page && window->key_capture.load() && !typing_capture;
    const std::vector<WindowInputEvent> events = window->take_input_events();
    if (typing) {
        // Bounded: key repeats while the steps stall are cut, not kept.
        constexpr std::size_t kTypedKeysWaiting = 64;
        const std::uint32_t modifiers = usb_modifiers(last_keys);
        KeyboardState held = keys_seen_before;
        for (std::size_t key = 0; key < held.size(); ++key) held[key] |= keys_seen[key];
        // typing_capture is updated at the end of this method, so it is still false on the first
        // iteration with the keyboard on top. That marks the events which may stem from the press
        // that opened it.
        std::vector<KeyboardEvent> typed = typed_key_events(events, modifiers, !typing_capture, held);
        // The min keeps the unsigned subtraction from wrapping: with 70 keys waiting it gives 64 -
        // 64 = 0. With 60 waiting there is room for 4, so of 6 typed keys the first 4 are kept.
        const std::size_t room = kTypedKeysWaiting - std::min(kTypedKeysWaiting, session->script_keys().size());
        if (typed.size() > room) typed.resize(room);
        // How many, never which: the keyboard also takes passwords.
        if (!typed.empty()) {
            session->queue_script_keys(typed);
            std::cout << "Front end: the on-screen keyboard takes " << typed.size() << " typed key"
                      << (typed.size() == 1 ? "" : "s") << " (port-only) at front-end frame " << n << "\n";
        }
    }
    // The overlay key does nothing while a name is typed or a binding waits for a key, so that the
    // same key can be used there. Each press counts by itself: two in one iteration turn the
    // overlay on and off again.
    for (const WindowInputEvent& event : events) {
        if (event.kind != 0 || !options.overlay_key || event.value != *options.overlay_key || capturing || typing)
            continue;
        presenter->overlay_on = !presenter->overlay_on;
        std::cout << "Front end: frame overlay (port-only) " << (presenter->overlay_on ? "on" : "off") << " ("
                  << key_name(*options.overlay_key) << ") at front-end frame " << n << "\n";
    }
    // Captured while the keyboard is on top, Esc reaches it (it cancels the
    // name) instead of pausing the program.
    if (typing != typing_capture)
        std::cout << "Front end: the keyboard (port-only) " << (typing ? "types on the on-screen keyboard" : "is the pad's again")
                  << " at front-end frame " << n << "\n";
    window->key_capture = capturing || typing;
    // This iteration's samples become the earlier ones and a new set begins, so held above covers
    // exactly two iterations.
    keys_seen_before = keys_seen;
    keys_seen = {};
    // Read before and after iteration_done, so the log line appears in the one iteration in which
    // the wait ends.
    const bool settling = typing_release.waiting();
    typing_release.iteration_done();
    // The screen under the keyboard reads Enter and the letters only from
    // here on: a script (or a tester) pressing the popup's button waits for it.
    if (settling && !typing_release.waiting())
        std::cout << "Front end: the keyboard's keys (port-only) reach the pad again at front-end frame " << n << "\n";
    // Comes after iteration_done, so the iteration that sees the keyboard close is not yet counted
    // as one of the wait.
    if (typing_capture && !typing) typing_release.keyboard_closed();
    typing_capture = typing;
    // Reads and clears the flag in a single step, so a request set in between cannot be lost.
    // Several requests before this point act as one.
    if (window->port_menu_requested.exchange(false)) toggle_port_menu("hotkey.port_menu, F7 by default");
    // The events of this iteration were taken above, so a key posted here is seen by a later call.
    // n + 1 is the number of the step that comes next.
    if (options.overlay_key && options.overlay_key_frames.count(static_cast<std::uint64_t>(n + 1))) {
        std::cout << "Front end: --frontend-test-overlay-key (port-only test) posts " << key_name(*options.overlay_key)
                  << " to the game window at front-end frame " << (n + 1) << "\n";
        window->post_key(*options.overlay_key);
    }
}

// The last child of the canvas is the screen on top; present, nested_gui_frame and name_the_screen
// read it in the same way. The list can be empty, so back() needs the test before it.
bool FrontendApp::Impl::typing_screen_on_top() const {
    constexpr std::uint8_t kKeyboardType = 7;
    const auto& screens = session->runtime().canvas.children;
    return session->active() && !screens.empty() && screens.back()->type == kKeyboardType;
}

// The old state is read first because the answer false has two meanings: the menu was closed, or
// it could not be opened. Only in the second case is the reason printed.
void FrontendApp::Impl::toggle_port_menu(const std::string& source) {
    const bool was_open = session->runtime().port_menu_open != 0;
    std::string reason;
    const bool opened = session->toggle_port_menu(&reason);
    std::cout << "Front end: port menu (port-only) "
              << (opened ? "opened" : was_open ? "closed" : "not opened: " + reason) << " (" << source
              << ") at front-end frame " << session->frame_counter() << "\n";
}

void FrontendApp::Impl::draw_canvas() {
    // The session's screens draw their decorated elements through its bridge,
    // brought up to the runtime's focus and transforms first.
    painter->decor = session->decor();
    if (painter->decor) painter->decor->sync_runtime(session->runtime());
    painter->draw_canvas(draw_list, session->runtime(), static_cast<int>(session->clock()));
}

// The session calls this during a wait, when control does not get back to the loop's own present.
// It therefore draws, syncs and presents a picture by itself, but mixes no sound and reads no
// input. In a hidden run it is installed only for captures, so the window may be null here.
void FrontendApp::Impl::nested_gui_frame() {
    const std::int64_t n = session->frame_counter();
    draw_list.commit_batches();
    draw_canvas();
    sync_textures();
    const auto& screens = session->runtime().canvas.children;
    const gui::Widget* top = screens.empty() ? nullptr : screens.back();
    const bool wait_thread = session->in_wait_thread();
    std::cout << "Front end: frame " << n << (wait_thread ? " wait thread" : " card wait") << ": nested GUI frame "
              << session->wait_passes() << " (top " << (top ? screen_type_name(top->type) : "(none)") << ")\n";
    // The capture waits until the top screen has the focus, and is then made once per frame number
    // however many nested frames follow.
    if (top && session->runtime().canvas.focus == top && n != last_wait_capture) {
        last_wait_capture = n;
        presenter->capture(wait_thread ? "WAITTHREAD" : "CARDWAIT", n, draw_list);
    }
    if (window) present();
}

// Locks again to the rate the pacer already has, so that the new flag enters into its present
// interval. Both callers print that interval afterwards.
void FrontendApp::Impl::relock_vsync() {
    if (!pacer) return;
    pacer->vsync = vsync;
    pacer->lock_to_refresh(pacer->refresh_hz());
}

// Called by the settings page on a change. Values that cannot be parsed end in the log instead of
// passing an exception to the page. Bindings are parsed and stored first, and the overlay and
// vsync follow once the display settings have been parsed.
void FrontendApp::Impl::apply_port_settings(const PortSettings& changed) {
    try {
        bindings = parse_key_bindings(changed);
        const DisplaySettings display = parse_display_settings(changed);
        presenter->overlay_on = display.frame_overlay;
        options.overlay_key = display.frame_overlay_key_set ? std::optional<std::uint8_t>(display.frame_overlay_key)
                                                            : std::nullopt;
        // Most of the page's rows do not touch vsync, and without this return each change would
        // lock the pacer again and print a vsync line. Code added below runs only when vsync has
        // changed.
        if (changed.vsync == vsync) return;
        vsync = changed.vsync;
        relock_vsync();
        std::cout << "Front end: vsync (port-only) " << (vsync ? "on" : "off") << " from the Port Settings page";
        if (pacer) std::cout << ", present interval " << pacer->present_interval();
        std::cout << "\n";
    } catch (const std::exception& error) {
        std::cerr << "Front end: Port Settings page (port-only): " << error.what() << "\n";
    }
}

void FrontendApp::Impl::set_vsync_from_row(bool on) {
    vsync = on;
    relock_vsync();
    std::cout << "Front end: vsync (port-only) " << (on ? "on" : "off") << " from the VSYNC row";
    if (pacer) std::cout << ", present interval " << pacer->present_interval();
    std::cout << "\n";
}

// The close comes first, so that nothing else runs for a window about to go. Then come the test
// actions for the next frame, the focus, and last the pause, which blocks here. A close during a
// pause returns true and is picked up by the check at the top on the next call.
bool FrontendApp::Impl::window_iteration_start() {
    const std::int64_t n = session->frame_counter();
    if (window->close_requested.load()) {
        std::cout << "Front end: the game window's close (Alt+F4 / the close button) at front-end frame " << n
                  << ": the front end ends (port-only)\n";
        window_closed = true;
        return false;
    }
    // The tests name the step to come: with the counter at 99, an action listed for frame 100 is
    // carried out before step 100 runs.
    const std::int64_t next = n + 1;
    // With minimize_frame 120 and minimize_frames 30 the window goes down ahead of frame 120 and
    // comes back ahead of frame 150. A negative start frame turns the test off; the focus test
    // below counts in the same way.
    if (options.minimize_frame >= 0) {
        if (next == options.minimize_frame) window->simulate_minimized(true);
        if (next == options.minimize_frame + options.minimize_frames) window->simulate_minimized(false);
    }
    if (options.focus_loss_frame >= 0) {
        if (next == options.focus_loss_frame) {
            // Marks the focus as forced, so now_focused below is taken from the active flag even
            // for a window that is hidden.
            window->focus_simulated.store(true);
            window->active.store(false);
        }
        if (next == options.focus_loss_frame + options.focus_loss_frames) {
            window->focus_simulated.store(true);  // forced on from here
            window->active.store(true);
        }
    }
    for (const std::uint64_t frame : options.alt_enter_frames)
        if (static_cast<std::int64_t>(frame) == next) window->simulate_alt_enter();
    if (options.close_frame >= 0 && next == options.close_frame) {
        std::cout << "Front end: --frontend-test-close (port-only diagnostic) posts Alt+F4 to the game window at "
                     "front-end frame "
                  << next << "\n";
        constexpr std::uint8_t kF4 = 115;
        window->post_alt_key(kF4);
    }
    presenter->report_window_minimised(n, pacer ? &*pacer : nullptr);

    // A window that is not shown counts as focused, unless a test forces
    // the focus.
    const bool now_focused = window->focus_simulated.load() ? window->active.load()
                             : (window->hidden.load() || !window->is_visible()) ? true
                                                                                : window->active.load();
    if (now_focused != focused) {
        focused = now_focused;
        // Only a change gets here, so the motors are silenced once, at the moment the focus goes.
        // After that send_pad_motors receives the focus flag with each iteration.
        if (!focused) silence_pad_motors(controllers);
        std::cout << "Front end: window focus " << (focused ? "back" : "lost") << " at front-end frame " << n
                  << (focused ? " (port-only: the sound and the input are back)"
                              : " (port-only: the input ignored, the steps go on)")
                  << "\n";
        apply_background_audio();
    }

    if (!window->paused.load()) return true;
    // Set before apply_background_audio, which reads it. For the same reason it is cleared ahead
    // of the second call at the end of the pause.
    paused = true;
    silence_pad_motors(controllers);
    apply_background_audio();
    std::cout << "Front end: application paused at front-end frame " << n
              << " (Esc, Pause/Break or the window system menu; focus, minimise and resize remain independent)\n";
    if (movie_audio) movie_audio->set_paused(true);
    // The held picture drawn again under the pause's notice.
    present();
    // No step runs in here, so the frame counter stands still. The flags are looked at about every
    // 16 ms, and a close request also ends the wait.
    while (window->paused.load() && !window->close_requested.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    if (window->close_requested.load()) return true;  // the next iteration ends the pass
    if (movie_audio) movie_audio->set_paused(false);
    paused = false;
    const auto start = std::chrono::steady_clock::now();
    // The pacer, the step clock and the refresh watch restart from the same instant. Otherwise the
    // length of the pause would count as time that has passed and steps would be due for it.
    if (pacer) pacer->restart(start);
    step_clock.restart(start);
    refresh_watch.restart(start);
    apply_background_audio();
    std::cout << "Front end: application resumed at front-end frame " << n << "\n";
    return true;
}

// An iteration in which no step was due still presents, but the profile and the frame timer count
// steps, so they are closed only after one.
void FrontendApp::Impl::iteration_end(bool stepped) {
    const std::int64_t n = session->frame_counter();
    present();
    if (stepped) {
        presenter->profile.end_frame(n, view_name);
        presenter->close_timer_frame(n);
    }
    presenter->device_lost_sweep(n);
}

namespace {
// A wait nothing in this front end could ever meet would hold the script
// for good, so it is refused instead.
[[noreturn]] void unmeetable_wait(const char* wait, const char* needs) {
    throw std::runtime_error(std::string("Front-end script: ") + wait + " needs " + needs +
                             ", which this front end does not have");
}
}  // namespace

// With both a lobby and a LAN session the lobby's list is the one counted. Having neither throws,
// so the function does not run off its end without a value.
bool FrontendApp::Impl::games_at_least(std::int64_t count) {
    if (lobby) return static_cast<std::int64_t>(lobby->game_list().rows.size()) >= count;
    if (lan) return static_cast<std::int64_t>(lan_game_list(*lan).size()) >= count;
    unmeetable_wait("waitgames", "the online lobby or a LAN session");
}
bool FrontendApp::Impl::mission_listed(std::uint8_t mission) {
    if (!lan) unmeetable_wait("waitmission", "a LAN session");
    for (const gui::GuiHost::LanGame& game : lan_game_list(*lan))
        if (game.mission == mission) return true;
    return false;
}
bool FrontendApp::Impl::messages_at_least(std::int64_t count) {
    if (!lobby) unmeetable_wait("waitmessages", "the online lobby");
    return static_cast<std::int64_t>(lobby->message_count()) >= count;
}
bool FrontendApp::Impl::players_at_least(std::int64_t count) {
    if (!lobby) unmeetable_wait("waitplayers", "the online lobby");
    return static_cast<std::int64_t>(lobby->player_list().rows.size()) >= count;
}

// Gives 0 while the page wants the input, so the press that sets a binding does not also move the
// menu beneath it. The key is offered to the page first, as that can change what wants_input
// answers. Without a page the buttons pass unchanged.
std::uint16_t FrontendApp::Impl::filter_port_settings_input(std::uint16_t pad, bool any_key,
                                                            const KeyboardState& keys) {
    if (!port_settings_page) return pad;
    port_settings_page->capture_key(keys);  // nothing unless a binding waits for a key
    print_port_settings_lines(session->frame_counter());
    return port_settings_page->wants_input(pad != 0 || any_key) ? 0 : pad;
}

// Carries out the events that are due, in list order, so two on the same frame both happen in one
// call. An event at 30 with the schedule started at frame 200 fires once n reaches 230. The caller
// makes sure that there is a device.
void FrontendApp::Impl::run_audio_schedule(std::int64_t n) {
    // Indexed by the event's kind, so the texts must follow the order of the kind values. An
    // unknown kind leaves the switch through continue and never reaches the index.
    static constexpr std::array<const char*, 4> kLines = {"device lost", "device lost, no device until back",
                                                          "device back", "default output device switched"};
    while (audio_schedule_next < audio_schedule.size() &&
           static_cast<std::int64_t>(audio_schedule[audio_schedule_next].frame) <= n - audio_schedule_start) {
        const std::uint32_t kind = audio_schedule[audio_schedule_next++].kind;
        switch (kind) {
        case audio::TestAudioDeviceEvent::kLost: audio_device->simulate_loss(false); break;
        case audio::TestAudioDeviceEvent::kGone: audio_device->simulate_loss(true); break;
        case audio::TestAudioDeviceEvent::kBack: audio_device->simulate_device_back(); break;
        case audio::TestAudioDeviceEvent::kSwitch: audio_device->simulate_default_switch(); break;
        default: continue;
        }
        std::cout << "Front end: audio device test (port-only) at frame " << n << ": " << kLines[kind] << "\n";
    }
}

// One step. The tick comes first, because everything after it reads the state it leaves behind;
// then follow the network and notices, the sound, the drawing, the movie's samples and the log of
// the screen. Nothing is presented here, since several steps may share one present.
void FrontendApp::Impl::frame(std::uint16_t pad) {
    if (options.port_menu_frames.count(static_cast<std::uint64_t>(session->frame_counter() + 1)))
        toggle_port_menu("--frontend-test-port-menu");
    // Taken before the tick, because a movie that ends during the tick can no longer be asked for
    // its name.
    const std::string start_movie = session->movie_playing() ? session->movie_name() : std::string();
    {
        const ProfileStep step(&presenter->profile, "session");
        session->tick(pad);
    }
    // Read after the tick, so it is the number of the step just made. Code that runs ahead of the
    // tick uses the counter plus 1 for the same step.
    const std::int64_t n = session->frame_counter();
    if (lobby) lobby->update();
    for (const std::string& line : session->take_messages()) std::cout << "Front end: recorded " << line << "\n";
    // What a screen refused and why (a locked slot, a classified row).
    for (const std::string& line : session->runtime().diagnostic_lines)
        std::cout << "Front end: at front-end frame " << n << ": " << line << "\n";
    session->runtime().diagnostic_lines.clear();
    // A slot refused in LAN or online play, where no panel says what opens it.
    for (const std::int32_t slot : session->runtime().refused_network_slots) {
        const std::string text = refused_slot_notice(slot);
        std::cout << "Front end: notice shown (port-only) at front-end frame " << n << ": " << text << "\n";
        queue_connection_notice(presenter->notices, text, n);
    }
    session->runtime().refused_network_slots.clear();
    {
        std::vector<std::string> notices;
        {
            // The lines are swapped out under the lock and queued after it is released, so a
            // thread that loads a level waits only for the swap.
            std::lock_guard lock(lan_notice_mutex);
            notices.swap(lan_notices);
        }
        for (const std::string& line : notices) queue_connection_notice(presenter->notices, line, n);
    }
    if (lobby) {
        for (const std::string& line : lobby->take_log_lines())
            std::cout << "Front end: " << line << " at front-end frame " << n << "\n";
        show_connection_notices(presenter->notices, lobby->take_connection_notices(), n, std::cout);
    }
    print_port_settings_lines(n);

    {
        const ProfileStep step(&presenter->profile, "sound_mix");
        // Emptied first so that the buffer holds this step's block alone. The block is rendered
        // even during a movie or without a device, so the sound host's state and messages keep
        // pace with the steps.
        mix.clear();
        sound_host->render(kSoundBlockFrames, mix);
        if (wav) wav->write_samples(mix);
    }
    for (const std::string& line : sound_host->take_messages())
        std::cout << "Front end sound at frame " << n << ": " << line << "\n";

    const bool movie = session->movie_playing();
    // Stopped here, destroyed at the frame's end once its counters are
    // reported.
    if (!movie && movie_audio) movie_audio->stop();
    const std::string movie_name = movie ? session->movie_name() : std::string();
    // An account is opened in two cases: a movie plays under another name than the open account's,
    // or no account is open and a movie was playing before the tick. The second catches samples of
    // a movie that ended in this very tick.
    if (!movie_name.empty() && movie_name != movie_audio_window.name) {
        report_movie_audio_window();
        open_movie_audio_window(movie_name);
    } else if (!movie_audio_window.open() && !start_movie.empty()) {
        open_movie_audio_window(start_movie);
    }
    {
        const ProfileStep step(&presenter->profile, "uploads");
        sync_textures();
    }
    // At most one source fills the draw list in a step: a movie picture that is ready, else the
    // LAN lobby, else the screens if they were stepped. A movie without a ready picture, or an
    // inactive session, only commits the batches. With active screens that were not stepped the
    // last list stays and is presented again.
    if (movie && session->movie_frame_ready()) {
        movie::MovieStream* stream = session->movie_stream();
        draw_list = movie_picture_batches(stream ? stream->display_aspect() : 0.0F, false);
        if (const movie::SubtitlePlayer* player = session->subtitle_player()) {
            draw_movie_subtitles(draw_list, disc->fonts(), *player, session->subtitle_colour(),
                                 static_cast<std::uint32_t>(batch_flags));
            note_subtitles(n, *player);
        }
    } else if (FrontendLanLobby* lan_lobby = session->lan_lobby()) {
        // The LAN lobby is an interface-element screen of its own, drawn in
        // the DEFAULT font while the flow's lobby state runs.
        const ProfileStep step(&presenter->profile, "draw_list");
        draw_list.commit_batches();
        const GuiFont* font = disc->fonts().find(static_cast<std::uint32_t>(session->services().default_font));
        if (font == nullptr) throw std::runtime_error("LAN lobby: the default font is unavailable");
        lan_lobby->screen().draw(draw_list, draw_state, session->clock(), *font);
        sync_textures();
    } else if (session->gui_stepped()) {
        const ProfileStep step(&presenter->profile, "draw_list");
        draw_list.commit_batches();
        draw_canvas();
        // An empty list says nothing about the flags, so the earlier value is kept in that case.
        if (!draw_list.batches.empty()) batch_flags = static_cast<std::int32_t>(draw_list.batches.back().flags);
        sync_textures();
    } else if (movie || !session->active()) {
        draw_list.commit_batches();
    }

    take_movie_audio(movie, n);
    if (!movie) {
        report_movie_audio_window();
        movie_audio.reset();
    }
    name_the_screen(n);
    note_focus(n);
}

void FrontendApp::Impl::print_port_settings_lines(std::int64_t n) {
    if (!port_settings_page) return;
    for (const std::string& line : port_settings_page->take_messages())
        std::cout << "Front end: " << line << " at front-end frame " << n << "\n";
}

// The samples are taken from the session even without a device, which also lets the account count
// them. With a device, the test events act before anything is submitted, so a simulated loss
// already applies to this step's sound.
void FrontendApp::Impl::take_movie_audio(bool movie, std::int64_t n) {
    const std::vector<std::int16_t> movie_samples = session->take_movie_audio();
    if (!movie_samples.empty() && movie_audio_window.open()) movie_audio_window.add_pcm(movie_samples.size());
    if (audio_device) {
        run_audio_schedule(n);
        // The menu's block is played only when the movie is over and has left no samples. In a
        // step where a movie has ended but still delivers sound, that sound goes out alone and the
        // mixed block is not submitted.
        if (!movie && movie_samples.empty()) audio_device->submit(mix);
        if (!movie_samples.empty()) {
            // Nothing is converted here, so sound in another format is left out and mentioned
            // once.
            if (session->movie_audio_rate() == 48000 && session->movie_audio_channels() == 2) {
                const auto before = std::chrono::steady_clock::now();
                audio_device->submit(movie_samples);
                if (movie_audio_window.open()) {
                    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - before;
                    movie_audio_window.add_submit(took.count(), audio_device->stats().frames_buffered);
                }
            } else if (!movie_audio_reported) {
                movie_audio_reported = true;
                std::cout << "Front end: movie audio " << session->movie_audio_rate() << " Hz x "
                          << session->movie_audio_channels() << " not played (the host output is 48 kHz stereo)\n";
            }
        }
        for (const std::string& line : audio_device->take_log_lines())
            std::cout << "Front end: " << line << " at frame " << n << "\n";
    }
}

// Writes the subtitle's state as one text, such as "3: [first line][second line]", and prints it
// only when it differs from the last. Lines that appear bit by bit share the text "(revealing)",
// so a cue does not log each piece of its text.
void FrontendApp::Impl::note_subtitles(std::int64_t n, const movie::SubtitlePlayer& player) {
    std::string status = std::to_string(player.current_cue()) + ": ";
    if (player.visible()) {
        const std::vector<std::string> visible = player.visible_lines();
        if (visible == player.lines())
            for (const std::string& line : visible) status += "[" + line + "]";
        else
            status += "(revealing)";
    } else {
        status += "(hidden)";
    }
    if (status == subtitle_status) return;
    subtitle_status = status;
    std::cout << "Front end subtitles at frame " << n << " (" << session->movie_name() << ", t " << player.now()
              << " s), cue " << status << "\n";
}

// The first match names the view: the LAN lobby, a movie, the screen on top, and last the flow
// state in decimal, so state 14 is STATE14 here but 0xe in the log line. view_name is set on each
// step, as scripts wait for it and the profile uses it.
void FrontendApp::Impl::name_the_screen(std::int64_t n) {
    const auto& screens = session->runtime().canvas.children;
    std::string name;
    if (session->lan_lobby())
        name = "IALOBBYN";
    else if (session->movie_playing())
        name = "MOVIE_" + session->movie_name();
    else if (session->active() && !screens.empty())
        name = screen_type_name(screens.back()->type);
    else
        name = "STATE" + std::to_string(session->flow().state);
    view_name = name;
    presenter->note_screen_name(name, n);
    // The captures come before the early return below, since they fall due by frame number even
    // when the name has not changed.
    if (const std::optional<std::string> due = presenter->due_screen_capture(n)) presenter->capture(*due, n, draw_list);
    if (options.capture_frames.count(static_cast<std::uint64_t>(n))) presenter->capture("FRAME", n, draw_list);
    if (name == screen_line_name) return;
    screen_line_name = name;
    char state[8];
    std::snprintf(state, sizeof state, "%x", static_cast<unsigned>(session->flow().state));
    std::cout << "Front end: frame " << n << " state 0x" << state << " " << name;
    if (options.memory_report) std::cout << " (" << memory_summary() << ")";
    std::cout << "\n";
}

// Losing the focus is stored as an empty text but not printed, so the same widget is logged again
// when it gets the focus back. An inactive session leaves the stored name alone. Scripts compare
// it through view_current.
void FrontendApp::Impl::note_focus(std::int64_t n) {
    if (!session->active()) return;
    const gui::Widget* focus = session->runtime().focused();
    std::string text;
    if (focus) text = focus->name.empty() ? "(unnamed)" : focus->name;
    if (text == focus_text) return;
    focus_text = text;
    if (!text.empty()) std::cout << "Front end: frame " << n << " focus " << text << "\n";
}

// Makes exactly one step. The pacer's answer is not used, so a slow machine does not change how
// many steps a script gets per line. The page receives no keys and any_key as false, so only the
// script's buttons count.
void FrontendApp::Impl::script_iteration() {
    const std::uint16_t pad = script.step(*this);
    if (pacer) pacer->next_frame();
    KeyboardState keys{};
    const auto start = std::chrono::steady_clock::now();
    frame(filter_port_settings_input(pad, false, keys));
    presenter->add_step_time(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// The loop calls this only with a pacer, which is why it is used without a test. The watch is told
// whether the window is shown, as the rate is read from the display the window is on.
void FrontendApp::Impl::reread_refresh() {
    const bool shown = window && !window->hidden.load() && !window->minimized.load();
    if (!refresh_watch.due(std::chrono::steady_clock::now(), shown)) return;
    display_hz = display_refresh_hz(window->native_handle());
    pacer->lock_to_refresh(display_hz);
}

// Makes a new pacer for each pass, so its report and frame times cover that pass alone. With
// pacing off, or with neither a window nor a script, there is none and the loop falls back on the
// step clock.
void FrontendApp::Impl::start_pacing(std::chrono::steady_clock::time_point start) {
    pacer.reset();
    if (!options.frame_pacing || (!window && script.empty())) return;
    pacer.emplace(1.0 / 60.0, vsync, 4);
    pacer->set_cadence(options.frame_cadence);
    pacer->lock_to_refresh(display_hz);
    pacer->restart(start);
    // Hidden runs have no display to measure: the pacer keeps its timer.
    display_hz = window && !window->hidden.load() ? display_refresh_hz(window->native_handle()) : 0.0;
    pacer->lock_to_refresh(display_hz);
    refresh_watch.restart(start);
    std::cout << "Front end: frame pacing (port-only) vsync " << (vsync ? "on" : "off") << ", display "
              << display_hz << " Hz, " << pacer->describe() << "\n";
}

// Runs one pass from wherever the session stands, so run and resume can share it. A break skips
// the rest of the iteration but not end_of_pass, so the reports are printed for every way the loop
// can end.
FrontendResult FrontendApp::Impl::loop() {
    level.reset();
    // passes is still 0 only in the first pass, so coming back from a level does not hand off to
    // the start level again.
    if (options.start_level && passes == 0) {
        std::cout << "Front end: " << *options.start_level
                  << " chosen at the start (--level): handed off before the title and the command centre\n";
        session->hand_off_at_start(*options.start_level);
    }
    window_closed = false;
    const auto start = std::chrono::steady_clock::now();
    pass = passes++;
    start_pacing(start);
    step_clock.restart(start);
    // A loss listed for the pass's first frame is armed before it.
    if (window) presenter->device_lost_sweep(session->frame_counter());
    while (session->flow().state != kHandOffState) {
        const std::int64_t next = session->frame_counter() + 1;
        if (options.crash_frame >= 0 && options.crash_frame == next)
            crash::force_test_crash(options.crash_kind, "the front end");
        if (window) {
            if (!window_iteration_start()) break;
            toggle_frame_overlay();
        }
        presenter->profile.begin_frame();
        // A player's run makes as many steps as the clock says are due, which may be none, and
        // reads the devices for each. A scripted run makes one step per iteration and leaves the
        // loop when the script is finished.
        if (script.empty()) {
            if (pacer) reread_refresh();
            const int steps = pacer ? pacer->next_frame() : step_clock.steps(std::chrono::steady_clock::now());
            const auto steps_start = std::chrono::steady_clock::now();
            // The state is tested before every step: if three steps are due and the first reaches
            // the hand-off, the other two must not tick the session any further.
            for (int i = 0; i < steps && session->flow().state != kHandOffState; ++i) {
                std::optional<std::uint16_t> buttons;
                std::string pad_name;
                if (controllers)
                    if (const auto report = controllers->poll()) {
                        buttons = report->state.buttons;
                        pad_name = report->name;
                    }
                // The window's own focus flag, not the forced one.
                const bool keyboard_read = window && window->active.load();
                KeyboardState keys{};
                if (keyboard_read) keys = poll_keyboard_state();
                // The raw sample is stored before typing_release takes keys out of it. Typing
                // needs the real modifiers and every key that was down, while the pad must not see
                // keys still held from the on-screen keyboard.
                last_keys = keys;
                for (std::size_t key = 0; key < keys.size(); ++key) keys_seen[key] |= keys[key];
                keys = typing_release.pad_sample(keys, typing_capture);
                const StepInput input = step_input(keyboard_read, keys, bindings.menu, buttons);
                // The selection is made ahead of the tick, so the step it belongs to is the
                // counter plus 1. It also has to reach the session before frame() runs.
                select_controller(
                    controller_select->update_controller(session->frame_counter() + 1, pad_name, input.binding_key));
                frame(filter_port_settings_input(input.pad, input.any_key, keys));
            }
            // The overlay's step time: what this iteration's steps took.
            presenter->add_step_time(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - steps_start).count());
            // Sent once per iteration, after the steps, so the motors follow the state that the
            // last step left.
            send_pad_motors(controllers, session->motor_word(), focused);
            iteration_end(steps > 0);
            // Without a pacer an iteration with no step due would come round again at once, and
            // the loop would keep a processor busy until the next step.
            if (steps == 0 && !pacer) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (script.finished()) break;
        if (controller_select->pad_devices())
            select_controller(controller_select->run_simulated_pad_devices(next, focused));
        else if (controller_select->simulated_controllers())
            select_controller(controller_select->update_controller(next, "", false));
        script_iteration();
        iteration_end(true);
    }
    // Comes before the result is filled, because it sets level and frames.
    end_of_pass();
    FrontendResult result;
    result.level = level;
    result.window_closed = window_closed;
    result.frames = frames;
    result.captures = presenter->captures;
    return result;
}

// Prints the pass's reports and resets the presenter's counters, so the next pass counts its own.
// If the pass did not end in a hand-off it returns early, with the device and the renderer still
// in place. A hand-off goes on to settle the network game and to free what the level needs.
void FrontendApp::Impl::end_of_pass() {
    // Stopped, not destroyed: a movie cut short by the script's end still
    // feeds the stage when the next pass goes on with it.
    if (movie_audio) movie_audio->stop();
    report_movie_audio_window();
    presenter->end_pass(session->frame_counter());
    presenter->profile.report_pass(pass);
    if (presenter->skipped_presents != 0) {
        std::cout << "Front end: " << presenter->skipped_presents
                  << " presents skipped while the window was minimised (port-only; the steps went on)\n";
        presenter->skipped_presents = 0;
    }
    if (presenter->latency_waits != 0) {
        std::cout << "Front end: " << presenter->latency_waits
                  << " frames waited on the swap chain's latency object before their draws (port-only)\n";
        presenter->latency_waits = 0;
    }
    if (pacer) {
        std::cout << "Front end: frame pacing (port-only) " << pacer->report() << "\n";
        if (!options.frame_times.empty()) {
            const std::filesystem::path& given = options.frame_times;
            // The pass index goes into the name so that a later pass does not overwrite an earlier
            // one: times.csv becomes times_frontend0.csv in the first pass and times_frontend1.csv
            // in the second.
            const std::filesystem::path copy =
                given.parent_path() / (given.stem().string() + "_frontend" + std::to_string(pass) +
                                       given.extension().string());
            pacer->write_frame_times(copy);
            std::cout << "Front end: frame pacing (port-only) frame intervals -> " << copy.string() << "\n";
        }
    }
    frames = static_cast<std::uint64_t>(session->frame_counter());
    const bool hand_off = session->flow().state == kHandOffState;
    // A hand-off leaves the file open, because the front end may come back after the level and go
    // on writing to it.
    if (wav && !hand_off) wav->finish();
    if (!hand_off) return;
    level = session->flow().level_name;
    // The flow's first level-start byte is the network game (005721c8): a
    // level started from the online or LAN path.
    if (session->flow().level_start1 != 0) {
        const gui::GuiRuntime& rt = session->runtime();
        network.begin_level_load({*level, static_cast<std::uint32_t>(rt.agent_count), rt.level_slot,
                                  session->frame_counter()});
    } else if (network.retained) {
        // A network game kept from an earlier level has no part in a solo one, so it is let go
        // before the hand-off.
        network.release();
        std::cout << "Front end: retained network game released before a solo level hand-off\n";
    }
    std::cout << "Front end: level load (state 0xe) of " << *level << " after " << session->frame_counter()
              << " frames\n";
    // The play builds its own renderer and output on the same window. A
    // movie still open at the hand-off reads the stage, so it goes first.
    if (movie_audio && session->movie_playing()) session->release_movie();
    // The stage goes before the device it was built on. Both must be gone by the end of this
    // method, and start_audio makes them anew when the front end returns.
    stop_movie_audio();
    audio_device.reset();
    presenter->release_renderer();
    if (window) window->release_back_buffer();
}

// The network game is kept or released first, then the session is told how the level ended.
// start_audio comes after that, because it reads the session's frame counter and syncs the
// pictures before the next pass starts.
FrontendResult FrontendApp::Impl::resume(std::uint8_t state, std::uint8_t previous, bool retain) {
    if (retain)
        network.retain();
    else
        network.release();
    session->resume_after_level_end(state, previous);
    // The front end's frames stood still through the level, so a notice
    // queued before it (or a joiner's admission gathered while it ran) would
    // show again over the screens after it as if it had just happened: the
    // log holds them all, the screens start clear.
    presenter->notices.clear();
    {
        std::lock_guard lock(lan_notice_mutex);
        lan_notices.clear();
    }
    std::ostringstream line;
    // The line is built in a stream of its own, so std::hex does not stick to std::cout.
    // unsigned{state} is needed because a std::uint8_t would be written as a character and not as
    // a number.
    line << std::hex << "Front end: resumed after the level end (state 0x" << unsigned{state} << ", previous 0x"
         << unsigned{previous} << ")" << std::dec;
    if (!script.empty()) line << "; script line " << script.index() + 1 << " of " << script.size();
    std::cout << line.str() << "\n";
    start_audio();
    return loop();
}

// The path is copied byte by byte from its UTF-8 form, as a std::u8string does not convert to
// std::string by itself. The result is therefore UTF-8 whatever the system's narrow encoding is.
std::string FrontendApp::Impl::settings_source() const {
    const std::filesystem::path& path = settings->settings_path();
    if (path.empty()) return "memory (no settings file)";
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

FrontendApp::FrontendApp(DiscImage& disc, const FrontendOptions& options)
    : impl_(std::make_unique<Impl>(disc, options)) {}

// Defaulted here because the unique_ptr can delete Impl only where that type is complete.
FrontendApp::~FrontendApp() = default;

// For the first pass; after a level has been played, resume_after_level continues the same
// session.
FrontendResult FrontendApp::run() { return impl_->loop(); }

FrontendResult FrontendApp::resume_after_level(std::uint8_t state, std::uint8_t previous, bool retain) {
    return impl_->resume(state, previous, retain);
}

void FrontendApp::release_network_level() { impl_->network_level().release(); }

void FrontendApp::leave_network_game_session(std::span<const std::uint8_t> statistics, bool completed) {
    impl_->network_level().leave_game_session(statistics, completed);
}

// The network level keeps ownership. The pointer is null without a network game and must not be
// held past its release.
lan::LanNetCore* FrontendApp::network_core() { return impl_->network_level().core.get(); }

void FrontendApp::lobby_destroy_in_level(std::int32_t value) { impl_->lobby_destroy_in_level(value); }

std::vector<std::string> FrontendApp::send_lobby_reports() { return impl_->network_level().send_lobby_reports(); }

std::optional<std::string> FrontendApp::player_platform_badge(const std::string& name) {
    return impl_->network_level().player_platform_badge(name);
}

const std::map<std::int32_t, Texture>& FrontendApp::decoded_pictures() { return impl_->decoded_pictures(); }

snd743::VolumeState FrontendApp::level_sound_state() const { return impl_->level_sound_state(); }

void FrontendApp::adopt_level_sound_state(const snd743::VolumeState& state) {
    impl_->adopt_level_sound_state(state);
}

bool FrontendApp::network_session_open() const { return impl_->network_session_open(); }

bool FrontendApp::opened_network_session() const { return impl_->opened_network_session(); }

PortSettings FrontendApp::current_port_settings() { return impl_->current_port_settings(); }

std::string FrontendApp::settings_source() { return impl_->settings_source(); }

bool FrontendApp::vsync() const { return impl_->vsync_on(); }

FrontendSession& FrontendApp::session() { return impl_->session_ref(); }

// The app is destroyed on return, so the front end cannot be resumed after a level named in the
// result. A caller that wants to come back has to keep a FrontendApp of its own.
FrontendResult run_frontend_once(DiscImage& disc, const FrontendOptions& options) {
    FrontendApp app(disc, options);
    return app.run();
}

}  // namespace tovik
