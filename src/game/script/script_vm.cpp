#include "script_vm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tovik {

namespace {

[[noreturn]] void script_vm_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr std::uint32_t kCancelledSchedule = 0xFFFFFFFFu;
constexpr std::uint32_t kNoObjectId = 0xFFFFFFFFu;
constexpr float kFloatTolerance = 0.001f;
constexpr double kTolerance = static_cast<double>(kFloatTolerance);

// What the loop dispatches on besides the opcodes themselves: an opcode
// beyond the instruction set (kept in the operand), the word past a
// function's end, an operand cut off by that end, and pairs of instructions
// that run in one step: a local's address and its load, a pushed constant
// and the arithmetic that takes it, an integer comparison and the
// conditional jump that takes its result.
constexpr std::uint16_t kOpUnknown = kLastScriptOpcode + 1;
constexpr std::uint16_t kOpPastEnd = kLastScriptOpcode + 2;
constexpr std::uint16_t kOpOperandPastEnd = kLastScriptOpcode + 3;
constexpr std::uint16_t kOpFrameLoad = kLastScriptOpcode + 4;
constexpr std::uint16_t kOpPushAdd = kLastScriptOpcode + 5;
constexpr std::uint16_t kOpPushSub = kLastScriptOpcode + 6;
constexpr std::uint16_t kOpPushFadd = kLastScriptOpcode + 7;
constexpr std::uint16_t kOpPushFsub = kLastScriptOpcode + 8;
constexpr std::uint16_t kOpPushFmul = kLastScriptOpcode + 9;
constexpr std::uint16_t kOpGtJump = kLastScriptOpcode + 10;
constexpr std::uint16_t kOpGeJump = kLastScriptOpcode + 11;
constexpr std::uint16_t kOpLtJump = kLastScriptOpcode + 12;
constexpr std::uint16_t kOpLeJump = kLastScriptOpcode + 13;

// The op that runs `first` and the instruction after it in one step, or 0.
std::uint16_t fused_op(ScriptOp first, ScriptOp second, std::uint32_t operand) {
    if (first == ScriptOp::push_int || first == ScriptOp::push_float) {
        switch (second) {
            case ScriptOp::add:
                return kOpPushAdd;
            case ScriptOp::sub:
                return kOpPushSub;
            case ScriptOp::fadd:
            case ScriptOp::fsub:
            case ScriptOp::fmul:
                if (!is_ordinary_float_bits(operand)) {
                    return 0;
                }
                return second == ScriptOp::fadd   ? kOpPushFadd
                       : second == ScriptOp::fsub ? kOpPushFsub
                                                  : kOpPushFmul;
            default:
                return 0;
        }
    }
    if (second != ScriptOp::jump_if_false) {
        return 0;
    }
    switch (first) {
        case ScriptOp::gt:
            return kOpGtJump;
        case ScriptOp::ge:
            return kOpGeJump;
        case ScriptOp::lt:
            return kOpLtJump;
        case ScriptOp::le:
            return kOpLeJump;
        default:
            return 0;
    }
}

// An integer comparison by its own op or the op it leads in a pair.
bool compare_words(std::uint16_t op, std::uint32_t a, std::uint32_t b) {
    const auto sa = static_cast<std::int32_t>(a);
    const auto sb = static_cast<std::int32_t>(b);
    switch (op) {
        case kOpGtJump:
            return sa > sb;
        case kOpGeJump:
            return sa >= sb;
        case kOpLtJump:
            return sa < sb;
        default:
            return sa <= sb;
    }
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
    const double units = std::nearbyint(magnitude * 0x1.0p149);
    return std::copysign(units * 0x1.0p-149, exact);
}

// A float result as a script word; subnormal, infinite and NaN results are
// refused.
[[gnu::noinline]] std::uint32_t checked_float_result(double exact) {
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
    if (std::fabs(exact) >= 0x1.0p-126 && std::isfinite(single)) [[likely]] {
        return std::bit_cast<std::uint32_t>(single);
    }
    return checked_float_result(exact);
}

double wide(const Value& value) {
    return static_cast<double>(as_float(value));
}

bool is_null_word_or_object(const Value& value) {
    const auto* word = std::get_if<std::uint32_t>(&value);
    return (word != nullptr && *word == 0) || is_null_object(value);
}

bool is_scheduler_control(const Function& function) {
    return function.external &&
           (function.name == "game::Unschedule" || function.name == "game::Reschedule" ||
            function.name == "game::ClearSchedules");
}

std::size_t table_index(std::uint32_t instruction, std::size_t table_size) {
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
    Vm* vm = nullptr;
    std::uint32_t function_index = 0;
    std::vector<Value> arguments;
    std::vector<std::size_t> id_positions;
    std::vector<std::shared_ptr<void>> owners;

    void run() const {
        if (vm->state_ != State::ready) {
            script_vm_fail("Scheduled VM is not initialized");
        }
        std::vector<Value> copy = arguments;
        for (const std::size_t position : id_positions) {
            const auto id = std::get<std::uint32_t>(copy[position]);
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
    FrameScope(Vm& vm, Frame& frame) : vm_(vm), base_(vm.stack_.size()) {
        id_ = vm.next_frame_id_++;
        vm.frames_.emplace_back(id_, &frame);
    }
    ~FrameScope() {
        vm_.frames_.pop_back();
        vm_.stack_.truncate(base_);
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
    std::uint64_t id() const { return id_; }
    std::size_t base() const { return base_; }

private:
    Vm& vm_;
    std::size_t base_;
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
            frame_ = std::move(vm.spare_frames_.back());
            vm.spare_frames_.pop_back();
        }
    }
    ~FrameLease() {
        // Large lists are not kept, and not without bound: a deep recursion
        // must not leave its memory behind.
        constexpr std::size_t kLargestKept = 64;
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

class Vm::CallSiteScope {
public:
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
        const auto next = std::upper_bound(entries.begin(), entries.end(), function.entry);
        const std::size_t end =
            next == entries.end() ? static_cast<std::uint32_t>(script.code.size()) : *next;
        decoded_.push_back(function.external
                               ? DecodedCode{}
                               : decode(script.code, code_starts_, function.entry, end));
    }
}

Vm::~Vm() = default;

void Vm::initialize() {
    if (state_ == State::ready) {
        return;
    }
    if (state_ != State::not_initialized) {
        script_vm_fail("Script initialization is reentrant or previously failed");
    }
    state_ = State::initializing;
    try {
        for (const ScriptVariable& variable : script_.variables) {
            if (variable.external || variable.initializer.empty()) {
                continue;
            }
            Function record;
            record.name = "<initializer:" + variable.name + ">";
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
    if (arguments.size() != function.params.size()) {
        script_vm_fail("Script argument count mismatch");
    }
    if (is_scheduler_control(function)) {
        return call_scheduler_control(function, arguments);
    }
    if (function.external) {
        std::optional<Value> result = host_.call(script_, function, arguments);
        if (result.has_value() != (function.return_type != kTypeNone)) {
            script_vm_fail("Host callback return contract mismatch: " + function.name);
        }
        if (function.name == "game::ResetLevel" && function.params.empty()) {
            scheduler_->clear_ids();
        }
        return result;
    }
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
        scheduler_->unschedule_id(static_cast<std::uint32_t>(as_word(arguments[0])));
    } else if (function.name == "game::Reschedule") {
        if (!returns_nothing || p != std::vector<std::uint32_t>{kTypeInt, kTypeFloat}) {
            script_vm_fail("Unsupported scheduler control signature");
        }
        const std::int32_t ticks = to_milliseconds(arguments[1]);
        const auto id = static_cast<std::uint32_t>(as_word(arguments[0]));
        scheduler_->reschedule_id(id, ticks);
    } else {
        if (!returns_nothing || !p.empty()) {
            script_vm_fail("Unsupported scheduler control signature");
        }
        scheduler_->clear_ids();
    }
    return std::nullopt;
}

Vm::Frame* Vm::find_frame(std::uint64_t frame_id) {
    if (!frames_.empty() && frames_.back().first == frame_id) {
        return frames_.back().second;
    }
    const auto found = std::lower_bound(frames_.begin(), frames_.end(), frame_id,
                                        [](const std::pair<std::uint64_t, Frame*>& entry,
                                           std::uint64_t id) { return entry.first < id; });
    return found != frames_.end() && found->first == frame_id ? found->second : nullptr;
}

Value& Vm::resolve(const Address& address) {
    if (address.space != nullptr && address.space != this) {
        return address.space->resolve(address);
    }
    if (address.frame == 0) {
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
    if (address.index > 0) {
        if (static_cast<std::uint64_t>(address.index) > frame->args.size()) {
            script_vm_fail("Argument address outside frame");
        }
        return frame->args[static_cast<std::size_t>(address.index - 1)];
    }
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

Vm::DecodedCode Vm::decode(std::span<const std::uint32_t> code, const InstructionStarts& starts,
                           std::size_t start, std::size_t end) {
    DecodedCode decoded;
    decoded.start = start;
    decoded.end = std::max(start, end);
    decoded.code_size = code.size();
    decoded.starts = &starts;
    decoded.words.assign(decoded.end - start + 1, Decoded{kOpPastEnd, 0, 0});
    for (std::size_t pc = start; pc < end; ++pc) {
        if (!starts.is_start(pc)) {
            continue;  // an operand word: never reached
        }
        const std::uint32_t opcode = code[pc] & 0xFFFFu;
        Decoded& word = decoded.words[pc - start];
        word.imm = static_cast<std::int16_t>(code[pc] >> 16);
        if (has_operand(opcode)) {
            if (pc + 1 >= end) {
                word.op = kOpOperandPastEnd;
                continue;
            }
            word.operand = code[pc + 1];
        }
        if (opcode > kLastScriptOpcode) {
            word.op = kOpUnknown;
            word.operand = opcode;
            continue;
        }
        word.op = static_cast<std::uint16_t>(opcode);
        // The second of a pair is an instruction start of its own, so a
        // branch to it still finds its own record.
        const std::size_t second = pc + (has_operand(opcode) ? 2 : 1);
        if (second >= end) {
            continue;
        }
        const auto following = static_cast<ScriptOp>(code[second] & 0xFFFFu);
        if (opcode == static_cast<std::uint32_t>(ScriptOp::frame_address)) {
            if (following == ScriptOp::load || following == ScriptOp::load_float) {
                word.op = kOpFrameLoad;
            }
        } else if (const std::uint16_t fused =
                       fused_op(static_cast<ScriptOp>(opcode), following, word.operand)) {
            word.op = fused;
            if (following == ScriptOp::jump_if_false) {
                word.imm = static_cast<std::int16_t>(code[second] >> 16);
            }
        }
    }
    return decoded;
}

std::optional<Value> Vm::execute(const Function& function, std::vector<Value> arguments,
                                 const DecodedCode& code) {
    FrameLease lease(*this);
    lease.frame().args = std::move(arguments);
    return execute(function, lease.frame(), code);
}

// Runs a call in a frame that holds its arguments.
std::optional<Value> Vm::execute(const Function& function, Frame& frame, const DecodedCode& code) {
    if (frames_.size() >= call_depth_limit_) {
        script_vm_fail("VM call-depth limit reached");
    }
    if (frames_.empty()) {
        entry_mark_ = executed_;
    }
    const FrameScope scope(*this, frame);
    return run_loop(function, frame, scope.id(), code, scope.base());
}

std::optional<Value> Vm::run_loop(const Function& function, Frame& frame, std::uint64_t frame_id,
                                  const DecodedCode& code, std::size_t base) {
    // Kept here rather than in the caller so that the instruction index can
    // live in a register.
    std::size_t pc = code.start;
    try {
        return run_instructions(function, frame, frame_id, code, base, pc);
    } catch (const std::exception& error) {
        throw std::runtime_error(function.name + " at word " + std::to_string(pc) + ": " +
                                 error.what());
    }
}

// Pops b, then a.
std::pair<Value, Value> Vm::pop_pair(std::size_t base) {
    Value b = pop(base);
    Value a = pop(base);
    return std::pair<Value, Value>(std::move(a), std::move(b));
}

[[gnu::always_inline]] inline std::pair<std::uint32_t, std::uint32_t> Vm::pop_word_pair(
    std::size_t base) {
    const std::size_t n = stack_.size();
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
    if (address == nullptr) {
        script_vm_fail(message);
    }
    return *address;
}

// The cell of an address; the running call's own frame is served here, the
// rest by resolve().
[[gnu::always_inline]] inline Value& Vm::cell_of(Frame& frame, std::uint64_t frame_id,
                                                 const Address& address) {
    if (address.frame == frame_id && (address.space == this || address.space == nullptr)) {
        if (address.index > 0) {
            if (static_cast<std::uint64_t>(address.index) <= frame.args.size()) {
                return frame.args[static_cast<std::size_t>(address.index - 1)];
            }
        } else {
            const std::uint64_t local = 0 - static_cast<std::uint64_t>(address.index);
            if (local < frame.locals.size()) {
                return frame.locals[static_cast<std::size_t>(local)];
            }
        }
    }
    return resolve(address);
}

std::optional<Value> Vm::run_instructions(const Function& function, Frame& frame,
                                          std::uint64_t frame_id, const DecodedCode& code,
                                          std::size_t base, std::size_t& pc_out) {
    const std::size_t start = code.start;
    const std::size_t end = code.end;
    const Decoded* const words = code.words.data();
    std::size_t pc = start;
    // The count at which the limit is reached; calls made from here leave
    // the entry mark alone.
    const std::uint64_t stop = instruction_limit_ > ~std::uint64_t{0} - entry_mark_
                                   ? ~std::uint64_t{0}
                                   : entry_mark_ + instruction_limit_;
    // The stream was decoded from its first word, so stepping over an
    // instruction lands on the next instruction start, or on the record past
    // the end: only the entry and branch targets need the full test.
    bool jumped = true;
    for (;;) {
        pc_out = pc;  // for the error context, should this instruction fail
        if (executed_ >= stop) [[unlikely]] {
            script_vm_fail("VM instruction limit reached");
        }
        if (jumped) {
            if (pc < start || pc >= end || pc >= code.code_size || !code.starts->is_start(pc)) {
                script_vm_fail("Instruction pointer outside function");
            }
            jumped = false;
        }
        ++executed_;
        const Decoded decoded = words[pc - start];
        const std::int16_t imm = decoded.imm;
        std::size_t next = pc + 1;
        auto branch = [&](std::int64_t offset) {
            const std::int64_t target = static_cast<std::int64_t>(pc) + 1 + offset;
            if (target < 0 || static_cast<std::uint64_t>(target) >= code.code_size) {
                script_vm_fail("Branch outside code");
            }
            next = static_cast<std::size_t>(target);
            jumped = true;
        };

        switch (decoded.op) {
            case kOpPastEnd:
                --executed_;  // the check comes before the count
                script_vm_fail("Instruction pointer outside function");
            case kOpOperandPastEnd:
                script_vm_fail("Instruction operand outside function");
            case kOpFrameLoad: {
                // A frame_address whose load follows: the pair runs as two
                // instructions, with the address never pushed unless the
                // load has to run on its own.
                const Address address{frame_id, imm, this};
                const Value& cell = cell_of(frame, frame_id, address);
                if (stack_.size() - base >= kOperandStackLimit || executed_ >= stop) [[unlikely]] {
                    stack_.push_address(address);
                    break;
                }
                pc_out = pc + 1;
                ++executed_;
                if (const auto* cell_word = std::get_if<kValueWord>(&cell)) [[likely]] {
                    stack_.push_word(*cell_word);
                } else {
                    stack_.push(cell);
                }
                next = pc + 2;
                break;
            }
            case kOpPushAdd:
            case kOpPushSub:
            case kOpPushFadd:
            case kOpPushFsub:
            case kOpPushFmul: {
                // push_int or push_float, then the arithmetic at pc + 2 on
                // the word below and the constant.
                const std::size_t depth = stack_.size() - base;
                const bool floats = decoded.op >= kOpPushFadd;
                if (depth == 0 || depth >= kOperandStackLimit || executed_ >= stop ||
                    stack_.top().kind != kValueWord ||
                    (floats && !is_ordinary_float_bits(stack_.top().word))) [[unlikely]] {
                    stack_.push_word(decoded.operand);
                    next = pc + 2;
                    break;
                }
                pc_out = pc + 2;
                ++executed_;
                OperandStack::Slot& top = stack_.top();
                const double a = std::bit_cast<float>(top.word);
                const double b = std::bit_cast<float>(decoded.operand);
                switch (decoded.op) {
                    case kOpPushAdd:
                        top.word += decoded.operand;
                        break;
                    case kOpPushSub:
                        top.word -= decoded.operand;
                        break;
                    case kOpPushFadd:
                        top.word = float_result(a + b);
                        break;
                    case kOpPushFsub:
                        top.word = float_result(a - b);
                        break;
                    default:
                        top.word = float_result(a * b);
                        break;
                }
                next = pc + 3;
                break;
            }
            case kOpGtJump:
            case kOpGeJump:
            case kOpLtJump:
            case kOpLeJump: {
                // A comparison, then jump_if_false at pc + 1 on its result.
                auto [a, b] = pop_word_pair(base);
                const bool truth = compare_words(decoded.op, a, b);
                if (executed_ >= stop) [[unlikely]] {
                    push_bool(truth);
                    break;
                }
                pc_out = pc + 1;
                ++executed_;
                if (truth) {
                    next = pc + 2;
                } else {
                    branch(static_cast<std::int64_t>(imm) + 1);
                }
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::enter):
                if (frame.locals_made || imm < 0) {
                    script_vm_fail("Invalid frame entry");
                }
                if (imm != 0 || !frame.locals.empty()) {
                    frame.locals.assign(static_cast<std::size_t>(imm), Value{std::uint32_t{0}});
                }
                frame.locals_made = true;
                break;
            case static_cast<std::uint16_t>(ScriptOp::ret): {
                std::optional<Value> result;
                if (function.return_type != kTypeNone) {
                    if (stack_.size() <= base) [[unlikely]] {
                        script_vm_fail("Operand stack underflow");
                    }
                    const OperandStack::Slot& top = stack_.top();
                    if (top.kind == kValueWord) [[likely]] {
                        result.emplace(std::in_place_index<kValueWord>, top.word);
                        stack_.drop();
                    } else {
                        result.emplace(stack_.take());
                    }
                }
                if (stack_.size() != base) {
                    script_vm_fail("Unbalanced operand stack at return");
                }
                if (imm < 0 ||
                    static_cast<std::size_t>(imm) != frame.args.size() + frame.locals.size()) {
                    script_vm_fail("Return cleanup does not match frame size");
                }
                return result;
            }
            case static_cast<std::uint16_t>(ScriptOp::jump):
                branch(imm);
                break;
            case static_cast<std::uint16_t>(ScriptOp::jump_if_false): {
                if (stack_.size() > base && stack_.top().kind == kValueWord) [[likely]] {
                    const bool truth = stack_.top().word != 0;
                    stack_.drop();
                    if (!truth) {
                        branch(imm);
                    }
                    break;
                }
                const Value v = pop(base);
                if (!is_true(v)) {
                    branch(imm);
                }
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::gt): {
                auto [a, b] = pop_word_pair(base);
                push_bool(static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b));
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::ge): {
                auto [a, b] = pop_word_pair(base);
                push_bool(static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b));
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::lt): {
                auto [a, b] = pop_word_pair(base);
                push_bool(static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b));
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::le): {
                auto [a, b] = pop_word_pair(base);
                push_bool(static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b));
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::call): {
                const std::size_t index =
                    table_index(instruction_word(ScriptOp::call, imm), script_.functions.size());
                const Function& callee = script_.functions[index];
                const std::size_t count = callee.params.size();
                FrameLease lease(*this);
                std::vector<Value>& arguments = lease.frame().args;
                if (arguments.capacity() < count) {
                    arguments.reserve(count);
                }
                for (std::size_t i = 0; i < count; ++i) {
                    if (stack_.size() <= base) [[unlikely]] {
                        script_vm_fail("Operand stack underflow");
                    }
                    stack_.move_top_into(arguments);
                }
                const CallSiteScope site(*this, function, pc);
                // What call_function would do once it had found an internal
                // function with a matching argument count.
                std::optional<Value> result =
                    callee.external ? invoke(static_cast<std::uint32_t>(index), arguments)
                                    : execute(callee, lease.frame(), decoded_[index]);
                if (result) {
                    if (const auto* result_word = std::get_if<kValueWord>(&*result)) [[likely]] {
                        stack_.push_word(*result_word);
                    } else {
                        stack_.push(std::move(*result));
                    }
                }
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::drop):
                pop(base);
                break;
            case static_cast<std::uint16_t>(ScriptOp::frame_address): {
                const Address address{frame_id, imm, this};
                cell_of(frame, frame_id, address);
                // Field by field: copying the whole local would read back
                // two fresh 8-byte stores as one 16-byte load, which the
                // processor cannot forward.
                OperandStack::Slot& slot = stack_.push_slot();
                slot.kind = kValueAddress;
                Address& pushed = *std::construct_at(&slot.address);
                pushed.frame = frame_id;
                pushed.index = imm;
                pushed.space = this;
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::push_int):
            case static_cast<std::uint16_t>(ScriptOp::push_float):
                stack_.push_word(decoded.operand);
                next = pc + 2;
                break;
            case static_cast<std::uint16_t>(ScriptOp::add): {
                auto [a, b] = pop_word_pair(base);
                stack_.push_word(a + b);
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::sub): {
                auto [a, b] = pop_word_pair(base);
                stack_.push_word(a - b);
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::mul): {
                auto [a, b] = pop_word_pair(base);
                stack_.push_word(a * b);
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::fadd): {
                auto [a, b] = pop_float_pair(base);
                stack_.push_word(float_result(a + b));
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::fsub): {
                auto [a, b] = pop_float_pair(base);
                stack_.push_word(float_result(a - b));
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::fmul): {
                auto [a, b] = pop_float_pair(base);
                stack_.push_word(float_result(a * b));
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::store):
            case static_cast<std::uint16_t>(ScriptOp::store_float): {
                // Both operands stay on the stack until the cell is known.
                if (stack_.size() - base < 2) [[unlikely]] {
                    script_vm_fail("Operand stack underflow");
                }
                const OperandStack::Slot& target = stack_.at(stack_.size() - 2);
                if (target.kind != kValueAddress) [[unlikely]] {
                    script_vm_fail("Store requires an address");
                }
                Value& cell = cell_of(frame, frame_id, target.address);
                OperandStack::Slot& stored = stack_.top();
                auto* cell_word = std::get_if<kValueWord>(&cell);
                if (stored.kind == kValueWord && cell_word != nullptr) [[likely]] {
                    *cell_word = stored.word;
                } else {
                    cell = OperandStack::take_value(stored);
                }
                stack_.drop();
                stack_.drop();
                break;
            }
            case static_cast<std::uint16_t>(ScriptOp::load):
            case static_cast<std::uint16_t>(ScriptOp::load_float): {
                // The loaded value takes the address's place on the stack.
                if (stack_.size() == base) [[unlikely]] {
                    script_vm_fail("Operand stack underflow");
                }
                OperandStack::Slot& top = stack_.top();
                if (top.kind != kValueAddress) [[unlikely]] {
                    script_vm_fail("Load requires an address");
                }
                const Value& cell = cell_of(frame, frame_id, top.address);
                if (const auto* word = std::get_if<kValueWord>(&cell)) [[likely]] {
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
                other_instruction(function, decoded, pc, base);
                next = pc + (has_operand(decoded.op) ? 2 : 1);
                break;
        }
        if (stack_.size() - base > kOperandStackLimit) {
            script_vm_fail("Operand stack limit reached");
        }
        pc = next;
    }
}

// The instructions the loop does not handle inline: none of them branches
// or returns.
void Vm::other_instruction(const Function& function, const Decoded& decoded, std::size_t pc,
                           std::size_t base) {
    const std::uint32_t opcode = decoded.op == kOpUnknown ? decoded.operand : decoded.op;
    const std::int16_t imm = decoded.imm;
    const std::uint32_t instruction = instruction_word(static_cast<ScriptOp>(opcode), imm);
    const std::uint32_t operand = decoded.operand;
    switch (static_cast<ScriptOp>(opcode)) {
        case ScriptOp::logical_not: {
            const Value v = pop(base);
            push_bool(!is_true(v));
            break;
        }
        case ScriptOp::eq:
        case ScriptOp::ne: {
            auto [a, b] = pop_pair(base);
            bool equal;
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
            push_bool(std::fabs(single_precision(a - b)) < kTolerance);
            break;
        }
        case ScriptOp::fne: {
            auto [a, b] = pop_float_pair(base);
            push_bool(std::fabs(single_precision(a - b)) >= kTolerance);
            break;
        }
        case ScriptOp::fgt: {
            auto [a, b] = pop_float_pair(base);
            push_bool(single_precision(a - kTolerance) > b);
            break;
        }
        case ScriptOp::fge: {
            auto [a, b] = pop_float_pair(base);
            push_bool(single_precision(a + kTolerance) > b);
            break;
        }
        case ScriptOp::flt: {
            auto [a, b] = pop_float_pair(base);
            push_bool(b > single_precision(a + kTolerance));
            break;
        }
        case ScriptOp::fle: {
            auto [a, b] = pop_float_pair(base);
            push_bool(b > single_precision(a - kTolerance));
            break;
        }
        case ScriptOp::global_address: {
            const std::size_t index = table_index(instruction, script_.variables.size());
            const ScriptVariable& variable = script_.variables[index];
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
            if (sb == 0 || (sa == INT32_MIN && sb == -1)) {
                script_vm_fail("Exceptional integer division is unsupported");
            }
            stack_.push_word(static_cast<std::uint32_t>(sa / sb));
            break;
        }
        case ScriptOp::fdiv: {
            auto [a, b] = pop_float_pair(base);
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
            if (!ta || !tb) {
                stack_.push(std::string());
                break;
            }
            if (ta->size() + tb->size() >= kTextBuffer) {
                script_vm_fail("String concatenation exceeds the interpreter buffer");
            }
            *ta += *tb;
            stack_.push(std::move(*ta));
            break;
        }
        case ScriptOp::string_store: {
            Value v = pop(base);
            as_text(v);
            const Address address = pop_address(base, "String store requires an address");
            resolve(address) = std::move(v);
            break;
        }
        case ScriptOp::neg:
            stack_.push_word(0u - pop_word(base));
            break;
        case ScriptOp::fneg: {
            const Value v = pop(base);
            stack_.push_word(std::bit_cast<std::uint32_t>(as_float(v)) ^ 0x80000000u);
            break;
        }
        case ScriptOp::string_load: {
            const Address address = pop_address(base, "String copy load requires an address");
            const Value& cell = resolve(address);
            const auto* word = std::get_if<std::uint32_t>(&cell);
            if (cell.index() != kValueText && !(word != nullptr && *word == 0)) {
                script_vm_fail("String copy load requires owned text or null");
            }
            stack_.push(cell);
            break;
        }
        case ScriptOp::logical_or: {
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
            stack_.push_word(std::bit_cast<std::uint32_t>(static_cast<float>(v)));
            break;
        }
        case ScriptOp::float_to_int: {
            const Value v = pop(base);
            stack_.push_word(static_cast<std::uint32_t>(clamp_to_int(wide(v))));
            break;
        }
        case ScriptOp::member_address: {
            if (operand >= script_.types.size()) {
                script_vm_fail("Struct type index out of range");
            }
            const ScriptType& type = script_.types[operand];
            const Value base_value = pop(base);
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
            stack_.push(std::to_string(static_cast<std::int32_t>(pop_word(base))));
            break;
        case ScriptOp::float_text: {
            const Value v = pop(base);
            char text[kTextBuffer + 64];
            const int length = std::snprintf(text, sizeof text, "%.2f", wide(v));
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
            const std::uint32_t w = handle->kind == 0 ? host_.object_text(*handle) : handle->id;
            stack_.push("(" + std::to_string((w >> 16) & 0xFFu) + " " +
                        std::to_string(w & 0xFFFFu) + ")");
            break;
        }
        case ScriptOp::push_string:
        case ScriptOp::push_string_strict: {
            const std::size_t index = table_index(instruction, script_.strings.size());
            const std::optional<std::string>& text = script_.strings[index];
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
            const auto position = static_cast<std::size_t>(imm - kFirstEnumType);
            if (position >= script_.enums.size()) {
                throw std::out_of_range("invalid vector subscript");
            }
            const ScriptEnum& enumeration = script_.enums[position];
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
    if (count < 0 || static_cast<std::size_t>(count) != function.params.size() ||
        static_cast<std::size_t>(count) > stack_.size() - base) {
        script_vm_fail("Schedule argument count mismatch");
    }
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
        if (cancelled) {
            continue;
        }
        const std::uint32_t type = function.params[i];
        if (type == kTypeText) {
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
                    v = Value{host_.runtime_object_id(v)};
                    call->id_positions.push_back(i);
                    break;
                case 2: {
                    Host::ScheduledObject clone = host_.clone_scheduled_object(v);
                    if (!clone.owner) {
                        script_vm_fail("Deferred clone has no owner");
                    }
                    v = std::move(clone.value);
                    call->owners.push_back(std::move(clone.owner));
                    break;
                }
                case 3: {
                    const auto* group = std::get_if<ObjectHandle>(&v);
                    if (!is_null_word_or_object(v) &&
                        (group == nullptr || group->kind != kGroupObjectKind)) {
                        script_vm_fail("Deferred group argument is not a group");
                    }
                    break;
                }
                case 4:
                    cancelled = true;
                    continue;
                default:
                    break;
            }
        }
        call->arguments.push_back(std::move(v));
    }
    if (cancelled) {
        return Value{kCancelledSchedule};
    }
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
    const Value group = resolve(*address);
    const auto n = static_cast<std::int32_t>(pop_word(base));
    std::vector<Value> arguments;
    arguments.emplace_back(std::uint32_t{0});
    for (std::int32_t i = 0; i < n; ++i) {
        arguments.push_back(pop(base));
    }
    const std::uint32_t size = host_.group_size(group);
    CallSiteScope site(*this, caller, pc);
    for (std::uint32_t i = 0; i < size; ++i) {
        arguments[0] = host_.group_member(group, i);
        call_function(function_index, arguments);
    }
}

}  // namespace tovik
