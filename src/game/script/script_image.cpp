/*
 * Turns the bytes of a compiled module into a Script and throws std::runtime_error on malformed
 * input. One ImageReader walks the bytes from front to back while parse_script_image asks for the
 * sections in their fixed order; since no section carries an offset, a field read wrongly shifts
 * all that follows. When everything is read, decode_instructions walks the main code and the
 * variable initializers, and the function entries are checked against the instruction starts it
 * found.
 */
#include "script_image.h"

#include <stdexcept>

namespace tovik {

namespace {

[[noreturn]] void script_image_fail(const char* message) {
    throw std::runtime_error(message);
}

// A cursor over the input. Each read checks what is left before it moves position_, so position_
// never passes the end and remaining() cannot wrap. The reader only views the bytes, which must
// outlive it; strings and word lists are copied out.
class ImageReader {
public:
    explicit ImageReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() - position_; }
    std::size_t position() const { return position_; }

    // Little-endian, built byte by byte, so the byte order of the machine and the alignment of the
    // input do not matter: 07 00 00 00 gives 7.
    std::uint32_t word() {
        if (remaining() < 4) {
            script_image_fail("Truncated script input");
        }
        const std::uint8_t* p = bytes_.data() + position_;
        position_ += 4;
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

    // A count never exceeds the whole words left after it, so nothing is
    // reserved or read for a count the input cannot hold.
    std::uint32_t count() {
        const std::uint32_t n = word();
        // Divides what is left instead of multiplying n, because n * 4 would wrap in 32 bits:
        // 0x40000000 would become 0 and pass. The limit also suits lists of strings and records,
        // as each element takes at least one word.
        if (n > remaining() / 4) {
            script_image_fail("Script count exceeds remaining input");
        }
        return n;
    }

    std::vector<std::uint32_t> word_list() {
        const std::uint32_t n = count();
        std::vector<std::uint32_t> words;
        words.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            words.push_back(word());
        }
        return words;
    }

    // Reads a length that includes the terminator, the text, its zero byte and padding up to a
    // multiple of 4. Length 0 means no string at all, while length 1 gives an empty one.
    std::optional<std::string> string() {
        const std::uint32_t length = word();
        if (length == 0) {
            return std::nullopt;
        }
        if (length > remaining()) {
            script_image_fail("Truncated script input");
        }
        const std::uint8_t* p = bytes_.data() + position_;
        // Relies on both checks above: length is at least 1, and that many bytes are there.
        if (p[length - 1] != 0) {
            script_image_fail("Script string is not terminated");
        }
        // Leaves out the terminator. A zero inside the text is refused too, so the text is exactly
        // length - 1 characters long.
        for (std::uint32_t i = 0; i + 1 < length; ++i) {
            if (p[i] == 0 || p[i] > 127) {
                script_image_fail("Invalid ASCII script string");
            }
        }
        std::string text(reinterpret_cast<const char*>(p), length - 1);
        position_ += length;
        // Length 5 takes 3 bytes of padding. For length 8 the inner part gives 4, which the outer
        // % 4 turns into 0. The padding bytes are skipped unread.
        const std::size_t padding = (4 - (length % 4)) % 4;
        if (padding > remaining()) {
            script_image_fail("Truncated script input");
        }
        position_ += padding;
        return text;
    }

    // For names that must be there: an absent string and an empty one both fail, so parsed names
    // are never empty.
    std::string name() {
        std::optional<std::string> text = string();
        if (!text || text->empty()) {
            script_image_fail("Missing script metadata name");
        }
        return std::move(*text);
    }

    bool flag() { return word() != 0; }

