/*
 * Walks the module's word stream once, filing types, constants, variables and decorations by id
 * and setting the function bodies aside, then fills in the ModuleInfo from those tables. Resolving
 * after the walk means the lookups do not depend on where in the module an id was declared. The
 * bodies go through a data-flow pass that marks with two bits what a value was made from and
 * counts the branches resting on block values alone. Operands are read by position, so the indexes
 * in the code follow the SPIR-V layout of the instruction at hand, counted without its opcode
 * word.
 */
#include "spirv_reflection.h"

#include <set>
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

// Decoration numbers serve as the inner keys of the decorations table, where the presence of a key
// is what marks an id as decorated.
constexpr std::uint32_t decoration_block = 2;
constexpr std::uint32_t decoration_array_stride = 6;
constexpr std::uint32_t decoration_builtin = 11;
constexpr std::uint32_t decoration_location = 30;
constexpr std::uint32_t decoration_binding = 33;
constexpr std::uint32_t decoration_descriptor_set = 34;
constexpr std::uint32_t decoration_offset = 35;
constexpr std::uint32_t decoration_no_contraction = 42;
// A number inside the GLSL.std.450 instruction set, not an opcode: it is compared with the fourth
// operand of an OpExtInst.
constexpr std::uint32_t glsl_fma = 50;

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

// Dropping the result id shifts the operands down by one: a pointer holds {storage class,
// pointee}, a vector {component type, count}, an array {element type, id of the length constant},
// and an image has its arrayed flag at index 3.
struct Type {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands;  // after the result id
};

// The type an OpVariable names is a pointer type, so reaching the type of the stored value takes
// one more step through the type table.
struct Variable {
    std::uint32_t pointer_type = 0;
    std::uint32_t storage = 0;
};

// What a value in a function body was made from.
constexpr std::uint8_t from_block = 1;    // a uniform block (or push constant) value
// The two marks are bits joined by OR, so a value made from both holds 3, and 0 means constants
// alone or nothing known yet.
constexpr std::uint8_t from_varying = 2;  // a stage input, texture, parameter or call

constexpr std::uint32_t op_function = 54;
constexpr std::uint32_t op_function_parameter = 55;
constexpr std::uint32_t op_function_end = 56;
constexpr std::uint32_t op_function_call = 57;
constexpr std::uint32_t op_load = 61;
constexpr std::uint32_t op_store = 62;
constexpr std::uint32_t op_access_chain = 65;
constexpr std::uint32_t op_in_bounds_access_chain = 66;
constexpr std::uint32_t op_vector_shuffle = 79;
constexpr std::uint32_t op_composite_extract = 81;
constexpr std::uint32_t op_composite_insert = 82;
constexpr std::uint32_t op_phi = 245;
constexpr std::uint32_t op_label = 248;
constexpr std::uint32_t op_branch_conditional = 250;
constexpr std::uint32_t op_switch = 251;

constexpr std::uint32_t storage_private = 6;
constexpr std::uint32_t storage_function = 7;
constexpr std::uint32_t storage_push_constant = 9;

// Instructions of a function body without a result type and id.
bool has_no_result(std::uint32_t opcode) {
    // For these the second operand is no result id. Without the check, the true label of an
    // OpBranchConditional would be given a value as if it were a computed result.
    switch (opcode) {
        case 8:    // OpLine
        case op_function_end:
        case op_store:
        case 63:   // OpCopyMemory
        case 218:  // OpEmitVertex
        case 219:  // OpEndPrimitive
        case 224:  // OpControlBarrier
        case 225:  // OpMemoryBarrier
        case 246:  // OpLoopMerge
        case 247:  // OpSelectionMerge
        case op_label:
        case 249:  // OpBranch
        case op_branch_conditional:
        case op_switch:
        case 252:  // OpKill
        case 253:  // OpReturn
        case 254:  // OpReturnValue
        case 255:  // OpUnreachable
        case 317:  // OpNoLine
            return true;
        default:
            return false;
    }
}

// The range takes in the size and level queries as well as samples and fetches, so what they
// return counts as varying too.
bool reads_an_image(std::uint32_t opcode) {
    return (opcode >= 86 && opcode <= 107) || opcode == 100;  // OpSampledImage .. OpImageQuerySamples
}

// Operands are kept whole here, unlike in Type: for an instruction with a result, operand 0 is the
// result type and operand 1 the result id.
struct BodyInstruction {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands;
};

