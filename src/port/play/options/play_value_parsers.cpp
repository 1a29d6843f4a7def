/*
 * Turns argument text into numbers, lists and switches for the option parsers. There are two
 * families. The strict parse_ readers demand that the whole text is a number and throw
 * std::runtime_error. The lenient_ readers skip leading blanks, ignore what follows the number and
 * throw std::invalid_argument or std::out_of_range, with a message naming the standard conversion
 * they follow. The lenient integers share read_integer and then apply their own limits; the
 * lenient floats share read_float.
 */
#include "play_value_parsers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "play_argument_rules.h"

namespace tovik::play {
namespace {

[[noreturn]] void invalid_number(std::wstring_view text) {
    throw std::runtime_error("Invalid number: " + narrow_argument(text));
}

// Compares against the ASCII digits directly, so the result does not depend on the locale and
// negative char values are harmless.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Empty text counts as a failure, which is how the strict readers refuse both "" and a lone "-".
bool all_digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

// The lenient conversions read only the ASCII prefix that can form a number;
// anything from the first other character on is ignored, as the standard
// conversions ignore it.
std::string lenient_text(std::wstring_view text) {
    std::string out;
    for (const wchar_t c : text) {
        // The cast makes the comparison work whether wchar_t is signed or not. Reading "12é4"
        // yields "12", and digits outside ASCII end the text.
        if (static_cast<std::uint32_t>(c) >= 128) {
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Sign and size are kept apart so that one reader serves signed and unsigned types up to 64 bits.
// When overflow is set the magnitude is meaningless, so callers test the flag first.
struct Integer {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool overflow = false;
};

// Blanks, a sign and decimal digits, as strtol reads them.
Integer read_integer(std::wstring_view wide, const char* name) {
    const std::string text = lenient_text(wide);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    Integer out;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    const std::size_t first = i;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying, because the product itself could wrap. With
        // 1844674407370955161 so far, a next digit 5 gives exactly the 64-bit maximum, while a 6
        // sets the flag. Later digits never clear it.
        if (out.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            out.overflow = true;
        } else {
            out.magnitude = out.magnitude * 10 + digit;
        }
    }
    // No digit was read, as for "", "-" or "abc". A sign alone is not a number.
    if (i == first) {
        throw std::invalid_argument(std::string("invalid ") + name + " argument");
    }
    return out;
}

[[noreturn]] void out_of_range(const char* name) {
    throw std::out_of_range(std::string(name) + " argument out of range");
}

template <typename Float>
Float read_float(std::wstring_view wide, const char* name) {
    const std::string text = lenient_text(wide);
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // be mistaken for a new failure.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) {
        throw std::invalid_argument(std::string("invalid ") + name + " argument");
    }
    if (errno == ERANGE) {
        out_of_range(name);
    }
    if constexpr (sizeof(Float) == sizeof(float)) {
        // Done before the cast, since converting a finite double beyond float's range is
        // undefined. "1e39" fits a double but is refused as a float. Infinity spelled as text
        // passes, so callers that need a finite value must test for it.
        if (std::isfinite(value) && std::abs(value) > std::numeric_limits<float>::max()) {
            out_of_range(name);
        }
    }
    return static_cast<Float>(value);
}

}  // namespace

// Expects the cursor on the option, or on its previous value, and leaves it on the value returned.
// The value is not inspected, so a following "--name" is taken as a value too.
std::wstring next_sandbox_argument(ArgumentCursor& cursor) {
    ++cursor.index;
    if (cursor.index >= cursor.count) {
        throw std::runtime_error("Missing sandbox argument");
    }
    return cursor.argv[cursor.index];
}

// Accepts an optional minus and digits, nothing else: "+5", " 5" and "5x" are refused.
std::int32_t parse_number_argument(std::wstring_view text) {
    const std::string ascii = narrow_argument(text);
    const bool negative = !ascii.empty() && ascii[0] == '-';
    const std::string_view digits = std::string_view(ascii).substr(negative ? 1 : 0);
    if (!all_digits(digits)) {
        invalid_number(text);
    }
    std::int64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        // Checking in the loop keeps long input from overflowing the 64-bit value. 2147483648 is
        // let through here because its negative is the smallest int32; the check after the sign is
        // applied refuses the positive one.
        if (value > std::int64_t{1} << 31) {
            invalid_number(text);
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        invalid_number(text);
    }
    return static_cast<std::int32_t>(value);
}

// Takes no sign at all, so "-1" throws here where lenient_uint32 would wrap it.
std::uint32_t parse_unsigned_argument(std::wstring_view text) {
    const std::string ascii = narrow_argument(text);
    if (!all_digits(ascii)) {
        invalid_number(text);
    }
    std::uint64_t value = 0;
    for (const char c : ascii) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            invalid_number(text);
        }
    }
    return static_cast<std::uint32_t>(value);
}

