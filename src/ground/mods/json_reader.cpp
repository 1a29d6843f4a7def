#include "json_reader.h"

#include <array>
#include <charconv>
#include <iterator>
#include <cmath>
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
    if (kind == JsonKind::null) kind = JsonKind::object;
    for (auto& [name, value] : members) {
        if (name == key) return value;
    }
    members.emplace_back(std::string(key), JsonValue());
    return members.back().second;
}

JsonValue& JsonValue::push_back(JsonValue value) {
    items.push_back(std::move(value));
    return items.back();
}

namespace {

bool is_json_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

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

double parse_json_number(JsonParser& p) {
    const std::size_t start = p.position;
    if (p.position < p.length && (p.text[p.position] == '+' || p.text[p.position] == '-'))
        ++p.position;
    while (p.position < p.length && is_number_byte(p.text[p.position])) ++p.position;
    const std::size_t end = p.position;
    double value = 0.0;
    const char* first = p.text + start;
    const char* last = p.text + end;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (end == start || result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
        gltf_error("JSON bad value at byte " + std::to_string(start));
    return value;
}

// Each depth gathers its container's entries in a list of this thread's own
// and moves them into a list of the exact size at the end, so a container is
// allocated once instead of growing; a nested container uses the next depth's
// list. Lists that grew large are given back.
struct JsonScratch {
    std::array<std::vector<JsonValue>, kJsonDepthLimit + 1> items;
    std::array<std::vector<std::pair<std::string, JsonValue>>, kJsonDepthLimit + 1> members;
};

JsonScratch& json_scratch() {
    thread_local JsonScratch scratch;
    return scratch;
}

template <typename List>
void release_scratch(List& list) {
    list.clear();
    if (list.capacity() > 4096) List().swap(list);
}

// Restores the depth however the value ends, so a caught error leaves the
// parser as it was at this value's start.
struct DepthGuard {
    JsonParser& parser;
    ~DepthGuard() { --parser.depth; }
};

}  // namespace

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void skip_json_whitespace(JsonParser& parser) {
    while (parser.position < parser.length && is_json_space(parser.text[parser.position]))
        ++parser.position;
}

char peek_json(JsonParser& parser) {
    skip_json_whitespace(parser);
    if (parser.position >= parser.length) gltf_error("JSON ends early");
    return parser.text[parser.position];
}

void expect_json(JsonParser& parser, char byte) {
    skip_json_whitespace(parser);
    if (parser.position >= parser.length) gltf_error("JSON ends early");
    if (parser.text[parser.position] != byte)
        gltf_error(std::string("JSON expected '") + byte + "' at byte " +
                   std::to_string(parser.position));
    ++parser.position;
}

bool match_json_literal(JsonParser& parser, std::string_view literal) {
    if (!remaining(parser, literal.size())) return false;
    if (std::string_view(parser.text + parser.position, literal.size()) != literal) return false;
    parser.position += literal.size();
    return true;
}

std::string parse_json_string(JsonParser& parser) {
    expect_json(parser, '"');
    std::string out;
    for (;;) {
        if (parser.position >= parser.length) gltf_error("JSON string ends early");
        // Plain bytes go over in one run.
        std::size_t end = parser.position;
        while (end < parser.length && parser.text[end] != '"' && parser.text[end] != '\\' &&
               static_cast<unsigned char>(parser.text[end]) >= 0x20)
            ++end;
        out.append(parser.text + parser.position, end - parser.position);
        parser.position = end;
        if (parser.position >= parser.length) gltf_error("JSON string ends early");
        const char b = parser.text[parser.position++];
        if (b == '"') return out;
        if (static_cast<unsigned char>(b) < 0x20) gltf_error("JSON control character in a string");
        if (b != '\\') {
            out.push_back(b);
            continue;
        }
        if (parser.position >= parser.length) gltf_error("JSON string ends early");
        const char e = parser.text[parser.position++];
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
            std::uint32_t cp = read_u_code(parser);
            if (cp >= 0xD800 && cp <= 0xDBFF && remaining(parser, 2) &&
                parser.text[parser.position] == '\\' && parser.text[parser.position + 1] == 'u') {
                parser.position += 2;
                const std::uint32_t low = read_u_code(parser);
                if (low < 0xDC00 || low > 0xDFFF) gltf_error("JSON bad surrogate pair");
                cp = (cp - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
            }
            append_utf8(out, cp);
            break;
        }
        default: gltf_error("JSON bad escape");
        }
    }
}

JsonValue parse_json_value(JsonParser& parser) {
    ++parser.depth;
    DepthGuard guard{parser};
    if (parser.depth > kJsonDepthLimit) gltf_error("JSON nested too deeply");
    JsonValue value;
    const char c = peek_json(parser);
    if (c == '{') {
        ++parser.position;
        value.kind = JsonKind::object;
        if (peek_json(parser) == '}') {
            ++parser.position;
            return value;
        }
        auto& members = json_scratch().members[parser.depth];
        members.clear();
        for (;;) {
            std::string key = parse_json_string(parser);
            expect_json(parser, ':');
            members.emplace_back(std::move(key), parse_json_value(parser));
            if (peek_json(parser) != ',') break;
            ++parser.position;
        }
        expect_json(parser, '}');
        value.members.reserve(members.size());
        std::move(members.begin(), members.end(), std::back_inserter(value.members));
        release_scratch(members);
    } else if (c == '[') {
        ++parser.position;
        value.kind = JsonKind::array;
        if (peek_json(parser) == ']') {
            ++parser.position;
            return value;
        }
        auto& items = json_scratch().items[parser.depth];
        items.clear();
        for (;;) {
            items.push_back(parse_json_value(parser));
            if (peek_json(parser) != ',') break;
            ++parser.position;
        }
        expect_json(parser, ']');
        value.items.reserve(items.size());
        std::move(items.begin(), items.end(), std::back_inserter(value.items));
        release_scratch(items);
    } else if (c == '"') {
        value.kind = JsonKind::string;
        value.text = parse_json_string(parser);
    } else if (c == 't' && match_json_literal(parser, "true")) {
        value.kind = JsonKind::boolean;
        value.boolean = true;
    } else if (c == 'f' && match_json_literal(parser, "false")) {
        value.kind = JsonKind::boolean;
    } else if (c == 'n' && match_json_literal(parser, "null")) {
        value.kind = JsonKind::null;
    } else {
        value.kind = JsonKind::number;
        value.number = parse_json_number(parser);
    }
    return value;
}

const JsonValue* json_member(const JsonValue& value, std::string_view key) {
    if (value.kind != JsonKind::object) return nullptr;
    for (const auto& [name, member] : value.members)
        if (name == key) return &member;
    return nullptr;
}

std::uint64_t json_index(const JsonValue& value, std::string_view key, std::string_view context) {
    const JsonValue* member = json_member(value, key);
    if (member == nullptr || member->kind != JsonKind::number || !(member->number >= 0.0) ||
        member->number != std::floor(member->number) || member->number > 4000000000.0)
        gltf_error(std::string(context) + " needs a non-negative integer " + std::string(key));
    return static_cast<std::uint64_t>(member->number);
}

const JsonValue& json_array(const JsonValue& value, std::string_view key) {
    static const JsonValue empty = [] {
        JsonValue v;
        v.kind = JsonKind::array;
        return v;
    }();
    const JsonValue* member = json_member(value, key);
    return member != nullptr && member->kind == JsonKind::array ? *member : empty;
}

}  // namespace tovik::mods
