/*
 * Stores the options for mission scripts, loadout, goggles, markers and debug calls. Some switches
 * turn on a second one they depend on, and nothing in this table turns it off again. An option
 * with several values reads them in a fixed order into a local record and appends it when
 * complete, so a bad value leaves no half-filled entry. An unknown argument answers false with
 * nothing read from the cursor.
 */
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "play_argument_rules.h"
#include "play_options.h"

namespace tovik::play {
namespace {

// The flashlight is a held button: a tap spans 4 frames (under half a
// second, a toggle), a hold 40 (over it, the goggles).
constexpr std::uint32_t kFlashlightTapFrames = 4;
constexpr std::uint32_t kFlashlightHoldFrames = 40;

// Marks a run of frames as held: a tap at 100 inserts 100, 101, 102 and 103. Further taps and
// holds add to the same collection.
void hold_flashlight(PlayOptions& o, std::uint32_t first, std::uint32_t frames) {
    // The second condition ends the run when the frame number wraps. With first at 4294967294, two
    // frames are inserted, then first + 2 becomes 0 and the loop stops instead of marking frames
    // at the start.
    for (std::uint32_t i = 0; i < frames && first + i >= first; ++i) {
        o.flashlight_frames.insert(first + i);
    }
}

// Reads frame, actor and node in that order, so "120 3 17" moves actor 3 to node 17 with frame
// 120. Each value has its own statement because C++ does not fix the order in which function
// arguments are evaluated.
NodeMove node_move(ArgumentCursor& cursor, bool teleport) {
    NodeMove move;
    move.frame = parse_unsigned_argument(next_sandbox_argument(cursor));
    move.actor = parse_unsigned_argument(next_sandbox_argument(cursor));
    move.node = parse_unsigned_argument(next_sandbox_argument(cursor));
    move.teleport = teleport;
    return move;
}

}  // namespace

bool parse_game_service_option(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& o) {
    const auto next = [&] { return next_sandbox_argument(cursor); };
    if (argument == L"--mission-scripts") {
        o.mission_scripts = true;
    } else if (argument == L"--script-start-calls") {
        o.script_start_calls = true;
    } else if (argument == L"--native-flow") {
        o.native_flow = true;
    } else if (argument == L"--activate-all") {
        o.activate_all = true;
    } else if (argument == L"--combat") {
        o.combat = true;
        // Combat brings the mission scripts with it, so --combat alone sets both fields.
        o.mission_scripts = true;
    } else if (argument == L"--npc-perception") {
        o.npc_perception = true;
    } else if (argument == L"--weapon-models") {
        o.weapon_models = true;
    } else if (argument == L"--loadout") {
        o.loadout = narrow_argument(next());
        // A loadout given by name switches the weapon models on too, as --loadout-screen does
        // below.
        o.weapon_models = true;
    } else if (argument == L"--loadout-screen") {
        o.loadout_screen = true;
        o.weapon_models = true;
    } else if (argument == L"--no-loadout-screen") {
        // Leaves loadout_screen as it is: with both options given, both fields are true, and this
        // table does not choose between them.
        o.no_loadout_screen = true;
    } else if (argument == L"--loadout-all-records") {
        o.loadout_all_records = true;
    } else if (argument == L"--gui-overlay") {
        o.gui_overlay = true;
    } else if (argument == L"--no-cheat-menu") {
        o.no_cheat_menu = true;
    } else if (argument == L"--pause-menu-extras") {
        o.pause_menu_extras = parse_on_off(argument, next());
    } else if (argument == L"--unlock-all") {
        o.unlock_all = true;
    } else if (argument == L"--unlock-all-levels") {
        o.unlock_all_levels = true;
    } else if (argument == L"--options-gamma") {
        // Kept in a variable because it is used twice; a second next() would take the following
        // argument.
        const std::wstring text = next();
        // "nan" is no decimal number, but it is a value outside the range
        // rather than a typing slip, and is refused as such.
        const std::string ascii = narrow_argument(text);
        // Drops one leading minus so that "-nan" is recognised as well. This shortened text serves
        // the nan test alone: "-0.5" is still parsed whole and then fails the range.
        const std::string_view magnitude =
            std::string_view(ascii).substr(!ascii.empty() && ascii[0] == '-' ? 1 : 0);
        const bool not_a_number = equal_ascii_nocase(magnitude, "nan");
        const float gamma = not_a_number ? NAN : parse_float_argument(text);
        // Written so that a NaN fails too.
        if (!(gamma >= 0.0f && gamma <= 1.0f)) {
            throw std::runtime_error("--options-gamma takes 0..1");
        }
        o.options_gamma = gamma;
    } else if (argument == L"--god") {
        o.god = parse_unsigned_argument(next());
    } else if (argument == L"--goggles-item") {
        const std::int32_t item = parse_number_argument(next());
        if (item < 73 || item > 75) {
            throw std::runtime_error("--goggles-item takes 73 (IR), 74 (NV) or 75 (X-ray)");
        }
        // Stored as the item number itself, 73 to 75, not as an index from 0.
        o.goggles_item = item;
    } else if (argument == L"--flashlight-tap") {
        hold_flashlight(o, parse_unsigned_argument(next()), kFlashlightTapFrames);
    } else if (argument == L"--flashlight-hold") {
        hold_flashlight(o, parse_unsigned_argument(next()), kFlashlightHoldFrames);
    } else if (argument == L"--waypoint") {
        o.waypoint = parse_number_argument(next());
    } else if (argument == L"--map-marker") {
        o.map_marker = parse_unsigned_argument(next());
    } else if (argument == L"--pda-quip") {
        // Takes three arguments: frame, name and text. The text is a single argument, so a
        // sentence with spaces has to be quoted in the shell.
        PdaQuip quip;
        quip.frame = parse_unsigned_argument(next());
        quip.name = narrow_argument(next());
        quip.text = narrow_argument(next());
        o.pda_quips.push_back(std::move(quip));
    } else if (argument == L"--move-to-node") {
        // Moves and teleports go into the same list, told apart by the flag, so their order on the
        // command line is kept across both kinds.
        o.node_moves.push_back(node_move(cursor, false));
    } else if (argument == L"--teleport-to-node") {
        o.node_moves.push_back(node_move(cursor, true));
    } else if (argument == L"--reset-npc") {
        FrameActor call;
        call.frame = parse_unsigned_argument(next());
        call.actor = parse_unsigned_argument(next());
        o.reset_npc.push_back(call);
    } else if (argument == L"--debug-script-call") {
        // The function name comes first and the frame second, while --reset-npc takes its frame
        // first.
        ScriptCall call;
        call.function = narrow_argument(next());
        call.frame = parse_unsigned_argument(next());
        o.debug_script_calls.push_back(std::move(call));
    } else if (argument == L"--debug-objective-state") {
        o.debug_objective_state.insert(parse_unsigned_argument(next()));
    } else if (argument == L"--debug-ni-play") {
        // The event object comes before the frame, so "8 300" means object 8 at frame 300.
        NiPlay play;
        play.event_object = parse_unsigned_argument(next());
        play.frame = parse_unsigned_argument(next());
        o.debug_ni_play.push_back(play);
    } else if (argument == L"--freed-ai-resend-skip") {
        o.freed_ai_resend_skip = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace tovik::play
