#pragma once
// A gun part's chunks read from the gun's HOG bytes by the model record the
// loader filled: the checked reads of the record's part descriptors, the
// part's .SKM chunks with what the drawing tests of each, its texture id,
// and what kind of chunks a part holds. The gear drawing, the mods' gun
// replacements and the mod tool's gun export share these. Each error names
// the console routine it follows by its address.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "gun_model.h"
#include "skm_model.h"

namespace tovik {

// One decoded chunk of a gun part: its render program (8 and 10 single-group
// entries, 12 and 14 flares), its group count and whether it carries a
// second word (a bone other than 0: in any group of a chunk that is not a
// flare, in the first group of a flare, or a flare without groups).
struct GunPartChunk {
    std::int16_t program = 0;
    std::uint32_t groups = 1;
    bool second_word = false;
    std::uint32_t byte_count = 0;  // the chunk's byte range in the model
};

// A decoded gun part, shared and never changed once made: what the drawing
// tests of each chunk, the texture slot, and the SKM chunks the processor
// skins (empty for a part described by its chunk tests alone).
struct GunPartMesh {
    std::vector<GunPartChunk> chunks;
    std::int16_t texture_slot = 0;
    SkmModel model{};
};

// Every chunk is a flare or a single-group entry (programs 8 and 10) of
// exactly one group: the chunks the port's gun skinning draws.
bool gun_parts_single_group(const GunPartMesh& mesh);
// The chunk list is not empty and every chunk is a flare.
bool gun_parts_all_flare(const GunPartMesh& mesh);
// No chunk carries a second word.
bool gun_parts_plain(const GunPartMesh& mesh);

}  // namespace tovik

namespace tovik::mods {

// The record byte at `offset` (0..0x41f, else std::out_of_range); an
// unwritten byte raises "<routine>: gun model byte +<offset> undefined".
std::uint8_t gun_model_byte(const GunModel& model, std::size_t offset, std::string_view routine);
// The same for the gear draw: "003836b0: gear model byte +<offset> undefined".
std::uint8_t gear_model_byte(const GunModel& model, std::size_t offset);

// 0x2c0 for LOD 0, 0x340 for LOD 1.
std::size_t gun_part_records_base(std::int64_t lod, std::string_view routine);

// Part `part` (0..7) at `lod` from the HOG bytes its record points into:
// its SKM chunks with their tests and its texture id.
GunPartMesh decode_gun_part(const GunModel& model, std::span<const std::uint8_t> hog,
                            std::uint64_t part, std::int64_t lod);

}  // namespace tovik::mods
