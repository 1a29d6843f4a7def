/*
 * Checks how LanNetCore turns elapsed milliseconds into timer interrupts, and how its background
 * load pump starts, stops, fails and gives way to load transactions. Tests hook
 * library.timer_interrupt to watch or break a tick; with the pump running, that hook is called on
 * the pump's thread, so a Signal carries the news back to the test. The later tests cover the
 * session's callback slots: gameplay receivers and a running pump exclude each other, while lobby
 * services may be bound alongside it. The last test calls the lobby routines by console address
 * and follows them to the bound services.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"

#include "error_text.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace lan_net_pump_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::lan::LanNetSession;
using tovik::test::error_of;

// Builds in the constructor, so each test starts with its own core, idle pump and zero interrupt
// count. The public base lets test bodies use core, library and transport directly.
struct Pump : tovik::lan::test::BuiltCore, ::testing::Test {
    Pump() { build(); }
};

// Set by the pump's thread, awaited by the test's.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex and not lowered again, so a Signal serves for one event; later raises
    // change nothing.
    bool raised = false;

    // The flag changes under the lock, so a waiter cannot miss it between testing the predicate
    // and going to sleep. The notify comes after the lock is released, so the woken thread need
    // not block on it.
    void raise() {
        {
            const std::lock_guard lock(mutex);
            raised = true;
        }
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate covers a raise that came before the wait as well as spurious wakeups.
        // There is no timeout, so a pump that does not tick hangs the test instead of failing it.
        changed.wait(lock, [&] { return raised; });
    }
};

TEST_F(Pump, TicksBecomeTimerInterruptsWithTheCompareFlagSetBeforeEach) {
    std::vector<std::uint32_t> mode_seen;
    library.timer_interrupt = [&](LevelLoadMemory& m, LevelLoadHost&) {
        // Read before the write below, so the list keeps the word as the tick left it. Without
        // that write, the flag from the first interrupt would still be set at the second and would
        // prove nothing.
        mode_seen.push_back(m.read(0x10000010, 4));
        // The handler acknowledges: the flag is clear for the next period.
        m.write(0x10000010, 4, 0x382);
    };
    core->memory.write(0x10000010, 4, 0x382);
    struct Case {
        double elapsed;
        std::uint32_t interrupts;
        double left;
    };
    // The rows build on each other: interrupts is the running total and left is the remainder
    // carried over. The second row banks 1.0 ms without an interrupt, and the third adds 0.01736
    // ms, which completes a period and brings the total to 2. A negative elapsed time is simply
    // added, leaving the remainder near -0.5.
    const Case cases[] = {
        {1.0173611111111112, 1, 0.0},
        {1.0, 1, 1.0},
        {0.0173611111111112, 2, 1.0 + 0.0173611111111112 - 1.0173611111111112},
        {0.0, 2, 1.0 + 0.0173611111111112 - 1.0173611111111112},
        {-0.5, 2, 1.0 + 0.0173611111111112 - 1.0173611111111112 - 0.5},
    };
    for (const Case& c : cases) {
        core->network_tick(c.elapsed);
        EXPECT_EQ(library.interrupts, c.interrupts) << c.elapsed;
        EXPECT_DOUBLE_EQ(core->tick_accumulator_ms, c.left) << c.elapsed;
    }
    // Drops the -0.5 ms left by the last row. With it, 3.1 ms would count as 2.6 and yield two
    // interrupts instead of three.
    core->tick_accumulator_ms = 0.0;
    core->network_tick(3.1);
    EXPECT_EQ(library.interrupts, 5u);
    // Three periods of about 1.01736 ms take 3.05208 of the 3.1 ms and leave about 0.048. The
    // tolerance is there because taking periods off one by one can round differently from one
    // multiplication.
    EXPECT_NEAR(core->tick_accumulator_ms, 3.1 - 3 * LanNetCore::kTimerPeriodMs, 1e-12);
    ASSERT_EQ(mode_seen.size(), 5u);
    for (const std::uint32_t mode : mode_seen) EXPECT_EQ(mode, 0x382u | 0x400u);
}

TEST_F(Pump, AHandlerErrorPropagatesFromTheTick) {
    library.timer_interrupt = [](LevelLoadMemory&, LevelLoadHost&) {
        throw std::runtime_error("unhosted(0x0010e010): the HNE thread is not running");
    };
    // 2.5 ms holds two periods, yet the count below stays at one: the error leaves the tick at the
    // first interrupt, and the second is not attempted.
    EXPECT_EQ(error_of([&] { core->network_tick(2.5); }),
              "unhosted(0x0010e010): the HNE thread is not running");
    EXPECT_EQ(library.interrupts, 1u);
}

TEST_F(Pump, StartAndStopOwnTheCoreInTurn) {
    EXPECT_EQ(error_of([&] { core->stop_load_pump(); }), "LanNetCore: the load pump is not running");
    core->start_load_pump();
    EXPECT_TRUE(core->load_pump_running());
    EXPECT_EQ(error_of([&] { core->start_load_pump(); }),
              "LanNetCore: the load pump is already running");
    // The stop returns the milliseconds the pump fed to the core. Zero is a valid answer, since
    // the stop may come before the first tick.
    const double fed = core->stop_load_pump();
    EXPECT_GE(fed, 0.0);
    EXPECT_FALSE(core->load_pump_running());
    EXPECT_EQ(error_of([&] { core->stop_load_pump(); }), "LanNetCore: the load pump is not running");
    // Every interrupt the pump ran came from milliseconds it counted.
    EXPECT_LE(library.interrupts, static_cast<std::uint32_t>(fed / LanNetCore::kTimerPeriodMs));
}

TEST_F(Pump, APumpThatTicksFeedsTheTimerInterrupts) {
    Signal ticked;
    library.timer_interrupt = [&](LevelLoadMemory&, LevelLoadHost&) { ticked.raise(); };
    core->start_load_pump();
    // Waiting for an interrupt before the stop is what makes both lower bounds below certain,
    // however slowly the thread gets going. The count is read only after the stop because the
    // pump's thread changes it.
    ticked.wait();
    const double fed = core->stop_load_pump();
    EXPECT_GE(library.interrupts, 1u);
    EXPECT_GE(fed, LanNetCore::kTimerPeriodMs);
}

TEST_F(Pump, AFailingTickEndsThePumpAndIsRethrownUntilTheNextStart) {
    Signal failed;
    library.timer_interrupt = [&](LevelLoadMemory&, LevelLoadHost&) {
        // Raised before the throw, as nothing after the throw would run and the test would wait
        // for ever.
        failed.raise();
        throw std::runtime_error("the tick failed");
    };
    core->start_load_pump();
    failed.wait();
    // The first stop hands over the tick's error and also ends the running state, so the second
    // one gets the plain refusal. The error itself is kept, as the transaction below shows.
    EXPECT_EQ(error_of([&] { core->stop_load_pump(); }), "the tick failed");
    EXPECT_EQ(error_of([&] { core->stop_load_pump(); }), "LanNetCore: the load pump is not running");
    // Every later outermost transaction reports it, without running its step.
    bool ran = false;
    EXPECT_EQ(error_of([&] { core->run_load_transaction([&] { ran = true; }); }), "the tick failed");
    EXPECT_FALSE(ran);
    // Unhooked while no pump runs, so no other thread reads the hook during the change. The
    // restarted pump would otherwise fail again on its first interrupt.
    library.timer_interrupt = nullptr;
    core->start_load_pump();
    // Runs its step because the start above cleared the stored error. The pump is paused for the
    // step and running again afterwards.
    core->run_load_transaction([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(core->load_pump_running());
    core->stop_load_pump();
}

TEST_F(Pump, LoadTransactionsPauseThePump) {
    // With the pump idle the step runs and no pump starts.
    bool ran = false;
    core->run_load_transaction([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(core->load_pump_running());

    core->start_load_pump();
    std::vector<std::string> seen;
    // The outermost transaction stops the pump, runs the step and restarts the pump. A start from
    // inside is refused, since it would put a second thread on the core in the middle of the step.
    // The nested transaction runs its step directly and leaves the restart to the outer one.
    core->run_load_transaction([&] {
        seen.push_back(core->load_pump_running() ? "outer with pump" : "outer paused");
        seen.push_back(error_of([&] { core->start_load_pump(); }));
        core->run_load_transaction([&] {
            seen.push_back("inner depth " + std::to_string(core->load_transaction_depth));
        });
    });
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "outer paused", "Cannot start a new load pump inside a load transaction",
                        "inner depth 1"}));
    EXPECT_TRUE(core->load_pump_running());
    EXPECT_EQ(core->load_transaction_depth, 0);

    // An empty step is refused before the pump is touched.
    try {
        // Caught by type instead of through error_of, so the class of the exception is checked
        // along with its text.
        core->run_load_transaction(std::function<void()>());
        ADD_FAILURE() << "an empty step ran";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Empty load transaction");
    }
    EXPECT_TRUE(core->load_pump_running());
    core->stop_load_pump();
}

TEST_F(Pump, ARestartThatFailsAfterTheStepReportsTheRestart) {
    core->start_load_pump();
    // A successful step that binds a receiver: its change stays, the restart
    // refuses, the pump stays stopped.
    EXPECT_EQ(error_of([&] {
                  // Binding is allowed here because the pump is paused for the step. The clash
                  // shows only at the restart, and by then the step's change is not rolled back.
                  core->run_load_transaction(
                      [&] { core->session().bind_npc_receiver([](const auto&) { return true; }); });
              }),
              "Background load pump cannot run a bound NPC gameplay receiver");
    EXPECT_TRUE(core->session().npc_receiver);
    EXPECT_FALSE(core->load_pump_running());

    // The slot has to be emptied first, or the start on the next line would be refused for the
    // same reason.
    core->session().bind_npc_receiver(nullptr);
    core->start_load_pump();
    // A failing step whose restart fails too: the restart's error, with the
    // step's inside.
    try {
        core->run_load_transaction([&] {
            core->session().bind_kick_receiver([](const auto&) {});
            throw std::runtime_error("the level setup step failed");
        });
        ADD_FAILURE() << "the transaction succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Loading pump restart failed: Background load pump cannot run a bound kick "
                     "gameplay receiver");
        // rethrow_if_nested throws only if the caught error carries another one, so getting the
        // step's text back proves that the original cause was kept.
        EXPECT_EQ(error_of([&] { std::rethrow_if_nested(e); }), "the level setup step failed");
    }
    EXPECT_FALSE(core->load_pump_running());

    // A failing step with a working restart: the step's own error, the pump
    // running again.
    core->session().bind_kick_receiver(nullptr);
    core->start_load_pump();
    EXPECT_EQ(error_of([&] {
                  core->run_load_transaction([] { throw std::runtime_error("step"); });
              }),
              "step");
    EXPECT_TRUE(core->load_pump_running());
    core->stop_load_pump();
}

TEST_F(Pump, DestroyingTheCoreJoinsARunningPumpAndDropsItsError) {
    Signal failed;
    library.timer_interrupt = [&](LevelLoadMemory&, LevelLoadHost&) {
        failed.raise();
        throw std::runtime_error("dropped");
    };
    core->start_load_pump();
    failed.wait();
    // Must return normally although the pump has failed. An exception leaving the destructor would
    // end the whole program through std::terminate.
    core.reset();
    EXPECT_FALSE(transport.gate);

    build();
    core->start_load_pump();
    // No wait this time, so the core may be destroyed before the pump has made its first tick.
    core.reset();
}

// Each gameplay receiver: refused while the pump runs (slot unchanged), and
// once bound it keeps the pump from starting until unbound.
TEST_F(Pump, GameplayReceiversAndThePumpRefuseEachOther) {
    struct Case {
        std::string name;
        // The flag chooses between binding an empty callback and clearing the slot with nullptr.
        std::function<void(LanNetCore&, bool)> bind;
        std::function<bool(const LanNetCore&)> bound;
        std::string refused_while_pumping;
        std::string pump_refused;
    };
    const Case cases[] = {
        {"npc",
         [](LanNetCore& c, bool on) {
             // The lambda is wrapped in the receiver type because a conditional expression finds
             // no common type for a bare lambda and nullptr.
             c.session().bind_npc_receiver(on ? LanNetSession::NpcReceiver([](const auto&) { return true; })
                                    : nullptr);
         },
         [](const LanNetCore& c) { return static_cast<bool>(c.session().npc_receiver); },
         "NPC gameplay receiver cannot bind during background loading",
         "Background load pump cannot run a bound NPC gameplay receiver"},
        {"agent data",
         [](LanNetCore& c, bool on) {
             c.session().bind_agent_data_receiver(on ? LanNetSession::AgentDataReceiver([](const auto&) {})
                                           : nullptr);
         },
         [](const LanNetCore& c) { return static_cast<bool>(c.session().agent_data_receiver); },
         "Cannot bind AgentData gameplay during background load pump",
         "Background load pump cannot run a bound AgentData gameplay receiver"},
        {"end level",
         [](LanNetCore& c, bool on) {
             c.session().bind_end_level_receiver(on ? LanNetSession::EndLevelReceiver([](const auto&) {})
                                          : nullptr);
         },
         [](const LanNetCore& c) { return static_cast<bool>(c.session().end_level_receiver); },
         "Cannot bind ENDLEVEL gameplay during background load pump",
         "Background load pump cannot run a bound ENDLEVEL gameplay receiver"},
        {"kick",
         [](LanNetCore& c, bool on) {
             c.session().bind_kick_receiver(on ? LanNetSession::KickReceiver([](const auto&) {}) : nullptr);
         },
         [](const LanNetCore& c) { return static_cast<bool>(c.session().kick_receiver); },
         "Cannot bind kick gameplay during background load pump",
         "Background load pump cannot run a bound kick gameplay receiver"},
        {"global timer",
         [](LanNetCore& c, bool on) {
             // This row and the client interact row share both messages, so on a failure the trace
             // name tells them apart.
             c.session().bind_global_timer_receiver(on ? LanNetSession::GlobalTimerReceiver([](const auto&) {})
                                             : nullptr);
         },
         [](const LanNetCore& c) { return static_cast<bool>(c.session().global_timer_receiver); },
         "UI receiver binding during background load pump",
         "Background load pump cannot run a bound UI gameplay receiver"},
        {"client interact",
         [](LanNetCore& c, bool on) {
             c.session().bind_client_interact_receiver(
                 on ? LanNetSession::ClientInteractReceiver([](const auto&) {}) : nullptr);
         },
         [](const LanNetCore& c) { return static_cast<bool>(c.session().client_interact_receiver); },
         "UI receiver binding during background load pump",
         "Background load pump cannot run a bound UI gameplay receiver"},
        {"personal timer",
         [](LanNetCore& c, bool on) {
             c.session().bind_personal_timer_receiver(
                 on ? LanNetSession::PersonalTimerReceiver([](const auto&) {}) : nullptr);
         },
         [](const LanNetCore& c) { return static_cast<bool>(c.session().personal_timer_receiver); },
         "Personal timer receiver binding during background load pump",
         "Background load pump cannot run a bound personal timer gameplay receiver"},
    };
    // Each pass ends with the slot empty and the pump stopped, which the next row needs: a
    // receiver left bound would make its first start fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->start_load_pump();
        try {
            c.bind(*core, true);
            ADD_FAILURE() << "bound while the pump runs";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.refused_while_pumping);
        }
        // The refusal must come before the slot is assigned, since the pump's thread could
        // otherwise reach a receiver meant for gameplay.
        EXPECT_FALSE(c.bound(*core));
        core->stop_load_pump();

        c.bind(*core, true);
        EXPECT_TRUE(c.bound(*core));
        try {
            core->start_load_pump();
            ADD_FAILURE() << "the pump started";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.pump_refused);
        }
        EXPECT_FALSE(core->load_pump_running());
        c.bind(*core, false);
        // Starting once more shows that clearing the slot is enough to lift the refusal.
        core->start_load_pump();
        core->stop_load_pump();
    }
}

TEST_F(Pump, TheUiReceiversAreTestedFirst) {
    // Both slots would block the start. The NPC one is bound first, yet the UI message is
    // reported, so the order of the checks decides and not the order of binding.
    core->session().bind_npc_receiver([](const auto&) { return false; });
    core->session().bind_client_interact_receiver([](const auto&) {});
    EXPECT_EQ(error_of([&] { core->start_load_pump(); }),
              "Background load pump cannot run a bound UI gameplay receiver");
}

TEST_F(Pump, TheLobbyServicesAndTheRemoteDeleteReceiver) {
    tovik::LevelLoadMemory& m = core->memory;
    // Binding the update service also writes game memory: the lobby's address at 0x00572480 and a
    // byte of 1 at 0x00572488. Unbinding sets both back to zero.
    core->session().bind_lobby_update([] {});
    EXPECT_EQ(m.read(0x00572480, 4), 0x01D31000u);
    EXPECT_EQ(m.read(0x00572488, 1), 1u);
    core->session().bind_lobby_update(nullptr);
    EXPECT_EQ(m.read(0x00572480, 4), 0u);
    EXPECT_EQ(m.read(0x00572488, 1), 0u);

    // The lobby services and the remote-delete receiver never block the pump;
    // the lobby services bind while it runs.
    core->session().bind_remote_delete([](std::uint32_t, std::uint64_t) {});
    core->session().bind_lobby_query([] { return std::optional<std::uint32_t>(7); });
    core->start_load_pump();
    core->session().bind_lobby_exit([] {});
    EXPECT_TRUE(core->session().lobby_exit_service);
    // Even clearing the slot counts as a binding and is refused while the pump runs.
    EXPECT_EQ(error_of([&] { core->session().bind_remote_delete(nullptr); }),
              "Remote delete binding during load pump");
    EXPECT_TRUE(core->session().remote_delete_receiver);
    core->stop_load_pump();

    // With the pump stopped, one pending delete is enough to refuse the change, because its
    // callback is still owed to the receiver now bound. Emptying the map lifts the refusal.
    core->object_manager().pending_remote_deletes[0x01000005] = 9;
    EXPECT_EQ(error_of([&] { core->session().bind_remote_delete(nullptr); }),
              "Remote delete binding with outstanding callbacks");
    EXPECT_TRUE(core->session().remote_delete_receiver);
    core->object_manager().pending_remote_deletes.clear();
    core->session().bind_remote_delete(nullptr);
    EXPECT_FALSE(core->session().remote_delete_receiver);
}

TEST_F(Pump, TheLobbyRoutinesReachTheBoundServices) {
    tovik::LevelLoadMemory& m = core->memory;
    const auto call = [&](std::uint32_t address, std::uint32_t lobby) {
        const std::uint32_t args[] = {lobby};
        return core->call(m, address, args);
    };
    std::vector<std::string> seen;
    // Unbound: the update and the query do nothing, the exit is refused.
    EXPECT_EQ(call(0x004536B0, 0x01D31000), 0u);
    EXPECT_EQ(call(0x00452FD0, 0x01D31000), 0u);
    EXPECT_EQ(error_of([&] { call(0x0044E340, 0x01D31000); }),
              "unhosted(0x0044e340): QKVLobby_ExitGame has no caller lobby-exit service");
    core->session().bind_lobby_update([&] { seen.push_back("update"); });
    core->session().bind_lobby_exit([&] { seen.push_back("exit"); });
    core->session().bind_lobby_query([] { return std::optional<std::uint32_t>(0x1234); });
    EXPECT_EQ(call(0x004536B0, 0x01D31000), 0u);
    // A query that yields a value returns 1 and stores the value in the lobby at +0x255C, here
    // 0x01D31000 + 0x255C = 0x01D3355C. An empty optional returns 0, the same as no service at
    // all.
    EXPECT_EQ(call(0x00452FD0, 0x01D31000), 1u);
    EXPECT_EQ(m.read(0x01D3355C, 4), 0x1234u);
    EXPECT_EQ(call(0x0044E340, 0x01D31000), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"update", "exit"}));
    core->session().bind_lobby_query([] { return std::optional<std::uint32_t>(); });
    EXPECT_EQ(call(0x00452FD0, 0x01D31000), 0u);
    // All three services are bound by now, so these refusals come from the lobby address alone.
    EXPECT_EQ(error_of([&] { call(0x0044E340, 0x01D30000); }),
              "unhosted(0x0044e340): a lobby other than LanSession's");
    EXPECT_EQ(error_of([&] { call(0x004536B0, 0x01D30000); }),
              "unhosted(0x004536b0): a lobby session that is not LanSession's");
    EXPECT_EQ(error_of([&] { call(0x00452FD0, 0x01D30000); }),
              "unhosted(0x00452fd0): a lobby session that is not the port's");
}

}  // namespace lan_net_pump_test
