/*
 * Builds POP files in memory, passes them to load_population, and compares either the loaded
 * Population or the text of the error. Round-trip tests start from a fixture Population:
 * pop_file_of turns it into bytes and also writes the expected section table and health offsets
 * into it, so that call has to come before the comparison. Malformed files start from a list of
 * sections, which a test alters and pop_file then joins without checking the counts. The last two
 * tests also call the section lookup and payload accessor directly on section tables made by hand.
 */
#include "population.h"
#include "population_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tovik {
namespace {

using test::error_of;
using test::PopWriter;
using test::SectionBytes;

// pop_file_of writes into its argument, so the population needs a named variable even though it is
// dropped here.
std::vector<std::uint8_t> minimal_file() {
    Population p = test::minimal_population();
    return test::pop_file_of(p);
}

// An empty result means the load succeeded, so a file that is wrongly accepted shows up as a
// mismatch with the expected message.
std::string load_error(const std::vector<std::uint8_t>& bytes) {
    return error_of([&] { load_population(bytes); });
}

TEST(PopulationContainer, MinimalFileLoadsEmpty) {
    Population expected = test::minimal_population();
    // This call also fills expected.sections, without which the equality check below would compare
    // against an empty table.
    const auto bytes = test::pop_file_of(expected);
    // The size is the version word plus seven sections with no payload, each a 4-byte tag and a
    // 4-byte count: 60 bytes.
    ASSERT_EQ(bytes.size(), 4u + 7 * 8);
    const Population loaded = load_population(bytes);
    EXPECT_EQ(loaded, expected);
    EXPECT_TRUE(loaded.npcs.empty());
    // No NIS section is written for an empty list, so -1 is the value that stands for "no list".
    EXPECT_EQ(loaded.nis_list.first_word, -1);
    ASSERT_EQ(loaded.sections.size(), 7u);
    // No tag follows the last section, so the end of the file has to close it.
    EXPECT_EQ(loaded.sections.back().end, bytes.size());
}

TEST(PopulationContainer, RichFileReadsBackEveryRecord) {
    Population expected = test::rich_population();
    // The counts do not fit the payloads on purpose: SKY claims 2 records with no bytes and GRP
    // claims 0 with 8 bytes. The loader has to list these sections without judging their contents.
    const std::vector<SectionBytes> others = {
        {"WPN", 1, {1, 2, 3, 4}}, {"SKY", 2, {}}, {"GRP", 0, {9, 9, 9, 9, 9, 9, 9, 9}}};
    const auto bytes = test::pop_file_of(expected, others);
    const Population loaded = load_population(bytes);

    // Member by member first, so a failure names the section.
    EXPECT_EQ(loaded.terrain_pieces, expected.terrain_pieces);
    EXPECT_EQ(loaded.adjacency_lists, expected.adjacency_lists);
    EXPECT_EQ(loaded.terrain_zones, expected.terrain_zones);
    EXPECT_EQ(loaded.objects, expected.objects);
    EXPECT_EQ(loaded.players, expected.players);
    EXPECT_EQ(loaded.nodes, expected.nodes);
    EXPECT_EQ(loaded.npcs, expected.npcs);
    EXPECT_EQ(loaded.sound_objects, expected.sound_objects);
    EXPECT_EQ(loaded.fire_zones, expected.fire_zones);
    EXPECT_EQ(loaded.cameras, expected.cameras);
    EXPECT_EQ(loaded.event_lights, expected.event_lights);
    EXPECT_EQ(loaded.event_objects, expected.event_objects);
    EXPECT_EQ(loaded.bug_entries, expected.bug_entries);
    EXPECT_EQ(loaded.nis_list, expected.nis_list);
    EXPECT_EQ(loaded.hotboxes, expected.hotboxes);
    EXPECT_EQ(loaded.point_lights, expected.point_lights);
    EXPECT_EQ(loaded.directional_lights, expected.directional_lights);
    EXPECT_EQ(loaded.environments, expected.environments);
    EXPECT_EQ(loaded.generators, expected.generators);
    EXPECT_EQ(loaded.crates, expected.crates);
    EXPECT_EQ(loaded.sections, expected.sections);
    // The whole-object comparison covers members that the list above does not name.
    EXPECT_EQ(loaded, expected);

    // The subnormal coordinate is kept bit for bit.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(loaded.objects[0].position.z),
              std::bit_cast<std::uint32_t>(1e-40f));

