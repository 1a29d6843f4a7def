/*
 * Runs compiled script functions on an operand stack and turns to the host and the scheduler for
 * natives, world objects and deferred calls. The constructor decodes function code into one record
 * per word and merges common instruction sequences into single steps; initialize then runs the
 * variable initializers before entries are accepted. Calls go through invoke to the host or to
 * execute, whose loop also runs internal calls it meets. Frames, stack and instruction count are
 * shared by nested calls. An address names its frame by ID, which lets resolve detect a frame that
 * is gone.
 */
#include "script_vm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tovik {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void script_vm_fail(const std::string& message) {
    throw std::runtime_error(message);
}
// The same for a fixed message, so that a failure costs the loop a call and
// not a string built in place.
[[noreturn, gnu::cold, gnu::noinline]] void script_vm_fail(const char* message) {
    throw std::runtime_error(message);
}

// No schedule ID can equal this word, since the scheduler hands out at most 0x7FFFFFFF. A script
// may therefore pass it on to Unschedule or Reschedule, where it matches nothing.
constexpr std::uint32_t kCancelledSchedule = 0xFFFFFFFFu;
// Stands for no object in the ID instructions and in the arguments of a deferred call, and is
// turned back into the null word 0 without asking the host.
constexpr std::uint32_t kNoObjectId = 0xFFFFFFFFu;
constexpr float kFloatTolerance = 0.001f;
// The single-precision constant widened, about 0.0010000000475, and not the double nearest to
// 0.001. Comparisons at the edge of the tolerance depend on the difference.
constexpr double kTolerance = static_cast<double>(kFloatTolerance);

// What the loop dispatches on besides the opcodes themselves: an opcode
// beyond the instruction set (kept in the operand), the word past a
// function's end, an operand cut off by that end, and runs of instructions
// that go in one step. A run's operands are frame cells (a frame_address and
// its load), constants (push_int, push_float) or the stack top; its result
// is pushed, stored through an address its run pushed first, or taken by a
// conditional jump. Families of six take the arithmetic in kArithOps order,
// families of four the comparisons in kCompareOps order.
constexpr std::uint16_t kOpUnknown = kLastScriptOpcode + 1;
constexpr std::uint16_t kOpPastEnd = kLastScriptOpcode + 2;
constexpr std::uint16_t kOpOperandPastEnd = kLastScriptOpcode + 3;
// frame_address, load: the cell pushed.
constexpr std::uint16_t kOpFrameLoad = kLastScriptOpcode + 4;
// Constant, arithmetic: on the stack top.
constexpr std::uint16_t kOpPushOp = kLastScriptOpcode + 5;
// Constant, arithmetic, store: on the stack top, then through the address below.
constexpr std::uint16_t kOpPushOpStore = kOpPushOp + 6;
// Cell, cell, arithmetic: pushed.
constexpr std::uint16_t kOpCellsOp = kOpPushOpStore + 6;
// Cell, constant, arithmetic: pushed.
constexpr std::uint16_t kOpCellConstOp = kOpCellsOp + 6;
// frame_address, cell, cell, arithmetic, store.
constexpr std::uint16_t kOpStoreCellsOp = kOpCellConstOp + 6;
// frame_address, cell, constant, arithmetic, store.
constexpr std::uint16_t kOpStoreCellConstOp = kOpStoreCellsOp + 6;
// Comparison, conditional jump: on the two words on top.
constexpr std::uint16_t kOpCompareJump = kOpStoreCellConstOp + 6;
// Cell, cell, comparison, conditional jump.
constexpr std::uint16_t kOpCellsCompareJump = kOpCompareJump + 4;
// Cell, constant, comparison, conditional jump.
constexpr std::uint16_t kOpCellConstCompareJump = kOpCellsCompareJump + 4;
// A jump to one of the two families above: the jump and the run at its
// target in one step.
constexpr std::uint16_t kOpJumpCellsCompareJump = kOpCellConstCompareJump + 4;
constexpr std::uint16_t kOpJumpCellConstCompareJump = kOpJumpCellsCompareJump + 4;
// A frame_address, then a run of the cell, cell or constant, arithmetic
// families: the address and the run's result pushed in one step.
constexpr std::uint16_t kOpAddressCellsOp = kOpJumpCellConstCompareJump + 4;
constexpr std::uint16_t kOpAddressCellConstOp = kOpAddressCellsOp + 6;
// A call of an internal function: its index in the operand, its argument
// count in the constant.
constexpr std::uint16_t kOpCallInternal = kOpAddressCellConstOp + 6;

// The order is a contract: a position here is added to a family's first opcode, picks the case in
// the loop and selects the branch in quick_arith. So kOpCellsOp + 4 is fsub on two cells. The
// divisions are not among them, since they have operand tests of their own.
constexpr ScriptOp kArithOps[6] = {ScriptOp::add,  ScriptOp::sub,  ScriptOp::mul,
                                   ScriptOp::fadd, ScriptOp::fsub, ScriptOp::fmul};
// Signed integer comparisons, in the order compare_words expects. Float comparisons work with a
// tolerance and are not merged into runs.
constexpr ScriptOp kCompareOps[4] = {ScriptOp::gt, ScriptOp::ge, ScriptOp::lt, ScriptOp::le};

// The position of `op` in kArithOps or kCompareOps, or -1.
int arith_position(ScriptOp op) {
    for (int i = 0; i < 6; ++i) {
        if (kArithOps[i] == op) {
            return i;
        }
    }
    return -1;
}
int compare_position(ScriptOp op) {
    for (int i = 0; i < 4; ++i) {
        if (kCompareOps[i] == op) {
            return i;
        }
    }
    return -1;
}

// The single-precision result of an operation on two script floats, given
// its exact value or that value rounded to double (53 bits are enough that
// the second rounding lands where one rounding would). Rounded by hand in the
// denormal range, so the answer is IEEE's whatever flush-to-zero and
// denormals-are-zero say on this thread: the game thread runs with both on,
// and a result that would be subnormal must still be seen and refused.
double single_precision(double exact) {
    const double magnitude = std::fabs(exact);
    if (magnitude >= 0x1.0p-126 || magnitude == 0.0 || std::isnan(exact)) {
        return static_cast<double>(static_cast<float>(exact));
    }
    // Counts whole steps of 2^-149, the spacing of subnormal floats. 2^-127 gives 4194304 units
    // and comes back unchanged as a double, 2^-200 gives 0 units, and a value just under 2^-126
    // can round up to 8388608 units, which is the smallest normal float.
    const double units = std::nearbyint(magnitude * 0x1.0p149);
    return std::copysign(units * 0x1.0p-149, exact);
}

// A float result as a script word; subnormal, infinite and NaN results are
// refused.
[[gnu::noinline]] std::uint32_t checked_float_result(double exact) {
    // The rounded value is tested and not the exact one: 2^-200 passes as a zero that keeps its
    // sign, while 2^-127 is refused because it could be stored only as a subnormal.
    const double rounded = single_precision(exact);
    const double magnitude = std::fabs(rounded);
    if (std::isnan(rounded) || std::isinf(rounded) ||
        (magnitude != 0.0 && magnitude < 0x1.0p-126) || magnitude > 0x1.fffffep127) {
        refuse_exceptional_float();
    }
    // Zero or normal: the conversion is exact under any control bits.
    return std::bit_cast<std::uint32_t>(static_cast<float>(rounded));
}

// checked_float_result for the common case inline: from 2^-126 up the
// conversion cannot meet the denormal range, so only overflow is left.
[[gnu::always_inline]] inline std::uint32_t float_result(double exact) {
    const auto single = static_cast<float>(exact);
    // A zero fails the first test and is settled by the slow path, which accepts it. A result such
    // as 1e39 converts to infinity, fails the second test and is refused there.
    if (std::fabs(exact) >= 0x1.0p-126 && std::isfinite(single)) [[likely]] {
        return std::bit_cast<std::uint32_t>(single);
    }
    return checked_float_result(exact);
}

// A comparison of kCompareOps on two integer words.
template <int kCompare>
[[gnu::always_inline]] inline bool compare_words(std::uint32_t a, std::uint32_t b) {
    // Words carry no sign of their own, so they are read as signed here: 0xFFFFFFFF is -1 and less
    // than 0.
    const auto sa = static_cast<std::int32_t>(a);
    const auto sb = static_cast<std::int32_t>(b);
    if constexpr (kCompare == 0) {
        return sa > sb;
    } else if constexpr (kCompare == 1) {
        return sa >= sb;
    } else if constexpr (kCompare == 2) {
        return sa < sb;
    } else {
        return sa <= sb;
    }
}

// An arithmetic of kArithOps on two words, when it gives its result without
// a fault: integers always, floats when both operands and the result are
// ordinary and the result needs no rounding by hand. Otherwise false, and the
// instructions run one by one to give the fault or the rare result.
template <int kArith>
[[gnu::always_inline]] inline bool quick_arith(std::uint32_t a, std::uint32_t b,
                                               std::uint32_t& result) {
    // The integer operations work on unsigned words, which wrap where signed ones would be
    // undefined: 0x7FFFFFFF + 1 gives 0x80000000.
    if constexpr (kArith == 0) {
        result = a + b;
        return true;
    } else if constexpr (kArith == 1) {
        result = a - b;
        return true;
    } else if constexpr (kArith == 2) {
        result = a * b;
        return true;
    } else {
        if (!is_ordinary_float_bits(a) || !is_ordinary_float_bits(b)) [[unlikely]] {
            return false;
        }
        // The single-precision operation: a double holds the sum, difference
        // or product of two singles closely enough that rounding it to single
        // gives what rounding the exact value does, so this is what
        // float_result gives of the double one. A result of exactly 2^-126
        // may come from a smaller exact value, whose case float_result's rare
        // path decides: it takes the instructions one by one as well.
        const float x = std::bit_cast<float>(a);
        const float y = std::bit_cast<float>(b);
        const float single = kArith == 3 ? x + y : kArith == 4 ? x - y : x * y;
        // Zero is not above 2^-126 either, so 1.0 - 1.0 also goes to the single instructions. The
        // result is written only on success: the loop passes the stack top as operand and result
        // at once and relies on it being unchanged when false comes back.
        if (std::fabs(single) > 0x1.0p-126f && std::isfinite(single)) [[likely]] {
            result = std::bit_cast<std::uint32_t>(single);
            return true;
        }
        return false;
    }
}

// quick_arith for an arithmetic's position in kArithOps known at run time.
[[gnu::always_inline]] inline bool any_quick_arith(int position, std::uint32_t a, std::uint32_t b,
                                                   std::uint32_t& result) {
    // Position 5 falls to the default. The caller takes the position from an opcode it has already
    // found to lie in a family of six.
    switch (position) {
        case 0:
            return quick_arith<0>(a, b, result);
        case 1:
            return quick_arith<1>(a, b, result);
        case 2:
            return quick_arith<2>(a, b, result);
        case 3:
            return quick_arith<3>(a, b, result);
        case 4:
            return quick_arith<4>(a, b, result);
        default:
            return quick_arith<5>(a, b, result);
    }
}

// The word a value holds, or null: inline wherever the loop reads a cell.
template <typename V>
[[gnu::always_inline, gnu::flatten]] inline auto word_in(V* value) {
    // The pointer keeps the constness of the value, so one helper serves for reading a cell and
    // for writing its word in place.
    return std::get_if<kValueWord>(value);
}


double wide(const Value& value) {
    return static_cast<double>(as_float(value));
}

bool is_null_word_or_object(const Value& value) {
    // Text, addresses and nonzero words give false and not an exception, so the instruction that
    // asked decides what to do with them.
    const auto* word = std::get_if<std::uint32_t>(&value);
    return (word != nullptr && *word == 0) || is_null_object(value);
}

bool is_scheduler_control(const Function& function) {
    // A function of the same name that the script itself defines is not external and runs as
    // ordinary code.
    return function.external &&
           (function.name == "game::Unschedule" || function.name == "game::Reschedule" ||
            function.name == "game::ClearSchedules");
}

[[gnu::always_inline]] inline std::size_t table_index(std::uint32_t instruction,
                                                      std::size_t table_size) {
    // The index is the signed upper half of the instruction word, so entries past 32767 cannot be
    // named. An upper half of 0x0003 is entry 3; 0xFFFF is -1 and refused.
    const auto index = static_cast<std::int16_t>(instruction >> 16);
    if (index < 0 || static_cast<std::size_t>(index) >= table_size) {
        script_vm_fail("Instruction table index out of range");
    }
    return static_cast<std::size_t>(index);
}

}  // namespace

// A deferred call as the scheduler keeps it: the arguments, the positions
// that hold remembered object IDs and the owners of cloned arguments, all
// released with the callback.
struct Vm::ScheduledCall {
    // A plain pointer: the machine must still exist whenever the scheduler runs this call.
    Vm* vm = nullptr;
    std::uint32_t function_index = 0;
    std::vector<Value> arguments;
    std::vector<std::size_t> id_positions;
    std::vector<std::shared_ptr<void>> owners;

    void run() const {
        if (vm->state_ != State::ready) {
            script_vm_fail("Scheduled VM is not initialized");
        }
        // Works on a copy, because the call takes its argument list over while this record is
        // constant.
        std::vector<Value> copy = arguments;
        for (const std::size_t position : id_positions) {
            const auto id = std::get<std::uint32_t>(copy[position]);
            // The object is looked up when the call runs and not when it was scheduled, so the
            // function gets what the host finds for the ID by then. The word is there to be read
            // because schedule_call put it at each of these positions.
            copy[position] =
                id == kNoObjectId ? Value{std::uint32_t{0}} : vm->host_.lookup_runtime_object(id);
        }
        vm->call_function(function_index, std::move(copy));
    }
};

