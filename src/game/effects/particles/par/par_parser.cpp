/*
 * Reads the text of a particle definition into a record of fixed byte offsets. parse_par walks the
 * text line by line with one cursor; the version on the first line decides which later lines are
 * expected, and the emitter type selects the tail parser. The tails copy fields stored earlier, so
 * they must run last. Input that cannot be represented ends in raise_par_error, which throws.
 * finish_par_definition is a separate step that needs the alpha mode parse_par stored.
 */
#include "par_parser.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include "console_address.h"

namespace tovik::particle {

namespace {

// These values do not steer the parsing. raise_par_error prints one in hexadecimal at the end of
// its message, which tells the refusals apart.
constexpr std::uint32_t kReadOutside = 0x003a43a0;
constexpr std::uint32_t kNameField = 0x003a5550;
constexpr std::uint32_t kToLower = 0x0012b270;
constexpr std::uint32_t kEmitterTypeStore = 0x003a5850;
constexpr std::uint32_t kChildBounds = 0x003a4cb0;
constexpr std::uint32_t kTriggerBounds = 0x003a4d68;
constexpr std::uint32_t kSoftDouble = 0x0011b888;
constexpr std::uint32_t kFrictionDivide = 0x003a40a0;
constexpr std::uint32_t kFloatRange = 0x0011c928;
constexpr std::uint32_t kStrchr = 0x00129088;
constexpr std::uint32_t kAlphaTable = 0x003a5a98;

constexpr const char* kOutsideText = "a PAR read outside the text";

// Plain comparisons keep these tests independent of the locale and valid for negative char values,
// which the standard character functions do not accept.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Rule R: the reciprocal of a value kept away from zero and below.
float reciprocal(float value) { return 1.0f / std::max(1e-7f, value); }

// The text with its cursor. Numbers are read from a position and give the
// position after them; a line's last value moves the cursor.
class ParReader {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit ParReader(std::string_view text) : text_(text) {}

    std::size_t cursor = 0;

    char at(std::size_t position) const {
        if (position >= text_.size()) raise_par_error(kReadOutside, kOutsideText);
        return text_[position];
    }
    std::string_view text() const { return text_; }

    // A decimal (or hexadecimal, inf, nan) double; 0 without advancing
    // where no number begins. Zero of either sign reads as +0.0.
    double read_double(std::size_t& position) const {
        // The caller's position is written only once a number has been converted, so a failed read
        // does not even skip the spaces. Newlines count as space here: a line with too few numbers
        // takes the rest from the next line.
        std::size_t start = position;
        while (start < text_.size() && is_space(text_[start])) ++start;
        // The widest extent any number could take; strtod takes its prefix.
        std::size_t end = start;
        if (end < text_.size() && (text_[end] == '+' || text_[end] == '-')) ++end;
        // A sign inside the token is accepted only after an exponent letter, so "2.5e-3" stays
        // whole while "1-2" stops after the 1.
        while (end < text_.size()) {
            const char c = text_[end];
            if (is_alnum(c) || c == '.' || c == '(' || c == ')' || c == '_') {
                ++end;
            } else if ((c == '+' || c == '-') && end > start &&
                       (text_[end - 1] == 'e' || text_[end - 1] == 'E' ||
                        text_[end - 1] == 'p' || text_[end - 1] == 'P')) {
                ++end;
            } else {
                break;
            }
        }
        // The copy supplies the terminator strtod needs, which a view does not guarantee. For
        // "12n" the token is all three characters, strtod uses two, and the position ends on the
        // 'n'.
        const std::string token(text_.substr(start, end - start));
        char* stop = nullptr;
        const double value = std::strtod(token.c_str(), &stop);
        const std::size_t used = static_cast<std::size_t>(stop - token.c_str());
        if (used == 0) return 0.0;
        position = start + used;
        return value == 0.0 ? 0.0 : value;
    }

    // The scale is applied in double, before the narrowing, so the range test and the truncation
    // in par_to_float see the scaled value.
    float read_float(std::size_t& position, double scale = 1.0) const {
        return par_to_float(read_double(position) * scale);
    }

