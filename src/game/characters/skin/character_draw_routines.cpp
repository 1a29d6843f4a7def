/*
 * Looks up the matrix of a figure's attach slot and the replacement model of a gun part without
 * changing any state, and forwards one worker job to the skinning pass.
 */
#include "character_draw_routines.h"

#include <stdexcept>

#include "character_skinning_pass.h"

namespace tovik {

std::optional<ConsoleMatrix> figure_attach_matrix(const AttachSet& slots, std::uint8_t slot,
                                                  std::span<const ConsoleMatrix> skeleton,
                                                  const ConsoleMatrix& transform) {
    if (slot >= slots.size())
        throw std::runtime_error("0019f350: the figure's attach slot outside its ten slots");
    const AttachSlot& record = slots[slot];
    // Tested before the node, so an absent slot with a node outside the skeleton gives empty
    // instead of throwing.
    if (!record.present) return std::nullopt;
    // Only the low byte names the node: a word of 0x0105 reads node 5.
    const std::uint32_t node = record.node_word & 0xFFu;
    if (node >= skeleton.size())
        throw std::runtime_error("0019f350: the figure's attach point node outside the skeleton");
    return multiply_matrices(record.frame, multiply_matrices(skeleton[node], transform));
}

const gfx::ReplacementModel* weapon_attach_entry(const GunOverrideMap& overrides,
                                                 std::int32_t handle, std::uint32_t part,
                                                 std::uint32_t lod) {
    const auto found = overrides.find(handle);
    if (found == overrides.end() || !found->second || part >= 8 || lod > 1) return nullptr;
    return found->second->entries[lod][part].get();
}

void skin_character_job(CharacterSkinningPass& pass, std::size_t slot) {
    pass.skin_slot(slot);
}

}  // namespace tovik