// The conditional branches and switches of the function bodies whose
// condition comes from uniform blocks and constants alone. Values are
// followed through arithmetic, composites, phis and the function's own
// variables (what is stored in one is what a load of it gives), to a fixed
// point; a stage input, an image read, a parameter or a call makes a value
// varying.
std::size_t count_constant_decided_branches(const std::vector<BodyInstruction>& body,
                                            const std::map<std::uint32_t, Variable>& variables) {
    std::map<std::uint32_t, std::uint8_t> value;      // result id -> from_* bits
    // Access chains are entered here beside the variables themselves, which lets a load or store
    // through a chain find the variable it touches.
    std::map<std::uint32_t, std::uint32_t> root;      // pointer id -> its variable
    // Bits are kept for a whole variable, not per member or element, so storing a varying value in
    // one element marks a load of any other element as varying.
    std::map<std::uint32_t, std::uint8_t> memory;     // variable -> what it holds
    std::set<std::uint32_t> labels;
    for (const auto& [id, variable] : variables) {
        root[id] = id;
        switch (variable.storage) {
            case storage_uniform:
            // Blocks start out marked because no store in the body fills them. Locals, privates
            // and outputs start at 0 and gain bits from the stores found below; what is left, such
            // as stage inputs and textures, is varying from the start.
            case storage_push_constant:
                memory[id] = from_block;
                break;
            case storage_function:
            case storage_private:
            case storage_output:
                memory[id] = 0;
                break;
            default:
                memory[id] = from_varying;
                break;
        }
    }
    // An id without an entry gives 0. That is right for constants, which the body does not define,
    // and provisional for results further down, which a later pass picks up.
    const auto of = [&](std::uint32_t id) -> std::uint8_t {
        const auto found = value.find(id);
        return found == value.end() ? 0 : found->second;
    };
    // One pass is not enough when a loop's phi names a value computed further down, or a load
    // stands above the store that feeds it. Bits are added and not removed, so the passes come to
    // an end: the last one changes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        const auto set_value = [&](std::uint32_t id, std::uint8_t bits) {
            std::uint8_t& v = value[id];
            if ((v | bits) != v) {
                v |= bits;
                changed = true;
            }
        };
        for (const BodyInstruction& instruction : body) {
            const std::vector<std::uint32_t>& op = instruction.operands;
            switch (instruction.opcode) {
                case op_label:
                    if (!op.empty()) labels.insert(op[0]);
                    continue;
                case op_store: {
                    if (op.size() < 2 || !root.count(op[0])) continue;
                    std::uint8_t& held = memory[root[op[0]]];
                    // The pointer's own bits count as well: storing a constant at an index taken
                    // from a stage input leaves the variable's contents varying.
                    const std::uint8_t bits = of(op[1]) | of(op[0]);
                    if ((held | bits) != held) {
                        held |= bits;
                        changed = true;
                    }
                    continue;
                }
                default:
                    break;
            }
            if (has_no_result(instruction.opcode) || op.size() < 2) continue;
            const std::uint32_t result = op[1];
            std::uint8_t bits = 0;
            switch (instruction.opcode) {
                case op_function:
                case op_variable:
                    continue;
                case op_function_parameter:
                case op_function_call:
                    bits = from_varying;
                    break;
                case op_load:
                    // Joins what the variable holds with the bits of the indexes that led there. A
                    // block array read at an index from a stage input gives 1 | 2 = 3, which is no
                    // longer decided by the block alone.
                    if (op.size() > 2 && root.count(op[2])) bits = memory[root[op[2]]] | of(op[2]);
                    break;
                case op_access_chain:
                case op_in_bounds_access_chain:
                    // The entry copied is the variable and not the base pointer, so a chain built
                    // on another chain still leads to the variable.
                    if (op.size() > 2 && root.count(op[2])) root[result] = root[op[2]];
                    for (std::size_t i = 3; i < op.size(); ++i) bits |= of(op[i]);
                    break;
                case op_vector_shuffle:
                case op_composite_insert:
                    // Just the two composite operands are ids. The numbers after them are literal
                    // component positions, and looking up a literal 5 would fetch the bits of
                    // whatever value has id 5.
                    if (op.size() > 3) bits = of(op[2]) | of(op[3]);
                    break;
                case op_composite_extract:
                    if (op.size() > 2) bits = of(op[2]);
                    break;
                case op_ext_inst:
                    // Operand 2 is the instruction set and operand 3 the literal instruction
                    // number, so the arguments begin at 4.
                    for (std::size_t i = 4; i < op.size(); ++i) bits |= of(op[i]);
                    break;
                case op_phi:
                    // A phi lists pairs of a value and the block it comes from; the step of two
                    // takes the values and passes over the block labels.
                    for (std::size_t i = 2; i < op.size(); i += 2) bits |= of(op[i]);
                    break;
                default:
                    if (reads_an_image(instruction.opcode)) {
                        bits = from_varying;
                    } else {
                        for (std::size_t i = 2; i < op.size(); ++i) {
                            if (!labels.count(op[i])) bits |= of(op[i]);
                        }
                    }
                    break;
            }
            set_value(result, bits);
        }
    }
    std::size_t decided = 0;
    for (const BodyInstruction& instruction : body) {
        if (instruction.opcode != op_branch_conditional && instruction.opcode != op_switch) continue;
        // The condition or selector is operand 0 in both instructions. The test is for equality: a
        // block value compared with a constant gives 1 | 0 = 1 and counts, one compared with a
        // stage input gives 3 and does not, and a condition made of constants alone stays 0 and
        // does not either.
        if (!instruction.operands.empty() && of(instruction.operands[0]) == from_block) ++decided;
    }
    return decided;
}

}  // namespace

