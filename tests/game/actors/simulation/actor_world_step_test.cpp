/*
 * Runs whole world steps and compares one shared log with the expected order of deliveries and
 * updates. World queues checkpoint messages, whose sequence numbers come from one counter for all
 * actors; a step then hands a pump and an advance function to the test's driver. The driver
 * delivers the pending messages and calls advance exactly once, which runs the stages that update
 * the actors. The checkpoint queries and LogController write to the log as they are reached. Later
 * tests cover broken driver contracts, spawning and removal during a step, the caller's frame list
 * and the input stage.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace actor_world_step_test {

using tovik::ActorAiController;
using tovik::ActorMessagePump;
using tovik::ActorWorld;
using tovik::SoloActorFrame;
using tovik::SoloActorFrameInput;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;

// A controller whose snapshot holds the given sequences; every call goes to
// the shared log under the controller's name.
class LogController final : public ActorAiController {
public:
    // The log is kept by reference, so it must outlive the controller; World declares its log
    // first for that reason.
    LogController(std::string name, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log) {}
    std::deque<std::uint64_t> queued;    // sequences queued for the next snapshot
    std::deque<std::uint64_t> snapshot;  // this step's

    void pre_step(SoloActorSimulation&, float) override { log_.push_back(name_ + " update"); }
    void think(SoloActorSimulation&, float) override {}
    void activated(SoloActorSimulation&) override {}
    void deactivated(SoloActorSimulation&) override {}
    bool dying_check(SoloActorSimulation&) override { return true; }
    bool radius_check_enabled() override { return false; }
    // Taking the queue over here fixes what this step can deliver; events queued later wait for
    // the next pass. The clear is needed because a moved-from deque has unspecified contents.
    void begin_message_pass() override {
        snapshot = std::move(queued);
        queued.clear();
    }
    // The path for a step without pending messages: the controller empties its snapshot in one go,
    // with no bound and no separate line for each event.
    void flush_messages(SoloActorSimulation&) override {
        log_.push_back(name_ + " deliver all");
        snapshot.clear();
    }
    bool bind_actor(SoloActorSimulation&) override { return true; }
    std::optional<std::uint64_t> next_message_sequence() override {
        if (snapshot.empty()) return std::nullopt;
        // The front stands for the lowest sequence, so tests have to fill queued in ascending
        // order; deliver_messages stops at the first number above its bound and relies on this
        // too.
        return snapshot.front();
    }
    void deliver_messages(SoloActorSimulation& actor, std::uint64_t bound) override {
        // Deliveries have to happen while the actor is marked as inside a step.
        EXPECT_EQ(actor.impl().in_step, 1);
        log_.push_back(name_ + " window " + std::to_string(bound));
        // The bound is inclusive. A snapshot of 6 and 9 with a bound of 8 logs the window and
        // event 6, and leaves 9 at the front for a later window.
        while (!snapshot.empty() && snapshot.front() <= bound) {
            log_.push_back(name_ + " ai " + std::to_string(snapshot.front()));
            snapshot.pop_front();
        }
    }
    void discard_messages() override { snapshot.clear(); }
    std::uint8_t death_code_84(SoloActorSimulation&, std::uint8_t code) override { return code; }
    void hit_notice_78(SoloActorSimulation&, std::uint64_t, std::uint64_t) override {}
    void death_notice_7c(SoloActorSimulation&, const tovik::ActorDeathNotice&) override {}
    void dead_state_drop(SoloActorSimulation&) override {}
    void post_ai_event(SoloActorSimulation&, std::int32_t) override {}
    void deliver_hotbox(SoloActorSimulation&, const tovik::HotboxActorEvent&) override {}
    void body_toss(SoloActorSimulation&, std::int32_t) override {}
    void deliver_ai_event(SoloActorSimulation&, std::int32_t) override {}
    void store_1d6() override {}
    void dead_landing_done() override {}
    ControllerView controller_view() override { return {0, 1, 0}; }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// A player (slot 0) and three NPCs (slots 1 to 3), none present, so the
// logic, physical and presence stages pass them by; each actor's checkpoint
// message is taken by its query and logged with the sequence.
struct World {
    std::vector<std::string> log;
    ActorWorld world = tovik::test::empty_world();
    RecordingAnimation animations[4];
    // A deque, because emplace_back leaves references to earlier elements valid. The world holds
    // pointers to these controllers, and one test adds an NPC in the middle of a step.
    std::deque<LogController> controllers;
    std::vector<SoloActorFrameInput> inputs;

    World() {
        world.add_player({}, nullptr, std::nullopt, {}, false);
        // The player has to be added before this loop, since names, indexes and the ai lookup all
        // count on NPCs starting at index 1.
        for (int i = 1; i <= 3; ++i) add_npc();
        world.actor(0).set_checkpoint_query([this] {
            log.push_back("0 checkpoint");
            return true;
        });
    }
    std::uint64_t add_npc() {
        // The size before the insertion is the index the actor will get, so with one actor present
        // the new one is npc1 at index 1.
        controllers.emplace_back("npc" + std::to_string(world.size()), log);
        // The fifth actor, at size 4, wraps to animations[0], which is free because the player was
        // added without a model. A sixth would share animations[1].
        const std::uint64_t index = world.add_ai_actor(npc_config(), &animations[world.size() % 4],
                                                       {}, {&controllers.back()}, false, {});
        // index is a local and is captured by value, because the query runs long after this
        // function has returned.
        world.actor(index).set_checkpoint_query([this, index] {
            log.push_back(std::to_string(index) + " checkpoint");
            return true;
        });
        return index;
    }
    // Controllers start with the first NPC, so actor 1 is element 0. The player has no controller,
    // and index 0 must not be passed.
    LogController& ai(std::uint64_t index) { return controllers[index - 1]; }
    // Queues a checkpoint message and answers its sequence.
    std::uint64_t queue(std::uint64_t index) {
        world.actor(index).add_checkpoint(0.0f, 0.0f, 0.0f, 0.0f, "n");
        // The newest message sits at the end of the queue, so back() is the one just added.
        return world.actor(index).impl().message_queue.back().sequence;
    }
    std::vector<SoloActorFrame> step(const ActorWorld::MessagePumpDriver& pump,
                                     const ActorWorld::InputRefresh& refresh = {}) {
        // Sized when the step begins, so each actor present then has an input. An actor spawned
        // during the step gets an entry only at the next call.
        inputs.resize(world.size());
        return world.step_staged(inputs, pump, refresh);
    }
};

// Delivers everything, then advances.
void deliver_all(ActorMessagePump& pump, const std::function<void()>& advance) {
    // The largest possible bound covers every pending sequence, of messages and controller events
    // alike.
    pump.deliver_through(UINT64_MAX);
    advance();
}

// Even without actors the driver is called and has to advance, and the step counts as a frame.
TEST(ActorWorldStep, EmptyWorldRunsThePumpOnce) {
    ActorWorld world = tovik::test::empty_world();
    int pumps = 0;
    const auto frames =
        world.step_staged({},
                          [&](ActorMessagePump& pump, const std::function<void()>& advance) {
                              ++pumps;
                              EXPECT_FALSE(pump.next_sequence().has_value());
                              advance();
                          },
                          {});
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(world.frame_count(), 1u);
    EXPECT_FALSE(world.stepping());
}

TEST(ActorWorldStep, MessagesAndAiWindowsInGlobalOrder) {
    World w;
    // Actor 3 is queued before actor 1 so that sequence order and slot order differ; the log then
    // shows which of the two the pump follows.
    const std::uint64_t first = w.queue(3);
    const std::uint64_t second = w.queue(1);
    // The event is numbered right after both messages, so delivering through second has to stop
    // short of it.
    w.ai(2).queued = {second + 1};
    std::vector<std::string> seen;
    w.step([&](ActorMessagePump& pump, const std::function<void()>& advance) {
        EXPECT_EQ(pump.next_sequence(), first);
        pump.deliver_through(second);
        // Copying the log here separates the first delivery from what follows; at the end of the
        // step the entries would have run together.
        seen = w.log;
        w.log.clear();
        EXPECT_EQ(pump.next_sequence(), second + 1);
        pump.deliver_through(second + 1);
        advance();
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"3 checkpoint", "1 checkpoint"}));
    const std::string bound = std::to_string(second + 1);
    // Only npc2 gets a window, as the other snapshots are empty, and there are no deliver all
    // lines, since this step had pending messages. The updates come last because advance runs
    // them.
    EXPECT_EQ(w.log, (std::vector<std::string>{"npc2 window " + bound, "npc2 ai " + bound,
                                               "npc1 update", "npc2 update", "npc3 update"}));
    EXPECT_EQ(w.world.frame_count(), 1u);

    // Two messages of one actor around one of another: 5, 7, 9 in order; an
    // AI window closes before the next actor message.
    World v;
    const std::uint64_t a = v.queue(1);
    EXPECT_GT(a, 0u);
    // The controller's event takes its number from the same counter.
    const std::uint64_t event = v.queue(0);
    // Dropping the player's message leaves its number for npc2's event alone, so no line for actor
    // 0 shows up in the expected log.
    v.world.actor(0).impl().message_queue.clear();
    v.ai(2).queued = {event};
    const std::uint64_t b = v.queue(3);
    const std::uint64_t c = v.queue(1);
    v.step(deliver_all);
    // npc2's window is bounded by b - 1, the last number before actor 3's message. If the numbers
    // were 1 to 4 for a, event, b and c, the window would be 3 - 1 = 2 and take in event 2, and
    // messages 3 and 4 would follow it.
    EXPECT_EQ(v.log, (std::vector<std::string>{
                         "1 checkpoint", "npc2 window " + std::to_string(b - 1),
                         "npc2 ai " + std::to_string(event), "3 checkpoint", "1 checkpoint",
                         "npc1 update", "npc2 update", "npc3 update"}));
    EXPECT_LT(b, c);

    // Without pending messages every controller delivers in the AI stage.
    v.log.clear();
    v.step(deliver_all);
    EXPECT_EQ(v.log,
              (std::vector<std::string>{"npc1 deliver all", "npc2 deliver all", "npc3 deliver all",
                                        "npc1 update", "npc2 update", "npc3 update"}));
}

TEST(ActorWorldStep, MessagesQueuedDuringAStepWaitForTheNext) {
    World w;
    w.queue(1);
    w.step([&](ActorMessagePump& pump, const std::function<void()>& advance) {
        pump.deliver_through(UINT64_MAX);
        w.queue(2);  // during the pump: after the snapshot
        advance();
    });
    EXPECT_EQ(w.log.front(), "1 checkpoint");
    // The message is still in the actor's queue after the step, neither delivered nor lost, and
    // the next step takes it into its snapshot.
    EXPECT_EQ(w.world.actor(2).queued_messages(), 1u);
    w.log.clear();
    w.step(deliver_all);
    EXPECT_EQ(w.log.front(), "2 checkpoint");
}

// Each case breaks one rule of the driver and expects its error text, then checks that the failed
// step left no trace: no counted frame, no step still open and no frame pointer left in an actor.
TEST(ActorWorldStep, PumpContractErrors) {
    const struct Case {
        const char* name;
        bool queue;
        ActorWorld::MessagePumpDriver pump;
        std::string message;
    } cases[] = {
        {"no advance", false, [](ActorMessagePump&, const std::function<void()>&) {},
         "Actor staged dispatch omitted traversal"},
        {"advance twice", false,
         [](ActorMessagePump&, const std::function<void()>& advance) {
             advance();
             advance();
         },
         "Actor traversal advanced twice"},
        {"undelivered", true,
         [](ActorMessagePump&, const std::function<void()>& advance) { advance(); },
         "Actor traversal with an undelivered snapshot"},
        {"caught failure", false,
         [](ActorMessagePump& pump, const std::function<void()>& advance) {
             // Nothing is pending, so this delivers nothing. The failure comes from advance, and
             // swallowing it does not rescue the step: the world still reports it once the driver
             // returns.
             pump.deliver_through(0);
             try {
                 advance();
             } catch (...) {
             }
         },
         "Actor staged dispatch caught failed traversal"},
        {"recursive delivery", true,
         [](ActorMessagePump& pump, const std::function<void()>&) {
             // The checkpoint query below delivers again from inside.
             pump.deliver_through(UINT64_MAX);
         },
         "Recursive actor message snapshot delivery"},
        {"no pump", false, nullptr, "Actor staged frame requires dispatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // The checkpoint query has no access to the pump, so the wrapper below stores its address
        // here before the case's driver runs.
        ActorMessagePump* running = nullptr;
        if (std::string(c.name) == "caught failure") {
            w.world.actor(0).impl().enabled = 1;
            // Present without a model or a root frame: its physical frame fails.
            w.world.actor(0).impl().present = 1;
        }
        if (c.queue) w.queue(1);
        if (std::string(c.name) == "recursive delivery") {
            w.world.actor(1).set_checkpoint_query([&] {
                running->deliver_through(UINT64_MAX);
                return true;
            });
        }
        // An empty driver has to stay empty. Wrapped in the lambda it would look like a valid
        // driver, and calling it would throw std::bad_function_call instead of the expected
        // refusal.
        const ActorWorld::MessagePumpDriver pump =
            c.pump ? ActorWorld::MessagePumpDriver(
                         [&](ActorMessagePump& p, const std::function<void()>& advance) {
                             running = &p;
                             c.pump(p, advance);
                         })
                   : nullptr;
        EXPECT_EQ(error_of([&] { w.step(pump); }), c.message);
        // The count goes up only for a step that completes, so a failed one leaves it at 0.
        EXPECT_EQ(w.world.frame_count(), 0u);
        EXPECT_FALSE(w.world.stepping());
        // The actor must not keep pointing at the frame of a step that was abandoned.
        EXPECT_EQ(w.world.actor(1).impl().current_frame, nullptr);
    }
}

TEST(ActorWorldStep, SpawnedNpcJoinsAfterTheLogicStage) {
    World w;
    std::uint64_t spawned = 0;
    // The hook runs once the AI stage is over, so the new actor has missed the deliveries of this
    // step.
    w.world.set_ai_done_hook([&](std::uint32_t) { spawned = w.add_npc(); });
    w.world.set_logic_done_hook(
        [&](std::uint32_t frame) { w.log.push_back("logic done " + std::to_string(frame)); });
    const auto frames = w.step(deliver_all);
    EXPECT_EQ(spawned, 4u);
    ASSERT_EQ(frames.size(), 5u);
    // npc4 has no deliver all line, and its update comes after the logic done entry, apart from
    // those of the older NPCs. The frame list still has 5 entries, one for the newcomer as well.
    EXPECT_EQ(w.log, (std::vector<std::string>{"npc1 deliver all", "npc2 deliver all",
                                               "npc3 deliver all", "npc1 update", "npc2 update",
                                               "npc3 update", "logic done 0", "npc4 update"}));
    // From the next step on it is an ordinary member of the traversal.
    w.world.set_ai_done_hook(nullptr);
    w.log.clear();
    EXPECT_EQ(w.step(deliver_all).size(), 5u);
    // The hook now reports frame 1 and closes the log, with npc4's update just before it among the
    // others.
    EXPECT_EQ(w.log.back(), "logic done 1");
    EXPECT_EQ(w.log[w.log.size() - 2], "npc4 update");
}

TEST(ActorWorldStep, TraversalFlagsAndCounts) {
    {
        // A removal requested during the AI stage skips that actor's logic.
        World w;
        w.step([&](ActorMessagePump&, const std::function<void()>& advance) {
            w.world.remove(2);
            advance();
        });
        // npc2 still gets its deliver all but no update: the removal acts on the logic stage, not
        // on the delivery of AI events.
        EXPECT_EQ(w.log,
                  (std::vector<std::string>{"npc1 deliver all", "npc2 deliver all",
                                            "npc3 deliver all", "npc1 update", "npc3 update"}));
        EXPECT_FALSE(w.world.traversable(2));
    }
    {
        // The player cannot leave the traversal.
        World w;
        EXPECT_EQ(error_of([&] {
                      w.step([&](ActorMessagePump&, const std::function<void()>& advance) {
                          w.world.remove(0);
                          advance();
                      });
                  }),
                  "Actor world: the player out of the traversal is not hosted");
        // The second step fails as well, without a new removal: the failed step did not put the
        // player back into the traversal.
        EXPECT_EQ(error_of([&] { w.step(deliver_all); }),
                  "Actor world: the player out of the traversal is not hosted");
    }
    {
        World w;
        // Only one actor has a different step time, and that is enough to refuse the whole step.
        w.world.actor(3).set_step(1.0f / 30);
        EXPECT_EQ(error_of([&] { w.step(deliver_all); }),
                  "Actor world: every actor steps with the world's elapsed time");
        // The refusal comes before any delivery or update, so nothing has been logged.
        EXPECT_TRUE(w.log.empty());
    }
    {
        World w;
        // Two entries for four actors: the initial inputs are complete, so only the refreshed list
        // is at fault here.
        std::vector<SoloActorFrameInput> fewer(2);
        EXPECT_EQ(error_of([&] {
                      w.step(deliver_all,
                             [&] { return std::span<const SoloActorFrameInput>(fewer); });
                  }),
                  "Actor world: one refreshed input per actor");
        std::vector<SoloActorFrameInput> none(1);
        // Calls the world directly, because World::step would resize the inputs to the right count
        // and hide the error.
        EXPECT_EQ(error_of([&] { w.world.step_staged(none, deliver_all, {}); }),
                  "Actor world: one input per actor");
        // The refreshed held byte reaches the actors.
        std::vector<SoloActorFrameInput> fresh(4);
        fresh[2].held = 1;
        // The inputs passed with the step leave held unset, so a last_foot of 1 can only come from
        // the refreshed list. The two failed steps above did not stop this world from stepping.
        w.step(deliver_all, [&] { return std::span<const SoloActorFrameInput>(fresh); });
        EXPECT_EQ(w.world.actor(2).impl().last_foot, 1);
    }
    {
        // A message to an actor deleted by an earlier message is dropped.
        World w;
        w.world.actor(1).set_checkpoint_query([&] {
            w.log.push_back("1 checkpoint");
            w.world.remove(3);
            w.world.delete_actor(3);
            return true;
        });
        // Actor 1 has to be queued first: its query then deletes actor 3 while the message for 3
        // is still waiting in the same delivery.
        w.queue(1);
        w.queue(3);
        w.step(deliver_all);
        EXPECT_EQ(w.log.front(), "1 checkpoint");
        EXPECT_EQ(std::count(w.log.begin(), w.log.end(), "3 checkpoint"), 0);
    }
}

// The frames written into the caller's list: sized to the slots, every
// slot's old frame replaced (a deleted slot's by a default one), and left
// alone by a step that fails.
TEST(ActorWorldStep, FramesIntoTheCallersList) {
    World w;
    w.world.remove(3);
    w.world.delete_actor(3);
    SoloActorFrame stale;
    stale.notes.push_back("stale");
    // Longer than the world has slots and filled with marked frames, so both the shrinking and the
    // replacement of old contents can be seen.
    std::vector<SoloActorFrame> frames(6, stale);
    w.inputs.resize(w.world.size());
    w.world.step_staged(w.inputs, deliver_all, {}, frames);
    // Four, not three: the deleted actor's slot still counts, and the inputs sized from the
    // world's size include it too.
    ASSERT_EQ(frames.size(), 4u);
    for (const SoloActorFrame& f : frames) EXPECT_TRUE(f.notes.empty());
    EXPECT_EQ(w.world.frame_count(), 1u);

    // Two failures follow, one before the driver runs (wrong input count) and one after it returns
    // (no advance). Neither may resize the list or overwrite its frames.
    frames.assign(2, stale);
    std::vector<SoloActorFrameInput> fewer(1);
    EXPECT_EQ(error_of([&] { w.world.step_staged(fewer, deliver_all, {}, frames); }),
              "Actor world: one input per actor");
    EXPECT_EQ(error_of([&] {
                  w.world.step_staged(w.inputs,
                                      [](ActorMessagePump&, const std::function<void()>&) {}, {},
                                      frames);
              }),
              "Actor staged dispatch omitted traversal");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].notes, std::vector<std::string>{"stale"});
    EXPECT_EQ(w.world.frame_count(), 1u);
}

// Follows one respawn notice through a step: the input stage fires the poll and queues it, the
// snapshot picks it up, the pump delivers it and the respawn query takes it. respawns counts the
// callback, offered counts the query.
TEST(ActorWorldStep, InputStageRunsTheRespawnTimerAndPoll) {
    World w;
    SoloActorSimulation& player = w.world.actor(0);
    int respawns = 0;
    int offered = 0;
    player.set_frame_stamp_source([] { return 77u; });
    player.set_respawn_callback([&] { ++respawns; });
    player.set_network_binding(true, true, nullptr);  // the host: its gates apply
    player.set_controlled(1);
    // The notice's gate takes it.
    player.set_respawn_query([&] {
        ++offered;
        return true;
    });
    player.impl().respawn_poll.arm();  // 15 ms: one step of 1/60 s fires it
    player.impl().respawn_timer.start(10.0f, 1);
    const auto frames = w.step([&](ActorMessagePump& pump, const std::function<void()>& advance) {
        // The input stage ran before the snapshot: the notice is in it.
        ASSERT_TRUE(pump.next_sequence().has_value());
        EXPECT_EQ(player.impl().delivery_snapshot.size(), 0u);  // moved into the merge
        // The callback has already run when the driver starts, before anything is delivered.
        EXPECT_EQ(respawns, 1);
        pump.deliver_through(UINT64_MAX);
        advance();
    });
    // The timer ran out (outside state 15 nothing else happens).
    EXPECT_EQ(frames[0].timed_state_bytes[1], 1);
    // The NPC's timer was never started, so its byte stays 0 while the player's is 1.
    EXPECT_EQ(frames[1].timed_state_bytes[1], 0);
    EXPECT_EQ(offered, 1);
    // The query answered true, so the notice was used up and does not wait for another step.
    EXPECT_EQ(player.queued_messages(), 0u);
    // Disarmed: the next step queues nothing.
    w.step([&](ActorMessagePump& pump, const std::function<void()>& advance) {
        EXPECT_FALSE(pump.next_sequence().has_value());
        advance();
    });
    // Still 1 after a second step: the poll fires once for each arming and does not repeat by
    // itself.
    EXPECT_EQ(respawns, 1);
}

}  // namespace actor_world_step_test
