#pragma once
// The PAR particle-definition text and its parser. A PAR file carries no
// keys: it is a fixed sequence of lines of one to four numbers followed by a
// label, read at fixed places, with optional lines gated by the file's
// version and by single label letters. Every problem raises
// "particle definition: unhosted <text> (<address>)" naming the console
// routine whose behaviour the text stands for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "particle_definition.h"

namespace tovik::particle {

// Raises "particle definition: unhosted <what> (<address>)".
[[noreturn]] void raise_par_error(std::uint32_t address, std::string_view what);

// The double as the console converts it to a float: the nearest float,
// moved one step toward zero when it came out larger in magnitude. NaN,
// infinities and non-zero magnitudes outside the normal float range raise.
float par_to_float(double value);

// Position of the first `ch` at or after `cursor` in `text`; raises when
// there is none before the end.
std::size_t par_find_char(std::string_view text, std::size_t cursor, char ch);

// The 16-byte lookup key of a name: cut at the first '.', then after the
// last backslash, lower-cased, with one zero byte when shorter than 16.
// `available` bytes lie behind `text`; `length` 0 means up to the first zero
// byte among them, else exactly `length` bytes cut at a zero byte.
void par_name_key(std::uint8_t* key_out, const char* text, std::size_t available,
                  std::size_t length);

// The name stored at a byte offset of the record: up to 16 bytes, ending at
// the first zero byte.
std::string read_definition_name(const ParticleDefinition& record, std::size_t offset);

// The 4 x 4 identity, row by row, at a byte offset of the record.
void put_identity_matrix(ParticleDefinition& record, std::size_t offset);

// Reads a PAR text into a record the caller filled with 0xA5. False, with
// nothing written, for a version above 2.1; every other problem raises.
bool parse_par(std::string_view text, ParticleDefinition& record, std::string& texture_name);

// After a successful parse: checks alphaMode and writes the draw-state
// block with the blend word of that mode.
void finish_par_definition(ParticleDefinition& record);

}  // namespace tovik::particle
