#pragma once
// The parse position every option parser shares, and the value forms of the
// play session's options: strict numbers (the whole argument, "Invalid
// number: <argument>" otherwise) and the lenient conversions that take the
// longest numeric prefix.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "play_argument_rules.h"

namespace tovik::play {

// A reference to the loop's index, so a parser that takes a value moves the
// loop past it.
struct ArgumentCursor {
    int& index;
    int count;
    wchar_t** argv;
};

// The next argument; "Missing sandbox argument" when there is none.
std::wstring next_sandbox_argument(ArgumentCursor& cursor);

// Strict forms: an optional "-" and decimal digits (signed 32-bit); digits
// only (unsigned 32-bit); a decimal float with optional fraction and
// exponent, no "+" and no blanks.
std::int32_t parse_number_argument(std::wstring_view text);
std::uint32_t parse_unsigned_argument(std::wstring_view text);
float parse_float_argument(std::wstring_view text);

// The ASCII argument split at every ",", empty pieces kept ("a,,b" is three).
std::vector<std::string> comma_pieces(std::wstring_view text);

// "on" or "off" exactly; anything else is "<option> needs on or off".
bool parse_on_off(std::wstring_view option, std::wstring_view value);

// A word through another area's value parser; the option's own message when
// the parser has no value for it.
template <typename Parser>
auto word(std::wstring_view value, Parser parser, const char* message) {
    auto parsed = parser(narrow_argument(value));
    if (!parsed) {
        throw std::runtime_error(message);
    }
    return *parsed;
}

// Lenient forms: leading blanks and a sign allowed, the longest numeric
// prefix read, the rest ignored; a negative unsigned value wraps. No digits:
// "invalid sto<x> argument"; beyond the width: "sto<x> argument out of
// range".
std::int32_t lenient_int32(std::wstring_view text);
std::uint32_t lenient_uint32(std::wstring_view text);
std::int64_t lenient_int64(std::wstring_view text);
std::uint64_t lenient_uint64(std::wstring_view text);
double lenient_double(std::wstring_view text);
float lenient_float(std::wstring_view text);

}  // namespace tovik::play
