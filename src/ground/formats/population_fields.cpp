/*
 * Reads single fields from a cursor, which has a position that each read moves forward and an end
 * that may lie before the end of its data. Numeric fields go through read_population_word and its
 * bounds check, while names are read bytewise and then realigned to four bytes. The count helpers
 * test a header's record count against the payload size, and expect_section_consumed confirms
 * afterwards that the records filled it.
 */
#include "population_fields.h"

#include "binary_reader.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

[[noreturn]] void population_fields_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The largest 16-bit value, so that a packed ID fits 32 bits.
constexpr std::uint32_t kPackedWordLimit = 65535;
constexpr std::size_t kNameCharacterLimit = 255;

}  // namespace

// Positions in this cursor count from the start of the payload, not of the file.
PopulationCursor PopulationCursor::over(std::span<const std::uint8_t> payload) {
    return PopulationCursor{payload.data(), payload.size(), 0, payload.size()};
}

std::uint32_t read_population_word(PopulationCursor& cursor) {
    // The first test guards the unsigned subtraction, which would wrap if the position were
    // already past the end.
    if (cursor.pos > cursor.end || cursor.end - cursor.pos < 4) {
        population_fields_fail("Truncated population record");
    }
    const std::uint32_t value =
        read_u32_at(ByteSpan(cursor.data, static_cast<std::size_t>(cursor.size)), cursor.pos);
    cursor.pos += 4;
    return value;
}

std::uint32_t read_population_id(PopulationCursor& cursor) {
    const std::uint32_t high = read_population_word(cursor);
    const std::uint32_t low = read_population_word(cursor);
    // Words 2 and 5 give 131077. With both within 16 bits, the sum cannot overflow and two
    // different pairs never share an ID.
    if (high > kPackedWordLimit || low > kPackedWordLimit) {
        population_fields_fail("Population ID exceeds packed range");
    }
    return high * 65536u + low;
}

float read_population_float(PopulationCursor& cursor) {
    const float value = std::bit_cast<float>(read_population_word(cursor));
    // Refusing NaN here also lets later range tests work, since every ordered comparison with NaN
    // is false and inverted bounds would slip through.
    if (!std::isfinite(value)) {
        population_fields_fail("Nonfinite population coordinate");
    }
    return value;
}

PopulationVec3 read_population_vec3(PopulationCursor& cursor) {
    PopulationVec3 v;
    v.x = read_population_float(cursor);
    v.y = read_population_float(cursor);
    v.z = read_population_float(cursor);
    return v;
}

PopulationBasis read_population_basis(PopulationCursor& cursor) {
    PopulationBasis basis{};
    for (float& value : basis) {
        value = read_population_float(cursor);
    }
    return basis;
}

// Uses up the whole word and drops the upper 24 bits unchecked: 0x0201 gives 1.
std::uint8_t read_population_low_byte(PopulationCursor& cursor) {
    return static_cast<std::uint8_t>(read_population_word(cursor) & 0xffu);
}

// With `asset` set, the name must also be nonempty and free of path separators and "..".
std::string read_population_name(PopulationCursor& cursor, bool asset) {
    const ByteSpan input(cursor.data, static_cast<std::size_t>(cursor.size));
    std::string name;
    std::uint64_t nul_offset = 0;
    for (;;) {
        // A name of 255 characters can still read its terminator; a 256th character fails on the
        // next pass.
        if (cursor.pos >= cursor.end || name.size() > kNameCharacterLimit) {
            population_fields_fail("Unterminated population name");
        }
        const std::uint8_t byte = read_u8_at(input, cursor.pos);
        nul_offset = cursor.pos;
        cursor.pos += 1;
        if (byte == 0) {
            break;
        }
        if (byte < 0x20 || byte > 0x7e || (asset && (byte == '/' || byte == ':' || byte == '\\'))) {
            population_fields_fail("Invalid population asset name");
        }
        name.push_back(static_cast<char>(byte));
    }
    // Moves to the first multiple of four after the terminator: from 13 or 15 to 16, from 16 to
    // 20. The padding bytes are not inspected.
    cursor.pos = (nul_offset + 4) & ~std::uint64_t{3};
    if (cursor.pos > cursor.end) {
        population_fields_fail("Truncated population name alignment");
    }
    if (asset && (name.empty() || name.find("..") != std::string::npos)) {
        population_fields_fail("Invalid population asset name");
    }
    return name;
}

std::vector<PopulationReference> read_population_references(PopulationCursor& cursor) {
    const std::uint32_t count = read_population_word(cursor);
    // Checked before allocating; 20 bytes left allow 2 references. The words are kept raw, without
    // the packed ID limit, so 0xFFFFFFFF is a legal value.
    if (cursor.left() / 8 < count) {
        population_fields_fail("Population reference count exceeds extent");
    }
    std::vector<PopulationReference> references(count);
    for (auto& reference : references) {
        reference.first = read_population_word(cursor);
        reference.second = read_population_word(cursor);
    }
    return references;
}

// For records of varying size, where the count can only be bounded from above; the minimum must
// not be zero.
std::uint32_t population_variable_record_count(std::uint64_t payload_length, std::uint32_t count,
                                               std::uint64_t minimum_record_size,
                                               const char* label) {
    // Counts from 0x80000000 up are negative when read as signed.
    if (static_cast<std::int32_t>(count) < 0) {
        population_fields_fail(std::string(label) + " negative record count is unsupported");
    }
    if (payload_length / minimum_record_size < count) {
        population_fields_fail(std::string(label) + " record count exceeds the section");
    }
    return count;
}

// For records of one fixed size, where the payload must match exactly: 3 records of 48 bytes need
// 144, and 150 is refused.
std::uint32_t population_record_count(std::uint64_t payload_length, std::uint32_t count,
                                      std::uint64_t record_size, const char* label) {
    if (static_cast<std::int32_t>(count) < 0) {
        population_fields_fail(std::string(label) + " negative record count is unsupported");
    }
    if (count > 0) {
        if (payload_length / record_size < count) {
            population_fields_fail(std::string(label) + " record count exceeds the section");
        }
        // The division above has already bounded this 64-bit product by the payload length, so it
        // cannot overflow.
        if (payload_length != count * record_size) {
            population_fields_fail(std::string(label) + " section has unconsumed bytes");
        }
    } else if (payload_length != 0) {
        population_fields_fail(std::string(label) +
                               " section has bytes after an empty record count");
    }
    return count;
}

// Meant for after the last record, when a leftover shows that the count or layout did not match.
void expect_section_consumed(const PopulationCursor& cursor) {
    if (cursor.pos != cursor.end) {
        population_fields_fail("Population section has unconsumed bytes");
    }
}

}  // namespace tovik
