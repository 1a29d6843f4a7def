/*
 * Turns each scheduled effect's draw, and each draw that more_draws appends, into one particle
 * group, prepares the groups with the worker pool and hands their sprites to the renderer as one
 * list. piece_draws and then combat_draws run on the same renderer afterwards, so their triangles
 * follow the sprites. The counts go into running totals in the caller's struct, and a frame number
 * found in capture also gets report lines on out.
 */
#include "effect_components_draw.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "effect_service.h"
#include "particle_groups.h"
#include "particle_renderer.h"

namespace tovik::play {

std::uint64_t draw_effect_components(EffectComponentsDraw& draw) {
    // Switched off or not yet installed is an ordinary zero that leaves the totals alone; past
    // this point a missing renderer or pool is an error.
    if (!draw.particles_on || draw.effects == nullptr) return 0;
    if (draw.renderer == nullptr || draw.pool == nullptr) {
        throw std::runtime_error("003ec300: the effect draw has no particle renderer or worker pool");
    }
    std::vector<particle::EffectDraw> draws;
    draw.effects->collect_draws(2, draws);
    if (draw.more_draws) draw.more_draws(draws);
    // Each group points into its entry of draws, so draws must not grow once the groups are
    // filled. That is why more_draws has to run first.
    std::vector<ParticleGroup> groups(draws.size());
    for (std::size_t i = 0; i < draws.size(); ++i) {
        std::array<float, 16> world{};
        // Row by row: row 3, column 1 lands at index 13.
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c) world[r * 4 + c] = draws[i].matrix[r][c];
        groups[i].batches = &draws[i].batches;
        groups[i].frame = draw.renderer->particle_frame(world);
    }
    // A named vector lets the choice below bind to either list without copying the programs.
    const std::vector<particle::DeferredProgram> none;
    prepare_particle_groups(*draw.pool, groups, draw.programs ? *draw.programs : none, draw.heat_haze_off);
    // Counted while the sprites are still held per group, since the joined list is not indexed by
    // draw. The end is clipped: a range of 5 to 9 with 7 groups counts groups 5 and 6.
    std::uint64_t combat_sprites = 0;
    for (std::size_t i = draw.combat_range.first; i < std::min(draw.combat_range.end, groups.size()); ++i)
        for (const particle::ParticleSpriteBatch& batch : groups[i].sprite_batches)
            combat_sprites += batch.sprites.size();
    // The range holds for one call; a frame that sets none gets the empty range and counts no
    // combat sprites.
    draw.combat_range = {};
    draw.combat_sprites += combat_sprites;
    const std::vector<particle::ParticleSpriteBatch> sprites = take_particle_sprites(groups);
    if (draw.totals != nullptr) {
        for (const particle::ParticleSpriteBatch& batch : sprites) {
            draw.totals->damaged += batch.damaged;
            draw.totals->skipped_damaged += batch.skipped_damaged;
        }
    }
    const std::uint64_t drawn = draw.renderer->draw(sprites);
    draw.effect_sprites += drawn;
    EffectComponentsDraw::PieceCount pieces;
    if (draw.piece_draws) pieces = draw.piece_draws(*draw.renderer);
    draw.piece_triangles += pieces.triangles;
    EffectComponentsDraw::CombatCount combat;
    if (draw.combat_draws) combat = draw.combat_draws(*draw.renderer);
    draw.wire_triangles += combat.wire_triangles;
    if (draw.out != nullptr && draw.capture.count(draw.frame) != 0) {
        // Counts the slots that hold a component. It can differ from the effects printed beside
        // it, which include the draws more_draws added.
        std::uint64_t scheduled = 0;
        for (const EffectSlot& slot : draw.effects->slots) scheduled += slot.component ? 1 : 0;
        *draw.out << "Effect draw frame " << draw.frame << ": " << draws.size() << " effects, " << scheduled
                  << " scheduled components, " << drawn << " sprites\n";
        if (draw.piece_draws) {
            *draw.out << "Shatter draw frame " << draw.frame << ": " << pieces.panes << " panes, "
                      << pieces.triangles << " shard triangles\n";
        }
        // Instances alone do not bring this line; it needs a combat sprite or a wire triangle.
        if (draw.combat_draws && (combat_sprites != 0 || combat.wire_triangles != 0)) {
            *draw.out << "Combat particle draw frame " << draw.frame << ": " << combat.instances
                      << " instances, " << combat_sprites << " sprites, " << combat.wire_triangles
                      << " air taser wire triangles (00236380 / 00262a20)\n";
        }
        if (draw.list_sprites) {
            *draw.out << "Effect sprites (port-only) at frame " << draw.frame
                      << " (sixteenths of a pixel):";
            const char* separator = " ";
            for (const particle::ParticleSpriteBatch& batch : sprites) {
                for (const particle::ParticleSprite& sprite : batch.sprites) {
                    *draw.out << separator << sprite.xy0[0] << ' ' << sprite.xy0[1] << ' '
                              << sprite.xy1[0] << ' ' << sprite.xy1[1];
                    // Widened to unsigned because a stream would print a std::uint8_t as a
                    // character.
                    for (const std::uint8_t c : sprite.colour) *draw.out << ' ' << unsigned{c};
                    separator = "; ";
                }
            }
            *draw.out << "\n";
        }
    }
    return drawn;
}

}  // namespace tovik::play
