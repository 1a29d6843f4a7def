/*
 * Extracts the objective and level registrations from the instruction words of awards::Init.
 * parse_awards_objectives finds the function and walks its opening with CodeReader: a printed
 * banner, then one group of pushes and a call per objective. parse_awards_levels runs that first,
 * continues where the groups end, and follows constants on a small stack until it meets an opcode
 * it does not handle. Any mismatch throws through unsupported(), so a caller gets a full result or
 * none. awards_level_number then searches the level list by name.
 */
#include <bit>
#include <cmath>
#include <stdexcept>
#include <variant>

#include "awards_registration.h"
#include "script_names.h"

// The level start reads awards::Init as data rather than running it: only
// the plain shape the AWARDS script is compiled to is accepted, so nothing
// the script could compute differently goes unnoticed.

namespace tovik {
namespace {

constexpr std::uint16_t kNop = 59;
constexpr std::uint16_t kPushFloat = 24;
constexpr std::uint16_t kFloatToInt = 46;
constexpr std::uint16_t kFmul = 31;
constexpr std::uint16_t kFneg = 39;
constexpr std::uint16_t kCall = 18;
constexpr std::uint16_t kPushString = 52;
constexpr std::uint16_t kEnumValue = 58;
constexpr std::uint16_t kPushStringStrict = 67;
// Equal to the 256 bits of the objective sets in the registries.
constexpr std::size_t kMaxObjectives = 256;

[[noreturn]] void unsupported() {
    throw std::runtime_error("Unsupported AWARDS objective registration prefix");
}

// The low half of a word is the opcode and the high half a signed immediate: 0x00030043 is opcode
// 67 with immediate 3, a strict push of string 3.
std::uint16_t opcode(std::uint32_t word) {
    return static_cast<std::uint16_t>(word & 0xFFFFu);
}
std::int16_t immediate(std::uint32_t word) {
    return static_cast<std::int16_t>(word >> 16);
}

// Holds a cursor over the script's code. string_constant and callee do not move it, so
// parse_awards_levels can use them while keeping its own position.
class CodeReader {
public:
    explicit CodeReader(const Script& script) : script_(script) {}

    std::size_t position() const { return pc_; }
    void seek(std::size_t pc) { pc_ = pc; }

