// Colour patch sets of a WXM model: reading and binding them, and the run-time
// toggle and copy of the patched colours.

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "wxm_model.h"

namespace tovik {
namespace {

constexpr std::uint32_t kMaxPatchSets = 65536;
// Counts delta words as the file lists them, summed over the whole patch table and before any
// copying to strips.
constexpr std::uint64_t kMaxDeltaWords = 1000000;
// Bounds on what a hostile file could otherwise make the binder produce: list
// items without deltas cost nothing against the delta limit, and a colour
// array shared by many strips copies its deltas once per strip.
constexpr std::uint64_t kMaxPatchItems = 1000000;
constexpr std::uint64_t kMaxBoundDeltaWords = 8 * kMaxDeltaWords;
// Sets how far below a target the binder searches for strips: 3 * 253 = 759 bytes. A colour array
// with more vertices than this could be missed, so the value must not drop below the longest array
// the strips can have.
constexpr std::uint64_t kMaxBatchVertices = 253;

[[noreturn]] void wxm_colour_patches_fail(const char* message) {
    throw std::runtime_error(message);
}

}  // namespace

// Walks a table of 8-byte entries, each a key and the file offset of an item list. An item is a
// target, a word count and that many delta words; a zero target ends the list. Targets are file
// offsets of colour bytes, and the strips turn them into vertex numbers, so the strips must come
// from decoding the same file.
std::vector<WxmColourPatch> parse_colour_patches(ByteSpan file, std::uint32_t count,
                                                 std::uint32_t table_offset,
                                                 std::span<const WxmColourStrip> strips) {
    std::vector<WxmColourPatch> patches;
    if (count > kMaxPatchSets) wxm_colour_patches_fail("Invalid WXMS color patch table");
    // With no sets the table offset is never looked at, so it may hold any value.
    if (count == 0) return patches;
    if (table_offset % 4 != 0) wxm_colour_patches_fail("Invalid WXMS color patch table");
    read_bytes_at(file, table_offset, 8ull * count);

    // Strips by colour offset, so each target finds the few arrays it can lie in.
    std::vector<std::uint32_t> by_offset(strips.size());
    std::iota(by_offset.begin(), by_offset.end(), 0u);
    std::stable_sort(by_offset.begin(), by_offset.end(), [&](std::uint32_t a, std::uint32_t b) {
        return strips[a].colour_offset < strips[b].colour_offset;
    });
    std::vector<std::uint32_t> matches;

    std::uint64_t delta_words = 0;
    std::uint64_t items = 0;
    std::uint64_t bound_words = 0;
    patches.reserve(count);
    for (std::uint64_t e = 0; e < count; ++e) {
        WxmColourPatch patch;
        patch.key = read_u32_at(file, table_offset + 8 * e);
        std::uint64_t item = read_u32_at(file, table_offset + 8 * e + 4);
        if (item % 4 != 0) wxm_colour_patches_fail("Unaligned WXMS color patch list");
        for (;;) {
            const std::uint32_t target = read_u32_at(file, item);
            if (target == 0) break;
            const std::uint32_t words = read_u32_at(file, item + 4);
            // Comparing with the remaining allowance avoids a sum that could wrap. Both totals run
            // across all sets, so a list shared by several entries counts again for each of them.
            if (words > kMaxDeltaWords - delta_words || ++items > kMaxPatchItems)
                wxm_colour_patches_fail("WXMS color patch payload exceeds supported limits");
            delta_words += words;
            const ByteSpan deltas = read_bytes_at(file, item + 8, 4ull * words);

            // A target lies in a strip's colour array when it is a whole vertex
            // past the array's start and its deltas end inside the array.
            const std::uint64_t lowest =
                target > 3 * kMaxBatchVertices ? target - 3 * kMaxBatchVertices : 0;
            // For target 1000 the lowest start is 241, so the scan covers only strips whose
            // colours start from 241 to 1000.
            auto it = std::partition_point(
                by_offset.begin(), by_offset.end(),
                [&](std::uint32_t s) { return strips[s].colour_offset < lowest; });
            matches.clear();
            for (; it != by_offset.end() && strips[*it].colour_offset <= target; ++it) {
                const WxmColourStrip& strip = strips[*it];
                const std::uint64_t past = target - strip.colour_offset;
                if (past % 3 != 0) continue;
                const std::uint64_t i = past / 3;
                // Testing i first keeps the subtraction from wrapping. With 10 vertices and i = 8,
                // two words fit and three do not; i = 10 passes only with zero words.
                if (i <= strip.vertex_count && words <= strip.vertex_count - i)
                    matches.push_back(*it);
            }
            if (matches.empty())
                wxm_colour_patches_fail(
                    "WXMS color patch target is outside decoded RGB attributes");
            // Goes back from offset order to strip order, which fixes the order of the spans.
            std::sort(matches.begin(), matches.end());
            bound_words += std::uint64_t(words) * matches.size();
            if (bound_words > kMaxBoundDeltaWords)
                wxm_colour_patches_fail("WXMS color patch payload exceeds supported limits");
            for (const std::uint32_t s : matches) {
                WxmColourPatchSpan span;
                span.target = target;
                // For a strip with colours at 1000 and first vertex 40, target 1012 is 12 bytes
                // in, so the span starts at vertex 44.
                span.first_vertex =
                    strips[s].first_vertex + std::uint32_t((target - strips[s].colour_offset) / 3);
                span.deltas.resize(words);
                for (std::uint64_t w = 0; w < words; ++w)
                    span.deltas[w] = read_u32_at(deltas, 4 * w);
                patch.spans.push_back(std::move(span));
            }
            item += 8 + 4ull * words;
        }
        patches.push_back(std::move(patch));
    }
    return patches;
}

// Returns false and touches nothing when the mask bit already matches the wanted state, so
// repeating a call cannot add the deltas twice. Vertices are appended to the changed list in span
// order, possibly with repeats, while copy_changed_colours needs an ascending list.
bool toggle_colour_patch(std::uint32_t& mask, const WxmColourPatch& patch, std::uint32_t bit,
                         bool apply, std::span<std::uint8_t> colours,
                         std::vector<std::uint32_t>* changed) {
    // The remainder keeps the shift below 32, so bit 33 shares the flag of bit 1.
    const std::uint32_t flag = 1u << (bit % 32);
    if (((mask & flag) != 0) == apply) return false;
    mask ^= flag;
    const std::uint64_t vertex_count = colours.size() / 3;
    for (const WxmColourPatchSpan& span : patch.spans) {
        if (span.first_vertex > vertex_count ||
            span.deltas.size() > vertex_count - span.first_vertex)
            wxm_colour_patches_fail("003767e0: colour patch span outside the vertex colours");
        for (std::size_t i = 0; i < span.deltas.size(); ++i) {
            const std::uint32_t v = span.first_vertex + std::uint32_t(i);
            std::uint8_t* rgb = colours.data() + 3ull * v;
            for (int c = 0; c < 3; ++c) {
                // The low byte goes to red, the next to green, the third to blue; the top byte is
                // ignored. The sums wrap modulo 256 so that removal restores the exact colour: 250
                // + 10 gives 4, and 4 - 10 gives 250. Clamping would lose the old value.
                const auto delta = std::uint8_t(span.deltas[i] >> (8 * c));
                rgb[c] = apply ? std::uint8_t(rgb[c] + delta) : std::uint8_t(rgb[c] - delta);
            }
            if (changed) changed->push_back(v);
        }
    }
    return true;
}

std::uint64_t copy_changed_colours(std::span<const std::uint32_t> changed,
                                   std::span<const std::uint8_t> colours,
                                   std::span<const WxmVertexCopySpan> copies) {
    const std::uint64_t vertex_count = colours.size() / 3;
    // The binary search below needs ascending order, which also makes the last entry the largest,
    // so one range test covers the list. Repeats are allowed.
    if (!std::is_sorted(changed.begin(), changed.end()) ||
        (!changed.empty() && changed.back() >= vertex_count))
        wxm_colour_patches_fail("003767e0: invalid changed colour vertex list");
    // All copies are checked before the first write, so a bad one leaves the vertices untouched.
    // This also keeps first_vertex + count within the vertex count.
    for (const WxmVertexCopySpan& copy : copies)
        if (copy.first_vertex > vertex_count || copy.count > vertex_count - copy.first_vertex)
            wxm_colour_patches_fail("003767e0: local colour copy outside the scene");
    std::uint64_t copied = 0;
    for (const WxmVertexCopySpan& copy : copies) {
        auto it = std::lower_bound(changed.begin(), changed.end(), copy.first_vertex);
        for (; it != changed.end() && *it < copy.first_vertex + copy.count; ++it) {
            // The destination is indexed from the copy's own first vertex, so it must have room
            // for count vertices.
            WxmVertex& vertex = copy.vertices[*it - copy.first_vertex];
            const std::uint8_t* rgb = colours.data() + 3ull * *it;
            // A colour byte of 128 becomes 1.0 and 255 becomes about 1.99.
            vertex.red = float(rgb[0]) / 128.0f;
            vertex.green = float(rgb[1]) / 128.0f;
            vertex.blue = float(rgb[2]) / 128.0f;
            // Counts writes rather than distinct vertices: one vertex covered by two copies adds
            // two.
            ++copied;
        }
    }
    return copied;
}

}  // namespace tovik