ModuleInfo reflect_spirv(std::span<const std::uint32_t> words) {
    // The header is five words long, starting with the magic number. The comparison uses the
    // host's byte order, so a module stored in the other order is refused as well.
    if (words.size() < 5 || words[0] != 0x07230203u) {
        throw std::runtime_error("Not a SPIR-V module.");
    }
    ModuleInfo info;
    info.version = words[1];
    std::map<std::uint32_t, Type> types;
    std::map<std::uint32_t, std::uint32_t> constants;
    std::map<std::uint32_t, Variable> variables;
    // Target id, then decoration number, then the decoration's first literal, or 0 when it has
    // none.
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>> decorations;
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>> member_offsets;
    std::map<std::uint32_t, std::uint32_t> array_strides;
    std::map<std::uint32_t, bool> blocks;
    std::vector<std::uint32_t> arithmetic_results;
    std::vector<BodyInstruction> body;
    bool in_function = false;

    for (std::size_t at = 5; at < words.size();) {
        const std::uint32_t opcode = words[at] & 0xFFFFu;
        const std::uint32_t count = words[at] >> 16;
        // The upper half of the first word counts the whole instruction, itself included:
        // 0x0004003B is opcode 59, OpVariable, in 4 words, leaving 3 operands. A count of 0 would
        // keep the loop at the same place forever.
        if (count == 0 || at + count > words.size()) {
            throw std::runtime_error("A SPIR-V instruction runs past the module.");
        }
        const std::span<const std::uint32_t> op = words.subspan(at + 1, count - 1);
        // The flag is raised before the copy and lowered after it, so a body includes both its
        // OpFunction and its OpFunctionEnd. The bodies of several functions end up one after
        // another in the same list.
        if (opcode == op_function) in_function = true;
        if (in_function) body.push_back({opcode, std::vector<std::uint32_t>(op.begin(), op.end())});
        if (opcode == op_function_end) in_function = false;
        switch (opcode) {
            case op_entry_point: {
                ++info.entry_points;
                info.execution_model = op[0];
                // Operand 0 is the execution model and 1 the function's id; the name starts at 2,
                // four characters to a word with the lowest byte first, up to a zero byte. "main"
                // is 0x6E69616D followed by a zero word. The ids of the interface variables come
                // after it, so reading must stop there.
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
                types[op[0]] = Type{opcode, std::vector<std::uint32_t>(op.begin() + 1, op.end())};
                break;
            case op_constant:
                // Keeps the first literal word, which is enough for the array lengths looked up in
                // type_text.
                if (op.size() >= 3) constants[op[1]] = op[2];
                break;
            case op_variable:
                // Variables inside functions arrive here too, since the switch also sees body
                // instructions; the branch count needs them for loads and stores.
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

    info.constant_decided_branches = count_constant_decided_branches(body, variables);

    for (std::uint32_t id : arithmetic_results) {
        // NoContraction has no literal and was filed as 0, so the test is whether the key is
        // there, not what it holds.
        if (!decorations[id].count(decoration_no_contraction)) ++info.contractible_arithmetic;
    }

    // Builds the text from the inside out and is handed itself as an argument, since a lambda
    // cannot name itself. A 32-bit float gives "float", a vector of three of them "float3", and an
    // array of three such vectors "float3[3]".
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
                // An array's length is the id of a constant, while a vector's count above is a
                // plain number; hence the extra lookup here.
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
            // Built-in values such as the position are left out, as is whatever carries no
            // location, because the result is keyed by location.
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
            // Goes through the members in index order. A stride is added just for array members,
            // so array_strides is the shorter list when a block mixes both, and its indexes do not
            // match those of offsets.
            for (const auto& [member, offset] : member_offsets[pointee]) {
                resource.offsets.push_back(offset);
                const std::uint32_t member_type = type.operands.at(member);
                if (array_strides.count(member_type)) resource.array_strides.push_back(array_strides[member_type]);
            }
        } else if (type.opcode == op_type_image) {
            resource.kind = ResourceKind::sampled_image;
            resource.arrayed = type.operands.at(3) != 0;
        } else if (type.opcode == op_type_sampler) {
            // A bound type that fits none of the three branches, such as an array of textures,
            // keeps the kind other.
            resource.kind = ResourceKind::sampler;
        }
        info.resources[decorated.at(decoration_binding)] = resource;
    }
    return info;
}

}  // namespace tovik::gfx::test
