/*
 * Serializes a JsonValue tree depth first into one growing string. json_text starts write_json at
 * depth 0, and write_json calls itself for array items and object members with depth + 1, so each
 * nested value knows its own indentation. Strings and numbers go through their own appenders, and
 * object keys are escaped by the same routine as string values. The output string is the only
 * state passed along, and text is only added at its end.
 */
#include "mod_tool_json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tovik::mods {

namespace {

// At most this many numbers share one line.
constexpr std::size_t kCompactArrayLimit = 16;

// An empty array passes and prints as []. One string, object or nested array among the items puts
// the whole array on separate lines, as does a seventeenth number; a 4 by 4 matrix of 16 still
// fits on one line.
bool is_compact(const JsonValue& array) {
    if (array.items.size() > kCompactArrayLimit) return false;
    for (const JsonValue& item : array.items) {
        if (item.kind != JsonKind::number) return false;
    }
    return true;
}

}  // namespace

void append_json_newline(std::string& out, std::size_t depth) {
    out.push_back('\n');
    out.append(2 * depth, ' ');
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Runs of bytes that need no escape go in whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the unsigned cast, UTF-8 bytes above 127 could be negative, compare below 32 and
        // be escaped by mistake.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 32 && byte != '"' && byte != '\\') continue;
        out.append(text.data() + run, i - run);
        // The next run starts after the escaped byte, so that byte is not copied a second time in
        // raw form.
        run = i + 1;
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

void append_json_number(std::string& out, double value) {
    std::array<char, 48> text;  // the longest float or 15-digit integer fits
    std::to_chars_result result{};
    // Indices, counts and offsets are exact; anything else carries single
    // precision, which is all the model data ever had.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        // The 1e15 bound keeps the cast inside int64 range. 3.0 prints as 3, and negative zero
        // prints as 0.
        result = std::to_chars(text.data(), text.data() + text.size(),
                               static_cast<std::int64_t>(value));
    } else {
        // Narrowing first keeps the text short: 0.1f held in a double would print as
        // 0.10000000149011612, but prints as 0.1 from the float.
        result = std::to_chars(text.data(), text.data() + text.size(),
                               static_cast<float>(value));
    }
    out.append(text.data(), result.ptr);
}

void write_json(std::string& out, const JsonValue& value, std::size_t depth) {
    switch (value.kind) {
    case JsonKind::null: out += "null"; break;
    case JsonKind::boolean: out += value.boolean ? "true" : "false"; break;
    case JsonKind::number: append_json_number(out, value.number); break;
    case JsonKind::string: append_json_string(out, value.text); break;
    case JsonKind::array: {
        const bool compact = is_compact(value);
        out.push_back('[');
        bool first = true;
        for (const JsonValue& item : value.items) {
            if (!first) out.push_back(',');
            first = false;
            if (!compact) append_json_newline(out, depth + 1);
            write_json(out, item, depth + 1);
        }
        if (!compact) append_json_newline(out, depth);
        out.push_back(']');
        break;
    }
    case JsonKind::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : value.members) {
            if (!first) out.push_back(',');
            first = false;
            append_json_newline(out, depth + 1);
            append_json_string(out, key);
            out += ": ";
            write_json(out, member, depth + 1);
        }
        // An empty object stays {} on one line.
        if (!value.members.empty()) append_json_newline(out, depth);
        out.push_back('}');
        break;
    }
    }
}

std::string json_text(const JsonValue& value) {
    std::string out;
    write_json(out, value, 0);
    out.push_back('\n');
    return out;
}

}  // namespace tovik::mods
