#pragma once
// Builds one gun model record from one gun HOG held in memory, as the
// console's loader did: the .SKL text laid out as part records, the .GUN bone
// block copied, every .SKM member registered as a mesh descriptor, parts
// matched to meshes, texture ids asked of a texture host, the attach point
// summed along the bone chain and the LOD1 box worked out. The loader's stack
// buffers are mirrored by a reader struct with written flags, and every case
// in which the console would have read bytes never stored, or written past
// those buffers, is refused with the routine's address.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gun_hog_view.h"
#include "gun_model.h"
#include "gun_texture_host.h"

namespace tovik {

inline constexpr std::size_t kReaderStructSize = 1600;

struct ReaderStruct {
    std::array<std::uint8_t, kReaderStructSize> bytes{};
    std::array<std::uint8_t, kReaderStructSize> written{};
};

std::vector<HogMember> read_gun_hog_members(const HogView& hog);
// The name from its last '.' on; the whole name when it has none.
std::string member_extension(std::string_view name);
void reader_store_word(ReaderStruct& reader, std::size_t position, std::uint32_t value,
                       std::string_view tag);
void reader_store_byte(ReaderStruct& reader, std::size_t position, std::uint8_t value,
                       std::string_view tag);
// True when the 8 bytes are zero; a written nonzero byte answers false at
// once, otherwise an unwritten byte is refused.
bool is_zero8(const std::uint8_t* bytes, const std::uint8_t* written, std::string_view tag);
// The index of the last SKM name equal to the part name, 16 when none.
std::size_t find_skm_by_part_name(const std::array<std::uint8_t, 16>& name,
                                  const std::array<std::uint8_t, 16>& written,
                                  const ReaderStruct& reader, std::size_t skm_count);
void read_skl_text(ReaderStruct& reader, const HogView& hog, std::int64_t start, std::int64_t size);
void make_skm_descriptor(ReaderStruct& reader, std::size_t at, const HogView& hog,
                         std::int64_t member_offset, std::int32_t member_size);

// `model` must come from init_gun_model. A refusal leaves it part-filled and
// unusable.
std::vector<Lod1Chunk> read_gun_hog(GunModel& model, const HogView& hog, GunTextureHost* host);

}  // namespace tovik
