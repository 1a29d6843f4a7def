/*
 * Runs the section readers on payloads built in memory, with the version and record count passed
 * as arguments instead of coming from a file header. The round-trip tests fill a record with
 * distinctive values, encode it for one version, read it back at that version and compare it with
 * a copy whose absent fields hold the reader's defaults. The failure tests shape payloads by hand
 * and compare the thrown text; error_of yields an empty string when nothing was thrown. Each test
 * builds its own data, so the tests do not depend on their order.
 */
#include "population.h"
#include "population_fields.h"
#include "population_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tovik {
namespace {

using test::error_of;
using test::PopWriter;
using Bytes = std::vector<std::uint8_t>;

// Identity basis: nine floats with ones at indexes 0, 4 and 8.
PopulationBasis unit_basis() {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

// Layouts that changed between file versions read back at each version.
TEST(PopulationOptionalSections, EnvironmentLayoutPerVersion) {
    PopulationEnvironment env;
    // The values differ from the reader's defaults where the layout varies: byte_b is 0 against a
    // default of 1, and scalar_b is 0.8 against 0.45. A field that was skipped by mistake would
    // therefore show up in the comparison.
    env.value_a = 1;
    env.scalars = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    env.words = {4, 3, 2, 1};
    env.byte_a = 6;
    env.scalar_b = 0.8f;
    env.byte_b = 0;
    struct Case {
        std::uint32_t version;
        std::uint64_t record_size;
        float scalar_b;
        std::uint8_t byte_b;
    };
    // The record grows by one 4-byte word at version 55 (scalar_b) and by another at 58 (byte_b):
    // 68, 72, then 76 bytes. Both sides of each boundary are listed. Version 54 must yield 0.45
    // and 1 for the two missing fields, while 55 to 57 must yield the written 0.8 with byte_b
    // still 1.
    const Case cases[] = {{70, 76, 0.8f, 0},
                          {58, 76, 0.8f, 0},
                          {57, 72, 0.8f, 1},
                          {55, 72, 0.8f, 1},
                          {54, 68, 0.45f, 1}};
    for (const auto& c : cases) {
        PopWriter w;
        test::write_environment(w, env, c.version);
        // The same record is written twice because the check below looks at read[1]. The second
        // one only matches if the reader advanced by exactly one record size for this version.
        test::write_environment(w, env, c.version);
        ASSERT_EQ(w.size(), 2 * c.record_size) << c.version;
        const auto read = read_env_section(w.bytes, c.version, 2);
        ASSERT_EQ(read.size(), 2u);
        PopulationEnvironment expected = env;
        expected.scalar_b = c.scalar_b;
        expected.byte_b = c.byte_b;
        EXPECT_EQ(read[1], expected) << c.version;
    }
    // A 76-byte record is not a 68-byte one.
    PopWriter w;
    test::write_environment(w, env, 70);
    // At version 54 the reader takes 68 of the 76 bytes, and the 8 left over must be an error
    // rather than be ignored.
    EXPECT_EQ(error_of([&] { read_env_section(w.bytes, 54, 1); }),
              "ENV: section has unconsumed bytes");
}

// Version 59 adds byte_b and byte_c, one word each, taking the record from 80 to 88 bytes. The
// neighbours 58 and 59 are both tested to fix the boundary.
TEST(PopulationOptionalSections, PointLightLayoutPerVersion) {
    PopulationPointLight light;
    light.value_c = 3;
    light.vector_b = {1, 2, 3};
    light.byte_a = 4;
    light.byte_b = 5;
    light.byte_c = 6;
    light.scalar_e = 7.5f;
    PopWriter old_layout;
    test::write_point_light(old_layout, light, 58);
    ASSERT_EQ(old_layout.size(), 80u);
    // One record at version 70 needs 88 bytes and only 80 are present, so the count check refuses
    // it before any field is read.
    EXPECT_EQ(error_of([&] { read_pnt_section(old_layout.bytes, 70, 1); }),
              "PNT: record count exceeds the section");
    const auto read = read_pnt_section(old_layout.bytes, 58, 1);
    PopulationPointLight expected = light;
    // The version 58 layout has no place for these two, so they read as 0 although the source
    // light holds 5 and 6. byte_a is in both layouts and keeps its 4.
    expected.byte_b = 0;
    expected.byte_c = 0;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], expected);
    PopWriter new_layout;
    test::write_point_light(new_layout, light, 59);
    ASSERT_EQ(new_layout.size(), 88u);
    EXPECT_EQ(read_pnt_section(new_layout.bytes, 59, 1).at(0), light);
}

