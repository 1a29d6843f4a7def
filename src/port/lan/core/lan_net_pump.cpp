// The core's time base and the background load pump: elapsed milliseconds
// become the console's timer-0 interrupts, on the game thread once a frame or
// on the pump's thread while a level loads; and the receiver slots, whose
// bindings the pump and the receivers refuse to each other.

#include "host_slot.h"
#include "lan_net_core.h"
#include "net_addresses.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovik::lan {
namespace {

// Time enters through network_tick, which saves up elapsed milliseconds and raises one interrupt
// for each whole timer period. While a level loads, load_pump_loop calls it from a thread of its
// own, started and stopped by start_load_pump and stop_load_pump and parked by
// run_load_transaction while a step needs the core. Gameplay receivers must not run on that
// thread, so launching refuses when one is bound and binding refuses while the pump runs. The
// lobby services at the end are separate: they answer console lobby calls through callbacks.
constexpr std::uint32_t kTimerMode = 0x10000010;
constexpr std::uint32_t kCompareReached = 0x400;
constexpr std::uint32_t kLobbySession = 0x01D31000;
// 5 ms between rounds of the pump.
constexpr std::int64_t kPumpPeriodNs = 5'000'000;
constexpr std::int64_t kLongestSleepMs = 24LL * 60 * 60 * 1000;

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps until the steady clock reaches the deadline, in whole
// milliseconds rounded up, never returning early.
void sleep_until_ns(std::int64_t deadline) {
    // The clock is read again after each sleep, so a wait longer than the 24-hour cap is simply
    // slept in several pieces.
    for (std::int64_t now = steady_ns(); now < deadline; now = steady_ns()) {
        const std::int64_t remaining = deadline - now;
        // 4,200,000 ns becomes 5 ms, and 1 ns becomes 1 ms. Rounding down would turn the last
        // fraction into sleeps of zero and a busy loop.
        std::int64_t ms = remaining / 1'000'000 + (remaining % 1'000'000 != 0 ? 1 : 0);
        if (ms > kLongestSleepMs) ms = kLongestSleepMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

}  // namespace

// The remainder below one period stays in the accumulator for the next call: with a period of 2
// ms, 5 ms would raise two interrupts and leave 1 ms.
void LanNetCore::network_tick(double elapsed_ms) {
    const auto& interrupt = host_slot(library_.network_timer_interrupt, "LanNetLibrary",
                                      "network_timer_interrupt", 0x004292B0);
    tick_accumulator_ms += elapsed_ms;
    while (tick_accumulator_ms >= kTimerPeriodMs) {
        // Taken off before the interrupt runs, so a period whose interrupt throws is not raised
        // again.
        tick_accumulator_ms -= kTimerPeriodMs;
        // The flag is set before each interrupt, and the OR keeps the other mode bits.
        memory.write(kTimerMode, 4, memory.read(kTimerMode, 4) | kCompareReached);
        interrupt(memory, *this);
    }
}

// Runs on the pump's thread. load_pump_clock_ns, when set, decides only how much time each tick
// reports; the pace of the rounds follows the steady clock. The stop flag is read once a round, so
// a stop may wait for a sleep and a tick to finish.
void LanNetCore::load_pump_loop(LanNetCore& core) {
    const auto clock = [&core] { return core.load_pump_clock_ns ? core.load_pump_clock_ns() : steady_ns(); };
    std::int64_t last = clock();
    while (!core.load_pump_stop.load()) {
        const std::int64_t now = steady_ns();
        // The deadline is clamped to the largest value, because the signed addition would
        // otherwise overflow.
        const std::int64_t deadline = now > std::numeric_limits<std::int64_t>::max() - kPumpPeriodNs
                                          ? std::numeric_limits<std::int64_t>::max()
                                          : now + kPumpPeriodNs;
        sleep_until_ns(deadline);
        const std::int64_t ticked = clock();
        // Measured from the previous sample, so the time a tick itself takes is counted too:
        // samples at 5 ms and 13 ms report 8 ms, although only 5 ms were slept.
        const double elapsed = static_cast<double>(ticked - last) / 1'000'000.0;
        core.load_pump_elapsed_ms += elapsed;
        try {
            core.network_tick(elapsed);
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is kept here
            // and rethrown after the join by stop_load_pump or run_load_transaction.
            core.load_pump_error = std::current_exception();
            return;
        }
        last = ticked;
    }
}

void LanNetCore::start_load_pump() {
    // A transaction counts on having the core to itself until its step returns.
    if (load_transaction_depth != 0)
        throw std::logic_error("Cannot start a new load pump inside a load transaction");
    if (load_pump_running()) throw std::logic_error("LanNetCore: the load pump is already running");
    // Error and elapsed time are reset here and not in launch_load_pump, so a relaunch after a
    // transaction goes on adding to the same total.
    load_pump_stop.exchange(false);
    load_pump_error = nullptr;
    load_pump_elapsed_ms = 0.0;
    launch_load_pump();
}

// Shared by the first start and the relaunch after a transaction. All the checks come before the
// thread exists, so a refusal leaves the pump stopped.
void LanNetCore::launch_load_pump() {
    // A bound receiver runs the play session's code on the thread that runs
    // the network code: never the pump's.
    if (session().global_timer_receiver || session().client_interact_receiver)
        throw std::logic_error("Background load pump cannot run a bound UI gameplay receiver");
    if (session().personal_timer_receiver)
        throw std::logic_error(
            "Background load pump cannot run a bound personal timer gameplay receiver");
    if (session().kick_receiver)
        throw std::logic_error("Background load pump cannot run a bound kick gameplay receiver");
    if (session().agent_data_receiver)
        throw std::logic_error(
            "Background load pump cannot run a bound AgentData gameplay receiver");
    if (session().end_level_receiver)
        throw std::logic_error(
            "Background load pump cannot run a bound ENDLEVEL gameplay receiver");
    if (session().npc_receiver)
        throw std::logic_error("Background load pump cannot run a bound NPC gameplay receiver");
    // A transaction leaves this flag set; it must be cleared before the thread starts, or the loop
    // would end at its first test.
    load_pump_stop.exchange(false);
    // std::thread copies its arguments, so the core has to be passed by reference wrapper.
    load_pump_thread = std::thread(&LanNetCore::load_pump_loop, std::ref(*this));
}

// The join comes before the error and the total are read, since the pump's thread writes both. A
// pump that failed rethrows its error here in place of returning the time.
double LanNetCore::stop_load_pump() {
    if (!load_pump_running()) throw std::logic_error("LanNetCore: the load pump is not running");
    load_pump_stop.exchange(true);
    load_pump_thread.join();
    if (load_pump_error) std::rethrow_exception(load_pump_error);
    return load_pump_elapsed_ms;
}

// Runs the step with the pump parked. Only the outermost call stops and relaunches it; a nested
// call finds the depth above zero and runs its step directly.
void LanNetCore::run_load_transaction(const std::function<void()>& step) {
    if (!step) throw std::invalid_argument("Empty load transaction");
    if (load_transaction_depth > 0) {
        step();
        return;
    }
    const bool was_running = load_pump_running();
    // The join lets a tick in progress finish before the step touches the core. If the pump had
    // failed, its error is rethrown below: the step does not run and the pump is not relaunched.
    if (was_running) {
        load_pump_stop.exchange(true);
        load_pump_thread.join();
    }
    // The error stays until the next start: every later outermost
    // transaction reports it again.
    if (load_pump_error) std::rethrow_exception(load_pump_error);
    ++load_transaction_depth;
    try {
        step();
    } catch (...) {
        // The depth is restored before any relaunch, on this path as on the successful one.
        --load_transaction_depth;
        if (was_running) {
            std::string restart_error;
            bool restarted = true;
            try {
                // This can fail because of the step itself: with the pump parked it may bind a
                // receiver, which launch_load_pump then refuses.
                launch_load_pump();
            } catch (const std::exception& restart) {
                restarted = false;
                restart_error = restart.what();
            }
            // Here the step's error is the current one: it goes inside.
            if (!restarted)
                std::throw_with_nested(
                    std::runtime_error("Loading pump restart failed: " + restart_error));
        }
        // Reached when the pump was relaunched or had not been running: the caller gets the step's
        // own error unchanged.
        throw;
    }
    --load_transaction_depth;
    // A step that succeeded but left a gameplay receiver bound makes this throw, with the step's
    // work already done and the pump stopped.
    if (was_running) launch_load_pump();
}

// The other half of the check in launch_load_pump; the six binders that follow keep the same rule.
// The refusal comes before the move, so the slot keeps its earlier receiver, and it applies to an
// empty receiver as well.
void LanNetSession::bind_npc_receiver(NpcReceiver receiver) {
    if (core_.load_pump_running())
        throw std::logic_error("NPC gameplay receiver cannot bind during background loading");
    npc_receiver = std::move(receiver);
}

void LanNetSession::bind_agent_data_receiver(AgentDataReceiver receiver) {
    if (core_.load_pump_running())
        throw std::logic_error("Cannot bind AgentData gameplay during background load pump");
    agent_data_receiver = std::move(receiver);
}

void LanNetSession::bind_end_level_receiver(EndLevelReceiver receiver) {
    if (core_.load_pump_running())
        throw std::logic_error("Cannot bind ENDLEVEL gameplay during background load pump");
    end_level_receiver = std::move(receiver);
}

void LanNetSession::bind_kick_receiver(KickReceiver receiver) {
    if (core_.load_pump_running())
        throw std::logic_error("Cannot bind kick gameplay during background load pump");
    kick_receiver = std::move(receiver);
}

void LanNetSession::bind_global_timer_receiver(GlobalTimerReceiver receiver) {
    if (core_.load_pump_running())
        throw std::logic_error("UI receiver binding during background load pump");
    global_timer_receiver = std::move(receiver);
}

void LanNetSession::bind_client_interact_receiver(ClientInteractReceiver receiver) {
    if (core_.load_pump_running())
        throw std::logic_error("UI receiver binding during background load pump");
    client_interact_receiver = std::move(receiver);
}

void LanNetSession::bind_personal_timer_receiver(PersonalTimerReceiver receiver) {
    if (core_.load_pump_running())
        throw std::logic_error("Personal timer receiver binding during background load pump");
    personal_timer_receiver = std::move(receiver);
}

void LanNetSession::bind_remote_delete(RemoteDeleteReceiver receiver) {
    if (core_.load_pump_running()) throw std::runtime_error("Remote delete binding during load pump");
    // Callbacks still pending would otherwise reach a receiver other than the one bound when they
    // were queued. launch_load_pump does not test this slot, so a bound remote delete receiver
    // does not keep the pump from starting.
    if (!core_.object_manager().pending_remote_deletes.empty())
        throw std::runtime_error("Remote delete binding with outstanding callbacks");
    remote_delete_receiver = std::move(receiver);
}

// Binding also announces the lobby to the console code: the session word and notice byte are set
// with a service and zeroed with an empty one. The member is tested because the parameter has been
// moved from.
void LanNetSession::bind_lobby_update(std::function<void()> service) {
    lobby_update_service = std::move(service);
    const bool bound = static_cast<bool>(lobby_update_service);
    core_.memory.write(net::kLobbySessionWord, 4, bound ? kLobbySession : 0);
    core_.memory.write(net::kLobbyNoticeByte, 1, bound ? 1 : 0);
}

// Argument 0 must be the session value that bind_lobby_update writes to console memory; any other
// is refused for every address.
std::uint32_t LanNetSession::lobby_call(LevelLoadMemory& memory_in, std::uint32_t address,
                                     std::span<const std::uint32_t> args) {
    const bool ours = arg(args, 0) == kLobbySession;
    switch (address) {
        case 0x004536B0:
            if (!ours) LanNetCore::throw_unhosted(address, "a lobby session that is not LanSession's");
            if (lobby_update_service) lobby_update_service();
            return 0;
        case 0x00452FD0: {
            if (!ours) LanNetCore::throw_unhosted(address, "a lobby session that is not the port's");
            // No service and a service without an answer both return 0 and leave memory untouched.
            // An answer of 0 is still an answer: it is written and 1 is returned.
            const std::optional<std::uint32_t> value =
                lobby_query_service ? lobby_query_service() : std::nullopt;
            if (!value) return 0;
            memory_in.write(0x01D3355C, 4, *value);
            return 1;
        }
        // Every address not named above is treated as the lobby exit, so a further routine needs
        // its own case. Unlike the update and the query, the exit is refused when no service is
        // bound.
        default:
            if (!ours) LanNetCore::throw_unhosted(address, "a lobby other than LanSession's");
            if (!lobby_exit_service)
                LanNetCore::throw_unhosted(address, "QKVLobby_ExitGame has no caller lobby-exit service");
            lobby_exit_service();
            return 0;
    }
}

// Binding an empty service makes the next exit call a refusal.
void LanNetSession::bind_lobby_exit(std::function<void()> service) {
    lobby_exit_service = std::move(service);
}

// With an empty service, lobby_call answers the query with 0.
void LanNetSession::bind_lobby_query(LobbyQuery service) {
    lobby_query_service = std::move(service);
}

}  // namespace tovik::lan
