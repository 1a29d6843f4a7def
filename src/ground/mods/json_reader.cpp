/*
 * Parses JSON text into a tree of nodes whose entries and strings live in a pool owned by the
 * document, and offers the lookups the glTF code uses on it. parse_json_value runs a
 * JsonDocumentBuilder over the caller's JsonParser, whose position and depth advance as the value
 * is read. One value is consumed and the position is left right behind it, so a caller that
 * expects nothing more has to check for that. Strings are copied into the pool, so the source text
 * may go once parsing is done, but nodes are usable only while their pool lives. JsonValue is a
 * separate, editable tree that the parser does not produce.
 */
#include "json_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tovik::mods {

void gltf_error(const std::string& message) { throw std::runtime_error("glTF: " + message); }

JsonValue::JsonValue(bool value) : kind(JsonKind::boolean), boolean(value) {}
JsonValue::JsonValue(std::int32_t value) : kind(JsonKind::number), number(value) {}
JsonValue::JsonValue(std::uint64_t value)
    : kind(JsonKind::number), number(static_cast<double>(value)) {}
JsonValue::JsonValue(double value) : kind(JsonKind::number), number(value) {}
JsonValue::JsonValue(const char* value) : kind(JsonKind::string), text(value) {}
JsonValue::JsonValue(std::string&& value) : kind(JsonKind::string), text(std::move(value)) {}

JsonValue JsonValue::array() {
    JsonValue value;
    value.kind = JsonKind::array;
    return value;
}

JsonValue JsonValue::object() {
    JsonValue value;
    value.kind = JsonKind::object;
    return value;
}

JsonValue& JsonValue::member(std::string_view key) {
    // A null value turns into an object on first use, so nested objects can be filled in without
    // calling object() for each level. An existing key returns its present value rather than a
    // second entry.
    if (kind == JsonKind::null) kind = JsonKind::object;
    for (auto& [name, value] : members) {
        if (name == key) return value;
    }
    members.emplace_back(std::string(key), JsonValue());
    return members.back().second;
}

// Unlike member, this leaves kind as it is, so start from array().
JsonValue& JsonValue::push_back(JsonValue value) {
    items.push_back(std::move(value));
    return items.back();
}

namespace {

bool is_json_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Compares by subtraction, which cannot overflow the way position + n could. It relies on position
// never exceeding length.
bool remaining(const JsonParser& p, std::size_t n) { return p.length - p.position >= n; }

std::uint32_t read_u_code(JsonParser& p) {
    if (!remaining(p, 4)) gltf_error("JSON \\u escape ends early");
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hex_digit_value(p.text[p.position++]);
        if (d < 0) gltf_error("JSON bad \\u escape");
        code = code * 16 + static_cast<std::uint32_t>(d);
    }
    return code;
}

// The top bits go into a lead byte and the rest into groups of six: 0xE9 becomes C3 A9, and
// 0x1F600 becomes F0 9F 98 80.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// Plain decimals, "-12" or "0.75", with at most 15 significant digits and
// 22 after the point: their digits and the power of ten are exact doubles, so
// one division rounds once, exactly as the general conversion rounds. Anything
// else, exponents and long digit runs included, goes to the general one.
bool plain_decimal(const char* first, const char* last, double& value) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = first < last && *first == '-';
    const char* c = first + (negative ? 1 : 0);
    std::uint64_t digits = 0;
    int count = 0;
    int after_point = 0;
    const char* whole = c;
    // A long run of digits can wrap the unsigned sum, which does no harm: count then exceeds 15
    // and the value is thrown away.
    for (; c < last && *c >= '0' && *c <= '9'; ++c, ++count) digits = digits * 10 + static_cast<unsigned>(*c - '0');
    if (c == whole) return false;
    if (c < last && *c == '.') {
        const char* fraction = ++c;
        for (; c < last && *c >= '0' && *c <= '9'; ++c, ++count, ++after_point)
            digits = digits * 10 + static_cast<unsigned>(*c - '0');
        if (c == fraction) return false;
    }
    if (c != last || count > 15 || after_point > 22) return false;
    const double magnitude = static_cast<double>(digits) / kPowers[after_point];
    // Negating after the division keeps the sign of "-0", which an integer would lose.
    value = negative ? -magnitude : magnitude;
    return true;
}

