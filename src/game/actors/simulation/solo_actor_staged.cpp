// The staged run of one world step: every actor passes the same fixed stages
// in index order, so that no actor sees another half-way through a stage.
// The messages queued before the frame are delivered between the snapshot
// and the AI stage, all actors' and all AI controllers' together in global
// sequence order, by the play session's pump through the message pump.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "actor_message_merge.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

// Runs one world step for a set of actors: it resets their output frames, runs the respawn stage,
// freezes their queued messages and AI queues into one merge heap, and gives a caller-supplied
// dispatch a pump and a traversal callback. The dispatch has to drain the pump first and then call
// the traversal once, which runs the AI flush, the logic, root publication and presence. During
// the run each actor's current_frame points at the caller's frame and in_step marks its own stage
// calls. A destructor guard clears both however the run ends, and broken preconditions throw.
[[noreturn]] void solo_actor_staged_fail(const std::string& message) {
    throw std::runtime_error(message);
}

using QueuedMessage = SoloActorSimulation::Impl::QueuedMessage;

// Tells which of an actor's two queues a heap entry came from; an actor has at most one entry of
// each kind in the heap at a time.
constexpr std::uint8_t kMessageEntry = 0;
constexpr std::uint8_t kAiEntry = 1;

// Sets the actor's in-step byte for one of its own stage calls.
template <class Call>
void in_step(SoloActorSimulation::Impl& actor, Call&& call) {
    actor.in_step = 1;
    // The destructor resets the byte when the call throws as well. It writes 0 instead of the
    // earlier value, so calls for the same actor must not be nested.
    struct Clear {
        SoloActorSimulation::Impl& actor;
        ~Clear() { actor.in_step = 0; }
    } clear{actor};
    call();
}

// Tested afresh before each pass, so an actor that retires during its logic is left out of root
// publication and presence in the same step.
bool runs(const SoloActorSimulation::Impl& s) {
    return s.enabled != 0 && s.present != 0 && s.retired == 0;
}

}  // namespace

void SoloActorSimulation::adopt_input(const SoloActorFrameInput& input) {
    // A footstep component sets the byte from its own footstep pass.
    if (impl_->has_footstep_component == 0) impl_->last_foot = input.held;
}

// The timer counts in thousandths of the step's unit, so a step of 0.02 ticks it by 20. Everything
// after the early return happens only on the tick that fires.
void SoloActorSimulation::Impl::respawn_step() {
    const bool fired = respawn_timer.tick(step * 1000.0f);
    if (!fired) return;
    const bool state_15 = level_end_state.state == 15;
    // Refused before the frame record or the respawn state is changed, though the timer has
    // already ticked.
    if (state_15 && respawn_shown == 0 && health.no_ignition != 0 && !receivers.burning.extinguish)
        solo_actor_staged_fail(
            "Solo actor: extinguishing a burning actor (00186360) is not hosted");
    // current_frame is null outside a staged run, and then nothing is recorded. Byte 0 is taken
    // here to keep the value respawn_shown had before advance receives it.
    if (current_frame != nullptr) {
        current_frame->timed_state_bytes[0] = respawn_shown;
        current_frame->timed_state_bytes[1] = 1;
    }
    const std::uint32_t outcome =
        respawn_timer.advance(state_15, true, fader, health.invulnerable, respawn_shown);
    // Unpacks four one-byte results, lowest first: for an outcome of 0x01000001, byte(0) and
    // byte(3) are 1 while byte(1) and byte(2) are 0.
    const auto byte = [outcome](int index) {
        return static_cast<std::uint8_t>((outcome >> (8 * index)) & 0xffu);
    };
    // Comes after advance, so it tests respawn_shown and reports the invulnerable state as they
    // stand after that call. Byte 3 triggers the notice in other states than 15 too.
    if (network_game != 0 && owner->controlled() != 0 && receivers.network_burning_notifier &&
        ((state_15 && respawn_shown == 0) || byte(3) != 0))
        receivers.network_burning_notifier(health.invulnerable != 0, owner->controlled());
    if (byte(2) != 0) extinguish();
    // These bytes are merged with OR, so a bit set earlier in the same frame survives, unlike
    // bytes 0 and 1 above, which are overwritten.
    if (current_frame != nullptr) {
        current_frame->timed_state_bytes[2] |= byte(0);
        current_frame->timed_state_bytes[3] |= byte(1);
        current_frame->timed_state_bytes[4] |= byte(3);
    }
}