TEST(PopulationOptionalSections, CratesKeepTheLowByteAndNeedVersion57) {
    PopulationCrate crate;
    crate.id = 0x00020003u;
    // 258 is 0x102, so keeping only the low byte gives the 2 expected below. A value under 256
    // would not show whether the upper bits are dropped.
    crate.contents[1] = {1, 2, 3, 258};
    PopWriter w;
    test::write_crate(w, crate);
    const auto read = read_inv_section(w.bytes, 57, 1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].contents[1].value_d, 2u);
    EXPECT_EQ(read[0].id, crate.id);
    // The version is checked even for an empty payload and a count of 0, so an old section fails
    // whether or not it holds records. 0x39 in the message is 57, the lowest version accepted.
    EXPECT_EQ(error_of([&] { read_inv_section({}, 56, 0); }),
              "INV: records below version 0x39 are unsupported");
}

TEST(PopulationOptionalSections, GeneratorsPerVersion) {
    PopulationGenerator gen;
    gen.id = 7;
    gen.label = "g";
    gen.basis = unit_basis();
    // The two ids have their set bit in different halves: 1 is the word pair (0, 1) and 0x00010000
    // is (1, 0). Swapping the high and low words on reading would exchange them and fail the
    // comparison.
    gen.spawn_nodes = {1, 0x00010000u};
    gen.byte_a = 3;
    gen.byte_b = 4;
    gen.label_b = "squad";
    // byte_a exists from version 62 on and reads as 0 before that. byte_b and label_b are expected
    // unchanged at 61 too, which shows that the fields after the missing word are still read from
    // the right offsets.
    for (std::uint32_t version : {70u, 62u, 61u}) {
        PopWriter w;
        test::write_generator(w, gen, version);
        PopulationGenerator expected = gen;
        expected.byte_a = version >= 62 ? 3 : 0;
        EXPECT_EQ(read_gen_section(w.bytes, version, 1).at(0), expected) << version;
    }
    // A word count of 0 is valid and gives an empty node list.
    gen.spawn_nodes.clear();
    PopWriter w;
    test::write_generator(w, gen, 70);
    EXPECT_TRUE(read_gen_section(w.bytes, 70, 1).at(0).spawn_nodes.empty());
}

