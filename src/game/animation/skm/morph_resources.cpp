/*
 * Parses morph tables, shape names, lip-sync tables and key curves from little-endian bytes and
 * answers lookups on the results. The readers check counts, extents and padding as they go and
 * throw std::runtime_error at the first mismatch, so no partly read table is returned.
 * read_morph_curve tests only size and finiteness; key order and count are left to
 * check_morph_curve, which sample_morph_curve runs on every call.
 */
#include "morph_resources.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tovik {
namespace {

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at, const char* message) {
    // The first test keeps the subtraction from wrapping when `at` lies past the end.
    if (at > bytes.size() || bytes.size() - at < 4) fail(message);
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) value |= static_cast<std::uint32_t>(bytes[at + k]) << (8 * k);
    return value;
}

bool all_zero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The size ends at `end`, or at `end` rounded up to `unit` with zero bytes
// in between.
bool ends_or_zero_pads(std::span<const std::uint8_t> bytes, std::size_t end, std::size_t unit) {
    if (bytes.size() == end) return true;
    // With end 100 and unit 64 the size must be 100 or 128; 110 is refused even if the extra bytes
    // are zero.
    const std::size_t padded = (end + unit - 1) / unit * unit;
    return bytes.size() == padded && all_zero(bytes.subspan(end));
}

}  // namespace

bool finite_normal_or_zero(float value) {
    // Zero needs its own test because isnormal is false for it.
    return std::isfinite(value) && (value == 0.0f || std::isnormal(value));
}

MorphData read_morph_table(std::span<const std::uint8_t> bytes, std::uint32_t kind,
                           std::uint32_t shape_count, std::uint32_t chunk_count) {
    if (kind > 1) fail("Unknown morph kind");
    if (shape_count < 1 || shape_count > 256 || chunk_count < 1 || chunk_count > 127)
        fail("Invalid morph counts");
    if (bytes.empty() || bytes.size() > (1u << 24)) fail("Invalid morph extent");
    MorphData data;
    data.kind = kind;
    data.chunk_count = chunk_count;
    const std::size_t block = kind == 0 ? 32 : 48;
    // One mask bit per chunk. With 40 chunks a record is one offset word plus two mask words, 12
    // bytes; three shapes take 36 bytes, so the blocks start at 48.
    const std::size_t mask_words = (chunk_count + 31) / 32;
    const std::size_t record = 4 + 4 * mask_words;
    std::size_t payload = 0;
    if (kind == 0) {
        payload = (shape_count * record + 15) / 16 * 16;
        if (bytes.size() < payload) fail("Truncated morph table");
    }
    for (std::uint32_t s = 0; s < shape_count; ++s) {
        std::vector<std::uint32_t> mask;
        if (kind == 0) {
            // The stored offset must equal the running position, so shapes lie back to back in
            // order, with no gaps or shared blocks.
            if (u32_at(bytes, s * record, "Truncated morph word") != payload)
                fail("Noncontiguous sparse morph offset");
            for (std::size_t w = 0; w < mask_words; ++w)
                mask.push_back(u32_at(bytes, s * record + 4 + 4 * w, "Truncated morph word"));
            // Bits past the last chunk must be clear: with 40 chunks, bits 8 to 31 of the second
            // word. A multiple of 32 leaves no spare bits, and a shift by 0 would then reject
            // valid ones.
            if (chunk_count % 32 != 0 && (mask.back() >> (chunk_count % 32)) != 0)
                fail("Morph mask exceeds chunks");
        }
        std::vector<std::optional<std::vector<std::uint8_t>>> blocks;
        for (std::uint32_t j = 0; j < chunk_count; ++j) {
            if (kind == 0 && ((mask[j / 32] >> (j % 32)) & 1) == 0) {
                // An absent chunk uses no payload bytes but keeps its place, so the index in
                // `blocks` stays the chunk number.
                blocks.emplace_back(std::nullopt);
                continue;
            }
            if (payload > bytes.size() || bytes.size() - payload < block)
                fail("Truncated morph payload");
            blocks.emplace_back(std::vector<std::uint8_t>(
                bytes.begin() + static_cast<std::ptrdiff_t>(payload),
                bytes.begin() + static_cast<std::ptrdiff_t>(payload + block)));
            payload += block;
        }
        data.shapes.push_back(std::move(blocks));
    }
    if (!ends_or_zero_pads(bytes, payload, 64)) fail("Invalid morph trailing extent/padding");
    return data;
}

ShapeNameTable read_shape_names(std::span<const std::uint8_t> bytes) {
    // 4096 bytes hold 256 entries, one of them the terminator, so at most 255 names come back.
    if (bytes.size() < 16 || bytes.size() > 4096 || bytes.size() % 16 != 0)
        fail("Invalid shape-name extent");
    ShapeNameTable table;
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        const auto entry = bytes.subspan(at, 16);
        // Eight leading zero bytes end the list. From there on the whole rest must be zero,
        // including the second half of this entry, and at least one name must come before it.
        if (all_zero(entry.first(8))) {
            if (table.empty() || !all_zero(bytes.subspan(at)))
                fail("Invalid shape-name terminator/padding");
            return table;
        }
        std::array<std::uint8_t, 16> name{};
        std::copy(entry.begin(), entry.end(), name.begin());
        table.push_back(name);
    }
    fail("Missing shape-name terminator");
}

