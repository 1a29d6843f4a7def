/*
 * Reads a text table of 16-bit character codes and answers which glyph number belongs to a code.
 * load_char_map wraps the bytes in a CharMapReader, has parse_char_map read the header and then
 * one hex code after each newline, and finally sorts the codes into at most four pages.
 * char_map_lookup picks a page by the code's high byte and an entry by its low byte. It answers
 * 255 while map.loaded is clear; load_char_map reports success only through its return value.
 */
#include "gui_char_map.h"

#include "gui_host.h"

namespace tovik::gui {

namespace {

constexpr std::uint32_t kParseSite = 0x0043fe20u;
constexpr std::size_t kReadBuffer = 2048;

bool blank(std::uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int hex_digit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

CharMapReader::CharMapReader(std::span<const std::uint8_t> file)
    : buffer_(file.begin(), file.end()), file_size_(file.size()) {
    // Rounds up to whole 2048-byte blocks and fills with zeros: 2100 bytes become 4096. An exact
    // multiple gets no padding, so the text must then hold its own zero byte or the scan for it
    // ends in at()'s error.
    const std::size_t limit = (file.size() + kReadBuffer - 1) / kReadBuffer * kReadBuffer;
    buffer_.resize(limit, 0);
}

std::uint8_t CharMapReader::at(std::size_t position) const {
    if (position >= buffer_.size())
        throw_gui_runtime_unhosted(kParseSite, "char map parse past the read buffer");
    return buffer_[position];
}

// Works like sscanf: the result is the number of conversions made, or -1 if the text ends before
// the first. A mismatch returns the count so far, and conversions beyond the span are counted but
// not stored.
std::int32_t parse_char_map(const CharMapReader& reader, std::size_t position,
                            std::string_view format, std::span<std::int64_t> values) {
    std::size_t end = position;
    while (reader.at(end) != 0) ++end;
    std::size_t p = position;
    std::int32_t stored = 0;
    const auto ended = [&] { return stored == 0 ? -1 : stored; };
    for (std::size_t f = 0; f < format.size(); ++f) {
        const auto fc = static_cast<std::uint8_t>(format[f]);
        // One blank in the format skips any run of blanks in the text, newlines included, or none
        // at all.
        if (blank(fc)) {
            while (p < end && blank(reader.at(p))) ++p;
            continue;
        }
        const bool conversion =
            fc == '%' && f + 1 < format.size() && (format[f + 1] == 'd' || format[f + 1] == 'x');
        if (!conversion) {
            if (p >= end) return ended();
            if (reader.at(p) != fc) return stored;
            ++p;
            continue;
        }
        const bool hex = format[++f] == 'x';
        while (p < end && blank(reader.at(p))) ++p;
        if (p >= end) return ended();
        bool negative = false;
        if (reader.at(p) == '+' || reader.at(p) == '-') {
            negative = reader.at(p) == '-';
            ++p;
        }
        if (hex && p + 1 < end && reader.at(p) == '0' &&
            (reader.at(p + 1) == 'x' || reader.at(p + 1) == 'X')) {
            p += 2;
            if (p >= end || hex_digit(reader.at(p)) < 0)
                throw_gui_runtime_unhosted(kParseSite, "char map \"0x\" without a hex digit");
        }
        std::int64_t value = 0;
        int digits = 0;
        while (p < end) {
            const int d =
                hex ? hex_digit(reader.at(p))
                    : (reader.at(p) >= '0' && reader.at(p) <= '9' ? reader.at(p) - '0' : -1);
            if (d < 0) break;
            // The digit limit, leading zeros included, keeps the value far inside 64 bits. Hex
            // "0041" runs through 0, 0, 4 and 65.
            if (++digits > (hex ? 8 : 9))
                throw_gui_runtime_unhosted(kParseSite,
                                           hex ? "char map hex number over 8 digits"
                                               : "char map decimal number over 9 digits");
            value = value * (hex ? 16 : 10) + d;
            ++p;
        }
        if (digits == 0) return stored;
        if (static_cast<std::size_t>(stored) < values.size())
            values[static_cast<std::size_t>(stored)] = negative ? -value : value;
        ++stored;
    }
    return stored;
}

bool load_char_map(GuiCharMap& map, std::span<const std::uint8_t> file, bool opened) {
    if (!opened) throw_gui_runtime_unhosted(0x003696b0u, "char map file that does not open");
    if (file.size() <= 50) return false;
    const CharMapReader reader(file);
    map.count = 0;
    std::int64_t header[2] = {0, 0};
    // Two conversions are required; text after the second number is not checked, because a
    // mismatch there still returns 2.
    if (parse_char_map(reader, 0, "[CHARACTER_CODE_MAP VERSION(%d) CHAR_COUNT(%d)]", header) != 2)
        return false;
    // The count is bounded here because it later indexes map.codes.
    if (header[0] != 1 || header[1] < 1 || header[1] > GuiCharMap::kMaxCodes) return false;
    std::size_t search = 1;
    for (std::int64_t k = 0; k < header[1]; ++k) {
        while (true) {
            if (search >= reader.file_size() || reader.at(search) == 0) return false;
            if (reader.at(search) == '\n') break;
            ++search;
        }
        ++search;
        std::int64_t code[1] = {0};
        if (parse_char_map(reader, search, "%x", code) != 1) return false;
        if (code[0] < 0 || code[0] > 0xFFFF) return false;
        map.codes[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(code[0]);
        ++map.count;
    }
    // The first code must be the space, so that index 0 comes out of the lookup as 32.
    if (map.codes[0] != 0x20) return false;
    map.page_index.fill(-1);
    map.page_index[0] = 0;
    // Codes below 32 map to themselves, and the lookup returns them without the offset.
    for (std::size_t c = 0; c < 32; ++c) map.pages[0][c] = static_cast<std::uint8_t>(c);
    std::int8_t next_page = 1;
    for (std::int32_t k = 0; k < map.count; ++k) {
        const std::uint16_t code = map.codes[static_cast<std::size_t>(k)];
        std::int8_t& page = map.page_index[code >> 8];
        if (page == -1) {
            // Page 0 belongs to high byte 0, which leaves three for other high bytes; a fourth one
            // fails the load.
            if (next_page == 4) return false;
            page = next_page++;
        }
        // If a code appears twice, the later index wins.
        map.pages[static_cast<std::size_t>(page)][code & 0xFF] = static_cast<std::uint8_t>(k);
    }
    return true;
}

std::uint8_t char_map_lookup(const GuiCharMap& map, std::uint16_t code) {
    if (!map.loaded) return 255;
    const std::int8_t page = map.page_index[code >> 8];
    if (page == -1) return 255;
    const std::uint8_t c = map.pages[static_cast<std::size_t>(page)][code & 0xFF];
    if (c == 255) return 255;
    if (code < 32) return c;
    // The table index is shifted past the 32 control codes: a code listed fifth has index 4 and
    // gives 36.
    return static_cast<std::uint8_t>(c + 32);
}

}  // namespace tovik::gui
