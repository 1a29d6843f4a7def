#pragma once
// The stages a level installs into its frame loop, each under its name in
// the frame order (level_frame_order.h): `stages.add("camera", fn)`. A name
// the order does not know, one the loop runs itself, or one added twice is
// refused with an error naming it.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "level_frame_order.h"

namespace tovik::play {

struct FrameLoop;
struct FrameControls;

// What a stage is handed: the loop, and what its phase knows.
struct FrameStageCall {
    FrameLoop& loop;
    float dt = 0.0f;         // a step pass: the step's dt
    // A step pass: whether it is the frame's last planned step; after a
    // pass: whether it was the frame's last.
    bool last_step = false;
    int steps = 0;           // the frame tail: the frame's world steps
    // A step pass: its controls, which the stages before the GUI hold may
    // still change.
    FrameControls* controls = nullptr;
    // Set by a stage of the GUI hold when the GUI holds the world: the pass
    // ends as a held one (the counter goes on, no world step).
    bool held = false;
    // Set with `held` by a hold under which the LAN game's frame goes on (the
    // network lobby, which waits for the other consoles).
    bool network_goes_on = false;
    // Set by the level end when the level ended: the frame's passes end.
    bool stop = false;
};

using FrameStage = std::function<void(FrameStageCall&)>;

class FrameStages {
public:
    void add(std::string_view name, FrameStage stage);
    bool has(std::string_view name) const;
    // Takes the stage out again (its level pass is over, or a harness
    // wraps it); empty when none was installed.
    FrameStage take(std::string_view name);
    // Runs the stage installed at `index` of the frame order, if any.
    void run(std::size_t index, FrameStageCall& call) const {
        if (stages_[index]) stages_[index](call);
    }
    // Runs the stage named `name`; nothing when none is installed.
    void run(std::string_view name, FrameStageCall& call) const;
    // The installed stages' names in frame order.
    std::vector<std::string> names() const;

private:
    std::array<FrameStage, kFrameOrderSize> stages_{};
};

}  // namespace tovik::play