    const std::uint8_t* rest() const { return bytes_.data() + position_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace

// Checks the index on each call, because the parser stores type indexes as they come. Index 7
// gives "primitive:7", 12 takes the name of enums[2] and 103 that of types[3].
std::string Script::type_name(std::uint32_t type_index) const {
    if (type_index < kFirstEnumType) {
        return "primitive:" + std::to_string(type_index);
    }
    if (type_index < kFirstObjectType) {
        if (type_index - kFirstEnumType >= enums.size()) {
            script_image_fail("Enum type index outside script table");
        }
        return "enum:" + enums[type_index - kFirstEnumType].name;
    }
    if (type_index - kFirstObjectType >= types.size()) {
        script_image_fail("Object type index outside script table");
    }
    return "object:" + types[type_index - kFirstObjectType].name;
}

// Walks from the first word, since only the lengths of the earlier instructions tell an opcode
// from an operand. Branch targets are collected and checked after the walk, because the target of
// a forward jump is not marked yet when the jump is met.
InstructionStarts decode_instructions(std::span<const std::uint32_t> words) {
    InstructionStarts starts(words.size());
    std::vector<std::int64_t> targets;
    std::size_t index = 0;
    while (index < words.size()) {
        starts.mark(index);
        const std::uint32_t opcode = words[index] & 0xFFFFu;
        if (opcode == static_cast<std::uint32_t>(ScriptOp::jump) ||
            opcode == static_cast<std::uint32_t>(ScriptOp::jump_if_false)) {
            // The signed cast allows backward branches. The offset counts from the word after the
            // branch: at index 10 an immediate of 0xFFFD is -3 and leads to word 8.
            const auto immediate = static_cast<std::int16_t>(words[index] >> 16);
            targets.push_back(static_cast<std::int64_t>(index) + 1 + immediate);
        }
        const std::size_t length = has_operand(opcode) ? 2 : 1;
        if (length > words.size() - index) {
            script_image_fail("Truncated instruction operand");
        }
        index += length;
    }
    for (const std::int64_t target : targets) {
        // Negative targets are ruled out before the unsigned cast, which would make them huge. A
        // target equal to words.size() fails as well, so no branch leads just past the end.
        if (target < 0 || static_cast<std::uint64_t>(target) >= words.size() ||
            !starts.is_start(static_cast<std::size_t>(target))) {
            script_image_fail("Branch targets a non-instruction word");
        }
    }
    return starts;
}

Script parse_script_image(std::span<const std::uint8_t> bytes) {
    ImageReader in(bytes);
    Script script;
    script.version = in.word();
    if (script.version != 7 && script.version != 8) {
        script_image_fail("Only script versions 7 and 8 are supported");
    }
    script.code = in.word_list();

    const std::uint32_t string_count = in.count();
    script.strings.reserve(string_count);
    for (std::uint32_t i = 0; i < string_count; ++i) {
        // An absent string keeps its place as an empty optional, so the indexes of later strings
        // stay right.
        script.strings.push_back(in.string());
    }

    const std::uint32_t type_count = in.count();
    script.types.reserve(type_count);
    for (std::uint32_t i = 0; i < type_count; ++i) {
        ScriptType type;
        type.name = in.name();
        type.host_struct = in.flag();
        // May be absent, hence string() and not name().
        type.base = in.string();
        const std::uint32_t member_count = in.count();
        type.members.reserve(member_count);
        for (std::uint32_t m = 0; m < member_count; ++m) {
            ScriptMember member;
            member.name = in.name();
            member.type = in.word();
            type.members.push_back(std::move(member));
        }
        script.types.push_back(std::move(type));
    }

    const std::uint32_t enum_count = in.count();
    script.enums.reserve(enum_count);
    for (std::uint32_t i = 0; i < enum_count; ++i) {
        ScriptEnum entry;
        entry.name = in.name();
        entry.external = in.flag();
        // An external enum has no member list in the image, not even a count; reading one would
        // take words of the next entry.
        if (!entry.external) {
            const std::uint32_t member_count = in.count();
            entry.members.reserve(member_count);
            for (std::uint32_t m = 0; m < member_count; ++m) {
                ScriptEnumMember member;
                member.name = in.name();
                member.value = in.word();
                entry.members.push_back(std::move(member));
            }
        }
        script.enums.push_back(std::move(entry));
    }

    const std::uint32_t named_count = in.count();
    script.named_words.reserve(named_count);
    for (std::uint32_t i = 0; i < named_count; ++i) {
        ScriptNamedWord named;
        // The word comes before the name here, the reverse of the other named records.
        named.word = in.word();
        named.name = in.name();
        script.named_words.push_back(std::move(named));
    }

    const std::uint32_t variable_count = in.count();
    script.variables.reserve(variable_count);
    for (std::uint32_t i = 0; i < variable_count; ++i) {
        ScriptVariable variable;
        variable.name = in.name();
        variable.type = in.word();
        variable.external = in.flag();
        variable.address = in.word();
        variable.initializer = in.word_list();
        script.variables.push_back(std::move(variable));
    }

    const std::uint32_t function_count = in.count();
    script.functions.reserve(function_count);
    for (std::uint32_t i = 0; i < function_count; ++i) {
        Function function;
        function.name = in.name();
        // All ten words have to be read to keep the cursor in step, although w[2] and w[3] are not
        // kept.
        std::uint32_t w[10];
        for (std::uint32_t& v : w) {
            v = in.word();
        }
        function.return_type = w[0];
        function.external = w[1] != 0;
        function.entry = w[4];
        for (int d = 0; d < 4; ++d) {
            function.dispatch[d] = static_cast<std::int32_t>(w[5 + d]);
        }
        function.dispatch_flags = w[9];
        function.params = in.word_list();
        // Only bounds the entry. Whether it falls on an instruction start can be told once the
        // code is decoded, below. External functions skip both checks.
        if (!function.external && function.entry >= script.code.size()) {
            script_image_fail("Function entry outside script code");
        }
        script.functions.push_back(std::move(function));
    }

    // Up to 15 bytes may follow the last function if they are all zero; 16 or more fail whatever
    // they hold.
    if (in.remaining() > 15) {
        script_image_fail("Unparsed script trailing data");
    }
    for (std::size_t i = 0; i < in.remaining(); ++i) {
        if (in.rest()[i] != 0) {
            script_image_fail("Nonzero script trailing data");
        }
    }

    const InstructionStarts starts = decode_instructions(script.code);
    for (const Function& function : script.functions) {
        if (!function.external && !starts.is_start(function.entry)) {
            script_image_fail("Function entry points into an instruction operand");
        }
    }
    // Each initializer is an instruction stream of its own, with branch targets counted from its
    // own first word. Only the check is wanted, so the marks are dropped; an empty initializer
    // passes.
    for (const ScriptVariable& variable : script.variables) {
        decode_instructions(variable.initializer);
    }
    return script;
}

}  // namespace tovik
