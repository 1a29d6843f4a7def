#pragma once
// The stack machine that runs one compiled script module: per-call frames of
// arguments and locals, global cells for the module's script variables,
// calls between its functions, natives through the host, deferred calls
// through a scheduler, and hard limits on instructions, call depth and
// operand stack size. A failure carries the chain of running functions, each
// as name + " at word " + index + ": ", outermost first.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "script_host.h"
#include "script_image.h"
#include "script_operand_stack.h"
#include "script_scheduler.h"
#include "script_value.h"

namespace tovik {

class Vm final : public AddressSpace {
public:
    enum class State : std::uint8_t {
        not_initialized = 0,
        initializing = 1,
        ready = 2,
        failed = 3
    };

    // Where the innermost running call or group call was issued.
    struct CallSite {
        const Function* function = nullptr;
        std::uint64_t index = 0;
        bool valid = false;
    };

    static constexpr std::size_t kOperandStackLimit = 65536;
    static constexpr std::size_t kTextBuffer = 512;

    Vm(const Script& script, Host& host, ScriptScheduler& shared_scheduler,
       std::uint64_t instruction_limit, std::uint64_t call_depth_limit);
    Vm(const Script& script, Host& host, std::uint64_t instruction_limit,
       std::uint64_t call_depth_limit);
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;
    ~Vm();

    void initialize();
    std::optional<Value> call_entry(const std::string& name, std::vector<Value> arguments);
    std::optional<Value> call_index(std::uint32_t function_index, std::vector<Value> arguments);
    std::optional<Value> call_function(std::uint32_t function_index, std::vector<Value> arguments);

    Value& resolve(const Address& address) override;
    Address member_address(const Address& base, const ScriptType& type,
                           std::int64_t position) override;

    const Script& script() const { return script_; }
    Host& host() { return host_; }
    ScriptScheduler& scheduler() { return *scheduler_; }
    State state() const { return state_; }
    const CallSite& call_site() const { return call_site_; }
    std::uint64_t executed() const { return executed_; }
    std::size_t call_depth() const { return frames_.size(); }

private:
    struct Frame;
    // An instruction as the loop reads it, or a run of instructions that it
    // runs in one step when their operands are the usual ones (words in the
    // running call's own cells, no limit in reach); otherwise the loop runs
    // the run's first instruction alone and goes on to the next record.
    struct Decoded {
        std::uint16_t op = 0;     // the opcode, or one of the loop's own codes
        std::uint16_t first = 0;  // the first instruction's own op
        std::uint8_t count = 1;   // instructions run
        std::uint8_t span = 1;    // code words covered
        std::uint8_t first_span = 1;
        std::int16_t imm = 0;       // the first instruction's immediate
        std::uint32_t operand = 0;  // the first instruction's operand word
        // Frame cells (as frame_address immediates), a constant and a
        // branch target of a run.
        std::int16_t cell_a = 0;
        std::int16_t cell_b = 0;
        std::int16_t cell_d = 0;
        std::uint32_t constant = 0;
        // A record index, or kTargetOutsideCode / kTargetOutsideFunction
        // with the target word in `constant`.
        std::uint32_t target = 0;
    };
    static constexpr std::uint32_t kTargetOutsideCode = 0xFFFFFFFFu;
    static constexpr std::uint32_t kTargetOutsideFunction = 0xFFFFFFFEu;
    // One record per word of a function's code and one past its end.
    struct DecodedCode {
        std::vector<Decoded> words;
        std::size_t start = 0;
        std::size_t end = 0;
    };
    // The running call's own cells: its argument and local lists as the loop
    // reads them.
    struct OwnCells {
        Value* args;
        std::size_t arg_count;
        Value* locals;
        std::size_t local_count;

        // A cell named by a frame_address immediate, or null outside the frame.
        [[gnu::always_inline]] Value* cell(std::int16_t ref) const {
            if (ref > 0) {
                return static_cast<std::size_t>(ref) <= arg_count ? args + (ref - 1) : nullptr;
            }
            const auto local = static_cast<std::size_t>(-static_cast<std::int32_t>(ref));
            return local < local_count ? locals + local : nullptr;
        }
        // The word a cell holds, or null; the cell's place is never null, so
        // only its bound and its alternative are tested.
        [[gnu::always_inline]] std::uint32_t* word(std::int16_t ref) const {
            Value* found;
            if (ref > 0) {
                if (static_cast<std::size_t>(ref) > arg_count) {
                    return nullptr;
                }
                found = args + (ref - 1);
            } else {
                const auto local = static_cast<std::size_t>(-static_cast<std::int32_t>(ref));
                if (local >= local_count) {
                    return nullptr;
                }
                found = locals + local;
            }
            return found->index() == kValueWord ? &*std::get_if<kValueWord>(found) : nullptr;
        }
        // The cell behind an address the running call (`frame_id` in
        // `space`) owns, or null.
        [[gnu::always_inline]] Value* address_cell(const Address& address, std::uint64_t frame_id,
                                                   const AddressSpace* space) const {
            if (address.frame != frame_id ||
                (address.space != space && address.space != nullptr) || address.index > 0x7FFF ||
                address.index < -0x8000) {
                return nullptr;
            }
            return cell(static_cast<std::int16_t>(address.index));
        }
        // Any address's cell: others than the running call's from `other`.
        template <typename Other>
        [[gnu::always_inline]] Value& cell_or(const Address& address, std::uint64_t frame_id,
                                              const AddressSpace* space, Other&& other) const {
            if (Value* found = address_cell(address, frame_id, space)) [[likely]] {
                return *found;
            }
            return other(address);
        }
    };
    // The call the loop runs: the call it was entered with, or an internal
    // call made below it, which runs in the same loop.
    struct Running {
        const Function* function = nullptr;
        Frame* frame = nullptr;
        std::uint64_t frame_id = 0;
        const DecodedCode* code = nullptr;
        std::size_t base = 0;
        bool result_on_stack = false;
        OwnCells cells{};
    };
    // A call's cells, and while the call runs in a loop its state there. An
    // internal call made inside that loop keeps where its caller resumes in
    // its own frame, so a call and its return copy no caller's state.
    // Aligned to a cache line, so that no field a call writes straddles two;
    // a frame stays where it was made, so its running state names it once.
    struct alignas(64) Frame {
        Frame() { running.frame = this; }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

