/*
 * Classes hit parts by name and keeps the gore bytes of an actor through a growth cycle. While the
 * counter is positive the stored bytes stay as they are and the counter serves as a shared offset,
 * added only when apply_character_gore makes the drawing words. apply_pending_gore folds that
 * offset into the bytes and restarts the counter at 1; step_gore_growth advances it and finally
 * settles the bytes at 90. Both byte-changing paths go through change_gore_bytes, which leaves
 * zero bytes alone, so growth never spreads to a clean vertex.
 */
#include "character_gore.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "body_vector_math.h"

namespace tovik {
namespace {

using body_math::fail;

// `text` is compared with the name from its second character on; `flag` is either 0 or bit 7 of
// the result.
struct ClassRow {
    std::string_view text;
    std::uint8_t klass;
    std::uint8_t flag;
};

// Read in order; a later match replaces an earlier one.
constexpr std::array<ClassRow, 26> kClassRows = {{
    {"LEG", 8, 0},           {"PAN", 8, 0},           {"TOR", 8, 0},
    {"ARM", 8, 0},           {"HAN", 8, 0},           {"EYE", 4, 0},
    {"NEC", 4, 0},           {"MOU", 4, 0},           {"HEA", 4, 0},
    {"BEA", 28, 0},          {"LEN", 4, 0},           {"GLA", 4, 0},
    {"EAR", 28, 0},          {"HAI", 28, 0},          {"MAS", 4, 0},
    {"HAT", 4, 0},           {"TIE", 28, 0},          {"HOL", 28, 0},
    {"BEL", 28, 0},          {"VES", 12, 0},          {"JAC", 8, 0},
    {"HAT-_HLM", 16, 0},     {"HAT-_RYU", 12, 0x80},  {"JACK_FIR", 20, 0x80},
    {"VEST_TANK", 20, 0x80}, {"VEST_REBR", 20, 0x80},
}};

// Armour pieces named apart from the rows, read at characters 2 to 10.
constexpr std::array<std::string_view, 4> kArmourNames = {"BOOT_FIR_", "LEGS_FIR_", "SHIR_FIR_",
                                                          "MASK_2FI_"};

// Runs `change` on every non-zero gore byte of every present array, after
// checking the arrays against the parts' LOD0 meshes.
template <typename Change>
void change_gore_bytes(std::span<const HitPart> parts, ActorGoreState& state, Change change) {
    // The arrays are matched to parts by index, so the counts must agree. The remaining checks run
    // part by part, and a throw leaves the earlier parts already changed.
    if (state.arrays.size() != parts.size())
        fail("Hit volumes: gore arrays differ from the part count");
    for (std::size_t d = 0; d < parts.size(); ++d) {
        GoreArray& array = state.arrays[d];
        if (!array.present) continue;
        if (parts[d].lod0 == nullptr) fail("Hit volumes: gore array on a part without a LOD0 mesh");
        const auto& chunks = parts[d].lod0->chunks;
        if (array.bytes.size() / kGoreBytesPerChunk < chunks.size())
            fail("Hit volumes: gore array shorter than its LOD0 chunks");
        for (std::size_t j = 0; j < chunks.size(); ++j) {
            for (std::size_t k = 0; k < chunks[j].vertices.size(); ++k) {
                const std::size_t at = kGoreBytesPerChunk * j + k;
                // Only a chunk of more than 32 vertices at the array's end
                // reaches past it; the reader never makes one.
                if (at >= array.bytes.size())
                    fail("Hit volumes: gore array shorter than its LOD0 chunks");
                if (array.bytes[at] != 0) array.bytes[at] = change(array.bytes[at]);
            }
        }
    }
}

}  // namespace

std::uint8_t part_hit_class(std::string_view name) {
    // Names are cut to 16 characters, and shorter ones are padded with zeros that match no row
    // text, so the fixed-length view below stays inside the buffer.
    std::array<char, 16> buffer{};
    std::memcpy(buffer.data(), name.data(), std::min<std::size_t>(name.size(), buffer.size()));
    const std::string_view after_first(buffer.data() + 1, buffer.size() - 1);
    // Class 8 is what a name matching no row gets.
    std::uint8_t klass = 8, flag = 0;
    for (const ClassRow& row : kClassRows) {
        if (after_first.substr(0, row.text.size()) != row.text) continue;
        klass = row.klass;
        // A set flag is kept: a later match without one changes the class but does not clear it.
        if (row.flag != 0) flag = row.flag;
    }
    // Runs after the rows so that it wins over them: LEGS_FIR_ matches LEG (8) first and ends as
    // 12.
    for (std::string_view armour : kArmourNames) {
        if (after_first.substr(0, armour.size()) == armour) klass = 12;
    }
    return static_cast<std::uint8_t>(klass | flag);
}

void apply_pending_gore(std::span<const HitPart> parts, ActorGoreState& state) {
    if (state.counter == 0) return;
    const std::int32_t counter = state.counter;
    // With counter 20, a byte of 30 becomes 50 and one of 80 is capped at 90. With the settled
    // counter of -1, a byte of 90 becomes 89, which the new counter of 1 brings back to 90 when
    // drawn. A negative sum would wrap to a large value and give 90.
    change_gore_bytes(parts, state, [counter](std::uint8_t b) {
        const auto sum = static_cast<std::uint32_t>(std::int64_t{b} + counter);  // wraps as 32 bits
        return sum < 91 ? static_cast<std::uint8_t>(sum) : kGoreFull;
    });
    state.counter = 1;
}

void settle_gore(std::span<const HitPart> parts, ActorGoreState& state) {
    change_gore_bytes(parts, state, [](std::uint8_t) { return kGoreFull; });
}

// A cleared growth_flag ends the growth at once, on odd frames too. Otherwise the counter rises on
// even frames only, so from 1 it takes 89 of them to reach 90.
bool step_gore_growth(std::span<const HitPart> parts, ActorGoreState& state,
                      std::uint8_t growth_flag, std::uint32_t frame) {
    if (state.counter <= 0) return false;
    if (growth_flag == 0) {
        settle_gore(parts, state);
        state.counter = -1;
        return true;
    }
    if ((frame & 1u) != 0) return false;
    state.counter += 1;
    // By now settling changes no drawn level: even a byte of 1 was drawn at 1 + 89 = 90 on the
    // step before.
    if (state.counter < 90) return false;
    state.counter = -1;
    settle_gore(parts, state);
    return true;
}

std::int32_t pending_gore_offset(std::int32_t counter) {
    return std::max(0, counter);
}

std::vector<CharacterGoreSubtract> apply_character_gore(std::span<const SkmChunk> chunks,
                                                        std::span<const std::uint8_t> bytes,
                                                        std::int32_t offset,
                                                        std::size_t expected_vertices) {
    std::vector<CharacterGoreSubtract> words;
    apply_character_gore(chunks, bytes, offset, expected_vertices, words);
    return words;
}

// On a throw `words` holds whatever was produced so far, so its contents are usable only after a
// normal return.
void apply_character_gore(std::span<const SkmChunk> chunks, std::span<const std::uint8_t> bytes,
                          std::int32_t offset, std::size_t expected_vertices,
                          std::vector<CharacterGoreSubtract>& words) {
    words.clear();
    if (bytes.size() / kGoreBytesPerChunk < chunks.size())
        fail("Character gore: gore array shorter than its LOD0 chunks");
    for (std::size_t j = 0; j < chunks.size(); ++j) {
        const SkmChunk& chunk = chunks[j];
        // A larger chunk would read gore bytes belonging to the next one.
        if (chunk.vertices.size() > kGoreBytesPerChunk)
            fail("Character gore: chunk with more than 32 vertices");
        const bool flare = chunk.program == 12 || chunk.program == 14;
        for (std::size_t k = 0; k < chunk.vertices.size(); ++k) {
            const std::uint8_t d = bytes[kGoreBytesPerChunk * j + k];
            if (d != 0 && flare) {
                fail(
                    "0x3058: a gore byte on a flare chunk (character program 0x518 / 0x570) is "
                    "not hosted");
            }
            // Tests the low seven bits only, so 0x80 draws as clean just like 0.
            if ((d & 0x7F) == 0) {
                words.push_back(0);
                continue;
            }
            // d is at least 1 here, so an offset of -1 or more keeps m from going negative, and a
            // negative m would corrupt the shifted word. Clean vertices never reach this check.
            if (offset < -1) fail("Character gore: 123.y below -1.0");
            // A byte of 30 with offset 20 gives m = 50, low byte (12 + 1) / 2 = 6 and the word
            // 0x3206. The cap of 90 gives 0x5A0B, so the low part never reaches the high byte.
            const std::int32_t m = std::min<std::int32_t>(offset + d, kGoreFull);
            words.push_back(static_cast<CharacterGoreSubtract>((m << 8) | (((m / 4) + 1) / 2)));
        }
    }
    // The words are matched to drawn vertices purely by position, so a differing count means the
    // mesh and the geometry do not correspond.
    if (words.size() != expected_vertices)
        fail("Character gore: LOD0 chunk vertices differ from the drawn geometry");
}

}  // namespace tovik
