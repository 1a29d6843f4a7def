/*
 * Turns a gun model's console record into part lists, bone matrices and skinned meshes. The part
 * pickers filter the record's part table by its role bytes (holster, flash, light, hidden), while
 * the bone routines share place_bones, which chains eleven matrices from a root, and then spin
 * bone 3. For world gear, gear_view wraps gear_model_draw, which picks flags, LOD, bones and parts
 * together. fill_gun_model_routines hands most of this to the gear drawing as callbacks. Nothing
 * is kept between calls: animation comes from the counter passed in, and a malformed record throws
 * with the routine's tag in front.
 */
#include "gun_model_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "gun_model_draw.h"
#include "host_slot.h"
#include "zh_math.h"

namespace tovik::mods {

namespace {

// These tags only prefix error texts. Helpers shared by several routines take the tag as an
// argument, so a failure names the caller it happened under.
constexpr std::string_view kAttachRoutine = "003855d0";
constexpr std::string_view kGearRoutine = "003836b0";
constexpr std::string_view kHolsterRoutine = "0038598c";
constexpr std::string_view kAttachMatrixRoutine = "003870c0";
constexpr std::string_view kDrawKindRoutine = "0038a918";

[[noreturn]] void raise(std::string_view routine, const std::string& text) {
    throw std::runtime_error(std::string(routine) + ": " + text);
}

// Role bytes are signed so that 0xFF reads as -1, which same_part takes as "no such part".
std::int8_t signed_byte(const GunModel& model, std::size_t offset, std::string_view routine) {
    return static_cast<std::int8_t>(gun_model_byte(model, offset, routine));
}

// A negative `named` matches no part, so an absent role excludes nothing.
bool same_part(std::uint64_t part, std::int8_t named) {
    return named >= 0 && part == static_cast<std::uint64_t>(named);
}

ConsoleMatrix zero_matrix() {
    return ConsoleMatrix{};
}

// The counter is masked before it gets here, so the angle stays small enough for float precision;
// whole turns are not removed.
float radians(std::uint32_t degrees) {
    return static_cast<float>(degrees) * 0.017453292f;
}

// Bones 1..10 from bone 0: each takes its parent's axes, and its parent's
// translation moved by its offset along bone 0's axes.
template <typename ParentError>
GunBoneMatrices place_bones(const GunModel& model, const ConsoleMatrix& root,
                            const ParentError& parent_error) {
    // Bone i's offset and parent lie 0x20 * i past 0x150, so bone 1 reads 0x170..0x17C. Bone 0's
    // own offset at 0x150 is not applied here; offset_gun_part_matrix does that.
    GunBoneMatrices bones;
    bones.fill(zero_matrix());
    bones[0] = root;
    for (std::int32_t i = 1; i <= 10; ++i) {
        const std::size_t at = 0x20 * static_cast<std::size_t>(i);
        const auto parent = static_cast<std::int32_t>(gun_record_word(model, 0x15C + at));
        // A parent must come earlier in the array, since its matrix is read just below.
        // `parent_error` has to throw: if it returned, a negative parent would index outside the
        // array and a later one would give a zero matrix.
        if (parent < 0 || parent >= i) parent_error(i, parent);
        const float x = gun_record_float(model, 0x150 + at);
        const float y = gun_record_float(model, 0x154 + at);
        const float z = gun_record_float(model, 0x158 + at);
        ConsoleMatrix bone = bones[static_cast<std::size_t>(parent)];
        for (std::size_t c = 0; c < 3; ++c) {
            // The offset runs along the root's axes, which equal the parent's because no bone is
            // rotated during placement. With an identity root, a parent at (1, 0, 0) and an offset
            // of (0, 2, 0) put the bone at (1, 2, 0).
            bone[12 + c] = bone[12 + c] + x * root[c] + y * root[4 + c] + z * root[8 + c];
        }
        bones[static_cast<std::size_t>(i)] = bone;
    }
    return bones;
}

// The angle steps by 81 degrees every second count and the sequence repeats after 64 counts;
// counters 2 and 3 both give 81 degrees. It must run after place_bones: bones hanging from bone 3
// are already placed by then and do not turn with it.
void spin_about_y(GunBoneMatrices& bones, std::uint32_t counter) {
    const float b = radians(81 * ((counter >> 1) & 31));
    const float c = zh_math::cosf(b);
    const float s = zh_math::sinf(b);
    rotate_bone_matrix(bones[3], Rotation3{c, 0, -s, 0, 1, 0, s, 0, c});
}

// The parts below `count` that are none of the holster, flash, light and
// attach-point-0 hidden parts (read in that order) and have a record at
// `base`.
template <typename ReadByte>
GunPartList parts_outside_roles(const GunModel& model, std::uint8_t count, std::size_t base,
                                const ReadByte& read_byte) {
    // All four role bytes are read before any part is looked at, so a read that throws does so
    // even when `count` is 0.
    std::array<std::int8_t, 4> excluded{};
    const std::array<std::size_t, 4> roles{0x410, 0x411, 0x412, 0x414};
    for (std::size_t i = 0; i < roles.size(); ++i) {
        excluded[i] = static_cast<std::int8_t>(read_byte(roles[i]));
    }
    GunPartList parts;
    for (std::uint64_t p = 0; p < count; ++p) {
        bool skipped = false;
        for (const std::int8_t e : excluded) skipped = skipped || same_part(p, e);
        // A zero first word marks a part with no record at this base, so the result can have gaps,
        // such as parts 0, 2 and 5.
        if (skipped || gun_record_word(model, base + 0x10 * p) == 0) continue;
        parts.push_back(p);
    }
    return parts;
}

}  // namespace

// When `flag` is set the record is not read at all, so a record too short for byte 0x417 matters
// only with the flag clear.
bool gun_model_attach_default(const GunModel& model, bool flag) {
    return !flag && gun_model_byte(model, 0x417, kAttachMatrixRoutine) == 0;
}

// Lists the parts to draw at one attach point, in part order. The list may hold the flash part
// twice, so it must not be treated as a set.
GunPartList gun_parts_at_attach_point(const GunModel& model, std::uint32_t point,
                                      const FlashCounters& flash, std::int64_t lod, bool skip,
                                      bool light) {
    if (point > 7) raise(kAttachRoutine, "attach point outside 0..7");
    const std::size_t base = gun_part_records_base(lod, kAttachRoutine);
    const std::uint8_t count = gun_model_byte(model, 0x40C, kAttachRoutine);
    // Part indices times 0x10 are added to the table base, so a larger count would read texture
    // ids as part records.
    if (count > 8) raise(kAttachRoutine, "more than 8 parts (the texture ids +3c0 / +3d0 overlap)");

    const std::int8_t light_part = signed_byte(model, 0x412, kAttachRoutine);
    // -1 switches an exclusion off: the light part stays in when `light` is set, and the holster
    // part stays in only at points 3 and 4.
    const std::int8_t light_excluded = light ? std::int8_t{-1} : light_part;
    const std::uint8_t spin = gun_model_byte(model, 0x415, kAttachRoutine);
    const std::int8_t holster_excluded =
        (point == 3 || point == 4) ? std::int8_t{-1} : signed_byte(model, 0x410, kAttachRoutine);
    // The record names two hidden parts. Point 0, and point 6 while `light` is set, leave out the
    // one at 0x414; the other points leave out the one at 0x413.
    const std::size_t hidden_at = (point == 0 || (point == 6 && light)) ? 0x414 : 0x413;
    const std::int8_t hidden = signed_byte(model, hidden_at, kAttachRoutine);
    const std::int8_t flash_part = signed_byte(model, 0x411, kAttachRoutine);

    const auto firing = [](std::uint8_t counter) { return counter == 1 || counter == 2; };
    GunPartList parts;
    for (std::uint64_t p = 0; p < count; ++p) {
        if (gun_record_word(model, base + 0x10 * p) == 0) continue;
        // These exclusions come before the flash test, so a flash part that is also hidden at this
        // point stays out even while firing.
        if (same_part(p, light_excluded) || same_part(p, holster_excluded) ||
            same_part(p, hidden)) {
            continue;
        }
        if (!same_part(p, flash_part)) {
            parts.push_back(p);
            continue;
        }
        // From here on the part is the flash part. `skip` drops it whatever the spin byte or the
        // counters say.
        if (skip) continue;
        // A model with the spin byte set lists its flash part twice at any attach point, without
        // looking at the counters. Otherwise it appears once, and only at point 0 or 1 while that
        // point's own counter is 1 or 2: counters {2, 0} show it at point 0 but not at point 1.
        if (spin != 0) {
            parts.push_back(p);
            parts.push_back(p);
        } else if ((point == 0 && firing(flash[0])) || (point == 1 && firing(flash[1]))) {
            parts.push_back(p);
        }
    }
    return parts;
}

// Takes no LOD: it reads the table at 0x2C0 only, and applies the same role filter as
// gear_model_draw.
GunPartList collect_gun_part_records(const GunModel& model) {
    const std::uint8_t count = gun_model_byte(model, 0x40C, kGearRoutine);
    if (count > 8) {
        raise(kGearRoutine, "more than 8 parts (the records +2c0 and the texture ids +3c0 overlap)");
    }
    return parts_outside_roles(model, count, 0x2C0, [&model](std::size_t offset) {
        return gun_model_byte(model, offset, kGearRoutine);
    });
}

std::optional<std::uint64_t> gun_holster_part(const GunModel& model, std::int64_t lod) {
    const std::int8_t h = signed_byte(model, 0x410, kHolsterRoutine);
    // Only -1 means "no holster". Another negative value, such as -2, becomes 254 in the unsigned
    // test below and throws.
    if (h == -1) return std::nullopt;
    if (static_cast<std::uint8_t>(h) > 7) {
        raise(kHolsterRoutine, "holster part " + std::to_string(h) +
                                   " outside 0..7 (the record and texture areas)");
    }
    if (static_cast<std::uint8_t>(h) >= gun_model_byte(model, 0x40C, kHolsterRoutine)) {
        raise(kHolsterRoutine, "holster part " + std::to_string(h) +
                                   " not below +40c (the original sends whatever record is there)");
    }
    const std::size_t r =
        gun_part_records_base(lod, kHolsterRoutine) + 0x10 * static_cast<std::size_t>(h);
    // The size bytes are read before the record word is tested, so a record cut short here throws
    // even when its word is set.
    const std::uint8_t low = gun_model_byte(model, r + 4, kHolsterRoutine);
    const std::uint8_t high = gun_model_byte(model, r + 5, kHolsterRoutine);
    if (gun_record_word(model, r) != 0) return static_cast<std::uint64_t>(h);
    // A zero word with a zero size is an empty record and yields no holster at this LOD; a zero
    // word with a size is malformed and throws.
    if (low != 0 || high != 0) {
        raise(kHolsterRoutine, "holster record word 0 with a QWC (a REF from address 0)");
    }
    return std::nullopt;
}

// Returns 4 for the part named at 0x411 and 1 for the others, the values
// GearDrawRecord::thermal_class lists for the named part and for a gun.
std::uint32_t gun_part_draw_kind(const GunModel& model, std::uint64_t part) {
    if (part >= gun_model_byte(model, 0x40C, kDrawKindRoutine)) {
        raise(kDrawKindRoutine, "part outside +40c");
    }
    return same_part(part, signed_byte(model, 0x411, kDrawKindRoutine)) ? 4 : 1;
}

// Applies the rotation in the bone's own axes and leaves its translation alone, so the bone turns
// in place.
void rotate_bone_matrix(ConsoleMatrix& bone, const Rotation3& rotation) {
    // The copy is needed because each new row mixes all three old rows; writing in place would
    // feed rotated rows into the next ones.
    const ConsoleMatrix old = bone;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            bone[4 * r + c] = rotation[3 * r] * old[c] + rotation[3 * r + 1] * old[4 + c] +
                              rotation[3 * r + 2] * old[8 + c];
        }
    }
}

