#pragma once
// A gun part's chunks read from the gun's HOG bytes by the model record the
// loader filled: the checked reads of the record's part descriptors, the
// part's .SKM chunks and texture id, and what kind of chunks a part holds.
// The draw, the mods' gun replacements and the mod tool's gun export share
// these. Each error names the console routine it follows by its address.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "gun_model.h"
#include "skm_model.h"

namespace tovik::mods {

// The record byte at `offset` (0..0x41f, else std::out_of_range); an
// unwritten byte raises "<routine>: gun model byte +<offset> undefined".
std::uint8_t gun_model_byte(const GunModel& model, std::size_t offset, std::string_view routine);
// The same for the gear draw: "003836b0: gear model byte +<offset> undefined".
std::uint8_t gear_model_byte(const GunModel& model, std::size_t offset);

// 0x2c0 for LOD 0, 0x340 for LOD 1.
std::size_t gun_part_records_base(std::int64_t lod, std::string_view routine);

// A gun part decoded from the gun's HOG bytes: its SKM chunks and its
// texture id.
struct DecodedGunPart {
    SkmModel mesh;
    std::int16_t texture_id = 0;
};

// Part `part` (0..7) at `lod` from the HOG bytes its record points into.
DecodedGunPart decode_gun_part(const GunModel& model, std::span<const std::uint8_t> hog,
                               std::uint64_t part, std::int64_t lod);

// A flare chunk (programs 12 and 14): one bone, no normals.
bool gun_chunk_is_flare(std::int32_t program);
// A chunk the port's gun skinning draws: a flare, or a single-group entry
// (programs 8 and 10) with exactly one bone group.
bool gun_chunk_single_group(std::int32_t program, std::size_t groups);
// Every chunk of the part is drawn by the port's skinning.
bool gun_parts_single_group(const DecodedGunPart& part);
// The part has chunks and every one is a flare.
bool gun_parts_all_flare(const DecodedGunPart& part);

}  // namespace tovik::mods
