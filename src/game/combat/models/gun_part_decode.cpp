/*
 * Turns one part of a loaded gun model into decoded mesh chunks and a texture id, and sorts chunks
 * by the program they call. decode_gun_part takes the part's record from the model, checks its
 * start, size and chunk count against the descriptors in the HOG bytes, and then hands that span
 * to read_skm_model. A disagreement raises an error prefixed with a routine name instead of
 * returning a partial mesh. The predicates at the end work on the decoded result alone.
 */
#include "gun_part_decode.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tovik::mods {

namespace {

constexpr std::string_view kAttachRoutine = "003855d0";
constexpr std::string_view kGearRoutine = "003836b0";

[[noreturn]] void raise(std::string_view routine, const std::string& text) {
    throw std::runtime_error(std::string(routine) + ": " + text);
}

// The byte when the loader wrote it; "<routine>: <kind> model byte +<offset>
// undefined" otherwise.
std::uint8_t defined_byte(const GunModel& model, std::size_t offset, std::string_view routine,
                          std::string_view kind) {
    const auto name = [&] { return std::string(kind) + " model byte +" + std::to_string(offset); };
    // Tested before the flag, because gun_byte_written would throw its own range message without
    // the kind and routine wording.
    if (offset >= kGunModelRecordSize) throw std::out_of_range(name() + " outside the record");
    if (!gun_byte_written(model, offset)) raise(routine, name() + " undefined");
    return gun_raw_byte(model, offset);
}

}  // namespace

std::uint8_t gun_model_byte(const GunModel& model, std::size_t offset, std::string_view routine) {
    return defined_byte(model, offset, routine, "gun");
}

std::uint8_t gear_model_byte(const GunModel& model, std::size_t offset) {
    return defined_byte(model, offset, kGearRoutine, "gear");
}

std::size_t gun_part_records_base(std::int64_t lod, std::string_view routine) {
    if (lod == 0) return 0x2C0;
    if (lod == 1) return 0x340;
    raise(routine, "LOD " + std::to_string(lod) + " outside 0..1 (the records +2c0 / +340)");
}

DecodedGunPart decode_gun_part(const GunModel& model, std::span<const std::uint8_t> hog,
                               std::uint64_t part, std::int64_t lod) {
    if (part > 7) raise(kAttachRoutine, "part outside 0..7");
    // Records take 16 bytes each: part 3 at LOD 1 lies at 0x340 + 0x30 = 0x370.
    const std::size_t r = gun_part_records_base(lod, kAttachRoutine) + 0x10 * part;
    const std::uint64_t start = gun_record_word(model, r);
    // Low byte first: 0x2C and 0x01 give 300 quadwords, or 4800 bytes of chunks.
    const std::uint64_t quadwords = gun_model_byte(model, r + 4, kAttachRoutine) +
                                    256u * gun_model_byte(model, r + 5, kAttachRoutine);
    const std::uint64_t chunks = gun_model_byte(model, r + 7, kAttachRoutine);
    const std::uint64_t descriptors = gun_record_word(model, r + 8);
    if (start == 0 || chunks == 0) raise(kAttachRoutine, "the part has no chunks");
    // The descriptors are 2 leading bytes plus 2 per chunk, padded to 16: 7 chunks fill 16 bytes
    // exactly, while 8 need 18 and so take 32. The first comparison keeps the unsigned subtraction
    // from wrapping.
    if (start < descriptors || start - descriptors != 16 * (chunks / 8 + 1)) {
        raise(kAttachRoutine,
              "record +0 is not the chunk start after the descriptors (not ported)");
    }
    std::uint64_t end = start;
    for (std::uint64_t j = 0; j < chunks; ++j) {
        // The first byte of each pair is that chunk's size in quadwords; for chunk 2 it sits at
        // descriptors + 6.
        const std::uint64_t at = descriptors + 2 + 2 * j;
        if (at >= hog.size()) raise(kAttachRoutine, "descriptors run past the HOG");
        end += 16u * hog[at];
    }
    if (end - start != 16 * quadwords) {
        raise(kAttachRoutine,
              "record +4 (the REF tag's QWC) differs from the chunk descriptors");
    }
    if (end > hog.size()) raise(kAttachRoutine, "chunks run past the HOG");
    DecodedGunPart decoded;
    // The span begins at the descriptors, not at the first chunk. The tests above have established
    // descriptors <= start <= end <= hog.size(), which subspan needs.
    decoded.mesh = read_skm_model(hog.subspan(descriptors, end - descriptors), 11);
    if (decoded.mesh.chunks.size() != chunks) {
        raise(kAttachRoutine, "decoded chunk count differs from the record");
    }
    // Texture ids form two rows of eight 16-bit values, LOD 0 from 0x3C0 and LOD 1 from 0x3D0;
    // part 2 at LOD 1 gives 0x3C0 + 2 * 10 = 0x3D4.
    const std::size_t id = 0x3C0 + 2 * (part + 8 * static_cast<std::size_t>(lod));
    const std::uint8_t low = gun_model_byte(model, id, kAttachRoutine);
    const std::uint8_t high = gun_model_byte(model, id + 1, kAttachRoutine);
    // The cast turns 0xFFFF, the not-found id, into -1.
    decoded.texture_id = static_cast<std::int16_t>(low | high << 8);
    return decoded;
}

bool gun_chunk_is_flare(std::int32_t program) { return program == 12 || program == 14; }

bool gun_chunk_single_group(std::int32_t program, std::size_t groups) {
    return gun_chunk_is_flare(program) || ((program == 8 || program == 10) && groups == 1);
}

// A part with no chunks passes, because all_of is true on an empty range; gun_parts_all_flare
// excludes that case.
bool gun_parts_single_group(const DecodedGunPart& part) {
    return std::all_of(part.mesh.chunks.begin(), part.mesh.chunks.end(), [](const SkmChunk& c) {
        return gun_chunk_single_group(c.program, c.influences.size());
    });
}

bool gun_parts_all_flare(const DecodedGunPart& part) {
    return !part.mesh.chunks.empty() &&
           std::all_of(part.mesh.chunks.begin(), part.mesh.chunks.end(),
                       [](const SkmChunk& c) { return gun_chunk_is_flare(c.program); });
}

}  // namespace tovik::mods