// Section-level errors of the optional readers, each on its own payload.
TEST(PopulationOptionalSections, Errors) {
    struct Case {
        const char* name;
        std::function<void()> read;
        std::string message;
    };
    // Runs a writing callback on a fresh PopWriter and returns its bytes, so that each payload can
    // be a const local built in one expression.
    auto payload = [](std::function<void(PopWriter&)> write) {
        PopWriter w;
        write(w);
        return w.bytes;
    };
    // Builds one generator whose spawn node count is given in words, two per node id, and is not
    // tied to what follows. Exactly ten zero words come after the count, whatever it claims.
    auto generator_with_words = [&](std::uint32_t words) {
        return payload([&](PopWriter& w) {
            w.id(1).name("g").word(0);
            w.vec3({}).basis({});
            w.word(0).word(0).word(words);
            for (int i = 0; i < 10; ++i) w.word(0);
        });
    };
    // 3 words would fit in the ten that follow, so only the odd count can cause the error: a node
    // id needs two words. 40 is even but asks for 160 bytes where 40 remain. Both must give the
    // same message.
    const Bytes gen3 = generator_with_words(3);
    const Bytes gen_long = generator_with_words(40);
    const Bytes fir_refs = payload([](PopWriter& w) {
        w.id(1).vec3({}).vec3({}).f32(0).word(2).word(1).word(1);  // two pairs promised
    });
    // Seven letters pad to 8 bytes, and the payload ends where the record's word should start.
    // That is enough to pass the count check for one record, so the failure comes from reading the
    // word; with a count of 2 the count check itself fails.
    const Bytes nis_no_word = payload([](PopWriter& w) { w.name("abcdefg"); });
    // The parentheses give a size, here four zero bytes. Braces would make a vector holding one
    // byte of that value.
    const Bytes four(4);
    const Bytes forty(40);
    // Counts are judged as signed 32-bit numbers: 0xffffffff is -1, 0xfffffff0 is -16 and
    // 0x80000000 is the lowest value. The rows with a negative count expect their own message, not
    // the one for a count too large for the payload. The lambdas hold references to the payloads
    // above, which outlive the loop that calls them.
    const Case cases[] = {
        {"generator word count 3", [&] { read_gen_section(gen3, 70, 1); },
         "GEN: invalid spawn node word count"},
        {"generator words past the payload", [&] { read_gen_section(gen_long, 70, 1); },
         "GEN: invalid spawn node word count"},
        {"generator count negative", [&] { read_gen_section({}, 70, 0xffffffffu); },
         "GEN: negative record count is unsupported"},
        {"generator count past the payload", [&] { read_gen_section(gen3, 70, 2); },
         "GEN: record count exceeds the section"},
        {"bug count 0 with bytes", [&] { read_bug_section(four, 0); },
         "Population section has unconsumed bytes"},
        {"bug count negative", [&] { read_bug_section({}, 0x80000000u); },
         "BUG: negative record count is unsupported"},
        {"bug count past the payload", [&] { read_bug_section(four, 1); },
         "BUG: record count exceeds the section"},
        {"fire zone references past the payload", [&] { read_fir_section(fir_refs, 1); },
         "Population reference count exceeds extent"},
        {"fire zone count past the payload", [&] { read_fir_section(forty, 2); },
         "FIR: record count exceeds the section"},
        {"fire zone count negative", [&] { read_fir_section(forty, 0xfffffff0u); },
         "FIR: negative record count is unsupported"},
        {"camera count past the payload", [&] { read_cam_section(forty, 1); },
         "CAM: record count exceeds the section"},
        {"directional light bytes after count 0", [&] { read_dir_section(four, 70, 0); },
         "DIR: section has bytes after an empty record count"},
        {"event light below version 70", [&] { read_nil_section({}, 69, 0); },
         "NIL: records below version 0x46 are unsupported"},
        {"event light count past the payload", [&] { read_nil_section(forty, 70, 1); },
         "NIL: record count exceeds the section"},
        {"event light count negative", [&] { read_nil_section({}, 70, 0xffffffffu); },
         "NIL: negative record count is unsupported"},
        {"event object count past the payload", [&] { read_nie_section(four, 70, 1); },
         "NIE: record count exceeds the section"},
        {"event object count negative", [&] { read_nie_section({}, 70, 0x80000001u); },
         "NIE: negative record count is unsupported"},
        {"NIS name without its word", [&] { read_nis_section(nis_no_word, 70, 1); },
         "Truncated population record"},
        {"NIS count past the payload", [&] { read_nis_section(nis_no_word, 70, 2); },
         "NIS: record count exceeds the section"},
        {"NIS count negative", [&] { read_nis_section({}, 70, 0xffffffffu); },
         "NIS: negative record count is unsupported"},
        {"sound count past the payload", [&] { read_snd_section(forty, 70, 1); },
         "SND: record count exceeds the section"},
        {"sound count negative", [&] { read_snd_section({}, 70, 0xffffffffu); },
         "SND: negative record count is unsupported"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.read), c.message) << c.name;
    }
    // The counterpart of the row with count 0 and four bytes: with no bytes left over, an empty
    // section is accepted.
    EXPECT_TRUE(read_bug_section({}, 0).empty());
}