    // A decimal integer, its 64-bit value clamped, low 32 bits kept. The
    // unsigned form negates in 64 bits as strtoull does.
    std::uint32_t read_integer(std::size_t& position, bool is_unsigned = false) const {
        std::size_t p = position;
        while (p < text_.size() && is_space(text_[p])) ++p;
        bool negative = false;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) {
            negative = text_[p] == '-';
            ++p;
        }
        // A sign without a digit after it is no number: the result is 0 and the position stays
        // where it was.
        if (p >= text_.size() || !is_digit(text_[p])) return 0;
        std::uint64_t magnitude = 0;
        bool overflow = false;
        while (p < text_.size() && is_digit(text_[p])) {
            const auto digit = static_cast<std::uint64_t>(text_[p] - '0');
            // Tests whether the next step would overflow without performing it. At
            // 1844674407370955161 a digit 5 still fits and a 6 does not. Scanning goes on after an
            // overflow so that the position ends behind the last digit.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                overflow = true;
            else
                magnitude = magnitude * 10 + digit;
            ++p;
        }
        position = p;
        // Negation wraps, so "-1" gives 0xffffffff, which a cast to a signed type turns back into
        // -1. An overflowing number gives 0xffffffff whatever its sign.
        if (is_unsigned) {
            if (overflow) return 0xffffffffu;
            return static_cast<std::uint32_t>(negative ? (0 - magnitude) : magnitude);
        }
        // Clamping is done at 64 bits, not 32, so large values wrap instead of saturating:
        // 4294967297 gives 1. Past the 64-bit range a positive number gives 0xffffffff and a
        // negative one 0.
        constexpr std::uint64_t kMaxPositive = 0x7fffffffffffffffull;
        std::int64_t value = 0;
        if (negative)
            value = (overflow || magnitude > kMaxPositive + 1)
                        ? std::numeric_limits<std::int64_t>::min()
                        : static_cast<std::int64_t>(0 - magnitude);
        else
            value = (overflow || magnitude > kMaxPositive)
                        ? std::numeric_limits<std::int64_t>::max()
                        : static_cast<std::int64_t>(magnitude);
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
    }

    // Reads `count` floats of one line into `out` and moves the cursor
    // after the last.
    void read_floats(float* out, std::size_t count) {
        // The cursor stays on the line, so callers can read more values or inspect the label
        // before calling next_line.
        for (std::size_t i = 0; i < count; ++i) out[i] = read_float(cursor);
    }
    std::int32_t read_int_line() {
        return static_cast<std::int32_t>(read_integer(cursor));
    }

    // The last line must also end in a newline, as par_find_char throws when none is left. After
    // that line the cursor may equal the text size.
    void next_line() { cursor = par_find_char(text_, cursor, '\n') + 1; }

    // A whole line of `count` floats.
    void float_line(float* out, std::size_t count) {
        read_floats(out, count);
        next_line();
    }

