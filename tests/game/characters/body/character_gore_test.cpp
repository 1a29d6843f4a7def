/*
 * Follows gore bytes through their life on an actor: the hit class a part's name gives, growth
 * held back in a counter, settling, and the words handed to drawing. Each part has an array with
 * 32 bytes per LOD0 chunk, one byte per vertex, and a single counter serves all parts of the
 * actor. A byte of zero means no gore and stays zero, while other bytes grow up to 90. Most tests
 * take a fresh scene for each row, because the functions change the state they are given.
 */
#include "character_gore.h"

#include <gtest/gtest.h>

#include <string>

#include "body_fixtures.h"
#include "error_text.h"

namespace tovik {
namespace character_gore_tests {

using test::error_of;
using test::single_group_chunk;
using test::vertex_at;

TEST(PartHitClass, NamesGiveClassesByTheirCharactersAfterTheFirst) {
    struct Case {
        const char* name;
        std::uint8_t klass;
    };
    // Later matches replace earlier ones, so MMASK_2FI_B first gets 4 and ends at 12. The flag is
    // 0x80 on top of the class: 0x94 is 0x80 + 20 and 0x8C is 0x80 + 12. A name that matches
    // nothing gives 8, the same value as FLEGS_BIG, so 8 alone does not tell a match from a miss.
    const Case cases[] = {
        {"MVEST_TANK_01", 0x94},  // VES (12), then VEST_TANK (20 and the flag)
        {"FVEST_TAN", 12},        // too short for VEST_TANK
        {"MHAT-_RYU", 0x8C},
        {"MHAT-_HLM", 16},
        {"MHAT_01", 4},
        {"MBOOT_FIR_A", 12},  // no row, the armour list
        {"MMASK_2FI_B", 12},  // MAS (4), then the armour list
        {"FLEGS_BIG", 8},
        {"MJACK_FIR_2", 0x94},
        {"MHAIR_LONG", 28},
        {"MBELT", 28},
        {"MEYES", 4},
        {"LEG", 8},  // the first character is skipped: "EG" matches nothing
        {"XHEAD", 4},
        {"X", 8},
        {"", 8},
        {"MVEST_TANK_0123456789", 0x94},  // only 16 characters are read
        {"MXXXXXXXXXXXXXXXVES", 8},
    };
    for (const Case& c : cases) EXPECT_EQ(part_hit_class(c.name), c.klass) << c.name;
    // Characters 2 to 10 are compared whole: a name cut inside them misses.
    EXPECT_EQ(part_hit_class(std::string_view("MBOOT_FIR_A", 9)), 8);
}

// Two parts: part 0 with one LOD0 chunk of 3 vertices, part 1 with two
// chunks of 2 vertices.
struct GoreScene {
    SkmModel three;
    SkmModel two_chunks;
    std::vector<HitPart> parts;
    ActorGoreState state;

