#pragma once
// The host of the console game's network code during a network level: the
// emulated memory of the network modules, the engine API emulation, and the
// one door (`call`) through which every translated network routine reaches
// every other console routine, routed by the console address it names.

#include "host_slot.h"
#include "lan_net_core_types.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "path_motion.h"
#include "translated_routines.h"
#include <array>
#include <atomic>
#include <deque>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tovik::lan {

class LanCLibrary;
class LanEngineObjects;
class LanTypedReceives;
class LanScriptRegistry;
class LanObjectManager;
class LanNpcControl;
class LanNpcTransfer;
class LanLevelNetwork;
class LanSystemMessages;
class LanNativePacks;
class LanHumans;
class LanWorldReceives;
class LanPathObjects;
class LanJournal;
class LanGenericMessages;
class LanNetSession;

class LanNetCore final : public LevelLoadHost {
public:
    LanNetCore(LanGameTransport& transport, std::function<std::uint64_t()> clock, bool host,
               LanNetLibrary library);
    ~LanNetCore() override;
    LanNetCore(const LanNetCore&) = delete;
    LanNetCore& operator=(const LanNetCore&) = delete;

    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;
    // The alternate node constructor 0x0015c880 with its four words and
    // three floats; any other routine as the base host.
    std::uint32_t call_with_float_args(LevelLoadMemory& memory, std::uint32_t address,
                                       std::span<const std::uint32_t> args,
                                       std::span<const float> float_args) override;
    // The engine's locked object create (0x002eaf28) takes eight register
    // words and two more from the caller's stack (the name at sp, the class
    // id at sp + 8); the human construction (0x001b8130) its construction
    // block at sp; any other address is an ordinary call.
    std::uint32_t call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                          std::span<const std::uint32_t> args,
                                          std::uint32_t stack_pointer) override;

    // The routines the core answers before its chain of handlers
    // (lan_net_core_routines.cpp), and the one for `address` or null.
    static std::span<const LanCoreRoutine> core_routines();
    static const LanCoreRoutine* find_core_routine(std::uint32_t address);
    // The handlers after it, one row each with the addresses it serves
    // (lan_net_core_routines.cpp), and the row serving `address` or null.
    static std::span<const LanHandlerRow> handler_rows();
    static const LanHandlerRow* find_handler_row(std::uint32_t address);

    // "unhosted(0x<address>): <text>".
    [[noreturn]] static void throw_unhosted(std::uint32_t address, std::string_view text);

    // The console kernel services the network session calls (threads, the
    // timer interrupt handler, the interrupt mask): 0x0010c000 to 0x0010f3ff,
    // 0x001161a0 and 0x001161f8.
    std::uint32_t zh_kernel_call(std::uint32_t address, std::span<const std::uint32_t> args);
    // Runs the one HNE thread to its next sleep.
    void wake_hne_thread();

    // One timer-0 compare period of the console (586 counts at 576000 per
    // second), in milliseconds.
    static constexpr double kTimerPeriodMs = 1.0173611111111112;
    // Turns elapsed milliseconds into the console's timer-0 interrupts; runs
    // them on the calling thread. Handler errors propagate.
    void network_tick(double elapsed_ms);

    // The background load pump: a thread that ticks the network every 5 ms
    // while a level loads. While it runs it alone owns the core.
    void start_load_pump();
    // Stops the pump; rethrows the error that ended it, else answers the
    // milliseconds it fed since its start.
    double stop_load_pump();
    void launch_load_pump();
    static void load_pump_loop(LanNetCore& core);
    // Runs a step on the calling thread with the pump paused.
    void run_load_transaction(const std::function<void()>& step);
    bool load_pump_running() const { return load_pump_thread.joinable(); }

    // Serves every console address the binding table gives the named
    // translated routine with `run` (a routine that lands later, or a test's
    // stand-in). Refuses a name no row carries.
    void bind_routine(std::string_view name, TranslatedRoutineRun run);
    // The count of transfer requests: the call counter of 0x0042d360.
    std::uint32_t transfer_request_count() const;

    // Asks the console join callback whether one more peer is admitted.
    bool admit_join();

    // The engine's event, named by the console routine registered for it.
    void hne_callback(LevelLoadMemory& memory, std::uint32_t routine, std::uint32_t arg);

    // The host handed to a receive routine: while the current character
    // list is not one the translated code constructed, a lookup by key
    // (0x0040c540) answers from the core without activating a placed object
    // that is not live yet; every other call goes to the core unchanged.
    class ReceiveHost final : public LevelLoadHost {
    public:
        explicit ReceiveHost(LanNetCore& core) : core_(core) {}
        std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                           std::span<const std::uint32_t> args) override;

    private:
        LanNetCore& core_;
    };

    // A console stack frame: lowers `stack_pointer` by `size` and restores
    // it on every way out.
    class StackFrame {
    public:
        StackFrame(LanNetCore& core, std::uint32_t size) : core_(core), saved_(core.stack_pointer) {
            core.stack_pointer -= size;
        }
        ~StackFrame() { core_.stack_pointer = saved_; }
        StackFrame(const StackFrame&) = delete;
        StackFrame& operator=(const StackFrame&) = delete;
        // The stack value before lowering: the frame top of the routine.
        std::uint32_t top() const { return saved_; }

    private:
        LanNetCore& core_;
        std::uint32_t saved_;
    };

    // Named character sends (0x002c7110) that went out.
    std::int32_t named_character_sends = 0;

    // Set while the health message receive runs: its quiet health change
    // is the received one.
    bool health_receive_running = false;

    LevelLoadMemory memory;
    LanGameTransport& transport;
    std::uint32_t stack_pointer = 0x01F00000u;
    std::vector<std::string> log_lines;
    // How many of `log_lines` the play has printed. The log outlives a
    // level, so the next level's printer goes on from there instead of
    // printing the last level's lines again as its own.
    std::size_t log_lines_printed = 0;

    // Received character actions 0x42 of kind 2, and the senders of those
    // that arrived while the game ran but removed no human.
    std::uint32_t char_action_42_count = 0;
    std::vector<std::uint32_t> unhandled_char_action_keys;

    // Diagnostic counters of bound console addresses (0x0042d300 counts
    // under 0x0042d110), the level-info packs of 12 bytes, and the sender of
    // the path message being delivered.
    std::map<std::uint32_t, std::uint32_t> call_counts;
    std::uint32_t level_info_twelve_count = 0;
    std::uint16_t path_message_sender = 0;
    // The client whose message the receive path is dispatching.
    std::uint16_t dispatch_client = 0;
    // The sender of the received message whose receive routine runs now,
    // set at the door for the length of the routine; none outside one. What
    // the routine queues for a later pump keeps it, so an effect refused
    // there names its sender.
    std::optional<std::uint16_t> receiving_client;

    // The time base and the load pump.
    double tick_accumulator_ms = 0.0;
    std::thread load_pump_thread;
    std::atomic<bool> load_pump_stop{false};
    std::exception_ptr load_pump_error;
    double load_pump_elapsed_ms = 0.0;
    // The load pump's clock in nanoseconds; empty: the machine's steady
    // clock. A test run whose consoles step together on one made-up clock
    // gives the run's: it stands still while a console loads (the others
    // wait for it), so that console's load pumps no time, on any machine.
    std::function<std::int64_t()> load_pump_clock_ns;
    std::int32_t load_transaction_depth = 0;

    // The one HNE thread the network code creates, run as a resumable
    // routine: its state word is 0 (created), 1 (sleeping) or 2 (exited).
    struct HneThreadState {
        std::uint32_t state = 0;
    };
    std::unique_ptr<HneThreadState> hne_thread;
    bool hne_thread_sleeping = false;
    bool hne_thread_running = false;
    std::uint32_t hne_thread_wakes = 0;
    std::int32_t main_thread_priority = 0;
    std::int32_t hne_thread_priority = 0;

    // Received cNetActivateAndControlMsg.
    std::uint32_t activate_and_control_received = 0;

    // The checks of a received kind's row (kReceivedKinds, or the AI
    // notices' list) for a call of its receive routine; nothing for any
    // other address.
    void check_at_door(LevelLoadMemory& memory_in, std::uint32_t address,
                       std::span<const std::uint32_t> args);

    // Adds each of the play session's hooks still empty to `empty`, from
    // every part's hooks list.
    void list_empty_hooks(EmptyHostSlots& empty) const;

    // The core's parts, each holding the members of its handler rows and
    // services (its own header, lan_net_<part>.h).
    LanCLibrary& c_library() { return *c_library_; }
    const LanCLibrary& c_library() const { return *c_library_; }
    LanEngineObjects& engine_objects() { return *engine_objects_; }
    const LanEngineObjects& engine_objects() const { return *engine_objects_; }
    LanTypedReceives& typed_receives() { return *typed_receives_; }
    const LanTypedReceives& typed_receives() const { return *typed_receives_; }
    LanScriptRegistry& script_registry() { return *script_registry_; }
    const LanScriptRegistry& script_registry() const { return *script_registry_; }
    LanObjectManager& object_manager() { return *object_manager_; }
    const LanObjectManager& object_manager() const { return *object_manager_; }
    LanNpcControl& npc_control() { return *npc_control_; }
    const LanNpcControl& npc_control() const { return *npc_control_; }
    LanNpcTransfer& npc_transfer() { return *npc_transfer_; }
    const LanNpcTransfer& npc_transfer() const { return *npc_transfer_; }
    LanLevelNetwork& level_network() { return *level_network_; }
    const LanLevelNetwork& level_network() const { return *level_network_; }
    LanSystemMessages& system_messages() { return *system_messages_; }
    const LanSystemMessages& system_messages() const { return *system_messages_; }
    LanNativePacks& native_packs() { return *native_packs_; }
    const LanNativePacks& native_packs() const { return *native_packs_; }
    LanHumans& humans() { return *humans_; }
    const LanHumans& humans() const { return *humans_; }
    LanWorldReceives& world_receives() { return *world_receives_; }
    const LanWorldReceives& world_receives() const { return *world_receives_; }
    LanPathObjects& path_objects() { return *path_objects_; }
    const LanPathObjects& path_objects() const { return *path_objects_; }
    LanJournal& journal() { return *journal_; }
    const LanJournal& journal() const { return *journal_; }
    LanGenericMessages& generic_messages() { return *generic_messages_; }
    const LanGenericMessages& generic_messages() const { return *generic_messages_; }
    LanNetSession& session() { return *session_; }
    const LanNetSession& session() const { return *session_; }

    // The translated network library and its engine, which the parts call.
    LanNetLibrary library_;
    std::shared_ptr<LanHne> hne_;

