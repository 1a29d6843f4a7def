/*
 * Generates a whole test character from small arithmetic patterns, so equal arguments give equal
 * clips, meshes and morph tables. Clips and meshes are first written in binary form by the fixture
 * writers and then parsed by read_animation_clip and read_skm_model, so both sides have to agree
 * on the format. One bone count runs through the skeleton, clips and meshes and must match in all
 * of them. CharacterScene builds these pieces in its constructor, and its frame method then
 * advances the one character it owns.
 */
#pragma once
// A small animated character for the character tests and benchmarks: a chain
// skeleton, a looping clip whose bones turn, a manifest with one named motion
// and skinned parts written as .SKM files, with face and hand morph parts.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animated_character.h"
#include "animation_fixture.h"
#include "player_scene.h"
#include "skm/skm_fixture.h"

namespace tovik::test {

// Rotations about a tilted axis that grow with frame and bone, a root that
// moves 2 units along x per interval.
inline AnimationClip character_clip(std::uint32_t bones, float turn) {
    ClipSpec spec;
    spec.intervals = 4;
    spec.loops = true;
    spec.translation_mask = 1u;
    // Shifting a 32-bit value by 32 is undefined, so 32 or more bones take the full mask directly.
    spec.rotation_mask = (bones >= 32 ? 0xFFFFFFFFu : (1u << bones) - 1u);
    spec.delta_axes = {1, 0, 0};
    ClipKeys keys;
    for (std::uint32_t f = 0; f < 4; ++f) {
        // The same x in each key still moves the root, because x is the delta axis: four intervals
        // of 2 make 8 units per loop.
        keys.translations.push_back({{2.0f, 0.5f, 0.0f, 1.0f}});
        std::vector<Float4> rotations(bones);
        for (std::uint32_t b = 0; b < bones; ++b) {
            const float half = turn * static_cast<float>((f + 1) * (b % 3 + 1));
            const float s = std::sin(half);
            // The axis has length 1 (0.1296 + 0.2304 + 0.64), so the quaternions need no
            // normalising.
            rotations[b] = {0.36f * s, 0.48f * s, 0.8f * s, std::cos(half)};
        }
        keys.rotations.push_back(rotations);
    }
    return read_animation_clip(write_clip(spec, bones, keys), bones);
}

// The leaf names must match the keys that character_clips inserts. The initialiser is positional
// and follows the field order of the manifest.
inline AnimationGraphManifest character_manifest() {
    return AnimationGraphManifest{AnimationGraph({scene_leaf("walk"), scene_leaf("turn")}),
                                  "character",
                                  {},
                                  0.25f,
                                  {kSceneAnchor},
                                  1,
                                  1,
                                  2,
                                  2,
                                  {{"Walk", 0, 0, 0xFFFFFFFFu}, {"Turn", 1, 0, 0xFFFFFFFFu}}};
}

inline AnimationClipLibrary character_clips(std::uint32_t bones) {
    AnimationClipLibrary clips;
    clips.emplace("walk", character_clip(bones, 0.05f));
    clips.emplace("turn", character_clip(bones, 0.2f));
    return clips;
}

// The remainder lies in 0..60, so each value is -30..30 times its scale: seed 1 with k = 0 gives
// 37 - 30 = 7, scaled to 0.35. Seeds 61 apart repeat the same vertex.
inline std::array<std::uint16_t, 8> character_vertex(std::uint32_t seed) {
    auto f = [&](std::uint32_t k, float scale) {
        // The cast to int comes before the subtraction, since an unsigned remainder below 30 would
        // wrap.
        return scale * static_cast<float>(static_cast<int>((seed * 37u + k * 11u) % 61u) - 30);
    };
    return skm_vertex(f(0, 0.05f), f(1, 0.05f), f(2, 0.05f), f(3, 0.02f), f(4, 0.02f), f(5, 0.02f),
                      f(6, 0.01f), f(7, 0.01f));
}

// A chunk of `vertices` vertices blended over `influences` bones (a single
// influence takes program 8).
inline std::vector<std::uint8_t> blended_chunk(std::uint32_t bones, std::uint32_t seed,
                                               std::uint32_t vertices, std::uint32_t influences) {
    SkmChunkSpec spec;
    for (std::uint32_t v = 0; v < vertices; ++v)
        spec.vertices.push_back(character_vertex(seed + v));
    // Both divisions round up: 6 vertices over 2 influences make two runs of 3, but 4 over 3 make
    // only two runs of 2. Vertices and influences must be at least 1, or a divisor becomes 0.
    const std::uint32_t per = (vertices + influences - 1) / influences;
    const std::uint32_t used = (vertices + per - 1) / per;
    // Rows go from the last run to the first, while the weight lists below go from first to last.
    // For 16 bones, seed 1 and runs of 3, the first row starts at vertex 3 with bone (1 + 3) % 16
    // = 4, giving 133 + 28 = 161.
    for (std::uint32_t r = 0; r < used; ++r) {
        const std::uint32_t p = used - 1 - r;
        const std::uint32_t first = p * per;
        const std::uint32_t count = std::min(per, vertices - first);
        const std::uint32_t bone = (seed + 3 * p) % bones;
        spec.rows.push_back({static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(count),
                             static_cast<std::uint16_t>(133 + 7 * bone),
                             static_cast<std::uint16_t>(first)});
    }
    if (used >= 2) {
        for (std::uint32_t p = 0; p < used; ++p) {
            std::vector<float> w;
            for (std::uint32_t k = 0; k < std::min(per, vertices - p * per); ++k)
                w.push_back(0.25f + 0.125f * static_cast<float>((seed + k + p) % 5));
            spec.weights.push_back(w);
        }
    }
    // Strip entries are 8 bits wide, which limits a chunk to 256 vertices; blended_mesh also
    // narrows the count itself, so its limit is 255.
    for (std::uint32_t v = 0; v < vertices; ++v) spec.strip.push_back(static_cast<std::uint8_t>(v));
    spec.program = used == 1 ? 8 : 24;
    return skm_chunk(spec);
}

// Seeds step by 5 per chunk, so with six vertices the last vertex of a chunk equals the first of
// the next.
inline SkmModel blended_mesh(std::uint32_t bones, std::uint32_t seed, std::uint32_t chunks,
                             std::uint32_t vertices = 6, std::uint32_t influences = 2) {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<std::uint8_t> counts;
    for (std::uint32_t c = 0; c < chunks; ++c) {
        bytes.push_back(blended_chunk(bones, seed + 5 * c, vertices, influences));
        counts.push_back(static_cast<std::uint8_t>(vertices));
    }
    return read_skm_model(skm_file(bytes, counts), bones);
}

// One single-bone chunk of a morph program: face (program 20, 8 vertices) or
// hand (program 16, 16 vertices).
inline SkmModel morph_mesh(std::uint32_t bones, std::uint32_t bone, bool face) {
    const std::uint32_t vertices = face ? 8 : 16;
    SkmChunkSpec spec;
    for (std::uint32_t v = 0; v < vertices; ++v) spec.vertices.push_back(character_vertex(40 + v));
    spec.rows = {
        {0, static_cast<std::uint16_t>(vertices), static_cast<std::uint16_t>(133 + 7 * bone), 0}};
    for (std::uint32_t v = 0; v < vertices; ++v) spec.strip.push_back(static_cast<std::uint8_t>(v));
    spec.program = face ? 20 : 16;
    return read_skm_model(skm_file({skm_chunk(spec)}, {static_cast<std::uint8_t>(vertices)}),
                          bones);
}

// Face: 25 sparse shapes (every fourth absent); hand: 4 dense shapes.
inline std::shared_ptr<const MorphData> morph_table(bool face) {
    auto data = std::make_shared<MorphData>();
    data->kind = face ? 0 : 1;
    data->chunk_count = 1;
    const std::size_t shapes = face ? 25 : 4;
    const std::size_t block = face ? 32 : 48;
    for (std::size_t s = 0; s < shapes; ++s) {
        // An absent shape keeps its slot, so later indexes do not shift. Shapes 5 and 6, which
        // character_curves selects, are present.
        if (face && s % 4 == 3) {
            data->shapes.push_back({std::nullopt});
            continue;
        }
        std::vector<std::uint8_t> bytes(block);
        for (std::size_t j = 0; j < block; ++j)
            bytes[j] = static_cast<std::uint8_t>(108 + (s * 7 + j * 3) % 41);
        data->shapes.push_back({bytes});
    }
    return data;
}

// Needs at least one bone, since bones - 1 would wrap at 0 and blended_chunk takes a remainder by
// bones. With 16 bones the face sits on bone 15 and the hands on 8 and 5.
inline std::vector<CharacterPart> character_parts(std::uint32_t bones) {
    std::vector<CharacterPart> parts;
    parts.push_back({"body", blended_mesh(bones, 1, 3), nullptr, 0});
    parts.push_back({"face", morph_mesh(bones, bones - 1, true), morph_table(true), 1});
    parts.push_back({"hand_r", morph_mesh(bones, bones / 2, false), morph_table(false), 2});
    parts.push_back({"hand_l", morph_mesh(bones, bones / 3, false), morph_table(false), 3});
    return parts;
}

// Rises from 0 to 1 over frames 0..8 (grips), 0..72 (sequence), 0..1400
// (periodic expression).
inline CharacterMorphCurves character_curves() {
    CharacterMorphCurves curves;
    curves.grip_curve = {{0, 0.0f}, {8, 1.0f}};
    // Peaks at 1 on key 36 and is back at 0 on key 73; the periodic curve below peaks at 0.5
    // halfway.
    curves.sequence_curve = {{0, 0.0f}, {36, 1.0f}, {73, 0.0f}};
    curves.periodic_curve = {{0, 0.0f}, {700, 0.5f}, {1400, 0.0f}};
    curves.sequence_shape = 5;
    curves.periodic_shape = 6;
    return curves;
}

// Members are initialised in declaration order, so manifest must stay above character, whose
// initialiser reads it.
struct CharacterScene {
    std::uint32_t bones;
    AnimationGraphManifest manifest = character_manifest();
    AnimationClipLibrary clips;
    AnimatedCharacter character;

    // An empty list selects the default parts, so a scene without parts cannot be requested this
    // way.
    explicit CharacterScene(std::uint32_t bone_count = 16, std::vector<CharacterPart> parts = {})
        : bones(bone_count),
          clips(character_clips(bone_count)),
          character(chain_skeleton(bone_count), manifest,
                    parts.empty() ? character_parts(bone_count) : std::move(parts),
                    character_curves(), {}) {}

    // The graph and clips are passed again on each call, so a test can change them between frames.
    void frame(const MorphHostInput& drive = {},
               const AnimatedCharacterResourceInput& settings = {}, float elapsed = 0.05f,
               const ActorCurveRequest* curves = nullptr) {
        character.advance_frame(manifest.graph, clips, {}, drive, elapsed, RootMotionConstraint{},
                                settings, curves);
    }
};

}  // namespace tovik::test
