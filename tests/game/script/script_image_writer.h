#pragma once
// Fixture writers of the script tests: the byte layout of a compiled script
// image, and a small assembler that builds a module function by function.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "script_image.h"

namespace tovik::test {

// Little-endian words and length-prefixed strings, for hand-made (and
// deliberately broken) images.
class ImageWriter {
public:
    ImageWriter& word(std::uint32_t value);
    // Length word (text + terminator), bytes, terminator, zero padding.
    ImageWriter& string(const std::optional<std::string>& text);
    ImageWriter& bytes(const std::vector<std::uint8_t>& raw);
    ImageWriter& words(const std::vector<std::uint32_t>& list);  // count, then the words
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

// The image of a whole script (w2 and w3 of each function written as 0).
std::vector<std::uint8_t> encode_script_image(const Script& script);

// Builds a module: functions begin where the code stands when they are
// declared; branches name labels that are resolved by build().
class ScriptBuilder {
public:
    ScriptBuilder();

    std::uint32_t function(const std::string& name, std::vector<std::uint32_t> params = {},
                           std::uint32_t return_type = kTypeNone);
    std::uint32_t native(const std::string& name, std::vector<std::uint32_t> params = {},
                         std::uint32_t return_type = kTypeNone);
    std::uint32_t string(const std::optional<std::string>& text);
    std::uint32_t variable(const std::string& name, std::uint32_t type, std::uint32_t address,
                           std::vector<std::uint32_t> initializer = {}, bool external = false);
    std::uint32_t type(ScriptType type);      // returns its type index (100 and up)
    std::uint32_t enumeration(ScriptEnum e);  // returns its type index (10 and up)

    ScriptBuilder& op(ScriptOp op, std::int32_t immediate = 0);
    ScriptBuilder& op(ScriptOp op, std::int32_t immediate, std::uint32_t operand);
    ScriptBuilder& raw(std::uint32_t word);
    ScriptBuilder& push_int(std::int32_t value);
    ScriptBuilder& push_float(float value);
    ScriptBuilder& enter(std::int32_t locals) { return op(ScriptOp::enter, locals); }
    ScriptBuilder& ret(std::int32_t cleanup) { return op(ScriptOp::ret, cleanup); }
    ScriptBuilder& call(std::uint32_t function_index) {
        return op(ScriptOp::call, static_cast<std::int32_t>(function_index));
    }
    ScriptBuilder& local(std::int32_t n) { return op(ScriptOp::frame_address, -n); }
    ScriptBuilder& arg(std::int32_t n) { return op(ScriptOp::frame_address, n); }
    ScriptBuilder& global(std::uint32_t variable_position) {
        return op(ScriptOp::global_address, static_cast<std::int32_t>(variable_position));
    }
    ScriptBuilder& label(const std::string& name);
    ScriptBuilder& jump(const std::string& label);
    ScriptBuilder& jump_if_false(const std::string& label);

    std::size_t here() const { return script_.code.size(); }
    Script& script() { return script_; }
    Script build();
    std::vector<std::uint8_t> image() { return encode_script_image(build()); }

private:
    ScriptBuilder& branch(ScriptOp op, const std::string& label);
    std::uint32_t add_function(const std::string& name, std::vector<std::uint32_t> params,
                               std::uint32_t return_type, bool external);
    Script script_;
    std::map<std::string, std::size_t> labels_;
    std::vector<std::pair<std::size_t, std::string>> fixups_;
};

std::uint32_t float_bits(float value);

// The loop the VM benchmark runs beside Lua (bench/game/script/script_loop.h):
// loop(n) counts to n, calling helper(sum + i) and stepping a float each time.
std::vector<std::uint8_t> counting_loop_image();

}  // namespace tovik::test
