/*
 * Turns command-line options for the display, for scripted tests and for LAN checks into fields of
 * PlayOptions. Three parsers run in turn, each a chain of exact string comparisons. The branch
 * that matches pulls its values through the shared cursor, checks them and stores the result. A
 * parser that knows no match returns false without moving the cursor, so the next one sees the
 * same argument. Bad values leave by exception, and fields set by earlier options keep their
 * values then.
 */
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "crash_report.h"
#include "display_settings.h"
#include "key_bindings.h"
#include "mouse_look.h"
#include "play_argument_rules.h"
#include "play_options.h"
#include "worker_pool.h"

namespace tovik::play {
namespace {

// Range and name checks in these parsers end here with a std::runtime_error. The lenient number
// readers throw std::invalid_argument or std::out_of_range instead, so a handler for both kinds
// has to catch std::exception. Because the function is marked noreturn, code after a failed check
// can rely on the check, as test_keys does when it dereferences its key.
[[noreturn]] void play_presentation_test_options_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Two lenient 64-bit numbers: a frame at least 0 and a count at least 1.
FrameSpan frame_span(ArgumentCursor& cursor, const char* message) {
    FrameSpan span;
    // The frame comes first on the command line and the count second. Each call moves the cursor,
    // so swapping these two statements would swap the meaning of the values.
    span.frame = lenient_int64(next_sandbox_argument(cursor));
    span.count = lenient_int64(next_sandbox_argument(cursor));
    // The lenient reader accepts a minus sign, so negative values have to be refused here. "0 1"
    // is the smallest pair that passes, while "10 0" fails on its count.
    if (span.frame < 0 || span.count < 1) {
        play_presentation_test_options_fail(message);
    }
    return span;
}

// Reads two values, the kind and then the frame, so it takes the cursor itself rather than one
// text. Both are consumed before either is checked, and one message covers both errors.
CrashTest crash_test(ArgumentCursor& cursor) {
    CrashTest test;
    test.kind = narrow_argument(next_sandbox_argument(cursor));
    test.frame = lenient_int64(next_sandbox_argument(cursor));
    // The list of valid kinds belongs to the crash module. The words in the message below are a
    // copy of it and have to be kept in step by hand.
    if (!crash::is_test_crash_kind(test.kind) || test.frame < 0) {
        play_presentation_test_options_fail(
            "--test-crash needs throw|unported|access-violation|terminate and a frame >= 0");
    }
    return test;
}

// Shared by the level and front end variants of the option. Frame 0 is allowed, and text after the
// digits is ignored, so "30x" gives 30.
std::int64_t alt_enter_frame(std::wstring_view value) {
    const std::int64_t frame = lenient_int64(value);
    if (frame < 0) {
        play_presentation_test_options_fail("--test-alt-enter needs a frame >= 0");
    }
    return frame;
}

// Converts a comma list of key names to key codes, keeping order and repeats, since the result is
// a sequence of presses. One unknown name rejects the whole list. An empty piece, as in "a,,b", is
// looked up like any other name.
std::vector<std::uint8_t> test_keys(std::wstring_view value) {
    std::vector<std::uint8_t> keys;
    for (const std::string& name : comma_pieces(value)) {
        const std::optional<std::uint8_t> key = key_from_name(name);
        if (!key) {
            play_presentation_test_options_fail("--port-settings-test-keys: unknown key \"" + name +
                                                "\"");
        }
        keys.push_back(*key);
    }
    return keys;
}

// A music or quip name: 1 to 15 bytes.
bool short_name(const std::string& name) {
    // The length counts bytes of the narrowed text, so 15 bytes pass and 16 do not.
    return !name.empty() && name.size() <= 15;
}

// Handles the window, display, pacing and threading options. True means that the option was
// recognised and its values were consumed. Most fields are plain assignments, so the last use of a
// repeated option wins.
bool parse_presentation_option(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& o) {
    // Captures the cursor by reference, so each call moves the caller's cursor on by one value. It
    // must be called only inside a matching branch: a call before the comparisons would swallow an
    // argument that belongs to another parser.
    const auto next = [&] { return next_sandbox_argument(cursor); };
    if (argument == L"--fullscreen") {
        o.fullscreen = true;
    } else if (argument == L"--window-size") {
        // Separate statements fix the reading order, width before height.
        const std::int32_t width = lenient_int32(next());
        const std::int32_t height = lenient_int32(next());
        // Both ends are inclusive and each side is tested alone: 64 by 16384 passes, 63 by 480
        // does not.
        const auto fits = [](std::int32_t size) { return size >= 64 && size <= 16384; };
        if (!fits(width) || !fits(height)) {
            play_presentation_test_options_fail("--window-size needs a client size of 64..16384");
        }
        // The size is stored as one pair after both sides have passed, so a refused height never
        // leaves a new width behind.
        o.window_size = std::array<std::int32_t, 2>{width, height};
    } else if (argument == L"--aspect") {
        o.aspect = word(next(), parse_aspect, "--aspect needs pillarbox, 4:3, stretch or wide");
    } else if (argument == L"--hud-margin") {
        o.hud_margin = word(next(), parse_hud_margin, "--hud-margin needs 0..20 (percent)");
    } else if (argument == L"--movie-fill") {
        o.movie_fill = word(next(), parse_movie_fill, "--movie-fill needs bars or zoom");
    } else if (argument == L"--movies") {
        o.movies = word(next(), parse_movies, "--movies needs fill, bars or stretch");
    } else if (argument == L"--fov") {
        o.fov = word(next(), parse_fov, "--fov needs 70..150 (percent)");
    } else if (argument == L"--render-scale") {
        o.render_scale =
            word(next(), parse_render_scale, "--render-scale needs a number from 0.25 to 4");
    } else if (argument == L"--gameplay-fps") {
        o.gameplay_fps = word(next(), parse_gameplay_fps, "--gameplay-fps needs native or 60");
    } else if (argument == L"--resolution") {
        o.resolution = word(next(), parse_resolution, "--resolution needs native or window");
    } else if (argument == L"--renderer") {
        o.renderer = word(next(), parse_renderer, "--renderer needs d3d11 or vulkan");
    } else if (argument == L"--frame-overlay") {
        o.frame_overlay = true;
    } else if (argument == L"--vsync") {
        // The option's own name is passed along so that the error can say which switch had the bad
        // value. Only the exact words on and off are accepted.
        o.vsync = parse_on_off(argument, next());
    } else if (argument == L"--frame-pacing") {
        o.frame_pacing = parse_on_off(argument, next());
    } else if (argument == L"--frame-cadence") {
        o.frame_cadence = parse_on_off(argument, next());
    } else if (argument == L"--swap-effect") {
        // The words are matched exactly, including case, and stored as the codes 0, 1 and 2. Code
        // that reads swap_effect depends on this numbering, so a new word needs a new code rather
        // than a reordering.
        const std::string text = narrow_argument(next());
        if (text == "flip_discard") {
            o.swap_effect = 0;
        } else if (text == "flip_sequential") {
            o.swap_effect = 1;
        } else if (text == "discard") {
            o.swap_effect = 2;
        } else {
            play_presentation_test_options_fail(
                "--swap-effect needs flip_discard, flip_sequential or discard");
        }
    } else if (argument == L"--frame-latency") {
        const std::uint32_t frames = lenient_uint32(next());
        // The upper bound also catches negative input. The unsigned reader wraps "-1" to
        // 4294967295, which is above 16 and is refused.
        if (frames < 1 || frames > 16) {
            play_presentation_test_options_fail("--frame-latency needs 1..16");
        }
        o.frame_latency = frames;
    } else if (argument == L"--waitable-swap") {
        o.waitable_swap = true;
    } else if (argument == L"--present-probe") {
        o.present_probe = true;
    } else if (argument == L"--render-thread") {
        const std::string text = narrow_argument(next());
        // Compares text, not a number, so "01" and "1x" are refused although a lenient reader
        // would take both as 1.
        if (text != "0" && text != "1") {
            play_presentation_test_options_fail("--render-thread needs 0 or 1");
        }
        // Only "0" and "1" get this far, so one comparison is enough to produce the flag.
        o.render_thread = text == "1";
    } else if (argument == L"--worker-threads") {
        o.worker_threads = parse_worker_threads(narrow_argument(next()));
    } else if (argument == L"--tesk-performance") {
        o.tesk_performance = parse_on_off(argument, next());
    } else if (argument == L"--terrain-light-memo") {
        o.terrain_light_memo = parse_on_off(argument, next());
    } else if (argument == L"--deferred-skinning") {
        o.deferred_skinning = parse_on_off(argument, next());
    } else if (argument == L"--merge-draws") {
        o.merge_draws = parse_on_off(argument, next());
    } else if (argument == L"--pacing-probe") {
        // Filled as a local first, so a missing or malformed frame count throws before the stored
        // request changes. "60 600" gives a rate of 60 and 600 frames.
        PacingProbeRequest probe;
        probe.rate = lenient_double(next());
        probe.frames = lenient_uint32(next());
        o.pacing_probe = probe;
    } else if (argument == L"--pacing-probe-work") {
        o.pacing_probe_work = lenient_double(next());
    } else if (argument == L"--pacing-refresh") {
        const double hz = lenient_double(next());
        // Written as a negated range so that NaN is refused too. The lenient reader accepts the
        // text "nan", and a test of the form hz < 10 || hz > 1000 would be false for it and let it
        // through.
        if (!(hz >= 10.0 && hz <= 1000.0)) {
            play_presentation_test_options_fail("--pacing-refresh needs 10..1000 Hz");
        }
        o.pacing_refresh = hz;
    } else {
        return false;
    }
    return true;
}

// Handles the options that force events at chosen frames. Those that insert into a container
// gather a frame each time they are given; those that assign keep only the last value.
bool parse_test_option(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& o) {
    const auto next = [&] { return next_sandbox_argument(cursor); };
    // Three minimize options share the first text and two focus loss options share the second, so
    // a change to the wording shows up for all of them.
    constexpr const char* kMinimize = "--test-minimize needs a frame >= 0 and a count >= 1";
    constexpr const char* kFocusLoss = "--test-focus-loss needs a frame >= 0 and a length >= 1";
    if (argument == L"--test-device-lost") {
        o.test_device_lost.insert(lenient_uint32(next()));
    } else if (argument == L"--test-device-lost-mid") {
        o.test_device_lost_mid.insert(lenient_uint32(next()));
    } else if (argument == L"--test-device-lost-sweep") {
        o.test_device_lost_sweep.insert(lenient_uint32(next()));
    } else if (argument == L"--test-device-lost-loading-sweep") {
        o.test_device_lost_loading_sweep = lenient_int64(next());
    } else if (argument == L"--frontend-test-device-lost") {
        o.frontend_test_device_lost.insert(lenient_int64(next()));
    } else if (argument == L"--frontend-test-device-lost-sweep") {
        o.frontend_test_device_lost_sweep.insert(lenient_int64(next()));
    } else if (argument == L"--test-minimize") {
        // frame_span reads two values by itself, so it gets the cursor and not the result of
        // next(). Calling next() first would make the frame be taken for the count.
        // "--test-minimize 100 5" stores frame 100 and count 5.
        o.test_minimize = frame_span(cursor, kMinimize);
    } else if (argument == L"--frontend-test-minimize") {
        o.frontend_test_minimize = frame_span(cursor, kMinimize);
    } else if (argument == L"--debrief-test-minimize") {
        o.debrief_test_minimize = frame_span(cursor, kMinimize);
    } else if (argument == L"--test-close") {
        o.test_close = lenient_int64(next());
    } else if (argument == L"--frontend-test-close") {
        o.frontend_test_close = lenient_int64(next());
    } else if (argument == L"--debrief-test-close") {
        o.debrief_test_close = lenient_int64(next());
    } else if (argument == L"--debrief-test-decline") {
        o.debrief_test_decline.insert(lenient_uint32(next()));
    } else if (argument == L"--debrief-test-press") {
        // The frame precedes the button name on the command line. Both are read before the lookup,
        // so a missing name is reported before an unknown one.
        const std::uint32_t frame = lenient_uint32(next());
        const std::string name = narrow_argument(next());
        // Zero can stand for "not found" because a match sets exactly one bit. A name matching
        // index 3 gives 1u << 3, which is 8, and even index 0 gives 1.
        std::uint32_t bit = 0;
        // The pad's 16 buttons by their input names, button i being bit i.
        for (std::size_t index = 0; index < 16; ++index)
            if (name == pad_input_name(index)) bit = 1u << index;
        if (bit == 0)
            play_presentation_test_options_fail("--debrief-test-press: unknown button " + name +
                                                " (cross, triangle, up, left...)");
        // Keyed by frame and overwritten on a repeat, so a second press given for the same frame
        // replaces the first; the bits are not combined.
        o.debrief_test_press[frame] = bit;
    } else if (argument == L"--test-focus-loss") {
        o.test_focus_loss = frame_span(cursor, kFocusLoss);
    } else if (argument == L"--frontend-test-focus-loss") {
        o.frontend_test_focus_loss = frame_span(cursor, kFocusLoss);
    } else if (argument == L"--test-alt-enter") {
        o.test_alt_enter.insert(alt_enter_frame(next()));
    } else if (argument == L"--frontend-test-alt-enter") {
        o.frontend_test_alt_enter.insert(alt_enter_frame(next()));
    } else if (argument == L"--test-port-menu") {
        o.test_port_menu.insert(lenient_uint64(next()));
    } else if (argument == L"--frontend-test-port-menu") {
        o.frontend_test_port_menu.insert(lenient_int64(next()));
    } else if (argument == L"--test-window-key") {
        const std::uint64_t frame = lenient_uint64(next());
        const std::string name = narrow_argument(next());
        // The name goes through the same key lookup as --port-settings-test-keys, but here it is a
        // single name and commas are not split.
        const std::optional<std::uint8_t> key = key_from_name(name);
        if (!key) {
            play_presentation_test_options_fail("--test-window-key: unknown key " + name);
        }
        o.test_window_key.emplace(frame, *key);
    } else if (argument == L"--test-overlay-key") {
        o.test_overlay_key.insert(lenient_uint64(next()));
    } else if (argument == L"--frontend-test-overlay-key") {
        o.frontend_test_overlay_key.insert(lenient_int64(next()));
    } else if (argument == L"--port-settings-test-keys") {
        o.port_settings_test_keys = test_keys(next());
    } else if (argument == L"--test-pads") {
        o.test_pads = narrow_argument(next());
    } else if (argument == L"--frontend-test-pads") {
        o.frontend_test_pads = narrow_argument(next());
    } else if (argument == L"--test-pad-devices") {
        o.test_pad_devices = narrow_argument(next());
    } else if (argument == L"--frontend-test-pad-devices") {
        o.frontend_test_pad_devices = narrow_argument(next());
    } else if (argument == L"--test-mouse") {
        const std::string text = narrow_argument(next());
        (void)parse_test_mouse(text);  // refused here, read again at the level setup
        // Stored after the trial parse, so text that makes the parse throw never reaches the
        // options. The parsed form is dropped and only the text is kept.
        o.test_mouse = text;
    } else if (argument == L"--test-audio-device") {
        o.test_audio_device = narrow_argument(next());
    } else if (argument == L"--test-crash") {
        // Like frame_span, crash_test consumes two values itself and therefore gets the cursor.
        o.test_crash = crash_test(cursor);
    } else if (argument == L"--frontend-test-crash") {
        o.frontend_test_crash = crash_test(cursor);
    } else if (argument == L"--crash-dir") {
        // Kept as wide text without narrowing, so folder names outside ASCII survive.
        o.crash_dir = next();
    } else {
        return false;
    }
    return true;
}

// Handles the level end test and the LAN tests. Most frames here use the strict unsigned reader,
// which refuses "12x" and "-1", while the level end values and the timer's seconds use the lenient
// ones. Each request is built in a local and stored only once its checks have passed.
bool parse_lan_harness_option(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& o) {
    const auto next = [&] { return next_sandbox_argument(cursor); };
    if (argument == L"--test-level-end") {
        LevelEndTest test;
        test.kind = lenient_int64(next());
        test.frame = lenient_int64(next());
        // The kind is a number from 0 to 3. Both values are read as signed 64-bit, so a negative
        // one arrives as negative and is caught here rather than wrapping.
        if (test.kind < 0 || test.kind > 3 || test.frame < 0) {
            play_presentation_test_options_fail(
                "--test-level-end needs a kind 0..3 and a frame >= 0");
        }
        o.test_level_end = test;
    } else if (argument == L"--test-lan-effects") {
        o.test_lan_effects = parse_unsigned_argument(next());
    } else if (argument == L"--test-lan-actor-effects") {
        o.test_lan_actor_effects = true;
    } else if (argument == L"--test-lan-personal-timer") {
        PersonalTimerTest test;
        test.frame = parse_unsigned_argument(next());
        test.seconds = lenient_float(next());
        // Two tests are needed: the negated comparison refuses zero, negatives and NaN, and
        // isfinite refuses infinity, which the lenient reader accepts when it is spelled as "inf".
        if (!(test.seconds > 0.0f) || !std::isfinite(test.seconds)) {
            play_presentation_test_options_fail(
                "--test-lan-personal-timer needs a frame and positive seconds");
        }
        o.test_lan_personal_timer = test;
    } else if (argument == L"--test-lan-music") {
        LanMusicTest test;
        test.play_frame = parse_unsigned_argument(next());
        test.stop_frame = parse_unsigned_argument(next());
        test.name = narrow_argument(next());
        // The stop has to come strictly later: 10 and 11 pass, 10 and 10 do not. The frames are
        // unsigned, so comparing them needs no sign check.
        if (test.play_frame >= test.stop_frame || !short_name(test.name)) {
            play_presentation_test_options_fail(
                "--test-lan-music needs a play frame, a later stop frame and a name of 1..15 "
                "bytes");
        }
        o.test_lan_music = test;
    } else if (argument == L"--test-lan-quip") {
        LanQuipTest test;
        test.frame = parse_unsigned_argument(next());
        test.name = narrow_argument(next());
        if (!short_name(test.name)) {
            play_presentation_test_options_fail(
                "--test-lan-quip needs a frame and a name of 1..15 bytes");
        }
        o.test_lan_quip = test;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The || chain stops at the first parser that recognises the argument, so at most one of them
// consumes values. If two parsers knew the same option, the earlier would win. False means that
// none of the three knew it, and the cursor is then where it was, so the caller can try other
// parsers.
bool parse_play_options(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& options) {
    return parse_presentation_option(argument, cursor, options) ||
           parse_test_option(argument, cursor, options) ||
           parse_lan_harness_option(argument, cursor, options);
}

}  // namespace tovik::play