// Builds the bones from an identity root, so they are in the model's own space and the caller has
// to place them.
GunBoneMatrices compute_gun_bone_matrices(const GunModel& model, std::uint32_t counter) {
    GunBoneMatrices bones =
        place_bones(model, kConsoleIdentity, [](std::int32_t bone, std::int32_t parent) {
            raise(kGearRoutine, "GUN bone " + std::to_string(bone) + " parent " +
                                    std::to_string(parent) +
                                    " not below it (the original reads a stale matrix)");
        });
    if (gun_model_byte(model, 0x415, kGearRoutine) != 0) spin_about_y(bones, counter);
    return bones;
}

GunBoneMatrices gun_attach_bone_matrices(const GunModel& model, const ConsoleMatrix& root,
                                         bool spin_x, std::uint32_t counter,
                                         std::string_view routine) {
    GunBoneMatrices bones = place_bones(model, root, [routine](std::int32_t bone,
                                                               std::int32_t parent) {
        raise(routine, "GUN bone " + std::to_string(bone) + " parent " + std::to_string(parent) +
                           " not below it (the original reads a stale matrix)");
    });
    // The firing spin turns bone 3 about its x axis by 72 degrees every second count, repeating
    // after 16 counts. It is applied before the y spin; the two do not commute, so swapping them
    // changes the pose when both are active.
    if (spin_x) {
        const float a = radians(72 * ((counter >> 1) & 7));
        const float c = zh_math::cosf(a);
        const float s = zh_math::sinf(a);
        rotate_bone_matrix(bones[3], Rotation3{1, 0, 0, 0, c, s, 0, -s, c});
    }
    if (gun_model_byte(model, 0x415, routine) != 0) spin_about_y(bones, counter);
    return bones;
}

