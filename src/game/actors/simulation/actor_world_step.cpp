// The world's step: the traversal of this step, the callbacks the staged run
// needs around the play session's pump, and the per-slot frames it returns.

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_world.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void actor_world_step_fail(const char* message) {
    throw std::runtime_error(message);
}

}  // namespace

// Requests are copied, not consumed: the request bits stay set, so running this again gives the
// same answer. It runs at the start of a step and again after the AI phase, which lets a removal
// requested by an actor's AI take effect within the same step.
void ActorWorld::take_removals() {
    for (std::uint64_t index = 0; index < actors_.size(); ++index)
        if (bit(removal_requested_bits_, index)) set_bit(removed_bits_, index);
}

std::vector<SoloActorFrame> ActorWorld::step_staged(std::span<const SoloActorFrameInput> inputs,
                                                    const MessagePumpDriver& pump,
                                                    const InputRefresh& refresh) {
    std::vector<SoloActorFrame> result;
    step_staged(inputs, pump, refresh, result);
    return result;
}

void ActorWorld::step_staged(std::span<const SoloActorFrameInput> inputs,
                             const MessagePumpDriver& pump, const InputRefresh& refresh,
                             std::vector<SoloActorFrame>& result) {
    // Inputs are indexed by slot, so deleted slots need an entry too, even though it is never
    // read.
    if (inputs.size() != actors_.size()) actor_world_step_fail("Actor world: one input per actor");
    // A step started inside another one keeps its lists to itself.
    std::optional<StepBuffers> nested;
    // The outer step still holds references into step_buffers_, and clearing those lists here
    // would pull them from under it.
    if (stepping_) nested.emplace();
    StepBuffers& buffers = nested ? *nested : step_buffers_;
    stepping_ = true;
    // A destructor does this so that a throw from the run or a hook also resets the world. Being
    // declared after `nested`, it runs first and drops the pointers in step_context_ before the
    // buffers they may point to are gone.
    struct CleanUp {
        ActorWorld& world;
        ~CleanUp() {
            world.step_context_ = {};
            world.retired_.clear();
            world.retained_.clear();
            world.stepping_ = false;
        }
    } clean_up{*this};
    take_removals();

    const std::size_t slots = actors_.size();
    std::vector<SoloActorSimulation*>& traversal = buffers.traversal;
    std::vector<std::uint64_t>& indexes = buffers.indexes;
    std::vector<SoloActorFrameInput>& step_inputs = buffers.inputs;
    traversal.clear();
    indexes.clear();
    step_inputs.clear();
    traversal.reserve(slots);
    indexes.reserve(slots);
    step_inputs.reserve(slots);
    for (std::uint64_t index = 0; index < slots; ++index) {
        // Deleted slots leave the traversal entirely, while removed ones stay in it with flag 0.
        // Position k therefore differs from the slot number: with slots 0 to 3 and slot 1 deleted,
        // indexes is {0, 2, 3} and k = 1 means slot 2.
        if (bit(deleted_bits_, index)) continue;
        traversal.push_back(actors_[index].get());
        step_inputs.push_back(inputs[index]);
        indexes.push_back(index);
    }
    std::vector<std::uint8_t>& flags = buffers.flags;
    flags.assign(traversal.size(), 0);
    for (std::size_t k = 0; k < traversal.size(); ++k)
        flags[k] = bit(removed_bits_, indexes[k]) ? 0 : 1;
    // The staged run resets every frame record before the step.
    std::vector<SoloActorFrame>& frames = buffers.frames;
    frames.resize(traversal.size());
    step_context_ = {&traversal, &indexes, &frames, &step_inputs};

    // Actors added while the step runs land at or beyond this first count, so the cursor visits
    // just those, in slot order.
    std::uint64_t cursor = slots;
    // Made on the first append: an empty deque still allocates.
    std::optional<std::deque<SoloActorFrame>> appended_frames;
    // Runs parallel to appended_frames: entry j is the slot whose frame is element j.
    std::vector<std::uint64_t> appended_slots;
    const SoloActorFrameInput appended_input{};

    // Each callback below is a lambda over this frame's locals, handed on
    // through a wrapper that holds only its address, which std::function keeps
    // without allocating.
    const auto after_ai_body = [&] {
        take_removals();
        for (std::size_t k = 0; k < traversal.size(); ++k) {
            const std::uint64_t index = indexes[k];
            // Unlike the flags set before the run, this also tests the deleted bits, because a
            // slot may be deleted after the traversal was built.
            flags[k] = (bit(removed_bits_, index) || bit(deleted_bits_, index)) ? 0 : 1;
            if (flags[k] == 0 && traversal[k]->impl().controller.ai == nullptr)
                actor_world_step_fail("Actor world: the player out of the traversal is not hosted");
        }
        // The hooks see the number of the step in progress, since the count goes up only after the
        // run.
        if (ai_done_hook_) ai_done_hook_(frame_count_);
    };
    const std::function<void()> after_ai = [body = &after_ai_body] { (*body)(); };
    std::function<void()> after_logic;
    if (logic_done_hook_) after_logic = [this] { logic_done_hook_(frame_count_); };
    const auto append_body = [&]() -> std::optional<SoloActorSimulation::AppendedActor> {
        // An actor both added and removed in this step is passed over. With 3 slots at the start,
        // 5 now and slot 3 removed, the first call returns slot 4 and the next returns nothing.
        while (cursor < actors_.size() &&
               (bit(removed_bits_, cursor) || bit(deleted_bits_, cursor)))
            ++cursor;
        if (cursor >= actors_.size()) return std::nullopt;
        if (!appended_frames) appended_frames.emplace();
        // The frame's address is handed out below, and a deque keeps earlier elements in place
        // when it grows at the end, which a vector would not.
        appended_frames->emplace_back();
        appended_slots.push_back(cursor);
        SoloActorSimulation* actor = actors_[cursor].get();
        ++cursor;
        return SoloActorSimulation::AppendedActor{actor, &appended_frames->back(), &appended_input};
    };
    const std::function<std::optional<SoloActorSimulation::AppendedActor>()> append =
        [body = &append_body] { return (*body)(); };
    bool advanced = false;
    const auto dispatch_body = [&](ActorMessagePump& messages,
                                   const std::function<void()>& continuation) {
        if (!pump) actor_world_step_fail("Actor staged frame requires dispatch");
        // The pump chooses when to call this. Every message must have been taken by then, and a
        // second call throws.
        const auto advance_body = [&] {
            if (advanced) actor_world_step_fail("Actor traversal advanced twice");
            if (messages.next_sequence())
                actor_world_step_fail("Actor traversal with an undelivered snapshot");
            advanced = true;
            if (refresh) {
                const std::span<const SoloActorFrameInput> fresh = refresh();
                // actors_ may have grown since the step began, so the refreshed list must cover
                // the new slots as well as those in the traversal.
                if (fresh.size() != actors_.size())
                    actor_world_step_fail("Actor world: one refreshed input per actor");
                for (std::size_t k = 0; k < traversal.size(); ++k) {
                    step_inputs[k] = fresh[indexes[k]];
                    traversal[k]->adopt_input(step_inputs[k]);
                }
            }
            continuation();
        };
        const std::function<void()> advance = [body = &advance_body] { (*body)(); };
        pump(messages, advance);
    };
    const std::function<void(ActorMessagePump&, std::function<void()>)> dispatch =
        [body = &dispatch_body](ActorMessagePump& messages, std::function<void()> continuation) {
            (*body)(messages, continuation);
        };

    SoloActorSimulation::run_frame_staged(traversal, step_inputs, frames, after_ai, after_logic,
                                          append, flags, dispatch);
    collision_world_->clear_velocities();
    // Reached only when the run returns normally; a step that throws keeps its number.
    ++frame_count_;

    // The caller's list keeps its storage; slots that were not stepped (the
    // traversal's indexes ascend) get default frames.
    result.resize(actors_.size());
    std::uint64_t next = 0;
    // One extra pass with k at the end fills the tail. With 5 slots and indexes {0, 2}, slots 0
    // and 2 take frames 0 and 1, slot 1 is defaulted on the way, and the last pass defaults slots
    // 3 and 4.
    for (std::size_t k = 0; k <= traversal.size(); ++k) {
        const std::uint64_t stepped = k < traversal.size() ? indexes[k] : actors_.size();
        for (; next < stepped; ++next) result[next] = SoloActorFrame{};
        if (k < traversal.size()) result[next++] = std::move(frames[k]);
    }
    // Must follow the loop above, which has just written default frames to these same slots.
    for (std::size_t j = 0; j < appended_slots.size(); ++j)
        result[appended_slots[j]] = std::move((*appended_frames)[j]);
}

}  // namespace tovik
