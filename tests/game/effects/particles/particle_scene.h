#pragma once
// A world drawn from two generated PAR definitions (a type-0 and a type-1
// effect, each updated half a second), shared by the draw and sprite tests.

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "par_cases.h"
#include "par_parser.h"
#include "particle_sprite_batch.h"
#include "particle_world.h"

#ifdef TOVIK_HAVE_PAR_CASES
namespace tovik::test {

using particle::EffectInstance;
using particle::ParticleBatch;
using particle::ParticleDefinition;
using particle::ParticleWorld;
using particle::Quad;
using particle::QuadMatrix;

inline constexpr QuadMatrix kSceneIdentity{Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0},
                                           Quad{0, 0, 0, 1}};

// A generated PAR definition, finished, without children, with `count`
// particles and `passes` passes.
inline ParticleDefinition definition_of(const char* name, std::int32_t count, std::int32_t passes) {
    for (std::size_t k = 0; k < tovik::test::kParCaseCount; ++k) {
        const auto& c = tovik::test::kParCases[k];
        if (std::string(c.name) != name) continue;
        ParticleDefinition d;
        d.bytes.fill(0xA5);
        std::string texture;
        parse_par(std::string(reinterpret_cast<const char*>(c.text), c.length), d, texture);
        finish_par_definition(d);
        d.put<std::int32_t>(particle::par_field::kChildCount, 0);
        d.put<std::int32_t>(particle::par_field::kCount, count);
        d.put<float>(particle::par_field::kCountValue, 0.0f);
        d.put<std::int32_t>(particle::par_field::kPassCount, passes);
        d.put<std::int32_t>(particle::par_field::kGameLight, 0);
        d.put<std::int32_t>(particle::par_field::kEndless, 1);
        return d;
    }
    throw std::logic_error(std::string("no PAR case ") + name);
}

// One world with a type-0 and a type-1 effect, each updated once.
struct ParticleScene {
    ParticleDefinition type0 = definition_of("type0 v2.1 with children", 40, 0);
    ParticleDefinition type1 = definition_of("type1 v2.1", 20, 2);
    ParticleWorld world{{&type0, &type1}};
    EffectInstance first, second;
    ParticleScene() {
        world.create_instance(first, 0, 1.0f, nullptr);
        world.create_instance(second, 1, 1.5f, nullptr);
        world.update_emitter(first, &kSceneIdentity, false, 0.5f, nullptr);
        world.update_emitter(second, &kSceneIdentity, false, 0.5f, nullptr);
    }
    std::vector<ParticleBatch> draw() {
        std::vector<ParticleBatch> batches;
        world.draw_effect(first, 0, batches);
        world.draw_effect(second, 0x10, batches, 200.0f);
        return batches;
    }
};

}  // namespace tovik::test
#endif

namespace tovik::test {

// The frame the particle renderer would make for a 640 x 480 target with a
// camera 60 units behind the origin (row vectors, w = view z, depth mapped
// to -w..w as the renderer does).
inline ParticleFrame test_particle_frame() {
    const float f = 1.5f;
    const float a = 1000.0f / 999.0f;
    const float b = -1000.0f / 999.0f;
    const std::array<float, 16> projection = {
        f / (4.0f / 3.0f), 0, 0, 0, 0, f, 0, 0, 0, 0, a, 1, 0, 0, b, 0};
    std::array<float, 16> clip = projection;
    // The view moves the world 60 along z: row 3 += 60 x row 2.
    for (int c = 0; c < 4; ++c) clip[12 + c] = projection[12 + c] + 60.0f * projection[8 + c];
    for (int r = 0; r < 4; ++r) clip[r * 4 + 2] = 2.0f * clip[r * 4 + 2] - clip[r * 4 + 3];
    const float w = 640.0f;
    const float h = 480.0f;
    ParticleFrame frame;
    frame.clip = clip;
    frame.clip_copy = clip;
    frame.viewport_scale = {w * 8.0f, -h * 8.0f, 8388608.0f, 0.0f};
    frame.viewport_offset = {w * 8.0f, h * 8.0f, 8388608.0f, 0.0f};
    frame.projection_terms = {projection[0] / 2.0f, projection[5] / 3.0f, projection[10],
                              projection[15]};
    frame.half_extent = {0.5f, -0.5f, 1.0f, 1.0f};
    frame.texel_terms = {0.5f, 0.5f, 1.0f / (w * 16.0f), 1.0f / (h * 16.0f)};
    return frame;
}

}  // namespace tovik::test