    GoreScene() {
        three.chunks = {
            single_group_chunk({vertex_at(0, 0, 0), vertex_at(0, 0, 0), vertex_at(0, 0, 0)})};
        two_chunks.chunks = {single_group_chunk({vertex_at(0, 0, 0), vertex_at(0, 0, 0)}),
                             single_group_chunk({vertex_at(0, 0, 0), vertex_at(0, 0, 0)})};
        // The parts point at this object's own models, so a copied scene would still refer to the
        // models of the one it was copied from.
        parts = {{&three, &three, 8, 8}, {&two_chunks, &two_chunks, 8, 8}};
        state.arrays.resize(2);
        state.arrays[0] = {std::vector<std::uint8_t>(32, 0), 1};
        // Two chunks take 64 bytes although they have four vertices in all. Chunk 1 starts at byte
        // 32, so byte 33 is its second vertex.
        state.arrays[1] = {std::vector<std::uint8_t>(64, 0), 1};
    }
};

TEST(CharacterGore, PendingGrowthIsAddedToEveryNonZeroByte) {
    struct Case {
        std::int32_t counter;
        std::uint8_t before, after;
    };
    // The sum is capped at 90: 70 + 40 gives 90, 30 + 40 gives 70. A counter of -1 takes one away,
    // and the row 1, 89, 90 shows how the following counter of 1 makes up for it. With -100 the
    // sum 30 - 100 wraps to a huge unsigned number, which the cap turns into 90 instead of 0.
    const Case cases[] = {
        {40, 70, 90}, {40, 30, 70}, {40, 0, 0},  {40, 50, 90}, {40, 51, 90},
        {-1, 1, 0},   {-1, 90, 89}, {1, 89, 90}, {0, 30, 30},  {-100, 30, 90},  // wraps unsigned
    };
    for (const Case& c : cases) {
        GoreScene scene;
        scene.state.counter = c.counter;
        scene.state.arrays[0].bytes[1] = c.before;
        scene.state.arrays[1].bytes[33] = c.before;
        scene.state.arrays[1].bytes[2] = 7;  // past chunk 0's two vertices: never touched
        apply_pending_gore(scene.parts, scene.state);
        EXPECT_EQ(scene.state.arrays[0].bytes[1], c.after) << c.counter << " " << int(c.before);
        EXPECT_EQ(scene.state.arrays[1].bytes[33], c.after) << c.counter << " " << int(c.before);
        EXPECT_EQ(scene.state.arrays[1].bytes[2], 7);
        // Any counter but zero restarts at 1 once its growth has been added to the bytes, so the
        // same growth is not added again.
        EXPECT_EQ(scene.state.counter, c.counter == 0 ? 0 : 1);
    }
}

TEST(CharacterGore, ArraysAreCheckedAgainstTheParts) {
    struct Case {
        const char* what;
        void (*change)(GoreScene&);
        const char* message;
    };
    // Bytes are needed up to the last vertex of the last chunk. An array of 33 ends at index 32,
    // one short of index 33. An array that is not marked present is left out of the checks, so its
    // part may lack a mesh.
    const Case cases[] = {
        {"one array short", [](GoreScene& s) { s.state.arrays.pop_back(); },
         "Hit volumes: gore arrays differ from the part count"},
        {"no LOD0 mesh", [](GoreScene& s) { s.parts[1].lod0 = nullptr; },
         "Hit volumes: gore array on a part without a LOD0 mesh"},
        {"33 bytes for two chunks", [](GoreScene& s) { s.state.arrays[1].bytes.resize(33); },
         "Hit volumes: gore array shorter than its LOD0 chunks"},
        {"an absent array is not read",
         [](GoreScene& s) {
             s.parts[1].lod0 = nullptr;
             s.state.arrays[1].present = 0;
         },
         ""},
    };
    for (const Case& c : cases) {
        GoreScene pending;
        c.change(pending);
        // Growth must be pending here, as a counter of zero returns before the arrays are looked
        // at. Settling checks them without such a setup.
        pending.state.counter = 3;
        EXPECT_EQ(error_of([&] { apply_pending_gore(pending.parts, pending.state); }), c.message)
            << c.what;
        // A second scene is built so that settling does not see what the first call changed.
        GoreScene settling;
        c.change(settling);
        EXPECT_EQ(error_of([&] { settle_gore(settling.parts, settling.state); }), c.message)
            << c.what;
    }
    // With no growth pending nothing is read at all.
    GoreScene idle;
    idle.state.arrays.clear();
    EXPECT_EQ(error_of([&] { apply_pending_gore(idle.parts, idle.state); }), "");
}

TEST(CharacterGore, GrowthRunsOnEvenFramesUntilItSettles) {
    struct Case {
        const char* what;
        std::int32_t counter;
        std::uint8_t flag;
        std::uint32_t frame;
        bool changed;
        std::int32_t counter_after;
        std::uint8_t byte_after;  // from 12
    };
    // The result is true only when the gore settles, not when the counter merely advances.
    // Settling sets the counter to -1 and raises the byte from 12 to 90. With the flag at 0 this
    // happens at once, even on the odd frame 3. With the flag at 1 it waits for the counter: on an
    // even frame 89 becomes 90 and settles.
    const Case cases[] = {
        {"no gore", 0, 1, 2, false, 0, 12},    {"settled", -1, 1, 2, false, -1, 12},
        {"growth off", 5, 0, 3, true, -1, 90}, {"odd frame", 5, 1, 3, false, 5, 12},
        {"even frame", 5, 1, 4, false, 6, 12}, {"reaches 90", 89, 1, 2, true, -1, 90},
    };
    for (const Case& c : cases) {
        GoreScene scene;
        scene.state.counter = c.counter;
        scene.state.arrays[0].bytes[2] = 12;
        // Unlike byte 2 it belongs to no vertex, so it has to stay 12 even when settling raises
        // the others.
        scene.state.arrays[0].bytes[3] = 12;  // past the chunk's vertices
        EXPECT_EQ(step_gore_growth(scene.parts, scene.state, c.flag, c.frame), c.changed) << c.what;
        EXPECT_EQ(scene.state.counter, c.counter_after) << c.what;
        EXPECT_EQ(scene.state.arrays[0].bytes[2], c.byte_after) << c.what;
        EXPECT_EQ(scene.state.arrays[0].bytes[3], 12) << c.what;
    }
    // A settled counter of -1 adds nothing, because the growth is already in the bytes.
    EXPECT_EQ(pending_gore_offset(-1), 0);
    EXPECT_EQ(pending_gore_offset(0), 0);
    EXPECT_EQ(pending_gore_offset(37), 37);
}

TEST(CharacterGore, DrawnWordsCarryTheLevelAndItsWeight) {
    struct Case {
        std::uint8_t byte;
        std::int32_t offset;
        CharacterGoreSubtract word;
    };
    // The high byte is the gore byte plus the offset, capped at 90: 88 + 5 gives 0x5A and 8 - 1
    // gives 7. The low byte fits an eighth of that with halves rounded up: 4 / 8 gives 1, 12 / 8
    // gives 2 and 90 / 8 gives 11. A zero byte ignores the offset. The row 128 stands apart,
    // giving an empty word where 200 gives the full one.
    const Case cases[] = {
        {88, 5, 0x5A0B}, {128, 5, 0},     {0, 7, 0},        {1, 0, 0x0100},   {8, -1, 0x0701},
        {4, 0, 0x0401},  {12, 0, 0x0C02}, {200, 0, 0x5A0B}, {30, 90, 0x5A0B},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(32, 0);
        bytes[1] = c.byte;
        const SkmChunk chunk = single_group_chunk({vertex_at(0, 0, 0), vertex_at(0, 0, 0)});
        const auto words = apply_character_gore(std::vector<SkmChunk>{chunk}, bytes, c.offset, 2);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[0], 0);
        EXPECT_EQ(words[1], c.word) << int(c.byte) << " + " << c.offset;
    }
}

TEST(CharacterGore, DrawingRefusesWhatItCannotShow) {
    const auto chunk_of = [](std::size_t n, std::uint16_t program) {
        SkmChunk chunk = single_group_chunk(std::vector<SkmVertex>(n, vertex_at(0, 0, 0)));
        chunk.program = program;
        return chunk;
    };
    struct Case {
        const char* what;
        std::vector<SkmChunk> chunks;
        std::vector<std::uint8_t> bytes;
        std::int32_t offset;
        std::size_t expected;
        std::string message;
    };
    std::vector<std::uint8_t> flagged(64, 0);
    // Byte 32 is the first vertex of the second chunk, so the flagged array puts gore on chunk 1
    // and leaves chunk 0 without any.
    flagged[32] = 3;
    // Several refusals depend on a nonzero byte. Programs 12 and 14 fail as chunk 1, where the
    // gore is, while program 14 passes as chunk 0. An offset of -2 fails with the flagged array
    // and passes with an array of zeros. The length must cover 32 bytes for every chunk, so 63 is
    // too short for two chunks of two vertices. The row with 33 vertices expects 33, so that its
    // count agrees and only the limit can refuse it.
    const std::vector<Case> cases = {
        {"short array",
         {chunk_of(2, 22), chunk_of(2, 22)},
         std::vector<std::uint8_t>(63, 0),
         0,
         4,
         "Character gore: gore array shorter than its LOD0 chunks"},
        {"33 vertices",
         {chunk_of(33, 22)},
         std::vector<std::uint8_t>(64, 0),
         0,
         33,
         "Character gore: chunk with more than 32 vertices"},
        {"gore on program 12",
         {chunk_of(2, 22), chunk_of(2, 12)},
         flagged,
         0,
         4,
         "0x3058: a gore byte on a flare chunk (character program 0x518 / 0x570) is not hosted"},
        {"gore on program 14",
         {chunk_of(2, 22), chunk_of(2, 14)},
         flagged,
         0,
         4,
         "0x3058: a gore byte on a flare chunk (character program 0x518 / 0x570) is not hosted"},
        {"clean flare", {chunk_of(2, 14), chunk_of(2, 22)}, flagged, 0, 4, ""},
        {"offset below -1",
         {chunk_of(2, 22), chunk_of(2, 22)},
         flagged,
         -2,
         4,
         "Character gore: 123.y below -1.0"},
        {"offset below -1, clean", {chunk_of(2, 22)}, std::vector<std::uint8_t>(32, 0), -2, 2, ""},
        {"vertex count",
         {chunk_of(2, 22), chunk_of(2, 22)},
         flagged,
         0,
         5,
         "Character gore: LOD0 chunk vertices differ from the drawn geometry"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { apply_character_gore(c.chunks, c.bytes, c.offset, c.expected); }),
                  c.message)
            << c.what;
    }
}

}  // namespace character_gore_tests
}  // namespace tovik
