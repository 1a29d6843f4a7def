/*
 * Walks a SPIR-V word stream once and gathers types, constants, variables and decorations into
 * maps keyed by id. Only after the whole pass are the maps joined into a ModuleInfo, because
 * decorations come before the types and variables they name. Input and output variables become
 * type texts by location, and bound variables become resources by binding. Float arithmetic is
 * counted by whether it may be contracted.
 */
#include "spirv_reflection.h"

#include <stdexcept>

namespace tovik::gfx::test {
namespace {

constexpr std::uint32_t op_ext_inst = 12;
constexpr std::uint32_t op_entry_point = 15;
constexpr std::uint32_t op_type_int = 21;
constexpr std::uint32_t op_type_float = 22;
constexpr std::uint32_t op_type_vector = 23;
constexpr std::uint32_t op_type_image = 25;
constexpr std::uint32_t op_type_sampler = 26;
constexpr std::uint32_t op_type_array = 28;
constexpr std::uint32_t op_type_struct = 30;
constexpr std::uint32_t op_type_pointer = 32;
constexpr std::uint32_t op_constant = 43;
constexpr std::uint32_t op_variable = 59;
constexpr std::uint32_t op_decorate = 71;
constexpr std::uint32_t op_member_decorate = 72;

constexpr std::uint32_t decoration_block = 2;
constexpr std::uint32_t decoration_array_stride = 6;
constexpr std::uint32_t decoration_builtin = 11;
constexpr std::uint32_t decoration_location = 30;
constexpr std::uint32_t decoration_binding = 33;
constexpr std::uint32_t decoration_descriptor_set = 34;
constexpr std::uint32_t decoration_offset = 35;
constexpr std::uint32_t decoration_no_contraction = 42;
constexpr std::uint32_t glsl_fma = 50;

// The caller takes the result id from the second operand, so an opcode added here must have the
// layout result type, result id, operands.
bool is_float_arithmetic(std::uint32_t opcode) {
    switch (opcode) {
        case 127:  // OpFNegate
        case 129:  // OpFAdd
        case 131:  // OpFSub
        case 133:  // OpFMul
        case 136:  // OpFDiv
        case 142:  // OpVectorTimesScalar
        case 143:  // OpMatrixTimesScalar
        case 144:  // OpVectorTimesMatrix
        case 145:  // OpMatrixTimesVector
        case 146:  // OpMatrixTimesMatrix
            return true;
        default:
            return false;
    }
}

constexpr std::uint32_t storage_uniform_constant = 0;
constexpr std::uint32_t storage_input = 1;
constexpr std::uint32_t storage_uniform = 2;
constexpr std::uint32_t storage_output = 3;

// A vector of four floats keeps the float's id and 4 as operands; a pointer keeps its storage
// class and then its pointee id.
struct Type {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands;  // after the result id
};

// A SPIR-V variable has a pointer type, so its value type takes one more lookup through that
// pointer.
struct Variable {
    std::uint32_t pointer_type = 0;
    std::uint32_t storage = 0;
};

}  // namespace

ModuleInfo reflect_spirv(std::span<const std::uint32_t> words) {
    // The header is five words with the magic number first. A module in the other byte order fails
    // this comparison too.
    if (words.size() < 5 || words[0] != 0x07230203u) {
        throw std::runtime_error("Not a SPIR-V module.");
    }
    ModuleInfo info;
    info.version = words[1];
    std::map<std::uint32_t, Type> types;
    std::map<std::uint32_t, std::uint32_t> constants;
    std::map<std::uint32_t, Variable> variables;
    // Target id, then decoration, then its first literal. Decorations without a literal store 0,
    // so test for presence rather than value.
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>> decorations;
    // Struct id, then member index, then byte offset. The ordered inner map later yields offsets
    // in member order.
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>> member_offsets;
    std::map<std::uint32_t, std::uint32_t> array_strides;
    std::map<std::uint32_t, bool> blocks;
    std::vector<std::uint32_t> arithmetic_results;

    for (std::size_t at = 5; at < words.size();) {
        // The low half is the opcode and the high half the word count, including this word.
        // 0x0004003B is opcode 59 with four words, leaving three in op.
        const std::uint32_t opcode = words[at] & 0xFFFFu;
        const std::uint32_t count = words[at] >> 16;
        // A zero count would keep the loop at the same word forever, and an overlong one would put
        // the subspan out of range.
        if (count == 0 || at + count > words.size()) {
            throw std::runtime_error("A SPIR-V instruction runs past the module.");
        }
        const std::span<const std::uint32_t> op = words.subspan(at + 1, count - 1);
        switch (opcode) {
            case op_entry_point: {
                ++info.entry_points;
                info.execution_model = op[0];
                // The name starts after the execution model and function id, packed four
                // characters to a word, lowest byte first. "main" fills 0x6E69616D, with its
                // terminator in the next word. Reading must stop there because interface ids
                // follow.
                std::size_t i = 2;
                std::string name;
                for (; i < op.size(); ++i) {
                    bool end = false;
                    for (int byte = 0; byte < 4; ++byte) {
                        const char c = static_cast<char>((op[i] >> (8 * byte)) & 0xFF);
                        if (c == 0) {
                            end = true;
                            break;
                        }
                        name += c;
                    }
                    if (end) break;
                }
                info.entry = name;
                break;
            }
            case op_type_int:
            case op_type_float:
            case op_type_vector:
            case op_type_image:
            case op_type_sampler:
            case op_type_array:
            case op_type_struct:
            case op_type_pointer:
                // Type instructions have no result type, so the result id comes first. Constants
                // and variables put their type before it.
                types[op[0]] = Type{opcode, std::vector<std::uint32_t>(op.begin() + 1, op.end())};
                break;
            case op_constant:
                if (op.size() >= 3) constants[op[1]] = op[2];
                break;
            case op_variable:
                variables[op[1]] = Variable{op[0], op[2]};
                break;
            case op_decorate:
                if (op[1] == decoration_block) blocks[op[0]] = true;
                if (op[1] == decoration_array_stride && op.size() > 2) array_strides[op[0]] = op[2];
                decorations[op[0]][op[1]] = op.size() > 2 ? op[2] : 0;
                break;
            case op_member_decorate:
                if (op[2] == decoration_offset && op.size() > 3) member_offsets[op[0]][op[1]] = op[3];
                break;
            case op_ext_inst:
                if (op.size() >= 4 && op[3] == glsl_fma) ++info.fused_multiply_adds;
                break;
            default:
                if (is_float_arithmetic(opcode) && op.size() >= 2) arithmetic_results.push_back(op[1]);
                break;
        }
        at += count;
    }

    // An id without decorations gets an empty entry here and counts as contractible.
    for (std::uint32_t id : arithmetic_results) {
        if (!decorations[id].count(decoration_no_contraction)) ++info.contractible_arithmetic;
    }

    // The lambda receives itself as an argument so it can recurse into element types. Four 32-bit
    // floats read "float4", and an array of three of those "float4[3]".
    auto type_text = [&](std::uint32_t id, auto&& self) -> std::string {
        const auto found = types.find(id);
        if (found == types.end()) return "?";
        const Type& type = found->second;
        switch (type.opcode) {
            case op_type_float:
                return type.operands[0] == 32 ? "float" : "float" + std::to_string(type.operands[0]);
            case op_type_int:
                return (type.operands[1] ? "int" : "uint") +
                       (type.operands[0] == 32 ? std::string() : std::to_string(type.operands[0]));
            case op_type_vector:
                return self(type.operands[0], self) + std::to_string(type.operands[1]);
            case op_type_array:
                // The length operand is a constant's id, not the number itself.
                return self(type.operands[0], self) + "[" +
                       std::to_string(constants[type.operands[1]]) + "]";
            default:
                return "?";
        }
    };

    for (const auto& [id, variable] : variables) {
        const Type& pointer = types.at(variable.pointer_type);
        const std::uint32_t pointee = pointer.operands.at(1);
        const auto& decorated = decorations[id];
        if (variable.storage == storage_input || variable.storage == storage_output) {
            // Built-ins have no location to be listed under.
            if (decorated.count(decoration_builtin) || !decorated.count(decoration_location)) continue;
            auto& side = variable.storage == storage_input ? info.inputs : info.outputs;
            side[decorated.at(decoration_location)] = type_text(pointee, type_text);
            continue;
        }
        if (variable.storage != storage_uniform && variable.storage != storage_uniform_constant) continue;
        if (!decorated.count(decoration_binding)) continue;
        ModuleResource resource;
        resource.set = decorated.count(decoration_descriptor_set) ? decorated.at(decoration_descriptor_set) : 0;
        const Type& type = types.at(pointee);
        if (type.opcode == op_type_struct && blocks.count(pointee)) {
            resource.kind = ResourceKind::uniform_buffer;
            // Strides are added for array members only, so the two lists need not match index for
            // index.
            for (const auto& [member, offset] : member_offsets[pointee]) {
                resource.offsets.push_back(offset);
                const std::uint32_t member_type = type.operands.at(member);
                if (array_strides.count(member_type)) resource.array_strides.push_back(array_strides[member_type]);
            }
        } else if (type.opcode == op_type_image) {
            resource.kind = ResourceKind::sampled_image;
            // Image operands run sampled type, dimension, depth, arrayed.
            resource.arrayed = type.operands.at(3) != 0;
        } else if (type.opcode == op_type_sampler) {
            resource.kind = ResourceKind::sampler;
        }
        info.resources[decorated.at(decoration_binding)] = resource;
    }
    return info;
}

}  // namespace tovik::gfx::test