std::uint8_t find_morph_shape(const ShapeNameTable& table, std::string_view name) {
    // The index is returned as a byte, so 255 is the last one that fits.
    if (table.size() > 256) fail("Morph shape table larger than the byte index domain");
    // Entries are cut at their first NUL, so such a name could not match and would quietly give 0.
    if (name.find('\0') != std::string_view::npos)
        fail("Morph shape lookup name with an embedded NUL");
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& entry = table[i];
        const auto end = std::find(entry.begin(), entry.end(), std::uint8_t{0});
        // Raised only when the scan reaches the entry; a match further up returns first. With
        // duplicate names the first one wins.
        if (end == entry.end())
            fail("Morph shape name without a NUL in its 16 bytes (003ffa70 strcmp)");
        const std::string_view entry_name(reinterpret_cast<const char*>(entry.data()),
                                          static_cast<std::size_t>(end - entry.begin()));
        if (entry_name == name) return static_cast<std::uint8_t>(i);
    }
    return 0;
}

LpdTable read_lpd_table(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 88 || bytes.size() > 4194304) fail("Invalid raw LPD extent");
    if (u32_at(bytes, 0, "Invalid raw LPD extent") != 22) fail("Unsupported raw LPD table header");
    LpdTable table;
    // The keys start behind 22 words: the header word and one key count for each of the 21
    // channels.
    std::size_t at = 88;
    for (std::size_t channel = 0; channel < 21; ++channel) {
        const std::uint32_t count = u32_at(bytes, 4 + 4 * channel, "Invalid raw LPD extent");
        // A count of 0 is valid and leaves the channel empty; a single key is refused.
        if (count == 1 || count >= 32768) fail("Unsupported LPD channel key count");
        if (bytes.size() - at < 4ull * count) fail("Truncated LPD key stream");
        for (std::uint32_t k = 0; k < count; ++k, at += 4) {
            // The time is signed, so bytes FF FF read as -1, while the value stays unsigned.
            const LpdKey key{static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)),
                             static_cast<std::uint16_t>(bytes[at + 2] | (bytes[at + 3] << 8))};
            // Times must rise strictly within a channel, so duplicates fail too. Each channel
            // starts afresh.
            if (!table[channel].empty() && key.time <= table[channel].back().time)
                fail("Unordered LPD key times");
            table[channel].push_back(key);
        }
    }
    if (bytes.size() == at) return table;
    // Keys ending at 3000 may be followed by zeros up to exactly 4096.
    if (bytes.size() == (at + 2047) / 2048 * 2048) {
        if (!all_zero(bytes.subspan(at))) fail("Nonzero LPD padding");
        return table;
    }
    fail("Invalid LPD trailing extent");
}

MorphCurve read_morph_curve(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() % 8 != 0) fail("Morph curve is not whole 8-byte keys");
    MorphCurve curve;
    for (std::size_t at = 0; at < bytes.size(); at += 8) {
        // A negative frame passes here and is refused later by check_morph_curve.
        const auto frame =
            static_cast<std::int32_t>(u32_at(bytes, at, "Morph curve is not whole 8-byte keys"));
        const float value =
            std::bit_cast<float>(u32_at(bytes, at + 4, "Morph curve is not whole 8-byte keys"));
        if (!std::isfinite(value)) fail("Morph curve value is not finite");
        curve.push_back({frame, value});
    }
    return curve;
}

void check_morph_curve(const MorphCurve& curve) {
    if (curve.empty() || curve.size() > 256) fail("Invalid morph curve count");
    for (std::size_t i = 0; i < curve.size(); ++i) {
        if (!finite_normal_or_zero(curve[i].value)) fail("Invalid morph host arithmetic");
        if (curve[i].frame < 0) fail("Negative morph curve frame");
        if (i > 0 && curve[i].frame <= curve[i - 1].frame) fail("Unordered morph curve keys");
    }
}

float sample_morph_curve(const MorphCurve& curve, std::int32_t frame) {
    // Also guarantees a non-empty curve, which front() and back() below need.
    check_morph_curve(curve);
    if (frame < curve.front().frame || frame > curve.back().frame)
        fail("Morph curve frame outside bounds");
    // Finds the first key at or after the frame; the bounds test above ensures the loop stops
    // within the curve.
    std::size_t i = 0;
    while (curve[i].frame < frame) ++i;
    // With i = 0 the frame equals the first key's, so the first test succeeds and curve[i - 1] is
    // not read.
    if (curve[i].frame == frame || curve[i].value == curve[i - 1].value) return curve[i].value;
    const auto& a = curve[i - 1];
    const auto& b = curve[i];
    // Keys (10, 2.0) and (20, 4.0) at frame 15 give t = 0.5, d = -2, dt = -1 and the result 3.
    const float t = static_cast<float>(frame - a.frame) / static_cast<float>(b.frame - a.frame);
    const float d = a.value - b.value;
    const float dt = d * t;
    const float result = a.value - dt;
    // Intermediates are tested as well, so a product that shrinks to a subnormal raises an error
    // even if the result is normal.
    for (float v : {t, d, dt, result}) {
        if (!finite_normal_or_zero(v)) fail("Invalid morph host arithmetic");
    }
    return result;
}

}  // namespace tovik