    // The next instruction word after nops; the end of the code fails.
    std::uint32_t peek_after_nops() {
        while (pc_ < script_.code.size() && opcode(script_.code[pc_]) == kNop) ++pc_;
        if (pc_ >= script_.code.size()) unsupported();
        return script_.code[pc_];
    }
    std::uint32_t take() {
        const std::uint32_t word = peek_after_nops();
        ++pc_;
        return word;
    }
    // An operand is raw data right behind its instruction, so nops are not skipped here: a float
    // whose low 16 bits equal 59 would be mistaken for one.
    std::uint32_t operand() {
        if (pc_ >= script_.code.size()) unsupported();
        return script_.code[pc_++];
    }
    // A push_float with immediate 0 and a finite operand.
    float push_float() {
        // The whole word is compared, so a non-zero immediate fails as well as a wrong opcode.
        if (take() != kPushFloat) unsupported();
        const float value = std::bit_cast<float>(operand());
        if (!std::isfinite(value)) unsupported();
        return value;
    }
    void float_to_int() {
        if (take() != kFloatToInt) unsupported();
    }
    const std::string& string_constant(std::uint32_t word) const {
        const std::int16_t index = immediate(word);
        if (index < 0 || static_cast<std::size_t>(index) >= script_.strings.size() ||
            !script_.strings[static_cast<std::size_t>(index)])
            unsupported();
        return *script_.strings[static_cast<std::size_t>(index)];
    }
    // Applies the same conditions as RecordingHost::call: external, no return value, no handler
    // data.
    const Function& callee(std::uint32_t word) const {
        const std::int16_t index = immediate(word);
        if (index < 0 || static_cast<std::size_t>(index) >= script_.functions.size()) unsupported();
        const Function& f = script_.functions[static_cast<std::size_t>(index)];
        if (!f.external || f.return_type != kTypeNone || !ordinary_dispatch(f)) unsupported();
        return f;
    }
    // A call of the named native with exactly these parameter types.
    void call(std::string_view name, const std::vector<std::uint32_t>& params) {
        const std::uint32_t word = take();
        if (opcode(word) != kCall) unsupported();
        const Function& f = callee(word);
        if (f.name != name || f.params != params) unsupported();
    }

private:
    const Script& script_;
    std::size_t pc_ = 0;
};

// The bounds are doubles because 2147483647 has no exact float. As a float it would round to
// 2147483648 and admit a value that the later cast to int32 cannot hold. NaN fails the first
// comparison.
bool integral_between(float value, double low, double high) {
    return std::trunc(value) == value && value >= low && value <= high;
}

}  // namespace

AwardsObjectiveRead parse_awards_objectives(const Script& script) {
    const Function* init = nullptr;
    for (const Function& f : script.functions) {
        if (f.external || !same_script_name(f.name, "awards::Init")) continue;
        // The scan goes on after a match so that a second definition is noticed and refused.
        if (init != nullptr) unsupported();
        init = &f;
    }
    if (init == nullptr || init->return_type != kTypeNone || !init->params.empty() ||
        !ordinary_dispatch(*init))
        unsupported();

    CodeReader code(script);
    code.seek(init->entry);
    if (code.take() != instruction_word(ScriptOp::enter, 0)) unsupported();
    const std::uint32_t banner = code.take();
    if (opcode(banner) != kPushString) unsupported();
    // Called for its check of the string index; the banner text itself is not used.
    code.string_constant(banner);
    code.call("client::Print", {kTypeText});

    AwardsObjectiveRead read;
    // Moves the cursor past nops, so groups_begin points at a real instruction.
    code.peek_after_nops();
    read.groups_begin = code.position();
    read.groups_end = read.groups_begin;
    // A push_float here commits to an objective group. Another kind of statement that starts with
    // one fails instead of ending the loop.
    while (opcode(code.peek_after_nops()) == kPushFloat) {
        if (read.objectives.size() == kMaxObjectives) unsupported();
        // Arguments are pushed last to first: f is the fourth parameter, g the third, v the
        // second, and the name follows. Pushing 1, 0, 5 and a name gives value 5 with flag_a clear
        // and flag_b set.
        const float f = code.push_float();
        if (!integral_between(f, 0, 1)) unsupported();
        code.float_to_int();
        const float g = code.push_float();
        if (!integral_between(g, 0, 1)) unsupported();
        code.float_to_int();
        const float v = code.push_float();
        if (!integral_between(v, -2147483648.0, 2147483647.0)) unsupported();
        code.float_to_int();
        const std::uint32_t name_word = code.take();
        if (opcode(name_word) != kPushStringStrict) unsupported();
        const std::string& name = code.string_constant(name_word);
        if (name.empty() || name.size() > 15) unsupported();
        for (const char c : name)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                unsupported();
        // Skipping nops first makes call_position the index of the call word itself, as it is for
        // levels.
        code.peek_after_nops();
        const std::size_t call_position = code.position();
        code.call("game::RegisterObjective", {kTypeStrictText, kTypeInt, kTypeInt, kTypeInt});
        read.objectives.push_back({static_cast<std::uint32_t>(read.objectives.size()), name,
                                   static_cast<std::int32_t>(v), g != 0, f != 0, call_position});
        read.groups_end = code.position();
    }
    if (read.objectives.empty()) unsupported();
    return read;
}

std::vector<AwardsLevel> parse_awards_levels(const Script& script) {
    struct Enum {};
    using Entry = std::variant<float, std::int32_t, std::string, Enum>;

    const AwardsObjectiveRead objectives = parse_awards_objectives(script);
    std::vector<AwardsLevel> levels;
    std::vector<Entry> stack;
    const std::vector<std::uint32_t>& code = script.code;
    std::size_t pc = objectives.groups_end;
    const auto operand = [&]() {
        if (pc >= code.size()) unsupported();
        return code[pc++];
    };
    // Returns a reference, so multiply and negate change the top entry in place.
    const auto top_float = [&]() -> float& {
        if (stack.empty() || !std::holds_alternative<float>(stack.back())) unsupported();
        return std::get<float>(stack.back());
    };
    CodeReader reader(script);
    bool running = true;
    while (running && pc < code.size()) {
        const std::uint32_t word = code[pc];
        const std::size_t position = pc++;
        switch (opcode(word)) {
            case kNop:
                break;
            case kPushFloat: {
                if (immediate(word) != 0) unsupported();
                const float value = std::bit_cast<float>(operand());
                if (!std::isfinite(value)) unsupported();
                stack.emplace_back(value);
                break;
            }
            case kFmul: {
                if (immediate(word) != 0) unsupported();
                // Copied before the pop destroys the entry. Pushing 3.0 and 2.0 and multiplying
                // leaves 6.0.
                const float right = top_float();
                stack.pop_back();
                top_float() *= right;
                break;
            }
            case kFneg:
                if (immediate(word) != 0) unsupported();
                top_float() = -top_float();
                break;
            case kFloatToInt: {
                if (immediate(word) != 0) unsupported();
                const float value = top_float();
                // A product that overflowed to infinity is caught here by the range. Pushing 1.0
                // and negating it passes and becomes -1.
                if (!integral_between(value, -2147483648.0, 2147483647.0)) unsupported();
                stack.back() = static_cast<std::int32_t>(value);
                break;
            }
            case kEnumValue:
                // The operand is consumed so that it is not read as an instruction. The
                // placeholder keeps the argument count right, and a level that uses one as a
                // number is refused.
                operand();
                stack.emplace_back(Enum{});
                break;
            case kPushStringStrict:
                stack.emplace_back(reader.string_constant(word));
                break;
            case kCall: {
                const Function& f = reader.callee(word);
                // The count must match exactly, so nothing is left over from an earlier statement,
                // and the four stack indexes below are valid once the parameter list has matched.
                if (stack.size() != f.params.size()) unsupported();
                if (f.name == "game::RegisterLevel") {
                    // Only the form with three integers is accepted; the shorter RegisterLevel
                    // ends the parse with an error.
                    if (f.params !=
                        std::vector<std::uint32_t>{kTypeStrictText, kTypeInt, kTypeInt, kTypeInt})
                        unsupported();
                    // Argument 0 was pushed last.
                    const auto* name = std::get_if<std::string>(&stack[3]);
                    const auto* first = std::get_if<std::int32_t>(&stack[2]);
                    const auto* second = std::get_if<std::int32_t>(&stack[1]);
                    const auto* fourth = std::get_if<std::int32_t>(&stack[0]);
                    if (name == nullptr || name->empty() || first == nullptr || second == nullptr ||
                        fourth == nullptr)
                        unsupported();
                    for (const AwardsLevel& level : levels)
                        if (level.name == *name) unsupported();
                    levels.push_back({*name, *fourth, *first, *second, position});
                }
                stack.clear();
                break;
            }
            default:
                // An unhandled opcode ends the list without an error, so registrations behind it
                // are not read.
                running = false;
                break;
        }
    }
    // Entries still on the stack mean that reading stopped in the middle of a statement.
    if (!stack.empty() || levels.empty()) unsupported();
    return levels;
}

std::uint32_t awards_level_number(const std::vector<AwardsLevel>& levels, std::string_view name) {
    // The duplicate test in the parser compares exact names, so two levels may differ by case
    // alone; the one registered first answers here.
    for (const AwardsLevel& level : levels)
        if (same_script_name(level.name, name))
            return static_cast<std::uint32_t>(level.fourth_value);
    return 22;
}

}  // namespace tovik