    // Whether the character one or two places after `end` is `letter`.
    bool letter_follows(std::size_t end, char letter) const {
        // Covers labels with and without a space before the semicolon: in "3;n" the letter is one
        // place after the end of the number, in "3 ;n" it is two.
        if (at(end + 1) == letter) return true;
        return at(end + 2) == letter;
    }

private:
    std::string_view text_;
};

void put_floats(ParticleDefinition& record, std::size_t offset,
                std::initializer_list<float> values) {
    // Offsets are in bytes and the values are packed four bytes apart: two floats put at 0x014
    // land at 0x014 and 0x018.
    for (float v : values) {
        record.put<float>(offset, v);
        offset += 4;
    }
}

// A name line (definition or child): the field ends two characters before
// the line's first ';'. The cursor does not move.
void read_name_line(ParReader& reader, ParticleDefinition& record, std::size_t key_offset) {
    const std::size_t start = reader.cursor;
    const std::size_t semicolon = par_find_char(reader.text(), start, ';');
    if (semicolon == start)
        raise_par_error(kNameField, "a name field with ';' in the first column (length -1)");
    // For "fire ;name" the semicolon is at 5, so the length is 4 and the space is left out. A
    // semicolon in the first column was refused above because this subtraction would wrap.
    const std::size_t length = semicolon - start - 1;
    std::array<std::uint8_t, 16> key{};
    // The key starts from the bytes already in the record, since par_name_key writes only the name
    // and one terminator. What lies behind the terminator is thus preserved.
    std::copy_n(record.bytes.data() + key_offset, 16, key.begin());
    // A field of length zero names nothing: it has no bytes behind it.
    par_name_key(key.data(), reader.text().data() + start,
                 length == 0 ? 0 : reader.text().size() - start, length);
    std::copy(key.begin(), key.end(), record.bytes.begin() + static_cast<std::ptrdiff_t>(key_offset));
}

// The texture line: "<path>\<stem>.ext ;label", or a leading space for none.
void read_texture_line(ParReader& reader, std::string& texture_name) {
    const std::size_t start = reader.cursor;
    // The caller has cleared the name, so returning here leaves it empty.
    if (reader.at(start) == ' ') return;
    const std::size_t semicolon = par_find_char(reader.text(), start, ';');
    if (semicolon < 5) raise_par_error(kReadOutside, kOutsideText);
    // Five characters go: the dot, a three-letter extension and the space. In "tex\smoke.bmp
    // ;label" the semicolon is at 14, so the path ends at 9 and the result is "smoke.tdx".
    const std::size_t dropped = semicolon - 5;
    reader.cursor = dropped;
    std::size_t backslash = dropped;
    for (;;) {
        if (backslash == 0) raise_par_error(kReadOutside, kOutsideText);
        --backslash;
        if (reader.text()[backslash] == '\\') break;
    }
    std::string_view stem = reader.text().substr(backslash + 1, dropped - backslash - 1);
    stem = stem.substr(0, stem.find('\0'));
    texture_name.assign(stem);
    texture_name += ".tdx";
}

void read_child(ParReader& reader, ParticleDefinition& record, std::size_t index) {
    namespace f = par_field;
    // The caller has already limited the child count, so the index stays below kMaxChildren.
    const std::size_t base = f::kChildren + f::kChildSize * index;
    // Cleared first because read_name_line keeps the old bytes behind a short name's terminator.
    std::fill_n(record.bytes.begin() + static_cast<std::ptrdiff_t>(base), 16, std::uint8_t{0});
    read_name_line(reader, record, base);
    reader.next_line();

    // C2: a trigger count when an 'n' follows the integer, else one default
    // trigger and the line passed over.
    std::size_t end = reader.cursor;
    // Read through a copy of the cursor, because the number is a trigger count only if the letter
    // test below succeeds.
    const auto count = static_cast<std::int32_t>(reader.read_integer(end));
    if (reader.letter_follows(end, 'n')) {
        if (count > static_cast<std::int32_t>(f::kMaxTriggers))
            raise_par_error(kTriggerBounds, "more than 16 trigger frames (they overrun +1e4)");
        record.put<std::int32_t>(base + f::kChildTriggerCount, count);
        reader.cursor = end;
        reader.next_line();
        // A count of zero or less is stored as it is, and no line of triggers is read for it.
        if (count >= 1) {
            for (std::int32_t k = 0; k < count; ++k) {
                // The unsigned read followed by the cast still allows negative frames: "-5"
                // becomes 0xfffffffb and then -5.
                const auto frame = static_cast<std::int32_t>(reader.read_integer(reader.cursor, true));
                // Integers in this range convert to float exactly, which leaves the division below
                // as the only rounding step.
                if (frame < -16777215 || frame > 16777215)
                    raise_par_error(kSoftDouble,
                                    "a trigger frame beyond 2^24 (the soft-double rounding)");
                const float value = reader.read_float(reader.cursor);
                const auto slot = static_cast<std::size_t>(k) * 4;
                // Sixty frames make one unit of time, so frame 90 is stored as 1.5.
                record.put<float>(base + f::kChildTriggerTimes + slot,
                                  static_cast<float>(frame) / 60.0f);
                record.put<float>(base + f::kChildTriggerValues + slot, value);
            }
            reader.next_line();
        }
    } else {
        record.put<std::int32_t>(base + f::kChildTriggerCount, 1);
        record.put<float>(base + f::kChildTriggerTimes, 0.0f);
        record.put<float>(base + f::kChildTriggerValues, 1.0f);
        reader.next_line();
    }

    const std::size_t placement = base + f::kChildPlacement;
    // The identity goes in first because each text line supplies only three of a row's four
    // floats. The fourth column keeps its 0 or 1 from here.
    put_identity_matrix(record, placement);
    float row[3];
    reader.read_floats(row, 3);
    put_floats(record, placement, {row[0], row[1], row[2]});
    reader.next_line();
    reader.read_floats(row, 3);
    put_floats(record, placement + 16, {row[0], row[1], row[2]});
    // An 'm' in the label of the second row announces two more rows. The test needs the cursor
    // directly behind the third number, so it comes before next_line.
    if (reader.letter_follows(reader.cursor, 'm')) {
        reader.next_line();
        reader.read_floats(row, 3);
        put_floats(record, placement + 32, {row[0], row[1], row[2]});
        reader.next_line();
        reader.read_floats(row, 3);
        put_floats(record, placement + 48, {row[0], row[1], row[2]});
    } else {
        // In the short form the third row stays identity and the fourth becomes a copy of the
        // first, including its last word. A first line of 1 2 3 therefore gives a fourth row of 1
        // 2 3 0.
        for (std::size_t w = 0; w < 4; ++w)
            record.put<float>(placement + 48 + 4 * w, record.get<float>(placement + 4 * w));
    }
    reader.next_line();
}

// Values read before the tail whose place in the record depends on the emitter type: type 0 puts
// them at 0x960 and 0x970, type 1 at 0x950 and 0x960.
struct HeldValues {
    float h4 = 0;
    float a[3]{};
    float b[3]{};
};

void parse_type0_tail(ParReader& reader, ParticleDefinition& record, float version,
                      const HeldValues& held) {
    namespace f = par_field;
    float e1[2], e2[2], e3[2], e4[2], e5 = 0, e6[2], e7[2]{0.0f, 0.0f};
    reader.float_line(e1, 2);
    reader.float_line(e2, 2);
    reader.float_line(e3, 2);
    reader.read_floats(e4, 2);
    // The first value is the divisor of the second further down: a line of 2 6 is stored as 2 and
    // 3.
    if (e4[0] == 0.0f)
        raise_par_error(kFrictionDivide, "a zero frictionInAir (the ZH div.s by zero)");
    reader.next_line();
    reader.float_line(&e5, 1);
    reader.float_line(e6, 2);
    std::int32_t endless = 0;
    if (version >= 1.5f) {
        reader.float_line(e7, 2);
        endless = reader.read_int_line();
        reader.next_line();
    }
    // A repeat count of 0 in the text is treated as 1, the same value that versions without this
    // line get.
    std::int32_t repeat = 1;
    std::uint8_t forever = 0;
    if (version >= 2.0f) {
        repeat = static_cast<std::int32_t>(reader.read_integer(reader.cursor));
        const auto flag = reader.read_integer(reader.cursor);
        if (repeat == 0) repeat = 1;
        forever = flag != 0 ? 1 : 0;
        reader.next_line();
    }
    record.put<std::int32_t>(f::kEndless, endless);
    put_floats(record, 0x990, {e1[0], e1[1], e3[0], e3[1], e2[0], e2[1], e4[0], e4[1] / e4[0], e5,
                               0.0f, e6[0], e6[1], e7[0], e7[1]});
    record.put<std::int32_t>(f::kRepeatCount, repeat);
    record.put<std::uint8_t>(f::kRepeatForever, forever);

    // Reads back what parse_par stored, so the rows below receive values already halved, inverted
    // or divided, not the raw numbers of the text.
    auto field = [&](std::size_t offset) { return record.get<float>(offset); };
    // From here on values are regrouped into rows of four floats, 16 bytes each. The first two
    // rows hold the first and second members of the same pairs, so the order differs from that of
    // the text.
    put_floats(record, 0x900, {e1[0], e3[0], e6[0], e5});
    put_floats(record, 0x910, {e1[1], e3[1], e6[1], 0.0f});
    put_floats(record, 0x920, {0.0f, e2[0], e7[0], e7[1]});
    put_floats(record, 0x930, {0.0f, e2[1], field(0x02C), field(0x018)});
    put_floats(record, 0x940, {field(0x030), field(0x034), field(0x01C), field(0x024)});
    put_floats(record, 0x950, {field(0x15C), field(0x16C), field(0x020), field(0x028)});
    put_floats(record, 0x960, {held.a[0], held.a[1], held.a[2], held.h4});
    // The count word is converted as unsigned, so a stored -1 becomes 4294967296.0 in the fourth
    // float.
    put_floats(record, 0x970,
               {held.b[0], held.b[1], held.b[2],
                static_cast<float>(record.get<std::uint32_t>(f::kCountWord))});
    put_floats(record, 0x980, {field(0x140), field(0x144), field(0x148), field(0x14C)});
}

void parse_type1_tail(ParReader& reader, ParticleDefinition& record, const HeldValues& held) {
    namespace f = par_field;
    float s1[3], s2[2], s3[2], s4[3], s5[3], s6[3], s7[4], s8[4];
    reader.float_line(s1, 3);
    reader.float_line(s2, 2);
    reader.read_floats(s3, 2);
    std::int32_t s3_integer = reader.read_int_line();
    reader.next_line();
    reader.float_line(s4, 3);
    reader.float_line(s5, 3);
    reader.float_line(s6, 3);
    reader.float_line(s7, 4);
    reader.float_line(s8, 4);
    const std::int32_t s9 = reader.read_int_line();
    reader.next_line();
    // A nonzero last integer overrides the one read with s3. The -1 is stored as an integer and,
    // read back as unsigned further down, becomes 4294967296.0.
    if (s9 != 0) s3_integer = -1;

    put_floats(record, 0xA20, {s1[0], s1[1], s1[2], s2[0], s2[1], s3[0], s3[1]});
    record.put<std::int32_t>(f::kType1Integer, s3_integer);
    // Each triple is padded with 1.0 to fill a row of four floats.
    put_floats(record, 0xA40, {s4[0], s4[1], s4[2], 1.0f, s5[0], s5[1], s5[2], 1.0f, s6[0], s6[1],
                               s6[2], 1.0f});
    // Pairs up s7 and s8 and repeats the two inner pairs, so each row of four floats holds one
    // pair and its successor: 0 with 1, 1 with 2, 2 with 3.
    put_floats(record, 0x980, {s7[0], s8[0], s7[1], s8[1], s7[1], s8[1], s7[2], s8[2], s7[2], s8[2],
                               s7[3], s8[3]});
    record.put<std::int32_t>(f::kEndless, s9);

    auto field = [&](std::size_t offset) { return record.get<float>(offset); };
    put_floats(record, 0x910, {s3[0], s3[1], field(0x02C), field(0x018)});
    put_floats(record, 0x920, {field(0x030), field(0x034), field(0x01C), field(0x024)});
    put_floats(record, 0x930, {field(0x15C), field(0x16C), field(0x020), field(0x028)});
    put_floats(record, 0x940, {s2[1], s1[2], s2[0], 0.0f});
    record.put<float>(0x974, field(0x04C));
    record.put<float>(0x978, record.get<std::uint8_t>(f::kFlagByte) != 0 ? 1.0f : 0.0f);
    put_floats(record, 0x900, {field(0x140), field(0x144), field(0x148), field(0x14C)});
    put_floats(record, 0x950, {held.a[0], held.a[1], held.a[2], held.h4});
    put_floats(record, 0x960,
               {held.b[0], held.b[1], held.b[2],
                static_cast<float>(record.get<std::uint32_t>(f::kType1Integer))});
}

}  // namespace

