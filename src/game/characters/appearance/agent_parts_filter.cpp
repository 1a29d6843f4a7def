/*
 * Works out which part rows an agent still has locked, and moves patch textures off locked ones.
 * The row filter starts from the points threshold, removes rows the agent unlocked individually,
 * and compares the remaining count with the one stored in the agent to notice new unlocks. The
 * patch step works on a raw appearance block and takes the locked and the full name lists from its
 * caller. It finds and advances patches with the modify screen's helpers.
 */
#include "agent_parts_filter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "agent_modify_edit.h"
#include "appearance_block.h"
#include "appearance_keys.h"

namespace tovik {
namespace {

constexpr std::size_t kMostPartRows = 0x1800000;

// Handed to the block walkers as their `past_block` callback, which must not return: they rely on
// it to stop a read outside the block.
[[noreturn]] void slot_read_past_block() {
    raise_appearance_parts_error("a slot read past the 0x440-byte appearance block");
}

}  // namespace

void raise_appearance_parts_error(std::string_view text) {
    throw std::runtime_error("Appearance parts 00405a60: " + std::string(text));
}

std::vector<std::int32_t>& parts_above_points(std::vector<std::int32_t>& out,
                                              const std::vector<AgentPartRow>& rows,
                                              std::int32_t points) {
    if (rows.size() > kMostPartRows)
        throw std::runtime_error(
            "Parts list 003301e0: more rows than 00139200 grows to (it aborts)");
    out.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The comparison is strict, so with 100 points a row needing 100 is open and one needing
        // 101 is listed. The entries are row indexes in ascending order.
        if (rows[i].unlock_points > points) out.push_back(static_cast<std::int32_t>(i));
    }
    return out;
}

// `out` is assigned last, so when a check throws, the caller's list and the agent's words keep
// their values.
std::vector<std::int32_t>& filter_agent_parts(std::vector<std::int32_t>& out, AgentData& agent,
                                              const AgentExtras& /*extras*/,
                                              const std::vector<AgentPartRow>& rows,
                                              std::int32_t points) {
    std::vector<std::int32_t> locked;
    parts_above_points(locked, rows, points);
    const std::int32_t unlocked = agent.word(kAgentUnlockedPartCount);
    if (unlocked > 0) {
        // The count word and the vector are stored apart, so they are checked against each other
        // before the loop indexes by the count.
        if (static_cast<std::size_t>(unlocked) > agent.unlocked_part_rows.size())
            throw std::runtime_error(
                "Parts filter 00332500: +b5c counts more parts than the agent's vector holds");
        for (std::int32_t k = 0; k < unlocked; ++k) {
            const auto at = std::find(locked.begin(), locked.end(),
                                      agent.unlocked_part_rows[static_cast<std::size_t>(k)]);
            // A row already open by points, or listed twice among the unlocked ones, is not found
            // and changes nothing.
            if (at == locked.end()) continue;
            // The last entry takes the freed place: the order is not kept.
            *at = locked.back();
            // Removing row 2 from {2, 5, 9} leaves {9, 5}. When the match is the last entry, it is
            // copied onto itself and then dropped.
            locked.pop_back();
        }
    }
    const auto size = static_cast<std::int32_t>(locked.size());
    const std::int32_t remembered = agent.word(kAgentLockedPartCount);
    // A negative count means none has been stored yet: the present one becomes the baseline
    // without raising the flag. Later, 10 remembered and 8 found sets the flag and stores 8, and a
    // repeat call with 8 changes nothing. A larger count leaves the remembered one as it is.
    if (remembered < 0) {
        agent.set_word(kAgentLockedPartCount, size);
    } else if (size < remembered) {
        agent.set_word(kAgentNewPartsUnlocked, 1);
        agent.set_word(kAgentLockedPartCount, size);
    }
    out = std::move(locked);
    return out;
}

bool block_name_equals(const std::uint8_t* block, std::size_t size, std::size_t offset,
                       std::string_view name) {
    return block_bytes_name_equal(block, size, offset, name, slot_read_past_block);
}

// Only the texture keys of the three patch pairs can change, and only when the present texture is
// not available.
void settle_patch_textures(std::uint8_t* block, std::size_t size,
                           const std::vector<std::string>& locked_names,
                           const std::vector<std::string>& all_names) {
    if (size != kAppearanceBlockSize)
        raise_appearance_parts_error("the appearance block is not 0x440 bytes");
    std::vector<AppearanceKey> available;
    available.reserve(all_names.size());
    for (const std::string& name : all_names) available.push_back(appearance_key_from_name(name));
    for (const std::string& name : locked_names) {
        if (name.find('\0') != std::string::npos)
            raise_appearance_parts_error("a part row name holds a NUL");
        if (name.find('.') != std::string::npos) continue;
        const auto at =
            std::find(available.begin(), available.end(), appearance_key_from_name(name));
        // Blanking the entry takes the key out of later matches without shifting the vector.
        if (at != available.end()) at->fill(0);
    }
    const auto is_available = [&](const AppearanceKey& key) {
        return std::find(available.begin(), available.end(), key) != available.end();
    };
    for (const std::string_view slot : {"PATC1", "PATC2", "PATC3"}) {
        const int pair = find_named_pair(block, size, slot, slot_read_past_block);
        // A block without this patch slot is left alone, and the next slot is tried.
        if (pair < 0) continue;
        std::uint8_t* texture_bytes = block + pair_texture_offset(static_cast<std::size_t>(pair));
        AppearanceKey texture;
        std::memcpy(texture.data(), texture_bytes, texture.size());
        if (is_available(texture)) continue;
        const PatchNumbering numbering =
            slot == "PATC3" ? PatchNumbering::kHat : PatchNumbering::kArm;
        // The number advances on the local copy and reaches the block only when it names an
        // available texture. If 32 steps find none, the block keeps the texture it had.
        for (int attempt = 0; attempt < 32; ++attempt) {
            advance_patch_number(texture, numbering);
            if (!is_available(texture)) continue;
            std::memcpy(texture_bytes, texture.data(), texture.size());
            break;
        }
    }
}

}  // namespace tovik
