/*
 * Checks the text reports on a level's hotboxes and ledges, the choice of which report runs, and
 * the failure texts of the collision dump. Hand-made population records go through
 * build_level_hotboxes() to a registry that the hotbox survey prints, while flagged_strip() makes
 * geometry for a SoloCollisionWorld that the ledge survey and the dump read. Most expectations are
 * whole strings, so a changed space or number format in a report shows up here.
 */
#include "level_surveys.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "col5_fixture.h"
#include "error_text.h"
#include "play_options.h"
#include "temp_dir.h"

namespace level_surveys_test {
namespace {

using namespace tovik;
using namespace tovik::play;
using tovik::test::error_of;

// The id packs the two halves that the survey prints with a colon: low 2 gives 0x00030002, shown
// as 3:2. low has to stay below 65536 or it would spill into the high half. The parameter is ten
// times low, so a printed value can be traced back to its box.
PopulationHotbox box(std::uint32_t type, std::uint32_t low, std::vector<PopulationReference> links) {
    PopulationHotbox b;
    b.type = type;
    b.id_high = 3;
    b.id_low = low;
    b.id = 3u << 16 | low;
    b.value_a = low * 10;
    b.bounds_a = {-1, -2, -3};
    b.bounds_b = {1, 2, 3.5f};
    b.links = std::move(links);
    return b;
}

PopulationObject object(std::uint32_t kind, std::uint32_t id) {
    PopulationObject o;
    o.kind = kind;
    o.id = id;
    return o;
}

// Boxes in population order: a plain type 9, a moved type 13 that is
// disabled, a type 1 linked to a kind-5 object (hosted only when the mission
// scripts host the NPCs), a type 2 (never served) and a type 12 linked to the
// type 9 box and to a GOB.
Population box_level() {
    Population p;
    // The ids hold 5 in the high half and 1 or 2 in the low half, so the links {5, 1} and {5, 2}
    // below resolve to these objects.
    p.objects = {object(5, 0x00050001u), object(1, 0x00050002u)};
    PopulationHotbox moved = box(13, 2, {});
    // Elements 9 to 11 hold the translation, printed as (10, 20, 30); the bounds stay as box() set
    // them.
    moved.transform[9] = 10;
    moved.transform[10] = 20;
    moved.transform[11] = 30;
    moved.oriented = true;
    // This pair of all-ones values is what the survey shows as "disabled".
    moved.associations = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
    p.hotboxes = {box(9, 1, {}), moved, box(1, 3, {{5, 1}}), box(2, 4, {{5, 2}}),
                  box(12, 5, {{3, 1}, {5, 2}})};
    return p;
}

TEST(LevelSurveys, HotboxSurveyListsHostedThenUnhostedInPopulationOrder) {
    struct Case {
        bool scripts_host_npcs;
        std::string expected;
    };
    const std::string head = "Hotboxes: 5 records, ";
    const std::string plain = "type 9 id 3:1 world min (-1, -2, -3) max (1, 2, 3.5) links 0 parameter 10\n";
    const std::string moved =
        "type 13 id 3:2 transformed disabled min (-1, -2, -3) max (1, 2, 3.5) translation (10, 20, "
        "30) links 0 parameter 20\n";
    const std::string linked =
        "type 12 id 3:5 world min (-1, -2, -3) max (1, 2, 3.5) links 2 3:1 5:2 parameter 50\n";
    const std::string type2 =
        "unhosted type 2 id 3:4 parameter 40 min (-1, -2, -3) max (1, 2, 3.5) links 5:2\n";
    // The flag moves one record, the type 1 box 3:3. When it is hosted it goes between 3:2 and
    // 3:5, at its place in the population, and not at the end of the hosted list.
    const Case cases[] = {
        {false, head + "3 hosted (types 1/3/6/7 unlinked, 8/12 resolved, 9, 13, 15, 16, 17)\n" +
                    plain + moved + linked +
                    "unhosted type 1 id 3:3 parameter 30 min (-1, -2, -3) max (1, 2, 3.5) links "
                    "5:1\n" +
                    type2},
        {true, head + "4 hosted (types 1/3/6/7 unlinked, 8/12 resolved, 9, 13, 15, 16, 17)\n" +
                   plain + moved +
                   "type 1 id 3:3 world min (-1, -2, -3) max (1, 2, 3.5) links 1 5:1 parameter "
                   "30\n" +
                   linked + type2},
    };
    const Population level = box_level();
    for (const Case& c : cases) {
        const LevelHotboxes hotboxes = build_level_hotboxes(level, {}, c.scripts_host_npcs);
        std::ostringstream out;
        print_hotbox_survey(level, hotboxes.registry, out);
        EXPECT_EQ(out.str(), c.expected) << c.scripts_host_npcs;
        // Each box in the registry needs its population record beside it, so the two lists must be
        // of equal length.
        EXPECT_EQ(hotboxes.hosted_records.size(), hotboxes.registry.boxes.size());
    }
}

// Each record has an id of its own, so an id in a list shows which table it came from. With the
// gate off, the actor, world object and type 3 lists are empty, while registered objects, cameras
// and environments are still filled.
TEST(LevelSurveys, HostIdsFollowTheMissionScriptGate) {
    Population p;
    p.objects = {object(5, 11), object(2, 12), object(1, 13)};
    p.generators.resize(1);
    p.generators[0].id = 21;
    p.sound_objects.resize(1);
    p.sound_objects[0].id = 31;
    p.cameras.resize(1);
    p.cameras[0].id = 41;
    p.environments.resize(1);
    p.environments[0].value_a = 7;
    p.environments[0].value_b = 9;
    const std::vector<std::uint32_t> actors = {0x02000001u};

    const HotboxHostIds off = level_hotbox_host_ids(p, actors, false);
    EXPECT_EQ(off.registered_objects, (std::vector<std::int32_t>{11, 12, 13}));
    EXPECT_TRUE(off.hosted_actors.empty());
    EXPECT_TRUE(off.world_objects.empty());
    EXPECT_TRUE(off.type3_targets.empty());
    EXPECT_EQ(off.cameras, (std::vector<std::int32_t>{41}));
    // An environment's two values are joined into one id: 7 * 65536 + 9 = 458761.
    EXPECT_EQ(off.environments, (std::vector<std::int32_t>{7 * 65536 + 9}));

    const HotboxHostIds on = level_hotbox_host_ids(p, actors, true);
    // The given actors come first, then the generator's id and the sound object's.
    EXPECT_EQ(on.hosted_actors, (std::vector<std::int32_t>{0x02000001, 21, 31}));
    // Of the three objects, kind 5 alone counts as a world object and kind 2 alone as a type 3
    // target; the kind 1 object, id 13, is in neither list.
    EXPECT_EQ(on.world_objects, (std::vector<std::int32_t>{11}));
    EXPECT_EQ(on.type3_targets, (std::vector<std::int32_t>{12}));
}

// Separate upward triangles along x, each at its own place; edge 0 (vertex 0
// to 1) of triangle t carries flag 0x06 for even t and 0x0a for odd t.
std::vector<std::uint8_t> flagged_strip(std::uint32_t count, float x0) {
    // Triangles share no vertices, so count may not go beyond 21845, where the 16-bit indices run
    // out.
    std::vector<std::array<float, 4>> vertices;
    std::vector<tovik::test::Col5TriangleDesc> triangles;
    for (std::uint32_t t = 0; t < count; ++t) {
        // A step of 2 with edges of length 1 leaves gaps and gives each edge its own distance from
        // the start.
        const float x = x0 + 2.0f * static_cast<float>(t);
        const auto first = static_cast<std::uint16_t>(vertices.size());
        vertices.push_back({x, 0, 1, 1});
        vertices.push_back({x + 1, 0, 1, 1});
        vertices.push_back({x, 1, 1, 1});
        triangles.push_back({1.0f, {first, std::uint16_t(first + 1), std::uint16_t(first + 2)}});
    }
    tovik::test::Col5File file =
        tovik::test::write_col5(tovik::test::one_leaf_col5(std::move(vertices), std::move(triangles)));
    for (std::uint32_t t = 0; t < count; ++t) {
        // The flag is patched into the finished bytes: records are 16 bytes long and byte 11
        // belongs to edge 0. Triangle 2 is thus changed at offset 43 of the table.
        file.bytes[file.layout.triangle_table + 16 * t + 11] = t % 2 == 0 ? 0x06 : 0x0a;
    }
    return file.bytes;
}

TEST(LevelSurveys, LedgeSurveyListsTheNearestEightyAndCountsEveryFlag) {
    SoloCollisionWorld world;
    world.add_geometry(flagged_strip(90, 0.0f), "ledges.col", std::nullopt);
    std::ostringstream out;
    out << 1.5f;  // the survey leaves the stream's float format as it found it
    print_ledge_survey(world, {0.5f, 0, 0, 1}, 500.0f, out);
    out << " " << 0.125f;
    const std::string text = out.str();
    // The farthest of the 90 edges is 178 from the start, so the radius of 500 drops none. Even
    // and odd triangles split the flags 45 to 45.
    EXPECT_EQ(text.substr(0, text.find("\nnearest")),
              "1.5Ledge survey: 90 triangles, 90 flagged edges within 500 of start (0.5, 0, "
              "0)\nBy flag byte: 0x6=45 0xa=45");
    std::istringstream lines(text);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    // Three heading lines, the 80 nearest edges, and the text added after the survey. The 10 edges
    // beyond the limit still count in the totals above.
    ASSERT_EQ(all.size(), 3u + 80u + 1u);
    EXPECT_EQ(all[3], "0.00  dz 1.00  0x6  len 1.00  (0.00, 0.00, 1.00) (1.00, 0.00, 1.00)  "
                      "ledges.col tri 0");
    // The distance is horizontal and runs to the edge's middle, with the height apart as dz. Edge
    // 0 has its middle at x 0.5, right over the start, which gives 0.00; edge 1 has it at 2.5,
    // which gives 2.00.
    EXPECT_EQ(all[4], "2.00  dz 1.00  0xa  len 1.00  (2.00, 0.00, 1.00) (3.00, 0.00, 1.00)  "
                      "ledges.col tri 1");
    EXPECT_EQ(all[82], "158.00  dz 1.00  0xa  len 1.00  (158.00, 0.00, 1.00) (159.00, 0.00, "
                       "1.00)  ledges.col tri 79");
    // A fixed two-decimal format left on the stream would cut this to two digits.
    EXPECT_EQ(all.back(), " 0.125");
}

TEST(LevelSurveys, LedgeSurveyKeepsToTheRadius) {
    SoloCollisionWorld world;
    world.add_geometry(flagged_strip(3, 0.0f), "near.col", std::nullopt);
    world.add_geometry(flagged_strip(2, 50.0f), "far.col", std::nullopt);
    std::ostringstream out;
    print_ledge_survey(world, {0, 0, 0, 1}, 10.0f, out);
    // The world holds five triangles, but the two near x 50 are missing from the triangle count as
    // well as from the edge count.
    EXPECT_EQ(out.str().substr(0, out.str().find("\nBy")),
              "Ledge survey: 3 triangles, 3 flagged edges within 10 of start (0, 0, 0)");
}

TEST(LevelSurveys, OnlyTheFirstSurveyAskedForRuns) {
    struct Case {
        bool hotbox;
        float ledge;
        bool dump;
        LevelSurvey expected;
        std::string first_words;
    };
    // Each case takes away the choice that won before it: hotboxes go before ledges, and ledges
    // before the dump. A ledge radius of zero or below counts as not asked for.
    const Case cases[] = {
        {true, 5.0f, true, LevelSurvey::hotboxes, "Hotboxes: "},
        {false, 5.0f, true, LevelSurvey::ledges, "Ledge survey: "},
        {false, 0.0f, true, LevelSurvey::collision, "Collision dump: "},
        {false, -2.0f, true, LevelSurvey::collision, "Collision dump: "},
        {false, -2.0f, false, LevelSurvey::none, ""},
    };
    tovik::test::TempDir dir;
    SoloCollisionWorld world;
    world.add_geometry(flagged_strip(1, 0.0f), "one.col", std::nullopt);
    const Population level = box_level();
    const LevelHotboxes hotboxes = build_level_hotboxes(level, {}, false);
    for (const Case& c : cases) {
        PlayOptions options;
        options.hotbox_survey = c.hotbox;
        options.ledge_survey = c.ledge;
        if (c.dump) options.collision_dump = (dir.path() / "level.dump").wstring();
        std::ostringstream out;
        EXPECT_EQ(run_level_survey(options, level, hotboxes.registry, world, {0, 0, 0, 1}, out),
                  c.expected);
        EXPECT_EQ(out.str().substr(0, c.first_words.size()), c.first_words);
        // Only the dump itself writes the file.
        EXPECT_EQ(std::filesystem::exists(dir.path() / "level.dump"),
                  c.expected == LevelSurvey::collision);
        // The cases share one path, so a file left here would make the next exists() check report
        // an earlier case's dump.
        std::filesystem::remove(dir.path() / "level.dump");
        // An empty prefix matches any output, so the case without a survey needs this check of the
        // whole text.
        if (c.first_words.empty()) {
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST(LevelSurveys, CollisionDumpThatCannotBeWrittenFails) {
    tovik::test::TempDir dir;
    SoloCollisionWorld world;
    world.add_geometry(flagged_strip(1, 0.0f), "one.col", std::nullopt);
    std::ostringstream out;
    // The path given is the folder itself, which cannot be opened as a file for writing.
    EXPECT_EQ(error_of([&] { write_collision_dump(world, dir.path(), out); }),
              "Cannot write --collision-dump");
    // The names go to a second file, the dump's path with ".names" added. A folder of that name
    // lets the dump itself open and makes just the names fail.
    std::filesystem::create_directory(dir.path() / "taken.dump.names");
    EXPECT_EQ(error_of([&] { write_collision_dump(world, dir.path() / "taken.dump", out); }),
              "Cannot write --collision-dump names");
    // Neither failure prints the line with the triangle count, so that line is not seen for a dump
    // that lacks its names.
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace level_surveys_test
