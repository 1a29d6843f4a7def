#pragma once
// The JSON reader of glTF model files: a strict recursive-descent parser into
// a read-only document, with a nesting limit of 64 and byte offsets in its
// messages, and the member lookups the glTF readers share. Every failure is a
// std::runtime_error whose text begins "glTF: ".
//
// A document owns one pool of blocks holding all of its values, the texts of
// its strings and keys, and each container's entries side by side: a 20 MB
// model text is a few dozen allocations instead of one per value, and the
// whole tree goes with the document.
//
// Beyond strict JSON it accepts what the number conversion accepts (leading
// zeros, ".5", "1.") and leaves a stray byte after a literal ("truex") to the
// next reader. Strings are not checked as UTF-8.
//
// JsonValue is the other direction: the owned tree the mod tool's writers
// build documents in.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::mods {

enum class JsonKind : std::int32_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

// A value the writers build: every field is present in every value; only
// those of its kind are filled.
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

struct JsonMember;

// One value of a read document: 16 bytes, pointing into its document's pool.
// A lookup reading the wrong kind sees the empty default (false, 0, "", no
// entries), as the readers expect of a member of another kind.
class JsonNode {
public:
    JsonKind kind() const { return kind_; }
    bool boolean() const { return kind_ == JsonKind::boolean && size_ != 0; }
    double number() const { return kind_ == JsonKind::number ? number_ : 0.0; }
    std::string_view text() const {
        return kind_ == JsonKind::string ? std::string_view(text_, size_) : std::string_view();
    }
    std::span<const JsonNode> items() const {
        return kind_ == JsonKind::array ? std::span<const JsonNode>(items_, size_) : std::span<const JsonNode>();
    }
    // Document order, duplicates kept.
    std::span<const JsonMember> members() const;

private:
    friend class JsonDocumentBuilder;
    JsonKind kind_ = JsonKind::null;
    std::uint32_t size_ = 0;  // the boolean's value, the text's bytes or the entries
    union {
        double number_ = 0.0;
        const char* text_;
        const JsonNode* items_;
        const JsonMember* members_;
    };
};

struct JsonMember {
    std::string_view key;  // exact bytes, escapes decoded
    JsonNode value;
};

inline std::span<const JsonMember> JsonNode::members() const {
    return kind_ == JsonKind::object ? std::span<const JsonMember>(members_, size_) : std::span<const JsonMember>();
}

// The blocks a document's values live in. Blocks never move, so a node's
// pointers stay good when the document itself is moved; nothing in a block
// has a destructor to run.
class JsonPool {
public:
    // `bytes` of storage at a multiple of `align` (a power of two, at most
    // that of any scalar).
    void* take(std::size_t bytes, std::size_t align);

private:
    std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t block_bytes_ = 4096;
};

// A read JSON value with the pool its tree lives in. Moving keeps every node
// where it is; there are no copies, since the nodes would point into the
// source's pool.
struct JsonDocument {
    JsonNode root;
    JsonPool pool;

    JsonDocument() = default;
    JsonDocument(JsonDocument&&) noexcept = default;
    JsonDocument& operator=(JsonDocument&&) noexcept = default;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
};

struct JsonParser {
    const char* text = nullptr;  // not zero-terminated
    std::size_t length = 0;
    std::size_t position = 0;  // every offset in a message is this one
    std::uint32_t depth = 0;
};

[[noreturn]] void gltf_error(const std::string& message);

// Skips whitespace, reads one value, leaves `position` just after it. The
// depth is as it was however the read ends.
JsonDocument parse_json_value(JsonParser& parser);
bool match_json_literal(JsonParser& parser, std::string_view literal);
// Advances over tab, line feed, carriage return and space only.
void skip_json_whitespace(JsonParser& parser);

// 0..15 for a hexadecimal digit of either case, else -1.
int hex_digit_value(char c);

// The first member named `key`, or null (also when `value` is no object).
const JsonNode* json_member(const JsonNode& value, std::string_view key);
// The member as an integer 0..4,000,000,000; else "<context> needs a
// non-negative integer <key>".
std::uint64_t json_index(const JsonNode& value, std::string_view key, std::string_view context);
// The member when it is an array, else one shared empty array.
const JsonNode& json_array(const JsonNode& value, std::string_view key);

}  // namespace tovik::mods