// Also the last resort of value(): a byte that starts nothing known, or a misspelt literal such as
// "tru", gives an empty run here and is reported with its position.
double parse_json_number(JsonParser& p) {
    const std::size_t start = p.position;
    if (p.position < p.length && (p.text[p.position] == '+' || p.text[p.position] == '-'))
        ++p.position;
    while (p.position < p.length && is_number_byte(p.text[p.position])) ++p.position;
    const std::size_t end = p.position;
    double value = 0.0;
    const char* first = p.text + start;
    const char* last = p.text + end;
    if (plain_decimal(first, last, value)) return value;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // The whole run has to be used, so "1-2" and "1.2.3" fail. "+5" is gathered as a run but
    // refused, since from_chars takes no leading plus. "1e999" is out of range and fails as well.
    if (end == start || result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
        gltf_error("JSON bad value at byte " + std::to_string(start));
    return value;
}

inline void skip_space(JsonParser& p) {
    while (p.position < p.length && is_json_space(p.text[p.position])) ++p.position;
}

[[noreturn]] void ends_early() { gltf_error("JSON ends early"); }

// The next byte that is not whitespace, not consumed.
inline char peek(JsonParser& p) {
    skip_space(p);
    if (p.position >= p.length) ends_early();
    return p.text[p.position];
}

[[noreturn]] void expected(const JsonParser& p, char byte) {
    gltf_error(std::string("JSON expected '") + byte + "' at byte " + std::to_string(p.position));
}

// The position moves only on a match, so the error names the byte that was found instead.
inline void expect(JsonParser& p, char byte) {
    if (peek(p) != byte) expected(p, byte);
    ++p.position;
}

// Restores the depth however the value ends, so a caught error leaves the
// parser as it was at this value's start.
struct DepthGuard {
    JsonParser& parser;
    ~DepthGuard() { --parser.depth; }
};

}  // namespace

// Upper and lower case count alike; -1 marks any other byte, and callers test for a negative
// result.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void skip_json_whitespace(JsonParser& parser) { skip_space(parser); }

// On a mismatch the position is untouched, so the caller can go on to try something else at the
// same byte.
bool match_json_literal(JsonParser& parser, std::string_view literal) {
    if (!remaining(parser, literal.size())) return false;
    if (std::string_view(parser.text + parser.position, literal.size()) != literal) return false;
    parser.position += literal.size();
    return true;
}

void* JsonPool::take(std::size_t bytes, std::size_t align) {
    // Blocks start aligned for anything; a take keeps the next one aligned.
    const std::size_t skip = static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(next_)) & (align - 1);
    if (skip + bytes <= left_) {
        next_ += skip;
        left_ -= skip;
    } else {
        // Blocks double up to a megabyte, so a small document stays small and
        // a big one takes a block per megabyte; an entry list larger than that
        // has a block of its own.
        constexpr std::size_t unit = sizeof(std::max_align_t);
        // Rounded up to whole units because the block is allocated as an array of them. The unused
        // tail of the previous block is given up.
        const std::size_t size = std::max((bytes + unit - 1) / unit * unit, block_bytes_);
        // Growing the list moves only the owning pointers, not the blocks, so addresses handed out
        // earlier stay valid.
        blocks_.push_back(std::make_unique_for_overwrite<std::max_align_t[]>(size / unit));
        next_ = reinterpret_cast<std::byte*>(blocks_.back().get());
        left_ = size;
        block_bytes_ = std::min<std::size_t>(block_bytes_ * 2, std::size_t{1} << 20);
    }
    void* at = next_;
    next_ += bytes;
    left_ -= bytes;
    return at;
}

// Builds one document: each container's entries gather on a stack shared by
// every depth and move into the pool, side by side, once the container
// closes; texts go into the pool as they are read.
class JsonDocumentBuilder {
public:
    JsonDocumentBuilder(JsonParser& parser, JsonPool& pool) : p_(parser), pool_(pool) {}