void raise_par_error(std::uint32_t address, std::string_view what) {
    // This function always throws, and callers rely on that: they go on without a return after the
    // check.
    std::string message = "particle definition: unhosted ";
    message += what;
    message += " (";
    message += hex8(address);
    message += ")";
    throw std::runtime_error(message);
}

float par_to_float(double value) {
    const double magnitude = std::fabs(value);
    // Zero passes, but a nonzero value too small for a normal float is refused, not flushed. The
    // upper limit also keeps the cast below from overflowing.
    if (!std::isfinite(value) || (value != 0.0 && (magnitude < static_cast<double>(FLT_MIN) ||
                                                   magnitude > static_cast<double>(FLT_MAX))))
        raise_par_error(kFloatRange, "a double outside the normal float range");
    float result = static_cast<float>(value);
    // The cast rounds to nearest, so a result that grew in magnitude is moved one float back
    // towards zero. 0.1 would round up to 0.10000000149 and becomes 0.09999999404; 0.5 is exact
    // and stays.
    if (std::fabs(static_cast<double>(result)) > magnitude)
        result = std::nextafter(result, 0.0f);
    return result;
}

std::size_t par_find_char(std::string_view text, std::size_t cursor, char ch) {
    const std::size_t found = cursor < text.size() ? text.find(ch, cursor) : std::string_view::npos;
    if (found == std::string_view::npos) {
        std::string what = "strchr '";
        // A newline is spelled out so that the message stays on one line.
        what += ch == '\n' ? std::string("\\n") : std::string(1, ch);
        what += "' past the end of the PAR text (the ZH dereferences 0)";
        raise_par_error(kStrchr, what);
    }
    return found;
}

