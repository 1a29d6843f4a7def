#pragma once
// The character-code map of the disc ("QKV_CHAR.MAP"): the front-end fonts
// hold only the characters it lists, and it turns a 16-bit character code
// into the 8-bit character the fonts draw. Codes 0-31 always map to
// themselves; the k-th listed code is drawn with font character 32 + k.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tovik::gui {

struct GuiCharMap {
    static constexpr std::int32_t kMaxCodes = 222;
    std::int32_t count = 0;
    std::array<std::uint16_t, kMaxCodes> codes{};
    std::array<std::array<std::uint8_t, 256>, 4> pages{};
    std::array<std::int8_t, 256> page_index = filled_index();
    bool loaded = false;

private:
    static std::array<std::int8_t, 256> filled_index() {
        std::array<std::int8_t, 256> index{};
        index.fill(-1);
        return index;
    }
};

// The map file as the reader sees it: the file followed by zero bytes up to
// the next multiple of 2048 (the console's read buffer). Reading at or past
// that limit raises "gui runtime: unhosted char map parse past the read
// buffer (0043fe20)".
class CharMapReader {
public:
    explicit CharMapReader(std::span<const std::uint8_t> file);
    std::uint8_t at(std::size_t position) const;
    std::size_t file_size() const { return file_size_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t file_size_ = 0;
};

// A small scanf from `position` to the first zero byte: blanks in the format
// skip blanks, "%d" and "%x" read signed numbers (an optional "0x" before
// hexadecimal digits), anything else must match. Answers the number of
// values stored, or -1 when the input ends before the first conversion.
// Malformed numbers raise the unhosted errors "char map \"0x\" without a hex
// digit", "char map hex number over 8 digits" and "char map decimal number
// over 9 digits" (0043fe20).
std::int32_t parse_char_map(const CharMapReader& reader, std::size_t position,
                            std::string_view format, std::span<std::int64_t> values);

// Fills the map from the file; false (and `loaded` left to the caller) when
// the file is too short, its header or a code line is bad, its first code is
// not the space or it needs more than four pages. A file that did not open
// raises "gui runtime: unhosted char map file that does not open (003696b0)".
bool load_char_map(GuiCharMap& map, std::span<const std::uint8_t> file, bool opened);

// The font character of a code; 255 when the map is not loaded or the
// code's page is unknown.
std::uint8_t char_map_lookup(const GuiCharMap& map, std::uint16_t code);

}  // namespace tovik::gui
