/*
 * Assembles scripts in memory and writes them out as image bytes for the script tests.
 * ScriptBuilder appends words to one code list shared by its functions, so a function must be
 * declared just before its body is emitted. Branches go in with an immediate of 0, and build()
 * patches them once the labels are known; image() then passes the result to encode_script_image,
 * which writes it through ImageWriter. Indexes, types and operands are taken as given, so tests
 * can build wrong scripts too.
 */
#include "script_image_writer.h"

#include "binary_writer.h"

#include <bit>
#include <stdexcept>

namespace tovik::test {

ImageWriter& ImageWriter::word(std::uint32_t value) {
    append_u32(data_, value);
    return *this;
}

ImageWriter& ImageWriter::string(const std::optional<std::string>& text) {
    if (!text) {
        // Null is the length word 0 alone, while an empty string has length 1 and takes eight
        // bytes, so the two stay distinct.
        return word(0);
    }
    const std::size_t length = text->size() + 1;
    word(static_cast<std::uint32_t>(length));
    data_.insert(data_.end(), text->begin(), text->end());
    data_.push_back(0);
    // Padding follows from the length, not from the size of the buffer. For "hello" the length is
    // 6, so two zeros follow; for length 4 the outer remainder turns 4 into 0.
    data_.resize(data_.size() + (4 - length % 4) % 4, 0);
    return *this;
}

ImageWriter& ImageWriter::bytes(const std::vector<std::uint8_t>& raw) {
    data_.insert(data_.end(), raw.begin(), raw.end());
    return *this;
}

ImageWriter& ImageWriter::words(const std::vector<std::uint32_t>& list) {
    word(static_cast<std::uint32_t>(list.size()));
    for (const std::uint32_t w : list) {
        word(w);
    }
    return *this;
}

// The order of the writes is the format: fields carry no tags, so a field moved, added or dropped
// here shifts what follows it for the parser.
std::vector<std::uint8_t> encode_script_image(const Script& script) {
    ImageWriter out;
    out.word(script.version).words(script.code);
    out.word(static_cast<std::uint32_t>(script.strings.size()));
    for (const auto& text : script.strings) {
        out.string(text);
    }
    out.word(static_cast<std::uint32_t>(script.types.size()));
    for (const ScriptType& type : script.types) {
        out.string(type.name).word(type.host_struct ? 1 : 0).string(type.base);
        out.word(static_cast<std::uint32_t>(type.members.size()));
        for (const ScriptMember& member : type.members) {
            out.string(member.name).word(member.type);
        }
    }
    out.word(static_cast<std::uint32_t>(script.enums.size()));
    for (const ScriptEnum& e : script.enums) {
        out.string(e.name).word(e.external ? 1 : 0);
        // No count is written for an external enum, so members it holds are lost in the image.
        if (!e.external) {
            out.word(static_cast<std::uint32_t>(e.members.size()));
            for (const ScriptEnumMember& member : e.members) {
                out.string(member.name).word(member.value);
            }
        }
    }
    out.word(static_cast<std::uint32_t>(script.named_words.size()));
    for (const ScriptNamedWord& named : script.named_words) {
        out.word(named.word).string(named.name);
    }
    out.word(static_cast<std::uint32_t>(script.variables.size()));
    for (const ScriptVariable& v : script.variables) {
        out.string(v.name)
            .word(v.type)
            .word(v.external ? 1 : 0)
            .word(v.address)
            .words(v.initializer);
    }
    out.word(static_cast<std::uint32_t>(script.functions.size()));
    for (const Function& f : script.functions) {
        out.string(f.name)
            .word(f.return_type)
            .word(f.external ? 1 : 0)
            .word(0)
            .word(0)
            .word(f.entry);
        // The selectors have no count in front of them. The cast keeps the bits, so -1 becomes
        // 0xFFFFFFFF.
        for (const std::int32_t d : f.dispatch) {
            out.word(static_cast<std::uint32_t>(d));
        }
        out.word(f.dispatch_flags).words(f.params);
    }
    return out.data();
}

ScriptBuilder::ScriptBuilder() {
    script_.version = 8;
}

std::uint32_t ScriptBuilder::function(const std::string& name, std::vector<std::uint32_t> params,
                                      std::uint32_t return_type) {
    return add_function(name, std::move(params), return_type, false);
}

std::uint32_t ScriptBuilder::native(const std::string& name, std::vector<std::uint32_t> params,
                                    std::uint32_t return_type) {
    return add_function(name, std::move(params), return_type, true);
}

// Natives and script functions share one table, so the index returned counts both and is what
// call() takes.
std::uint32_t ScriptBuilder::add_function(const std::string& name,
                                          std::vector<std::uint32_t> params,
                                          std::uint32_t return_type, bool external) {
    Function f;
    f.name = name;
    f.params = std::move(params);
    f.return_type = return_type;
    f.external = external;
    // The code size at this moment is the position of the function's first word, which holds only
    // if its body is emitted next.
    f.entry = external ? 0 : static_cast<std::uint32_t>(script_.code.size());
    script_.functions.push_back(std::move(f));
    return static_cast<std::uint32_t>(script_.functions.size() - 1);
}

std::uint32_t ScriptBuilder::string(const std::optional<std::string>& text) {
    script_.strings.push_back(text);
    return static_cast<std::uint32_t>(script_.strings.size() - 1);
}

// Returns the position in the table, which is what global() and the handler selectors take; it
// need not equal `address`.
std::uint32_t ScriptBuilder::variable(const std::string& name, std::uint32_t type,
                                      std::uint32_t address, std::vector<std::uint32_t> initializer,
                                      bool external) {
    script_.variables.push_back(
        ScriptVariable{name, type, external, address, std::move(initializer)});
    return static_cast<std::uint32_t>(script_.variables.size() - 1);
}

std::uint32_t ScriptBuilder::type(ScriptType t) {
    script_.types.push_back(std::move(t));
    return static_cast<std::uint32_t>(kFirstObjectType + script_.types.size() - 1);
}

std::uint32_t ScriptBuilder::enumeration(ScriptEnum e) {
    script_.enums.push_back(std::move(e));
    return static_cast<std::uint32_t>(kFirstEnumType + script_.enums.size() - 1);
}

ScriptBuilder& ScriptBuilder::op(ScriptOp o, std::int32_t immediate) {
    script_.code.push_back(instruction_word(o, immediate));
    return *this;
}

// The operand is a separate word after the instruction. Leaving out one that the opcode needs
// makes the decoder take the next instruction as the operand.
ScriptBuilder& ScriptBuilder::op(ScriptOp o, std::int32_t immediate, std::uint32_t operand) {
    script_.code.push_back(instruction_word(o, immediate));
    script_.code.push_back(operand);
    return *this;
}

ScriptBuilder& ScriptBuilder::raw(std::uint32_t word) {
    script_.code.push_back(word);
    return *this;
}

ScriptBuilder& ScriptBuilder::push_int(std::int32_t value) {
    return op(ScriptOp::push_int, 0, static_cast<std::uint32_t>(value));
}

ScriptBuilder& ScriptBuilder::push_float(float value) {
    return op(ScriptOp::push_float, 0, float_bits(value));
}

ScriptBuilder& ScriptBuilder::label(const std::string& name) {
    // Names are shared by the whole builder, not kept per function; using one again moves the
    // label for every branch to it.
    labels_[name] = script_.code.size();
    return *this;
}

ScriptBuilder& ScriptBuilder::branch(ScriptOp o, const std::string& target) {
    // Recorded before op() appends, so the position is that of the branch word itself.
    fixups_.emplace_back(script_.code.size(), target);
    return op(o, 0);
}

ScriptBuilder& ScriptBuilder::jump(const std::string& target) {
    return branch(ScriptOp::jump, target);
}

ScriptBuilder& ScriptBuilder::jump_if_false(const std::string& target) {
    return branch(ScriptOp::jump_if_false, target);
}

Script ScriptBuilder::build() {
    for (const auto& [at, name] : fixups_) {
        const auto found = labels_.find(name);
        if (found == labels_.end()) {
            throw std::logic_error("unknown label " + name);
        }
        // Counted from the word after the branch. In counting_loop_image the jump_if_false at 18
        // reaches "done" at 45 with 26, and the jump at 44 reaches "top" at 13 with -32.
        const auto offset =
            static_cast<std::int32_t>(found->second) - static_cast<std::int32_t>(at) - 1;
        // The opcode in the low half stays and the immediate is replaced, so a second build()
        // gives the same result. The distance must fit in 16 bits.
        script_.code[at] =
            (script_.code[at] & 0xFFFFu) | (static_cast<std::uint32_t>(offset) << 16);
    }
    return script_;
}

std::uint32_t float_bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

std::vector<std::uint8_t> counting_loop_image() {
    ScriptBuilder s;
    s.function("loop", {kTypeInt}, kTypeInt);
    s.enter(3);  // sum, i, f
    s.local(0).push_int(0).op(ScriptOp::store);
    s.local(1).push_int(0).op(ScriptOp::store);
    s.local(2).push_float(0.0f).op(ScriptOp::store_float);
    s.label("top");
    s.local(1).op(ScriptOp::load).arg(1).op(ScriptOp::load).op(ScriptOp::lt).jump_if_false("done");
    // i is raised before it is added to sum, so loop(3) goes helper(0 + 1) = 2, helper(2 + 2) = 5,
    // helper(5 + 3) = 9 and returns 9.
    s.local(1).local(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add).op(ScriptOp::store);
    s.local(0).local(0).op(ScriptOp::load).local(1).op(ScriptOp::load).op(ScriptOp::add);
    // helper is called by index 1 before it is declared, so it must stay the second function.
    s.call(1).op(ScriptOp::store);
    s.local(2).local(2).op(ScriptOp::load_float).push_float(0.5f).op(ScriptOp::fmul);
    s.push_float(1.0f).op(ScriptOp::fadd).op(ScriptOp::store_float);
    s.jump("top");
    s.label("done");
    // ret takes locals plus parameters: three and one here, none and one in helper.
    s.local(0).op(ScriptOp::load).ret(4);
    s.function("helper", {kTypeInt}, kTypeInt);
    s.enter(0).arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add).ret(1);
    return s.image();
}

}  // namespace tovik::test
