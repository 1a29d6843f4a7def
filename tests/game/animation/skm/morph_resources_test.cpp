/*
 * Builds small byte images of morph tables, shape-name tables, lip-sync key tables and curves in
 * memory, then checks what the readers return or which error text they give. The helpers
 * face_table, names, lpd and curve_bytes write well-formed input from plain lists. A test then
 * damages one byte, length or count, so the expected message belongs to that one change.
 * Successful reads are followed by lookups or samples, which tie the stored layout to the values a
 * caller gets.
 */
#include "binary_writer.h"
#include "morph_resources.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

// A face table: per shape its mask words; payload blocks of 32 bytes valued
// by shape and chunk.
std::vector<std::uint8_t> face_table(std::uint32_t chunks,
                                     const std::vector<std::vector<std::uint32_t>>& masks) {
    // One mask bit per chunk, rounded up to whole words: 33 chunks need two words. Each shape's
    // record is an offset word plus its masks, and the records together are rounded up to 16
    // bytes, so three 12-byte records give a 48-byte header.
    const std::size_t mask_words = (chunks + 31) / 32;
    const std::size_t header = (masks.size() * (4 + 4 * mask_words) + 15) / 16 * 16;
    std::vector<std::uint8_t> out;
    std::size_t payload = header;
    std::vector<std::uint8_t> blocks;
    for (std::size_t s = 0; s < masks.size(); ++s) {
        // The offset is written even for a shape with no blocks. It then equals the next shape's
        // offset, since payload has not moved.
        append_u32(out, static_cast<std::uint32_t>(payload));
        for (std::uint32_t word : masks[s]) append_u32(out, word);
        for (std::uint32_t j = 0; j < chunks; ++j) {
            if ((masks[s][j / 32] >> (j % 32)) & 1) {
                // The fill value tells blocks apart: shape 2, chunk 1 gives 16 x 2 + 1 = 33.
                // Blocks go to a separate buffer because the header has to come first.
                blocks.insert(blocks.end(), 32, static_cast<std::uint8_t>(16 * s + j));
                payload += 32;
            }
        }
    }
    // The gap between the last record and the payload gets nonzero bytes, so a successful read
    // also shows that the reader accepts any content there.
    out.resize(header, 0x77);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

// Kind 0 is the sparse face layout with masks, kind 1 the dense hand layout; the remaining
// arguments are the shape count and the chunk count.
TEST(MorphTables, FaceAndHand) {
    // 33 chunks: two mask words (8 bytes) per shape.
    const auto table = face_table(33, {{0b101, 1}, {0, 0}, {0b10, 0}});
    const MorphData data = read_morph_table(table, 0, 3, 33);
    ASSERT_EQ(data.shapes.size(), 3u);
    EXPECT_TRUE(data.shapes[0][0].has_value());
    EXPECT_FALSE(data.shapes[0][1].has_value());
    // Chunk 32 is bit 0 of the second mask word, so this fails if the reader stops after one word.
    EXPECT_EQ((*data.shapes[0][32])[0], 32);
    EXPECT_TRUE(std::none_of(data.shapes[1].begin(), data.shapes[1].end(),
                             [](const auto& b) { return b.has_value(); }));
    EXPECT_EQ((*data.shapes[2][1])[0], 33);
    // Bit 1 of the second word would be chunk 33, one past the last valid index of 32.
    EXPECT_EQ(error_of([&] {
                  read_morph_table(face_table(33, {{1, 2}}), 0, 1, 33);
              }),
              "Morph mask exceeds chunks");

    auto padded = face_table(2, {{0b11}});
    const std::size_t end = padded.size();
    // The table is 16 + 64 = 80 bytes and is zero-filled to 128, the next multiple of 64. Another
    // 64 zero bytes are refused below, so zeros alone do not make a tail valid.
    padded.resize((end + 63) / 64 * 64, 0);
    EXPECT_EQ(read_morph_table(padded, 0, 1, 2).shapes.size(), 1u);
    padded.resize(padded.size() + 64, 0);
    EXPECT_EQ(error_of([&] { read_morph_table(padded, 0, 1, 2); }),
              "Invalid morph trailing extent/padding");
    // Records are 8 bytes here, so byte 8 starts the second offset, which was 16 + 64 = 80.
    auto gap = face_table(2, {{0b11}, {0b01}});
    gap[8] = 0x10;  // the second shape's offset points elsewhere
    EXPECT_EQ(error_of([&] { read_morph_table(gap, 0, 2, 2); }),
              "Noncontiguous sparse morph offset");
    auto cut = face_table(2, {{0b11}});
    cut.resize(cut.size() - 1);
    EXPECT_EQ(error_of([&] { read_morph_table(cut, 0, 1, 2); }), "Truncated morph payload");

    // Hand data has no header or masks: 2 shapes x 3 chunks x 48 bytes, with every block present.
    const std::vector<std::uint8_t> hand(2 * 3 * 48, 128);
    EXPECT_EQ(read_morph_table(hand, 1, 2, 3).shapes[1].size(), 3u);
    EXPECT_EQ(error_of([&] { read_morph_table(hand, 2, 2, 3); }), "Unknown morph kind");
    EXPECT_EQ(error_of([&] { read_morph_table(hand, 1, 0, 3); }), "Invalid morph counts");
    EXPECT_EQ(error_of([&] { read_morph_table({}, 1, 1, 1); }), "Invalid morph extent");
}

// Writes 16-byte name entries, then one all-zero entry as terminator and the asked zero padding. A
// name of 16 characters fills its entry and leaves no NUL.
std::vector<std::uint8_t> names(const std::vector<std::string>& list, std::size_t padding = 0) {
    std::vector<std::uint8_t> out;
    for (const auto& name : list) {
        std::vector<std::uint8_t> entry(16, 0);
        std::memcpy(entry.data(), name.data(), std::min<std::size_t>(name.size(), 16));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    out.resize(out.size() + 16 + padding, 0);
    return out;
}

TEST(MorphTables, ShapeNamesAndLookup) {
    const ShapeNameTable one = read_shape_names(names({"SMILE"}));
    EXPECT_EQ(one.size(), 1u);
    // An empty list leaves just the terminator, and a table without names is refused.
    EXPECT_EQ(error_of([] { read_shape_names(names({})); }),
              "Invalid shape-name terminator/padding");
    auto dirty = names({"SMILE"}, 16);
    dirty.back() = 1;
    EXPECT_EQ(error_of([&] { read_shape_names(dirty); }), "Invalid shape-name terminator/padding");
    EXPECT_EQ(error_of([] { read_shape_names(std::vector<std::uint8_t>(16, 'A')); }),
              "Missing shape-name terminator");
    EXPECT_EQ(error_of([] { read_shape_names(std::vector<std::uint8_t>(20, 0)); }),
              "Invalid shape-name extent");

    // The third entry has no NUL. Lookups that match an earlier entry still succeed, so the error
    // appears only when the search gets as far as that entry.
    const ShapeNameTable table = read_shape_names(names({"BLINK", "SMILE", std::string(16, 'X')}));
    EXPECT_EQ(find_morph_shape(table, "SMILE"), 1);
    EXPECT_EQ(find_morph_shape(table, "BLINK"), 0);
    // The copy leaves out the unterminated entry, so the search runs to its end. A caller cannot
    // tell this 0 from a match on BLINK.
    EXPECT_EQ(find_morph_shape(ShapeNameTable(table.begin(), table.begin() + 2), "FROWN"),
              0);  // absent is 0 too
    EXPECT_EQ(error_of([&] { find_morph_shape(table, "FROWN"); }),
              "Morph shape name without a NUL in its 16 bytes (003ffa70 strcmp)");
    EXPECT_EQ(error_of([&] { find_morph_shape(table, std::string("SM\0LE", 5)); }),
              "Morph shape lookup name with an embedded NUL");
    // 256 entries are the most a byte index can name, so 257 is refused.
    EXPECT_EQ(error_of([] { find_morph_shape(ShapeNameTable(257), "A"); }),
              "Morph shape table larger than the byte index domain");
}

// Writes the word 22, 21 key counts (missing channels count 0) and then the keys of all channels
// in order. The header is 88 bytes and a key is 4.
std::vector<std::uint8_t> lpd(
    const std::vector<std::vector<std::pair<std::int16_t, std::uint16_t>>>& channels,
    std::size_t pad_to = 0) {
    std::vector<std::uint8_t> out;
    append_u32(out, 22);
    for (std::size_t c = 0; c < 21; ++c)
        append_u32(out, c < channels.size() ? static_cast<std::uint32_t>(channels[c].size()) : 0);
    for (const auto& channel : channels) {
        // The time goes through uint16_t first, otherwise the sign bits of a negative time would
        // overwrite the value: -3 with 100 becomes 0x0064FFFD.
        for (const auto& [time, value] : channel)
            append_u32(out, static_cast<std::uint16_t>(time) | (std::uint32_t{value} << 16));
    }
    if (pad_to) out.resize(pad_to, 0);
    return out;
}

TEST(MorphTables, LipSync) {
    const LpdTable table = read_lpd_table(lpd({{{-3, 100}, {2, 32768}}}));
    EXPECT_EQ(table[0], (std::vector<LpdKey>{{-3, 100}, {2, 32768}}));
    // Times must strictly increase, so two equal ones are refused. A channel may have no keys, as
    // the other twenty here, but not a single one.
    EXPECT_EQ(error_of([] { read_lpd_table(lpd({{{5, 1}, {5, 2}}})); }), "Unordered LPD key times");
    EXPECT_EQ(error_of([] {
                  read_lpd_table(lpd({{{5, 1}}}));
              }),
              "Unsupported LPD channel key count");
    EXPECT_EQ(read_lpd_table(lpd({{{1, 1}, {2, 2}}}, 2048))[0].size(), 2u);
    auto dirty = lpd({{{1, 1}, {2, 2}}}, 2048);
    dirty.back() = 9;
    EXPECT_EQ(error_of([&] { read_lpd_table(dirty); }), "Nonzero LPD padding");
    // Two keys end at 88 + 8 = 96 bytes. A tail up to 100 is refused although it is zero, while
    // one up to 2048 is accepted.
    EXPECT_EQ(error_of([] {
                  read_lpd_table(lpd({{{1, 1}, {2, 2}}}, 100));
              }),
              "Invalid LPD trailing extent");
    auto bad_header = lpd({});
    bad_header[0] = 21;
    EXPECT_EQ(error_of([&] { read_lpd_table(bad_header); }), "Unsupported raw LPD table header");
    auto cut = lpd({{{1, 1}, {2, 2}}});
    // Leaves the last key with two of its four bytes, while the count still says two keys.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(error_of([&] { read_lpd_table(cut); }), "Truncated LPD key stream");
}

// A curve has no count of its own: it is a run of frame and float pairs, so its length must be a
// multiple of 8.
std::vector<std::uint8_t> curve_bytes(const std::vector<std::pair<std::int32_t, float>>& keys) {
    std::vector<std::uint8_t> out;
    for (const auto& [frame, value] : keys) {
        append_u32(out, static_cast<std::uint32_t>(frame));
        append_u32(out, std::bit_cast<std::uint32_t>(value));
    }
    return out;
}

TEST(MorphTables, Curves) {
    const MorphCurve curve = read_morph_curve(curve_bytes({{0, 0.0f}, {8, 1.0f}}));
    // Two of eight frames from 0 to 1 give 2 / 8 = 0.25, which a float holds exactly. Both end
    // frames belong to the range.
    EXPECT_EQ(sample_morph_curve(curve, 2), 0.25f);
    EXPECT_EQ(sample_morph_curve(curve, 0), 0.0f);
    EXPECT_EQ(sample_morph_curve(curve, 8), 1.0f);
    EXPECT_EQ(error_of([&] { sample_morph_curve(curve, 9); }), "Morph curve frame outside bounds");
    EXPECT_EQ(error_of([] { read_morph_curve(std::vector<std::uint8_t>(12)); }),
              "Morph curve is not whole 8-byte keys");
    EXPECT_EQ(error_of([] {
                  read_morph_curve(curve_bytes({{0, INFINITY}}));
              }),
              "Morph curve value is not finite");
    // 1e-40 is finite but below the smallest normal float, about 1.18e-38, so reading and checking
    // give different answers.
    const MorphCurve subnormal =
        read_morph_curve(curve_bytes({{0, 1e-40f}}));  // read, refused when checked
    EXPECT_EQ(error_of([&] { check_morph_curve(subnormal); }), "Invalid morph host arithmetic");
    EXPECT_EQ(error_of([] {
                  check_morph_curve({{3, 0.0f}, {3, 1.0f}});
              }),
              "Unordered morph curve keys");
    EXPECT_EQ(error_of([] { check_morph_curve({{-1, 0.0f}}); }), "Negative morph curve frame");
    EXPECT_EQ(error_of([] { check_morph_curve({}); }), "Invalid morph curve count");
    // Equal neighbouring values give the value without interpolating.
    EXPECT_EQ(sample_morph_curve({{0, 0.5f}, {10, 0.5f}}, 3), 0.5f);
}

}  // namespace
}  // namespace tovik
