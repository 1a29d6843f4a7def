#pragma once
// A gun HOG held in memory, as the gun model loader and the LOD1 bounds read
// it: every byte read is bounded by the HOG and, when a defined map is given,
// by that map, and is refused with the routine's tag otherwise.

#include <cstdint>
#include <string>
#include <string_view>

namespace tovik {

struct HogView {
    const std::uint8_t* bytes = nullptr;
    std::int64_t length = 0;
    const std::uint8_t* defined = nullptr;  // one byte per HOG byte, 0 = undefined
    bool has_map = false;
};

struct HogMember {
    std::string name;
    std::uint64_t offset = 0;  // absolute in the HOG
    std::int32_t size = 0;
};

// One LOD1 chunk of a loaded model: its HOG offset, block count and MSCAL
// entry; the last two bytes are never set.
struct Lod1Chunk {
    std::uint32_t hog_offset = 0;
    std::uint32_t block_count = 0;
    std::uint16_t mscal = 0;
};

bool hog_readable(const HogView& hog, std::int64_t position);
// An unreadable byte throws tag + ": reads HOG +<hex> (undefined)" inside the
// HOG, or " (outside the HOG)" beyond it.
std::uint8_t hog_byte_checked(const HogView& hog, std::int64_t position, std::string_view tag);
// Little-endian 32-bit, its bytes read from position + 3 down.
std::uint32_t hog_word_checked(const HogView& hog, std::int64_t position, std::string_view tag);
// The bytes up to the first NUL.
std::string hog_string_checked(const HogView& hog, std::int64_t position, std::string_view tag);

}  // namespace tovik