private:
    std::uint32_t default_chain(LevelLoadMemory& memory, std::uint32_t address,
                                std::span<const std::uint32_t> args);
    std::uint32_t run_binding(LevelLoadMemory& memory, const struct LanBinding& binding,
                              TranslatedRoutineRun run, std::span<const std::uint32_t> args);
    // The landed routine of each bound address.
    std::map<std::uint32_t, TranslatedRoutineRun> bound_routines_;

    std::unique_ptr<LanCLibrary> c_library_;
    std::unique_ptr<LanEngineObjects> engine_objects_;
    std::unique_ptr<LanTypedReceives> typed_receives_;
    std::unique_ptr<LanScriptRegistry> script_registry_;
    std::unique_ptr<LanObjectManager> object_manager_;
    std::unique_ptr<LanNpcControl> npc_control_;
    std::unique_ptr<LanNpcTransfer> npc_transfer_;
    std::unique_ptr<LanLevelNetwork> level_network_;
    std::unique_ptr<LanSystemMessages> system_messages_;
    std::unique_ptr<LanNativePacks> native_packs_;
    std::unique_ptr<LanHumans> humans_;
    std::unique_ptr<LanWorldReceives> world_receives_;
    std::unique_ptr<LanPathObjects> path_objects_;
    std::unique_ptr<LanJournal> journal_;
    std::unique_ptr<LanGenericMessages> generic_messages_;
    std::unique_ptr<LanNetSession> session_;
};

}  // namespace tovik::lan