TEST(PopulationOptionalSections, TracksTakeTheirKeys) {
    struct Case {
        const char* name;
        std::uint32_t keys;
        std::uint64_t floats_per_key;
        std::uint64_t payload_words;  // after the key count
        std::string result;           // "" when read; the error otherwise
    };
    // After the key count comes nothing when it is 0; otherwise one lead float and then keys *
    // floats_per_key floats. One key of 10 needs 1 + 10 = 11 words and two keys of 2 need 1 + 4 =
    // 5. Ten words for one key of 10 would hold the key but not the lead as well, so that row
    // fails.
    const Case cases[] = {
        {"no keys", 0, 10, 0, ""},
        {"one key of 10", 1, 10, 11, ""},
        {"one key of 10 short by one", 1, 10, 10, "Population track key count exceeds extent"},
        {"two keys of 2", 2, 2, 5, ""},
        {"keys but nothing left", 1, 2, 0, "Population track key count exceeds extent"},
        {"huge key count", 0xffffffffu, 4, 9, "Population track key count exceeds extent"},
    };
    for (const auto& c : cases) {
        PopWriter w;
        w.word(c.keys);
        for (std::uint64_t i = 0; i < c.payload_words; ++i) {
            // Float number i is i + 0.5, so the first one, 0.5, can be recognised as the lead
            // value in the last check of the loop.
            w.f32(static_cast<float>(i) + 0.5f);
        }
        auto cursor = PopulationCursor::over(w.bytes);
        PopulationTrack track;
        const auto error =
            error_of([&] { track = read_population_track(cursor, c.floats_per_key); });
        // A failed read never assigns the track, so there is nothing more to compare for this row.
        if (!c.result.empty()) {
            EXPECT_EQ(error, c.result) << c.name;
            continue;
        }
        EXPECT_EQ(error, "") << c.name;
        // The cursor must stop exactly at the end, since whatever follows a track in a record is
        // read from this position.
        EXPECT_EQ(cursor.pos, w.size()) << c.name;
        EXPECT_EQ(track.floats_per_key, c.floats_per_key);
        EXPECT_EQ(track.values.size(), c.keys * c.floats_per_key) << c.name;
        EXPECT_EQ(track.lead_value, c.keys == 0 ? 0.0f : 0.5f) << c.name;
    }
}

// The smallest event object that reads back equal to itself. label_b is only stored when kind is
// not 0, so it stays empty for kind 0.
PopulationEventObject plain_event_object(std::uint32_t kind) {
    PopulationEventObject o;
    o.name = "evt";
    o.id = 0x00010001u;
    o.kind = kind;
    o.label_b = kind != 0 ? "label" : "";
    // The tracks have no keys but still carry their floats per key, 10, 4 and 2, because the
    // reader sets that member even for an empty track. Leaving it at another value would make the
    // whole-object comparison fail.
    o.position_track = {10, 0, {}};
    o.rotation_tracks = {PopulationTrack{4, 0, {}}, PopulationTrack{4, 0, {}},
                         PopulationTrack{4, 0, {}}};
    o.switch_track = {2, 0, {}};
    return o;
}

// Fields are gained step by step: events at version 56, name at 63 and byte_a at 68. Each boundary
// is tested from both sides, and a missing field must read back empty or 0 while the rest stays
// intact.
TEST(PopulationOptionalSections, EventObjectsPerVersion) {
    PopulationEventObject o = plain_event_object(5);
    o.events = {{2, {1, 2, 3}}};
    o.references_a = {{1, 2}};
    o.byte_a = 7;
    struct Case {
        std::uint32_t version;
        bool name, events, byte_a;
    };
    const Case cases[] = {{70, true, true, true},   {68, true, true, true},
                          {67, true, true, false},  {63, true, true, false},
                          {62, false, true, false}, {56, false, true, false},
                          {55, false, false, false}};
    for (const auto& c : cases) {
        PopWriter w;
        test::write_event_object(w, o, c.version);
        PopulationEventObject expected = o;
        if (!c.name) expected.name.clear();
        if (!c.events) expected.events.clear();
        if (!c.byte_a) expected.byte_a = 0;
        EXPECT_EQ(read_nie_section(w.bytes, c.version, 1).at(0), expected) << c.version;
    }
}

