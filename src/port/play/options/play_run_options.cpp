/*
 * Reads the options that drive and record a run: scripts, frame counts, time steps, captures,
 * traces and dumps. parse_run_option matches the argument, takes values through the cursor and
 * fills PlayOptions, with add_dump_ids splitting the id lists. It returns false with the cursor
 * unmoved when the option is not one of its own. Counts and steps use the strict readers, so
 * trailing text is an error, while dump ids are read leniently.
 */
#include <stdexcept>
#include <string_view>

#include "play_argument_rules.h"
#include "play_options.h"

namespace tovik::play {
namespace {

// "12,all,7": each piece a lenient unsigned id or the word all (id 0).
void add_dump_ids(std::wstring_view text, std::set<std::uint32_t>& ids) {
    // "12,all,7" adds 12, 0 and 7. A set merges repeats, and a second use of the option adds to
    // the same set. A typed 0 means the same as all, and an empty piece throws because it has no
    // digits.
    for (const std::string& piece : comma_pieces(text)) {
        // The pieces are narrow but the number reader takes wide text, hence the conversion back.
        ids.insert(piece == "all" ? 0 : lenient_uint32(std::wstring(piece.begin(), piece.end())));
    }
}

}  // namespace

// Options are checked one at a time and never against each other, so --dt and --measured-dt can
// both end up set here.
bool parse_run_option(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& o) {
    const auto next = [&] { return next_sandbox_argument(cursor); };
    if (argument == L"--script") {
        o.script = next();
    } else if (argument == L"--frames") {
        o.frames = parse_unsigned_argument(next());
    } else if (argument == L"--frames-hold-file") {
        o.frames_hold_file = next();
    } else if (argument == L"--pilot") {
        o.pilot = next();
    } else if (argument == L"--record") {
        o.record = next();
    } else if (argument == L"--capture") {
        // Each use adds one more frame, unlike --shadow-capture, which keeps only the last.
        o.capture.insert(parse_unsigned_argument(next()));
    } else if (argument == L"--output") {
        o.output = next();
    } else if (argument == L"--hidden") {
        o.hidden = true;
    } else if (argument == L"--shadow-capture") {
        o.shadow_capture = parse_unsigned_argument(next());
    } else if (argument == L"--dt") {
        const float dt = parse_float_argument(next());
        // Zero can come from non-zero text: "1e-60" is too small for a float, and the reader lets
        // it through as 0. It is refused here.
        if (!(dt > 0.0f)) {
            throw std::runtime_error("--dt must be positive");
        }
        o.dt = dt;
    } else if (argument == L"--dt-trace") {
        o.dt_trace = next();
    } else if (argument == L"--max-steps") {
        // The signed reader lets "-1" reach the range check and its message. "2x" fails earlier,
        // inside the reader.
        const std::int32_t steps = parse_number_argument(next());
        if (steps < 1 || steps > 4) {
            throw std::runtime_error("--max-steps must be 1 to 4");
        }
        o.max_steps = steps;
    } else if (argument == L"--measured-dt") {
        o.measured_dt = true;
    } else if (argument == L"--script-live-clock") {
        o.script_live_clock = true;
    } else if (argument == L"--profile") {
        o.profile = next();
    } else if (argument == L"--frame-times") {
        o.frame_times = next();
    } else if (argument == L"--collision-dump") {
        o.collision_dump = next();
    } else if (argument == L"--hotbox-survey") {
        o.hotbox_survey = true;
    } else if (argument == L"--ledge-survey") {
        const float radius = parse_float_argument(next());
        // As with --dt, a value that underflows to zero is refused together with negatives.
        if (!(radius > 0.0f)) {
            throw std::runtime_error("--ledge-survey needs a positive radius");
        }
        o.ledge_survey = radius;
    } else if (argument == L"--hotbox-list") {
        o.hotbox_list = true;
    } else if (argument == L"--npc-trace") {
        o.npc_trace = true;
    } else if (argument == L"--foot-trace") {
        o.foot_trace = true;
    } else if (argument == L"--node-dump") {
        add_dump_ids(next(), o.node_dump);
    } else if (argument == L"--object-dump") {
        add_dump_ids(next(), o.object_dump);
    } else if (argument == L"--audio-wav") {
        o.audio_wav = next();
    } else if (argument == L"--audio-out") {
        o.audio_out = true;
    } else if (argument == L"--particle-tail") {
        o.particle_tail = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace tovik::play
