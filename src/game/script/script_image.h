#pragma once
// Compiled script images: one module's code words, string constants, struct
// types, enums, variables with their initializer code, and functions. The
// parser checks every bound and validates the instruction stream, so a
// virtual machine never meets a truncated instruction or a branch into an
// operand.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik {

// Type indexes: 0 to 9 primitive, 10 to 99 enums, 100 and up struct types.
inline constexpr std::uint32_t kTypeInt = 1;
inline constexpr std::uint32_t kTypeFloat = 2;
inline constexpr std::uint32_t kTypeText = 3;
inline constexpr std::uint32_t kTypeNone = 4;
inline constexpr std::uint32_t kTypeStrictText = 7;
inline constexpr std::uint32_t kFirstEnumType = 10;
inline constexpr std::uint32_t kFirstObjectType = 100;

struct ScriptMember {
    std::string name;
    std::uint32_t type = 0;
};

struct ScriptType {
    std::string name;
    bool host_struct = false;
    std::optional<std::string> base;
    std::vector<ScriptMember> members;
};

struct ScriptEnumMember {
    std::string name;
    std::uint32_t value = 0;
};

struct ScriptEnum {
    std::string name;
    bool external = false;
    std::vector<ScriptEnumMember> members;
};

struct ScriptVariable {
    std::string name;
    std::uint32_t type = 0;
    bool external = false;
    std::uint32_t address = 0;
    std::vector<std::uint32_t> initializer;
};

struct Function {
    std::string name;
    std::uint32_t return_type = kTypeNone;
    bool external = false;
    std::uint32_t entry = 0;
    std::vector<std::uint32_t> params;
    // Handler data of a message handler; an ordinary function has all four
    // words -1 and no flags.
    std::int32_t dispatch[4] = {-1, -1, -1, -1};
    std::uint32_t dispatch_flags = 0;
};

struct ScriptNamedWord {
    std::uint32_t word = 0;
    std::string name;
};

struct Script {
    std::uint32_t version = 8;
    std::vector<std::uint32_t> code;
    std::vector<std::optional<std::string>> strings;
    std::vector<ScriptType> types;
    std::vector<ScriptEnum> enums;
    std::vector<ScriptVariable> variables;
    std::vector<Function> functions;
    std::vector<ScriptNamedWord> named_words;

    // "primitive:N", "enum:<name>" or "object:<name>": the key under which
    // hosts and natives compare signatures.
    std::string type_name(std::uint32_t type_index) const;
};

// One bit per word of an instruction stream, set where an instruction starts.
class InstructionStarts {
public:
    InstructionStarts() = default;
    explicit InstructionStarts(std::size_t words) : bits_((words + 63) / 64, 0), size_(words) {}
    std::size_t size() const { return size_; }
    bool is_start(std::size_t index) const {
        return index < size_ && ((bits_[index >> 6] >> (index & 63)) & 1u) != 0;
    }
    void mark(std::size_t index) { bits_[index >> 6] |= std::uint64_t{1} << (index & 63); }

private:
    std::vector<std::uint64_t> bits_;
    std::size_t size_ = 0;
};

// Opcodes of the instruction set: the low 16 bits of an instruction word; the
// high 16 bits are the immediate.
enum class ScriptOp : std::uint16_t {
    enter = 1,
    ret = 2,
    logical_not = 3,
    jump = 4,
    jump_if_false = 5,
    eq = 6,
    feq = 7,
    gt = 8,
    fgt = 9,
    ge = 10,
    fge = 11,
    lt = 12,
    flt = 13,
    le = 14,
    fle = 15,
    ne = 16,
    fne = 17,
    call = 18,
    drop = 19,
    unsupported_20 = 20,
    frame_address = 21,
    global_address = 22,
    push_int = 23,
    push_float = 24,
    add = 25,
    fadd = 26,
    concat = 27,
    sub = 28,
    fsub = 29,
    mul = 30,
    fmul = 31,
    div = 32,
    fdiv = 33,
    unsupported_34 = 34,
    store = 35,
    store_float = 36,
    string_store = 37,
    neg = 38,
    fneg = 39,
    load = 40,
    load_float = 41,
    string_load = 42,
    logical_or = 43,
    logical_and = 44,
    int_to_float = 45,
    float_to_int = 46,
    member_address = 47,
    entity_member = 48,
    int_text = 49,
    float_text = 50,
    object_text = 51,
    push_string = 52,
    unsupported_53 = 53,
    unsupported_57 = 57,
    enum_value = 58,
    nop = 59,
    object_id = 60,
    object_by_id = 61,
    schedule = 62,
    make_group = 63,
    group_call = 64,
    object_by_id_2 = 65,
    cast = 66,
    push_string_strict = 67,
};

inline constexpr std::uint16_t kLastScriptOpcode = 67;

// Whether the opcode is followed by one operand word.
constexpr bool has_operand(std::uint32_t opcode) {
    return opcode == 23 || opcode == 24 || opcode == 47 || opcode == 48 || opcode == 57 ||
           opcode == 58 || opcode == 66;
}

// An instruction word from its opcode and immediate.
constexpr std::uint32_t instruction_word(ScriptOp op, std::int32_t immediate = 0) {
    return static_cast<std::uint32_t>(op) | (static_cast<std::uint32_t>(immediate) << 16);
}

Script parse_script_image(std::span<const std::uint8_t> bytes);
InstructionStarts decode_instructions(std::span<const std::uint32_t> words);

}  // namespace tovik