// Event lists are counted in floats.
TEST(PopulationOptionalSections, EventObjectKindsAndEvents) {
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::vector<float> event_floats;  // the count, then types and values
        std::string result;               // the event types read, or the error
    };
    // Count and type are floats cut down to whole numbers, so 2.9 means two events: type 0 with
    // value 1, then type 3 with value 2. The range is checked before the cut, since -0.5 is
    // refused although it would become 0. Types 0 and 3 take one value, type 4 takes three and
    // type 1 takes five. A count of 100 fails because the few words left cannot hold that many
    // events.
    const Case cases[] = {
        {"kind 0 has no second label", 0, {0}, ""},
        {"kind 6", 6, {0}, ""},
        {"kind 7", 7, {0}, "NIE: unsupported object kind"},
        {"count 2.9 is two events", 0, {2.9f, 0, 1, 3, 2}, "0,3,"},
        {"count -0.5", 0, {-0.5f}, "NIE: event invalid float count"},
        {"count above a million", 0, {1000001.0f}, "NIE: event invalid float count"},
        {"count past the payload", 0, {100.0f, 0, 0}, "NIE: event count exceeds extent"},
        {"type 4.5 is type 4", 0, {1, 4.5f, 1, 2, 3}, "4,"},
        {"type 1 takes five values", 0, {1, 1, 1, 2, 3, 4, 5}, "1,"},
        {"type 5", 0, {1, 5, 0}, "NIE: unsupported event type"},
        {"type -1", 0, {1, -1, 0}, "NIE: event type invalid float count"},
    };
    for (const auto& c : cases) {
        PopulationEventObject o = plain_event_object(c.kind);
        PopWriter w;
        // The record is written field by field because the event floats must go in raw: fractional
        // counts and bad types could not come from a well-formed event list.
        w.name(o.name).id(o.id).word(o.kind);
        if (c.kind != 0) w.name(o.label_b);
        w.track(o.position_track);
        for (const auto& t : o.rotation_tracks) w.track(t);
        w.track(o.switch_track);
        for (float f : c.event_floats) w.f32(f);
        // Two empty reference lists and a zero word complete the record, so the valid rows end
        // exactly at the end of the payload.
        w.references({}).references({}).word(0);
        std::string result;
        const auto error = error_of([&] {
            const auto objects = read_nie_section(w.bytes, 70, 1);
            for (const auto& e : objects.at(0).events) {
                result += std::to_string(e.type) + ",";
            }
        });
        // Either the list of types or the error text is compared, so one column of the table
        // serves both outcomes.
        EXPECT_EQ(error == "" ? result : error, c.result) << c.name;
    }
}

TEST(PopulationOptionalSections, NisFirstWordCounting) {
    struct Case {
        std::vector<std::uint32_t> words;
        std::int32_t first_word;
        std::uint32_t first_word_count;
    };
    // first_word_count covers every match, not just a leading run: 7 occurs three times in the
    // first row. In the second, the all-ones word equals the -1 that means no word yet, so it is
    // counted but then replaced by 5, giving 1 + 2 = 3. An empty list leaves -1 and 0.
    const Case cases[] = {
        {{7, 7, 3, 7}, 7, 3},
        {{4294967295u, 5, 5}, 5, 3},
        {{3}, 3, 1},
        {{}, -1, 0},
    };
    for (const auto& c : cases) {
        PopWriter w;
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            test::write_nis_record(w, "n" + std::to_string(i), c.words[i], 70);
        }
        const auto list = read_nis_section(w.bytes, 70, static_cast<std::uint32_t>(c.words.size()));
        EXPECT_EQ(list.words, c.words);
        EXPECT_EQ(list.names.size(), c.words.size());
        EXPECT_EQ(list.first_word, c.first_word);
        EXPECT_EQ(list.first_word_count, c.first_word_count);
    }
    PopWriter old_layout;
    // At version 66 the 9 passed here does not come back: the words read as 0. Those zeros are not
    // counted either, so first_word stays -1 with a count of 0.
    test::write_nis_record(old_layout, "a", 9, 66);
    test::write_nis_record(old_layout, "b", 9, 66);
    const auto list = read_nis_section(old_layout.bytes, 66, 2);
    EXPECT_EQ(list, (PopulationNisList{{"a", "b"}, {0, 0}, -1, 0}));
}

// id must agree with its two halves, 1 * 65536 + 1 = 0x00010001, because the reader derives it and
// the tests compare whole boxes.
PopulationHotbox simple_hotbox() {
    PopulationHotbox box;
    box.type = 2;
    box.id_high = 1;
    box.id_low = 1;
    box.id = 0x00010001u;
    box.bounds_b = {1, 1, 1};
    return box;
}

