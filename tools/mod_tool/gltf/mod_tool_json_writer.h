#pragma once
// The text form of the JSON documents the model exporters write: values of
// the game's own JSON reader type, serialized with members in insertion
// order, two spaces of indentation a level, short all-number arrays on one
// line, whole numbers below 10^15 as integers and every other number in the
// shortest text of its single-precision value.

#include <cstddef>
#include <string>
#include <string_view>

#include "json_reader.h"

namespace tovik::mods {

// Appends the text of `value`, nested `depth` levels deep (0: the root).
void write_json(std::string& out, const JsonValue& value, std::size_t depth);
// The whole text of a document: the root at depth 0 and one line feed.
std::string json_text(const JsonValue& value);
// `text` quoted, with ", \, line feed, carriage return and tab escaped and
// every other byte below 32 as \u00xx; all other bytes unchanged.
void append_json_string(std::string& out, std::string_view text);
// A line feed and two spaces per level of `depth`.
void append_json_newline(std::string& out, std::size_t depth);
// A number as the serializer writes it.
void append_json_number(std::string& out, double value);

}  // namespace tovik::mods