void SoloActorSimulation::Impl::respawn_input_stage() {
    respawn_step();
    if (!respawn_poll.poll(step * 1000.0f, fader)) return;
    // With a frame stamp source the notice is queued without a stamp; without one it carries an
    // explicit 0.
    owner->queue_notice(receivers.frame_stamp_source ? std::optional<std::uint32_t>{}
                                                     : std::optional<std::uint32_t>{0});
    if (network_game != 0 && controller.ai == nullptr && owner->controlled() != 0 &&
        receivers.respawn_callback)
        receivers.respawn_callback();
}

void SoloActorSimulation::Impl::deliver_snapshot_message(
    SoloActorSimulation& actor, const Impl* snapshot_state, const QueuedMessage& message,
    std::uint64_t position, const std::shared_ptr<SoloActorSimulation*>& cell) {
    // A rebuilt actor takes the messages of its slot, except those that
    // belong to the state they were queued to.
    const bool rebuilt = &actor.impl() != snapshot_state;
    // Kinds 0, 11, 15 and 16 are dropped for a rebuilt actor, while a kind such as 3 goes to the
    // new state. snapshot_state is only compared by address, never dereferenced, because the state
    // it named may be gone.
    if (rebuilt &&
        (message.kind == 0 || message.kind == 11 || message.kind == 15 || message.kind == 16))
        return;
    actor.impl().deliver_queued_message(message, position, cell, true);
}