    // Reads one value of any kind, calling itself for nested ones. The first byte decides the
    // kind, and what matches no other branch is read as a number.
    JsonNode value() {
        ++p_.depth;
        // Set up right after the increment and before the limit test, so the throw on that test
        // also takes the depth back.
        DepthGuard guard{p_};
        if (p_.depth > kJsonDepthLimit) gltf_error("JSON nested too deeply");
        JsonNode node;
        const char c = peek(p_);
        if (c == '{') {
            ++p_.position;
            node.kind_ = JsonKind::object;
            node.members_ = nullptr;
            if (peek(p_) == '}') {
                ++p_.position;
                return node;
            }
            // Marks where this object's entries begin on the shared stack. For arrays, [1,[2,3],4]
            // works like this: the inner array starts at 1, pushes 2 and 3, moves them to the pool
            // and cuts the stack back to one entry; then the inner node and 4 are pushed, and the
            // outer array moves three entries.
            const std::size_t first = members_.size();
            for (;;) {
                expect(p_, '"');
                const std::string_view key = string_body();
                expect(p_, ':');
                // The nested value must be complete before its entry is pushed. By then its own
                // entries have left the stack, so this object's entries lie side by side.
                const JsonNode member = value();
                // Duplicate keys are all kept, in the order of the text; json_member finds the
                // first.
                members_.push_back(JsonMember{key, member});
                if (peek(p_) != ',') break;
                ++p_.position;
            }
            expect(p_, '}');
            node.size_ = entry_count(members_.size() - first);
            node.members_ = move_to_pool(members_, first);
        } else if (c == '[') {
            ++p_.position;
            node.kind_ = JsonKind::array;
            node.items_ = nullptr;
            if (peek(p_) == ']') {
                ++p_.position;
                return node;
            }
            const std::size_t first = items_.size();
            for (;;) {
                items_.push_back(value());
                if (peek(p_) != ',') break;
                ++p_.position;
            }
            expect(p_, ']');
            node.size_ = entry_count(items_.size() - first);
            node.items_ = move_to_pool(items_, first);
        } else if (c == '"') {
            ++p_.position;
            const std::string_view text = string_body();
            node.kind_ = JsonKind::string;
            node.text_ = text.data();
            node.size_ = static_cast<std::uint32_t>(text.size());
        } else if (c == 't' && match_json_literal(p_, "true")) {
            node.kind_ = JsonKind::boolean;
            // A boolean's value is held in size_, which the false branch leaves as it was.
            node.size_ = 1;
        } else if (c == 'f' && match_json_literal(p_, "false")) {
            node.kind_ = JsonKind::boolean;
        } else if (c == 'n' && match_json_literal(p_, "null")) {
            node.kind_ = JsonKind::null;
        } else {
            node.kind_ = JsonKind::number;
            node.number_ = parse_json_number(p_);
        }
        return node;
    }

private:
    static std::uint32_t entry_count(std::size_t count) {
        // Nodes store counts in 32 bits, so a larger count is refused rather than cut short.
        if (count > UINT32_MAX) gltf_error("JSON container has too many entries");
        return static_cast<std::uint32_t>(count);
    }

    template <typename Entry>
    const Entry* move_to_pool(std::vector<Entry>& stack, std::size_t first) {
        const std::size_t count = stack.size() - first;
        Entry* out = static_cast<Entry*>(pool_.take(count * sizeof(Entry), alignof(Entry)));
        std::uninitialized_copy(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end(), out);
        // Drops just the entries copied and keeps the stack's capacity for the next container.
        // Entries of enclosing containers, below first, are untouched.
        stack.resize(first);
        return out;
    }

    std::string_view in_pool(const char* bytes, std::size_t size) {
        if (size > UINT32_MAX) gltf_error("JSON string too long");
        // An empty string takes no pool space, and its view has no data pointer.
        if (size == 0) return {};
        char* out = static_cast<char*>(pool_.take(size, 1));
        std::memcpy(out, bytes, size);
        return {out, size};
    }

