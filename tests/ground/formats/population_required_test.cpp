/*
 * Tests which population files load_population refuses, and with which message. Faults that the
 * record structs can hold are set on a Population, written to bytes by the fixture and loaded
 * again. Faults in the counts inside a record are written by hand with PopWriter and put in place
 * of one section of an otherwise minimal file. An empty message stands for a successful load, so
 * the same comparison covers accepted and refused input. The last test checks that an object's
 * path fields survive the round trip.
 */
#include "population.h"
#include "population_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tovik {
namespace {

using test::error_of;
using test::PopWriter;
using test::SectionBytes;

// Takes its own copy, writes it and loads the bytes. The fixture's writer must let bad records
// through, as the expected messages have to come from the load.
std::string load_error_of(Population p) {
    const auto bytes = test::pop_file_of(p);
    return error_of([&] { load_population(bytes); });
}

// One change to the rich population per case, written and loaded again.
TEST(PopulationRequiredSections, RecordChecks) {
    struct Case {
        const char* name;
        std::function<void(Population&)> change;
        std::string message;
    };
    // Each case starts from a new rich population, so changes do not add up. The first case proves
    // that the unchanged base loads; without it, a message could come from the fixture rather than
    // the change. The messages are matched in full, so a case also fails if a different check
    // fires first.
    const Case cases[] = {
        {"unchanged", [](Population&) {}, ""},
        {"duplicate terrain ID",
         [](Population& p) { p.terrain_pieces[1].id = p.terrain_pieces[0].id; },
         "Duplicate terrain ID"},
        {"terrain name without extension", [](Population& p) { p.terrain_pieces[0].name = "abc"; },
         "Unsupported terrain model extension"},
        {"terrain name with another extension",
         [](Population& p) { p.terrain_pieces[0].name = "ground.wxn"; },
         "Unsupported terrain model extension"},
        {"terrain name with a path", [](Population& p) { p.terrain_pieces[0].name = "a/b.wxm"; },
         "Invalid population asset name"},
        {"zone for an unknown terrain ID", [](Population& p) { p.terrain_zones[0].terrain_id = 9; },
         "Invalid terrain adjacency link"},
        {"two zones for one terrain piece",
         [](Population& p) { p.terrain_zones[1].terrain_id = p.terrain_zones[0].terrain_id; },
         "Invalid terrain adjacency link"},
        {"adjacency index past the lists",
         [](Population& p) { p.terrain_zones[1].adjacency_index = 3; },
         "Invalid terrain adjacency link"},
        {"inverted x", [](Population& p) { p.terrain_zones[0].min.x = 2; },
         "Inverted population bounds"},
        {"inverted y", [](Population& p) { p.terrain_zones[0].max.y = -3; },
         "Inverted population bounds"},
        {"inverted z", [](Population& p) { p.terrain_zones[1].min.z = 5.5f; },
         "Inverted population bounds"},
        {"terrain piece without a zone", [](Population& p) { p.terrain_zones.pop_back(); },
         "Terrain bounds do not cover definitions"},
        {"object kind 0", [](Population& p) { p.objects[0].kind = 0; },
         "Unsupported object kind or duplicate object ID"},
        {"object kind 7", [](Population& p) { p.objects[0].kind = 7; },
         "Unsupported object kind or duplicate object ID"},
        {"duplicate object ID", [](Population& p) { p.objects[2].id = p.objects[0].id; },
         "Unsupported object kind or duplicate object ID"},
        {"no_wxm is exact", [](Population& p) { p.objects[0].model = "NO_WXM"; },
         "Unsupported object model extension"},
        {"object model with another extension",
         [](Population& p) { p.objects[1].model = "train.obj"; },
         "Unsupported object model extension"},
        {"label checked before the model extension",
         [](Population& p) {
             // Both fields are bad on purpose: the model has a refused extension and the label
             // holds a control byte. Only one message can come out, so swapping the two checks
             // would fail this case.
             p.objects[1].model = "train.obj";
             p.objects[1].label = "bad\x01";
         },
         "Invalid population asset name"},
        {"NaN in a path rotation",
         [](Population& p) { p.objects[1].path_rotations[1].w = std::nanf(""); },
         "Nonfinite population coordinate"},
        {"duplicate player ID", [](Population& p) { p.players.push_back(p.players[0]); },
         "Duplicate placement ID"},
        {"duplicate node ID", [](Population& p) { p.nodes[1].id = p.nodes[0].id; },
         "Duplicate node ID"},
        {"duplicate NPC ID", [](Population& p) { p.npcs[1].id = p.npcs[0].id; },
         "Duplicate NPC ID"},
        {"NPC start node past the nodes", [](Population& p) { p.npcs[1].start_node = 2; },
         "NPC node index exceeds node table"},
        {"any negative start node is none", [](Population& p) { p.npcs[1].start_node = -7; },
         ""},
        {"NPC model with two dots", [](Population& p) { p.npcs[0].model = "a..skm"; },
         "Invalid population asset name"},
    };
    for (const auto& c : cases) {
        Population p = test::rich_population();
        c.change(p);
        EXPECT_EQ(load_error_of(p), c.message) << c.name;
    }
}

TEST(PopulationRequiredSections, StartNodeZeroWithoutNodesFails) {
    Population p = test::minimal_population();
    PopulationNpc npc;
    npc.id = 1;
    npc.model = "a.skm";
    // With an empty node table even index 0 is out of range, so the check must also run when there
    // are no nodes. A negative value means no start node and loads.
    npc.start_node = 0;
    p.npcs = {npc};
    EXPECT_EQ(load_error_of(p), "NPC node index exceeds node table");
    p.npcs[0].start_node = -1;
    EXPECT_EQ(load_error_of(p), "");
}

// Payloads whose counts the record structs cannot express.
TEST(PopulationRequiredSections, CountsInsideRecords) {
    // The tag picks the section to replace and count is the record count declared for it. The
    // payload is written separately, so the two can disagree with what the bytes hold.
    struct Case {
        const char* name;
        const char* tag;
        std::uint32_t count;
        std::function<void(PopWriter&)> write;
        std::string message;
    };
    // Position and basis: twelve zero coordinates.
    auto placement = [](PopWriter& w) {
        // Three values for the position and nine for the basis. The loader accepts an all-zero
        // basis here, so the cases reach the counts that follow it.
        for (int i = 0; i < 12; ++i) {
            w.f32(0);
        }
    };
    // Adjacency counts are in words and two words make a pair, so 3 cannot be right. A count of 4
    // promises two pairs, but one ID follows.
    const Case cases[] = {
        {"adjacency word count 3", "ACL", 1, [](PopWriter& w) { w.word(3).id(1).id(2); },
         "Invalid adjacency pair count"},
        {"adjacency words past the section", "ACL", 1, [](PopWriter& w) { w.word(4).id(1); },
         "Invalid adjacency pair count"},
        {"path point count past the section", "GOB", 1,
         [&](PopWriter& w) {
             // After the two reference lists come the path fields: a word, a float, a word and the
             // point count. Three points need 84 bytes and 80 follow. The filler is a NaN pattern,
             // so a loader that read points before checking the size would report a nonfinite
             // coordinate instead.
             w.word(2).id(5).name("a.wxm").name("");
             placement(w);
             w.references({}).references({});
             w.word(0).f32(1).word(0).word(3);  // three points promised
             for (int i = 0; i < 20; ++i) {     // 80 bytes: fewer than 3 x 28
                 w.bits(0x7fc00000u);           // never read as points
             }
         },
         "Population motion count exceeds extent"},
        {"kind 1 carries no path", "GOB", 1,
         [&](PopWriter& w) {
             w.word(1).id(5).name("a.wxm").name("");
             placement(w);
             w.references({}).references({}).word(0);  // a stray path word
         },
         "Population section has unconsumed bytes"},
        {"lift reads a third list", "GOB", 1,
         [&](PopWriter& w) {
             // This case and the next write the same bytes apart from the kind. Kind 3 takes the
             // last word as the count of another list and finds no pair behind it; kind 2 stops
             // before that word and leaves it unconsumed.
             w.word(3).id(5).name("a.wxm").name("");
             placement(w);
             w.references({}).references({});
             w.word(0).f32(1).word(0).word(0).word(1);  // one pair promised, none there
         },
         "Population reference count exceeds extent"},
        {"pathed object reads no third list", "GOB", 1,
         [&](PopWriter& w) {
             w.word(2).id(5).name("a.wxm").name("");
             placement(w);
             w.references({}).references({});
             w.word(0).f32(1).word(0).word(0).word(1);
         },
         "Population section has unconsumed bytes"},
        {"node reference list past the section", "NOD", 1,
         [&](PopWriter& w) {
             w.id(1).word(0).word(0);
             placement(w);
             // The count of 2 promises four words and only two follow.
             w.word(0).word(2).word(1).word(2);  // two pairs promised, one there
         },
         "Population reference count exceeds extent"},
    };
    for (const auto& c : cases) {
        auto sections = test::sections_of(test::minimal_population());
        PopWriter w;
        c.write(w);
        // Replaces the section in place, before the file is built. The other sections stay as the
        // minimal population wrote them, so the error comes from this payload.
        test::section_named(sections, c.tag) = {c.tag, c.count, w.bytes};
        const auto bytes = test::pop_file(sections);
        EXPECT_EQ(error_of([&] { load_population(bytes); }), c.message) << c.name;
    }
}

TEST(PopulationRequiredSections, PathedObjectWithoutPointsKeepsItsPathFields) {
    Population p = test::minimal_population();
    PopulationObject o;
    o.kind = 2;
    o.id = 3;
    o.model = "cart.wxm";
    o.path_mode = 4;
    o.path_speed = 1.25f;
    // These are the bits of 1.0f, held as an integer. A loader that converted the delay through a
    // float value would not give the same number back.
    o.path_delay = 0x3f800000u;
    p.objects = {o};
    Population expected = p;
    const auto loaded = load_population(test::pop_file_of(expected));
    ASSERT_EQ(loaded.objects.size(), 1u);
    // Compares the whole record, so the fields left at their defaults must come back unchanged
    // too.
    EXPECT_EQ(loaded.objects[0], o);
}

}  // namespace
}  // namespace tovik
