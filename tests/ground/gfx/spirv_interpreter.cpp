/*
 * Executes one SPIR-V shader stage on the CPU and returns what it wrote. Parsing first sorts the
 * module into types, constants, decorations, global variables and the entry function's
 * instructions; running then fills the stage inputs from the invocation, steps through the body,
 * and reads the output variables back as floats. Results are kept by id as trees of raw 32-bit
 * words, while pointers are kept apart and lead either into local memory or to a byte offset in a
 * uniform buffer. Opcodes, types and reads that the interpreter does not handle throw, so a test
 * stops instead of going on with a made-up value.
 */
#include "spirv_interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace tovik::gfx::test {
namespace {

// A leaf has no parts and keeps its 32 bits in scalar whatever its type: 1.0f is 0x3F800000 and
// true is 1. Leaves carry no type, so the instruction decides how the bits are read. In a
// composite, parts holds the members and scalar is not used.
struct Value {
    std::uint32_t scalar = 0;
    std::vector<Value> parts;  // vectors, matrices, arrays and structs
};

// memcpy reinterprets the bits without breaking the aliasing rules that a pointer cast would.
float as_float(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::uint32_t as_bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Being noreturn, it may stand as the last statement of a function that returns a value.
[[noreturn]] void unsupported(const std::string& what) {
    throw std::runtime_error("SPIR-V interpreter: " + what + ".");
}

// Applies `op` component by component (scalars, vectors and matrices).
Value map1(const Value& a, const std::function<std::uint32_t(std::uint32_t)>& op) {
    // Recursion ends at the leaves, so a matrix is handled as parts that are vectors, whose parts
    // are scalars.
    if (a.parts.empty()) return Value{op(a.scalar), {}};
    Value result;
    for (const Value& part : a.parts) result.parts.push_back(map1(part, op));
    return result;
}

Value map2(const Value& a, const Value& b,
           const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& op) {
    if (a.parts.empty() && b.parts.empty()) return Value{op(a.scalar, b.scalar), {}};
    // A vector paired with a scalar ends up here as well, for example 3 parts against 0; nothing
    // is broadcast.
    if (a.parts.size() != b.parts.size()) unsupported("operands of different shapes");
    Value result;
    for (std::size_t i = 0; i < a.parts.size(); ++i) result.parts.push_back(map2(a.parts[i], b.parts[i], op));
    return result;
}

// The shape is taken from the first operand. If b or c has fewer parts, at() throws
// std::out_of_range.
Value map3(const Value& a, const Value& b, const Value& c,
           const std::function<std::uint32_t(std::uint32_t, std::uint32_t, std::uint32_t)>& op) {
    if (a.parts.empty()) return Value{op(a.scalar, b.scalar, c.scalar), {}};
    Value result;
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        result.parts.push_back(map3(a.parts[i], b.parts.at(i), c.parts.at(i), op));
    }
    return result;
}

// Lets op work on floats while the tree keeps bits: each leaf is decoded, passed through op and
// encoded again.
Value float1(const Value& a, const std::function<float(float)>& op) {
    return map1(a, [&](std::uint32_t x) { return as_bits(op(as_float(x))); });
}
Value float2(const Value& a, const Value& b, const std::function<float(float, float)>& op) {
    return map2(a, b, [&](std::uint32_t x, std::uint32_t y) { return as_bits(op(as_float(x), as_float(y))); });
}
// Gives 1 or 0 per component, the form that branches, selects and the logical instructions expect.
Value compare(const Value& a, const Value& b, const std::function<bool(float, float)>& op) {
    return map2(a, b, [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t { return op(as_float(x), as_float(y)); });
}
// Like compare, but op gets the raw words as unsigned numbers. Signed comparisons cast inside
// their own op.
Value icompare(const Value& a, const Value& b, const std::function<bool(std::uint32_t, std::uint32_t)>& op) {
    return map2(a, b, [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t { return op(x, y); });
}

// Adds the products from the first component to the last. The order matters, since float addition
// rounds at every step.
float dot(const Value& a, const Value& b) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        // The product has its own statement so that it is not in one expression with the sum,
        // which C++ would allow to be contracted into a single fused, once-rounded step.
        const float product = as_float(a.parts[i].scalar) * as_float(b.parts.at(i).scalar);
        sum = sum + product;
    }
    return sum;
}

// A type instruction without its result id. The operands depend on the opcode: a vector or matrix
// has element type and count, an array has element type and the id of its length constant, a
// struct has its member types, and a pointer has storage class and pointee type.
struct Type {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands;
};

// Has two forms, told apart by uniform. A local pointer names a variable and a path of part
// indexes into its Value; a uniform pointer names a binding and a byte offset. The fields of the
// other form stay at zero.
struct Pointer {
    bool uniform = false;
    std::uint32_t variable = 0;            // local memory
    std::vector<std::uint32_t> path;
    std::uint32_t binding = 0;             // uniform memory
    std::uint64_t offset = 0;
    // Carried along because SPIR-V puts the stride on the struct member that holds the matrix, and
    // the matrix type alone no longer reveals it.
    std::uint32_t matrix_stride = 0;
    // Moves inward with each index that chain applies, so a load knows what shape to build.
    std::uint32_t type = 0;                // pointee type
};

// Storage classes, decorations and built-ins below use the numbers of the SPIR-V specification.
constexpr std::uint32_t storage_uniform_constant = 0;
constexpr std::uint32_t storage_input = 1;
constexpr std::uint32_t storage_uniform = 2;
constexpr std::uint32_t storage_output = 3;

constexpr std::uint32_t decoration_row_major = 4;
constexpr std::uint32_t decoration_array_stride = 6;
constexpr std::uint32_t decoration_matrix_stride = 7;
constexpr std::uint32_t decoration_builtin = 11;
constexpr std::uint32_t decoration_location = 30;
constexpr std::uint32_t decoration_binding = 33;
constexpr std::uint32_t decoration_offset = 35;
constexpr std::uint32_t builtin_position = 0;
constexpr std::uint32_t builtin_frag_coord = 15;

class Machine {
public:
    // Parses at once, so a malformed module throws from the constructor. The words and the
    // invocation are referred to, not copied, and have to outlive the machine.
    Machine(std::span<const std::uint32_t> words, const Invocation& invocation)
        : words_(words), invocation_(invocation) {
        parse();
    }

