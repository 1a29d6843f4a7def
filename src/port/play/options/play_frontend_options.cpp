/*
 * Stores the options of the front end, the memory card, the following level and the debrief. As in
 * the other option tables, true means the argument and its values were taken, and false means
 * nothing was read. Repeating an option usually replaces its value, but the options that insert a
 * frame collect them, and a second card command is refused. Numbers are converted on the spot, and
 * a few also have a range to meet.
 */
#include <stdexcept>
#include <string_view>

#include "play_argument_rules.h"
#include "play_options.h"

namespace tovik::play {
namespace {

// The three card commands share one slot, so a second one is refused even when it is the same
// command again. The test comes before the assignment, which keeps the first command intact.
void set_card_command(PlayOptions& o, CardCommandKind kind, std::wstring path) {
    if (o.card_command) {
        throw std::runtime_error("Give one of --card-export, --card-import and --card-restore");
    }
    o.card_command = CardCommand{kind, std::move(path)};
}

}  // namespace

bool parse_frontend_option(std::wstring_view argument, ArgumentCursor& cursor, PlayOptions& o) {
    const auto next = [&] { return next_sandbox_argument(cursor); };
    if (argument == L"--frontend") {
        o.frontend = true;
    } else if (argument == L"--frontend-only") {
        o.frontend_only = true;
        // Set as well, so code that tests just frontend also sees it on in this mode.
        o.frontend = true;
    } else if (argument == L"--frontend-hidden") {
        o.frontend_hidden = true;
    } else if (argument == L"--frontend-level") {
        o.frontend_level = narrow_argument(next());
        if (o.frontend_level.empty()) throw std::runtime_error("--frontend-level needs a level name");
        // The level name also becomes the mission, replacing whatever name was there before.
        o.mission = o.frontend_level;
    } else if (argument == L"--frontend-memory") {
        o.frontend_memory = true;
    } else if (argument == L"--frontend-card") {
        // Handed over as wide text without narrow_argument, so the value may hold non-ASCII
        // characters, unlike the level name above.
        o.frontend_card = next();
    } else if (argument == L"--frontend-card-sim") {
        o.frontend_card_sim = narrow_argument(next());
    } else if (argument == L"--memcard") {
        o.memcard = next();
    } else if (argument == L"--frontend-script") {
        o.frontend_script = next();
    } else if (argument == L"--frontend-capture") {
        o.frontend_capture = next();
    } else if (argument == L"--frontend-capture-frame") {
        // Adds to the frames already given: the option used with 10 and then with 20 keeps both.
        o.frontend_capture_frame.insert(lenient_int64(next()));
    } else if (argument == L"--frontend-window-capture") {
        o.frontend_window_capture.insert(lenient_int64(next()));
    } else if (argument == L"--loading-capture-frame") {
        o.loading_capture_frame = lenient_int64(next());
    } else if (argument == L"--frontend-audio-wav") {
        o.frontend_audio_wav = next();
    } else if (argument == L"--frontend-profile") {
        o.frontend_profile = lenient_double(next());
    } else if (argument == L"--next-level-frames") {
        o.next_level_frames = parse_unsigned_argument(next());
    } else if (argument == L"--next-level-capture") {
        o.next_level_capture.insert(parse_unsigned_argument(next()));
    } else if (argument == L"--next-level-script") {
        o.next_level_script = next();
    } else if (argument == L"--next-level-pilot") {
        o.next_level_pilot = next();
    } else if (argument == L"--next-level-record") {
        o.next_level_record = next();
    } else if (argument == L"--next-level-god") {
        o.next_level_god = parse_unsigned_argument(next());
    } else if (argument == L"--debrief-capture") {
        o.debrief_capture.insert(parse_unsigned_argument(next()));
    } else if (argument == L"--debrief-advance") {
        const std::uint32_t frames = parse_unsigned_argument(next());
        // Zero is refused here, so a stored debrief_advance is at least 1.
        if (frames == 0) {
            throw std::runtime_error("--debrief-advance needs a frame count above 0");
        }
        o.debrief_advance = frames;
    } else if (argument == L"--debrief-test-hz") {
        const double hz = lenient_double(next());
        // The negated form also refuses NaN, since comparisons with NaN are false; "hz < 10.0 ||
        // hz > 500.0" would let it through. Both 10 and 500 are accepted.
        if (!(hz >= 10.0 && hz <= 500.0)) {
            throw std::runtime_error("--debrief-test-hz needs 10..500");
        }
        o.debrief_test_hz = hz;
    } else if (argument == L"--card-export") {
        // The path is taken from the cursor before set_card_command looks for an earlier command.
        set_card_command(o, CardCommandKind::kExport, next());
    } else if (argument == L"--card-import") {
        set_card_command(o, CardCommandKind::kImport, next());
    } else if (argument == L"--card-restore") {
        set_card_command(o, CardCommandKind::kRestore, next());
    } else if (argument == L"--card-replace") {
        // Just a flag at this point, because the import command may come later on the line;
        // check_card_replace tests the pair.
        o.card_replace = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace tovik::play