// Enters a frame for one call and takes it out again, with the call's
// operand stack, however the call ends.
class Vm::FrameScope {
public:
    // Remembers the stack height before the call's own operands. Frame IDs only grow, so frames_
    // stays sorted by ID, which find_frame relies on.
    FrameScope(Vm& vm, Frame& frame) : vm_(vm), base_(vm.stack_.size()) {
        id_ = vm.next_frame_id_++;
        vm.frames_.emplace_back(id_, &frame);
    }
    ~FrameScope() {
        // Runs after a failure too, so operands left by a call that stopped halfway do not reach
        // its caller. After keep_result one slot above the old height survives.
        vm_.frames_.pop_back();
        vm_.stack_.truncate(base_ + kept_);
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
    std::uint64_t id() const { return id_; }
    std::size_t base() const { return base_; }
    // The call returned its value on the stack: it stays for the caller.
    void keep_result() { kept_ = 1; }

private:
    Vm& vm_;
    std::size_t base_;
    std::size_t kept_ = 0;
    std::uint64_t id_ = 0;
};

// A frame for one call, from the spares when there is one; its lists go back
// emptied with their capacity, so a warm machine calls without allocating.
class Vm::FrameLease {
public:
    explicit FrameLease(Vm& vm) : vm_(vm) {
        if (vm.spare_frames_.empty()) {
            frame_ = std::make_unique<Frame>();
        } else {
            // Spares are cleaned when they are given back, so one taken here has empty lists and
            // no locals made.
            frame_ = std::move(vm.spare_frames_.back());
            vm.spare_frames_.pop_back();
        }
    }
    ~FrameLease() {
        // Large lists are not kept, and not without bound: a deep recursion
        // must not leave its memory behind.
        constexpr std::size_t kLargestKept = 64;
        // A frame that does not pass is freed with the lease. The test of the size also keeps
        // push_back within the capacity the constructor reserved, so this destructor does not
        // allocate.
        if (vm_.spare_frames_.size() < kSpareFrames && frame_->args.capacity() <= kLargestKept &&
            frame_->locals.capacity() <= kLargestKept) {
            frame_->args.clear();
            frame_->locals.clear();
            frame_->locals_made = false;
            vm_.spare_frames_.push_back(std::move(frame_));  // capacity reserved
        }
    }
    FrameLease(const FrameLease&) = delete;
    FrameLease& operator=(const FrameLease&) = delete;
    Frame& frame() { return *frame_; }

private:
    Vm& vm_;
    std::unique_ptr<Frame> frame_;
};

// The frame of an internal call made at one depth: only one call runs at a
// depth at a time, and its frame enters the list of active frames before any
// other code runs, so the frame kept for that depth is free. Deeper calls
// than the kept frames have a frame of their own.
class Vm::DepthFrame {
public:
    // The frames are held by pointer, so adding deeper ones leaves the addresses of those in use
    // unchanged. From depth kSpareFrames on, a missing frame is made for this one call and ends
    // with it.
    DepthFrame(Vm& vm, std::size_t depth) {
        if (depth < vm.depth_frames_.size()) [[likely]] {
            frame_ = vm.depth_frames_[depth].get();
            return;
        }
        if (depth < kSpareFrames) {
            while (vm.depth_frames_.size() <= depth) {
                vm.depth_frames_.push_back(std::make_unique<Frame>());
            }
            frame_ = vm.depth_frames_[depth].get();
            return;
        }
        owned_ = std::make_unique<Frame>();
        frame_ = owned_.get();
    }
    ~DepthFrame() {
        // A kept frame must be emptied for the next call at its depth; one owned here is about to
        // be destroyed with its lists.
        if (!owned_) {
            release_depth_frame(*frame_);
        }
    }
    DepthFrame(const DepthFrame&) = delete;
    DepthFrame& operator=(const DepthFrame&) = delete;
    Frame& frame() { return *frame_; }

private:
    Frame* frame_ = nullptr;
    std::unique_ptr<Frame> owned_;
};

[[gnu::always_inline]] inline void Vm::release_depth_frame(Frame& frame) {
    // Large lists are not kept: a call with many locals must not leave its
    // memory behind.
    constexpr std::size_t kLargestKept = 64;
    // Swapping with an empty list gives the memory back, where clear would keep the capacity.
    if (frame.args.capacity() > kLargestKept) {
        std::vector<Value>().swap(frame.args);
    } else {
        // The argument cells stay for the next call at this depth, which
        // overwrites them in place; only text is given up at once, so no
        // string outlives its call.
        for (Value& argument : frame.args) {
            if (argument.index() == kValueText) [[unlikely]] {
                argument.emplace<kValueWord>(0u);
            }
        }
    }
    if (frame.locals.capacity() > kLargestKept) {
        std::vector<Value>().swap(frame.locals);
    } else {
        frame.locals.clear();
    }
    frame.locals_made = false;
}

inline const Vm::Decoded* Vm::enter_call(Running*& run, const Decoded* call,
                                         std::size_t callee_index, Frame& callee_frame,
                                         std::size_t argument_count) {
    // The list's room first, so that nothing below can fail half done.
    const std::uint64_t callee_id = next_frame_id_;
    frames_.emplace_back(callee_id, &callee_frame);
    ++next_frame_id_;
    // The return needs three things: the caller's frame, the call record to go on after, and the
    // call site to put back. They wait in the callee's frame, where leave_call reads them.
    callee_frame.caller = run->frame;
    callee_frame.call = call;
    callee_frame.saved_site = call_site_;
    const DecodedCode& callee_code = decoded_[callee_index];
    // The word is counted in the whole code. There is one record per code word, so a record 12
    // places into a function that starts at word 100 gives 112.
    call_site_ = CallSite{run->function,
                          run->code->start + static_cast<std::size_t>(call - run->code->words.data()),
                          true};
    // The frame was empty: its arguments are the ones just taken, its locals
    // none until its entry.
    Running& callee = callee_frame.running;
    // Field by field, and not the frame, which names itself: a paired store
    // read back in halves by the callee's entry could not be forwarded.
    callee.function = &script_.functions[callee_index];
    callee.frame_id = callee_id;
    callee.code = &callee_code;
    // The arguments are off the stack by now, so this is the height of the caller's remaining
    // operands. The callee's pops are held above it, and its result is left in the slot at this
    // height.
    callee.base = stack_.size();
    callee.result_on_stack = true;
    callee.cells = OwnCells{callee_frame.args.data(), argument_count, callee_frame.locals.data(), 0};
    run = &callee;
    return callee_code.words.data();
}

inline const Vm::Decoded* Vm::leave_call(Running*& run) {
    // The frame leaves the list first, so its address is expired from here on. Releasing it
    // touches the two lists and locals_made, which is why the saved site, the caller and the call
    // record can still be read from it below.
    frames_.pop_back();
    Frame& frame = *run->frame;
    release_depth_frame(frame);
    call_site_ = frame.saved_site;
    run = &frame.caller->running;
    return frame.call;
}

class Vm::CallSiteScope {
public:
    // The old site is kept so that calls within calls nest, and the destructor puts it back on a
    // throw as well.
    CallSiteScope(Vm& vm, const Function& function, std::size_t pc)
        : vm_(vm), saved_(vm.call_site_) {
        vm.call_site_ = CallSite{&function, pc, true};
    }
    ~CallSiteScope() { vm_.call_site_ = saved_; }
    CallSiteScope(const CallSiteScope&) = delete;
    CallSiteScope& operator=(const CallSiteScope&) = delete;

private:
    Vm& vm_;
    CallSite saved_;
};

Vm::Vm(const Script& script, Host& host, ScriptScheduler& shared_scheduler,
       std::uint64_t instruction_limit, std::uint64_t call_depth_limit)
    : Vm(script, host, &shared_scheduler, instruction_limit, call_depth_limit) {}

Vm::Vm(const Script& script, Host& host, std::uint64_t instruction_limit,
       std::uint64_t call_depth_limit)
    : Vm(script, host, nullptr, instruction_limit, call_depth_limit) {}

// Decodes the function code up front, so that later calls find their records ready. A scheduler of
// its own is made in either case and used when none is passed in; with a shared one, the pending
// limit and the numbering of schedule IDs are common to those who share it.
Vm::Vm(const Script& script, Host& host, ScriptScheduler* shared_scheduler,
       std::uint64_t instruction_limit, std::uint64_t call_depth_limit)
    : script_(script),
      host_(host),
      code_starts_(decode_instructions(script.code)),
      instruction_limit_(instruction_limit),
      call_depth_limit_(call_depth_limit),
      own_scheduler_(ScriptScheduler::kPendingLimit, ScriptScheduler::kCallbackBudget),
      scheduler_(shared_scheduler != nullptr ? shared_scheduler : &own_scheduler_) {
    if (script.version != 7 && script.version != 8) {
        script_vm_fail("Unsupported VM script version");
    }
    for (const ScriptVariable& variable : script.variables) {
        if (!variable.external) {
            // Cells exist before the first initializer runs and start as the word 0, so an
            // initializer that reads a variable further down the table finds 0. External variables
            // get no cell, as their addresses come from the host.
            globals_.try_emplace(variable.address, std::uint32_t{0});
        }
    }
    // An internal function's code runs up to the next larger entry of
    // another internal function, or the end of the code.
    std::vector<std::uint32_t> entries;
    for (const Function& function : script.functions) {
        if (!function.external) {
            entries.push_back(function.entry);
        }
    }
    std::sort(entries.begin(), entries.end());
    spare_frames_.reserve(kSpareFrames);
    decoded_.reserve(script.functions.size());
    for (const Function& function : script.functions) {
        // The search is for a strictly larger entry, so functions that share one get the same end.
        // With entries 0, 10, 10 and 25 in 40 words, both functions at 10 end at 25 and the last
        // one ends at 40.
        const auto next = std::upper_bound(entries.begin(), entries.end(), function.entry);
        const std::size_t end =
            next == entries.end() ? static_cast<std::uint32_t>(script.code.size()) : *next;
        // External functions get an empty record too, which keeps decoded_ indexed like the
        // function table.
        decoded_.push_back(function.external
                               ? DecodedCode{}
                               : decode(script.code, code_starts_, function.entry, end));
    }
    // Calls of internal functions know their callee from here on.
    for (DecodedCode& decoded_code : decoded_) {
        for (Decoded& word : decoded_code.words) {
            // Calls with an index outside the table are left as they are and fail when they run.
            // In those rewritten below, `first` still holds the plain call opcode, which the loop
            // falls back to at great depth.
            if (word.op != static_cast<std::uint16_t>(ScriptOp::call) || word.imm < 0 ||
                static_cast<std::size_t>(word.imm) >= script.functions.size()) {
                continue;
            }
            const Function& callee = script.functions[static_cast<std::size_t>(word.imm)];
            if (!callee.external) {
                word.op = kOpCallInternal;
                word.operand = static_cast<std::uint32_t>(word.imm);
                // Kept beside the index so that the loop can take the arguments without reading
                // the callee's parameter list.
                word.constant = static_cast<std::uint32_t>(callee.params.size());
            }
        }
    }
}

Vm::~Vm() = default;

void Vm::initialize() {
    // A second call on a ready machine does nothing. A failed initialization is final, since some
    // variables may have been set and others not, and a call from within an initializer is refused
    // by the test below.
    if (state_ == State::ready) {
        return;
    }
    if (state_ != State::not_initialized) {
        script_vm_fail("Script initialization is reentrant or previously failed");
    }
    state_ = State::initializing;
    try {
        // Goes in table order, with no regard to which variable needs which. Initializers may call
        // functions, as call_function does not test the state, but call_entry, call_index and
        // deferred calls are refused until the machine is ready.
        for (const ScriptVariable& variable : script_.variables) {
            if (variable.external || variable.initializer.empty()) {
                continue;
            }
            Function record;
            // The name is what a failure message shows for this code, for instance
            // <initializer:speed> at word 3.
            record.name = "<initializer:" + variable.name + ">";
            // An initializer is decoded by itself and not gone over for internal calls as in the
            // constructor, so its calls keep the plain opcode and find their callee when they run.
            const InstructionStarts starts = decode_instructions(variable.initializer);
            execute(record, {},
                    decode(variable.initializer, starts, 0, variable.initializer.size()));
        }
    } catch (...) {
        state_ = State::failed;
        throw;
    }
    state_ = State::ready;
}

std::optional<Value> Vm::call_entry(const std::string& name, std::vector<Value> arguments) {
    if (state_ != State::ready) {
        script_vm_fail("Initialize the script before invoking an entry");
    }
    std::optional<std::uint32_t> match;
    // The whole table is searched, so that a second match is noticed. Functions may share a name
    // when their parameter counts differ: two arguments find the one with two parameters.
    for (std::uint32_t i = 0; i < script_.functions.size(); ++i) {
        const Function& function = script_.functions[i];
        if (!function.external && function.name == name &&
            function.params.size() == arguments.size()) {
            if (match) {
                script_vm_fail("Ambiguous script entry: " + name);
            }
            match = i;
        }
    }
    if (!match) {
        script_vm_fail("No matching local script entry: " + name);
    }
    return call_function(*match, std::move(arguments));
}

std::optional<Value> Vm::call_index(std::uint32_t function_index, std::vector<Value> arguments) {
    if (state_ != State::ready) {
        script_vm_fail("Initialize the script before invoking an entry");
    }
    // External functions must be refused here, because call_function would pass them on to the
    // host.
    if (function_index >= script_.functions.size() || script_.functions[function_index].external) {
        script_vm_fail("Not a defined script function");
    }
    return call_function(function_index, std::move(arguments));
}

std::optional<Value> Vm::call_function(std::uint32_t function_index, std::vector<Value> arguments) {
    return invoke(function_index, arguments);
}

// call_function with the argument list borrowed: an internal function takes
// it over, a native leaves it to the caller.
std::optional<Value> Vm::invoke(std::uint32_t function_index, std::vector<Value>& arguments) {
    if (function_index >= script_.functions.size()) {
        script_vm_fail("Call index outside function table");
    }
    const Function& function = script_.functions[function_index];
    // Internal code relies on this: its return instruction compares its operand with the number of
    // arguments plus locals, and its frame addresses count on the arguments being there.
    if (arguments.size() != function.params.size()) {
        script_vm_fail("Script argument count mismatch");
    }
    // Comes before the host's turn, so these functions act on the machine's scheduler and do not
    // reach host_.call.
    if (is_scheduler_control(function)) {
        return call_scheduler_control(function, arguments);
    }
    if (function.external) {
        std::optional<Value> result = host_.call(script_, function, arguments);
        // The calling code was compiled for the declared type. A missing value would leave its
        // stack one short and an unexpected one would leave it one too high, so both are refused.
        if (result.has_value() != (function.return_type != kTypeNone)) {
            script_vm_fail("Host callback return contract mismatch: " + function.name);
        }
        // Done after the host call has returned, so calls with a schedule ID that were added while
        // it ran are dropped as well.
        if (function.name == "game::ResetLevel" && function.params.empty()) {
            scheduler_->clear_ids();
        }
        return result;
    }
    // The list is moved away here, so a caller cannot count on its arguments after an internal
    // call.
    return execute(function, std::move(arguments), decoded_[function_index]);
}

std::optional<Value> Vm::call_scheduler_control(const Function& function,
                                                const std::vector<Value>& arguments) {
    const std::vector<std::uint32_t>& p = function.params;
    const bool returns_nothing = function.return_type == kTypeNone;
    if (function.name == "game::Unschedule") {
        if (!returns_nothing || p != std::vector<std::uint32_t>{kTypeInt}) {
            script_vm_fail("Unsupported scheduler control signature");
        }
        // The result is ignored: an ID whose call has run, was removed or was cancelled from the
        // start is no error.
        scheduler_->unschedule_id(static_cast<std::uint32_t>(as_word(arguments[0])));
    } else if (function.name == "game::Reschedule") {
        if (!returns_nothing || p != std::vector<std::uint32_t>{kTypeInt, kTypeFloat}) {
            script_vm_fail("Unsupported scheduler control signature");
        }
        // Seconds become whole milliseconds, 1.5 to 1500. Both arguments are converted before the
        // scheduler is touched, so a value that does not fit changes nothing.
        const std::int32_t ticks = to_milliseconds(arguments[1]);
        const auto id = static_cast<std::uint32_t>(as_word(arguments[0]));
        scheduler_->reschedule_id(id, ticks);
    } else {
        if (!returns_nothing || !p.empty()) {
            script_vm_fail("Unsupported scheduler control signature");
        }
        // What remains is ClearSchedules, since is_scheduler_control lets three names through.
        // Entries that were scheduled without an ID stay.
        scheduler_->clear_ids();
    }
    return std::nullopt;
}

Vm::Frame* Vm::find_frame(std::uint64_t frame_id) {
    // A quick answer for the newest frame. The others are found by binary search, which depends on
    // the IDs rising from front to back.
    if (!frames_.empty() && frames_.back().first == frame_id) {
        return frames_.back().second;
    }
    const auto found = std::lower_bound(frames_.begin(), frames_.end(), frame_id,
                                        [](const std::pair<std::uint64_t, Frame*>& entry,
                                           std::uint64_t id) { return entry.first < id; });
    // A call that has ended has left the list, and its ID is not given out again. An address kept
    // too long therefore gives null here and not a cell of some later call.
    return found != frames_.end() && found->first == frame_id ? found->second : nullptr;
}

Value& Vm::resolve(const Address& address) {
    // Another owner resolves its own cells. An address without a space is taken as one of this
    // machine's.
    if (address.space != nullptr && address.space != this) {
        return address.space->resolve(address);
    }
    if (address.frame == 0) {
        // Variable addresses have 32 bits. A larger index is refused before the cast, which would
        // fold it onto another cell: 0x100000005 would become 5.
        if (address.index < 0 || address.index > 0xFFFFFFFF) {
            script_vm_fail("Invalid global address");
        }
        const auto cell = globals_.find(static_cast<std::uint32_t>(address.index));
        if (cell == globals_.end()) {
            script_vm_fail("Unknown global address");
        }
        return cell->second;
    }
    Frame* frame = find_frame(address.frame);
    if (frame == nullptr) {
        script_vm_fail("Expired frame address");
    }
    // Positive indexes are arguments counted from 1, so 1 is args[0]. Zero and below are locals: 0
    // is locals[0] and -3 is locals[3].
    if (address.index > 0) {
        if (static_cast<std::uint64_t>(address.index) > frame->args.size()) {
            script_vm_fail("Argument address outside frame");
        }
        return frame->args[static_cast<std::size_t>(address.index - 1)];
    }
    // Negated as unsigned, which is defined even for the lowest 64-bit index; that one becomes
    // 2^63 and fails the range test.
    const std::uint64_t local = 0 - static_cast<std::uint64_t>(address.index);
    if (local >= frame->locals.size()) {
        script_vm_fail("Local address outside frame");
    }
    return frame->locals[static_cast<std::size_t>(local)];
}

Address Vm::member_address(const Address&, const ScriptType& type, std::int64_t) {
    refuse_member_access(type);
}

[[gnu::always_inline]] inline Value Vm::pop(std::size_t base) {
    // The base is the floor of the running call. A value below it belongs to a caller and must not
    // be taken, although the stack still holds it.
    if (stack_.size() <= base) [[unlikely]] {
        script_vm_fail("Operand stack underflow");
    }
    return stack_.take();
}

[[gnu::always_inline]] inline std::uint32_t Vm::pop_word(std::size_t base) {
    if (stack_.size() <= base) [[unlikely]] {
        script_vm_fail("Operand stack underflow");
    }
    const OperandStack::Slot& slot = stack_.top();
    if (slot.kind != kValueWord) [[unlikely]] {
        as_word(OperandStack::value_of(slot));  // throws its message
    }
    const std::uint32_t result = slot.word;
    stack_.drop();
    return result;
}

// Makes one record for each word of the function and one more past its end, so record i belongs to
// word start + i and a branch is a plain index. The first pass decodes single instructions, the
// second merges runs, and two short ones join an address or a jump to the run that follows it.
Vm::DecodedCode Vm::decode(std::span<const std::uint32_t> code, const InstructionStarts& starts,
                           std::size_t start, std::size_t end) {
    DecodedCode decoded;
    decoded.start = start;
    // An end below the start is taken as an empty function, of which just the record past the end
    // remains.
    decoded.end = std::max(start, end);
    // Words that start no instruction inside the function, and the word past
    // its end, keep kOpPastEnd: entering or branching there fails as the
    // instruction pointer leaving the function, after the limit's test.
    Decoded outside;
    outside.op = kOpPastEnd;
    outside.first = kOpPastEnd;
    std::vector<Decoded> plain(decoded.end - start + 1, outside);
    for (std::size_t pc = start; pc < end; ++pc) {
        if (!starts.is_start(pc)) {
            continue;  // an operand word: never reached
        }
        const std::uint32_t opcode = code[pc] & 0xFFFFu;
        Decoded& word = plain[pc - start];
        // Sign-extended from the upper half of the word, because branch distances and frame
        // indexes may be negative.
        word.imm = static_cast<std::int16_t>(code[pc] >> 16);
        word.span = has_operand(opcode) ? 2 : 1;
        if (has_operand(opcode)) {
            // The instruction needs an operand but the function ends first. Its opcode becomes one
            // above kLastScriptOpcode, so the search for runs passes it over and it fails when it
            // is reached.
            if (pc + 1 >= end) {
                word.op = kOpOperandPastEnd;
                word.first = kOpOperandPastEnd;
                continue;
            }
            word.operand = code[pc + 1];
        }
        if (opcode > kLastScriptOpcode) {
            word.op = kOpUnknown;
            // The operand field carries the opcode read from the code, so that other_instruction
            // can name it in its message.
            word.operand = opcode;
        } else {
            word.op = static_cast<std::uint16_t>(opcode);
        }
        // The single form is kept beside what the record may become below. The loop goes back to
        // it when a run cannot be done in one step or when too few instructions are left for it.
        word.first = word.op;
        word.first_span = word.span;
        if (opcode == static_cast<std::uint32_t>(ScriptOp::jump) ||
            opcode == static_cast<std::uint32_t>(ScriptOp::jump_if_false)) {
            // The distance counts from the word after the jump: at word 10 a distance of -4 leads
            // to 7, which is record 2 in a function that starts at 5. A target right at the
            // function's end, with more code behind it, is accepted here and fails through the
            // record past the end.
            const std::int64_t target = static_cast<std::int64_t>(pc) + 1 + word.imm;
            if (target < 0 || static_cast<std::uint64_t>(target) >= code.size()) {
                word.target = kTargetOutsideCode;
            } else if (static_cast<std::size_t>(target) < start ||
                       static_cast<std::size_t>(target) > decoded.end) {
                word.target = kTargetOutsideFunction;
                // Keeps the absolute word, which branch_fault reports as the place of the failure.
                word.constant = static_cast<std::uint32_t>(target);
            } else {
                word.target = static_cast<std::uint32_t>(static_cast<std::size_t>(target) - start);
            }
        }
    }

    // Runs are found on the plain records; every instruction inside a run
    // keeps a record of its own, so a branch into a run, or a run that steps
    // back to its first instruction, finds the instruction it needs.
    auto at = [&](std::size_t pc) -> const Decoded* {
        // Looking through this helper keeps a run inside the function: a position past the end, an
        // operand word and a record that fails all give null, which the tests below take as no
        // match.
        if (pc >= end || !starts.is_start(pc) || plain[pc - start].op > kLastScriptOpcode) {
            return nullptr;
        }
        return &plain[pc - start];
    };
    auto is = [](const Decoded* word, ScriptOp op) {
        return word != nullptr && word->op == static_cast<std::uint16_t>(op);
    };
    // A frame cell's address and its load at pc: the cell.
    auto cell_load = [&](std::size_t pc) -> std::optional<std::int16_t> {
        const Decoded* address = at(pc);
        const Decoded* load = at(pc + 1);
        // The loop treats the two loads alike, so a run need not tell them apart.
        if (is(address, ScriptOp::frame_address) &&
            (is(load, ScriptOp::load) || is(load, ScriptOp::load_float))) {
            return address->imm;
        }
        return std::nullopt;
    };
    auto constant_at = [&](std::size_t pc) -> const Decoded* {
        const Decoded* word = at(pc);
        return is(word, ScriptOp::push_int) || is(word, ScriptOp::push_float) ? word : nullptr;
    };
    auto arith_at = [&](std::size_t pc) {
        const Decoded* word = at(pc);
        return word == nullptr ? -1 : arith_position(static_cast<ScriptOp>(word->op));
    };
    auto stores_at = [&](std::size_t pc) {
        const Decoded* word = at(pc);
        return is(word, ScriptOp::store) || is(word, ScriptOp::store_float);
    };
    // The comparison at pc and the conditional jump after it, whose target
    // is inside the function: the comparison's position.
    auto compare_jump_at = [&](std::size_t pc) {
        const Decoded* word = at(pc);
        const Decoded* jump = at(pc + 1);
        // A jump that leaves the function is not merged, so that it fails in branch_target with
        // its own message and place.
        if (word == nullptr || !is(jump, ScriptOp::jump_if_false) ||
            jump->target >= kTargetOutsideFunction) {
            return -1;
        }
        return compare_position(static_cast<ScriptOp>(word->op));
    };

    // Runs are written into a copy while the tests read `plain`, so a record already merged cannot
    // hide its instruction from the test at another position. Every instruction start is tried in
    // its own right, also inside a longer run.
    decoded.words = plain;
    for (std::size_t pc = start; pc < end; ++pc) {
        const Decoded* first = at(pc);
        if (first == nullptr) {
            continue;
        }
        Decoded& word = decoded.words[pc - start];
        // The count is what the run costs against the instruction limit, the span the code words
        // it covers. They differ because a constant push is one instruction of two words.
        auto run = [&](std::uint16_t op, std::size_t count, std::size_t span) {
            word.op = op;
            word.count = static_cast<std::uint8_t>(count);
            word.span = static_cast<std::uint8_t>(span);
        };
        // The second operand of a run whose first is the cell at `a`: a cell
        // or a constant, both two words long.
        auto second_operand = [&](std::size_t a) {
            // The result is the number of instructions the operand takes, 2 for a cell and 1 for a
            // constant, or 0 when it is neither. The next instruction lies two words on in both
            // cases, so the callers use fixed distances.
            if (const std::optional<std::int16_t> b = cell_load(a + 2)) {
                word.cell_b = *b;
                return 2;  // instructions
            }
            if (const Decoded* k = constant_at(a + 2)) {
                word.constant = k->operand;
                return 1;
            }
            return 0;
        };
        if (is(first, ScriptOp::frame_address)) {
            // Both forms cover seven words. For d = a + b they are address, address, load,
            // address, load, arithmetic and store, 7 instructions; for d = a + 5 the constant
            // takes the place of the second address and load, which makes 6.
            if (const std::optional<std::int16_t> a = cell_load(pc + 1)) {
                // frame_address d, a, b, arithmetic, store
                const int b = second_operand(pc + 1);
                const int arith = arith_at(pc + 5);
                if (b != 0 && arith >= 0 && stores_at(pc + 6)) {
                    word.cell_d = first->imm;
                    word.cell_a = *a;
                    run(static_cast<std::uint16_t>((b == 2 ? kOpStoreCellsOp : kOpStoreCellConstOp) +
                                                   arith),
                        3 + static_cast<std::size_t>(b) + 2, 7);
                    continue;
                }
            }
            // A comparison with its jump is tried first, then arithmetic that pushes, then the
            // load alone. A test of i < 10 is frame_address, load, push_int with its operand, lt
            // and jump_if_false: 5 instructions in 6 words.
            if (const std::optional<std::int16_t> a = cell_load(pc)) {
                word.cell_a = *a;
                const int b = second_operand(pc);
                if (b != 0) {
                    const std::size_t count = 2 + static_cast<std::size_t>(b);
                    if (const int compare = compare_jump_at(pc + 4); compare >= 0) {
                        // The target belongs to the jump's record five words on; it is copied
                        // because the loop branches from the record of the run.
                        word.target = at(pc + 5)->target;
                        run(static_cast<std::uint16_t>(
                                (b == 2 ? kOpCellsCompareJump : kOpCellConstCompareJump) + compare),
                            count + 2, 6);
                        continue;
                    }
                    if (const int arith = arith_at(pc + 4); arith >= 0) {
                        run(static_cast<std::uint16_t>((b == 2 ? kOpCellsOp : kOpCellConstOp) +
                                                       arith),
                            count + 1, 5);
                        continue;
                    }
                }
                // Reached when neither a compared jump nor arithmetic follows. The cell needs no
                // field of its own, as the loop reads it from imm.
                run(kOpFrameLoad, 2, 2);
            }
            continue;
        }
        if (constant_at(pc) != nullptr) {
            // The left operand is not part of the run but is the stack top when it starts. When a
            // store follows directly, the address to store through must lie just below that value.
            if (const int arith = arith_at(pc + 2); arith >= 0) {
                word.constant = first->operand;
                if (stores_at(pc + 3)) {
                    run(static_cast<std::uint16_t>(kOpPushOpStore + arith), 3, 4);
                } else {
                    run(static_cast<std::uint16_t>(kOpPushOp + arith), 2, 3);
                }
            }
            continue;
        }
        // For operands that were computed and not read straight from cells. Both words must
        // already be on the stack when the run starts.
        if (const int compare = compare_jump_at(pc); compare >= 0) {
            word.target = at(pc + 1)->target;
            run(static_cast<std::uint16_t>(kOpCompareJump + compare), 2, 2);
        }
    }
    // A jump whose target starts a compared jump on frame cells goes on
    // with that run in the same step (a loop's back edge and its test); the
    // target keeps its own record for every other way in.
    // A frame cell's address followed by an arithmetic run on cells that
    // pushes its result (the value a later store takes) goes in one step.
    for (std::size_t i = 0; i + 1 < decoded.words.size(); ++i) {
        Decoded& word = decoded.words[i];
        const Decoded& next = decoded.words[i + 1];
        // Cells with cells and cells with constants lie next to each other in the numbering, and
        // so do their two counterparts, which lets one subtraction map both. The next record keeps
        // the operands and the loop reads them from there. At run time a constant's arithmetic and
        // store, or a one-argument internal call, that follows the pair may be done in the same
        // step.
        if (word.op == static_cast<std::uint16_t>(ScriptOp::frame_address) &&
            next.op >= kOpCellsOp && next.op < kOpStoreCellsOp && next.count < 0xFF) {
            word.op = static_cast<std::uint16_t>(kOpAddressCellsOp + (next.op - kOpCellsOp));
            word.count = static_cast<std::uint8_t>(next.count + 1);
        }
    }
    for (Decoded& word : decoded.words) {
        if (word.op != static_cast<std::uint16_t>(ScriptOp::jump) ||
            word.target >= kTargetOutsideFunction) {
            continue;
        }
        // Goes last because it needs the target's final opcode. The jump keeps its own target,
        // since the loop reads the cells to compare and the exit of the test from the record
        // there. The bound on the count keeps the sum within its byte.
        const Decoded& target = decoded.words[word.target];
        if (target.op >= kOpCellsCompareJump && target.op < kOpJumpCellsCompareJump &&
            target.count < 0xFF) {
            word.op = static_cast<std::uint16_t>(kOpJumpCellsCompareJump +
                                                 (target.op - kOpCellsCompareJump));
            word.count = static_cast<std::uint8_t>(target.count + 1);
        }
    }
    return decoded;
}

std::optional<Value> Vm::execute(const Function& function, std::vector<Value> arguments,
                                 const DecodedCode& code) {
    // The lease is declared first and so ends last: the inner execute has taken the frame out of
    // frames_ before it goes back to the spares.
    FrameLease lease(*this);
    lease.frame().args = std::move(arguments);
    return execute(function, lease.frame(), code);
}

// Runs a call in a frame that holds its arguments.
std::optional<Value> Vm::execute(const Function& function, Frame& frame, const DecodedCode& code,
                                 bool result_on_stack) {
    // Calls run inside a loop and calls with a loop of their own both enter frames_, so this
    // counts them together, including those made through the host.
    if (frames_.size() >= call_depth_limit_) {
        script_vm_fail("VM call-depth limit reached");
    }
    if (frames_.empty()) {
        // The instruction limit holds for an outermost call with everything it sets off. If
        // executed_ is 500 and the limit 1000, this call and those nested below it stop at 1500
        // together.
        entry_mark_ = executed_;
    }
    FrameScope scope(*this, frame);
    std::optional<Value> result =
        run_instructions(function, frame, scope.id(), code, scope.base(), result_on_stack);
    if (result_on_stack && function.return_type != kTypeNone) {
        // Reached on a normal return. A throw leaves kept_ at 0, and the scope then drops what the
        // call had on the stack.
        scope.keep_result();
    }
    return result;
}

// Pops b, then a.
std::pair<Value, Value> Vm::pop_pair(std::size_t base) {
    // The second operand was pushed last and comes off first; the pair gives them back in the
    // order in which they were pushed.
    Value b = pop(base);
    Value a = pop(base);
    return std::pair<Value, Value>(std::move(a), std::move(b));
}

[[gnu::always_inline]] inline std::pair<std::uint32_t, std::uint32_t> Vm::pop_word_pair(
    std::size_t base) {
    const std::size_t n = stack_.size();
    // The stack does not go below the base, so the subtraction cannot wrap. Both slots are tested
    // before either is dropped; otherwise the slow path takes them one by one, and the failure
    // reported is that of the first pop that does not fit.
    if (n - base >= 2) [[likely]] {
        const OperandStack::Slot& b = stack_.at(n - 1);
        const OperandStack::Slot& a = stack_.at(n - 2);
        if (a.kind == kValueWord && b.kind == kValueWord) [[likely]] {
            const std::pair<std::uint32_t, std::uint32_t> words(a.word, b.word);
            stack_.drop();
            stack_.drop();
            return words;
        }
    }
    const std::uint32_t b = pop_word(base);
    const std::uint32_t a = pop_word(base);
    return std::pair<std::uint32_t, std::uint32_t>(a, b);
}

[[gnu::always_inline]] inline std::pair<double, double> Vm::pop_float_pair(std::size_t base) {
    const std::size_t n = stack_.size();
    if (n - base >= 2) [[likely]] {
        const OperandStack::Slot& b = stack_.at(n - 1);
        const OperandStack::Slot& a = stack_.at(n - 2);
        // Both must be ordinary floats for the quick way. The slow path pops the two values before
        // it tests them, and so reports a missing operand ahead of one of the wrong kind.
        if (a.kind == kValueWord && b.kind == kValueWord && is_ordinary_float_bits(a.word) &&
            is_ordinary_float_bits(b.word)) [[likely]] {
            const std::pair<double, double> floats(std::bit_cast<float>(a.word),
                                                   std::bit_cast<float>(b.word));
            stack_.drop();
            stack_.drop();
            return floats;
        }
    }
    auto [a, b] = pop_pair(base);
    const double fa = wide(a);
    const double fb = wide(b);
    return std::pair<double, double>(fa, fb);
}

Address Vm::pop_address(std::size_t base, const char* message) {
    const Value value = pop(base);
    const auto* address = std::get_if<Address>(&value);
    // The value has already left the stack when this fails, so there is nothing to retry. The
    // message comes from the instruction, which knows what it needed the address for.
    if (address == nullptr) {
        script_vm_fail(message);
    }
    return *address;
}

// Runs from the first record of `code` until the entry call returns. The frame must already be in
// frames_, with its arguments in place. The returned value comes back in the optional or, with
// entry_result_on_stack, stays in the slot just above entry_base while the optional is empty.
std::optional<Value> Vm::run_instructions(const Function& entry_function, Frame& entry_frame,
                                          std::uint64_t entry_frame_id, const DecodedCode& code,
                                          std::size_t entry_base, bool entry_result_on_stack) {
    // The running call: the entry call, or an internal call it (or a call
    // below it) made, which runs here rather than in a loop of its own; each
    // such call's frame names its caller's.
    entry_frame.running = Running{&entry_function,
                                  &entry_frame,
                                  entry_frame_id,
                                  &code,
                                  entry_base,
                                  entry_result_on_stack,
                                  OwnCells{entry_frame.args.data(), entry_frame.args.size(),
                                           entry_frame.locals.data(), entry_frame.locals.size()}};
    // Moves to another frame's state as internal calls are entered and left, so what belongs to
    // the running call must be read through it and not through the parameters.
    Running* run = &entry_frame.running;
    // Internal calls this loop has entered and not yet left.
    std::size_t nested = 0;
    // The values start, words and rec describe the running call's code together. A call, a return
    // and an unwind must replace all three: with a stale one, branches would land in another
    // function and messages would name the wrong word.
    std::size_t start = code.start;
    const Decoded* words = code.words.data();
    const Decoded* rec = words;
    // A callee's frame while its arguments are being taken, before its call
    // is entered: a failure then empties it.
    Frame* pending_frame = nullptr;
    // The count at which the limit is reached; calls made from here leave
    // the entry mark alone.
    const std::uint64_t stop = instruction_limit_ > ~std::uint64_t{0} - entry_mark_
                                   ? ~std::uint64_t{0}
                                   : entry_mark_ + instruction_limit_;
    // The count lives here, as the instructions left before the limit,
    // while this call runs its own instructions (the count is stop - left;
    // it never passes stop) and goes back to the member around anything
    // that may run or read it; a failure leaves the larger of the two there
    // (a nested call's count when the failure came from inside it).
    std::uint64_t left = stop - executed_;
    // The word a failure names when it is not the running record's: a
    // branch target outside the function.
    constexpr std::size_t kNoWord = ~std::size_t{0};
    std::size_t error_word = kNoWord;
    // Another owner's cell, through resolve(), which may reach the host.
    auto other_cell = [&](const Address& address) __attribute__((always_inline)) -> Value& {
        executed_ = stop - left;
        return resolve(address);
    };
    // Counts the operands of the running call alone, so the limit tested below holds for one call
    // and not for the shared stack as a whole.
    auto depth = [&]() __attribute__((always_inline)) { return stack_.size() - run->base; };
    auto check_stack_limit = [&]() __attribute__((always_inline)) {
        // Tested after a push, so exactly kOperandStackLimit values are allowed and one more
        // fails.
        if (depth() > kOperandStackLimit) [[unlikely]] {
            script_vm_fail("Operand stack limit reached");
        }
    };
    // Where a branch goes, or its failure.
    // Out of line and given the limit's test as a value, so that the count
    // can stay in a register.
    auto branch_fault = [&error_word](const Decoded& jump, bool limit_reached)
                            __attribute__((noinline, cold, noreturn)) {
        // A target outside the code fails at the jump itself. One that leaves only the function
        // counts as taken: the failure is placed at the target, and a limit that has just run out
        // is reported in preference.
        if (jump.target == kTargetOutsideCode) {
            script_vm_fail("Branch outside code");
        }
        // The next instruction's tests, at the target.
        error_word = jump.constant;
        if (limit_reached) {
            script_vm_fail("VM instruction limit reached");
        }
        script_vm_fail("Instruction pointer outside function");
    };
    auto branch_target = [&](const Decoded& jump)
                             __attribute__((always_inline)) -> const Decoded* {
        // Both markers for a target outside lie at or above kTargetOutsideFunction, so one test
        // covers them. An accepted target is an index into the running call's records.
        if (jump.target >= kTargetOutsideFunction) [[unlikely]] {
            branch_fault(jump, left == 0);
        }
        return words + jump.target;
    };

    // Moves a call's `count` arguments from the stack into `arguments`, the
    // top first. The list keeps the cells of the frame's last call, so a word
    // goes into a word cell in place.
    auto take_call_arguments = [&](std::vector<Value>& arguments, std::size_t count)
                                   __attribute__((always_inline)) {
        // Tested once for the whole list, so a shortfall is found before a cell is written and the
        // drops below stay above the base.
        if (stack_.size() - run->base < count) [[unlikely]] {
            script_vm_fail("Operand stack underflow");
        }
        if (arguments.size() != count) [[unlikely]] {
            arguments.resize(count);
        }
        Value* cells = arguments.data();
        for (std::size_t i = 0; i < count; ++i) {
            // The top of the stack is the first argument: for parameters (x, y), y was pushed
            // first and x last.
            OperandStack::Slot& slot = stack_.top();
            std::uint32_t* cell_word = word_in(cells + i);
            if (slot.kind == kValueWord && cell_word != nullptr) [[likely]] {
                *cell_word = slot.word;
            } else {
                cells[i] = OperandStack::take_value(slot);
            }
            stack_.drop();
        }
    };
    // What call_function would do once it had found an internal function
    // with a matching argument count, with the callee run by this loop: its
    // caller's state waits in its own frame until the return. The callee's
    // first record.
    // With `word_argument`, the call's one argument is that word, which its
    // caller made without pushing it.
    auto call_internal = [&](std::size_t index, std::size_t count, Frame*& entered,
                             const std::uint32_t* word_argument)
                             __attribute__((always_inline)) -> const Decoded* {
        // The number of active frames before the entry is the callee's depth and picks its frame.
        // The places that lead here have tested it against kSpareFrames, which bounds how many
        // frames this list can hold.
        const std::size_t depth_index = frames_.size();
        while (depth_frames_.size() <= depth_index) {
            depth_frames_.push_back(std::make_unique<Frame>());
        }
        Frame& callee_frame = *depth_frames_[depth_index];
        entered = &callee_frame;
        // Marks the time in which the frame takes arguments but belongs to no call yet, so that a
        // failure in between still empties it.
        pending_frame = &callee_frame;
        if (word_argument != nullptr) {
            std::vector<Value>& arguments = callee_frame.args;
            if (arguments.size() != 1) [[unlikely]] {
                arguments.resize(1);
            }
            if (std::uint32_t* cell_word = word_in(arguments.data())) [[likely]] {
                *cell_word = *word_argument;
            } else {
                arguments[0].emplace<kValueWord>(*word_argument);
            }
        } else {
            take_call_arguments(callee_frame.args, count);
        }
        // Comes after the arguments are taken, so a call that is both short of operands and too
        // deep reports the missing operands.
        if (frames_.size() >= call_depth_limit_) {
            script_vm_fail("VM call-depth limit reached");
        }
        // From here on the frame is in frames_ and leave_call will release it. That is why nested
        // goes up and pending_frame is cleared right after; otherwise a failure would release it
        // twice or not at all.
        const Decoded* first = enter_call(run, rec, index, callee_frame, count);
        ++nested;
        pending_frame = nullptr;
        // From the table, not from the running state just written.
        const DecodedCode& callee_code = decoded_[index];
        start = callee_code.start;
        words = callee_code.words.data();
        return first;
    };
    // The running call's frame entry: its locals made.
    // The running state's cells already name the frame's locals, so an
    // entry with none to make leaves them.
    auto enter_frame = [&](Frame& frame, std::int16_t count) __attribute__((always_inline)) {
        // A frame is entered at most once, since a second entry would wipe locals in use, and the
        // count must not be negative before it is turned into a size.
        if (frame.locals_made || count < 0) {
            script_vm_fail("Invalid frame entry");
        }
        if (count != 0 || !frame.locals.empty()) {
            frame.locals.assign(static_cast<std::size_t>(count), Value{std::uint32_t{0}});
            // The assignment may have moved the list. The running state holds a bare pointer into
            // it, so pointer and count are taken again.
            frame.running.cells.locals = frame.locals.data();
            frame.running.cells.local_count = frame.locals.size();
        }
        frame.locals_made = true;
    };
    // A failure leaves the running internal call for its caller, at its call.
    auto unwind_to_caller = [&]() __attribute__((always_inline)) {
        // The failed call's operands are dropped while its base is still at hand, before
        // leave_call turns `run` to the caller.
        stack_.truncate(run->base);
        rec = leave_call(run);
        --nested;
        start = run->code->start;
        words = run->code->words.data();
    };
    // A failure while a callee's arguments were taken empties its frame.
    auto unwind_pending = [&]() __attribute__((always_inline)) {
        if (pending_frame != nullptr) {
            release_depth_frame(*pending_frame);
            pending_frame = nullptr;
        }
    };

    // A call's one argument made by the run before it (see
    // TOVIK_VM_ADDRESS_CELLS_OP), or null when the call takes its arguments
    // from the stack.
    std::uint32_t argument_word = 0;
    const std::uint32_t* word_argument = nullptr;
    try {
        // One turn handles one record, a single instruction or a merged run. Cases that end in
        // break step over the record's span at the bottom of the loop; those that choose the next
        // record themselves use continue.
        for (;;) {
            const Decoded& d = *rec;
            std::uint16_t op = d.op;
            std::size_t span = d.span;
            // A run is charged as a whole. With 3 instructions left and a run of 7, its first
            // instruction goes alone and leaves 2, so the limit strikes at the same instruction as
            // it would without runs.
            if (left < d.count) [[unlikely]] {
                if (left == 0) {
                    script_vm_fail("VM instruction limit reached");
                }
                // Too few left for the whole run: its first instruction.
                op = d.first;
                span = d.first_span;
                left -= 1;
            } else {
                left -= d.count;
            }
        dispatch:
            switch (op) {
                case kOpPastEnd:
                    ++left;  // the test comes before the count
                    script_vm_fail("Instruction pointer outside function");
                case kOpOperandPastEnd:
                    script_vm_fail("Instruction operand outside function");
                case kOpFrameLoad: {
                    // A cell that does not exist or a full stack is not reported here. The single
                    // frame_address is run in its place and raises the error with its own message.
                    const Value* cell = run->cells.cell(d.imm);
                    if (cell == nullptr || depth() >= kOperandStackLimit) [[unlikely]] {
                        goto plain;
                    }
                    if (const auto* cell_word = word_in(cell)) [[likely]] {
                        stack_.push_word(*cell_word);
                    } else {
                        stack_.push(*cell);
                    }
                    break;
                }
// The run bodies below test what they need before they change a cell or the stack, and go to
// `plain` when a test fails, so the first instruction can be redone from an untouched state. Their
// depth tests allow for the highest point the single instructions would reach: two more than now
// for two operands, three when an address lies below them. A script near the limit therefore fails
// where it would without runs.
#define TOVIK_VM_RUNS6(family, body)                 \
    case family + 0: body(0) case family + 1: body(1) \
    case family + 2: body(2) case family + 3: body(3) \
    case family + 4: body(4) case family + 5: body(5)
// The bodies of the comparison families follow jump_if_false: a false comparison goes to the
// jump's target, a true one to the record after the run.
#define TOVIK_VM_RUNS4(family, body)                 \
    case family + 0: body(0) case family + 1: body(1) \
    case family + 2: body(2) case family + 3: body(3)
                // constant, arithmetic on the stack top
#define TOVIK_VM_PUSH_OP(n)                                                                  \
    {                                                                                        \
        if (depth() == 0 || depth() >= kOperandStackLimit || stack_.top().kind != kValueWord || \
            !quick_arith<n>(stack_.top().word, d.constant, stack_.top().word)) [[unlikely]] {  \
            goto plain;                                                                      \
        }                                                                                    \
        break;                                                                               \
    }
                // The left operand is the stack top and the result takes its place. The height is
                // the same before and after, but a full stack would have failed at the push of the
                // constant, which is why the depth is tested.
                TOVIK_VM_RUNS6(kOpPushOp, TOVIK_VM_PUSH_OP)
                // constant, arithmetic on the stack top, store through the
                // address below it
#define TOVIK_VM_PUSH_OP_STORE(n)                                                             \
    {                                                                                         \
        const std::size_t n_slots = stack_.size();                                            \
        if (depth() < 2 || depth() >= kOperandStackLimit) [[unlikely]] {                       \
            goto plain;                                                                       \
        }                                                                                     \
        const OperandStack::Slot& value = stack_.at(n_slots - 1);                             \
        const OperandStack::Slot& target = stack_.at(n_slots - 2);                            \
        if (value.kind != kValueWord || target.kind != kValueAddress) [[unlikely]] {           \
            goto plain;                                                                       \
        }                                                                                     \
        Value* cell = run->cells.address_cell(target.address, run->frame_id, this);                     \
        std::uint32_t* cell_word = cell != nullptr ? word_in(cell) : nullptr; \
        std::uint32_t result;                                                                 \
        if (cell_word == nullptr || !quick_arith<n>(value.word, d.constant, result)) [[unlikely]] { \
            goto plain;                                                                       \
        }                                                                                     \
        *cell_word = result;                                                                  \
        stack_.drop();                                                                        \
        stack_.drop();                                                                        \
        break;                                                                                \
    }
                TOVIK_VM_RUNS6(kOpPushOpStore, TOVIK_VM_PUSH_OP_STORE)
                // cell, cell or constant, arithmetic: pushed
#define TOVIK_VM_CELLS_OP(n, b_word)                                                    \
    {                                                                                   \
        const std::uint32_t* a = run->cells.word(d.cell_a);                                    \
        const std::uint32_t* b = b_word;                                                \
        std::uint32_t result;                                                           \
        if (a == nullptr || b == nullptr || depth() + 2 > kOperandStackLimit ||          \
            !quick_arith<n>(*a, *b, result)) [[unlikely]] {                             \
            goto plain;                                                                 \
        }                                                                               \
        stack_.push_word(result);                                                       \
        break;                                                                          \
    }
#define TOVIK_VM_CELL_CELL_OP(n) TOVIK_VM_CELLS_OP(n, run->cells.word(d.cell_b))
#define TOVIK_VM_CELL_CONST_OP(n) TOVIK_VM_CELLS_OP(n, &d.constant)
                TOVIK_VM_RUNS6(kOpCellsOp, TOVIK_VM_CELL_CELL_OP)
                TOVIK_VM_RUNS6(kOpCellConstOp, TOVIK_VM_CELL_CONST_OP)
                // frame_address, then cell, cell or constant, arithmetic:
                // both pushed
#define TOVIK_VM_ADDRESS_CELLS_OP(n, b_word)                                            \
    {                                                                                   \
        const Decoded& t = rec[1];                                                      \
        const std::uint32_t* a = run->cells.word(t.cell_a);                                  \
        const std::uint32_t* b = b_word;                                                \
        std::uint32_t result;                                                           \
        if (run->cells.cell(d.imm) == nullptr || a == nullptr || b == nullptr ||             \
            depth() + 3 > kOperandStackLimit || !quick_arith<n>(*a, *b, result)) [[unlikely]] { \
            goto plain;                                                                 \
        }                                                                               \
        const Decoded* u = &t + t.span;                                                 \
        if (u->op >= kOpPushOpStore && u->op < kOpPushOpStore + 6 && left >= u->count) { \
            /* A constant's arithmetic stored through the address: the */              \
            /* value never reaches the stack. */                                       \
            std::uint32_t* target = run->cells.word(d.imm);                                  \
            std::uint32_t stored;                                                       \
            if (target != nullptr &&                                                    \
                any_quick_arith(u->op - kOpPushOpStore, result, u->constant, stored)) { \
                *target = stored;                                                       \
                left -= u->count;                                                       \
                rec = u + u->span;                                                      \
                continue;                                                               \
            }                                                                           \
        }                                                                               \
        OperandStack::Slot& slot = stack_.push_slot();                                  \
        slot.kind = kValueAddress;                                                      \
        Address& pushed = *std::construct_at(&slot.address);                            \
        pushed.frame = run->frame_id;                                                        \
        pushed.index = d.imm;                                                           \
        pushed.space = this;                                                            \
        if (u->op == kOpCallInternal && u->constant == 1 && left != 0 &&                \
            frames_.size() < kSpareFrames) [[likely]] {                                 \
            /* The value is a one-argument call's argument: it goes */                 \
            /* into the callee's cell, not through the stack. */                       \
            left -= 1;                                                                  \
            rec = u;                                                                    \
            argument_word = result;                                                     \
            word_argument = &argument_word;                                             \
            goto call_internal_record;                                                  \
        }                                                                               \
        stack_.push_word(result);                                                       \
        rec = u;                                                                        \
        continue;                                                                       \
    }
#define TOVIK_VM_ADDRESS_CELL_CELL_OP(n) TOVIK_VM_ADDRESS_CELLS_OP(n, run->cells.word(t.cell_b))
#define TOVIK_VM_ADDRESS_CELL_CONST_OP(n) TOVIK_VM_ADDRESS_CELLS_OP(n, &t.constant)
                TOVIK_VM_RUNS6(kOpAddressCellsOp, TOVIK_VM_ADDRESS_CELL_CELL_OP)
                TOVIK_VM_RUNS6(kOpAddressCellConstOp, TOVIK_VM_ADDRESS_CELL_CONST_OP)
                // frame_address, cell, cell or constant, arithmetic, store
#define TOVIK_VM_STORE_CELLS_OP(n, b_word)                                              \
    {                                                                                   \
        std::uint32_t* target = run->cells.word(d.cell_d);                                     \
        const std::uint32_t* a = run->cells.word(d.cell_a);                                    \
        const std::uint32_t* b = b_word;                                                \
        std::uint32_t result;                                                           \
        if (target == nullptr || a == nullptr || b == nullptr ||                        \
            depth() + 3 > kOperandStackLimit || !quick_arith<n>(*a, *b, result)) [[unlikely]] { \
            goto plain;                                                                 \
        }                                                                               \
        *target = result;                                                               \
        break;                                                                          \
    }
#define TOVIK_VM_STORE_CELL_CELL_OP(n) TOVIK_VM_STORE_CELLS_OP(n, run->cells.word(d.cell_b))
#define TOVIK_VM_STORE_CELL_CONST_OP(n) TOVIK_VM_STORE_CELLS_OP(n, &d.constant)
                TOVIK_VM_RUNS6(kOpStoreCellsOp, TOVIK_VM_STORE_CELL_CELL_OP)
                TOVIK_VM_RUNS6(kOpStoreCellConstOp, TOVIK_VM_STORE_CELL_CONST_OP)
                // comparison of the two words on top, conditional jump
#define TOVIK_VM_COMPARE_JUMP(n)                                                          \
    {                                                                                     \
        const std::size_t n_slots = stack_.size();                                        \
        if (depth() < 2 || stack_.at(n_slots - 1).kind != kValueWord ||                   \
            stack_.at(n_slots - 2).kind != kValueWord) [[unlikely]] {                      \
            goto plain;                                                                   \
        }                                                                                 \
        const bool truth = compare_words<n>(stack_.at(n_slots - 2).word, stack_.at(n_slots - 1).word); \
        stack_.drop();                                                                    \
        stack_.drop();                                                                    \
        if (!truth) {                                                                     \
            rec = words + d.target;                                                       \
            continue;                                                                     \
        }                                                                                 \
        break;                                                                            \
    }
                TOVIK_VM_RUNS4(kOpCompareJump, TOVIK_VM_COMPARE_JUMP)
                // cell, cell or constant, comparison, conditional jump
#define TOVIK_VM_CELLS_COMPARE_JUMP(n, b_word)                                   \
    {                                                                            \
        const std::uint32_t* a = run->cells.word(d.cell_a);                             \
        const std::uint32_t* b = b_word;                                         \
        if (a == nullptr || b == nullptr || depth() + 2 > kOperandStackLimit) [[unlikely]] { \
            goto plain;                                                          \
        }                                                                        \
        if (!compare_words<n>(*a, *b)) {                                         \
            rec = words + d.target;                                              \
            continue;                                                            \
        }                                                                        \
        break;                                                                   \
    }
#define TOVIK_VM_CELL_CELL_COMPARE_JUMP(n) TOVIK_VM_CELLS_COMPARE_JUMP(n, run->cells.word(d.cell_b))
#define TOVIK_VM_CELL_CONST_COMPARE_JUMP(n) TOVIK_VM_CELLS_COMPARE_JUMP(n, &d.constant)
                TOVIK_VM_RUNS4(kOpCellsCompareJump, TOVIK_VM_CELL_CELL_COMPARE_JUMP)
                TOVIK_VM_RUNS4(kOpCellConstCompareJump, TOVIK_VM_CELL_CONST_COMPARE_JUMP)
                // jump, then the cell comparison and conditional jump at its target
#define TOVIK_VM_JUMP_COMPARE_JUMP(n, b_word)                                    \
    {                                                                            \
        const Decoded& t = words[d.target];                                      \
        const std::uint32_t* a = run->cells.word(t.cell_a);                           \
        const std::uint32_t* b = b_word;                                         \
        if (a == nullptr || b == nullptr || depth() + 2 > kOperandStackLimit) [[unlikely]] { \
            goto plain;                                                          \
        }                                                                        \
        rec = compare_words<n>(*a, *b) ? &t + t.span : words + t.target;         \
        continue;                                                                \
    }
#define TOVIK_VM_JUMP_CELL_CELL_COMPARE_JUMP(n) TOVIK_VM_JUMP_COMPARE_JUMP(n, run->cells.word(t.cell_b))
#define TOVIK_VM_JUMP_CELL_CONST_COMPARE_JUMP(n) TOVIK_VM_JUMP_COMPARE_JUMP(n, &t.constant)
                TOVIK_VM_RUNS4(kOpJumpCellsCompareJump, TOVIK_VM_JUMP_CELL_CELL_COMPARE_JUMP)
                TOVIK_VM_RUNS4(kOpJumpCellConstCompareJump, TOVIK_VM_JUMP_CELL_CONST_COMPARE_JUMP)
#undef TOVIK_VM_RUNS6
#undef TOVIK_VM_RUNS4
#undef TOVIK_VM_PUSH_OP
#undef TOVIK_VM_PUSH_OP_STORE
#undef TOVIK_VM_CELLS_OP
#undef TOVIK_VM_CELL_CELL_OP
#undef TOVIK_VM_CELL_CONST_OP
#undef TOVIK_VM_ADDRESS_CELLS_OP
#undef TOVIK_VM_ADDRESS_CELL_CELL_OP
#undef TOVIK_VM_ADDRESS_CELL_CONST_OP
#undef TOVIK_VM_STORE_CELLS_OP
#undef TOVIK_VM_STORE_CELL_CELL_OP
#undef TOVIK_VM_STORE_CELL_CONST_OP
#undef TOVIK_VM_COMPARE_JUMP
#undef TOVIK_VM_CELLS_COMPARE_JUMP
#undef TOVIK_VM_CELL_CELL_COMPARE_JUMP
#undef TOVIK_VM_CELL_CONST_COMPARE_JUMP
#undef TOVIK_VM_JUMP_COMPARE_JUMP
#undef TOVIK_VM_JUMP_CELL_CELL_COMPARE_JUMP
#undef TOVIK_VM_JUMP_CELL_CONST_COMPARE_JUMP
                case static_cast<std::uint16_t>(ScriptOp::enter):
                    // Until this has run the frame has no locals, and the address of one is
                    // refused.
                    enter_frame(*run->frame, d.imm);
                    break;
                case static_cast<std::uint16_t>(ScriptOp::ret): {
                    // The count goes back to the member only when the loop
                    // ends: a return to a caller here goes on counting.
                    // The frame's size: its arguments and the locals its entry made.
                    const std::size_t frame_size = run->cells.arg_count + run->cells.local_count;
                    // A function with a return type must leave exactly one operand above its base,
                    // one without must leave none. The operand of the return must equal arguments
                    // plus locals: with 2 arguments and 3 locals it is 5.
                    if (run->function->return_type != kTypeNone) {
                        if (stack_.size() <= run->base) [[unlikely]] {
                            script_vm_fail("Operand stack underflow");
                        }
                        // Calls run inside this loop come this way, since enter_call sets the
                        // flag, and so does an entry call whose caller asked for the value on the
                        // stack.
                        if (run->result_on_stack) {
                            // The value stays where it is, above the base.
                            if (stack_.size() != run->base + 1) {
                                script_vm_fail("Unbalanced operand stack at return");
                            }
                            if (d.imm < 0 || static_cast<std::size_t>(d.imm) != frame_size) {
                                script_vm_fail("Return cleanup does not match frame size");
                            }
                            if (nested > 0) {
                                goto return_to_caller;
                            }
                            executed_ = stop - left;
                            return std::nullopt;
                        }
                    }
                    // Left for functions without a return type and for an entry call that hands
                    // its value back in the optional.
                    std::optional<Value> result;
                    if (run->function->return_type != kTypeNone) {
                        const OperandStack::Slot& top = stack_.top();
                        if (top.kind == kValueWord) [[likely]] {
                            result.emplace(std::in_place_index<kValueWord>, top.word);
                            stack_.drop();
                        } else {
                            result.emplace(stack_.take());
                        }
                    }
                    if (stack_.size() != run->base) {
                        script_vm_fail("Unbalanced operand stack at return");
                    }
                    if (d.imm < 0 || static_cast<std::size_t>(d.imm) != frame_size) {
                        script_vm_fail("Return cleanup does not match frame size");
                    }
                    if (nested > 0) {
                        goto return_to_caller;  // a void call: nothing was kept
                    }
                    executed_ = stop - left;
                    return result;
                }
                case static_cast<std::uint16_t>(ScriptOp::jump):
                    rec = branch_target(d);
                    continue;
                case static_cast<std::uint16_t>(ScriptOp::jump_if_false): {
                    bool truth;
                    // Words are tested in place. Object handles go through is_true, where null
                    // counts as false; text or an address is refused there.
                    if (stack_.size() > run->base && stack_.top().kind == kValueWord) [[likely]] {
                        truth = stack_.top().word != 0;
                        stack_.drop();
                    } else {
                        truth = is_true(pop(run->base));
                    }
                    if (!truth) {
                        rec = branch_target(d);
                        continue;
                    }
                    break;
                }
                // The number given to compare_words follows kCompareOps, here 0 for gt up to 3 for
                // le. Two operands go and one comes, so neither these cases nor the arithmetic
                // below need to test the stack limit.
                case static_cast<std::uint16_t>(ScriptOp::gt): {
                    auto [a, b] = pop_word_pair(run->base);
                    push_bool(compare_words<0>(a, b));
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::ge): {
                    auto [a, b] = pop_word_pair(run->base);
                    push_bool(compare_words<1>(a, b));
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::lt): {
                    auto [a, b] = pop_word_pair(run->base);
                    push_bool(compare_words<2>(a, b));
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::le): {
                    auto [a, b] = pop_word_pair(run->base);
                    push_bool(compare_words<3>(a, b));
                    break;
                }
                case kOpCallInternal:
                    // The callee found when the code was decoded.
                    if (frames_.size() >= kSpareFrames) [[unlikely]] {
                        goto plain;
                    }
                    // Cleared for calls that come through the switch, as an earlier call may have
                    // left it set. The address run jumps to the label below with its own argument
                    // in place.
                    word_argument = nullptr;
                call_internal_record: {
                    Frame* callee_frame;
                    // At this point rec must be the call's own record: the index and the argument
                    // count are read from it, and the callee's frame remembers it for the return.
                    rec = call_internal(rec->operand, rec->constant, callee_frame, word_argument);
                    // An entry at the start of the callee is done in the same turn. With no
                    // instruction left it is passed over here, and the next turn reports the limit
                    // at it.
                    if (rec->op == static_cast<std::uint16_t>(ScriptOp::enter) && left != 0) {
                        // The callee's entry, with its count and limit test.
                        left -= 1;
                        enter_frame(*callee_frame, rec->imm);
                        rec += rec->span;
                    }
                    continue;
                }
                case static_cast<std::uint16_t>(ScriptOp::call): {
                    // The index is put back into an instruction word so that table_index applies
                    // its range test, which catches the calls that were left alone when the code
                    // was decoded.
                    const std::size_t index = table_index(instruction_word(ScriptOp::call, d.imm),
                                                          script_.functions.size());
                    const Function& callee = script_.functions[index];
                    const std::size_t count = callee.params.size();
                    auto take_arguments = [&](std::vector<Value>& arguments)
                                              __attribute__((always_inline)) {
                        take_call_arguments(arguments, count);
                    };
                    // Taken by calls that were not rewritten to kOpCallInternal, such as those in
                    // a variable initializer. The callee still runs in this loop.
                    if (!callee.external && frames_.size() < kSpareFrames) [[likely]] {
                        Frame* callee_frame;
                        rec = call_internal(index, count, callee_frame, nullptr);
                        continue;
                    }
                    if (!callee.external) {
                        // Deeper than the kept frames: a loop of its own.
                        DepthFrame callee_frame(*this, frames_.size());
                        take_arguments(callee_frame.frame().args);
                        const CallSiteScope site(*this, *run->function,
                                                 start + static_cast<std::size_t>(rec - words));
                        // The nested loop goes on counting in executed_, so the count is written
                        // before the call and `left` is worked out anew after it. Otherwise the
                        // instructions of one side would be lost.
                        executed_ = stop - left;
                        execute(callee, callee_frame.frame(), decoded_[index], true);
                        left = stop - executed_;
                        // The result lies on the shared stack just above the caller's operands,
                        // where execute left it, and has made that stack one higher.
                        if (callee.return_type != kTypeNone) {
                            check_stack_limit();
                        }
                        break;
                    }
                    // The leased frame serves as a list for the arguments and does not enter
                    // frames_. Since invoke leaves a native's list to its caller, the list's
                    // memory goes back to the spares and the next call can use it.
                    FrameLease lease(*this);
                    take_arguments(lease.frame().args);
                    // While the native runs, call_site_ names this function and word; the former
                    // site comes back at the end of the block or on a throw.
                    const CallSiteScope site(*this, *run->function,
                                             start + static_cast<std::size_t>(rec - words));
                    executed_ = stop - left;
                    std::optional<Value> result =
                        invoke(static_cast<std::uint32_t>(index), lease.frame().args);
                    left = stop - executed_;
                    // A result is present exactly when the function declares a return type, as
                    // invoke has checked, so the code after the call finds the height it was
                    // compiled for.
                    if (result) {
                        if (const auto* result_word = word_in(&*result)) [[likely]] {
                            stack_.push_word(*result_word);
                        } else {
                            stack_.push(std::move(*result));
                        }
                        check_stack_limit();
                    }
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::drop):
                    pop(run->base);
                    break;
                case static_cast<std::uint16_t>(ScriptOp::frame_address): {
                    // The cell is looked for when its address is made, so a bad index fails at
                    // this instruction and not at a later load or store.
                    if (run->cells.cell(d.imm) == nullptr) [[unlikely]] {
                        run->cells.cell_or(Address{run->frame_id, d.imm, this}, run->frame_id, this,
                                      other_cell);  // fails with its message
                    }
                    // Field by field: copying the whole local would read back
                    // two fresh 8-byte stores as one 16-byte load, which the
                    // processor cannot forward.
                    OperandStack::Slot& slot = stack_.push_slot();
                    slot.kind = kValueAddress;
                    Address& pushed = *std::construct_at(&slot.address);
                    pushed.frame = run->frame_id;
                    pushed.index = d.imm;
                    pushed.space = this;
                    check_stack_limit();
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::push_int):
                case static_cast<std::uint16_t>(ScriptOp::push_float):
                    // Integer and float constants are both raw bits here. A float constant is not
                    // tested until an instruction reads it as a float.
                    stack_.push_word(d.operand);
                    check_stack_limit();
                    break;
                case static_cast<std::uint16_t>(ScriptOp::add): {
                    auto [a, b] = pop_word_pair(run->base);
                    stack_.push_word(a + b);
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::sub): {
                    auto [a, b] = pop_word_pair(run->base);
                    stack_.push_word(a - b);
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::mul): {
                    auto [a, b] = pop_word_pair(run->base);
                    stack_.push_word(a * b);
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::fadd): {
                    auto [a, b] = pop_float_pair(run->base);
                    // The sum is formed in double and brought to single by float_result, which
                    // also refuses the results that scripts may not hold.
                    stack_.push_word(float_result(a + b));
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::fsub): {
                    auto [a, b] = pop_float_pair(run->base);
                    stack_.push_word(float_result(a - b));
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::fmul): {
                    auto [a, b] = pop_float_pair(run->base);
                    // The product of two 24-bit significands needs at most 48 bits, so it is exact
                    // in a double and rounded once.
                    stack_.push_word(float_result(a * b));
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::store):
                case static_cast<std::uint16_t>(ScriptOp::store_float): {
                    // Both operands stay on the stack until the cell is known.
                    if (stack_.size() - run->base < 2) [[unlikely]] {
                        script_vm_fail("Operand stack underflow");
                    }
                    // The address was pushed before the value and so lies below it.
                    const OperandStack::Slot& target = stack_.at(stack_.size() - 2);
                    if (target.kind != kValueAddress) [[unlikely]] {
                        script_vm_fail("Store requires an address");
                    }
                    Value& cell = run->cells.cell_or(target.address, run->frame_id, this, other_cell);
                    OperandStack::Slot& stored = stack_.top();
                    auto* cell_word = word_in(&cell);
                    if (stored.kind == kValueWord && cell_word != nullptr) [[likely]] {
                        *cell_word = stored.word;
                    } else {
                        // A cell is not bound to a kind: storing text in a cell that held a word
                        // replaces the alternative, and the next load gives text.
                        cell = OperandStack::take_value(stored);
                    }
                    stack_.drop();
                    stack_.drop();
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::load):
                case static_cast<std::uint16_t>(ScriptOp::load_float): {
                    // The loaded value takes the address's place on the stack.
                    if (stack_.size() == run->base) [[unlikely]] {
                        script_vm_fail("Operand stack underflow");
                    }
                    // The value takes over the address's slot, so the height does not change and
                    // the limit needs no test.
                    OperandStack::Slot& top = stack_.top();
                    if (top.kind != kValueAddress) [[unlikely]] {
                        script_vm_fail("Load requires an address");
                    }
                    const Value& cell = run->cells.cell_or(top.address, run->frame_id, this, other_cell);
                    if (const auto* word = word_in(&cell)) [[likely]] {
                        top.kind = kValueWord;
                        top.word = *word;
                    } else {
                        OperandStack::assign(top, cell);
                    }
                    break;
                }
                case static_cast<std::uint16_t>(ScriptOp::nop):
                    break;
                default:
                    // These instructions may reach the host or run other script functions, so the
                    // count is handed over before and taken back after, as for a call.
                    executed_ = stop - left;
                    other_instruction(*run->function, d, start + static_cast<std::size_t>(rec - words),
                                      run->base);
                    left = stop - executed_;
                    check_stack_limit();
                    break;
            }
            rec += span;
            continue;
        // The whole run was charged at the top, and what the first instruction does not use is
        // given back: a run of 7 that brought 50 down to 43 goes on at 49. The opcode in `first`
        // is a single one, whose case does not lead back here, so the detour is taken once.
        plain:
            // The run's first instruction alone.
            left += d.count - 1u;
            op = d.first;
            span = d.first_span;
            goto dispatch;
        return_to_caller: {
            // Read before leave_call, which makes `run` the caller's.
            const bool returns_value = run->function->return_type != kTypeNone;
            rec = leave_call(run);
            --nested;
            start = run->code->start;
            words = run->code->words.data();
            if (returns_value) {
                check_stack_limit();
            }
            // The record handed back by leave_call is the call itself, so execution goes on behind
            // it.
            rec += rec->span;
            if (returns_value && left != 0 &&
                (rec->op == static_cast<std::uint16_t>(ScriptOp::store) ||
                 rec->op == static_cast<std::uint16_t>(ScriptOp::store_float))) {
                // The returned word stored in one of the caller's own cells
                // through the address it pushed before the call, in this step.
                const std::size_t n_slots = stack_.size();
                if (n_slots - run->base >= 2) {
                    const OperandStack::Slot& value = stack_.at(n_slots - 1);
                    const OperandStack::Slot& target = stack_.at(n_slots - 2);
                    if (value.kind == kValueWord && target.kind == kValueAddress) {
                        // Handles the caller's own frame cells and only when the cell already
                        // holds a word. In other cases nothing has changed, and the store runs as
                        // an ordinary instruction in the next turn.
                        Value* cell = run->cells.address_cell(target.address, run->frame_id, this);
                        if (std::uint32_t* cell_word = cell != nullptr ? word_in(cell) : nullptr) {
                            *cell_word = value.word;
                            left -= 1;
                            stack_.drop();
                            stack_.drop();
                            rec += rec->span;
                        }
                    }
                }
            }
            continue;
        }
        }
    } catch (const std::exception& error) {
        executed_ = std::max(executed_, stop - left);
        // The failing record is still in rec, except for a branch that left the function, where
        // error_word holds the target.
        const std::size_t word =
            error_word != kNoWord ? error_word : start + static_cast<std::size_t>(rec - words);
        std::string message =
            run->function->name + " at word " + std::to_string(word) + ": " + error.what();
        // Each caller run by this loop names its call, outermost first.
        unwind_pending();
        // The calls this loop entered are left one by one and each caller is put in front. A
        // failure at word 40 of helper, called from word 12 of main, reads main at word 12: helper
        // at word 40: and then the reason.
        while (nested > 0) {
            unwind_to_caller();
            message = run->function->name + " at word " +
                      std::to_string(start + static_cast<std::size_t>(rec - words)) + ": " +
                      message;
        }
        // The message is kept but not the exception's type. A loop further in has already put its
        // own functions into the message, and those of this loop go before them.
        throw std::runtime_error(message);
    } catch (...) {
        // What is not a std::exception passes through unchanged. The frames must be unwound all
        // the same, since the scope in execute takes out just the entry call's frame.
        executed_ = std::max(executed_, stop - left);
        unwind_pending();
        while (nested > 0) {
            unwind_to_caller();
        }
        throw;
    }
}

// The instructions the loop does not handle inline: none of them branches
// or returns.
void Vm::other_instruction(const Function& function, const Decoded& decoded, std::size_t pc,
                           std::size_t base) {
    // For an unknown instruction the record's own opcode is kOpUnknown, so the one from the code
    // is taken from the operand. It matches no case below and ends in the default with its number.
    const std::uint32_t opcode = decoded.op == kOpUnknown ? decoded.operand : decoded.op;
    const std::int16_t imm = decoded.imm;
    const std::uint32_t instruction = instruction_word(static_cast<ScriptOp>(opcode), imm);
    const std::uint32_t operand = decoded.operand;
    switch (static_cast<ScriptOp>(opcode)) {
        case ScriptOp::logical_not: {
            // Words and object handles are both accepted, so a script can test an object for null
            // this way; a null handle gives true.
            const Value v = pop(base);
            push_bool(!is_true(v));
            break;
        }
        case ScriptOp::eq:
        case ScriptOp::ne: {
            auto [a, b] = pop_pair(base);
            bool equal;
            // When either side is an object the two are compared as objects, with the word 0
            // standing for null. Otherwise both must be words, so two texts are refused here and
            // not compared.
            if (const std::optional<bool> objects = compare_objects(a, b)) {
                equal = *objects;
            } else {
                equal = as_word(a) == as_word(b);
            }
            push_bool(static_cast<ScriptOp>(opcode) == ScriptOp::eq ? equal : !equal);
            break;
        }
        case ScriptOp::feq: {
            auto [a, b] = pop_float_pair(base);
            // Equal means less than the tolerance apart: 1.0 and 1.0005 are equal, 1.0 and 1.002
            // are not. The difference is rounded to single before the test.
            push_bool(std::fabs(single_precision(a - b)) < kTolerance);
            break;
        }
        case ScriptOp::fne: {
            auto [a, b] = pop_float_pair(base);
            // The exact opposite of feq: ordinary operands cannot give a NaN difference, so one of
            // the two is true.
            push_bool(std::fabs(single_precision(a - b)) >= kTolerance);
            break;
        }
        case ScriptOp::fgt: {
            auto [a, b] = pop_float_pair(base);
            // The first operand must be larger by more than the tolerance, so 1.0005 is not
            // greater than 1.0.
            push_bool(single_precision(a - kTolerance) > b);
            break;
        }
        case ScriptOp::fge: {
            auto [a, b] = pop_float_pair(base);
            // The first operand may fall short by less than the tolerance, so 0.9995 counts as at
            // least 1.0.
            push_bool(single_precision(a + kTolerance) > b);
            break;
        }
        case ScriptOp::flt: {
            auto [a, b] = pop_float_pair(base);
            // The mirror of fgt: 1.0 is not less than 1.0005.
            push_bool(b > single_precision(a + kTolerance));
            break;
        }
        case ScriptOp::fle: {
            auto [a, b] = pop_float_pair(base);
            // The mirror of fge: 1.0005 counts as at most 1.0.
            push_bool(b > single_precision(a - kTolerance));
            break;
        }
        case ScriptOp::global_address: {
            const std::size_t index = table_index(instruction, script_.variables.size());
            const ScriptVariable& variable = script_.variables[index];
            // The machine's own variables are named by their script address with frame 0, which
            // resolve looks up in globals_. External ones are asked of the host each time the
            // instruction runs.
            if (!variable.external) {
                stack_.push(Address{0, variable.address, this});
            } else {
                const std::optional<Address> linked = host_.resolve_external(script_, variable);
                if (!linked) {
                    script_vm_fail("Unlinked external variable: " + variable.name);
                }
                stack_.push(*linked);
            }
            break;
        }
        case ScriptOp::div: {
            auto [a, b] = pop_word_pair(base);
            const auto sa = static_cast<std::int32_t>(a);
            const auto sb = static_cast<std::int32_t>(b);
            // The lowest integer divided by -1 is refused along with division by zero, since
            // 2147483648 does not fit. Other quotients are cut toward zero: -7 / 2 gives -3.
            if (sb == 0 || (sa == INT32_MIN && sb == -1)) {
                script_vm_fail("Exceptional integer division is unsupported");
            }
            stack_.push_word(static_cast<std::uint32_t>(sa / sb));
            break;
        }
        case ScriptOp::fdiv: {
            auto [a, b] = pop_float_pair(base);
            // The comparison holds for -0.0 as well, so both zeros are refused. A quotient that is
            // too large or subnormal is refused by float_result.
            if (b == 0.0) {
                script_vm_fail("Exceptional floating-point division is unsupported");
            }
            stack_.push_word(float_result(a / b));
            break;
        }
        case ScriptOp::concat: {
            auto [a, b] = pop_pair(base);
            std::optional<std::string> ta = as_text(a);
            const std::optional<std::string> tb = as_text(b);
            // A null on either side gives empty text and not the other operand.
            if (!ta || !tb) {
                stack_.push(std::string());
                break;
            }
            // The joined length must stay below kTextBuffer, so a text of exactly that length is
            // refused too.
            if (ta->size() + tb->size() >= kTextBuffer) {
                script_vm_fail("String concatenation exceeds the interpreter buffer");
            }
            *ta += *tb;
            stack_.push(std::move(*ta));
            break;
        }
        case ScriptOp::string_store: {
            Value v = pop(base);
            // Called for its test, which throws unless the value is text or the word 0; the value
            // itself is stored unchanged, null included.
            as_text(v);
            const Address address = pop_address(base, "String store requires an address");
            resolve(address) = std::move(v);
            break;
        }
        case ScriptOp::neg:
            // Wraps like the other integer operations, so the lowest integer is its own negation.
            stack_.push_word(0u - pop_word(base));
            break;
        case ScriptOp::fneg: {
            const Value v = pop(base);
            // The sign bit is flipped after as_float has accepted the value. So 0.0 becomes -0.0,
            // which is an ordinary float here.
            stack_.push_word(std::bit_cast<std::uint32_t>(as_float(v)) ^ 0x80000000u);
            break;
        }
        case ScriptOp::string_load: {
            const Address address = pop_address(base, "String copy load requires an address");
            const Value& cell = resolve(address);
            const auto* word = std::get_if<std::uint32_t>(&cell);
            // A null string is copied as the word 0. Other words, addresses and handles are
            // refused.
            if (cell.index() != kValueText && !(word != nullptr && *word == 0)) {
                script_vm_fail("String copy load requires owned text or null");
            }
            stack_.push(cell);
            break;
        }
        case ScriptOp::logical_or: {
            // Both operands are on the stack already, so nothing is skipped when the first
            // decides. They must be words, while logical_not also takes objects.
            auto [a, b] = pop_word_pair(base);
            push_bool(a != 0 || b != 0);
            break;
        }
        case ScriptOp::logical_and: {
            auto [a, b] = pop_word_pair(base);
            push_bool(a != 0 && b != 0);
            break;
        }
        case ScriptOp::int_to_float: {
            const auto v = static_cast<std::int32_t>(pop_word(base));
            // The result is zero or at least 1 in size, so it needs no test for ordinary bits.
            // From 2^24 up it may be rounded: 16777217 becomes 16777216.
            stack_.push_word(std::bit_cast<std::uint32_t>(static_cast<float>(v)));
            break;
        }
        case ScriptOp::float_to_int: {
            const Value v = pop(base);
            // Cut toward zero and held to the integer range: -2.7 gives -2 and 3e9 gives
            // 2147483647.
            stack_.push_word(static_cast<std::uint32_t>(clamp_to_int(wide(v))));
            break;
        }
        case ScriptOp::member_address: {
            if (operand >= script_.types.size()) {
                script_vm_fail("Struct type index out of range");
            }
            const ScriptType& type = script_.types[operand];
            const Value base_value = pop(base);
            // A member of a null struct is null again and no error here. A load or store through
            // the result fails later, since it needs an address.
            if (const auto* word = std::get_if<std::uint32_t>(&base_value);
                word != nullptr && *word == 0) {
                stack_.push_word(0);
                break;
            }
            const auto* address = std::get_if<Address>(&base_value);
            if (address == nullptr) {
                script_vm_fail("Member access requires a struct address");
            }
            if (imm < 0) {
                script_vm_fail("Negative struct member index");
            }
            // The machine's own cells hold no struct members. Addresses of another space go to
            // their owner, which checks the type and finds the member.
            if (address->space == nullptr || address->space == this) {
                refuse_member_access(type);
            }
            stack_.push(address->space->member_address(*address, type, imm));
            break;
        }
        case ScriptOp::entity_member: {
            if (operand >= script_.types.size()) {
                script_vm_fail("Entity type index out of range");
            }
            const ScriptType& type = script_.types[operand];
            const Value object = pop(base);
            // A null object gives the word 0 before the member index is looked at. A member for
            // which the host has no address gives 0 as well.
            if (is_null_word_or_object(object)) {
                stack_.push_word(0);
                break;
            }
            if (imm < 0) {
                script_vm_fail("Negative entity member index");
            }
            const std::optional<Address> address = host_.entity_member(type, imm, object);
            if (address) {
                stack_.push(*address);
            } else {
                stack_.push_word(0);
            }
            break;
        }
        case ScriptOp::int_text:
            // The word is read as signed, so 0xFFFFFFFF becomes -1.
            stack_.push(std::to_string(static_cast<std::int32_t>(pop_word(base))));
            break;
        case ScriptOp::float_text: {
            const Value v = pop(base);
            char text[kTextBuffer + 64];
            const int length = std::snprintf(text, sizeof text, "%.2f", wide(v));
            // The length returned is the one the full text needs, so the test also catches a text
            // that was cut to fit. Two decimals are written: 2.5 gives 2.50.
            if (length < 0 || static_cast<std::size_t>(length) >= kTextBuffer) {
                script_vm_fail("Float text exceeds the interpreter buffer");
            }
            stack_.push(std::string(text, static_cast<std::size_t>(length)));
            break;
        }
        case ScriptOp::object_text: {
            const Value v = pop(base);
            if (is_null_word_or_object(v)) {
                stack_.push(std::string("Null Obj ptr"));
                break;
            }
            const auto* handle = std::get_if<RuntimeObjectHandle>(&v);
            if (handle == nullptr) {
                script_vm_fail("Object text (0040c1f0) of a non-runtime object is not hosted");
            }
            // For kind 0 the host supplies the word, for the other kinds it is the handle's id.
            // Bits 16 to 23 and the low 16 bits are printed in decimal: 0x00020005 gives (2 5).
            const std::uint32_t w = handle->kind == 0 ? host_.object_text(*handle) : handle->id;
            stack_.push("(" + std::to_string((w >> 16) & 0xFFu) + " " +
                        std::to_string(w & 0xFFFFu) + ")");
            break;
        }
        case ScriptOp::push_string:
        case ScriptOp::push_string_strict: {
            const std::size_t index = table_index(instruction, script_.strings.size());
            const std::optional<std::string>& text = script_.strings[index];
            // The two instructions differ in a null table entry: push_string pushes the word 0,
            // the strict one fails.
            if (text) {
                stack_.push(*text);
            } else if (static_cast<ScriptOp>(opcode) == ScriptOp::push_string) {
                stack_.push_word(0);
            } else {
                script_vm_fail("Null string reference is unsupported");
            }
            break;
        }
        case ScriptOp::enum_value: {
            if (imm < static_cast<std::int32_t>(kFirstEnumType)) {
                script_vm_fail("Invalid enum type operand");
            }
            // The instruction holds a type number, so the first enum type is position 0 of the
            // table.
            const auto position = static_cast<std::size_t>(imm - kFirstEnumType);
            if (position >= script_.enums.size()) {
                throw std::out_of_range("invalid vector subscript");
            }
            const ScriptEnum& enumeration = script_.enums[position];
            // The operand is a position in the member list and not the value. The host answers for
            // an external enum, whose own list is not consulted.
            if (enumeration.external) {
                stack_.push_word(host_.external_enum(enumeration, operand));
            } else {
                if (operand >= enumeration.members.size()) {
                    script_vm_fail("Enum member outside table");
                }
                stack_.push_word(enumeration.members[operand].value);
            }
            break;
        }
        case ScriptOp::object_id: {
            const Value v = pop(base);
            stack_.push_word(host_.runtime_object_id(v));
            break;
        }
        case ScriptOp::object_by_id:
        case ScriptOp::object_by_id_2: {
            const std::uint32_t id = pop_word(base);
            // The reserved ID gives null without asking the host.
            if (id == kNoObjectId) {
                stack_.push_word(0);
            } else {
                stack_.push(host_.lookup_runtime_object(id));
            }
            break;
        }
        case ScriptOp::schedule:
            stack_.push(schedule_call(base));
            break;
        case ScriptOp::make_group: {
            // The count lies on top and the members below it, so the one pushed last becomes the
            // first of the group. A count of 0 or below gives an empty list.
            const auto n = static_cast<std::int32_t>(pop_word(base));
            std::vector<Value> members;
            for (std::int32_t i = 0; i < n; ++i) {
                members.push_back(pop(base));
            }
            stack_.push(host_.make_group(members));
            break;
        }
        case ScriptOp::group_call: {
            const std::size_t index = table_index(instruction, script_.functions.size());
            group_call(static_cast<std::uint32_t>(index), base, function, pc);
            break;
        }
        case ScriptOp::cast: {
            if (operand < kFirstObjectType || operand - kFirstObjectType >= script_.types.size()) {
                script_vm_fail("Type cast operand is not an object type");
            }
            const ScriptType& type = script_.types[operand - kFirstObjectType];
            Value v = pop(base);
            // A cast that does not fit is no error: it gives null, which the script can test for.
            if (is_null_word_or_object(v) || !host_.script_cast(type, v)) {
                stack_.push_word(0);
            } else {
                stack_.push(std::move(v));
            }
            break;
        }
        default:
            script_vm_fail("Unsupported opcode " + std::to_string(opcode));
    }
}

Value Vm::schedule_call(std::size_t base) {
    const Value delay = pop(base);
    // From the top, the stack holds the delay in seconds, the function index, the argument count
    // and then the arguments, the first one uppermost.
    const std::int32_t milliseconds = to_milliseconds(delay);
    const std::uint32_t function_index = pop_word(base);
    const auto count = static_cast<std::int32_t>(pop_word(base));
    if (function_index >= script_.functions.size()) {
        script_vm_fail("Schedule function index out of range");
    }
    const Function& function = script_.functions[function_index];
    for (const std::int32_t word : function.dispatch) {
        if (word != -1) {
            script_vm_fail("Deferred receiver/group dispatch metadata is unsupported");
        }
    }
    if (function.dispatch_flags != 0) {
        script_vm_fail("Deferred receiver/group dispatch metadata is unsupported");
    }
    // Once the count is known to match the parameters and to be covered by this call's operands,
    // the pops in the loop below cannot run out.
    if (count < 0 || static_cast<std::size_t>(count) != function.params.size() ||
        static_cast<std::size_t>(count) > stack_.size() - base) {
        script_vm_fail("Schedule argument count mismatch");
    }
    // Shared, because a std::function needs a callable that can be copied. Copies refer to one
    // record, and the arguments and owners go when the last of them does.
    auto call = std::make_shared<ScheduledCall>();
    call->vm = this;
    call->function_index = function_index;
    call->arguments.reserve(function.params.size());
    bool cancelled = false;
    auto refuse_text = []() {
        script_vm_fail("Schedule requires owned text or a symbolic string reference");
    };
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        Value v = pop(base);
        // The remaining arguments must still be popped, or the stack would be too high after the
        // instruction, but they are no longer tested.
        if (cancelled) {
            continue;
        }
        const std::uint32_t type = function.params[i];
        if (type == kTypeText) {
            // Null text cancels the schedule without an error, while the strict text type further
            // down refuses it.
            if (const auto* word = std::get_if<std::uint32_t>(&v); word != nullptr && *word == 0) {
                cancelled = true;
                continue;
            }
            if (v.index() != kValueText) {
                refuse_text();
            }
        } else if (type == kTypeStrictText) {
            if (v.index() != kValueText) {
                refuse_text();
            }
        } else if (type == kTypeInt || type == kTypeFloat) {
            // Called for the test, so that an argument of the wrong kind fails at the schedule and
            // not later when the call comes due.
            as_word(v);
            if (type == kTypeFloat) {
                as_float(v);
            }
        } else if (type < kFirstEnumType) {
            script_vm_fail("Deferred argument type is unsupported");
        } else if (type < kFirstObjectType) {
            script_.type_name(type);
            as_word(v);
        } else {
            script_.type_name(type);
            switch (host_.deferred_argument_type(script_, type)) {
                case 1:
                    // The argument is kept as an ID, and ScheduledCall::run looks the object up
                    // again. The parameter's position serves for the stored list too, since each
                    // turn up to here has added one value.
                    v = Value{host_.runtime_object_id(v)};
                    call->id_positions.push_back(i);
                    break;
                case 2: {
                    Host::ScheduledObject clone = host_.clone_scheduled_object(v);
                    // The clone depends on its owner, so the record must hold one for as long as
                    // it holds the value.
                    if (!clone.owner) {
                        script_vm_fail("Deferred clone has no owner");
                    }
                    v = std::move(clone.value);
                    call->owners.push_back(std::move(clone.owner));
                    break;
                }
                case 3: {
                    const auto* group = std::get_if<ObjectHandle>(&v);
                    // A null group is let through; a handle of another kind is not.
                    if (!is_null_word_or_object(v) &&
                        (group == nullptr || group->kind != kGroupObjectKind)) {
                        script_vm_fail("Deferred group argument is not a group");
                    }
                    break;
                }
                case 4:
                    // The host may cancel the schedule as well. The continue leaves the switch and
                    // the rest of the turn, so no argument is added.
                    cancelled = true;
                    continue;
                default:
                    break;
            }
        }
        call->arguments.push_back(std::move(v));
    }
    if (cancelled) {
        // Nothing has reached the scheduler, and the record goes with its arguments and owners at
        // this return.
        return Value{kCancelledSchedule};
    }
    // The function runs from the scheduler's advance and not from here. If this is itself part of
    // an advance, a delay of 0 or less comes due within the same one.
    const std::uint32_t id = scheduler_->schedule_with_id(milliseconds, [call]() { call->run(); });
    return Value{id};
}