        std::vector<Value> args;
        std::vector<Value> locals;
        bool locals_made = false;
        Running running;
        Frame* caller = nullptr;        // the frame the loop goes back to
        const Decoded* call = nullptr;  // the caller's call record
        CallSite saved_site;
    };
    struct ScheduledCall;
    class FrameScope;
    class FrameLease;
    class DepthFrame;
    class CallSiteScope;

    static DecodedCode decode(std::span<const std::uint32_t> code, const InstructionStarts& starts,
                              std::size_t start, std::size_t end);
    std::optional<Value> execute(const Function& function, std::vector<Value> arguments,
                                 const DecodedCode& code);
    // With `result_on_stack`, a returned value stays on the operand stack
    // where the caller's pushed result would be, and nothing is returned.
    std::optional<Value> execute(const Function& function, Frame& frame, const DecodedCode& code,
                                 bool result_on_stack = false);
    std::optional<Value> run_instructions(const Function& entry_function, Frame& entry_frame,
                                          std::uint64_t entry_frame_id, const DecodedCode& code,
                                          std::size_t entry_base, bool entry_result_on_stack);
    // Readies an internal call's frame for the next call at its depth: no
    // local and no text is left in it.
    static void release_depth_frame(Frame& frame);
    // Makes the internal call at `call` (whose arguments `callee_frame`
    // holds) the running one; its first record.
    [[gnu::always_inline]] const Decoded* enter_call(Running*& run, const Decoded* call,
                                                     std::size_t callee_index, Frame& callee_frame,
                                                     std::size_t argument_count);
    // Makes the running internal call's caller the running one again; the
    // caller's call record.
    [[gnu::always_inline]] const Decoded* leave_call(Running*& run);
    std::optional<Value> invoke(std::uint32_t function_index, std::vector<Value>& arguments);
    void other_instruction(const Function& function, const Decoded& decoded, std::size_t pc,
                           std::size_t base);
    std::pair<Value, Value> pop_pair(std::size_t base);
    std::pair<std::uint32_t, std::uint32_t> pop_word_pair(std::size_t base);
    std::pair<double, double> pop_float_pair(std::size_t base);
    Address pop_address(std::size_t base, const char* message);
    [[gnu::always_inline]] void push_bool(bool value) { stack_.push_word(value ? 1u : 0u); }
    std::optional<Value> call_scheduler_control(const Function& function,
                                                const std::vector<Value>& arguments);
    Value schedule_call(std::size_t base);
    void group_call(std::uint32_t function_index, std::size_t base, const Function& caller,
                    std::size_t pc);
    Frame* find_frame(std::uint64_t frame_id);
    Value pop(std::size_t base);
    std::uint32_t pop_word(std::size_t base);

    const Script& script_;
    Host& host_;
    std::map<std::uint32_t, Value> globals_;
    // Active frames in call order; IDs only grow, so the list stays sorted.
    std::vector<std::pair<std::uint64_t, Frame*>> frames_;
    InstructionStarts code_starts_;
    // Each function's code decoded, by function index (empty for natives).
    std::vector<DecodedCode> decoded_;
    std::uint64_t next_frame_id_ = 1;
    std::uint64_t executed_ = 0;
    std::uint64_t entry_mark_ = 0;
    std::uint64_t instruction_limit_;
    std::uint64_t call_depth_limit_;
    State state_ = State::not_initialized;
    // Operand stacks of all running calls, each call above its base.
    OperandStack stack_;
    // Frames of finished calls, kept for the next calls.
    static constexpr std::size_t kSpareFrames = 64;
    std::vector<std::unique_ptr<Frame>> spare_frames_;
    // Frames of internal calls by the depth they run at, released when the
    // call ends (its locals and any text gone, its argument cells kept to be
    // overwritten) and kept for the next call at that depth (at most
    // kSpareFrames of them).
    std::vector<std::unique_ptr<Frame>> depth_frames_;
    // Both public constructors come here; a null scheduler means the machine's
    // own, whose address is only taken once that member is constructed.
    Vm(const Script& script, Host& host, ScriptScheduler* shared_scheduler,
       std::uint64_t instruction_limit, std::uint64_t call_depth_limit);

    ScriptScheduler own_scheduler_;
    ScriptScheduler* scheduler_;
    CallSite call_site_;
};

}  // namespace tovik