GunBoneMatrices gun_attach_point_matrix(const GunModel& model, const ConsoleMatrix& attach,
                                        std::uint32_t point, const FlashCounters& flash,
                                        std::uint32_t counter) {
    if (point > 7) raise(kAttachMatrixRoutine, "attach point outside 0..7");
    // Only points 0 and 1 have a counter. The test for 1 or 2 matches the one that shows the flash
    // part in gun_parts_at_attach_point, so keep the two in step.
    const std::uint8_t s = point == 0 ? flash[0] : point == 1 ? flash[1] : 0;
    return gun_attach_bone_matrices(model, attach, s == 1 || s == 2, counter, kAttachMatrixRoutine);
}

// Moves a matrix by bone 0's offset, measured along that matrix's own axes. The axes are
// unchanged, and reading them from `matrix` while writing to `out` keeps input and result apart.
ConsoleMatrix offset_gun_part_matrix(const GunModel& model, const ConsoleMatrix& matrix) {
    const float x = gun_record_float(model, 0x150);
    const float y = gun_record_float(model, 0x154);
    const float z = gun_record_float(model, 0x158);
    ConsoleMatrix out = matrix;
    for (std::size_t c = 0; c < 3; ++c) {
        out[12 + c] = out[12 + c] + x * matrix[c] + y * matrix[4 + c] + z * matrix[8 + c];
    }
    return out;
}