    // The sections left to other readers stay unconsumed and can be found.
    for (const char* tag : {"WPN", "SKY", "GRP"}) {
        const auto& s = *std::find_if(loaded.sections.begin(), loaded.sections.end(),
                                      [&](const PopulationSection& e) { return e.tag == tag; });
        EXPECT_FALSE(s.consumed) << tag;
    }
    // The three extra sections were appended after the fixture's own, so WPN is third from the
    // end.
    const auto& wpn = loaded.sections[loaded.sections.size() - 3];
    ASSERT_EQ(wpn.tag, "WPN");
    // The payload starts after the 8-byte header, so just the four bytes given above should come
    // back.
    const auto payload = population_section_payload(bytes, wpn);
    EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // The health word sits right after the first NPC's padded label.
    const auto health_at = loaded.npcs[0].health_offset;
    std::uint32_t health = 0;
    std::memcpy(&health, bytes.data() + health_at, 4);
    EXPECT_EQ(health, 100u);
    // The ID takes two words and both names are padded, so the health word stays on a 4-byte
    // boundary.
    EXPECT_EQ(health_at % 4, 0u);
}

TEST(PopulationContainer, RejectsAnythingButAlignedVersion70) {
    auto good = minimal_file();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Overwrites the first word of a good file, leaving the size and all sections intact, so the
    // version is the sole difference.
    auto with_version = [&](std::uint32_t v) {
        auto b = good;
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    // One extra byte makes 61, which is not a multiple of 4, while the version word stays correct.
    auto unaligned = good;
    unaligned.push_back(0);
    // The five cases share one message. The 11-byte file still has its full version word, so its
    // length is what gets it refused.
    const Case cases[] = {
        {"11 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 11)},
        {"empty", {}},
        {"size not a multiple of 4", unaligned},
        {"version 69", with_version(69)},
        {"version 71", with_version(71)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_error(c.bytes), "Only aligned POP version 70 is supported") << c.name;
    }
}

// Files built from the minimal population's sections with one change each.
TEST(PopulationContainer, MalformedFilesGiveTheirErrors) {
    using Sections = std::vector<SectionBytes>;
    // Builds a new list on every call, so a case can change its copy without affecting the others.
    auto base = [] { return test::sections_of(test::minimal_population()); };
    auto without = [&](const std::string& tag) {
        Sections s = base();
        std::erase_if(s, [&](const SectionBytes& e) { return e.tag == tag; });
        return s;
    };
    // The extra section lands after the seven required ones. A second TER is therefore a
    // duplicate, while a CAM is the first of its kind.
    auto with = [&](SectionBytes extra) {
        Sections s = base();
        s.push_back(std::move(extra));
        return s;
    };
    // Changes the count word and leaves the payload empty, so a TER count of 1 promises a record
    // with no bytes behind it.
    auto with_count = [&](const std::string& tag, std::uint32_t count) {
        Sections s = base();
        test::section_named(s, tag).count = count;
        return s;
    };
    // The count stays 0, so whatever bytes are given here are left over once the section has been
    // read.
    auto with_payload = [&](const std::string& tag, std::vector<std::uint8_t> payload) {
        Sections s = base();
        test::section_named(s, tag).payload = std::move(payload);
        return s;
    };
    struct Case {
        const char* name;
        Sections sections;
        std::string message;
    };
    // Required and optional sections report bad counts differently: the optional DIR puts its tag
    // in the message. A DIR record takes 44 bytes, so the 40 used below are one word short.
    const Case cases[] = {
        {"duplicated required section", with({"TER", 0, {}}),
         "Ambiguous duplicate population section"},
        {"duplicated optional section",
         [&] {
             // The minimal file has no CAM, so two must be added. Both are empty and valid alone,
             // which leaves the repetition as the fault.
             Sections s = with({"CAM", 0, {}});
             s.push_back({"CAM", 0, {}});
             return s;
         }(),
         "Ambiguous duplicate population section"},
        {"older adjacency layout", with({"ACT", 0, {}}),
         "Older ACT adjacency layout is unsupported"},
        {"missing TER", without("TER"), "Required population section missing: TER"},
        {"missing NOD", without("NOD"), "Required population section missing: NOD"},
        {"missing NPC", without("NPC"), "Required population section missing: NPC"},
        {"TER count past the section", with_count("TER", 1),
         "Population section count exceeds extent"},
        {"NPC count past the section",
         [&] {
             // The smallest NPC record is 84 bytes: ID 8, two empty names 8, health and armor 8,
             // position 12, basis 36 and three words 12. With 80 bytes a count of 1 is one word
             // too many.
             Sections s = with_payload("NPC", std::vector<std::uint8_t>(80));
             test::section_named(s, "NPC").count = 1;
             return s;
         }(),
         "Population section count exceeds extent"},
        {"required section with bytes left", with_payload("PLR", {0, 0, 0, 0}),
         "Population section has unconsumed bytes"},
        {"optional section with bytes left", with({"BUG", 0, {1, 0, 0, 0}}),
         "Population section has unconsumed bytes"},
        {"optional count past the section", with({"DIR", 1, std::vector<std::uint8_t>(40)}),
         "DIR: record count exceeds the section"},
        {"NaN coordinate",
         with({"CAM", 1,
               [] {
                   // The y component is a NaN between two valid zeros, so the check has to look
                   // past the first component.
                   PopWriter w;
                   w.id(1).f32(0).bits(0x7fc00000u).f32(0);
                   w.basis({});
                   return w.bytes;
               }()}),
         "Nonfinite population coordinate"},
        {"over-long name",
         with({"BUG", 1,
               [] {
                   // The longest accepted name has 255 characters before its NUL, so 256 is the
                   // first length to fail.
                   PopWriter w;
                   w.id(1).name(std::string(256, 'a'));
                   return w.bytes;
               }()}),
         "Unterminated population name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_error(test::pop_file(c.sections)), c.message) << c.name;
    }
}

TEST(PopulationContainer, RequiredSectionsAreReadInOrder) {
    // NOD is looked up only after PLR has been read: a bad player record is
    // reported before the missing section, and a good one lets the lookup fail.
    Population p = test::rich_population();
    auto sections = test::sections_of(p);
    std::erase_if(sections, [](const SectionBytes& e) { return e.tag == "NOD"; });
    EXPECT_EQ(load_error(test::pop_file(sections)), "Required population section missing: NOD");
    // Repeating a player repeats its ID, which fails while PLR is being read. The sections hold
    // encoded bytes, so they must be built again to include it.
    p.players.push_back(p.players[0]);
    sections = test::sections_of(p);
    std::erase_if(sections, [](const SectionBytes& e) { return e.tag == "NOD"; });
    EXPECT_EQ(load_error(test::pop_file(sections)), "Duplicate placement ID");
}

TEST(PopulationContainer, UnknownTagInsidePayloadDoesNotSplitSection) {
    Population expected = test::minimal_population();
    // BUG starts at byte 60, its payload at 68 and the first name at 76. The second name has the
    // letters of a known tag but a NUL in place of the colon.
    expected.bug_entries = {{0x00010001u, "XYZ:"}, {0x00010002u, "ACL"}};
    const auto bytes = test::pop_file_of(expected);
    // The name "XYZ:" sits on a 4-byte boundary and reads as letters and ':'.
    const auto loaded = load_population(bytes);
    EXPECT_EQ(loaded.bug_entries, expected.bug_entries);
    // The seven required sections plus BUG make eight; a split at "XYZ:" would give nine.
    EXPECT_EQ(loaded.sections.size(), 8u);
}

TEST(PopulationContainer, RecognisedTagInsidePayloadStartsANewSection) {
    Population expected = test::minimal_population();
    // The smallest BUG record is 12 bytes, an 8-byte ID and a 4-byte empty name, so cutting the
    // payload at the name leaves it too short.
    expected.bug_entries = {{0x00010001u, "CAM:"}};
    // BUG now ends at the name: 8 bytes cannot hold its one record.
    EXPECT_EQ(load_error(test::pop_file_of(expected)), "BUG: record count exceeds the section");
}

// A section whose count word reads as a recognised tag and ':' leaves a
// header that runs into the next section: its payload would be negative.
TEST(PopulationContainer, HeaderRunningIntoTheNextSectionIsRejected) {
    // With "CAM" and "DIR", CAM starts at byte 60 and its count word at 64 reads as "DIR:". CAM
    // then ends at 64 while its payload would start at 68, and the four zero bytes become the
    // count of DIR.
    auto header_as_tag = [](const std::string& tag, const char* next) {
        auto s = test::sections_of(test::minimal_population());
        SectionBytes section{tag, 0, {0, 0, 0, 0}};  // the payload is the next count word
        std::uint32_t count = 0;
        const char word[4] = {next[0], next[1], next[2], ':'};
        std::memcpy(&count, word, 4);
        section.count = count;
        s.push_back(section);
        return test::pop_file(s);
    };
    // Optional: rejected before a payload span is made.
    EXPECT_EQ(load_error(header_as_tag("CAM", "DIR")),
              "Population section header overlaps the next section");
    // Required: the first record read stops at the section end.
    auto s = test::sections_of(test::minimal_population());
    std::erase_if(s, [](const SectionBytes& e) { return e.tag == "NPC"; });
    auto bytes = test::pop_file(s);
    PopWriter tail;
    // NPC has no count word of its own here: "DIR:" stands in its place and the zero word is the
    // count of DIR. NPC starts at 52 and ends at 56, but its records would begin at 60.
    tail.raw({'N', 'P', 'C', ':', 'D', 'I', 'R', ':'}).word(0);
    bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
    EXPECT_EQ(load_error(bytes), "Truncated population record");
    // Other readers get the same check through the payload accessor.
    PopulationSection overlapping{"WPN", 8, 12, 0, false};
    const std::vector<std::uint8_t> file(16);
    EXPECT_EQ(error_of([&] { population_section_payload(file, overlapping); }),
              "Population section header overlaps the next section");
    // The 8-byte header fits this time, but the payload would run from 16 to 20 in a 16-byte file.
    PopulationSection past_end{"WPN", 8, 20, 0, false};
    EXPECT_EQ(error_of([&] { population_section_payload(file, past_end); }),
              "Binary field outside input");
}

TEST(PopulationContainer, FindSectionChecksCountAgainstExtent) {
    Population p;
    // TER spans 32 bytes, of which 8 are header. The 24 left hold two records of 12 bytes exactly,
    // so 13 bytes per record, 26 in all, must fail.
    p.sections = {{"TER", 4, 4 + 8 + 24, 2, false}, {"ACL", 36, 44, 0, false}};
    EXPECT_EQ(&find_population_section(p, "TER", 12), &p.sections[0]);
    // The lookup itself marks the section as consumed and returns the entry in p.sections, not a
    // copy. ACL was not asked for and keeps its flag.
    EXPECT_TRUE(p.sections[0].consumed);
    EXPECT_FALSE(p.sections[1].consumed);
    EXPECT_EQ(error_of([&] { find_population_section(p, "TER", 13); }),
              "Population section count exceeds extent");
    EXPECT_EQ(error_of([&] { find_population_section(p, "INL", 36); }),
              "Required population section missing: INL");
}

}  // namespace
}  // namespace tovik