    // Meant for one call per machine: values and emitted vertices from a run are not cleared
    // before another.
    Outcome run();

private:
    struct Instruction {
        std::uint32_t opcode;
        // The operands without the leading count and opcode word, as a view into the module. For
        // instructions with a result, op[0] is the type id and op[1] the result id.
        std::span<const std::uint32_t> op;
    };

    void parse();
    Value zero_of(std::uint32_t type) const;
    Value from_floats(std::uint32_t type, const std::vector<float>& values, std::size_t& at) const;
    void to_floats(std::uint32_t type, const Value& value, std::vector<float>& out) const;
    bool is_int(std::uint32_t type) const;
    const Value& value(std::uint32_t id) const;
    std::uint32_t index_of(std::uint32_t id) const { return value(id).scalar; }
    Value load(const Pointer& pointer) const;
    Value load_uniform(std::uint32_t binding, std::uint64_t offset, std::uint32_t type,
                       std::uint32_t matrix_stride) const;
    Value* locate(const Pointer& pointer);
    Pointer chain(const Pointer& base, std::span<const std::uint32_t> indexes) const;
    std::uint32_t decoration(std::uint32_t id, std::uint32_t deco, std::uint32_t fallback) const;
    std::uint32_t member_decoration(std::uint32_t type, std::uint32_t member, std::uint32_t deco,
                                    std::uint32_t fallback) const;
    Value sample(std::uint32_t binding, const Value& coordinate, bool fetch) const;
    Value ext(std::uint32_t instruction, std::span<const std::uint32_t> args) const;
    Outcome snapshot() const;

    std::span<const std::uint32_t> words_;
    const Invocation& invocation_;
    std::map<std::uint32_t, Type> types_;
    std::map<std::uint32_t, Value> constants_;
    // Target id, then decoration number, then the decoration's first literal.
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>> decorations_;
    // Struct type id, then member index, then decoration number, then the first literal.
    std::map<std::uint32_t, std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>>> member_decorations_;
    struct Global {
        std::uint32_t type;  // pointee
        std::uint32_t storage;
    };
    std::map<std::uint32_t, Global> globals_;
    std::uint32_t entry_ = 0;
    std::vector<Instruction> body_;  // of the entry function
    // Position in body_ of the OpLabel that opens each block.
    std::map<std::uint32_t, std::size_t> labels_;