// Sums four directional lights, each weighted by d plus roughly d to the 16th, where d is the
// normal's dot product with the light's direction.
std::array<std::int32_t, 3> light_vertex_colour(const LightRig& rig,
                                                const std::array<float, 3>& normal,
                                                float maximum) {
    std::array<float, 3> colour{0, 0, 0};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& dir = rig.directions[k];
        float d = normal[0] * dir[0] + normal[1] * dir[1] + normal[2] * dir[2];
        // The floor keeps d positive, since the bit trick below works as a logarithm only for
        // positive floats. It also means a light behind the surface still adds about 0.02 of its
        // colour.
        if (d < 0.02f) d = 0.02f;
        // The console's fast 16th power: the exponent field scaled through
        // the float's bit pattern.
        float t = static_cast<float>(std::bit_cast<std::int32_t>(d)) * 16.0f - 15980298240.0f;
        // The subtracted constant is 15 times the bit pattern of 1.0f, so d = 1 gives exactly 1
        // and d = 0.5 gives 2 to the power -16. The clamps keep t inside the int32 range, because
        // converting a larger float is undefined; 2147483520 is the largest float below 2 to the
        // power 31.
        if (t < -2147483648.0f) t = -2147483648.0f;
        if (t > 2147483520.0f) t = 2147483520.0f;
        const float g = std::bit_cast<float>(static_cast<std::int32_t>(t));
        const float s = d + g;
        for (std::size_t c = 0; c < 3; ++c) colour[c] = colour[c] + s * rig.colours[k][c];
    }
    std::array<std::int32_t, 3> out{};
    for (std::size_t c = 0; c < 3; ++c) {
        float v = colour[c];
        if (v > maximum) {
            v = maximum;
        } else if (v < 0) {
            v = 0;
        }
        // Clamping comes first, so the floor rounds a value within 0..maximum and never goes below
        // 0.
        out[c] = static_cast<std::int32_t>(std::floor(v));
    }
    return out;
}

void check_gun_part_chunks(const GunPartMesh& part, const GunBoneMatrices& bones, SkmMesh& mesh) {
    if (!gun_parts_single_group(part)) {
        throw std::runtime_error(
            "gun part: chunks outside the single-group entries 8 / 10 and the flare entries "
            "12 / 14 (render programs not ported)");
    }
    // Each palette entry holds 32 floats, and the bone's matrix fills both halves. The bones go in
    // unchanged, unlike in gun_bone_palette, which first takes out the bone positions.
    std::array<SkmPaletteEntry, 11> palette;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        std::copy(bones[i].begin(), bones[i].end(), palette[i].begin());
        std::copy(bones[i].begin(), bones[i].end(), palette[i].begin() + 16);
    }
    // The context points into the local palette, so it is valid only during this call.
    read_skm_meshes(part.model, SkinContext{palette[0].data(), 11}, MorphContext{}, mesh);
}