    // The rest of a string after its opening quote, decoded, in the pool.
    std::string_view string_body() {
        // Most strings have no escape: their bytes go over in one copy.
        std::size_t end = p_.position;
        // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 text, would
        // otherwise be negative and pass for control characters.
        while (end < p_.length && p_.text[end] != '"' && p_.text[end] != '\\' &&
               static_cast<unsigned char>(p_.text[end]) >= 0x20)
            ++end;
        if (end < p_.length && p_.text[end] == '"') {
            const std::string_view text = in_pool(p_.text + p_.position, end - p_.position);
            p_.position = end + 1;
            return text;
        }
        // The quick scan has not moved the position, so decoding starts again from the string's
        // first byte. The buffer is shared between strings and must be cleared before use.
        std::string& out = escaped_;
        out.clear();
        for (;;) {
            if (p_.position >= p_.length) gltf_error("JSON string ends early");
            end = p_.position;
            while (end < p_.length && p_.text[end] != '"' && p_.text[end] != '\\' &&
                   static_cast<unsigned char>(p_.text[end]) >= 0x20)
                ++end;
            // Plain bytes between escapes are copied as a run. The byte after the run is a closing
            // quote, a control character or a backslash.
            out.append(p_.text + p_.position, end - p_.position);
            p_.position = end;
            if (p_.position >= p_.length) gltf_error("JSON string ends early");
            const char b = p_.text[p_.position++];
            if (b == '"') return in_pool(out.data(), out.size());
            if (static_cast<unsigned char>(b) < 0x20) gltf_error("JSON control character in a string");
            if (p_.position >= p_.length) gltf_error("JSON string ends early");
            const char e = p_.text[p_.position++];
            switch (e) {
            case '"':
            case '/':
            case '\\': out.push_back(e); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                std::uint32_t cp = read_u_code(p_);
                if (cp >= 0xD800 && cp <= 0xDBFF && remaining(p_, 2) && p_.text[p_.position] == '\\' &&
                    p_.text[p_.position + 1] == 'u') {
                    p_.position += 2;
                    const std::uint32_t low = read_u_code(p_);
                    if (low < 0xDC00 || low > 0xDFFF) gltf_error("JSON bad surrogate pair");
                    // Each half of a pair carries ten bits: D83D and DE00 give 0x3D * 0x400 +
                    // 0x200 + 0x10000 = 0x1F600.
                    cp = (cp - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
                }
                append_utf8(out, cp);
                break;
            }
            default: gltf_error("JSON bad escape");
            }
        }
    }

    JsonParser& p_;
    JsonPool& pool_;
    std::vector<JsonNode> items_;
    std::vector<JsonMember> members_;
    std::string escaped_;
};

// The builder and its stacks last for this one call; what the root refers to is in document.pool.
JsonDocument parse_json_value(JsonParser& parser) {
    JsonDocument document;
    JsonDocumentBuilder builder(parser, document.pool);
    document.root = builder.value();
    return document;
}

const JsonNode* json_member(const JsonNode& value, std::string_view key) {
    // A linear search in text order. A null result means the key is absent, whereas a member whose
    // value is null is found and returned.
    for (const JsonMember& member : value.members())
        if (member.key == key) return &member.value;
    return nullptr;
}

std::uint64_t json_index(const JsonNode& value, std::string_view key, std::string_view context) {
    const JsonNode* member = json_member(value, key);
    // Written as !(x >= 0) so that a NaN would be refused too. 3 and 3.0 pass, 2.5 and -1 do not.
    // The cap keeps the conversion in range and lets callers add two results in 64 bits without
    // overflow.
    if (member == nullptr || member->kind() != JsonKind::number || !(member->number() >= 0.0) ||
        member->number() != std::floor(member->number()) || member->number() > 4000000000.0)
        gltf_error(std::string(context) + " needs a non-negative integer " + std::string(key));
    return static_cast<std::uint64_t>(member->number());
}

// A missing member and one of another kind both come back as an empty array, so callers can loop
// or compare sizes without a null test. Where absence matters, use json_member.
const JsonNode& json_array(const JsonNode& value, std::string_view key) {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid. The local text may go, as the empty array refers to none of it.
    static const JsonDocument empty = [] {
        const std::string text = "[]";
        JsonParser parser{text.data(), text.size(), 0, 0};
        return parse_json_value(parser);
    }();
    const JsonNode* member = json_member(value, key);
    return member != nullptr && member->kind() == JsonKind::array ? *member : empty.root;
}

}  // namespace tovik::mods