    // Results by id. When a loop runs an instruction again, the new result replaces the old one.
    std::map<std::uint32_t, Value> values_;
    std::map<std::uint32_t, Value> memory_;  // variables in local memory
    // Pointers live here and not in values_, so an instruction that takes a pointer looks its
    // operand up in this map.
    std::map<std::uint32_t, Pointer> pointers_;
    // Output snapshots in the order the shader emitted its vertices.
    std::vector<Outcome> emitted_;
};

// One pass is enough because SPIR-V fixes the order of a module: entry points, then decorations,
// then types, constants and globals, then functions. What a case below looks up has been stored by
// then.
void Machine::parse() {
    // The header is five words long, and the first is the magic number.
    if (words_.size() < 5 || words_[0] != 0x07230203u) unsupported("not a SPIR-V module");
    bool in_entry = false;
    for (std::size_t at = 5; at < words_.size();) {
        // The low half is the opcode and the high half the length in words. 0x0004003D, for
        // instance, is opcode 61 with four words, so three operands follow.
        const std::uint32_t opcode = words_[at] & 0xFFFFu;
        const std::uint32_t count = words_[at] >> 16;
        // A count of zero would leave the position where it is and loop forever, so it is refused
        // along with one that is too large.
        if (count == 0 || at + count > words_.size()) unsupported("an instruction runs past the module");
        const auto op = words_.subspan(at + 1, count - 1);
        at += count;
        if (in_entry) {
            if (opcode == 56) {  // OpFunctionEnd
                in_entry = false;
                continue;
            }
            // Has to come before the push, so that the index is that of the label itself. A jump
            // then executes the label, which records the block as current.
            if (opcode == 248) labels_[op[0]] = body_.size();
            body_.push_back({opcode, op});
            continue;
        }
        switch (opcode) {
            case 15:  // OpEntryPoint
                // OpEntryPoint lists the execution model first and the function id second.
                entry_ = op[1];
                break;
            case 71:  // OpDecorate
                // A decoration without a literal is stored as 0, so its presence is what counts,
                // not its value.
                decorations_[op[0]][op[1]] = op.size() > 2 ? op[2] : 0;
                break;
            case 72:  // OpMemberDecorate
                // RowMajor, for example, is stored here as 0, so a reader needs a fallback other
                // than 0 to see that it is there.
                member_decorations_[op[0]][op[1]][op[2]] = op.size() > 3 ? op[3] : 0;
                break;
            case 43:  // OpConstant
                constants_[op[1]] = Value{op[2], {}};
                break;
            case 41:  // OpConstantTrue
                constants_[op[1]] = Value{1, {}};
                break;
            case 42:  // OpConstantFalse
                constants_[op[1]] = Value{0, {}};
                break;
            case 44: {  // OpConstantComposite
                Value composite;
                // Constituents must be defined earlier in the module; at() throws if one is not.
                for (std::size_t i = 2; i < op.size(); ++i) composite.parts.push_back(constants_.at(op[i]));
                constants_[op[1]] = composite;
                break;
            }
            case 46:  // OpConstantNull
            case 1:   // OpUndef
                // An undefined value becomes zero as well, which keeps results the same from run
                // to run.
                constants_[op[1]] = zero_of(op[0]);
                break;
            case 59: {  // OpVariable
                const Type& pointer = types_.at(op[0]);
                // Operand 1 of a pointer type is the pointee, which is the type the variable's
                // memory will have.
                globals_[op[1]] = Global{pointer.operands.at(1), op[2]};
                break;
            }
            case 54:  // OpFunction
                // The entry id is known by now, since OpEntryPoint comes before the functions. A
                // function with any other id is refused, so the body never has to deal with calls.
                in_entry = op[1] == entry_;
                if (!in_entry) unsupported("a module with functions besides its entry point");
                break;
            default:
                // The remaining type instructions share one layout, with the result id first and
                // the details after it. Opcodes outside the range, such as names and capabilities,
                // are skipped.
                if (opcode >= 19 && opcode <= 39) {  // OpType*
                    types_[op[0]] = Type{opcode, std::vector<std::uint32_t>(op.begin() + 1, op.end())};
                }
                break;
        }
    }
}

bool Machine::is_int(std::uint32_t type) const {
    const Type& t = types_.at(type);
    if (t.opcode == 21 || t.opcode == 20) return true;  // int, bool
    if (t.opcode == 23 || t.opcode == 28) return is_int(t.operands[0]);
    return false;
}

// Builds a value with the full shape of the type and zero bits in the leaves. Stores through a
// path depend on this, since locate walks parts that must already exist.
Value Machine::zero_of(std::uint32_t type) const {
    const Type& t = types_.at(type);
    Value result;
    switch (t.opcode) {
        case 23:  // vector
        case 24:  // matrix
            for (std::uint32_t i = 0; i < t.operands[1]; ++i) result.parts.push_back(zero_of(t.operands[0]));
            return result;
        case 28:  // array
            // An array's length operand is the id of a constant, unlike the literal count of a
            // vector or matrix.
            for (std::uint32_t i = 0; i < constants_.at(t.operands[1]).scalar; ++i) {
                result.parts.push_back(zero_of(t.operands[0]));
            }
            return result;
        case 30:  // struct
            for (std::uint32_t member : t.operands) result.parts.push_back(zero_of(member));
            return result;
        // A leaf of zero bits stands for 0.0, 0 and false alike.
        default:
            return result;
    }
}

// Fills a scalar or vector from a flat list. The cursor at is shared by the recursive calls, so
// each component takes the next float.
Value Machine::from_floats(std::uint32_t type, const std::vector<float>& values, std::size_t& at) const {
    const Type& t = types_.at(type);
    if (t.opcode == 22 || t.opcode == 21) {
        // Components past the end of the list read as 0: a four-part vector given {1, 2, 3}
        // becomes 1, 2, 3, 0.
        const float v = at < values.size() ? values[at] : 0.0f;
        ++at;
        // Float components keep the bits, while integers are converted by value, so 7.0f arrives
        // as the integer 7.
        return Value{t.opcode == 22 ? as_bits(v) : static_cast<std::uint32_t>(v), {}};
    }
    if (t.opcode == 23) {
        Value result;
        for (std::uint32_t i = 0; i < t.operands[1]; ++i) result.parts.push_back(from_floats(t.operands[0], values, at));
        return result;
    }
    unsupported("a stage input of an unexpected type");
}

// The reverse of from_floats: appends the leaves in order, so a float3 adds three entries to out.
void Machine::to_floats(std::uint32_t type, const Value& v, std::vector<float>& out) const {
    const Type& t = types_.at(type);
    if (t.opcode == 22) {
        out.push_back(as_float(v.scalar));
    } else if (t.opcode == 21 || t.opcode == 20) {
        // Integers and bools are converted by value, read as unsigned; true comes out as 1.0.
        out.push_back(static_cast<float>(v.scalar));
    } else if (t.opcode == 23) {
        for (const Value& part : v.parts) to_floats(t.operands[0], part, out);
    } else {
        unsupported("a stage output of an unexpected type");
    }
}

// Looks among the computed results first and the module's constants second. An id is defined once
// in a module, so the two maps do not compete. The reference stays valid while other ids are
// added, because std::map does not move its nodes.
const Value& Machine::value(std::uint32_t id) const {
    if (auto found = values_.find(id); found != values_.end()) return found->second;
    if (auto found = constants_.find(id); found != constants_.end()) return found->second;
    unsupported("use of %" + std::to_string(id) + " before its definition");
}

// Returns the fallback when the id or the decoration is absent. Since 0 is a valid literal,
// callers that must notice absence pass 0xFFFFFFFF.
std::uint32_t Machine::decoration(std::uint32_t id, std::uint32_t deco, std::uint32_t fallback) const {
    auto found = decorations_.find(id);
    if (found == decorations_.end()) return fallback;
    auto entry = found->second.find(deco);
    return entry == found->second.end() ? fallback : entry->second;
}

std::uint32_t Machine::member_decoration(std::uint32_t type, std::uint32_t member, std::uint32_t deco,
                                         std::uint32_t fallback) const {
    auto found = member_decorations_.find(type);
    if (found == member_decorations_.end()) return fallback;
    auto m = found->second.find(member);
    if (m == found->second.end()) return fallback;
    auto entry = m->second.find(deco);
    return entry == m->second.end() ? fallback : entry->second;
}

// Copies a value of the given type out of the buffer's bytes, working down to 32-bit scalars.
// Offsets and strides come from the module's decorations, so the read follows the layout that the
// shader declares.
Value Machine::load_uniform(std::uint32_t binding, std::uint64_t offset, std::uint32_t type,
                            std::uint32_t matrix_stride) const {
    const Type& t = types_.at(type);
    Value result;
    switch (t.opcode) {
        case 21:
        case 22: {
            const auto found = invocation_.uniforms.find(binding);
            // A binding that was not supplied fails like a read past the end. With 160 bytes
            // given, the last scalar that can be read starts at 156.
            if (found == invocation_.uniforms.end() || offset + 4 > found->second.size()) {
                unsupported("a read of uniform binding " + std::to_string(binding) + " at byte " +
                            std::to_string(offset) + " beyond the bytes given");
            }
            std::memcpy(&result.scalar, found->second.data() + offset, 4);
            return result;
        }
        case 23:
            for (std::uint32_t i = 0; i < t.operands[1]; ++i) {
                // The components of a vector lie 4 bytes apart, without a stride of their own.
                result.parts.push_back(load_uniform(binding, offset + 4 * i, t.operands[0], 0));
            }
            return result;
        case 24:
            for (std::uint32_t i = 0; i < t.operands[1]; ++i) {
                // Matrices are stored by column: with a stride of 16, column 2 starts 32 bytes in.
                result.parts.push_back(load_uniform(binding, offset + std::uint64_t{matrix_stride} * i, t.operands[0], 0));
            }
            return result;
        case 28: {
            // ArrayStride sits on the array type, whereas the matrix stride comes from the
            // enclosing member and is passed on for arrays of matrices.
            const std::uint32_t stride = decoration(type, decoration_array_stride, 0);
            for (std::uint32_t i = 0; i < constants_.at(t.operands[1]).scalar; ++i) {
                result.parts.push_back(load_uniform(binding, offset + std::uint64_t{stride} * i, t.operands[0], matrix_stride));
            }
            return result;
        }
        case 30:
            for (std::uint32_t m = 0; m < t.operands.size(); ++m) {
                // RowMajor has no literal and is stored as 0, so the test is for presence. The
                // matrix case above reads columns and would return a row-major matrix transposed.
                if (member_decoration(type, m, decoration_row_major, 0xFFFFFFFFu) != 0xFFFFFFFFu) {
                    unsupported("a row-major matrix in a uniform block");
                }
                result.parts.push_back(load_uniform(binding, offset + member_decoration(type, m, decoration_offset, 0),
                                                    t.operands[m],
                                                    member_decoration(type, m, decoration_matrix_stride, 0)));
            }
            return result;
        default:
            unsupported("a uniform of an unexpected type");
    }
}

// Applies the indexes one at a time to a copy of the base pointer. In a uniform block, a member at
// 64, element 2 at stride 48, column 1 at stride 16 and component 3 give 64 + 96 + 16 + 12 = 188.
Pointer Machine::chain(const Pointer& base, std::span<const std::uint32_t> indexes) const {
    Pointer result = base;
    for (std::uint32_t id : indexes) {
        const std::uint32_t index = index_of(id);
        const Type& t = types_.at(result.type);
        // For local memory the index is just recorded; its range is checked when the pointer is
        // loaded from or stored through.
        if (!result.uniform) {
            result.path.push_back(index);
            // Struct members each have their own type, while vectors, matrices and arrays have one
            // element type in operand 0.
            result.type = t.opcode == 30 ? t.operands.at(index) : t.operands.at(0);
            continue;
        }
        switch (t.opcode) {
            case 30:
                result.offset += member_decoration(result.type, index, decoration_offset, 0);
                // Saved at the member step because the matrix step further in sees just the matrix
                // type. An array step between the two leaves it unchanged.
                result.matrix_stride = member_decoration(result.type, index, decoration_matrix_stride, 0);
                result.type = t.operands.at(index);
                break;
            case 28:
                // Checked here because a uniform pointer keeps a sum of offsets, from which a
                // wrong index could no longer be told.
                if (index >= constants_.at(t.operands[1]).scalar) unsupported("an array index out of bounds");
                result.offset += std::uint64_t{index} * decoration(result.type, decoration_array_stride, 0);
                result.type = t.operands[0];
                break;
            case 24:
                result.offset += std::uint64_t{index} * result.matrix_stride;
                result.type = t.operands[0];
                break;
            case 23:
                result.offset += 4u * index;
                result.type = t.operands[0];
                break;
            default:
                unsupported("an access chain through a scalar");
        }
    }
    return result;
}

// Returns a place to write to, for OpStore. A uniform pointer has variable 0, which is not a valid
// SPIR-V id, so a store through one throws from at().
Value* Machine::locate(const Pointer& pointer) {
    Value* at = &memory_.at(pointer.variable);
    for (std::uint32_t index : pointer.path) {
        if (index >= at->parts.size()) unsupported("an index out of bounds");
        at = &at->parts[index];
    }
    return at;
}

// Returns a copy, so later stores to the variable do not change a value already loaded.
Value Machine::load(const Pointer& pointer) const {
    if (pointer.uniform) return load_uniform(pointer.binding, pointer.offset, pointer.type, pointer.matrix_stride);
    const Value* at = &memory_.at(pointer.variable);
    for (std::uint32_t index : pointer.path) {
        if (index >= at->parts.size()) unsupported("an index out of bounds");
        at = &at->parts[index];
    }
    return *at;
}

// Reads a single texel. A fetch takes integer coordinates and insists that they are in range; a
// sample takes normalised ones and picks the nearest texel, clamped to the edge. There is no
// filtering between texels and no choice of mip level.
Value Machine::sample(std::uint32_t binding, const Value& coordinate, bool fetch) const {
    const auto found = invocation_.textures.find(binding);
    if (found == invocation_.textures.end()) unsupported("no texture at binding " + std::to_string(binding));
    const TestTexture& texture = found->second;
    std::int64_t x, y, layer = 0;
    if (fetch) {
        // Fetch coordinates are signed, so a negative one is recognised as such and refused below.
        x = static_cast<std::int32_t>(coordinate.parts.at(0).scalar);
        y = static_cast<std::int32_t>(coordinate.parts.at(1).scalar);
        if (coordinate.parts.size() > 2) layer = static_cast<std::int32_t>(coordinate.parts[2].scalar);
        if (x < 0 || y < 0 || x >= texture.width || y >= texture.height || layer < 0 || layer >= texture.layers) {
            unsupported("a texel fetch outside the texture");
        }
    } else {
        const float u = as_float(coordinate.parts.at(0).scalar);
        const float v = as_float(coordinate.parts.at(1).scalar);
        // With a width of 4, u = 0.5 gives column 2, while u = 1.0 gives 4 and is clamped to
        // column 3.
        x = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(u * texture.width)), 0, texture.width - 1);
        y = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(v * texture.height)), 0, texture.height - 1);
        if (coordinate.parts.size() > 2) {
            // The layer is given as a float index, not normalised. It is rounded to the nearest
            // layer and then clamped.
            layer = std::clamp<std::int64_t>(std::llround(as_float(coordinate.parts[2].scalar)), 0, texture.layers - 1);
        }
    }
    // Texels are stored row by row within a layer, and layer after layer. For a 4 by 2 texture,
    // layer 1, y 1, x 3 is (1 * 2 + 1) * 4 + 3 = 15.
    const auto& texel = texture.texels.at((layer * texture.height + y) * texture.width + x);
    Value result;
    for (float c : texel) result.parts.push_back(Value{as_bits(c), {}});
    return result;
}