void SoloActorSimulation::run_frame_staged(
    std::span<SoloActorSimulation* const> actors, std::span<SoloActorFrameInput> inputs,
    std::span<SoloActorFrame> frames, const std::function<void()>& after_ai,
    const std::function<void()>& after_logic,
    const std::function<std::optional<AppendedActor>()>& append,
    std::span<const std::uint8_t> flags,
    const std::function<void(ActorMessagePump&, std::function<void()>)>& dispatch) {
    // These checks come before any frame or actor is touched. Empty flags put every actor in the
    // traversal. An actor with flag 0 still gets the respawn stage, message delivery and the AI
    // flush, but no logic, root publication or presence. after_ai is called unconditionally and
    // must hold a callable; after_logic and append may be empty.
    const std::size_t count = actors.size();
    if (inputs.size() != count || frames.size() != count)
        solo_actor_staged_fail("Actor world: one input and one frame per actor");
    if (!flags.empty() && flags.size() != count)
        solo_actor_staged_fail("Actor world: one traversal flag per actor");
    for (std::size_t k = 0; k < flags.size(); ++k)
        if (flags[k] == 0 && actors[k]->impl().controller.ai == nullptr)
            solo_actor_staged_fail("Actor world: the player out of the traversal is not hosted");
    // Written as a negated equality so that a NaN step is refused too. That is why index 0 is
    // compared with itself.
    for (std::size_t k = 0; k < count; ++k)
        if (!(actors[k]->impl().step == actors[0]->impl().step))
            solo_actor_staged_fail("Actor world: every actor steps with the world's elapsed time");

    // One actor's share of the frozen snapshot, at the same index as in actors. sequences[i]
    // belongs to messages[i].
    struct Entry {
        const Impl* state = nullptr;
        std::shared_ptr<SoloActorSimulation*> cell;
        std::vector<QueuedMessage> messages;
        std::vector<std::uint64_t> sequences;
        ActorAiController* ai = nullptr;
        // True once the controller has accepted bind_actor. It then delivers through the merge, is
        // skipped by the later flush, and has its leftovers discarded when the snapshot closes.
        bool begun = false;
    };
    std::vector<Entry> entries;
    ActorMessageHeap heap;
    std::vector<SoloActorSimulation*> appended;
    bool pending = false;
    bool closed = false;
    bool delivering = false;
    // Kept apart from completed so that the end of the run can tell a traversal that was never
    // begun from one that threw and had its exception swallowed by the dispatch.
    bool started = false;
    bool completed = false;

    const auto close_snapshot = [&] {
        if (closed) return;
        // Set before the work, so a discard that throws is not repeated when the clean-up calls
        // this again.
        closed = true;
        for (Entry& entry : entries) {
            if (entry.begun) entry.ai->discard_messages();
            entry.messages.clear();
        }
    };
    const auto clean_up_run = [&] {
        heap.clear();
        // This runs from a destructor, where an escaping exception would end the program.
        try {
            close_snapshot();
        } catch (...) {
            // The step already ends with the first error.
        }
        entries.clear();
        for (SoloActorSimulation* actor : appended) {
            actor->impl().current_frame = nullptr;
            actor->impl().in_step = 0;
        }
        for (SoloActorSimulation* actor : actors) {
            actor->impl().current_frame = nullptr;
            actor->impl().in_step = 0;
        }
    };
    // A plain guard: the clean-up allocates nothing in a steady step.
    struct CleanUp {
        // The guard is declared after the heap, the entries and the appended list. Locals are
        // destroyed in reverse order, so those are still alive when it runs.
        const decltype(clean_up_run)& run;
        ~CleanUp() { run(); }
    } clean_up{clean_up_run};

    // The frame has to be fresh and attached before the input stage, because respawn_step writes
    // its timed bytes into it.
    for (std::size_t k = 0; k < count; ++k) {
        frames[k] = SoloActorFrame{};
        actors[k]->impl().current_frame = &frames[k];
        actors[k]->adopt_input(inputs[k]);
    }

    // Input stage.
    for (SoloActorSimulation* actor : actors) {
        Impl& s = actor->impl();
        in_step(s, [&] { s.respawn_input_stage(); });
    }

    // Snapshot stage: what is queued from now on waits for the next step.
    for (SoloActorSimulation* actor : actors) {
        Impl& s = actor->impl();
        s.take_snapshot();
        if (s.controller.ai != nullptr) s.controller.ai->begin_message_pass();
    }
    // A waiting AI message is enough to set pending, even if no actor has queued messages.
    // Otherwise entries and heap stay empty and the AI stage flushes every controller.
    for (SoloActorSimulation* actor : actors) {
        const Impl& s = actor->impl();
        if (!s.delivery_snapshot.empty() ||
            (s.controller.ai != nullptr && s.controller.ai->next_message_sequence()))
            pending = true;
    }

    if (pending) {
        entries.resize(count);
        // Two entries per actor is the most the heap holds, so three actors need room for six and
        // later pushes do not exceed it.
        heap.reserve(2 * count);
        for (std::size_t k = 0; k < count; ++k) {
            Entry& entry = entries[k];
            Impl& s = actors[k]->impl();
            entry.state = &s;
            entry.messages = std::move(s.delivery_snapshot);
            // A moved-from vector has unspecified contents, so it is emptied explicitly.
            s.delivery_snapshot.clear();
            snapshot_sequences(entry.messages, entry.sequences);
            entry.ai = s.controller.ai;
            std::optional<std::uint64_t> ai_sequence;
            if (entry.ai != nullptr) {
                entry.begun = entry.ai->bind_actor(*actors[k]);
                // A controller that refuses the binding stays out of the heap and is served by the
                // flush in the AI stage.
                if (entry.begun) ai_sequence = entry.ai->next_message_sequence();
            }
            // Such an entry keeps a null cell. The cell is dereferenced only for entries popped
            // from the heap, and this one is never pushed.
            if (entry.messages.empty() && !ai_sequence) continue;
            entry.cell = actors[k]->ensure_delivery_cell();
            const auto position = static_cast<std::uint32_t>(k);
            // Only the head of each queue enters the heap, which relies on ascending sequences
            // within a queue. With 5 and 9 for one actor and 7 for another, the heap starts with 5
            // and 7; popping 5 adds 9, giving 5, 7, 9.
            if (!entry.messages.empty())
                heap.push({entry.sequences.front(), position, 0, kMessageEntry});
            if (ai_sequence) heap.push({*ai_sequence, position, 0, kAiEntry});
        }
    }

    // The pump's and the traversal's lambdas work on this frame's locals; the
    // std::functions hold only their addresses and so allocate nothing.
    ActorMessagePump pump;
    pump.next_sequence = [&heap]() -> std::optional<std::uint64_t> {
        if (heap.empty()) return std::nullopt;
        return heap.top().sequence;
    };
    // Delivers everything up to and including limit; later entries stay in the heap for the next
    // call.
    const auto deliver_through = [&](std::uint64_t limit) {
        if (delivering) solo_actor_staged_fail("Recursive actor message snapshot delivery");
        delivering = true;
        struct Clear {
            bool& flag;
            ~Clear() { flag = false; }
        } clear{delivering};
        while (!heap.empty() && heap.top().sequence <= limit) {
            const ActorMessageMergeEntry next = heap.pop();
            Entry& entry = entries[next.entry];
            // Read through the cell for every message, since an earlier handler may have removed
            // or replaced the actor. On null the successor is not pushed, so the rest of that
            // queue is dropped with it.
            SoloActorSimulation* actor = *entry.cell;
            if (actor == nullptr) continue;  // detached or destroyed since the snapshot
            if (next.kind == kMessageEntry) {
                // The successor goes in before the handler runs, so next_sequence already counts
                // it during the call.
                if (next.position + 1 < entry.messages.size())
                    heap.push({entry.sequences[next.position + 1], next.entry, next.position + 1,
                               kMessageEntry});
                Impl::deliver_snapshot_message(*actor, entry.state, entry.messages[next.position],
                                               next.position, entry.cell);
                continue;
            }
            // The AI window ends before the next pending message, so the
            // controller's own messages interleave in global order.
            std::uint64_t bound = limit;
            // With limit 20 and 12 on top of the heap, the bound is 11. A controller holding 8, 11
            // and 15 delivers the first two and is pushed back below at 15.
            if (!heap.empty()) bound = std::min(limit, heap.top().sequence - 1);
            in_step(actor->impl(), [&] { entry.ai->deliver_messages(*actor, bound); });
            if (const auto s = entry.ai->next_message_sequence())
                heap.push({*s, next.entry, 0, kAiEntry});
        }
    };
    pump.deliver_through = [body = &deliver_through](std::uint64_t limit) { (*body)(limit); };

    const auto traversal_body = [&] {
        if (started) solo_actor_staged_fail("Actor traversal advanced twice");
        // The dispatch must have drained the pump by now, because closing the snapshot throws away
        // whatever is left.
        if (!heap.empty()) solo_actor_staged_fail("Actor traversal with an undelivered snapshot");
        started = true;
        close_snapshot();

        // AI stage: every controller begins its delivery once per step; one
        // that took part in the merged delivery has delivered already.
        for (std::size_t k = 0; k < count; ++k) {
            SoloActorSimulation& actor = *actors[k];
            Impl& s = actor.impl();
            if (s.controller.ai == nullptr) continue;
            // pending has to be tested first: entries is sized only when something was queued.
            if (pending && entries[k].begun) continue;
            in_step(s, [&] { s.controller.ai->flush_messages(actor); });
        }
        after_ai();

        const auto logic = [](SoloActorSimulation& actor, const SoloActorFrameInput& input) {
            Impl& s = actor.impl();
            in_step(s, [&] {
                // pre_step runs even for an actor that is not running. The running test follows
                // it, so a change made there counts in this step.
                if (s.controller.ai != nullptr) s.controller.ai->pre_step(actor, s.step);
                if (runs(s)) s.logic(input);
            });
        };
        for (std::size_t k = 0; k < count; ++k)
            if (flags.empty() || flags[k] != 0) logic(*actors[k], inputs[k]);
        if (after_logic) after_logic();

        std::vector<std::pair<SoloActorFrame*, const SoloActorFrameInput*>> appended_io;
        if (append) {
            // Each appended actor finishes its logic before append is asked again. It gets no
            // respawn stage, snapshot or AI flush in this step, but joins root publication and
            // presence below.
            while (const std::optional<AppendedActor> next = append()) {
                if (next->actor == nullptr || next->frame == nullptr || next->input == nullptr)
                    solo_actor_staged_fail(
                        "Actor world: an appended actor needs its frame and input");
                if (std::find(actors.begin(), actors.end(), next->actor) != actors.end())
                    solo_actor_staged_fail(
                        "Actor world: an appended actor is already in the traversal");
                if (std::find(appended.begin(), appended.end(), next->actor) != appended.end())
                    solo_actor_staged_fail("Actor world: an actor appended twice");
                if (count != 0 && !(next->actor->impl().step == actors[0]->impl().step))
                    solo_actor_staged_fail(
                        "Actor world: every actor steps with the world's elapsed time");
                *next->frame = SoloActorFrame{};
                next->actor->impl().current_frame = next->frame;
                next->actor->adopt_input(*next->input);
                // Listed before its logic runs, so the clean-up detaches it if the logic throws.
                // appended and appended_io grow together and share an index.
                appended.push_back(next->actor);
                appended_io.emplace_back(next->frame, next->input);
                logic(*next->actor, *next->input);
            }
        }

        // Physical response with root publication, then presence.
        const auto each_running = [&](auto&& call) {
            for (std::size_t k = 0; k < count; ++k)
                if ((flags.empty() || flags[k] != 0) && runs(actors[k]->impl()))
                    call(*actors[k], inputs[k]);
            for (std::size_t j = 0; j < appended.size(); ++j)
                if (runs(appended[j]->impl())) call(*appended[j], *appended_io[j].second);
        };
        // Two separate loops, so every running actor has published its roots before the first
        // presence pass starts.
        each_running([](SoloActorSimulation& actor, const SoloActorFrameInput& input) {
            in_step(actor.impl(), [&] { actor.impl().publish_roots(input); });
        });
        each_running([](SoloActorSimulation& actor, const SoloActorFrameInput&) {
            in_step(actor.impl(), [&] { actor.impl().presence_pass(); });
        });
        // Reached only if no pass threw.
        completed = true;
    };
    const std::function<void()> traversal = [body = &traversal_body] { (*body)(); };

    if (!dispatch) solo_actor_staged_fail("Actor staged frame requires dispatch");
    dispatch(pump, traversal);
    if (!started) solo_actor_staged_fail("Actor staged dispatch omitted traversal");
    if (!completed) solo_actor_staged_fail("Actor staged dispatch caught failed traversal");
}

}  // namespace tovik
