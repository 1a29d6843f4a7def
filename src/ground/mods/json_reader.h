#pragma once
// The JSON reader of glTF model files: a strict recursive-descent parser into
// a value tree, with a nesting limit of 64 and byte offsets in its messages,
// and the member lookups the glTF readers share. Every failure is a
// std::runtime_error whose text begins "glTF: ".
//
// Beyond strict JSON it accepts what the number conversion accepts (leading
// zeros, ".5", "1.") and leaves a stray byte after a literal ("truex") to the
// next reader. Strings are not checked as UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::mods {

enum class JsonKind : std::int32_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

// Every field is present in every value; only those of its kind are filled,
// so a lookup reading the wrong kind sees the empty default.
struct JsonValue {
    JsonKind kind = JsonKind::null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;  // document order, duplicates kept

    // Declared here and made below, where the type is complete: the member
    // list holds pairs of this very type.
    JsonValue();
    // Complete values of one kind, for the writers that build documents.
    explicit JsonValue(bool value);
    explicit JsonValue(std::int32_t value);
    explicit JsonValue(std::uint64_t value);
    explicit JsonValue(double value);
    explicit JsonValue(const char* value);
    explicit JsonValue(std::string&& value);
    static JsonValue array();
    static JsonValue object();

    // The value under `key` (exact bytes), appended as null when missing; a
    // null value first becomes an empty object. Members keep their order.
    JsonValue& member(std::string_view key);
    // Moves `value` to the end of the items and returns the stored element.
    JsonValue& push_back(JsonValue value);

    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();
};

inline JsonValue::JsonValue() = default;
inline JsonValue::JsonValue(const JsonValue&) = default;
inline JsonValue::JsonValue(JsonValue&&) noexcept = default;
inline JsonValue& JsonValue::operator=(const JsonValue&) = default;
inline JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
inline JsonValue::~JsonValue() = default;

inline constexpr std::uint32_t kJsonDepthLimit = 64;

struct JsonParser {
    const char* text = nullptr;  // not zero-terminated
    std::size_t length = 0;
    std::size_t position = 0;  // every offset in a message is this one
    std::uint32_t depth = 0;
};

[[noreturn]] void gltf_error(const std::string& message);

// Skips whitespace, reads one value, leaves `position` just after it.
JsonValue parse_json_value(JsonParser& parser);
std::string parse_json_string(JsonParser& parser);
// The next byte that is not whitespace, not consumed.
char peek_json(JsonParser& parser);
void expect_json(JsonParser& parser, char byte);
bool match_json_literal(JsonParser& parser, std::string_view literal);
// Advances over tab, line feed, carriage return and space only.
void skip_json_whitespace(JsonParser& parser);

// 0..15 for a hexadecimal digit of either case, else -1.
int hex_digit_value(char c);

// The first member named `key`, or null (also when `value` is no object).
const JsonValue* json_member(const JsonValue& value, std::string_view key);
// The member as an integer 0..4,000,000,000; else "<context> needs a
// non-negative integer <key>".
std::uint64_t json_index(const JsonValue& value, std::string_view key, std::string_view context);
// The member when it is an array, else one shared empty array.
const JsonValue& json_array(const JsonValue& value, std::string_view key);

}  // namespace tovik::mods