// Handles instructions of the GLSL.std.450 set by their numbers there. The args are value ids, and
// the instructions handled here take at least one, so the first is looked up at once.
Value Machine::ext(std::uint32_t instruction, std::span<const std::uint32_t> args) const {
    const Value& a = value(args[0]);
    switch (instruction) {
        case 2:  // RoundEven
            // In the default rounding mode nearbyint takes halves to the even neighbour: 2.5
            // becomes 2 and 3.5 becomes 4.
            return float1(a, [](float x) { return std::nearbyint(x); });
        case 3:  // Trunc
            return float1(a, [](float x) { return std::trunc(x); });
        case 4:  // FAbs
            return float1(a, [](float x) { return std::fabs(x); });
        case 8:  // Floor
            return float1(a, [](float x) { return std::floor(x); });
        case 9:  // Ceil
            return float1(a, [](float x) { return std::ceil(x); });
        case 31:  // Sqrt
            return float1(a, [](float x) { return std::sqrt(x); });
        case 37:  // FMin
            // If either operand is NaN the comparison inside std::min is false and x is returned;
            // std::max below behaves the same way.
            return float2(a, value(args[1]), [](float x, float y) { return std::min(x, y); });
        case 38:  // UMin
            return map2(a, value(args[1]), [](std::uint32_t x, std::uint32_t y) { return std::min(x, y); });
        case 40:  // FMax
            return float2(a, value(args[1]), [](float x, float y) { return std::max(x, y); });
        case 43:  // FClamp
            return map3(a, value(args[1]), value(args[2]), [](std::uint32_t x, std::uint32_t lo, std::uint32_t hi) {
                // The upper bound is applied last, so it wins if the two bounds are crossed.
                return as_bits(std::min(std::max(as_float(x), as_float(lo)), as_float(hi)));
            });
        case 46:  // FMix
            return map3(a, value(args[1]), value(args[2]), [](std::uint32_t x, std::uint32_t y, std::uint32_t t) {
                // Computed as x + (y - x) * t with one operation per statement: x = 2, y = 6, t =
                // 0.25 gives 4, then 1, then 3. The form x * (1 - t) + y * t could round
                // differently.
                const float difference = as_float(y) - as_float(x);
                const float step = difference * as_float(t);
                return as_bits(as_float(x) + step);
            });
        case 68: {  // Cross
            const Value& b = value(args[1]);
            auto c = [&](std::size_t i) { return as_float(a.parts.at(i).scalar); };
            auto d = [&](std::size_t i) { return as_float(b.parts.at(i).scalar); };
            Value result;
            // The products are stored before they are subtracted, which keeps multiplication and
            // subtraction out of one expression, as in dot.
            const float p0 = c(1) * d(2), q0 = d(1) * c(2);
            const float p1 = c(2) * d(0), q1 = d(2) * c(0);
            const float p2 = c(0) * d(1), q2 = d(0) * c(1);
            result.parts = {Value{as_bits(p0 - q0), {}}, Value{as_bits(p1 - q1), {}}, Value{as_bits(p2 - q2), {}}};
            return result;
        }
        case 69: {  // Normalize
            // A zero vector has length 0, and the division then gives NaN in its components.
            const float length = std::sqrt(dot(a, a));
            return float1(a, [&](float x) { return x / length; });
        }
        default:
            unsupported("extended instruction " + std::to_string(instruction));
    }
}

