#pragma once
// The first draw of scene hook 003ec300: the effects the particle world's
// scheduled components run (spawned by scripts, weapons and messages). Each
// component's draw becomes one particle group under the frame of its
// matrix; the groups are prepared on the worker pool and their sprite
// batches drawn by the particle renderer.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <vector>

#include "particle_batch.h"
#include "particle_tail_frame.h"

namespace tovik {
class EffectService;
class ParticleRenderer;
class WorkerPool;
}  // namespace tovik

namespace tovik::particle {
struct EffectDraw;
}

namespace tovik::play {

struct EffectComponentsDraw {
    bool particles_on = false;
    const EffectService* effects = nullptr;  // set once the play session installed the effect hosts
    ParticleRenderer* renderer = nullptr;
    WorkerPool* pool = nullptr;
    const std::vector<particle::DeferredProgram>* programs = nullptr;
    bool heat_haze_off = false;
    ParticleSpriteTotals* totals = nullptr;  // the particle state's damaged-sprite totals
    std::uint64_t effect_sprites = 0;        // running total
    std::set<std::uint32_t> capture;
    std::uint32_t frame = 0;
    std::ostream* out = nullptr;
    // A level's run also lists each drawn sprite on capture frames, so a
    // capture can be checked against where the sprites were sent.
    bool list_sprites = false;
    // The level's other effects drawn with these (the broken panes), each
    // appended with its matrix after the components'; empty: none.
    std::function<void(std::vector<particle::EffectDraw>&)> more_draws;
    // The textured triangles drawn after the sprites (the broken panes'
    // shards); answers how many panes it drew and their triangles.
    struct PieceCount {
        std::uint64_t panes = 0;
        std::uint64_t triangles = 0;
    };
    std::function<PieceCount(ParticleRenderer&)> piece_draws;
    std::uint64_t piece_triangles = 0;  // running total
    // Which of the other effects are the combat's particles (the draws from
    // `first` up to `end`, as the other effects' draw left them): their
    // sprites are reported on their own.
    struct DrawRange {
        std::size_t first = 0;
        std::size_t end = 0;
    };
    DrawRange combat_range;
    // The combat's untextured strips drawn after the sprites (the air
    // tasers' wires); answers the combat particle instances and the wires'
    // triangles.
    struct CombatCount {
        std::uint64_t instances = 0;
        std::uint64_t wire_triangles = 0;
    };
    std::function<CombatCount(ParticleRenderer&)> combat_draws;
    std::uint64_t combat_sprites = 0;  // running totals
    std::uint64_t wire_triangles = 0;
};

// Answers the sprites drawn this call. On capture frames prints "Effect
// draw frame F: N effects, S scheduled components, K sprites" (N counts the
// other effects too); with
// `list_sprites` then "Effect sprites (port-only) at frame F (sixteenths of a
// pixel): x0 y0 x1 y1 r g b a; ..." for the sprites handed to the renderer.
// With piece draws, a capture frame also prints "Shatter draw frame F: P
// panes, T shard triangles". With combat draws, a capture frame whose
// combat particles or wires drew anything also prints "Combat particle
// draw frame F: N instances, S sprites, T air taser wire triangles
// (00236380 / 00262a20)".
std::uint64_t draw_effect_components(EffectComponentsDraw& draw);

}  // namespace tovik::play