void par_name_key(std::uint8_t* key_out, const char* text, std::size_t available,
                  std::size_t length) {
    if (length > available) raise_par_error(kNameField, "a name length past the PAR text");
    // A length of zero means all the available text, up to the first zero byte.
    std::string_view name(text, length == 0 ? available : length);
    name = name.substr(0, name.find('\0'));
    // The limit applies to the whole name including its path, before the cuts below shorten it.
    if (name.size() >= 0x80)
        raise_par_error(kNameField, "a name of 0x80 or more characters (the stack buffer)");
    // The dot is cut before the path, so the first dot anywhere ends the name: "Effects\Smoke.par"
    // gives "smoke", while "fx.old\smoke" gives "fx".
    name = name.substr(0, name.find('.'));
    if (const auto slash = name.rfind('\\'); slash != std::string_view::npos)
        name = name.substr(slash + 1);
    const std::size_t kept = std::min<std::size_t>(name.size(), 16);
    // All kept characters are checked before the first one is written, so a refusal leaves the key
    // untouched. Characters past the sixteenth are not looked at.
    for (std::size_t i = 0; i < kept; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            raise_par_error(kToLower, "tolower of a byte above 0x7f (a negative _ctype_ index)");
    for (std::size_t i = 0; i < kept; ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        key_out[i] = c;
    }
    // A name of 16 or more characters fills the key without a terminator, so readers must stop at
    // 16 bytes themselves, as read_definition_name does.
    if (kept < 16) key_out[kept] = 0;
}

std::string read_definition_name(const ParticleDefinition& record, std::size_t offset) {
    std::string name;
    for (std::size_t i = 0; i < 16; ++i) {
        // Checked for each byte, so a name near the end of the record is readable if its
        // terminator comes in time.
        if (offset + i >= kParticleDefinitionSize)
            throw std::out_of_range("invalid array<T, N> subscript");
        const auto c = record.bytes[offset + i];
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

void put_identity_matrix(ParticleDefinition& record, std::size_t offset) {
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            record.put<float>(offset + 16 * row + 4 * column, row == column ? 1.0f : 0.0f);
}

bool parse_par(std::string_view text, ParticleDefinition& record, std::string& texture_name) {
    namespace f = par_field;
    // Cleared even when the version is then refused. The record is untouched in that case, but an
    // exception later on can leave it partly filled.
    texture_name.clear();
    ParReader reader(text);

    const float version = reader.read_float(reader.cursor);
    // The float nearest to 2.1 lies below it, so the truncating read gives the same value as the
    // literal and version 2.1 passes. Returning false is kept for this case; other bad input
    // throws.
    if (version > 2.1f) return false;
    reader.next_line();

    // Only the low byte counts, so 256 reads as type 0.
    const std::uint32_t type = reader.read_integer(reader.cursor) & 0xffu;
    if (type > 1)
        raise_par_error(kEmitterTypeStore,
                        "an emitterType above 1 (the ZH stores the type to address 4)");
    record.put<std::uint32_t>(f::kClassWord, type == 0 ? kType0ClassWord : kType1ClassWord);
    record.put<std::uint8_t>(f::kEmitterType, static_cast<std::uint8_t>(type));
    reader.next_line();

    float values[4];
    reader.read_floats(values, 3);
    put_floats(record, f::kLightColour, {values[0], values[1], values[2]});
    reader.next_line();

    HeldValues held;
    reader.read_floats(&held.h4, 1);
    reader.next_line();

    const auto count = static_cast<std::int32_t>(reader.read_integer(reader.cursor));
    const auto count_value = static_cast<std::int32_t>(reader.read_integer(reader.cursor));
    record.put<std::int32_t>(f::kCount, count);
    record.put<float>(f::kCountValue, static_cast<float>(count_value));
    reader.next_line();

    // H6 to H8: a halved first value, then a value or its reciprocal.
    const float h6a = reader.read_float(reader.cursor, 0.5);
    const float h6b = reader.read_float(reader.cursor);
    put_floats(record, 0x014, {h6a, h6b});
    reader.next_line();
    const float h7a = reader.read_float(reader.cursor, 0.5);
    const float h7b = reader.read_float(reader.cursor);
    // A line of 3 4 is stored as 1.5 and 0.25. A zero or negative second value is raised to 1e-7
    // first and yields about 1e7 instead of an infinity.
    put_floats(record, 0x01C, {h7a, reciprocal(h7b)});
    reader.next_line();
    const float h8a = reader.read_float(reader.cursor, 0.5);
    const float h8b = reader.read_float(reader.cursor);
    put_floats(record, 0x024, {h8a, reciprocal(h8b)});
    reader.next_line();

    float colour = reader.read_float(reader.cursor);
    float h9b = reader.read_float(reader.cursor);
    // The halving must precede the stores and the division by h10a below, as they all use the
    // adjusted values.
    if (version < 1.9f) {
        colour *= 0.5f;
        h9b *= 0.5f;
    }
    record.put<float>(f::kColourA, colour);
    record.put<float>(0x02C, h9b);
    record.put<float>(f::kColourCopy, colour);
    reader.next_line();

    const float h10a = reader.read_float(reader.cursor);
    const float h10b = reader.read_float(reader.cursor);
    put_floats(record, 0x030, {colour / std::max(1e-7f, h10a), reciprocal(h10b)});
    reader.next_line();

    std::int32_t alternate = 0;
    if (version >= 2.0f) {
        alternate = static_cast<std::int32_t>(reader.read_integer(reader.cursor));
        // Written only from version 2.0 on; for older texts this field keeps what the record held
        // on entry.
        record.put<float>(f::kColourB, reader.read_float(reader.cursor));
        reader.next_line();
    }
    record.put<std::int32_t>(f::kAlternateColour, alternate);

    // Stored without a range check; finish_par_definition refuses a mode it has no blend value
    // for.
    record.put<std::int32_t>(f::kAlphaMode, reader.read_int_line());
    reader.next_line();

    const auto passes = reader.read_int_line();
    const float h13b = reader.read_float(reader.cursor);
    const float h13c = reader.read_float(reader.cursor, 128.0);
    const float h13d = reader.read_float(reader.cursor);
    record.put<std::int32_t>(f::kPassCount, passes);
    put_floats(record, f::kPassSteps, {h13b, h13c, h13d});
    reader.next_line();

    float spread = 0.0f;
    if (version >= 1.9f) {
        spread = reader.read_float(reader.cursor);
        reader.next_line();
    }
    record.put<float>(f::kScaleSpread, spread);

    std::uint32_t priority = 0;
    {
        // This line is optional whatever the version, and is recognised by an 's' right after the
        // next semicolon. Without it the cursor has not moved, so the same line is read as the
        // next field.
        const std::size_t semicolon = par_find_char(text, reader.cursor, ';');
        if (reader.at(semicolon + 1) == 's') {
            priority = reader.read_integer(reader.cursor, true);
            reader.next_line();
        }
    }
    record.put<std::uint32_t>(f::kPriority, priority);

    std::int32_t count_word = 0;
    if (version >= 1.5f) {
        count_word = reader.read_int_line();
        reader.next_line();
    }
    record.put<std::int32_t>(f::kCountWord, count_word);

    std::uint8_t flag = 0;
    if (version >= 1.9f) {
        // Read as a double to avoid the range check of par_to_float: 1e-50 would be refused there
        // but simply sets the flag here.
        const double value = reader.read_double(reader.cursor);
        flag = value != 0.0 || std::isnan(value) ? 1 : 0;
        reader.next_line();
    }
    record.put<std::uint8_t>(f::kFlagByte, flag);

    if (version >= 1.9f) {
        reader.read_floats(values, 3);
        put_floats(record, f::kWindResponse, {values[0], values[1], values[2]});
        reader.next_line();
    } else {
        record.put<float>(f::kWindResponse, 0.0f);
    }

    std::int32_t game_light = 0;
    if (version >= 2.0f) {
        game_light = reader.read_int_line();
        reader.next_line();
    }
    record.put<std::int32_t>(f::kGameLight, game_light);

    // The content of this line is ignored, but the line has to be there, since the layout is
    // purely positional.
    reader.next_line();  // H20
    read_texture_line(reader, texture_name);
    reader.next_line();
    reader.next_line();  // H22
    reader.next_line();  // H23

    // The first three values wait for the tail parser; the fourth is stored now, as its
    // reciprocal.
    reader.read_floats(values, 4);
    std::copy_n(values, 3, held.a);
    record.put<float>(f::kReciprocalA, reciprocal(values[3]));
    reader.next_line();
    reader.read_floats(values, 4);
    std::copy_n(values, 3, held.b);
    record.put<float>(f::kReciprocalB, reciprocal(values[3]));
    reader.next_line();

    read_name_line(reader, record, f::kName);
    reader.next_line();

    const std::int32_t children = reader.read_int_line();
    record.put<std::int32_t>(f::kChildCount, children);
    // Checked before the first child is read, so no block is written past the last one. A count of
    // zero or less skips the loop.
    if (children > static_cast<std::int32_t>(f::kMaxChildren))
        raise_par_error(kChildBounds,
                        "more than 8 children (the child blocks overrun the bounds at +890)");
    reader.next_line();
    for (std::int32_t i = 0; i < children; ++i)
        read_child(reader, record, static_cast<std::size_t>(i));

    float low[3]{}, high[3]{};
    if (version >= 1.6f) {
        reader.float_line(values, 3);
        // Between the two version limits the line is consumed but its values are dropped, and both
        // corners stay 0 0 0 1.
        if (version >= 1.7f) {
            std::copy_n(values, 3, low);
            reader.float_line(high, 3);
        }
    }
    put_floats(record, f::kLowCorner, {low[0], low[1], low[2], 1.0f});
    put_floats(record, f::kHighCorner, {high[0], high[1], high[2], 1.0f});
    put_identity_matrix(record, f::kOrientation);
    if (version >= 1.9f) {
        // Three rows of three floats are replaced; the fourth row and fourth column stay as in the
        // identity.
        for (std::size_t row = 0; row < 3; ++row) {
            reader.read_floats(values, 3);
            put_floats(record, f::kOrientation + 16 * row, {values[0], values[1], values[2]});
            reader.next_line();
        }
    }

    if (type == 0)
        parse_type0_tail(reader, record, version, held);
    else
        parse_type1_tail(reader, record, held);
    return true;
}

void finish_par_definition(ParticleDefinition& record) {
    namespace f = par_field;
    // Read as unsigned, so a negative mode turns into a huge value and fails the same test as one
    // above 3.
    const auto alpha = record.get<std::uint32_t>(f::kAlphaMode);
    if (alpha > 3)
        raise_par_error(kAlphaTable, "an alphaMode outside 0..3 (the ALPHA table 0053b680 has 4)");
    static constexpr std::uint32_t kBlend[4] = {0x44, 0x68, 0x48, 0x46};
    // Apart from the blend word everything written here is constant, so running this step again
    // gives the same bytes.
    std::fill(record.bytes.begin() + 0x080, record.bytes.begin() + 0x0A0, std::uint8_t{0});
    record.put<std::uint64_t>(0x0A0, 0x1000000000000003ull);
    record.put<std::uint64_t>(0x0A8, 14);
    record.put<std::uint64_t>(0x0B0, 0);
    record.put<std::uint64_t>(0x0B8, 20);
    record.put<std::uint64_t>(0x0C0, 0);
    record.put<std::uint64_t>(0x0C8, 6);
    // The mode picks the low half and the high half is fixed: mode 1 gives 0x0000008000000068.
    record.put<std::uint64_t>(f::kBlendWord, (std::uint64_t{0x80} << 32) | kBlend[alpha]);
    record.put<std::uint64_t>(0x0D8, 66);
    std::fill(record.bytes.begin() + 0x0E0, record.bytes.begin() + 0x100, std::uint8_t{0});
    // Twelve words of four bytes fill 0x100 up to 0x12F.
    for (std::size_t i = 0; i < 12; ++i) record.put<std::uint32_t>(0x100 + 4 * i, 2);
    record.put<std::uint64_t>(0x138, 0x412412);
}

}  // namespace tovik::particle