// Reads the output variables as they stand now. It serves both the final result and each emitted
// vertex.
Outcome Machine::snapshot() const {
    Outcome outcome;
    for (const auto& [id, global] : globals_) {
        if (global.storage != storage_output) continue;
        const Value& v = memory_.at(id);
        // The fallback must not be 0, because 0 is the number of the Position built-in and
        // undecorated variables would then match.
        if (decoration(id, decoration_builtin, 0xFFFFFFFFu) == builtin_position) {
            for (std::size_t i = 0; i < 4; ++i) outcome.position[i] = as_float(v.parts.at(i).scalar);
            continue;
        }
        const std::uint32_t location = decoration(id, decoration_location, 0xFFFFFFFFu);
        // An output with neither the Position built-in nor a location is left out of the result.
        if (location == 0xFFFFFFFFu) continue;
        // Indexing creates an empty list for the location, and to_floats appends the components to
        // it.
        to_floats(global.type, v, outcome.outputs[location]);
    }
    return outcome;
}

// Sets up memory and pointers for the global variables, then interprets the body until a return or
// kill. Both parts throw on whatever they cannot handle.
Outcome Machine::run() {
    // Stage inputs, outputs and resources.
    for (const auto& [id, global] : globals_) {
        // An absent built-in or location must not look like number 0, which is valid for both.
        const std::uint32_t builtin = decoration(id, decoration_builtin, 0xFFFFFFFFu);
        const std::uint32_t location = decoration(id, decoration_location, 0xFFFFFFFFu);
        switch (global.storage) {
            case storage_input: {
                const Type& t = types_.at(global.type);
                // An array input with vertices supplied is read as per-vertex data. The number of
                // elements comes from the invocation, not from the length in the type.
                if (t.opcode == 28 && !invocation_.vertices.empty()) {  // geometry input
                    Value arrayed;
                    for (std::size_t v = 0; v < invocation_.vertices.size(); ++v) {
                        // Starts again for each vertex, since every vertex has its own list of
                        // floats.
                        std::size_t at = 0;
                        if (builtin == builtin_position) {
                            // Positions come in a separate list parallel to vertices; at() throws
                            // if it is shorter.
                            const auto& p = invocation_.vertex_positions.at(v);
                            arrayed.parts.push_back(from_floats(t.operands[0], {p.begin(), p.end()}, at));
                        } else {
                            const auto found = invocation_.vertices[v].find(location);
                            // Stands in for a location the vertex does not supply, so its
                            // components read as zero. A missing input of a non-arrayed stage
                            // throws instead.
                            const std::vector<float> none;
                            arrayed.parts.push_back(from_floats(
                                t.operands[0], found == invocation_.vertices[v].end() ? none : found->second, at));
                        }
                    }
                    memory_[id] = arrayed;
                } else if (builtin == builtin_frag_coord) {
                    std::size_t at = 0;
                    memory_[id] = from_floats(global.type, {invocation_.frag_coord.begin(), invocation_.frag_coord.end()}, at);
                } else {
                    const auto found = invocation_.inputs.find(location);
                    if (found == invocation_.inputs.end()) unsupported("no input at location " + std::to_string(location));
                    std::size_t at = 0;
                    memory_[id] = from_floats(global.type, found->second, at);
                }
                // A local pointer to the whole variable, with an empty path. Access chains add
                // their indexes to copies of it.
                pointers_[id] = Pointer{false, id, {}, 0, 0, 0, global.type};
                break;
            }
            case storage_output:
                // Zeroed first, so an output the shader does not write still has its full shape
                // and reads as 0.
                memory_[id] = zero_of(global.type);
                pointers_[id] = Pointer{false, id, {}, 0, 0, 0, global.type};
                break;
            case storage_uniform:
                // Nothing is copied for a uniform block: the pointer starts at byte 0 of its
                // binding, and loads read the supplied bytes when needed.
                pointers_[id] = Pointer{true, 0, {}, decoration(id, decoration_binding, 0), 0, 0, global.type};
                break;
            case storage_uniform_constant:
                // Images and samplers load as their binding.
                memory_[id] = Value{decoration(id, decoration_binding, 0), {}};
                // OpLoad on this variable yields the binding number, which the sampling
                // instructions later use to find the texture.
                pointers_[id] = Pointer{false, id, {}, 0, 0, 0, global.type};
                break;
            default:  // private
                memory_[id] = zero_of(global.type);
                pointers_[id] = Pointer{false, id, {}, 0, 0, 0, global.type};
                break;
        }
    }

    std::size_t pc = 0;
    // The block being executed and the one control came from. OpPhi needs the second.
    std::uint32_t current = 0, previous = 0;
    // The limit ends a shader that loops forever with an exception, so the test does not hang.
    for (std::size_t steps = 0; steps < 50'000'000; ++steps) {
        if (pc >= body_.size()) unsupported("control ran off the function");
        // The counter moves on before the instruction runs, so a jump can simply overwrite it.
        const Instruction& in = body_[pc++];
        const auto op = in.op;
        // Stores the result under the result id, op[1]. The value is taken by copy, so passing
        // another id's value leaves that one intact.
        auto set = [&](Value v) { values_[op[1]] = std::move(v); };
        auto jump = [&](std::uint32_t label) {
            // Must happen here, because the label that runs next overwrites current.
            previous = current;
            pc = labels_.at(label);
        };
        switch (in.opcode) {
            case 248:  // OpLabel
                current = op[0];
                break;
            case 246:  // OpLoopMerge
            // Merge instructions describe the structure of the control flow and have no effect
            // when executed.
            case 247:  // OpSelectionMerge
                break;
            case 249:  // OpBranch
                jump(op[0]);
                break;
            case 250:  // OpBranchConditional
                jump(value(op[0]).scalar ? op[1] : op[2]);
                break;
            case 251: {  // OpSwitch
                const std::uint32_t selector = value(op[0]).scalar;
                // The default label comes first, followed by pairs of a literal and a label.
                // Without a match the default remains.
                std::uint32_t target = op[1];
                for (std::size_t i = 2; i + 1 < op.size(); i += 2) {
                    if (op[i] == selector) target = op[i + 1];
                }
                jump(target);
                break;
            }
            case 245: {  // OpPhi
                bool found = false;
                for (std::size_t i = 2; i + 1 < op.size(); i += 2) {
                    // Operands come in pairs of a value id and its predecessor block. The value
                    // paired with the block just left is taken.
                    if (op[i + 1] == previous) {
                        set(value(op[i]));
                        found = true;
                        break;
                    }
                }
                if (!found) unsupported("a phi without the block control came from");
                break;
            }
            case 252:  // OpKill
                // Returns at once with the first field set and the rest empty, so outputs written
                // before the kill are not reported.
                return Outcome{true, {}, {}, {}};
            case 253:  // OpReturn
            case 254: {  // OpReturnValue
                // The final outputs are reported next to the vertices emitted along the way.
                Outcome outcome = snapshot();
                outcome.emitted = emitted_;
                return outcome;
            }
            case 218:  // OpEmitVertex
                // A copy of the outputs as they are now. The variables keep their contents, so an
                // output not written again carries over to the next vertex.
                emitted_.push_back(snapshot());
                break;
            case 219:  // OpEndPrimitive
                // Primitive boundaries are not recorded; the emitted vertices form one continuous
                // list.
                break;
            case 59: {  // OpVariable
                const Type& pointer = types_.at(op[0]);
                // A fourth operand is the id of an initialiser. Without one the variable starts as
                // zeros in the full shape of its type.
                memory_[op[1]] = op.size() > 3 ? value(op[3]) : zero_of(pointer.operands.at(1));
                pointers_[op[1]] = Pointer{false, op[1], {}, 0, 0, 0, pointer.operands.at(1)};
                break;
            }
            case 61:  // OpLoad
                set(load(pointers_.at(op[2])));
                break;
            // The target must already have the right shape, since locate follows existing parts.
            // The store then replaces that part as a whole.
            case 62:  // OpStore
                *locate(pointers_.at(op[0])) = value(op[1]);
                break;
            case 65:  // OpAccessChain
            case 66:
                // op[2] is the base pointer and the operands after it are the ids of the indexes.
                // The result goes to pointers_, as no memory is read yet.
                pointers_[op[1]] = chain(pointers_.at(op[2]), op.subspan(3));
                break;
            case 79: {  // OpVectorShuffle
                const Value& a = value(op[2]);
                const Value& b = value(op[3]);
                Value result;
                for (std::size_t i = 4; i < op.size(); ++i) {
                    // Literals number the components of a followed by those of b: if a has 4, then
                    // 5 selects component 1 of b.
                    const std::uint32_t c = op[i];
                    result.parts.push_back(c < a.parts.size() ? a.parts[c] : b.parts.at(c - a.parts.size()));
                }
                set(result);
                break;
            }
            case 80: {  // OpCompositeConstruct
                const Type& t = types_.at(op[0]);
                Value result;
                for (std::size_t i = 2; i < op.size(); ++i) {
                    const Value& part = value(op[i]);
                    // A vector may be built from smaller vectors, whose components are laid out
                    // flat: a float3 and a float make four parts. Matrices, arrays and structs
                    // keep their constituents nested.
                    if (t.opcode == 23 && !part.parts.empty()) {
                        for (const Value& p : part.parts) result.parts.push_back(p);
                    } else {
                        result.parts.push_back(part);
                    }
                }
                set(result);
                break;
            }
            case 81: {  // OpCompositeExtract
                const Value* at = &value(op[2]);
                // These indexes are literals in the instruction, not ids as in an access chain.
                for (std::size_t i = 3; i < op.size(); ++i) at = &at->parts.at(op[i]);
                set(*at);
                break;
            }
            case 82: {  // OpCompositeInsert
                // Works on a copy, because the original composite keeps its value under its own
                // id.
                Value result = value(op[3]);
                Value* at = &result;
                for (std::size_t i = 4; i < op.size(); ++i) at = &at->parts.at(op[i]);
                *at = value(op[2]);
                set(result);
                break;
            }
            case 83:  // OpCopyObject
                set(value(op[2]));
                break;
            // Keeps the image's binding and drops the sampler, which sample() makes no use of.
            case 86:  // OpSampledImage
                set(value(op[2]));
                break;
            case 87:  // OpImageSampleImplicitLod
            // Both forms read the same texel; a level-of-detail operand is not looked at.
            case 88:  // OpImageSampleExplicitLod
                set(sample(value(op[2]).scalar, value(op[3]), false));
                break;
            case 95:  // OpImageFetch
                set(sample(value(op[2]).scalar, value(op[3]), true));
                break;
            // Drops the fraction, so 2.9 becomes 2.
            case 109:  // OpConvertFToU
                set(map1(value(op[2]), [](std::uint32_t x) { return static_cast<std::uint32_t>(as_float(x)); }));
                break;
            case 110:  // OpConvertFToS
                set(map1(value(op[2]), [](std::uint32_t x) {
                    // Goes through a signed integer so that negative values survive: -1.5 becomes
                    // -1, stored as 0xFFFFFFFF.
                    return static_cast<std::uint32_t>(static_cast<std::int32_t>(as_float(x)));
                }));
                break;
            // The word is read as signed before the conversion, so 0xFFFFFFFF gives -1.0 and not
            // about 4.29 billion.
            case 111:  // OpConvertSToF
                set(map1(value(op[2]), [](std::uint32_t x) { return as_bits(static_cast<float>(static_cast<std::int32_t>(x))); }));
                break;
            case 112:  // OpConvertUToF
                set(map1(value(op[2]), [](std::uint32_t x) { return as_bits(static_cast<float>(x)); }));
                break;
            // Leaves already hold raw bits, so between types of the same shape a copy is the whole
            // work.
            case 124:  // OpBitcast
                set(value(op[2]));
                break;
            case 127:  // OpFNegate
                set(float1(value(op[2]), [](float x) { return -x; }));
                break;
            // Unsigned arithmetic wraps modulo 2^32 and gives the same bits for signed operands,
            // so one case serves both. Subtraction and multiplication below use the same rule.
            case 128:  // OpIAdd
                set(map2(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x + y; }));
                break;
            // Float addition and the float cases after it apply a single operation per
            // instruction, so a product and a following sum are separate steps here just as in the
            // module.
            case 129:
                set(float2(value(op[2]), value(op[3]), [](float x, float y) { return x + y; }));
                break;
            case 130:
                set(map2(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x - y; }));
                break;
            case 131:
                set(float2(value(op[2]), value(op[3]), [](float x, float y) { return x - y; }));
                break;
            case 132:
                set(map2(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x * y; }));
                break;
            case 133:
                set(float2(value(op[2]), value(op[3]), [](float x, float y) { return x * y; }));
                break;
            case 136:
                set(float2(value(op[2]), value(op[3]), [](float x, float y) { return x / y; }));
                break;
            case 142: {  // OpVectorTimesScalar
                const float s = as_float(value(op[3]).scalar);
                set(float1(value(op[2]), [s](float x) { return x * s; }));
                break;
            }
            case 144: {  // OpVectorTimesMatrix: one dot product per column
                const Value& v = value(op[2]);
                const Value& m = value(op[3]);
                Value result;
                // The result has as many components as the matrix has columns.
                for (const Value& column : m.parts) result.parts.push_back(Value{as_bits(dot(v, column)), {}});
                set(result);
                break;
            }
            case 145: {  // OpMatrixTimesVector: columns scaled by the vector
                const Value& m = value(op[2]);
                const Value& v = value(op[3]);
                // The zero value of the result type supplies the right number of rows to add into.
                Value result = zero_of(op[0]);
                for (std::size_t c = 0; c < m.parts.size(); ++c) {
                    const float s = as_float(v.parts.at(c).scalar);
                    for (std::size_t r = 0; r < result.parts.size(); ++r) {
                        // Product and sum are separate, and columns are added from first to last.
                        // Changing either could change the last bits of the result.
                        const float product = as_float(m.parts[c].parts.at(r).scalar) * s;
                        result.parts[r].scalar = as_bits(as_float(result.parts[r].scalar) + product);
                    }
                }
                set(result);
                break;
            }
            case 148:  // OpDot
                set(Value{as_bits(dot(value(op[2]), value(op[3]))), {}});
                break;
            case 154: {  // OpAny
                bool any = false;
                for (const Value& part : value(op[2]).parts) any = any || part.scalar;
                set(Value{static_cast<std::uint32_t>(any), {}});
                break;
            }
            case 155: {  // OpAll
                // Starts true, and one zero component turns it false.
                bool all = true;
                for (const Value& part : value(op[2]).parts) all = all && part.scalar;
                set(Value{static_cast<std::uint32_t>(all), {}});
                break;
            }
            case 164:  // OpLogicalEqual
            case 170:  // OpIEqual
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x == y; }));
                break;
            case 165:  // OpLogicalNotEqual
            case 171:  // OpINotEqual
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x != y; }));
                break;
            // Logical or, followed by logical and and logical not. Operands count as true when
            // nonzero, and the results are 0 or 1.
            case 166:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x || y; }));
                break;
            case 167:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x && y; }));
                break;
            case 168:
                set(map1(value(op[2]), [](std::uint32_t x) -> std::uint32_t { return !x; }));
                break;
            case 169: {  // OpSelect
                const Value& condition = value(op[2]);
                // A single condition picks one operand as a whole, whatever its shape. A vector
                // condition chooses component by component and needs operands with as many parts.
                if (condition.parts.empty()) {
                    set(condition.scalar ? value(op[3]) : value(op[4]));
                } else {
                    set(map3(condition, value(op[3]), value(op[4]),
                             [](std::uint32_t c, std::uint32_t x, std::uint32_t y) { return c ? x : y; }));
                }
                break;
            }
            // Comparisons come in unsigned and signed pairs, because the bits alone do not tell:
            // 0xFFFFFFFF is greater than 1 when unsigned, but is -1 and so smaller when signed.
            case 172:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x > y; }));
                break;
            case 173:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) {
                    return static_cast<std::int32_t>(x) > static_cast<std::int32_t>(y);
                }));
                break;
            case 174:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x >= y; }));
                break;
            case 175:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) {
                    return static_cast<std::int32_t>(x) >= static_cast<std::int32_t>(y);
                }));
                break;
            case 176:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x < y; }));
                break;
            case 177:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) {
                    return static_cast<std::int32_t>(x) < static_cast<std::int32_t>(y);
                }));
                break;
            case 178:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x <= y; }));
                break;
            case 179:
                set(icompare(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) {
                    return static_cast<std::int32_t>(x) <= static_cast<std::int32_t>(y);
                }));
                break;
            // The ordered float comparisons, this one and those below except not-equal, are false
            // when an operand is NaN, as in C++.
            case 180:
                set(compare(value(op[2]), value(op[3]), [](float x, float y) { return x == y; }));
                break;
            case 183:  // OpFUnordNotEqual
                set(compare(value(op[2]), value(op[3]), [](float x, float y) { return !(x == y); }));
                break;
            case 184:
                set(compare(value(op[2]), value(op[3]), [](float x, float y) { return x < y; }));
                break;
            case 186:
                set(compare(value(op[2]), value(op[3]), [](float x, float y) { return x > y; }));
                break;
            case 188:
                set(compare(value(op[2]), value(op[3]), [](float x, float y) { return x <= y; }));
                break;
            case 190:
                set(compare(value(op[2]), value(op[3]), [](float x, float y) { return x >= y; }));
                break;
            // Shifts zeros in from the left. The mask keeps the amount below 32, where a C++ shift
            // is defined: 33 shifts by 1.
            case 194:
                set(map2(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x >> (y & 31); }));
                break;
            case 196:
                set(map2(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x << (y & 31); }));
                break;
            case 197:
                set(map2(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x | y; }));
                break;
            case 199:
                set(map2(value(op[2]), value(op[3]), [](std::uint32_t x, std::uint32_t y) { return x & y; }));
                break;
            // op[2] names the instruction set, op[3] the instruction within it, and the ids after
            // that are its arguments.
            case 12:  // OpExtInst
                set(ext(op[3], op.subspan(4)));
                break;
            default:
                // Stops the run at the first opcode without a case, naming its number so that
                // support can be added.
                unsupported("opcode " + std::to_string(in.opcode));
        }
    }
    // Reached when the step limit runs out before a return or a kill.
    unsupported("an invocation that does not end");
}

}  // namespace

// Builds a fresh machine per call, so nothing carries over between invocations, and the arguments
// have to live just until it returns. Failures arrive as std::runtime_error from unsupported() or
// std::out_of_range from a checked lookup.
Outcome run_spirv(std::span<const std::uint32_t> words, const Invocation& invocation) {
    Machine machine(words, invocation);
    return machine.run();
}

}  // namespace tovik::gfx::test
