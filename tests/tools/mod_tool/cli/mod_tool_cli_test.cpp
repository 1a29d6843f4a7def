/*
 * Checks the command line from its words to the exit status: parsing into Options, choosing a
 * command, running it, and printing help or errors. The words go through parse_options, and its
 * result goes with a table of callable slots to dispatch_command; run_mod_tool joins these steps
 * and writes to streams. Two kinds of table stand in for real commands: Recorded notes which slot
 * ran and returns 7, while a default-built table has empty slots that must end in an error. The
 * order of checks matters: the command's name comes before its options, parse errors before help,
 * and missing operands before any slot is called.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "error_text.h"
#include "mod_tool_dispatch.h"
#include "mod_tool_options.h"

namespace tovik::mod_tool {
namespace {

using test::error_of;

// Takes a vector so that a test can pass a braced list. The views point at string literals, which
// outlive the call.
Options parse(std::vector<std::string_view> args) {
    return parse_options(args);
}

// The message of the error thrown, or an empty string when parsing succeeds; table rows with an
// empty error rely on that.
std::string parse_error(std::vector<std::string_view> args) {
    return error_of([&] { parse_options(args); });
}

TEST(ModToolUsage, FifteenLinesAfterALineFeed) {
    const std::string& text = usage_text();
    ASSERT_TRUE(
        text.starts_with("\nusage: tovik_mod_tool export-textures|export-files [--iso <file>]"));
    // The text opens with a line feed and ends without one, so it can be appended straight to a
    // message, and whoever prints it adds the last line feed.
    EXPECT_FALSE(text.ends_with("\n"));
    std::vector<std::string> lines;
    // Dropping the leading line feed keeps getline from counting an empty first line, which would
    // make 16.
    std::istringstream in(text.substr(1));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 15u);
    // Starts at 1 because the first line has "usage: " where the others have seven spaces, the
    // same width, so the program names line up.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with("       tovik_mod_tool ")) << lines[i];
    }
    EXPECT_EQ(lines[14],
              "       tovik_mod_tool pack [--iso <file>] [--out <file.zip>] [--platform pc|tesk] "
              "[--max-size <px>] <mod folder>...");
    // The message alone: the program adds the usage of the command.
    EXPECT_EQ(error_of([] { usage_error("no mod folder"); }), "no mod folder");
}

TEST(ModToolUsage, EachCommandHasTheLineThatNamesIt) {
    EXPECT_EQ(usage_of("members"), "\nusage: tovik_mod_tool members [--iso <file>] <disc path>");
    // One usage line can serve several commands, their names joined by a bar, so conflicts has to
    // be found as the second alternative.
    EXPECT_EQ(usage_of("conflicts"),
              "\nusage: tovik_mod_tool list|conflicts [--mods <folder>] [--settings <file>] "
              "[--strict]");
    EXPECT_EQ(usage_of("export-files"), usage_of("export-textures"));
    // A name found on no line gets the whole text. The loop below uses this: a command missing
    // from the usage would compare equal to usage_text() and fail.
    EXPECT_EQ(usage_of("frobnicate"), usage_text());
    EXPECT_EQ(usage_of(""), usage_text());
    // The order counts, since vectors compare element by element and the unknown-command message
    // lists the names in the same order. There are 18 names for 15 usage lines, so some share a
    // line.
    const std::vector<std::string> expected = {
        "export-textures", "export-files", "export-model", "members", "list",     "conflicts",
        "enable",          "disable",      "volume",       "move",    "declare",  "check-models",
        "export-sounds",   "check-sounds", "decode-audio", "report",  "validate", "pack"};
    EXPECT_EQ(command_names(), expected);
    for (const std::string& name : command_names()) {
        EXPECT_NE(usage_of(name), usage_text()) << name;
        // The search starts at 1 to pass over the leading line feed; finding no other means the
        // answer is a single line.
        EXPECT_EQ(usage_of(name).find('\n', 1), std::string::npos) << name;
    }
}

TEST(ModToolOptions, ValuesFlagsAndOperandsInAnyOrder) {
    // An option takes the next word whatever it looks like: --out takes "--iso", so the second
    // --iso is the option and reads one.iso. In the same way --match takes the first "--strict",
    // and only the last word sets the strict flag.
    const Options o =
        parse({"export-files", "a/B.HOG", "--out",      "--iso",     "--iso",      "one.iso",
               "-x",           "--iso",   "two.iso",    "--by-hash", "",           "--match",
               "--strict",     "-",       "--skeleton", "S",         "--platform", "tesk",
               "--mods",       "m",       "--settings", "s.txt",     "--strict"});
    EXPECT_EQ(o.command, "export-files");
    EXPECT_EQ(o.out, std::filesystem::path("--iso"));    // a value is taken verbatim
    EXPECT_EQ(o.iso, std::filesystem::path("two.iso"));  // the last one holds
    EXPECT_EQ(o.match, "--strict");
    EXPECT_EQ(o.skeleton, "S");
    EXPECT_EQ(o.platform, "tesk");
    EXPECT_EQ(o.mods, std::filesystem::path("m"));
    EXPECT_EQ(o.settings, std::filesystem::path("s.txt"));
    EXPECT_TRUE(o.by_hash);
    EXPECT_TRUE(o.strict);
    // No --max-size was given, so this is the default.
    EXPECT_EQ(o.max_size, 1024);
    // Operands keep their order and spelling. An empty word, a lone dash and the single-dash word
    // -x all count as operands here, not as unknown options.
    EXPECT_EQ(o.paths, (std::vector<std::string>{"a/B.HOG", "-x", "", "-"}));

    // A bare command shows the defaults, which other tests and callers depend on when they leave
    // an option out.
    const Options defaults = parse({"list"});
    EXPECT_EQ(defaults.command, "list");
    EXPECT_FALSE(defaults.help);
    EXPECT_EQ(defaults.mods, std::filesystem::path("mods"));
    EXPECT_EQ(defaults.settings, std::filesystem::path("local/port_settings.txt"));
    EXPECT_TRUE(defaults.iso.empty());
    EXPECT_TRUE(defaults.out.empty());
    EXPECT_FALSE(defaults.by_hash || defaults.strict);
}

// A word a command never reads is refused instead of ignored; commands that
// take operands keep them.
TEST(ModToolOptions, OperandsOnlyWhereTheCommandTakesThem) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view error;
    };
    // An option's value is no operand: in the second row m belongs to --mods, so the error names
    // extra. The last row holds an operand that check-models refuses elsewhere, but --help lets it
    // pass so that the help can be shown.
    const Case cases[] = {
        {{"check-models", "m4"}, "check-models takes no argument like m4"},
        {{"check-sounds", "--mods", "m", "extra"}, "check-sounds takes no argument like extra"},
        {{"list", "x"}, "list takes no argument like x"},
        {{"report", "x"}, "report takes no argument like x"},
        {{"check-models", "--settings", "s.txt", "--match", "ARM"}, ""},
        {{"validate", "m4"}, ""},
        {{"members", "GAMEDATA"}, ""},
        {{"move", "m", "up"}, ""},
        {{"volume", "m", "50"}, ""},
        {{"pack", "--platform", "tesk", "m"}, ""},
        {{"export-model", "--out", "o", "1HEAD"}, ""},
        {{"decode-audio", "--out", "o", "a.wav"}, ""},
        {{"check-models", "m4", "--help"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.args), std::string(c.error)) << c.args[0];
}

TEST(ModToolOptions, MaxSizeReadsLikeStrtoul) {
    struct Case {
        std::string_view value;
        std::int32_t pixels;  // 0: the error
        std::string_view error;
    };
    // Leading blanks and a plus sign are skipped and reading stops at the first character that is
    // no digit, so 64px gives 64. Words without digits, and values from 4294967296 (2 to the 32nd)
    // up, are "no number". 4294967295 still counts as a number and fails only the range 4..4096,
    // as do -5 and -0.
    const Case cases[] = {
        {"64px", 64, ""},
        {"  +4096", 4096, ""},
        {"4", 4, ""},
        {"4097", 0, "--max-size is 4..4096 (YXR's texture side)"},
        {"3", 0, "--max-size is 4..4096 (YXR's texture side)"},
        {"-5", 0, "--max-size is 4..4096 (YXR's texture side)"},
        {"-0", 0, "--max-size is 4..4096 (YXR's texture side)"},
        {"px", 0, "--max-size needs a number of pixels"},
        {"", 0, "--max-size needs a number of pixels"},
        {"-", 0, "--max-size needs a number of pixels"},
        {"4294967296", 0, "--max-size needs a number of pixels"},
        {"99999999999999999999", 0, "--max-size needs a number of pixels"},
        {"4294967295", 0, "--max-size is 4..4096 (YXR's texture side)"},
    };
    // An empty error selects the rows that must parse; the others compare the message and ignore
    // pixels.
    for (const auto& c : cases) {
        if (c.error.empty()) {
            EXPECT_EQ(parse({"pack", "--max-size", c.value}).max_size, c.pixels) << c.value;
        } else {
            EXPECT_EQ(parse_error({"pack", "--max-size", c.value}), std::string(c.error))
                << c.value;
        }
    }
}

TEST(ModToolOptions, UsageErrors) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view message;
    };
    // A bare -- does not end the options, it is an unknown one, and option names are
    // case-sensitive. An option that takes a value must not be the last word.
    const Case cases[] = {
        {{}, "no command"},
        {{"list", "--"}, "unknown option --"},
        {{"list", "--HELP"}, "unknown option --HELP"},
        {{"members", "--iso"}, "--iso needs a value"},
        {{"pack", "--max-size"}, "--max-size needs a value"},
        {{"list", "--match"}, "--match needs a value"},
        {{"list", "--ISO", "x"}, "unknown option --ISO"},
    };
    for (const auto& c : cases) {
        // Labelled by the message, because the first row has no args[0] to print.
        EXPECT_EQ(parse_error(c.args), std::string(c.message)) << c.message;
    }
    EXPECT_TRUE(parse({"list", "--help"}).help);
    EXPECT_TRUE(parse({"members", "X", "-h"}).help);
    // The contrast to the two lines above: here --help is the value of --match, so help stays off.
    EXPECT_FALSE(parse({"list", "--match", "--help"}).help);  // a value is taken verbatim
}

// A mistyped command is named before anything else is checked, with the
// nearest command when one is close.
TEST(ModToolOptions, AnUnknownCommandIsNamedFirst) {
    const std::string all =
        "; the commands are export-textures, export-files, export-model, members, list, "
        "conflicts, enable, disable, volume, move, declare, check-models, export-sounds, "
        "check-sounds, decode-audio, report, validate and pack, and tovik_mod_tool --help shows "
        "their usage";
    struct Case {
        std::vector<std::string_view> args;
        std::string message;
    };
    // In the exprot-files row the unknown option --bogus goes unmentioned, because the command is
    // judged first. The first word is taken as the command even if it looks like an option, as
    // --iso shows. LIST is not accepted as list but is close enough for a hint, while frobnicate
    // is near nothing and gets none.
    const Case cases[] = {
        {{"memebrs", "FOO"}, "unknown command \"memebrs\" (did you mean members?)" + all},
        {{"frobnicate", "X", "--out", "o"}, "unknown command \"frobnicate\"" + all},
        {{"LIST"}, "unknown command \"LIST\" (did you mean list?)" + all},
        {{"exprot-files", "--bogus"},
         "unknown command \"exprot-files\" (did you mean export-files?)" + all},
        {{"--iso", "x.iso"}, "unknown command \"--iso\"" + all},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.args), c.message) << c.args[0];
}

// Every slot filled with a recorder of the command it stands for.
struct Recorded {
    // Names in the order they ran, so a command run twice or a wrong one shows up as well as a
    // missing one.
    std::vector<std::string> runs;
    ModToolCommands commands;
    // The slots capture this object's address, so a Recorded must stay where it was built: the
    // commands of a copy would still write into the runs of the original.
    Recorded() {
        const auto slot = [this](std::string name) {
            // The name is captured by value because the parameter of slot is gone by the time the
            // command runs.
            return [this, name](const Options&) {
                runs.push_back(name);
                // Differs from the 0 and 1 that run_mod_tool returns for help and errors, so a 7
                // proves that the command's own status came through.
                return 7;
            };
        };
        commands.list_mods = slot("list_mods");
        commands.list_conflicts = slot("list_conflicts");
        // This slot takes a second argument and serves two commands, so it cannot use the helper
        // and records the flag as a word.
        commands.set_mod_enabled = [this](const Options&, bool enable) {
            runs.push_back(enable ? "enable" : "disable");
            return 7;
        };
        commands.set_mod_volume = slot("set_mod_volume");
        commands.move_mod = slot("move_mod");
        commands.declare_overrides = slot("declare_overrides");
        commands.mod_report = slot("mod_report");
        commands.list_members = slot("list_members");
        commands.export_files = slot("export_files");
        commands.export_textures = slot("export_textures");
        commands.export_sounds = slot("export_sounds");
        commands.export_model = slot("export_model");
        commands.decode_audio = slot("decode_audio");
        commands.check_models = slot("check_models");
        commands.check_sounds = slot("check_sounds");
        commands.validate_mods = slot("validate_mods");
        commands.pack_mods = slot("pack_mods");
    }
};

TEST(ModToolDispatch, CommandsAndTheChecksBeforeThem) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view runs;   // the command run, or empty
        std::string_view error;  // the usage error's message, or empty
    };
    // The volume and move commands reach their slot without operands, so any check of theirs is
    // left to the command, whereas enable, declare and pack are stopped before theirs. The
    // exports, decode-audio among them, need an operand and --out.
    const Case cases[] = {
        {{"list"}, "list_mods", ""},
        {{"list", "-"}, "", "list takes no argument like -"},
        {{"conflicts"}, "list_conflicts", ""},
        {{"enable", "A"}, "enable", ""},
        {{"disable", "A"}, "disable", ""},
        {{"enable"}, "", "no mod folder"},
        {{"volume"}, "set_mod_volume", ""},
        {{"move"}, "move_mod", ""},
        {{"declare"}, "", "no mod folder"},
        {{"declare", "mods/A"}, "declare_overrides", ""},
        {{"report"}, "mod_report", ""},
        {{"validate"}, "validate_mods", ""},
        {{"pack"}, "", "no mod folder"},
        {{"pack", "A"}, "pack_mods", ""},
        {{"check-models"}, "check_models", ""},
        {{"check-sounds"}, "check_sounds", ""},
        {{"members"}, "", "no disc path"},
        {{"members", "X.HOG"}, "list_members", ""},
        {{"export-files", "X.HOG"}, "", "--out <mod folder> is required"},
        {{"export-files", "X.HOG", "--out", "o"}, "export_files", ""},
        {{"export-textures", "X.HOG", "--out", "o"}, "export_textures", ""},
        {{"export-model", "X.SKL", "--out", "o"}, "export_model", ""},
        {{"export-sounds", "X", "--out", "o"}, "export_sounds", ""},
        {{"decode-audio", "a.wav", "--out", "o"}, "decode_audio", ""},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each row, so that runs holds nothing from an earlier command.
        Recorded r;
        std::string error;
        try {
            // Parsing sits inside the try as well: the error for "list -" comes from
            // parse_options, while "no mod folder" comes later, and both land in the same
            // variable.
            EXPECT_EQ(dispatch_command(parse_options(c.args), r.commands), 7);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, std::string(c.error)) << c.args[0];
        // A refused command must leave runs empty, so the check has to come before the call and
        // not after it.
        EXPECT_EQ(r.runs, c.runs.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{std::string(c.runs)})
            << c.args[0];
    }
}

TEST(ModToolDispatch, CommandsNotBuiltYetNameWhatTheyStillNeed) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view needs;
    };
    // Rows carry an operand and --out where the command demands them; without these the earlier
    // checks would answer and the empty slot would never be reached.
    const Case cases[] = {
        {{"list"}, "the mods folder listing and its conflict report"},
        {{"conflicts"}, "the mods folder listing and its conflict report"},
        {{"check-models"}, "the replacement-model checker"},
        {{"enable", "A"}, "the mod switches and volumes of the settings file"},
        {{"disable", "A"}, "the mod switches and volumes of the settings file"},
        {{"volume"}, "the mod switches and volumes of the settings file"},
        {{"check-sounds"}, "the disc sound catalogue and the sound file checks"},
        {{"report"}, "the mods report"},
        {{"validate"}, "the checks of mods against the disc"},
        {{"move"}, "the load-order moves of mod manifests"},
        {{"pack", "A"}, "the packer of mod folders into ZIP archives"},
        {{"declare", "A"}, "the writer of a manifest's overrides line"},
        {{"members", "X"}, "the disc member listing"},
        {{"export-textures", "X", "--out", "o"}, "the texture exporter and its PNG index"},
        {{"export-files", "X", "--out", "o"}, "the disc file exporter"},
        {{"export-model", "X", "--out", "o"}, "the glTF model writer"},
        {{"export-sounds", "X", "--out", "o"}, "the disc sound catalogue and the WAV writer"},
        {{"decode-audio", "X", "--out", "o"}, "the WAV writer and the mod audio decoding"},
    };
    // Default-built, so each slot is empty and dispatch_command has to notice this instead of
    // calling it.
    const ModToolCommands unbuilt;
    for (const auto& c : cases) {
        // The message uses the word typed, not the slot: enable and disable share one slot and one
        // reason, yet each is named as itself.
        EXPECT_EQ(error_of([&] { dispatch_command(parse_options(c.args), unbuilt); }),
                  "the " + std::string(c.args[0]) + " command still needs " + std::string(c.needs) +
                      ", which is not built into this version of the tool yet")
            << c.args[0];
    }
}

TEST(ModToolRun, ErrorsGoToStandardErrorWithThePrefixAndStatusOne) {
    const ModToolCommands unbuilt;
    std::ostringstream err;
    // A named empty vector, the case of a program started without arguments.
    const std::vector<std::string_view> none;
    EXPECT_EQ(run_mod_tool(none, unbuilt, err), 1);
    // No separator is needed before the usage, since usage_text() brings its own line feed.
    EXPECT_EQ(err.str(), "tovik_mod_tool: no command" + usage_text() + "\n");

    // Clears the text of the run before, as the stream would otherwise add to it.
    err.str("");
    const std::vector<std::string_view> list{"list"};
    EXPECT_EQ(run_mod_tool(list, unbuilt, err), 1);
    // An empty slot is no mistake in the words typed, so no usage text follows.
    EXPECT_EQ(err.str(),
              "tovik_mod_tool: the list command still needs the mods folder listing and its "
              "conflict report, which is not built into this version of the tool yet\n");

    Recorded r;
    err.str("");
    EXPECT_EQ(run_mod_tool(list, r.commands, err), 7);  // the command's status, unchanged
    EXPECT_EQ(err.str(), "");
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void and would not fit a slot that returns int.
    r.commands.list_mods = [](const Options&) -> int {
        throw std::runtime_error("cannot open mods");
    };
    EXPECT_EQ(run_mod_tool(list, r.commands, err), 1);
    EXPECT_EQ(err.str(), "tovik_mod_tool: cannot open mods\n");  // not a usage error: no usage text
}

// Help goes to standard output with status 0; a usage error is followed by
// the usage line of its command only.
TEST(ModToolRun, HelpAndTheUsageOfTheCommandGiven) {
    struct Case {
        std::vector<std::string_view> args;
        int status;
        std::string out;
        std::string err;
    };
    // Help starts its output directly, so the leading line feed that separates usage from an error
    // message is cut off and one is added at the end.
    const std::string all = usage_text().substr(1) + "\n";
    const std::string members = "usage: tovik_mod_tool members [--iso <file>] <disc path>\n";
    // In the row with both -h and a trailing --out the parse error wins, because the words are
    // read to the end before help is considered. Asking help for a command gives the same line as
    // --help after it, and help with a mistyped name gives the unknown-command error.
    const Case cases[] = {
        {{"--help"}, 0, all, ""},
        {{"-h"}, 0, all, ""},
        {{"help"}, 0, all, ""},
        {{"help", "members"}, 0, members, ""},
        {{"members", "--help"}, 0, members, ""},
        {{"members", "X", "-h", "--out"}, 1, "", "tovik_mod_tool: --out needs a value\n" + members},
        {{"members"}, 1, "", "tovik_mod_tool: no disc path\n" + members},
        {{"export-files", "X.HOG"},
         1,
         "",
         "tovik_mod_tool: --out <mod folder> is required" + usage_of("export-files") + "\n"},
        {{"help", "memebrs"}, 1, "", "tovik_mod_tool: " + error_of([] {
                                         // The expected text is taken from parse_options, so this
                                         // row checks that help reports the same error. No usage
                                         // line follows it, since that message already lists the
                                         // commands.
                                         const std::vector<std::string_view> args{"memebrs"};
                                         parse_options(args);
                                     }) + "\n"},
    };
    for (const Case& c : cases) {
        Recorded r;
        std::ostringstream out;
        std::ostringstream err;
        // This overload takes a stream for output too, so each row can check that the other stream
        // stayed empty.
        EXPECT_EQ(run_mod_tool(c.args, r.commands, out, err), c.status) << c.args[0];
        EXPECT_EQ(out.str(), c.out) << c.args[0];
        EXPECT_EQ(err.str(), c.err) << c.args[0];
        // Neither help nor a refused command line may run a command.
        EXPECT_TRUE(r.runs.empty()) << c.args[0];
    }
}

}  // namespace
}  // namespace tovik::mod_tool
