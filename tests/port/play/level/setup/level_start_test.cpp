/*
 * Checks the steps that prepare a level's start: reading a dt trace, settling the step time,
 * placing the player, building the NPC roster and building the node graph with room for the CPU
 * partner. Inputs are files in a temporary folder or a small population that a test alters before
 * the call. Results are compared with returned values, log text and error text. The builders take
 * the population as it is when called, so a later change to it needs a new build.
 */
#include "level_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "error_text.h"
#include "population_fixture.h"
#include "temp_dir.h"

namespace level_start_test {
namespace {

namespace fs = std::filesystem;
using namespace tovik::play;
using tovik::test::error_of;

// Binary mode keeps \n and \r\n as given on every platform. The stream is a temporary, so the file
// is closed before the path is returned, and writing the same name again replaces the old text.
fs::path write_text(const tovik::test::TempDir& dir, const std::string& name, const std::string& text) {
    const fs::path path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(DtTrace, LinesAreFloatBitsThatMustBePositive) {
    tovik::test::TempDir dir;
    // The words are the bits of 1/60 and 1/30. The space before the second and the carriage return
    // after it must not count as part of the value.
    EXPECT_EQ(read_dt_trace(write_text(dir, "good", "3c888889\n 0x3d088889\r\n")),
              (std::vector<float>{std::bit_cast<float>(0x3c888889u), std::bit_cast<float>(0x3d088889u)}));
    struct Case {
        std::string text, error;
    };
    // ff800000 is minus infinity, 7fc00000 a NaN and bc888889 is 1/60 with its sign bit set. A NaN
    // fails every ordered comparison, so a check for "at or below zero" would let it through. The
    // error repeats the word as written, not the number.
    for (const Case& c : {Case{"0\n", "dt trace values must be positive: 0"},
                          Case{"ff800000\n", "dt trace values must be positive: ff800000"},
                          Case{"7fc00000\n", "dt trace values must be positive: 7fc00000"},
                          Case{"bc888889\n", "dt trace values must be positive: bc888889"},
                          Case{"3c888889 x\n", "Invalid dt trace line: 3c888889 x"},
                          Case{"", "Empty dt trace"}}) {
        EXPECT_EQ(error_of([&] { read_dt_trace(write_text(dir, "case", c.text)); }), c.error) << c.text;
    }
    // Comments and empty lines are no steps; a word that does not convert,
    // or overflows, fails with the library's own text on every platform.
    EXPECT_EQ(read_dt_trace(write_text(dir, "comments", "# 60 Hz\n\n3c888889\n")).size(), 1u);
    EXPECT_EQ(error_of([&] { read_dt_trace(write_text(dir, "case", "zz\n")); }), "invalid stoul argument");
    // This has more hex digits than 64 bits can hold, so it overflows unsigned long where that is
    // 64 bits wide as well as where it is 32.
    EXPECT_EQ(error_of([&] { read_dt_trace(write_text(dir, "case", "1ffffffffffffffffff\n")); }),
              "stoul argument out of range");
    // A file that cannot be opened has its own text, apart from the empty file's above.
    EXPECT_EQ(error_of([&] { read_dt_trace(dir.path() / "absent"); }), "Cannot read dt trace");
}

// Each case runs settle_step_time on fresh options. It returns the step and also writes to the
// options: a measured dt brings max_steps down to 1, while the other successful cases end with 4.
TEST(StepTime, OptionsSettleTheStepInOrder) {
    tovik::test::TempDir dir;
    // The trace starts with 1/30 and goes on with 1/60, so the trace case can tell that the first
    // value becomes the step.
    const std::wstring trace = write_text(dir, "trace", "3d088889\n3c888889\n").wstring();
    struct Case {
        const char* name;
        bool gameplay_60;
        std::optional<float> dt;
        bool with_trace;
        bool measured;
        std::string error;
        float step;
        bool fixed;
        std::int32_t max_steps;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Infinity is above zero, so it is refused only if the check also asks for a finite value.
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"native", false, {}, false, false, "", 0.0333667f, false, 4},
        {"60 Hz", true, {}, false, false, "", 1.0f / 60.0f, false, 4},
        {"--dt", false, 0.02f, false, false, "", 0.02f, true, 4},
        {"trace", false, {}, true, false, "", std::bit_cast<float>(0x3d088889u), true, 4},
        {"measured", true, {}, false, true, "", 1.0f / 60.0f, false, 1},
        {"dt 0", false, 0.0f, false, false, "--dt must be positive", 0, false, 4},
        {"dt negative", false, -1.0f, false, false, "--dt must be positive", 0, false, 4},
        {"dt nan", false, nan, false, false, "--dt must be positive", 0, false, 4},
        {"dt inf", false, inf, false, false, "--dt must be positive", 0, false, 4},
        {"dt and trace", false, 0.02f, true, false, "--dt and --dt-trace exclude each other", 0, false, 4},
        {"measured and trace", false, {}, true, true,
         "--measured-dt and --dt-trace both set the step's dt", 0, false, 4},
    };
    for (const Case& c : cases) {
        PlayOptions options;
        options.dt = c.dt;
        if (c.with_trace) options.dt_trace = trace;
        options.measured_dt = c.measured;
        // Declared outside the lambda so that the result outlives the call that error_of wraps.
        StepTime step;
        EXPECT_EQ(error_of([&] { step = settle_step_time(options, c.gameplay_60); }), c.error) << c.name;
        // A failed case has no step to look at; its remaining columns are fillers.
        if (!c.error.empty()) continue;
        EXPECT_EQ(step.dt, c.step) << c.name;
        EXPECT_EQ(step.fixed_step, c.fixed) << c.name;
        EXPECT_EQ(options.max_steps, c.max_steps) << c.name;
    }
}

TEST(PlayerStart, SpawnZeroGivesTheStartAndTheDiagnosticStartReplacesIt) {
    tovik::Population p = tovik::test::rich_population();
    // Elements 3 and 4 are -1 and 0. With these the yaw formula below is atan2(1, 0), a quarter
    // turn of 90 degrees, which a start that ignored the basis would miss.
    p.npcs[0].basis = {0, 0, 1, -1, 0, 0, 0, 1, 0};
    p.npcs[0].health = 120;
    p.npcs[0].armor = 35;
    // A different health in record 1 shows that the player's comes from record 0.
    p.npcs[1].health = 7;
    const tovik::NpcSpawn spawn = tovik::resolve_npc_spawn(p, 0);
    tovik::SoloActorConfig config = player_start_config(p, "FEMALE.SKEL");
    EXPECT_EQ(config.position, (std::array<float, 4>{spawn.position.x, spawn.position.y, spawn.position.z, 1}));
    EXPECT_EQ(config.spawn_transform.present, 1);
    EXPECT_EQ(config.spawn_transform.rows, tovik::npc_spawn_matrix(spawn));
    EXPECT_FLOAT_EQ(config.yaw_degrees, std::atan2(-spawn.basis[3], spawn.basis[4]) * 180.0f / 3.1415927f);
    // The flag follows the skeleton's name: 1 for FEMALE, 2 for MALE and none for another.
    // "FEMALE.SKEL" contains "MALE.SKEL", so a plain search for the latter would mix the two up.
    EXPECT_EQ(config.health_flag, std::optional<std::uint8_t>(1));
    // Record 0's words, which an animated player needs.
    EXPECT_EQ(config.population_parameters.health, 120);
    EXPECT_EQ(config.population_parameters.armour, 35);
    EXPECT_EQ(config.population_parameters.present, 1);
    // This is the lowest finite float, not zero.
    EXPECT_EQ(config.start_value, -3.4028235e38f);
    EXPECT_EQ(config.step, 1.0f / 60.0f);
    EXPECT_EQ(player_start_config(p, "MALE.SKEL").health_flag, std::optional<std::uint8_t>(2));
    EXPECT_EQ(player_start_config(p, "GUARD.SKEL").health_flag, std::nullopt);

    PlayOptions options;
    std::ostringstream out;
    // Without a start option the call prints nothing.
    apply_diagnostic_start(config, options, out);
    EXPECT_EQ(out.str(), "");
    // The fourth number is the yaw in degrees. It must not end up as the fourth part of the
    // position, which stays 1.
    options.start = std::array<float, 4>{1.5f, -2.0f, 3.25f, 90.0f};
    apply_diagnostic_start(config, options, out);
    EXPECT_EQ(out.str(), "Diagnostic start override: (1.5, -2, 3.25) yaw 90\n");
    // The matrix still describes spawn 0, so it is marked absent once another position and yaw are
    // in force.
    EXPECT_EQ(config.spawn_transform.present, 0);
    EXPECT_EQ(config.position, (std::array<float, 4>{1.5f, -2.0f, 3.25f, 1.0f}));
    EXPECT_EQ(config.yaw_degrees, 90.0f);
}

TEST(LevelRoster, CountsTheAiAndTheSerialCounter) {
    tovik::Population p = tovik::test::rich_population();
    // One node gets the Path bit 0x08, and the copied AI record below starts at another node. That
    // keeps the count on Path nodes, 1, apart from the count of AI, 2.
    p.nodes[1].value_c = 0x08;
    p.npcs.push_back(p.npcs[1]);
    p.npcs.back().start_node = 0;
    PlayOptions options;
    std::ostringstream out;
    LevelRoster roster = build_level_roster(p, options, out);
    EXPECT_EQ(out.str(),
              "NPC roster: 3 records, 2 AI (1 on Path nodes), all AI inactive at load; actor serial "
              "counter 0 (fresh-boot counter assumed)\n");
    // Record 0 is the player's and takes no serial, so three records move the counter from 0 to 2,
    // and below from 7 to 9.
    EXPECT_EQ(roster.serial_after, 2);
    options.npc_serial = 7;
    out.str("");
    roster = build_level_roster(p, options, out);
    EXPECT_EQ(out.str(),
              "NPC roster: 3 records, 2 AI (1 on Path nodes), all AI inactive at load; actor serial "
              "counter 7\n");
    EXPECT_EQ(roster.serial_after, 9);
    // The first AI takes the counter's starting value itself, not the one after it.
    EXPECT_EQ(roster.entries[1].network_number, 7);
}

TEST(LevelNodes, ThePartnerNeedsANavNodeOfTheLevel) {
    tovik::Population p = tovik::test::rich_population();
    p.nodes[0].references_a = {{1, 5}};
    PlayOptions options;
    options.coop_link_overlay = false;
    std::ostringstream out;
    LevelNodeGraph nodes = build_level_node_graph(p, options, true, "TRAINING", out);
    EXPECT_EQ(nodes.own_count, 2);
    // The spare room lets nodes be appended without the vector moving the ones it has, which would
    // break pointers to them.
    EXPECT_GE(nodes.graph.nodes.capacity(), 2u + 4096u);
    EXPECT_EQ(nodes.graph.extra_links.size(), 2u);  // one co-op extra link list per level node
    EXPECT_FALSE(partner_has_nav_nodes(nodes, "TRAINING", true, out));
    EXPECT_EQ(out.str(), "CPU partner (port-only): none in TRAINING: the level has no Nav node to move by\n");
    // Both flags must be true for an index; -1 means there is no node for the partner alone.
    EXPECT_EQ(partner_only_node_index(nodes, false, true), -1);

    // 0x80 is the bit that makes a node a Nav node. The graph is built again because the first one
    // was made before the change.
    p.nodes[1].value_c = 0x80;
    nodes = build_level_node_graph(p, options, true, "TRAINING", out);
    out.str("");
    EXPECT_TRUE(partner_has_nav_nodes(nodes, "TRAINING", true, out));
    // With the partner off the answer is false even though the level has a Nav node, and nothing
    // is logged.
    EXPECT_FALSE(partner_has_nav_nodes(nodes, "TRAINING", false, out));
    EXPECT_EQ(out.str(), "");
    // Index 2 is the first one past the level's own nodes 0 and 1.
    EXPECT_EQ(partner_only_node_index(nodes, true, true), 2);
    EXPECT_EQ(partner_only_node_index(nodes, true, false), -1);

    // A level without an overlay keeps its own nodes and logs nothing.
    options.coop_link_overlay = true;
    EXPECT_EQ(build_level_node_graph(p, options, true, "TRAINING", out).count_after, 2);
    EXPECT_EQ(build_level_node_graph(p, options, false, "TRAINING", out).own_count, 2);
    EXPECT_EQ(out.str(), "");
}

TEST(LevelNodes, TheCoopLinkOverlayIsBuiltForItsLevelsOnly) {
    tovik::Population p = tovik::test::rich_population();
    p.nodes[0].references_a = {{1, 5}};
    PlayOptions options;
    std::ostringstream out;
    // The level's nodes carry none of the IDs the TORONTO2 overlay links to.
    EXPECT_EQ(error_of([&] { build_level_node_graph(p, options, true, "TORONTO2", out); }),
              "Coop overlay: no node 202171");
    // The failed build logs nothing: its line is for an overlay that was built.
    EXPECT_EQ(out.str(), "");
    p.nodes[0].id = 202171;
    p.nodes[1].id = 202170;
    // The copy makes a third node, and its ID is changed next so that the three IDs are distinct.
    p.nodes.push_back(p.nodes[1]);
    p.nodes[2].id = 202169;
    const LevelNodeGraph nodes = build_level_node_graph(p, options, true, "TORONTO2", out);
    EXPECT_EQ(out.str(),
              "Coop partner (port-only): co-op link overlay for TORONTO2: 1 nodes from index 3, 6 "
              "links (partner routes only)\n");
    // The overlay's node follows the level's nodes 0 to 2, so it has index 3 and the count becomes
    // 4.
    EXPECT_EQ(nodes.overlay_first, 3);
    EXPECT_EQ(nodes.count_after, 4);
    EXPECT_EQ(partner_only_node_index(nodes, true, true), 3);
    out.str("");
    options.coop_link_overlay = false;  // --no-coop-link-overlay
    // Three nodes again: the build above added its node to the graph and not to the population.
    EXPECT_EQ(build_level_node_graph(p, options, true, "TORONTO2", out).count_after, 3);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace level_start_test