TEST(PopulationOptionalSections, HotboxesPerVersion) {
    PopulationHotbox box = simple_hotbox();
    box.associations = {{1, 2}};
    // Nine basis floats followed by a translation of 3, 4, 5. The basis swaps two axes, so it is
    // not the identity and oriented must be true.
    box.transform = {0, 1, 0, 1, 0, 0, 0, 0, 1, 3, 4, 5};
    box.oriented = true;
    box.links = {{5, 6}, {7, 8}};
    for (std::uint32_t version : {70u, 61u, 60u, 54u, 53u}) {
        PopWriter w;
        test::write_hotbox(w, box, version);
        PopulationHotbox expected = box;
        // The transform is stored from version 61 on. Older boxes get the identity with no
        // translation, which counts as not oriented, while their associations and links must still
        // be read.
        if (version < 61) {
            expected.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
            expected.oriented = false;
        }
        EXPECT_EQ(read_box_section(w.bytes, version, 1).at(0), expected) << version;
    }
}

TEST(PopulationOptionalSections, HotboxIdsAndOrientation) {
    PopulationHotbox box = simple_hotbox();
    box.id_high = 2;
    // The low half is deliberately wider than 16 bits. It is not masked: 2 * 65536 + 70000 =
    // 201072, where keeping 16 bits would give 135536.
    box.id_low = 70000;
    // Only the nine basis floats decide oriented, so the translation of 5 must leave it false.
    box.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
    PopWriter w;
    test::write_hotbox(w, box, 70);
    box.transform[1] = -0.0f;  // compared as a number: still the identity
    test::write_hotbox(w, box, 70);
    box.transform[8] = 0.5f;
    test::write_hotbox(w, box, 70);
    const auto read = read_box_section(w.bytes, 70, 3);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].id, 201072u);
    EXPECT_FALSE(read[0].oriented);
    EXPECT_FALSE(read[1].oriented);
    EXPECT_TRUE(read[2].oriented);
}

TEST(PopulationOptionalSections, HotboxErrors) {
    // Writes the type, the two id halves, the association count and that many pairs, then leaves
    // the rest of the record to the callback. An empty callback gives a record cut off after 16
    // bytes.
    auto box_with = [](std::function<void(PopWriter&)> tail, std::uint32_t associations) {
        PopWriter w;
        w.word(1).word(0).word(1).word(associations);
        for (std::uint32_t i = 0; i < associations; ++i) w.word(i).word(i);
        tail(w);
        return w.bytes;
    };
    auto body = [](std::uint32_t link_words, std::uint32_t link_pairs_present) {
        // Captures by value because the returned lambda runs after the parameters of body are
        // gone.
        return [=](PopWriter& w) {
            w.word(0).vec3({}).vec3({});
            // Indexes 0, 4 and 8 get 1.0 and the rest 0, which is the identity basis with a zero
            // translation.
            for (int i = 0; i < 12; ++i) w.f32(i % 4 == 0 ? 1.0f : 0.0f);
            w.word(link_words);
            for (std::uint32_t i = 0; i < link_pairs_present; ++i) w.word(1).word(2);
        };
    };
    struct Case {
        const char* name;
        Bytes payload;
        std::uint32_t count;
        std::string result;  // association count read, or the error
    };
    // 257 associations are all present, so only the 256 limit can refuse them. Three link words
    // fit in the four supplied, leaving oddness as the cause, while six do not fit. Unlike the
    // other readers tested here with negative counts, this one treats -1 like 0: fine without
    // bytes, an error with them. 95 bytes is one short of two 48-byte boxes that have no
    // transform, associations or links.
    const Case cases[] = {
        {"256 associations", box_with(body(0, 0), 256), 1, "256"},
        {"257 associations with room for them", box_with(body(0, 2), 257), 1,
         "Hotbox association count exceeds the reader's 256-entry buffers"},
        {"associations past the payload", box_with([](PopWriter&) {}, 0), 1,
         "Hotbox record count exceeds the section"},
        {"association count past the payload",
         [] {
             PopWriter w;
             // Ten associations need 20 words, but only 16 follow the count.
             w.word(1).word(0).word(1).word(10);
             for (int i = 0; i < 16; ++i) w.word(0);
             return w.bytes;
         }(),
         1, "Hotbox association count exceeds the section"},
        {"odd link words", box_with(body(3, 2), 0), 1, "Hotbox link word count is odd"},
        {"links past the payload", box_with(body(6, 2), 0), 1,
         "Hotbox link count exceeds the section"},
        {"count 0 with bytes", Bytes(4), 0, "Hotbox section has bytes after an empty record count"},
        {"count -1 with bytes", Bytes(4), 0xffffffffu,
         "Hotbox section has bytes after an empty record count"},
        {"count -1 without bytes", {}, 0xffffffffu, "none"},
        {"count 0 without bytes", {}, 0, "none"},
        {"count past the payload", Bytes(95), 2, "Hotbox record count exceeds the section"},
    };
    for (const auto& c : cases) {
        std::string result;
        const auto error = error_of([&] {
            const auto boxes = read_box_section(c.payload, 70, c.count);
            result = boxes.empty() ? "none" : std::to_string(boxes.at(0).associations.size());
        });
        EXPECT_EQ(error == "" ? result : error, c.result) << c.name;
    }
}

