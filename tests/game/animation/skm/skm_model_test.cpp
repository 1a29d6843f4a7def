/*
 * Checks the skinned-model reader on files made by the fixture: first the decoded fields of valid
 * chunks, then the error text for damaged ones. Most cases start from one_bone_chunk, change a few
 * fields of the description, and pass through skm_chunk and skm_file to read. Tables of cases pair
 * an input with its message, where an empty message means the read must succeed. The last test
 * changes finished bytes instead, which reaches commands that the description cannot express.
 */
#include "skm_model.h"
#include "binary_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "skm_fixture.h"

namespace tovik {
namespace {

using test::error_of;
using test::skm_vertex;
using test::SkmChunkSpec;

// The strip names slots 0 to 3, so a caller asking for fewer than four vertices has to replace it,
// or it would name slots nobody wrote.
SkmChunkSpec one_bone_chunk(std::size_t vertices = 4) {
    SkmChunkSpec spec;
    for (std::size_t i = 0; i < vertices; ++i) {
        spec.vertices.push_back(skm_vertex(1.0f * i, 2.0f, -3.5f, 0, 1, 0, 0.25f, 0.5f));
    }
    spec.rows = {{0, static_cast<std::uint16_t>(vertices), 133, 0}};
    spec.strip = {0, 1, 2, 3};
    return spec;
}

SkmModel read(const std::vector<std::uint8_t>& file, std::uint32_t bones = 4) {
    return read_skm_model(file, bones);
}

TEST(SkmModel, OneInfluenceChunk) {
    const auto chunk = test::skm_chunk(one_bone_chunk());
    const SkmModel model = read(test::skm_file({chunk}, {4}));
    ASSERT_EQ(model.chunks.size(), 1u);
    const SkmChunk& c = model.chunks[0];
    EXPECT_EQ(c.output_base, 0);
    EXPECT_EQ(c.program, 24);
    EXPECT_EQ(c.control_word, 0x55);
    ASSERT_EQ(c.vertices.size(), 4u);
    // The inputs are multiples of 1/256, so the fixed-point round trip is exact and plain equality
    // works.
    EXPECT_EQ(c.vertices[3].position, (std::array<float, 3>{3.0f, 2.0f, -3.5f}));
    EXPECT_EQ(c.vertices[3].normal, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(c.vertices[3].uv, (std::array<float, 2>{0.25f, 0.5f}));
    ASSERT_EQ(c.influences.size(), 1u);
    EXPECT_EQ(c.influences[0].bone, 0);
    // The file holds no weights for a lone influence; the reader supplies 1.0 for each covered
    // vertex.
    EXPECT_EQ(c.influences[0].weights, std::vector<float>(4, 1.0f));
    EXPECT_EQ(c.primitives.size(), 4u);
    EXPECT_EQ(c.raw_words.size(), 1u);  // the strip's one quadword, no weights
    EXPECT_EQ(c.quadwords, chunk.size() / 16);
}

TEST(SkmModel, WeightsHeadersContinuationsAndPadding) {
    // Influence p covers vertices p and p + 1, so neighbours overlap and influences + 1 vertices
    // are needed.
    for (std::size_t influences = 2; influences <= 8; ++influences) {
        SkmChunkSpec spec = one_bone_chunk(influences + 1);
        spec.rows.clear();
        spec.weights.clear();
        // Rows are processed last first; the first processed covers vertex 0.
        for (std::size_t r = 0; r < influences; ++r) {
            const std::size_t processed = influences - 1 - r;
            // Slot 5 + p less first vertex p gives the base 5 for every row. The bone wraps at
            // four because read assumes a skeleton of four.
            spec.rows.push_back({static_cast<std::uint16_t>(5 + processed), 2,
                                 static_cast<std::uint16_t>(133 + 7 * (processed % 4)),
                                 static_cast<std::uint16_t>(processed)});
        }
        // Weights are listed by processing order, not by row index, so weights[0] goes with the
        // last row pushed above.
        for (std::size_t p = 0; p < influences; ++p) spec.weights.push_back({0.25f * p, 0.5f});
        spec.strip = {5, 6, 7};
        spec.header = influences == 3;
        spec.nop_words = influences;
        const SkmModel model = read(
            test::skm_file({test::skm_chunk(spec)}, {static_cast<std::uint8_t>(influences + 1)}));
        const SkmChunk& c = model.chunks[0];
        ASSERT_EQ(c.influences.size(), influences);
        EXPECT_EQ(c.output_base, 5);
        for (std::size_t p = 0; p < influences; ++p) {
            EXPECT_EQ(c.influences[p].first_vertex, p);
            EXPECT_EQ(c.influences[p].bone, static_cast<std::int32_t>(p % 4));
            // Two weights come back from each four-word group, so the filler words must not show
            // up as weights.
            EXPECT_EQ(c.influences[p].weights, (std::vector<float>{0.25f * p, 0.5f}));
        }
        EXPECT_EQ(c.raw_words.size(),
                  influences + 1);  // one weight quadword each, one strip quadword
        EXPECT_EQ(c.header.has_value(), influences == 3);
    }

    // The words follow the program call, and calls lists the programs expected in order, beginning
    // with the chunk's own.
    struct Continuation {
        std::uint16_t program;
        std::vector<std::uint32_t> words;
        const char* error;
        std::vector<std::uint16_t> calls;
    };
    // Program 22 may be followed by calls 2 then 6, or 6 then 6, or by zero words; program 24 may
    // not have such calls. Both words matter: 2 followed by 2 fails on the second.
    const Continuation continuations[] = {
        {22, {0x14000002, 0x14000006}, "", {22, 2, 6}},
        {22, {0x14000006, 0x14000006}, "", {22, 6, 6}},
        {22, {0, 0}, "", {22}},
        {24, {0x14000002, 0x14000006}, "SKM unsupported continuation owner", {}},
        {22, {0x14000004, 0x14000006}, "SKM unsupported render continuation", {}},
        {22, {0x14000002, 0x14000002}, "SKM unsupported KTI command/order", {}},
        {22, {0, 7}, "SKM unsupported KTI command/order", {}},
    };
    for (const auto& c : continuations) {
        SkmChunkSpec spec = one_bone_chunk();
        spec.program = c.program;
        spec.after_call = c.words;
        const auto file = test::skm_file({test::skm_chunk(spec)}, {4});
        SkmModel model;
        EXPECT_EQ(error_of([&] { model = read(file); }), c.error) << c.words[0];
        // After an expected error the model was never assigned and has no chunk to look at.
        if (!*c.error) {
            EXPECT_EQ(model.chunks[0].program_calls, c.calls);
        }
    }
}

TEST(SkmModel, BonesSlotsAndLayout) {
    struct Case {
        std::uint16_t bone_address;
        std::uint8_t strip_byte;
        std::int32_t bone;
        const char* error;
    };
    // An address must be 133 plus a multiple of 7: 134 lies between bones, 126 would be bone -1,
    // and 161 is bone 4 in a skeleton of 0 to 3. In the strip byte, 0x80 is slot 0 with the
    // no-triangle bit, 0x26 is slot 38, and slot 4 is one past the four written.
    const Case cases[] = {
        {133, 3, 0, ""},
        {140, 3, 1, ""},
        {134, 3, 0, "SKM influence bone outside skeleton"},
        {126, 3, 0, "SKM influence bone outside skeleton"},
        {133 + 7 * 4, 3, 0, "SKM influence bone outside skeleton"},  // bone 4 of 4
        {133, 0x80, 0, ""},
        {133, 0x26, 0, "SKM primitive outside supported output slots"},
        {133, 4, 0, "SKM references unwritten output slot"},
    };
    for (const auto& c : cases) {
        SkmChunkSpec spec = one_bone_chunk();
        spec.rows[0].bone_address = c.bone_address;
        spec.strip = {0, 1, c.strip_byte};
        SkmModel model;
        EXPECT_EQ(error_of([&] { model = read(test::skm_file({test::skm_chunk(spec)}, {4})); }),
                  c.error)
            << c.bone_address << " " << int(c.strip_byte);
        if (*c.error) continue;
        EXPECT_EQ(model.chunks[0].influences[0].bone, c.bone);
        if (c.strip_byte == 0x80) {
            EXPECT_EQ(model.chunks[0].primitives[2].slot, 0u);
            EXPECT_TRUE(model.chunks[0].primitives[2].no_triangle);
        }
    }

    // Eight chunks put chunk 0 at offset 32; a later chunk may name slots an
    // earlier one wrote.
    std::vector<std::vector<std::uint8_t>> chunks;
    std::vector<std::uint8_t> counts;
    for (int i = 0; i < 8; ++i) {
        SkmChunkSpec spec = one_bone_chunk(2);
        // Chunk i writes slots 2i and 2i + 1, while its strip also names 0 and 1, which for later
        // chunks hold the output of chunk 0.
        spec.rows[0].output = static_cast<std::uint16_t>(2 * i);
        spec.strip = {static_cast<std::uint8_t>(2 * i), 0, 1};
        chunks.push_back(test::skm_chunk(spec));
        counts.push_back(2);
    }
    const auto eight = test::skm_file(chunks, counts);
    // The eighth size byte is at index 16, the first byte beyond a 16-byte table.
    EXPECT_EQ(eight[2 + 2 * 7], chunks[7].size() / 16);
    EXPECT_EQ(read(eight).chunks.size(), 8u);
    EXPECT_EQ(read(eight).chunks[7].output_base, 14);

    const std::vector<std::uint8_t> bare(16, 0);
    EXPECT_EQ(error_of([&] { read(bare); }), "SKM unsupported envelope");
    EXPECT_EQ(error_of([&] { read(test::skm_file({test::skm_chunk(one_bone_chunk())}, {4}, 16)); }),
              "");
    auto dirty = test::skm_file({test::skm_chunk(one_bone_chunk())}, {4}, 16);
    dirty.back() = 1;
    EXPECT_EQ(error_of([&] { read(dirty); }), "SKM unsupported trailing data");
    // The trailing byte is still bad here, so this also fixes the order: the skeleton size is
    // reported first.
    EXPECT_EQ(error_of([&] { read_skm_model(dirty, 0); }), "SKM unsupported skeleton size");
    EXPECT_EQ(error_of([&] { read_skm_model(std::vector<std::uint8_t>(20, 0), 1); }),
              "SKM unsupported file extent");
    auto short_chunk = test::skm_file({test::skm_chunk(one_bone_chunk())}, {4});
    // Byte 2 is the first chunk's size: 200 x 16 = 3200 bytes run far past the end.
    short_chunk[2] = 200;
    EXPECT_EQ(error_of([&] { read(short_chunk); }), "SKM chunk extent outside file");
}

// One word of a valid chunk changed gives that word's error.
TEST(SkmModel, OneWordMutants) {
    SkmChunkSpec spec = one_bone_chunk(2);
    // Both rows give output base 2, as 3 - 1 and 2 - 0. Several mutants below break just this
    // agreement.
    spec.rows = {{3, 1, 140, 1}, {2, 1, 133, 0}};  // processed: (2, F 0), then (3, F 1)
    spec.weights = {{1.0f}, {0.5f}};
    spec.strip = {2, 3, 2};
    const auto chunk = test::skm_chunk(spec);
    // The unchanged chunk has to read cleanly, otherwise a mutant's error might not come from its
    // changed word.
    ASSERT_EQ(error_of([&] { read(test::skm_file({chunk}, {2})); }), "");
    // Word offsets: 0 table, 1..6 rows (3 rows of 8 bytes), 7 STMOD 1, 8 vertex unpack,
    // 9..16 vertices, 17 STMOD 0, 18 weight unpack, 19..26 weights, 27 strip unpack,
    // 28 strip bytes, 29 MSCAL.
    struct Mutant {
        std::size_t word;
        std::uint32_t value;
        const char* error;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    std::uint32_t infinite_bits = 0;
    std::memcpy(&infinite_bits, &infinity, 4);
    // Some values worked out: a table count of 1 leaves no influence beside the control record,
    // and 10 means nine. Row output 0 with first vertex 1 gives base -1, while output 4 gives 3
    // against the other row's 2. The strip belongs at 2 x 2 + 4 + 2 = 10, so address 8 is refused.
    // Words 30 and 31 are the zero padding after the call.
    const Mutant mutants[] = {
        {0, 0x6D01C000 | 103, "SKM unsupported influence count"},
        {0, 0x6D0AC000 | 94, "SKM unsupported influence count"},
        {0, 0x6D03C000 | 100, "SKM unsupported KTI command/order"},
        {5, (1u << 16) | 3, "SKM inconsistent vertex count"},
        {5, (0u << 16) | 2, "SKM inconsistent control record"},
        {6, 0x55u << 16 | 1, "SKM inconsistent control record"},
        {3, (3u << 16) | 2, "SKM influence range outside vertices"},
        {1, (1u << 16) | 0, "SKM negative output base"},
        {4, (1u << 16) | 133, "SKM unsupported first influence range"},
        {1, (1u << 16) | 4, "SKM inconsistent output addressing"},
        {7, 0x05000000, "SKM unsupported KTI command/order"},
        {8, 0x6D06C004, "SKM unsupported KTI command/order"},
        {17, 0x05000001, "SKM unsupported KTI command/order"},
        {18, 0x6C03C000 | 8, "SKM unsupported KTI command/order"},
        {19, infinite_bits, "SKM nonfinite input or arithmetic"},
        {27, 0x6E018000 | 8, "SKM unsupported KTI command/order"},
        {28, 0x7f030226, "SKM primitive outside supported output slots"},
        {29, 0x15000018, "SKM missing MSCAL"},
        {30, 0x00000001, "SKM unsupported continuation owner"},
        {31, 0x00000001, "SKM unsupported KTI command/order"},
    };
    for (const auto& m : mutants) {
        // Each mutant starts from a fresh copy, so changes do not add up.
        auto mutated = chunk;
        ASSERT_LT(4 * m.word + 3, mutated.size()) << m.word;
        put_u32_at(mutated, 4 * m.word, m.value);
        EXPECT_EQ(error_of([&] { read(test::skm_file({mutated}, {2})); }), m.error)
            << "word " << m.word;
    }
}

}  // namespace
}  // namespace tovik