SkmMesh skin_gun_part(const GunPartMesh& part, const GunBoneMatrices& bones) {
    SkmMesh mesh;
    check_gun_part_chunks(part, bones, mesh);
    return mesh;
}

std::vector<gfx::SkinPaletteEntry> gun_bone_palette(const GunBonePositions& positions,
                                                    const GunBoneMatrices& bones) {
    // A row-vector matrix stored row by row is the column-major matrix of
    // the same transform, so each bone goes in as it stands.
    std::vector<gfx::SkinPaletteEntry> palette(11);
    for (std::size_t i = 0; i < 11; ++i) {
        ConsoleMatrix m = bones[i];
        const auto& p = positions[i];
        for (std::size_t c = 0; c < 3; ++c) {
            // Takes out the bone's position p, so a vertex v ends up at (v - p) turned by the bone
            // plus the bone's translation. With unturned axes, p = (1, 0, 0) and a bone at (5, 0,
            // 0), the stored translation is 4 and a vertex at (1, 0, 0) lands on the bone at 5.
            m[12 + c] = bones[i][12 + c] -
                        (p[0] * bones[i][c] + p[1] * bones[i][4 + c] + p[2] * bones[i][8 + c]);
        }
        std::copy(m.begin(), m.end(), palette[i].begin());
        std::copy(m.begin(), m.end(), palette[i].begin() + 16);
    }
    return palette;
}

std::vector<gfx::SkinPaletteEntry> gun_replacement_palette(const GunReplacementPart& part,
                                                           const GunBoneMatrices& bones) {
    return gun_bone_palette(part.bone_positions, bones);
}

// Decides whether and how one piece of world gear is drawn. `position` must be relative to the
// viewer, since its length picks the LOD; `world` is applied to the bones only.
GearDraw gear_model_draw(const GunModel& model, std::int32_t alpha, std::int32_t flag_input,
                         const ConsoleMatrix& world, const std::array<float, 3>& position,
                         std::uint32_t counter, const ComposeDrawFlags& compose_draw_flags) {
    GearDraw draw;
    if (gear_model_byte(model, 0x417) != 0) return draw;
    // Bit 0x80 means not fading. A fade of -1 widened to 32 bits has it set and gives 128; a fade
    // of 63 gives alpha 64 but leaves 63 in the parameters.
    const bool full = (alpha & 0x80) != 0;
    draw.alpha = static_cast<std::uint8_t>(full ? 128 : alpha + 1);
    draw.parameters = {1, 5, static_cast<std::uint32_t>(full ? 128 : alpha), 3};
    draw.flags = host_slot(compose_draw_flags, "Gear model drawing", "compose_draw_flags",
                           0x003836b0)(0, flag_input, 0x480000);
    // Negative flags mean "do not draw". A fresh GearDraw is returned so that the alpha and
    // parameters already filled in do not leak out.
    if (draw.flags < 0) return GearDraw{};
    const float distance = std::sqrt(position[0] * position[0] + position[1] * position[1] +
                                     position[2] * position[2]);
    // Without this test a NaN distance would fail the comparison below and quietly select LOD 1.
    if (!std::isfinite(distance)) raise(kGearRoutine, "a non-finite view distance");
    // LOD 0 is used below a distance of 22 and LOD 1 from 22 on: (0, 0, 21) gives 0 and (0, 0, 22)
    // gives 1.
    draw.lod = distance / 22.0f < 1.0f ? 0 : 1;
    if ((draw.flags & 0x80) != 0) {
        raise(kGearRoutine, "flags with 0x80 (the depth-faded alpha 00383984..) are not ported");
    }
    GunBoneMatrices bones =
        place_bones(model, kConsoleIdentity, [](std::int32_t bone, std::int32_t parent) {
            raise(kGearRoutine, "gear bone " + std::to_string(bone) + " parent " +
                                    std::to_string(parent) +
                                    " not below it (the original reads a stale slot)");
        });
    if (gear_model_byte(model, 0x415) != 0) spin_about_y(bones, counter);
    // The bones are built and spun in model space first and taken to the world last, so the spin
    // stays about the model's own axis.
    for (std::size_t i = 0; i < bones.size(); ++i) draw.bones[i] = multiply_matrices(bones[i], world);

    const std::uint8_t count = gear_model_byte(model, 0x40C);
    if (count > 8) raise(kGearRoutine, "more than 8 parts (the texture ids +3c0 / +3d0 overlap)");
    draw.parts = parts_outside_roles(model, count, gun_part_records_base(draw.lod, kGearRoutine),
                                     [&model](std::size_t offset) {
                                         return gear_model_byte(model, offset);
                                     });
    // Set only after every check has passed; gear_view relies on it to tell a drawable result from
    // an empty one.
    draw.valid = true;
    return draw;
}

