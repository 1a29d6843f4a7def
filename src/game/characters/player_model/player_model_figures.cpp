/*
 * Prepares display copies of the player's figure for the scores display and compares recomputed
 * attach slots with the stored ones. A roster request passes a chain of checks, each of which
 * throws, before display_copy makes the figure and the caller's sink takes it over. The attach
 * re-run works on local slots and writes only its text, so the player's model is left as it was. A
 * poll for a part stream ends in an exception.
 */
#include "player_model_figures.h"

#include <stdexcept>

namespace tovik {

std::unique_ptr<AnimatedCharacter> display_copy(const AnimatedCharacter& character,
                                                const AnimationGraphManifest& motion_set) {
    // Null and 0 take the place of the morph data, and the curves and matrices passed below are
    // empty to match.
    std::vector<CharacterPart> parts;
    parts.reserve(character.parts().size());
    for (const CharacterPart& part : character.parts())
        parts.push_back(CharacterPart{part.name, part.mesh, nullptr, 0});
    return std::make_unique<AnimatedCharacter>(SkeletonDefinition(character.skeleton()), motion_set,
                                               std::move(parts), CharacterMorphCurves{},
                                               std::vector<Matrix16>{});
}

void build_default_appearance_figure(const DefaultFigureInputs& inputs, std::uint64_t slot) {
    if (inputs.record0_model)
        throw std::runtime_error(
            "002a47e0: on an app +250 level 0055d510[0] (the agent's appearance) is not the "
            "player's model (record 0's); not hosted");
    // The default of -2 (no front end) also ends here. For an index of -1 the message names
    // 0055d510[1] but still prints 00493a60 = -1.
    if (inputs.activated_agent != 0 || inputs.agent_appearance == nullptr) {
        const int index = inputs.activated_agent;
        // The console indexes the array with the byte's low bits: -1 lands on 1.
        const int shown = index == -1 ? 1 : index;
        throw std::runtime_error(
            "002a47e0: the default appearance 0055d510[" + std::to_string(shown) +
            "] is not the activated agent's (00493a60 = " + std::to_string(index) +
            "); only 0055d510[0] is hosted");
    }
    if (inputs.player == nullptr || inputs.motion_set == nullptr)
        throw std::runtime_error("002a47e0: display actor " + std::to_string(slot) +
                                 ": the player's figure is not built");
    if (!inputs.draw_scores_slot_figure)
        throw std::runtime_error("002a47e0: display actor " + std::to_string(slot) +
                                 ": the scores display slots (0035d430) are not built");

    ScoresSlotFigure figure;
    figure.figure = display_copy(*inputs.player, *inputs.motion_set);
    // Only the pointer is stored, so the motion set has to outlive the figure handed to the sink.
    figure.motion_set = inputs.motion_set;
    figure.slot = slot;
    inputs.draw_scores_slot_figure(std::move(figure));
}

void refuse_part_stream_poll(std::uint16_t cache_record, std::int32_t lod) {
    throw std::runtime_error("00389a50: cache record " + std::to_string(cache_record) + " LOD " +
                             std::to_string(lod) + " polled for a resident part");
}

void rerun_attach_slots(const AttachSlotRerun& player, std::string& text) {
    const ActorAttachModel* attach = player.attach_model;
    if (attach == nullptr || !attach->slots_present || player.hard_mesh == nullptr) return;
    // Starts zeroed, so a slot that the computation leaves alone is not counted as written.
    AttachSet slots{};
    compute_attach_points(player.hard_mesh->chunks, attach->node_matrices, BoneScales{}, slots);
    std::size_t written = 0;
    std::size_t identical = 0;
    for (std::size_t i = 0; i < kAttachSlotCount; ++i) {
        if (slots[i].present != 0) ++written;
        // Compared whether or not the slot was written, so the text can read 7 slots written, 10 /
        // 10 identical.
        if (attach_slot_equal(slots[i], attach->slots[i])) ++identical;
    }
    text = "0038e100 re-run on " + std::string(player.hard_mesh_name) + ": " +
           std::to_string(written) + " slots written, " + std::to_string(identical) +
           " / 10 identical to the activation's";
}

void rerun_attach_slots(const PlayerLook& player, std::string& text) {
    // An empty attach model becomes a null pointer, on which the other overload returns without
    // touching the text.
    rerun_attach_slots({player.attach_model ? &*player.attach_model : nullptr,
                        player.hard_mesh_model, player.hard_mesh_name},
                       text);
}

bool is_remote_human_figure(const std::vector<RemoteHumanFigure>& list, std::uint64_t record) {
    for (const RemoteHumanFigure& entry : list)
        if (entry.record == record) return true;
    return false;
}

}  // namespace tovik
