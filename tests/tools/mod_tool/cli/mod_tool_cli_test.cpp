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

Options parse(std::vector<std::string_view> args) {
    return parse_options(args);
}

std::string parse_error(std::vector<std::string_view> args) {
    return error_of([&] { parse_options(args); });
}

TEST(ModToolUsage, FifteenLinesAfterALineFeed) {
    const std::string& text = usage_text();
    ASSERT_TRUE(
        text.starts_with("\nusage: tovik_mod_tool export-textures|export-files [--iso <file>]"));
    EXPECT_FALSE(text.ends_with("\n"));
    std::vector<std::string> lines;
    std::istringstream in(text.substr(1));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 15u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with("       tovik_mod_tool ")) << lines[i];
    }
    EXPECT_EQ(lines[14],
              "       tovik_mod_tool pack [--iso <file>] [--out <file.zip>] [--platform pc|tesk] "
              "[--max-size <px>] <mod folder>...");
    EXPECT_EQ(error_of([] { usage_error("no mod folder"); }), "no mod folder" + text);
}

TEST(ModToolOptions, ValuesFlagsAndOperandsInAnyOrder) {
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
    EXPECT_EQ(o.max_size, 1024);
    EXPECT_EQ(o.paths, (std::vector<std::string>{"a/B.HOG", "-x", "", "-"}));

    const Options defaults = parse({"--help"});  // an option-like first argument is the command
    EXPECT_EQ(defaults.command, "--help");
    EXPECT_EQ(defaults.mods, std::filesystem::path("mods"));
    EXPECT_EQ(defaults.settings, std::filesystem::path("local/port_settings.txt"));
    EXPECT_TRUE(defaults.iso.empty());
    EXPECT_TRUE(defaults.out.empty());
    EXPECT_FALSE(defaults.by_hash || defaults.strict);
}

TEST(ModToolOptions, MaxSizeReadsLikeStrtoul) {
    struct Case {
        std::string_view value;
        std::int32_t pixels;  // 0: the error
        std::string_view error;
    };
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
    for (const auto& c : cases) {
        if (c.error.empty()) {
            EXPECT_EQ(parse({"pack", "--max-size", c.value}).max_size, c.pixels) << c.value;
        } else {
            EXPECT_EQ(parse_error({"pack", "--max-size", c.value}),
                      std::string(c.error) + usage_text())
                << c.value;
        }
    }
}

TEST(ModToolOptions, UsageErrors) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view message;
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"list", "--help"}, "unknown option --help"},
        {{"list", "--"}, "unknown option --"},
        {{"members", "--iso"}, "--iso needs a value"},
        {{"pack", "--max-size"}, "--max-size needs a value"},
        {{"list", "--match"}, "--match needs a value"},
        {{"list", "--ISO", "x"}, "unknown option --ISO"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_error(c.args), std::string(c.message) + usage_text()) << c.message;
    }
}

// Every slot filled with a recorder of the command it stands for.
struct Recorded {
    std::vector<std::string> runs;
    ModToolCommands commands;
    Recorded() {
        const auto slot = [this](std::string name) {
            return [this, name](const Options&) {
                runs.push_back(name);
                return 7;
            };
        };
        commands.list_mods = slot("list_mods");
        commands.list_conflicts = slot("list_conflicts");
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
    const Case cases[] = {
        {{"list", "-"}, "list_mods", ""},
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
        {{"--help"}, "", "no disc path"},
        {{"LIST"}, "", "no disc path"},
        {{"frobnicate", "X"}, "", "--out <mod folder> is required"},
        {{"frobnicate", "X", "--out", "o"}, "", "unknown command frobnicate"},
    };
    for (const auto& c : cases) {
        Recorded r;
        std::string error;
        try {
            EXPECT_EQ(dispatch_command(parse_options(c.args), r.commands), 7);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error.empty() ? "" : std::string(c.error) + usage_text()) << c.args[0];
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
    const ModToolCommands unbuilt;
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { dispatch_command(parse_options(c.args), unbuilt); }),
                  "the " + std::string(c.args[0]) + " command still needs " + std::string(c.needs) +
                      ", which is not built into this version of the tool yet")
            << c.args[0];
    }
}

TEST(ModToolRun, ErrorsGoToStandardErrorWithThePrefixAndStatusOne) {
    const ModToolCommands unbuilt;
    std::ostringstream err;
    const std::vector<std::string_view> none;
    EXPECT_EQ(run_mod_tool(none, unbuilt, err), 1);
    EXPECT_EQ(err.str(), "tovik_mod_tool: no command" + usage_text() + "\n");

    err.str("");
    const std::vector<std::string_view> list{"list"};
    EXPECT_EQ(run_mod_tool(list, unbuilt, err), 1);
    EXPECT_EQ(err.str(),
              "tovik_mod_tool: the list command still needs the mods folder listing and its "
              "conflict report, which is not built into this version of the tool yet\n");

    Recorded r;
    err.str("");
    EXPECT_EQ(run_mod_tool(list, r.commands, err), 7);  // the command's status, unchanged
    EXPECT_EQ(err.str(), "");
    r.commands.list_mods = [](const Options&) -> int {
        throw std::runtime_error("cannot open mods");
    };
    EXPECT_EQ(run_mod_tool(list, r.commands, err), 1);
    EXPECT_EQ(err.str(), "tovik_mod_tool: cannot open mods\n");  // not a usage error: no usage text
}

}  // namespace
}  // namespace tovik::mod_tool