TEST(PopulationOptionalSections, SoundObjectAssociations) {
    // The announced count and the pairs actually written are separate, so a payload can promise
    // more than it holds. The trailing words lie right behind the pairs, and reading them
    // correctly proves that the right number of pairs was consumed.
    auto sound_with = [](std::uint32_t associations, std::uint32_t pairs_present) {
        PopWriter w;
        w.word(1).id(2).name("hum").name("script").vec3({}).basis({});
        w.word(associations);
        for (std::uint32_t i = 0; i < pairs_present; ++i) w.word(i).word(i + 1);
        w.word(0x1ff).word(42);  // low byte 0xff, then the trailing word
        return w.bytes;
    };
    struct Case {
        const char* name;
        Bytes payload;
        std::string result;  // pairs read, or the error
    };
    // A negative association count reads as none, without an error. 257 pairs are all present, so
    // the limit of 256 is what refuses them. With 20 promised, 40 words are needed and only four
    // remain: one pair and the two trailing words.
    const Case cases[] = {
        {"no associations", sound_with(0, 0), "0"},
        {"-5 reads none", sound_with(static_cast<std::uint32_t>(-5), 0), "0"},
        {"two pairs", sound_with(2, 2), "2"},
        {"256 pairs", sound_with(256, 256), "256"},
        {"257 pairs", sound_with(257, 257),
         "SND: more than 256 association pairs overflow 00212ee0's stack arrays"},
        {"pairs past the payload", sound_with(20, 1), "SND: association count exceeds extent"},
    };
    for (const auto& c : cases) {
        std::string result;
        const auto error = error_of([&] {
            // Copies the sound out, because the vector returned by the reader is a temporary that
            // ends with this statement.
            const auto sound = read_snd_section(c.payload, 70, 1).at(0);
            EXPECT_EQ(sound.byte_a, 0xff);
            EXPECT_EQ(sound.value_b, 42u);
            result = std::to_string(sound.associations.size());
        });
        EXPECT_EQ(error == "" ? result : error, c.result) << c.name;
    }
    // Before version 53 the record ends with the low-byte word.
    PopulationSoundObject sound;
    sound.id = 3;
    sound.label = "a";
    // Not stored at version 52, so it must read back as 0 rather than 77.
    sound.value_b = 77;
    PopWriter w;
    test::write_sound_object(w, sound, 52);
    const auto read = read_snd_section(w.bytes, 52, 1);
    EXPECT_EQ(read.at(0).value_b, 0u);
    EXPECT_EQ(read.at(0).label, "a");
}

TEST(PopulationOptionalSections, AllOnesAssociation) {
    struct Case {
        std::vector<PopulationReference> associations;
        bool expected;
    };
    // Both halves of the same pair must be all ones; one half alone is not enough. The last row
    // has the matching pair in second place, so the whole list must be searched.
    const Case cases[] = {
        {{}, false},
        {{{0xffffffffu, 0xffffffffu}}, true},
        {{{0xffffffffu, 0}}, false},
        {{{0, 0xffffffffu}, {1, 2}}, false},
        {{{1, 2}, {0xffffffffu, 0xffffffffu}}, true},
    };
    for (const auto& c : cases) {
        PopulationHotbox box;
        box.associations = c.associations;
        EXPECT_EQ(hotbox_has_all_ones_association(box), c.expected);
    }
}

}  // namespace
}  // namespace tovik