// Walks the text by hand before converting, because strtof alone would also accept "inf", "nan",
// hexadecimal and trailing text. "5." and ".5" pass; "." and "1e" do not.
float parse_float_argument(std::wstring_view text) {
    const std::string ascii = narrow_argument(text);
    std::size_t i = 0;
    if (i < ascii.size() && ascii[i] == '-') {
        ++i;
    }
    std::size_t digits = 0;
    for (; i < ascii.size() && is_digit(ascii[i]); ++i) {
        ++digits;
    }
    if (i < ascii.size() && ascii[i] == '.') {
        ++i;
        for (; i < ascii.size() && is_digit(ascii[i]); ++i) {
            ++digits;
        }
    }
    if (digits == 0) {
        invalid_number(text);
    }
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) {
            ++i;
        }
        std::size_t exponent = 0;
        for (; i < ascii.size() && is_digit(ascii[i]); ++i) {
            ++exponent;
        }
        if (exponent == 0) {
            invalid_number(text);
        }
    }
    if (i != ascii.size()) {
        invalid_number(text);
    }
    errno = 0;
    const float value = std::strtof(ascii.c_str(), nullptr);
    // Only overflow is refused. A value too small for a float also may report ERANGE, but it is
    // finite and is returned as zero or a tiny number.
    if (errno == ERANGE && !std::isfinite(value)) {
        invalid_number(text);
    }
    return value;
}

// Empty pieces are kept: "a,,b" gives three pieces, "a," gives two and "" gives one, so the result
// is never empty.
std::vector<std::string> comma_pieces(std::wstring_view text) {
    const std::string ascii = narrow_argument(text);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = ascii.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(ascii.substr(start));
            return pieces;
        }
        pieces.push_back(ascii.substr(start, comma - start));
        start = comma + 1;
    }
}

bool parse_on_off(std::wstring_view option, std::wstring_view value) {
    const std::string text = narrow_argument(value);
    if (text == "on") {
        return true;
    }
    if (text == "off") {
        return false;
    }
    throw std::runtime_error(narrow_argument(option) + " needs on or off");
}

std::int32_t lenient_int32(std::wstring_view text) {
    const Integer n = read_integer(text, "stoi");
    // The negative side reaches one further: "-2147483648" is valid, "2147483648" is not.
    const std::uint64_t limit =
        n.negative ? (std::uint64_t{1} << 31) : (std::uint64_t{1} << 31) - 1;
    if (n.overflow || n.magnitude > limit) {
        out_of_range("stoi");
    }
    return static_cast<std::int32_t>(n.negative ? -static_cast<std::int64_t>(n.magnitude)
                                                : static_cast<std::int64_t>(n.magnitude));
}

std::uint32_t lenient_uint32(std::wstring_view text) {
    const Integer n = read_integer(text, "stoul");
    if (n.overflow || n.magnitude > std::numeric_limits<std::uint32_t>::max()) {
        out_of_range("stoul");
    }
    const auto value = static_cast<std::uint32_t>(n.magnitude);
    // A minus sign wraps as strtoul does: "-1" becomes 4294967295. The limit applies to the digits
    // before negation.
    return n.negative ? static_cast<std::uint32_t>(0u - value) : value;
}

std::int64_t lenient_int64(std::wstring_view text) {
    const Integer n = read_integer(text, "stoll");
    const std::uint64_t limit =
        n.negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    if (n.overflow || n.magnitude > limit) {
        out_of_range("stoll");
    }
    // Negates while still unsigned, because 2 to the power 63 has no positive int64 form to
    // negate.
    return n.negative ? static_cast<std::int64_t>(0 - n.magnitude)
                      : static_cast<std::int64_t>(n.magnitude);
}

std::uint64_t lenient_uint64(std::wstring_view text) {
    const Integer n = read_integer(text, "stoull");
    if (n.overflow) {
        out_of_range("stoull");
    }
    // Wraps in the same way, so "-1" gives the largest 64-bit value.
    return n.negative ? 0 - n.magnitude : n.magnitude;
}

double lenient_double(std::wstring_view text) {
    return read_float<double>(text, "stod");
}

float lenient_float(std::wstring_view text) {
    // Reads as a double and then narrows, so "1e-60" comes back as 0 without an error.
    return read_float<float>(text, "stof");
}

}  // namespace tovik::play
