/*
 * Holds the complete --help text as one constant and hands it out as a view, with no formatting or
 * allocation at run time. The text is written by hand and has no link to the option parsers. A new
 * option, or a changed range such as the 1..16 of --frame-latency, therefore has to be edited both
 * here and in the parser. It is a raw string, so line breaks and quotes appear exactly as typed,
 * and it ends with a line break. The sequence that closes the literal, a parenthesis followed by
 * the delimiter word and a quote, must not occur inside the text.
 */
#include "play_command_line.h"

namespace tovik::play {
namespace {

// Written as it stands by --help; the tests read it back whole.
constexpr char kUsage[] =
    R"usage(tovik_play --iso <owned US ISO> --graph <local manifest> --tuning <local tuning> --part <SKM> [--part ...] [--tex <MANTEX TDX for the preceding part>] [--morph-part <MORPH member>] [--mission <LEVEL>] [--female-graph <local manifest>] [--skeleton MALE.SKEL|FEMALE.SKEL] [--motion <set>] [--hard-mesh <SKM>] [--navigation-tuning <local tuning>] [--port-settings <local file>] [--objects] [--textured [--first-pass]] [--draw-lod0] [--no-shadows] [--no-fog] [--no-heat-haze] [--shadow-debug] [--start <x> <y> <z> <yaw>] [--npc-serial <n>] [--mods <folder> | --no-mods] [--mods-cpu-skinning] [--mods-lod auto|off] [--mods-texture-cap <MB>] [--mission-scripts [--script-start-calls]] [--native-flow] [--activate-all] [--combat [--npc-perception] [--weapon-models] [--god <frames>]] [--loadout default|<spec> | --loadout-screen | --no-loadout-screen] [--loadout-all-records] [--gui-overlay] [--no-cheat-menu] [--pause-menu-extras on|off] [--unlock-all] [--unlock-all-levels] [--options-gamma <value>] [--goggles-item <id>] [--flashlight-tap <frame>] [--flashlight-hold <frame>] [--waypoint <id>] [--map-marker <id>] [--pda-quip <frame> <name> <text>] [--move-to-node <frame> <actor> <node>] [--debug-script-call <function> <frame>] [--debug-objective-state <frame>] [--script <local file> --frames <n> [--hidden]] [--frames-hold-file <local file>] [--pilot <local file> [--record <local file>]] [--capture <frame> ...] [--output <new local folder>] [--shadow-capture <frame>] [--dt <seconds> | --measured-dt] [--dt-trace <local file>] [--max-steps 1..4] [--script-live-clock] [--profile <local csv>] [--frame-times <local file>] [--collision-dump <local file>] [--hotbox-survey] [--ledge-survey <radius>] [--npc-trace] [--foot-trace] [--audio-wav <local wav>] [--audio-out] [--frontend [--frontend-only] [--frontend-level <LEVEL>] [--frontend-hidden] [--frontend-memory] [--frontend-card <local folder>] [--frontend-card-sim <spec>] [--memcard <file>] [--frontend-script <local file>] [--frontend-capture <new local folder>] [--frontend-capture-frame <frame> ...] [--frontend-window-capture <frame> ...] [--loading-capture-frame <frame>] [--frontend-audio-wav <local wav>] [--frontend-profile <seconds>]] [--next-level-frames <n>] [--next-level-capture <frame> ...] [--next-level-script <local file>] [--next-level-god <frames>] [--debrief-capture <frame> ...] [--debrief-advance <frames>] [--card-export <image> | --card-import <image> [--card-replace] | --card-restore <image>] [--fullscreen] [--window-size <w> <h>] [--aspect pillarbox|4:3|stretch|wide] [--hud-margin 0..20] [--movie-fill bars|zoom] [--movies fill|bars|stretch] [--fov 70..150] [--render-scale 0.25..4] [--gameplay-fps native|60] [--resolution native|window] [--renderer d3d11|vulkan] [--frame-overlay] [--vsync on|off] [--frame-pacing on|off] [--frame-cadence on|off] [--swap-effect flip_discard|flip_sequential|discard] [--frame-latency 1..16] [--waitable-swap] [--present-probe] [--render-thread 0|1] [--worker-threads auto|-1|0..64] [--terrain-light-memo on|off] [--deferred-skinning on|off] [--merge-draws on|off] [--pacing-probe <Hz> <frames> [--pacing-probe-work <ms>]] [--pacing-refresh <Hz>] [--crash-dir <folder>] [--coop-partner | --no-coop-partner] [--play-as off|dorn|sefa|tavel|dravin|ilvra|oskeb] [--lan-end-results] [--test-level-end <kind> <frame>] [--test-lan-effects <frame>]
--start replaces the loader pose of the local player (diagnostic placement, not a game feature). --foot-trace
adds the player's foot heights ("feet") to each frame of trace.json; --move-to-node <frame> <actor> <node>
calls MoveToNode on an actor before that frame's world step (needs --mission-scripts and --navigation-tuning).
Co-op partner (port-only): --coop-partner adds a CPU partner in agent slot 1 that follows the player through
the game's own navigation (needs --mission-scripts and --navigation-tuning); the settings file's
coop_partner=1 turns it on too, --no-coop-partner keeps it off. --partner-stealth on|off (on: enemies ignore
the partner), --partner-friendly-fire on|off [partner_friendly_fire], --partner-pickups on|off
[partner_pickups], --partner-loadout auto|copy|record [partner_loadout], --coop-first-hang-drop,
--no-coop-breadcrumbs, --no-coop-link-overlay, --coop-partner-drop <frame> (a fall that kills the partner) and
--no-coop-hud (keeps the single-player HUD). The partner is dropped in levels offered only offline.
Cheats: the start menu's Cheats entry is shown unless --no-cheat-menu is given; --pause-menu-extras on|off
shows the port's extra pause-menu entries.
Settings file: --port-settings <local file> holds the keys named in brackets below; an option given on the
command line overrides its key for this session. With --frontend and no --frontend-script the file is
local/port_settings.txt.
--fullscreen starts the game window borderless full screen [fullscreen]; Alt+Enter or F11 toggles it at any
time. Esc pauses, F7 opens the port menu (Port Settings, Cheats); --test-port-menu <frame>,
--frontend-test-port-menu <frame>, --test-alt-enter <frame> and --frontend-test-alt-enter <frame> press them
in tests, --test-window-key <frame> <key> sends any key.
One game window and one graphics device serve the whole session; the 4:3 layers keep their frame. A lost
device is re-created and the level's renderers re-uploaded (port-only): --test-device-lost <frame>,
--test-device-lost-mid <frame>, --test-device-lost-sweep <frame>, --test-device-lost-loading-sweep <frame>,
--frontend-test-device-lost <frame> and --frontend-test-device-lost-sweep <frame> force it.
--frontend-window-capture <frame> saves the front end's window, --frontend-profile <seconds> times the front
end and --loading-capture-frame <frame> saves a loading-screen frame.
Window placement: --test-minimize <frame> <count>, --frontend-test-minimize and --debrief-test-minimize report
the window minimised, --test-close <frame>, --frontend-test-close and --debrief-test-close post Alt+F4;
--debrief-test-decline <frame> presses Triangle in a scripted debrief, declining its message box;
--debrief-test-press <frame> cross|triangle|circle|square|up|down|left|right|start presses that button.
Focus loss keeps the game running with its sound silenced [background_audio] and its input ignored;
--test-focus-loss <frame> <count> and --frontend-test-focus-loss test it.
Crash reporter (port-only): --crash-dir <folder> receives a text report and a minidump for a failure;
--test-crash throw|unported|access-violation|terminate <frame> and --frontend-test-crash force one.
Controllers are found when plugged in and lost when pulled (hot-plug); --test-pads <frame>:+<pad>,...
simulates the device list, --frontend-test-pads the same in the front end (needs --frontend),
--test-pad-devices and --frontend-test-pad-devices simulate the HID pads one layer lower.
Audio output recovers when its device is lost or changed; --test-audio-device
<frame>:lost|gone|back|switch,... simulates it (needs --mission-scripts).
Keyboard and mouse bindings come from the settings file [bind.*]. Mouse look turns the camera with the mouse;
--test-mouse <frame>:<dx>/<dy>,... simulates its motion. --window-size <width> <height> sets the client size
(64..16384).
Frame pacing (port-only): --vsync on|off [vsync], --frame-pacing on|off (on for live or visible runs),
--frame-cadence on|off (balanced present intervals on 144, 75 and 165 Hz displays), --pacing-refresh <Hz>
(10..1000, stands in for the display's rate). --frame-times <local file> writes each frame's time;
--script-live-clock runs a script on the real clock (needs --script, not with --dt or --dt-trace); --profile
<local csv> writes the per-frame profile.
Display options (port-only, checkpoint 132win10; port settings keys in brackets): --aspect
pillarbox|4:3|stretch|wide [aspect], --hud-margin 0..20 [hud_margin], --movie-fill bars|zoom [movie_fill],
--movies fill|bars|stretch [movies], --fov 70..150 [fov], --render-scale 0.25..4 [render_scale],
--gameplay-fps native|60 [gameplay_fps], --resolution native|window [resolution], --renderer d3d11|vulkan
[renderer], --frame-overlay [frame_overlay] (F3 toggles it).
Port Settings page: the F7 menu's page writes the settings file; --port-settings-test-keys <key>,... answers
its key captures in scripted runs.
Present diagnostics: --swap-effect flip_discard|flip_sequential|discard, --frame-latency 1..16,
--waitable-swap and --present-probe (logs presents and GPU waits over 100 ms). --render-thread 0|1
[render_thread] submits on a render thread one frame behind; --worker-threads auto|-1|0..64 [worker_threads]
prepares the draws on worker threads with the same bytes.
Speed: --terrain-light-memo on|off, --deferred-skinning on|off and --merge-draws on|off change how much work a
frame does, never its picture.
Mods (port-only): --mods <folder> [mods_folder] overrides disc files, archive members and textures; --no-mods
plays the disc's assets only; --mods-cpu-skinning, --mods-lod auto|off and --mods-texture-cap <MB>
[mods_texture_cap].
Present cadence: --pacing-probe <Hz> <frames> runs only the pacing against the real display in an off-screen
window and reports present intervals, steps per present and judder; --pacing-probe-work <ms> adds simulated
work. It runs and exits.
Memory card (port-only, 132win13; no disc image needed, runs and exits): --card-export <image>, --card-import
<image> [--card-replace] and --card-restore <image> move the agent card between --frontend-card <local folder>
(default local/frontend_card) and a card image; [card_backups] copies are kept.
Script lines: one command per line with a frame and pad buttons, quit ends the run; --script needs --frames.
Pilot lines steer the player after the script prefix (--pilot needs --script), --record writes what the pilot
did (needs --pilot).
--gui-overlay draws the in-game GUI; --waypoint <id> and --map-marker <id> set them at the start;
--collision-dump <local file> writes the level's collision and exits.
--draw-lod0 draws characters at level of detail 0; --no-fog and --no-shadows leave fog and shadows out for
comparisons; --shadow-debug shows the projectors.
Mission debrief: --debrief-capture <frame> saves debrief frames, --debrief-advance <frames> (default 120)
presses on.
AI NPCs: --navigation-tuning <local tuning> builds every drawable AI NPC as an inactive actor with
--mission-scripts, --activate-all activates them all; --mission-scripts runs SCRIPTS.HOG with its natives,
--script-start-calls prints the level start's calls; --npc-trace prints their steps.
--combat hosts weapons and damage (needs --navigation-tuning and --hard-mesh), --god <frames> keeps the player
alive, --loadout default|<spec> gives a loadout, --loadout-screen shows the GUI's loadout screen (needs
--gui-overlay, --combat and --frontend), --weapon-models draws the weapons and loads the effect table the
scripts' sparks and shatters read (with --combat or --activate-all).
--female-graph loads the female motion set. --next-level-frames, --next-level-capture, --next-level-script and
--next-level-god apply to the level the front end hands off next (they need --frontend). --npc-perception lets
NPCs see and hear the player (needs --combat); --native-flow drives the level through the native update
blocks.
Front end (port-only): --frontend runs the game's front end before the level (needs --iso), --frontend-only
stops at its hand-off, --frontend-level <LEVEL> hands that level off at once (the front end's title
follows its end), --frontend-hidden needs --frontend-script, --frontend-capture <new local folder> with
--frontend-capture-frame <frame>, --frontend-audio-wav <local wav>, --frontend-memory, --frontend-card-sim
<spec> and --memcard <file>.
After the front end the level plays in this process and the front end resumes at the level's end.
--debug-script-call <function> <frame> and --debug-objective-state <frame> call the mission script;
--lan-end-results, --test-level-end <kind> <frame> and --test-lan-effects <frame> test LAN levels.
Keys: WASD/arrows stick (Shift = 60% deflection), E/Q strafe pressure slots 10/11, TFGH camera look (right
stick), the other pad buttons as bound in the settings file [bind.*]; Esc pauses, as above.
--flashlight-tap <frame> and --flashlight-hold <frame> press the flashlight, --goggles-item <id> gives
goggles, --no-heat-haze drops the heat haze, --pda-quip <frame> <name> <text> adds a PDA quip.
Controller: XInput pads and the supported HID pads (sv3, sv4, meridex) stand for the console's pad, plugged in
or pulled at any time.
Diagnostic sandbox, not the game.
)usage";

}  // namespace

// The view points into static storage, so it stays valid for the whole run and callers may keep it
// without copying. Repeated calls return the same characters. The text begins with the program
// name, with no blank line before it, and already ends in a line break, so a caller that prints it
// does not need to add one.
std::string_view play_usage_text() {
    // sizeof counts the terminating zero of the array, and the subtraction keeps it out of the
    // view: for a literal "ab" sizeof is 3 and the view would be 2 long. This works only while
    // kUsage is declared as an array. As a pointer, sizeof would give the size of the pointer, and
    // the help would be cut to a few characters. Passing the length also avoids scanning the long
    // text for its end.
    return {kUsage, sizeof kUsage - 1};
}

}  // namespace tovik::play
