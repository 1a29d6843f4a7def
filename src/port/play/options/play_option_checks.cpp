/*
 * Checks a filled PlayOptions for options that need, exclude or imply each other, and for paths
 * that must lie under the local folder. The first broken rule ends the pass with an exception, so
 * one problem is reported at a time. The two larger passes also write to the options: they fill in
 * defaults and switch on what another option implies, and later rules in the same pass rely on
 * those values. The last function adapts options for a network level and works on a copy.
 */
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "audio_test_events.h"
#include "play_argument_rules.h"
#include "play_command_line.h"
#include "simulated_pads.h"

namespace tovik::play {
namespace {

// Raises the refusal and does not return, so code after a failed check can rely on the rule having
// held.
[[noreturn]] void play_option_checks_fail(const char* message) {
    throw OptionRefusal(message);
}

// An empty path means the option was not given and passes. Options that must be present call
// require_under_local directly instead.
void local_when_given(const std::wstring& path) {
    if (!path.empty()) {
        require_under_local(path);
    }
}

// The error_code overload keeps a failed file system query from throwing; such a query answers
// false.
bool exists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Under local and not there yet.
void new_local_folder(const std::wstring& path, const char* message) {
    require_under_local(path);
    if (exists(path)) {
        play_option_checks_fail(message);
    }
}

}  // namespace

// Depends on mission_scripts, which check_options_second may switch on for --combat, so the answer
// can change during that pass. Ask only after the combat block has run.
bool ai_ready(const PlayOptions& o) {
    return o.mission_scripts && !o.activate_all && !o.navigation_tuning.empty();
}

void check_card_replace(const PlayOptions& o) {
    // The test for a command comes first, so the optional is read only when it holds one. Export
    // and restore are refused just like no command at all.
    if (o.card_replace && (!o.card_command || o.card_command->kind != CardCommandKind::kImport)) {
        play_option_checks_fail("--card-replace needs --card-import");
    }
}

void check_options_first(PlayOptions& o) {
    if (o.frontend && o.iso.empty()) {
        play_option_checks_fail("--frontend needs --iso");
    }
    if (o.frontend && o.frontend_hidden && o.frontend_script.empty()) {
        play_option_checks_fail("--frontend-hidden needs --frontend-script");
    }
    if (o.frontend) {
        // Checked without a test for empty because the card folder has a default path in
        // PlayOptions.
        require_under_local(o.frontend_card);
        if (!o.memcard.empty()) {
            std::error_code error;
            // Unlike the paths around it, the card file may lie outside the local folder, but it
            // must already exist as a regular file. A failed query counts as no file and gives the
            // same refusal.
            if (!std::filesystem::is_regular_file(o.memcard, error)) {
                play_option_checks_fail("--memcard names no file");
            }
        }
        local_when_given(o.frontend_script);
        if (!o.frontend_capture.empty()) {
            new_local_folder(o.frontend_capture, "--frontend-capture folder must be new");
        }
        local_when_given(o.frontend_audio_wav);
        if (!o.frontend_capture_frame.empty() && o.frontend_capture.empty()) {
            play_option_checks_fail("--frontend-capture-frame needs --frontend-capture");
        }
        // A scripted front end runs without a settings file; every other
        // front end, and the levels after it, share the usual one.
        if (o.port_settings.empty() && o.frontend_script.empty()) {
            o.port_settings = L"local/port_settings.txt";
        }
        // Runs after the default is filled in, so a given path and the default pass the same
        // check. In a scripted front end without a settings file the path is still empty and is
        // let through.
        local_when_given(o.port_settings);
    }
    if (!o.frontend_level.empty() && (!o.frontend || o.frontend_only)) {
        play_option_checks_fail("--frontend-level needs --frontend (the front end hands the level off)");
    }
    if (!o.frontend_level.empty() && !o.frontend_script.empty()) {
        play_option_checks_fail("--frontend-level and --frontend-script are exclusive");
    }
    // Catches front-end options left without their front end. The frontend_card path is absent
    // from this list because its default is never empty and would look like a given option.
    if (!o.frontend && (o.unlock_all_levels || o.frontend_hidden || o.frontend_memory ||
                        !o.frontend_script.empty() || !o.frontend_capture.empty() ||
                        !o.frontend_capture_frame.empty() || !o.frontend_audio_wav.empty() ||
                        !o.memcard.empty())) {
        play_option_checks_fail("The --frontend-* and --memcard options need --frontend");
    }
    // The god option is tested with has_value, so a given value of 0 still counts as asking for a
    // next level. The pilot and record paths are not listed, because the rules below tie record to
    // pilot and pilot to the next-level script, which is listed here.
    const bool next_level = o.next_level_frames != 0 || !o.next_level_capture.empty() ||
                            !o.next_level_script.empty() || o.next_level_god.has_value();
    if (next_level && (!o.frontend || o.frontend_only)) {
        play_option_checks_fail(
            "--next-level-frames, --next-level-capture, --next-level-script and --next-level-god "
            "need --frontend (the next level follows a level end)");
    }
    if (o.next_level_god && !o.combat) {
        play_option_checks_fail("--next-level-god needs --combat");
    }
    if (!o.next_level_script.empty() && o.script.empty()) {
        play_option_checks_fail("--next-level-script needs --script");
    }
    if (!o.next_level_pilot.empty() && o.next_level_script.empty()) {
        play_option_checks_fail("--next-level-pilot needs a --next-level-script prefix");
    }
    if (!o.next_level_record.empty() && o.next_level_pilot.empty()) {
        play_option_checks_fail("--next-level-record needs --next-level-pilot");
    }
    if (!o.next_level_capture.empty() && (o.output.empty() || o.script.empty())) {
        play_option_checks_fail("--next-level-capture needs --script and --output");
    }
    if (o.script_live_clock && o.script.empty()) {
        play_option_checks_fail("--script-live-clock needs --script");
    }
    // dt is an optional, so any given step size conflicts with the live clock, whatever its value.
    if (o.script_live_clock && (o.dt || !o.dt_trace.empty())) {
        play_option_checks_fail("--script-live-clock excludes --dt and --dt-trace");
    }
    if (!o.frontend_test_pad_devices.empty() && !o.frontend) {
        play_option_checks_fail("--frontend-test-pad-devices needs --frontend");
    }
    // Read here so a bad script fails before anything starts; the start-up
    // reads them again when it plugs the simulated pads in.
    for (const std::string* script : {&o.test_pad_devices, &o.frontend_test_pad_devices}) {
        if (!script->empty()) {
            (void)parse_sim_pad_events(*script);
        }
    }
}

void check_required_inputs(const PlayOptions& o) {
    // One to 32 parts pass; a list of 33 is refused with the same message. Later checks count on
    // graph and tuning being non-empty from here on.
    if (o.iso.empty() || o.graph.empty() || o.tuning.empty() || o.parts.empty() ||
        o.parts.size() > 32) {
        play_option_checks_fail("Need --iso, --graph, --tuning and at least one --part");
    }
    // Slashes, backslashes and dots are refused, which keeps the mission a bare name: TORONTO1
    // passes, while a name with an extension or a folder does not.
    if (o.mission.find_first_of("/\\.") != std::string::npos) {
        play_option_checks_fail("Invalid --mission name");
    }
}

void check_options_second(PlayOptions& o) {
    check_required_inputs(o);
    if (!o.capture.empty() && (o.output.empty() || o.script.empty())) {
        play_option_checks_fail("Captures need --script and --output");
    }
    // Must run before the AI and audio checks further down. It leaves activate_all off, the
    // navigation tuning present and mission_scripts on, which is just what ai_ready asks for, so
    // --combat alone also satisfies the options that need --mission-scripts.
    if (o.combat) {
        if (o.activate_all) {
            play_option_checks_fail("--combat is not hosted with --activate-all");
        }
        if (o.navigation_tuning.empty()) {
            play_option_checks_fail("--combat needs --navigation-tuning (the mission script NPCs)");
        }
        if (o.hard_mesh.empty()) {
            play_option_checks_fail(
                "--combat needs --hard-mesh (the player's hard mesh for the attach points of "
                "0038e100)");
        }
        o.mission_scripts = true;
    }
    if (o.npc_perception && !o.combat) {
        play_option_checks_fail("--npc-perception needs --combat");
    }
    if (o.god && !o.combat) {
        play_option_checks_fail("--god needs --combat");
    }
    if (o.loadout) {
        if (!o.combat) {
            play_option_checks_fail(
                "--loadout needs --combat (the player's inventory is in the combat session)");
        }
        o.weapon_models = true;
    }
    if (o.loadout_screen && o.no_loadout_screen) {
        play_option_checks_fail("--loadout-screen and --no-loadout-screen are exclusive");
    }
    // Turns the loadout screen on by default when the GUI overlay, combat and the front end are
    // all present and no loadout option was given. Any of the three loadout options stops this, so
    // the default cannot run into the exclusions around it.
    if (!o.loadout_screen && !o.no_loadout_screen && !o.loadout && o.frontend && o.gui_overlay &&
        o.combat) {
        o.loadout_screen = true;
    }
    if (o.loadout_screen) {
        if (o.loadout) {
            play_option_checks_fail(
                "--loadout-screen and --loadout are exclusive (the screen makes the Accept)");
        }
        // Matters for a screen asked for on the command line; one switched on by default just
        // above already meets these needs.
        if (!o.gui_overlay || !o.combat || !o.frontend) {
            play_option_checks_fail(
                "--loadout-screen needs --gui-overlay, --combat and --frontend (the GUI runtime, "
                "the player's inventory and the agent record)");
        }
        o.weapon_models = true;
    }
    if (o.goggles_item && !o.combat) {
        play_option_checks_fail(
            "--goggles-item needs --combat (the player's inventory is in the combat session)");
    }
    // With --activate-all the level's scripts run without the combat session,
    // yet what they break or spawn reads the effect table that comes with the
    // weapon models: a level played to its end in one run needs both.
    if (o.weapon_models && !o.combat && !o.activate_all) {
        play_option_checks_fail(
            "--weapon-models needs --combat or --activate-all (the attach tables are the combat "
            "inventories', the effect table the scripts')");
    }
    if (o.hidden && o.script.empty()) {
        play_option_checks_fail("--hidden needs --script");
    }
    // A frame count of 0 means no limit, so a scripted run has to name a count above 0.
    if (!o.script.empty() && o.frames == 0) {
        play_option_checks_fail("--script needs --frames");
    }
    require_under_local(o.graph);
    require_under_local(o.tuning);
    local_when_given(o.female_graph);
    // ai_ready is false whenever activate_all is set, so the navigation tuning path is checked
    // here for this mode and below for the hosted one.
    if (o.activate_all) {
        if (o.navigation_tuning.empty()) {
            play_option_checks_fail(
                "--activate-all needs --navigation-tuning (tools/actor_navigation_data.py "
                ".tuning)");
        }
        require_under_local(o.navigation_tuning);
    }
    const bool hosted = ai_ready(o);
    if (hosted) {
        require_under_local(o.navigation_tuning);
    }
    if (!o.node_moves.empty() && !hosted) {
        play_option_checks_fail("--move-to-node needs --mission-scripts and --navigation-tuning");
    }
    if (o.coop_partner && !hosted) {
        play_option_checks_fail(
            "--coop-partner needs --mission-scripts and --navigation-tuning (the partner is an "
            "AI actor)");
    }
    // Tests whether the option was given, not its value: turning partner stealth off also needs a
    // partner.
    if (o.partner_stealth && !o.coop_partner) {
        play_option_checks_fail("--partner-stealth needs --coop-partner");
    }
    if (o.coop_first_hang_drop && !o.coop_partner) {
        play_option_checks_fail("--coop-first-hang-drop needs --coop-partner");
    }
    // Breadcrumbs and the link overlay start as true, so a false value here means the switch that
    // turns them off was given.
    if (!o.coop_breadcrumbs && !o.coop_partner) {
        play_option_checks_fail("--no-coop-breadcrumbs needs --coop-partner");
    }
    if (!o.coop_link_overlay && !o.coop_partner) {
        play_option_checks_fail("--no-coop-link-overlay needs --coop-partner");
    }
    if (o.coop_partner_drop && !o.coop_partner) {
        play_option_checks_fail("--coop-partner-drop needs --coop-partner");
    }
    // The partner count and the roles also pass with just a front end, without --coop-partner on
    // the command line.
    if (o.coop_partners && !o.coop_partner && !o.frontend) {
        play_option_checks_fail("--coop-partners needs --coop-partner or --frontend");
    }
    if (!o.coop_roles.empty() && !o.coop_partner && !o.frontend) {
        play_option_checks_fail("--coop-roles needs --coop-partner or --frontend");
    }
    if (o.no_coop_partner && o.coop_partner) {
        play_option_checks_fail("--no-coop-partner and --coop-partner exclude each other");
    }
    // These paths are optional, so empty ones are skipped. The settings path is checked here again
    // because the first pass looks at it only when there is a front end.
    for (const std::wstring* path :
         {&o.port_settings, &o.frame_times, &o.profile, &o.script, &o.next_level_script,
          &o.next_level_pilot, &o.next_level_record}) {
        local_when_given(*path);
    }
    // The rules form a chain: --record needs --pilot, --pilot needs --script, and --script needs a
    // frame count.
    if (!o.pilot.empty()) {
        if (o.script.empty()) {
            play_option_checks_fail("--pilot needs a --script prefix");
        }
        require_under_local(o.pilot);
    }
    if (!o.record.empty()) {
        if (o.pilot.empty()) {
            play_option_checks_fail("--record needs --pilot");
        }
        require_under_local(o.record);
    }
    local_when_given(o.collision_dump);
    if (!o.output.empty()) {
        new_local_folder(o.output, "Output folder must be new");
    }
    if (!o.audio_wav.empty()) {
        require_under_local(o.audio_wav);
        // Reads mission_scripts after the combat block, so a run with --combat passes without
        // naming --mission-scripts.
        if (!o.mission_scripts) {
            play_option_checks_fail(
                "--audio-wav needs --mission-scripts (the sound layer is built with the script "
                "host)");
        }
    }
    if (o.audio_out && !o.mission_scripts) {
        play_option_checks_fail(
            "--audio-out needs --mission-scripts (the sound layer is built with the script host)");
    }
    if (o.audio_out && o.hidden) {
        play_option_checks_fail(
            "--audio-out is real-time output for windowed play; hidden runs stay headless");
    }
    // The device events are parsed here only to check the text; the result is dropped and the
    // options keep the text.
    if (!o.test_audio_device.empty()) {
        if (!o.mission_scripts) {
            play_option_checks_fail(
                "--test-audio-device needs --mission-scripts (the sound layer is built with the "
                "script host)");
        }
        (void)audio::parse_test_audio_device_events(o.test_audio_device);
    }
}

// Returns a copy and leaves the caller's options as they were. The note is cleared first and
// filled only when the loadout screen is forced on, so an empty note means the copy is unchanged.
PlayOptions network_level_options(const PlayOptions& options, std::string& note) {
    note.clear();
    PlayOptions level = options;
    // Changes something only if the screen was switched off and everything it needs is there:
    // overlay, combat and front end. A given loadout keeps the screen off, in line with the rule
    // that the two exclude each other.
    if (!options.no_loadout_screen || !options.gui_overlay || !options.combat || !options.frontend ||
        options.loadout.has_value())
        return level;
    // Both flags change together, since a set with both on would break the exclusion kept by
    // check_options_second.
    level.no_loadout_screen = false;
    level.loadout_screen = true;
    // The screen's figures carry the models of the weapons chosen, as with
    // the screen the checks switch on.
    level.weapon_models = true;
    note = "Loadout screen: --no-loadout-screen is for single-player levels; every player of a network "
           "level passes its roster screen (GuiEquipmentSetup \"eqsetup\"), shown";
    return level;
}

}  // namespace tovik::play
