#pragma once
// UTF-8 encoding of one code point, for the places that turn the platform's
// wide texts (window titles, exception and path texts) into log lines.

#include <cstdint>
#include <string>

namespace tovik {

// Appends the one- to four-byte form of `code_point`; the caller decides what
// to do with surrogates and values past U+10FFFF before calling.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace tovik
