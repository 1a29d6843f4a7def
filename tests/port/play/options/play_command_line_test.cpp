/*
 * Feeds wide-string argument lists to the command-line parser and its checks, and pins the stored
 * values, the refusal texts and which refusal comes first. The error tables go through checked(),
 * where one options object passes from parsing through three checks, so an early refusal hides any
 * later one. level() supplies the inputs that the last check demands, which leaves the added
 * options as the cause of a refusal. The help and stored-value tests stop after parsing, so they
 * can combine options that the checks would refuse.
 */
#include "play_command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "display_settings.h"
#include "error_text.h"
#include "temp_dir.h"

namespace play_command_line_test {

namespace fs = std::filesystem;
using tovik::play::PlayOptions;
using tovik::test::error_of;

// Builds the argument array that main would receive and owns its text. The pointers refer to the
// buffers of strings, so strings must not change once they are collected, and a copy of an Argv
// would still point into the original. Use it in place.
struct Argv {
    explicit Argv(std::vector<std::wstring> args) : strings(std::move(args)) {
        // The program name has to go in before the pointers are taken. Inserting at the front
        // moves the other strings, and a short string keeps its characters inside the object, so
        // earlier pointers would be left dangling.
        strings.insert(strings.begin(), L"tovik_play");
        for (std::wstring& s : strings) {
            pointers.push_back(s.data());
        }
        // The array ends with a null pointer, as main's does, but count() comes from strings and
        // leaves it out: {L"--frames", L"10"} gives a count of 3 and four pointers.
        pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(strings.size()); }
    std::vector<std::wstring> strings;
    std::vector<wchar_t*> pointers;
};

// The Argv lives only for this call, so the returned options must hold their own copies of any
// text they keep. An empty result means that help was requested and the usage text went to out.
std::optional<PlayOptions> parse(std::vector<std::wstring> args, std::ostream& out) {
    Argv argv(std::move(args));
    return tovik::play::parse_command_line(argv.count(), argv.pointers.data(), out);
}

// For tests that expect options. A help request becomes an exception, so it cannot pass for a
// successful parse, and the usage text collected in the local stream is dropped.
PlayOptions parse(std::vector<std::wstring> args) {
    std::ostringstream out;
    std::optional<PlayOptions> options = parse(std::move(args), out);
    if (!options) {
        throw std::runtime_error("--help");
    }
    return *options;
}

// The whole command line: parsed, then the run-and-exit refusal, the first
// list, then the required inputs and the second list.
PlayOptions checked(std::vector<std::wstring> args) {
    // The same object goes through all the stages because the checks also fill in options that
    // others imply. What comes back is therefore the completed set, not merely what was typed.
    PlayOptions options = parse(std::move(args));
    tovik::play::check_card_replace(options);
    tovik::play::check_options_first(options);
    tovik::play::check_options_second(options);
    return options;
}

// The inputs every level run needs, under local.
std::vector<std::wstring> level(std::vector<std::wstring> more = {}) {
    // Nothing creates these files: the checks accept the names alone. The extra arguments go at
    // the end, which matters for cases such as a lone --frames, where "Missing sandbox argument"
    // appears only because nothing follows it to be taken as its value.
    std::vector<std::wstring> args = {L"--iso",    L"local/disc.iso", L"--graph", L"local/a.graph",
                                      L"--tuning", L"local/a.tuning", L"--part",  L"BODY"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The checks read and test files relative to the working folder: each test
// runs in a fresh one with a local folder of its own.
class CommandLine : public ::testing::Test {
protected:
    // The old folder is saved before the change so that TearDown can return to it. local/existing
    // serves the cases that want a new folder or a real file and must be refused, while
    // local/card.bin is the one memory card file that can be accepted. The stream is a temporary,
    // so the file is closed before the test body runs.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        fs::create_directories("local/existing");
        std::ofstream("local/card.bin") << "card";
    }
    // Members are destroyed after TearDown, so the process has left the temporary folder by the
    // time dir_ goes away. Windows does not delete a folder that is still a process's current
    // directory.
    void TearDown() override { fs::current_path(previous_); }

private:
    tovik::test::TempDir dir_;
    fs::path previous_;
};

// One command line and the complete message it must produce. An empty error means that parsing and
// all the checks accept it.
struct Case {
    std::vector<std::wstring> args;
    std::string error;
};

// Parses each case afresh, so no option carries over from one row to the next. EXPECT_EQ lets the
// remaining rows run after a mismatch, and the joined arguments identify the row that failed.
void expect_errors(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string line;
        for (const std::wstring& a : c.args) {
            line += std::string(a.begin(), a.end()) + " ";  // test data is ASCII
        }
        EXPECT_EQ(error_of([&] { checked(c.args); }), c.error) << line;
    }
}

// Limits are tested from just outside, and some from inside as well: --frame-latency refuses 0 and
// 17 around its range 1..16, a password of 31 characters passes where 32 do not, and --lan-session
// takes 16 digits in mixed case but not 17. Since level() satisfies the later checks, an accepted
// row also shows that the value gets through those.
TEST_F(CommandLine, ParseLoopMessagesOfEveryTable) {
    // Option names are matched whole and with their case, so --Help is unknown. So is --frames=10:
    // a value has to be an argument of its own. An empty argument is not skipped either.
    const std::string help = "Unknown sandbox argument; use --help";
    // The debrief and frontend forms report under the plain option's name, so all three share this
    // text. The focus-loss, alt-enter and crash options do the same. Each half of the rule has its
    // row: "10 0" fails on the count, "-1 5" on the frame.
    const std::string minimize = "--test-minimize needs a frame >= 0 and a count >= 1";
    const std::string crash =
        "--test-crash needs throw|unported|access-violation|terminate and a frame >= 0";
    // Options do not all read numbers alike. --frames and --render-scale refuse trailing letters,
    // while --window-size takes 640 from "640px" and --test-close accepts "12x". --coop-partners
    // answers a number too large to hold with its range text, but "two" with "Invalid number". The
    // "invalid stod argument" and "invalid stoll argument" texts are the standard library's own
    // exception messages passed through, so those rows depend on how the library words them.
    expect_errors({
        // The loop itself and the shared value forms.
        {level({L"--Help"}), help},
        {level({L""}), help},
        {level({L"--frames=10"}), help},
        {level({L"--frames"}), "Missing sandbox argument"},
        {level({L"--frames", L"12x"}), "Invalid number: 12x"},
        {level({L"--window-size", L"640"}), "Missing sandbox argument"},
        {level({L"--mission", L"a/b"}), "Asset names must be printable ASCII basenames"},
        {level({L"--part", L"."}), "Invalid asset name"},
        {level({L"--vsync", L"\u00f6n"}), "Non-ASCII argument"},
        // Display, presentation, pacing and threads.
        {level({L"--window-size", L"63", L"480"}),
         "--window-size needs a client size of 64..16384"},
        {level({L"--window-size", L"640", L"16385"}),
         "--window-size needs a client size of 64..16384"},
        {level({L"--window-size", L"640px", L"480"}), ""},
        {level({L"--aspect", L"21:9"}), "--aspect needs pillarbox, 4:3, stretch or wide"},
        {level({L"--hud-margin", L"21"}), "--hud-margin needs 0..20 (percent)"},
        {level({L"--movie-fill", L"crop"}), "--movie-fill needs bars or zoom"},
        {level({L"--movies", L"zoom"}), "--movies needs fill, bars or stretch"},
        {level({L"--fov", L"69"}), "--fov needs 70..150 (percent)"},
        {level({L"--fov", L"151"}), "--fov needs 70..150 (percent)"},
        {level({L"--render-scale", L"0.2"}), "--render-scale needs a number from 0.25 to 4"},
        {level({L"--render-scale", L"2x"}), "--render-scale needs a number from 0.25 to 4"},
        {level({L"--gameplay-fps", L"120"}), "--gameplay-fps needs native or 60"},
        {level({L"--resolution", L"4k"}), "--resolution needs native or window"},
        {level({L"--renderer", L"gl"}), "--renderer needs d3d11 or vulkan"},
        {level({L"--vsync", L"yes"}), "--vsync needs on or off"},
        {level({L"--frame-pacing", L"On"}), "--frame-pacing needs on or off"},
        {level({L"--frame-cadence", L"1"}), "--frame-cadence needs on or off"},
        {level({L"--swap-effect", L"flip"}),
         "--swap-effect needs flip_discard, flip_sequential or discard"},
        {level({L"--frame-latency", L"0"}), "--frame-latency needs 1..16"},
        {level({L"--frame-latency", L"17"}), "--frame-latency needs 1..16"},
        {level({L"--render-thread", L"on"}), "--render-thread needs 0 or 1"},
        {level({L"--worker-threads", L"65"}),
         "worker threads: expected auto, -1 or 0..64, got \"65\""},
        {level({L"--tesk-performance", L"1"}), "--tesk-performance needs on or off"},
        {level({L"--terrain-light-memo", L"x"}), "--terrain-light-memo needs on or off"},
        {level({L"--deferred-skinning", L"x"}), "--deferred-skinning needs on or off"},
        {level({L"--merge-draws", L"x"}), "--merge-draws needs on or off"},
        {level({L"--pacing-refresh", L"5"}), "--pacing-refresh needs 10..1000 Hz"},
        {level({L"--pacing-probe", L"x", L"10"}), "invalid stod argument"},
        // Window, device and input tests, and the crash reporter.
        {level({L"--test-minimize", L"10", L"0"}), minimize},
        {level({L"--test-minimize", L"-1", L"5"}), minimize},
        {level({L"--debrief-test-minimize", L"10", L"0"}), minimize},
        {level({L"--frontend-test-minimize", L"-3", L"1"}), minimize},
        {level({L"--test-focus-loss", L"4", L"0"}),
         "--test-focus-loss needs a frame >= 0 and a length >= 1"},
        {level({L"--frontend-test-focus-loss", L"-1", L"3"}),
         "--test-focus-loss needs a frame >= 0 and a length >= 1"},
        {level({L"--test-alt-enter", L"-2"}), "--test-alt-enter needs a frame >= 0"},
        {level({L"--frontend-test-alt-enter", L"-2"}), "--test-alt-enter needs a frame >= 0"},
        {level({L"--test-close"}), "Missing sandbox argument"},
        {level({L"--test-close", L"x"}), "invalid stoll argument"},
        {level({L"--test-close", L"12x"}), ""},
        {level({L"--test-window-key", L"5", L"NoSuchKey"}),
         "--test-window-key: unknown key NoSuchKey"},
        {level({L"--debrief-test-press", L"420", L"jump"}),
         "--debrief-test-press: unknown button jump (cross, triangle, up, left...)"},
        {level({L"--debrief-test-press", L"420", L"up"}), ""},
        {level({L"--port-settings-test-keys", L"F1,,F2"}),
         "--port-settings-test-keys: unknown key \"\""},
        {level({L"--test-mouse", L"100:6"}),
         "--test-mouse: bad motion '100:6' (F:dx/dy or F-G:dx/dy)"},
        {level({L"--test-crash", L"segfault", L"10"}), crash},
        {level({L"--test-crash", L"throw", L"-1"}), crash},
        {level({L"--frontend-test-crash", L"boom", L"1"}), crash},
        {level({L"--test-crash", L"invalid-parameter", L"10"}), ""},
        // Co-op partners and the played character.
        {level({L"--coop-partners", L"0"}), "--coop-partners needs 1, 2 or 3"},
        {level({L"--coop-partners", L"4"}), "--coop-partners needs 1, 2 or 3"},
        {level({L"--coop-partners", L"99999999999999999999999"}),
         "--coop-partners needs 1, 2 or 3"},
        {level({L"--coop-partners", L"two"}), "Invalid number: two"},
        {level({L"--coop-roles", L"cover,hold,follow,tasks"}),
         "--coop-roles names at most 3 partners"},
        {level({L"--coop-roles", L"cover,,hold"}),
         "--coop-roles needs tasks, cover, hold or follow per partner, comma-separated"},
        {level({L"--partner-friendly-fire", L"1"}), "--partner-friendly-fire needs on or off"},
        {level({L"--partner-pickups", L"no"}), "--partner-pickups needs on or off"},
        {level({L"--partner-stealth", L"x"}), "--partner-stealth needs on or off"},
        {level({L"--partner-loadout", L"best"}), "--partner-loadout needs auto, copy or record"},
        {level({L"--coop-partner-drop", L"-1"}), "Invalid number: -1"},
        {level({L"--play-as", L"Dorn"}),
         "Port settings: play_as must be one of off, dorn, sefa, tavel, dravin, ilvra, oskeb, "
         "not Dorn"},
        // LAN and online play, and the network harnesses.
        {level({L"--online-game-port", L"70000"}), "--online-game-port wants 0..65535"},
        {level({L"--online-game-port", L"-1"}), "--online-game-port wants 0..65535"},
        {level({L"--online-upnp", L"true"}), "--online-upnp wants 0 or 1"},
        {level({L"--online-relay", L"Auto"}), "--online-relay wants auto, off or force"},
        {level({L"--online-game-password", std::wstring(32, L'p')}),
         "--online-game-password: longer than 31 characters"},
        {level({L"--online-game-password", std::wstring(31, L'p')}), ""},
        {level({L"--online-portmap-test", L"upnp"}),
         "--online-portmap-test wants pcp, natpmp, refuse or silent"},
        {level({L"--lan-address", L"10.0.0"}), "--lan-address wants a dotted IPv4 address"},
        {level({L"--lan-game-port", L"0"}), "--lan-game-port wants 1..65535"},
        {level({L"--lan-game-port", L"65536"}), "--lan-game-port wants 1..65535"},
        {level({L"--lan-game-port", L"48001"}), ""},
        {level({L"--lan-discovery-port", L"-5"}), "--lan-discovery-port wants 1..65535"},
        {level({L"--lan-discovery-port", L"48002"}), ""},
        {level({L"--lan-session", L"0"}), "--lan-session wants 1 to 16 hexadecimal digits, not all zero"},
        {level({L"--lan-session", L"12345678123456789"}),
         "--lan-session wants 1 to 16 hexadecimal digits, not all zero"},
        {level({L"--lan-session", L"5e55x"}), "--lan-session wants 1 to 16 hexadecimal digits, not all zero"},
        {level({L"--lan-session", L"00005E55aBcD0001"}), ""},
        {level({L"--lan-mod-policy", L"some"}),
         "--lan-mod-policy wants gameplay, any, cosmetic, none or equal"},
        {level({L"--lan-mod-policy", L"EQUAL"}), ""},
        {level({L"--lan-loopback-peer", L"3x"}), "Invalid number: 3x"},
        {level({L"--test-level-end", L"4", L"10"}),
         "--test-level-end needs a kind 0..3 and a frame >= 0"},
        {level({L"--test-level-end", L"1", L"-1"}),
         "--test-level-end needs a kind 0..3 and a frame >= 0"},
        {level({L"--test-lan-music", L"100", L"100", L"theme"}),
         "--test-lan-music needs a play frame, a later stop frame and a name of 1..15 bytes"},
        {level({L"--test-lan-music", L"100", L"200", std::wstring(16, L'm')}),
         "--test-lan-music needs a play frame, a later stop frame and a name of 1..15 bytes"},
        {level({L"--test-lan-quip", L"5", std::wstring(16, L'q')}),
         "--test-lan-quip needs a frame and a name of 1..15 bytes"},
        {level({L"--test-lan-personal-timer", L"5", L"0"}),
         "--test-lan-personal-timer needs a frame and positive seconds"},
        {level({L"--test-lan-personal-timer", L"5", L"inf"}),
         "--test-lan-personal-timer needs a frame and positive seconds"},
        {level({L"--test-lan-effects", L"-5"}), "Invalid number: -5"},
    });
}

TEST_F(CommandLine, LanImpairmentRefusalNamesTheOption) {
    // Only the option prefix is pinned here, not the reason after it, so the wording of the reason
    // can change without touching this test. The call stops at parse because the refusal comes
    // from reading the value.
    const std::string error = error_of([] { parse(level({L"--lan-impair", L"loss=2"})); });
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with test. An accepted value would give an empty error, hence npos, and fail here.
    EXPECT_EQ(error.rfind("--lan-impair: ", 0), 0u) << error;
    // The prefix alone is not enough: some reason has to follow it.
    EXPECT_GT(error.size(), std::string("--lan-impair: ").size());
}

// Several rows break more than one rule, and the expected text shows which check speaks first.
// --frontend alone also lacks a graph, a tuning and a part, yet the answer is about --iso. The
// --next-level-capture row gives --script without --frames, which the second list would refuse,
// but the first list's message about --output wins.
TEST_F(CommandLine, FirstListInItsOrder) {
    // Not every option with such a name falls under this refusal. Without --frontend,
    // --frontend-card and --frontend-card-sim are accepted and simply go unchecked: the path
    // "card" passes alone, but is refused as outside local once --frontend is on.
    // --frontend-test-pad-devices and --frontend-level have messages of their own.
    const std::string frontend_only = "The --frontend-* and --memcard options need --frontend";
    // --frontend-only counts here as having no front end to follow: adding it to --frontend brings
    // this same refusal for --next-level-frames. The --frontend-level rows show the same rule with
    // their own text.
    const std::string next_level =
        "--next-level-frames, --next-level-capture, --next-level-script and --next-level-god "
        "need --frontend (the next level follows a level end)";
    const std::string local = "Sandbox data and output must stay under local";
    // The fixture's entries decide the file rows. --memcard refuses local/existing because it is a
    // folder and local/missing.bin because it is absent, both with one text. --frontend-capture
    // refuses the same folder because it already exists, while "out" does not exist and fails on
    // its place instead. An export does not stand in for the import that --card-replace needs.
    expect_errors({
        {level({L"--card-replace"}), "--card-replace needs --card-import"},
        {level({L"--card-replace", L"--card-export", L"local/c.img"}),
         "--card-replace needs --card-import"},
        {level({L"--frontend"}), ""},
        {{L"--frontend"}, "--frontend needs --iso"},
        {level({L"--frontend", L"--frontend-hidden"}), "--frontend-hidden needs --frontend-script"},
        {level({L"--frontend", L"--frontend-card", L"card"}), local},
        {level({L"--frontend-card", L"card"}), ""},
        {level({L"--frontend", L"--memcard", L"local/existing"}), "--memcard names no file"},
        {level({L"--frontend", L"--memcard", L"local/missing.bin"}), "--memcard names no file"},
        {level({L"--frontend", L"--memcard", L"local/card.bin"}), ""},
        {level({L"--frontend", L"--frontend-script", L"script.txt"}), local},
        {level({L"--frontend", L"--frontend-capture", L"local/existing"}),
         "--frontend-capture folder must be new"},
        {level({L"--frontend", L"--frontend-capture", L"out"}), local},
        {level({L"--frontend", L"--frontend-audio-wav", L"a.wav"}), local},
        {level({L"--frontend", L"--frontend-capture-frame", L"4"}),
         "--frontend-capture-frame needs --frontend-capture"},
        {level({L"--frontend", L"--port-settings", L"settings.txt"}), local},
        {level({L"--unlock-all-levels"}), frontend_only},
        {level({L"--frontend-memory"}), frontend_only},
        {level({L"--memcard", L"local/card.bin"}), frontend_only},
        {level({L"--frontend-capture-frame", L"3"}), frontend_only},
        {level({L"--unlock-all", L"--frontend-card-sim", L"off"}), ""},
        {level({L"--next-level-frames", L"100"}), next_level},
        {level({L"--frontend", L"--frontend-only", L"--next-level-frames", L"100"}), next_level},
        {level({L"--frontend", L"--next-level-god", L"5"}), "--next-level-god needs --combat"},
        {level({L"--frontend", L"--next-level-script", L"local/n.txt"}),
         "--next-level-script needs --script"},
        {level({L"--frontend", L"--next-level-pilot", L"local/p.txt"}),
         "--next-level-pilot needs a --next-level-script prefix"},
        {level({L"--frontend", L"--next-level-record", L"local/r.txt"}),
         "--next-level-record needs --next-level-pilot"},
        {level({L"--frontend", L"--next-level-capture", L"5", L"--script", L"local/s.txt"}),
         "--next-level-capture needs --script and --output"},
        {level({L"--script-live-clock"}), "--script-live-clock needs --script"},
        {level({L"--script-live-clock", L"--script", L"local/s", L"--dt-trace", L"local/t"}),
         "--script-live-clock excludes --dt and --dt-trace"},
        {level({L"--script-live-clock", L"--script", L"local/s", L"--dt", L"0.01"}),
         "--script-live-clock excludes --dt and --dt-trace"},
        {level({L"--frontend-test-pad-devices", L"10:+xinput0"}),
         "--frontend-test-pad-devices needs --frontend"},
        {level({L"--frontend", L"--frontend-level", L"FALLLVL"}), ""},
        {level({L"--frontend-level", L"FALLLVL"}),
         "--frontend-level needs --frontend (the front end hands the level off)"},
        {level({L"--frontend", L"--frontend-only", L"--frontend-level", L"FALLLVL"}),
         "--frontend-level needs --frontend (the front end hands the level off)"},
        {level({L"--frontend", L"--frontend-level", L"FALLLVL", L"--frontend-script", L"local/existing"}),
         "--frontend-level and --frontend-script are exclusive"},
    });
}

// To reach a late check, a row has to satisfy the earlier ones. That is why the rows for --pilot
// and --record paths also give --script and --frames 5: without the frames, "--script needs
// --frames" would answer first. The row with --frontend and --iso passes the first list and is
// stopped only here.
TEST_F(CommandLine, SecondListInItsOrder) {
    const std::string need = "Need --iso, --graph, --tuning and at least one --part";
    const std::string local = "Sandbox data and output must stay under local";
    const std::string audio =
        "--audio-wav needs --mission-scripts (the sound layer is built with the script host)";
    // Finds the upper limit on parts. Each round adds one --part and one --morph-part, so 16
    // rounds make 32, which is accepted. Both kinds count towards the same total.
    std::vector<std::wstring> parts32 = {L"--iso",   L"local/d",  L"--graph",
                                         L"local/g", L"--tuning", L"local/t"};
    for (int i = 0; i < 16; ++i) {
        parts32.insert(parts32.end(), {L"--part", L"P", L"--morph-part", L"M"});
    }
    // One more --part makes 33. Too many parts are refused with the same text as none at all.
    std::vector<std::wstring> parts33 = parts32;
    parts33.insert(parts33.end(), {L"--part", L"P"});
    // The combat inputs a loadout or a partner needs.
    const std::vector<std::wstring> combat = {L"--combat", L"--navigation-tuning", L"local/n",
                                              L"--hard-mesh", L"HARD"};
    // The first list is taken by value, so combat stays as it is and each row extends the same
    // base.
    const auto with = [](std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Some rows turn on a link between options. --navigation-tuning n passes alone, because its
    // place is checked only when --activate-all or --mission-scripts uses it. --audio-out needs
    // the mission scripts, but --combat with its inputs is enough, since the checks then switch
    // them on. --mission a.b is a valid asset name for the parser and is refused here, whereas a\b
    // already fails in parsing. The output path local/x/../../out resolves to out, beside local.
    expect_errors({
        {{L"--frames", L"10"}, need},
        {{L"--graph", L"local/g", L"--tuning", L"local/t", L"--part", L"P"}, need},
        {{L"--frontend", L"--iso", L"local/d"}, need},
        {parts32, ""},
        {parts33, need},
        {level({L"--mission", L"a.b"}), "Invalid --mission name"},
        {level({L"--mission", L"a\\b"}), "Asset names must be printable ASCII basenames"},
        {level({L"--capture", L"5", L"--output", L"local/o"}),
         "Captures need --script and --output"},
        {level({L"--combat", L"--activate-all"}), "--combat is not hosted with --activate-all"},
        {level({L"--combat"}), "--combat needs --navigation-tuning (the mission script NPCs)"},
        {level({L"--combat", L"--navigation-tuning", L"local/n"}),
         "--combat needs --hard-mesh (the player's hard mesh for the attach points of 0038e100)"},
        {level({L"--npc-perception"}), "--npc-perception needs --combat"},
        {level({L"--god", L"5"}), "--god needs --combat"},
        {level({L"--loadout", L"default"}),
         "--loadout needs --combat (the player's inventory is in the combat session)"},
        {level(with(combat, {L"--loadout-screen", L"--no-loadout-screen"})),
         "--loadout-screen and --no-loadout-screen are exclusive"},
        {level(with(combat, {L"--loadout-screen", L"--loadout", L"default"})),
         "--loadout-screen and --loadout are exclusive (the screen makes the Accept)"},
        {level(with(combat, {L"--frontend", L"--gui-overlay", L"--loadout", L"default"})), ""},
        {level(with(combat, {L"--loadout-screen"})),
         "--loadout-screen needs --gui-overlay, --combat and --frontend (the GUI runtime, the "
         "player's inventory and the agent record)"},
        {level({L"--goggles-item", L"73"}),
         "--goggles-item needs --combat (the player's inventory is in the combat session)"},
        {level({L"--weapon-models"}),
         "--weapon-models needs --combat or --activate-all (the attach tables are the combat "
         "inventories', the effect table the scripts')"},
        {level({L"--weapon-models", L"--activate-all", L"--navigation-tuning", L"local/n"}), ""},
        {level({L"--hidden"}), "--hidden needs --script"},
        {level({L"--script", L"local/s"}), "--script needs --frames"},
        {{L"--iso", L"d.iso", L"--graph", L"g", L"--tuning", L"local/t", L"--part", L"P"}, local},
        {{L"--iso", L"d.iso", L"--graph", L"local/g", L"--tuning", L"t", L"--part", L"P"}, local},
        {level({L"--female-graph", L"f"}), local},
        {level({L"--activate-all"}),
         "--activate-all needs --navigation-tuning (tools/actor_navigation_data.py .tuning)"},
        {level({L"--activate-all", L"--navigation-tuning", L"n"}), local},
        {level({L"--mission-scripts", L"--navigation-tuning", L"n"}), local},
        {level({L"--navigation-tuning", L"n"}), ""},
        {level({L"--move-to-node", L"1", L"2", L"3"}),
         "--move-to-node needs --mission-scripts and --navigation-tuning"},
        {level({L"--teleport-to-node", L"1", L"2", L"3", L"--mission-scripts"}),
         "--move-to-node needs --mission-scripts and --navigation-tuning"},
        {level({L"--coop-partner", L"--mission-scripts"}),
         "--coop-partner needs --mission-scripts and --navigation-tuning (the partner is an AI "
         "actor)"},
        {level({L"--partner-stealth", L"off"}), "--partner-stealth needs --coop-partner"},
        {level({L"--coop-first-hang-drop"}), "--coop-first-hang-drop needs --coop-partner"},
        {level({L"--no-coop-breadcrumbs"}), "--no-coop-breadcrumbs needs --coop-partner"},
        {level({L"--no-coop-link-overlay"}), "--no-coop-link-overlay needs --coop-partner"},
        {level({L"--coop-partner-drop", L"9"}), "--coop-partner-drop needs --coop-partner"},
        {level({L"--coop-partners", L"2"}), "--coop-partners needs --coop-partner or --frontend"},
        {level({L"--coop-roles", L"cover"}), "--coop-roles needs --coop-partner or --frontend"},
        {level({L"--frontend", L"--coop-partners", L"2", L"--coop-roles", L"cover,hold"}), ""},
        {level(with(combat, {L"--coop-partner", L"--no-coop-partner"})),
         "--no-coop-partner and --coop-partner exclude each other"},
        {level({L"--port-settings", L"p.txt"}), local},
        {level({L"--frame-times", L"f.txt"}), local},
        {level({L"--profile", L"p.csv"}), local},
        {level({L"--script", L"s.txt", L"--frames", L"5"}), local},
        {level({L"--pilot", L"local/p"}), "--pilot needs a --script prefix"},
        {level({L"--script", L"local/s", L"--frames", L"5", L"--pilot", L"p"}), local},
        {level({L"--record", L"local/r"}), "--record needs --pilot"},
        {level({L"--script", L"local/s", L"--frames", L"5", L"--pilot", L"local/p", L"--record",
                L"r"}),
         local},
        {level({L"--collision-dump", L"c"}), local},
        {level({L"--output", L"local/existing"}), "Output folder must be new"},
        {level({L"--output", L"local/x/../../out"}), local},
        {level({L"--output", L"local/new"}), ""},
        {level({L"--audio-wav", L"a.wav"}), local},
        {level({L"--audio-wav", L"local/a.wav"}), audio},
        {level({L"--audio-out"}),
         "--audio-out needs --mission-scripts (the sound layer is built with the script host)"},
        {level(with(combat, {L"--audio-out"})), ""},
        {level({L"--audio-out", L"--mission-scripts", L"--hidden", L"--script", L"local/s",
                L"--frames", L"3"}),
         "--audio-out is real-time output for windowed play; hidden runs stay headless"},
        {level({L"--test-audio-device", L"300:lost"}),
         "--test-audio-device needs --mission-scripts (the sound layer is built with the script "
         "host)"},
        {level({L"--test-audio-device", L"300:lost", L"--mission-scripts"}), ""},
    });
}

// A network level's players all pass its roster screen: --no-loadout-screen
// leaves it on there (one line says so) where the GUI hosts it and no
// --loadout stands in, and the session's own options keep the choice.
TEST_F(CommandLine, ANetworkLevelKeepsItsRosterScreenWithoutTheLoadoutScreen) {
    // With --combat, --frontend and --gui-overlay together the checks switch the loadout screen on
    // by themselves. The row without extra options therefore starts with the screen already on.
    const std::vector<std::wstring> combat = {L"--combat", L"--navigation-tuning", L"local/n", L"--hard-mesh",
                                              L"HARD", L"--frontend", L"--gui-overlay"};
    struct Row {
        std::vector<std::wstring> extra;
        bool screen;
        bool noted;
    };
    // In the first row the session has the screen off, so the network options turn it on and say
    // so. In the second it is on already and there is nothing to report. In the third --loadout
    // supplies the equipment, so the screen stays off without a note.
    for (const Row& c : {Row{{L"--no-loadout-screen"}, true, true}, Row{{}, true, false},
                         Row{{L"--no-loadout-screen", L"--loadout", L"default"}, false, false}}) {
        std::vector<std::wstring> args = combat;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(std::to_string(args.size()));
        const PlayOptions session = checked(level(args));
        // Starts empty, so any text found afterwards was written by network_level_options. That is
        // how a row tells a silent result from a reported one.
        std::string note;
        const PlayOptions network = tovik::play::network_level_options(session, note);
        EXPECT_EQ(network.loadout_screen, c.screen);
        // The screen's figures need the weapon models, as on the screen the
        // checks switch on.
        EXPECT_TRUE(network.weapon_models);
        // The two flags exclude each other on the command line, and the derived options must keep
        // to that. In the first row, turning the screen on therefore means clearing
        // no_loadout_screen as well.
        EXPECT_EQ(network.no_loadout_screen && network.loadout_screen, false);
        EXPECT_EQ(!note.empty(), c.noted);
        if (c.noted) {
            // The override belongs to the returned copy alone. The session must still say that the
            // screen was declined, or the choice would be lost for whatever is started from it
            // next.
            EXPECT_FALSE(session.loadout_screen);
            EXPECT_TRUE(session.no_loadout_screen);
            // Pins one word of the note and leaves the rest of its wording free.
            EXPECT_NE(note.find("eqsetup"), std::string::npos);
        }
    }
}

// Compares command lines that differ in a few options, to show which values the checks add or hold
// back. The results come from checked(), since parsing alone would not show what the checks fill
// in.
TEST_F(CommandLine, ChecksSwitchOnWhatOtherOptionsImply) {
    const std::vector<std::wstring> combat = {L"--combat", L"--navigation-tuning", L"local/n",
                                              L"--hard-mesh", L"HARD"};
    std::vector<std::wstring> screen = combat;
    // These two options complete what the loadout screen needs. None of the four values tested
    // next is named on the command line: the checks derive them, including the default settings
    // path.
    screen.insert(screen.end(), {L"--frontend", L"--gui-overlay"});
    const PlayOptions on = checked(level(screen));
    EXPECT_TRUE(on.loadout_screen);
    EXPECT_TRUE(on.weapon_models);
    EXPECT_TRUE(on.mission_scripts);
    EXPECT_EQ(on.port_settings, L"local/port_settings.txt");

    // Extends the same list after the first result was taken, so --loadout is the only difference.
    // It keeps the screen from being switched on, but the weapon models stay on because they do
    // not depend on the screen alone.
    screen.insert(screen.end(), {L"--loadout", L"default"});
    const PlayOptions loadout = checked(level(screen));
    EXPECT_FALSE(loadout.loadout_screen);
    EXPECT_TRUE(loadout.weapon_models);

    // A scripted front end keeps its session without a settings file.
    const PlayOptions scripted =
        checked(level({L"--frontend", L"--frontend-script", L"local/fe.txt"}));
    EXPECT_TRUE(scripted.port_settings.empty());
    // Without --frontend there is no default settings path either. In this test the path was
    // filled in for a front end that ran without a script.
    EXPECT_TRUE(checked(level()).port_settings.empty());
}

// Arguments are read from left to right and help ends the reading. What comes before it must be
// valid, so "--frames x --help" reports the number, while the unknown option and the bad --frames
// after --help in the third row are never looked at.
TEST(CommandLineHelp, HelpAloneWritesOnlyTheUsageText) {
    struct HelpCase {
        std::vector<std::wstring> args;
        std::string error;  // "" when the usage text is written
    };
    const HelpCase cases[] = {
        {{L"--help"}, ""},
        {{L"--help-all"}, ""},
        {{L"--frames", L"10", L"--help", L"--no-such-option", L"--frames", L"x"}, ""},
        {{L"--no-such-option", L"--help"}, "Unknown sandbox argument; use --help"},
        {{L"--frames", L"x", L"--help"}, "Invalid number: x"},
    };
    for (const HelpCase& c : cases) {
        std::ostringstream out;
        // Stays empty in both outcomes: help returns no options, and a refusal leaves before the
        // assignment. Only the help rows test it, together with an empty error, which tells the
        // two apart.
        std::optional<PlayOptions> options;
        EXPECT_EQ(error_of([&] { options = parse(c.args, out); }), c.error);
        if (c.error.empty()) {
            EXPECT_FALSE(options);
            // Compares the whole output, so nothing may be printed around the usage text.
            // --help-all has to write the same text as --help.
            EXPECT_EQ(out.str(), tovik::play::play_usage_text());
        } else {
            // A refusal reaches the caller through the exception alone. Nothing may have been
            // written to the stream by then, not even part of the usage text.
            EXPECT_EQ(out.str(), "");
        }
    }
}

// Checks the opening, the last line, the line lengths and a few landmarks instead of the full
// text, so ordinary edits to the usage text do not break it.
TEST(CommandLineHelp, UsageTextKeepsItsShape) {
    const std::string usage(tovik::play::play_usage_text());
    EXPECT_EQ(usage.rfind("tovik_play --iso <owned US ISO> --graph <local manifest> --tuning "
                          "<local tuning> --part <SKM> [--part ...] [--tex <MANTEX TDX for the "
                          "preceding part>]",
                          0),
              0u);
    EXPECT_NE(usage.find("[--loadout default|<spec> | --loadout-screen | --no-loadout-screen]"),
              std::string::npos);
    // Esc has one meaning wherever the text names it: it pauses.
    for (std::size_t at = usage.find("Esc "); at != std::string::npos;
         at = usage.find("Esc ", at + 1)) {
        // "Esc pauses" is exactly ten characters, so any other word after "Esc " fails. The search
        // resumes one character further on, which keeps it from finding the same place again, and
        // the longer excerpt shows the context of a failure.
        EXPECT_EQ(usage.substr(at, 10), "Esc pauses") << usage.substr(at, 40);
    }
    const std::string tail = "Diagnostic sandbox, not the game.\n";
    // This has to stop the test rather than just record a failure. The sizes are unsigned, so with
    // a shorter text the subtraction below would wrap to a huge position and substr would throw.
    ASSERT_GE(usage.size(), tail.size());
    EXPECT_EQ(usage.substr(usage.size() - tail.size()), tail);
    std::istringstream lines(usage);
    std::string line;
    std::getline(lines, line);  // the synopsis, one long line
    std::vector<std::string> openings;
    while (std::getline(lines, line)) {
        // The limit counts bytes without the line break, which getline removes. The synopsis was
        // read before the loop and is exempt.
        EXPECT_LE(line.size(), 110u) << line;
        openings.push_back(line);
    }
    for (const char* start :
         {"--start replaces the loader pose of the local player (diagnostic placement, not a game "
          "feature).",
          "Frame pacing (port-only): ",
          "Display options (port-only, checkpoint 132win10; port settings keys in brackets): ",
          "Memory card (port-only, 132win13; no disc image needed, runs and exits): ",
          "Keys: WASD/arrows stick (Shift = 60% deflection), E/Q strafe pressure slots 10/11, TFGH "
          "camera look (right stick),"}) {
        // Paragraphs wrap at blanks, so they are read back as one line.
        std::string joined = usage;
        // Turning each break into a blank lets a phrase match wherever it wraps: "(right" at the
        // end of one line and "stick)," at the start of the next are found as "(right stick),".
        // The work is done on a copy because usage is searched again below.
        std::replace(joined.begin(), joined.end(), '\n', ' ');
        EXPECT_NE(joined.find(start), std::string::npos) << start;
    }
    // Options the usage text leaves out; an option spelled inside a longer
    // one does not count.
    for (const char* hidden : {"--coop-partners",
                               "--coop-roles",
                               "--debrief-test-hz",
                               "--debug-ni-play",
                               "--freed-ai-resend-skip",
                               "--hotbox-list",
                               "--lan-address",
                               "--lan-clock-offset",
                               "--lan-impair",
                               "--lan-loopback",
                               "--lan-loopback-peer",
                               "--lan-play",
                               "--next-level-pilot",
                               "--next-level-record",
                               "--no-coronas",
                               "--node-dump",
                               "--object-dump",
                               "--online-game-password",
                               "--online-game-port",
                               "--online-portmap-test",
                               "--online-relay",
                               "--online-server",
                               "--online-upnp",
                               "--particle-tail",
                               "--reset-npc",
                               "--teleport-to-node",
                               "--test-lan-actor-effects",
                               "--test-lan-music",
                               "--test-lan-personal-timer",
                               "--test-lan-quip",
                               "--test-overlay-key",
                               "--tesk-performance",
                               "--help"}) {
        // The option must stand between characters that cannot belong to an option name, or at an
        // end of the text. So --help is not found inside --help-all, nor --lan-loopback inside
        // --lan-loopback-peer. The names hold only letters, digits and hyphens, none of which is
        // special here, so they go into the pattern unescaped.
        const std::regex spelled(std::string("(^|[^a-z0-9-])") + hidden + "($|[^a-z0-9-])");
        EXPECT_FALSE(std::regex_search(usage, spelled)) << hidden;
    }
}

TEST(CommandLineValues, TablesStoreTheirValues) {
    // An empty argument list yields the defaults, since parsing itself requires no option. The
    // missing inputs would be refused only by the checks, which this test does not run.
    const PlayOptions d = parse({});
    // -1 marks a frame that was never given.
    EXPECT_EQ(d.test_close, -1);
    EXPECT_EQ(d.test_device_lost_loading_sweep, -1);
    // 0 lies outside the 1..16 that --frame-latency accepts, so it can only mean that the option
    // was absent.
    EXPECT_EQ(d.frame_latency, 0u);
    EXPECT_TRUE(d.coop_breadcrumbs);
    EXPECT_TRUE(d.coop_link_overlay);
    EXPECT_FALSE(d.vsync);
    // Tests false until a request is given. The same field is compared with a full request of
    // 144.0 and 600 further down.
    EXPECT_FALSE(d.pacing_probe);

    // Repeated options are part of the test, because they do not all treat a second value alike:
    // some collect the values and others replace the earlier one. The list also holds combinations
    // that the checks would refuse, such as --coop-partners without --coop-partner or --frontend.
    const PlayOptions o = parse({L"--window-size",
                                 L"640px",
                                 L"480",
                                 L"--aspect",
                                 L"16:9",
                                 L"--renderer",
                                 L"vk",
                                 L"--vsync",
                                 L"off",
                                 L"--swap-effect",
                                 L"discard",
                                 L"--worker-threads",
                                 L"auto",
                                 L"--pacing-probe",
                                 L"144",
                                 L"600",
                                 L"--test-close",
                                 L"12x",
                                 L"--test-device-lost",
                                 L"7",
                                 L"--test-device-lost",
                                 L"3",
                                 L"--test-window-key",
                                 L"5",
                                 L"F1",
                                 L"--test-window-key",
                                 L"5",
                                 L"F2",
                                 L"--debrief-test-press",
                                 L"420",
                                 L"up",
                                 L"--debrief-test-press",
                                 L"499",
                                 L"cross",
                                 L"--test-crash",
                                 L"invalid-parameter",
                                 L"10",
                                 L"--coop-roles",
                                 L"cover,hold",
                                 L"--coop-partners",
                                 L"3",
                                 L"--no-coop-breadcrumbs",
                                 L"--lan-mod-policy",
                                 L"EQUAL",
                                 L"--online-upnp",
                                 L"1",
                                 L"--online-portmap-test",
                                 L"natpmp",
                                 L"--test-lan-music",
                                 L"10",
                                 L"20",
                                 L"theme",
                                 L"--play-as",
                                 L"dorn",
                                 L"--iso",
                                 L"a.iso",
                                 L"--iso",
                                 L"b.iso"});
    // The reader stops at the first character that is not a digit, so "640px" is stored as 640.
    EXPECT_EQ(o.window_size, (std::array<std::int32_t, 2>{640, 480}));
    // "16:9" is accepted as another spelling of the wide aspect, though the refusal text for
    // --aspect does not list it.
    EXPECT_EQ(o.aspect, tovik::kAspectWide);
    EXPECT_EQ(o.renderer, std::uint8_t{1});
    EXPECT_EQ(o.vsync, false);
    // discard is stored as 2, its place counted from 0 in the order the refusal text gives:
    // flip_discard, flip_sequential, discard.
    EXPECT_EQ(o.swap_effect, 2);
    // auto and -1 are two spellings of one setting, and -1 is the stored form. 0 remains a real
    // thread count, so it cannot stand for auto.
    EXPECT_EQ(o.worker_threads, -1);
    EXPECT_EQ(o.pacing_probe, (tovik::play::PacingProbeRequest{144.0, 600}));
    EXPECT_EQ(o.test_close, 12);
    // The frames are kept as a set: 7 was given before 3, but they come back in order, and a frame
    // given twice would be held once.
    EXPECT_EQ(o.test_device_lost, (std::set<std::uint32_t>{3, 7}));
    // Unlike the presses below, one frame can hold several keys here. F1 and F2 were both given
    // for frame 5, and neither replaces the other.
    EXPECT_EQ(o.test_window_key.count(5), 2u);
    // Keyed by frame, with the button name already turned into its pad value: up at 420 is stored
    // as 0x1000 and cross at 499 as 0x0040.
    EXPECT_EQ(o.debrief_test_press,
              (std::map<std::uint32_t, std::uint32_t>{{420, 0x1000}, {499, 0x0040}}));
    EXPECT_EQ(o.test_crash, (tovik::play::CrashTest{"invalid-parameter", 10}));
    // The roles keep the order of the list. Two roles beside three partners are no error for the
    // parser: the list may be shorter than the number of partners, but not longer than three.
    EXPECT_EQ(o.coop_roles, (std::vector<std::string>{"cover", "hold"}));
    EXPECT_EQ(o.coop_partners, 3u);
    EXPECT_FALSE(o.coop_breadcrumbs);
    // The policy is matched without regard to case and stored in lower case, so code that reads it
    // can compare exactly. --play-as differs: it takes "dorn" but refuses "Dorn".
    EXPECT_EQ(o.lan_mod_policy, "equal");
    EXPECT_EQ(o.online_upnp, true);
    EXPECT_EQ(o.online_portmap_test, "natpmp");
    EXPECT_EQ(o.test_lan_music, (tovik::play::LanMusicTest{10, 20, "theme"}));
    EXPECT_EQ(o.play_as, "dorn");
    // For an option that holds one value the last one wins: a.iso was given first and is replaced.
    EXPECT_EQ(o.iso, L"b.iso");
}

}  // namespace play_command_line_test
