/*
 * Keeps the stages in an array with one slot per place in the frame order, so a name is turned
 * into an index and the rest works on that slot. Adding fills an empty slot, taking empties it
 * again and running an empty slot does nothing, while an unknown name throws from each lookup.
 */
#include "level_frame_stages.h"

#include <stdexcept>
#include <utility>

namespace tovik::play {
namespace {

std::size_t place_of(std::string_view name) {
    const std::optional<std::size_t> index = frame_order_index(name);
    if (!index) {
        throw std::runtime_error("Frame loop: stage " + std::string(name) + " has no place in the frame order");
    }
    return *index;
}

}  // namespace

void FrameStages::add(std::string_view name, FrameStage stage) {
    const std::size_t index = place_of(name);
    if (level_frame_order[index].built_in) {
        throw std::runtime_error("Frame loop: stage " + std::string(name) + " is run by the loop itself");
    }
    // The checks all come before the move, so a refused add leaves the slot as it was.
    if (stages_[index]) throw std::runtime_error("Frame loop: stage " + std::string(name) + " is added twice");
    if (!stage) throw std::runtime_error("Frame loop: stage " + std::string(name) + " is added empty");
    stages_[index] = std::move(stage);
}

bool FrameStages::has(std::string_view name) const {
    return static_cast<bool>(stages_[place_of(name)]);
}

FrameStage FrameStages::take(std::string_view name) { return std::exchange(stages_[place_of(name)], nullptr); }

void FrameStages::run(std::string_view name, FrameStageCall& call) const {
    run(place_of(name), call);
}

std::vector<std::string> FrameStages::names() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kFrameOrderSize; ++i) {
        if (stages_[i]) out.emplace_back(level_frame_order[i].name);
    }
    return out;
}

}  // namespace tovik::play