GearView gear_view(const GunModel& model, std::int8_t fade, float value,
                   const GunBoneMatrices& palette, const std::array<float, 4>& position,
                   std::uint32_t frame, const ComposeDrawFlags& compose_draw_flags) {
    // `value` is passed on as its bit pattern, not converted: 1.0f arrives as 0x3F800000. Of
    // `palette` only entry 0 is used, as the world matrix, and the w of `position` is dropped.
    const GearDraw draw = gear_model_draw(model, fade, std::bit_cast<std::int32_t>(value),
                                          palette[0], {position[0], position[1], position[2]},
                                          frame, compose_draw_flags);
    GearView view;
    // The returned view still has `drawn` false and no parts.
    if (!draw.valid) return view;
    view.lod = draw.lod;
    for (const std::uint64_t part : draw.parts) view.parts.push_back(static_cast<std::uint32_t>(part));
    view.palette = draw.bones;
    view.alpha = draw.alpha;
    // A negative fade becomes 128, the same full value alpha takes; otherwise the fade is kept as
    // given, one less than alpha.
    view.fade = fade < 0 ? 128 : static_cast<std::uint8_t>(fade);
    view.drawn = true;
    return view;
}

// Does not set `gear_view`, which needs a ComposeDrawFlags this function is not given; the caller
// must bind it before world gear is drawn.
void fill_gun_model_routines(GunModelRoutines& routines, const WeaponModelLibrary& library) {
    // The library is captured by reference, so it must outlive `routines` and every copy of this
    // callback.
    routines.decode_gun_part = [&library](std::uint32_t handle, const GunModel& model,
                                          std::uint64_t part, std::int32_t lod) {
        return decode_gun_part(model, library.model_parts(handle), part, lod);
    };
    routines.check_gun_part_chunks = [](const GunPartMesh& part, const GunPalette& palette,
                                        SkinnedPart& geometry) {
        check_gun_part_chunks(part, palette, geometry.mesh);
    };
    // Without worker threads a replaced part is skinned on the processor
    // into the part's own geometry, posed by the gun's bones.
    routines.set_replacement_bone_palette = [](const GunReplacementPart& part,
                                               const GunPalette& palette, SkinnedPart& geometry) {
        skin_replacement_part(part, gun_replacement_palette(part, palette), geometry);
    };
    routines.gpu_skinnable = replacement_part_gpu_skinnable;
    routines.gun_attach_point_matrix = [](std::uint32_t, const GunModel& model,
                                          const ConsoleMatrix& attach, std::uint32_t point,
                                          std::array<std::uint8_t, 2>& flash,
                                          std::uint32_t frame) {
        return gun_attach_point_matrix(model, attach, point, flash, frame);
    };
    routines.assign_gun_attach_points = [](std::uint32_t, const GunModel& model,
                                           std::uint32_t point, std::array<std::uint8_t, 2>& flash,
                                           std::int32_t lod, std::uint8_t render_byte) {
        std::vector<std::uint32_t> parts;
        // `skip` is fixed to false, so the flash part depends only on the spin byte and the
        // counters, and a non-zero render byte acts as the `light` switch. The counters are read,
        // not advanced.
        for (const std::uint64_t p :
             gun_parts_at_attach_point(model, point, flash, lod, false, render_byte != 0)) {
            parts.push_back(static_cast<std::uint32_t>(p));
        }
        return parts;
    };
    routines.collect_gun_holster_parts = [](const GunModel& model,
                                            std::int32_t lod) -> std::optional<std::uint32_t> {
        const auto part = gun_holster_part(model, lod);
        if (!part) return std::nullopt;
        return static_cast<std::uint32_t>(*part);
    };
    routines.offset_gun_part_matrix = [](const GunModel& model, const ConsoleMatrix& matrix) {
        return offset_gun_part_matrix(model, matrix);
    };
}

}  // namespace tovik::mods