void Vm::group_call(std::uint32_t function_index, std::size_t base, const Function& caller,
                    std::size_t pc) {
    const Value address_value = pop(base);
    const auto* address = std::get_if<Address>(&address_value);
    if (address == nullptr) {
        script_vm_fail("Group call requires the group's address");
    }
    // Copied, so that a called function which assigns the group's variable does not change the
    // group this loop walks.
    const Value group = resolve(*address);
    const auto n = static_cast<std::int32_t>(pop_word(base));
    std::vector<Value> arguments;
    // Keeps the first place for the group member; n counts the other arguments. The total is
    // compared with the function's parameters by invoke, and so not for an empty group.
    arguments.emplace_back(std::uint32_t{0});
    for (std::int32_t i = 0; i < n; ++i) {
        arguments.push_back(pop(base));
    }
    // The number of turns is fixed here, while each member is fetched in its own turn, after the
    // calls before it have run.
    const std::uint32_t size = host_.group_size(group);
    CallSiteScope site(*this, caller, pc);
    for (std::uint32_t i = 0; i < size; ++i) {
        arguments[0] = host_.group_member(group, i);
        // Passes a copy, because an internal call uses up its list and the next member needs the
        // same arguments. Returned values are dropped.
        call_function(function_index, arguments);
    }
}

}  // namespace tovik
