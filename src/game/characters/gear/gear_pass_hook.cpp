/*
 * Connects the weapon, backpack and projectile drawing to a character skinning pass.
 * wire_character_pass installs the pass's callbacks; the gear one wraps the frame mesh in a
 * GearMeshFrame on each call and runs draw_gear over it, whose part appends come back through the
 * services built here. The callbacks hold plain references to the pass, the draw order and the
 * GearDrawing, so those objects must outlive them.
 */
#include "gear_pass_hook.h"

#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

#include "actor_pieces.h"
#include "character_replacements.h"
#include "host_slot.h"
#include "worker_pool.h"

namespace tovik {

namespace {

// One gear part's lists, reused for every part.
struct GearAppendScratch {
    // The character append functions take parallel lists, so the four lists keep exactly one
    // element and `set` overwrites index 0 in place.
    std::vector<AnimatedCharacterGeometry> parts{1};
    std::vector<bool> textured{false};
    std::vector<std::uint32_t> texture_ids{0};
    std::vector<PartSource> sources{1};

    // An untextured part names no image: index 0 is the first character
    // texture of the list the frame is drawn with.
    void set(const SkinnedPart& geometry, std::uint32_t texture_id, bool is_textured) {
        parts[0] = geometry;
        textured[0] = is_textured;
        texture_ids[0] = is_textured ? texture_id : kNoImage;
    }
    static constexpr std::uint32_t kNoImage = 0xFFFFFFFFu;  // texture index -1
};

}  // namespace

GearMeshServices<Mesh> skinning_pass_gear_services(CharacterSkinningPass& pass,
                                                   GunReplacementPalette palette) {
    // Both append callbacks write the same buffers, and shared ownership keeps these alive as long
    // as a copy of either callback exists.
    auto scratch = std::make_shared<GearAppendScratch>();
    GearMeshServices<Mesh> services;
    services.worker_threads = [&pass] { return pass.pool().thread_count() > 0; };
    // The pass's processor-skinning switch wins: while it is set, replacements take the processor
    // path even if GPU skinning is available.
    services.gpu_skinning = [&pass] { return !pass.mods_cpu_skinning && pass.gpu_skinning(); };
    services.append_part = [scratch](Mesh& mesh, const SkinnedPart& geometry,
                                     std::uint32_t texture_id, bool textured) {
        scratch->set(geometry, texture_id, textured);
        append_character_parts(mesh, scratch->parts, scratch->textured, true, true,
                               &scratch->texture_ids, nullptr);
    };
    services.append_replacement = [scratch, &pass, palette = std::move(palette)](
                                      Mesh& mesh, const SkinnedPart& geometry,
                                      const std::shared_ptr<const GunReplacementPart>& part,
                                      const GunPalette& gun_palette, bool gpu,
                                      std::uint32_t texture_id, bool textured) {
        // An empty palette is accepted when the services are built and is reported only once a
        // replacement part is really drawn.
        if (!palette) raise_unfilled_host_slot("Weapon model drawing", "replacement gun palette");
        gfx::ReplacementDraw draw;
        draw.model = &replacement_part_model(*part);
        draw.palette = palette(*part, gun_palette);
        scratch->set(geometry, texture_id, textured);
        PartSource& source = scratch->sources[0];
        if (gpu) {
            source =
                pass.gpu_replacement_part(part->model, draw, part_colour(scratch->textured, 0));
        } else {
            source = replacement_source(draw);
            ++pass.cpu_count;
        }
        character_mesh(pass.pool(), mesh, scratch->parts, scratch->textured, true, true,
                       &scratch->texture_ids, nullptr, &scratch->sources);
        // Reset so the shared scratch does not hold on to this part's source after the append.
        scratch->sources[0] = PartSource{};
    };
    return services;
}

GearHook gear_pass_hook(GearDrawing& gear, GunReplacementPalette palette) {
    gear.routines.gpu_skinnable = replacement_part_gpu_skinnable;
    // Without worker threads a replaced part is skinned on the processor
    // into the part's own geometry.
    if (palette) {
        // The palette is copied here because the hook returned below takes the original by move.
        gear.routines.set_replacement_bone_palette = [palette](const GunReplacementPart& part,
                                                               const GunPalette& gun,
                                                               SkinnedPart& geometry) {
            skin_replacement_part(part, palette(part, gun), geometry);
        };
    }
    return [&gear, palette = std::move(palette)](Mesh& frame, CharacterSkinningPass& pass) {
        GearMeshFrame<Mesh> mesh(frame, skinning_pass_gear_services(pass, palette));
        draw_gear(gear, mesh);
    };
}

void wire_character_pass(CharacterSkinningPass& pass, CharacterDrawOrder& order, GearDrawing* gear,
                         GunReplacementPalette palette) {
    pass.draw_order = [&order](Mesh& frame, std::span<const CharacterPlacement> placed) {
        if (placed.size() == 1) order.draw_ranges.clear();
        sort_placed_actor_parts(order, frame, placed);
    };
    // Without gear the pass's `gear` hook is left as it was, not cleared.
    if (gear != nullptr) pass.gear = gear_pass_hook(*gear, std::move(palette));
}

}  // namespace tovik
