// Feeds arbitrary bytes to the SKA clip reader (the first byte picks the bone
// count) and samples what it accepts on a chain skeleton at a few phases,
// forwards, backwards and mirrored, root included. Every outcome must be a
// result or a std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "clip_sampling.h"
#include "root_clip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t bones = data[0] % 34;
    try {
        const tovik::AnimationClip clip =
            tovik::read_animation_clip(std::span(data + 1, size - 1), bones);
        tovik::SkeletonDefinition skeleton;
        skeleton.nodes.resize(bones);
        for (std::uint32_t i = 0; i < bones; ++i) {
            skeleton.nodes[i].parent = static_cast<std::int32_t>(i) - 1;
            skeleton.nodes[i].record[1] = static_cast<std::uint8_t>(bones - 1 - i);
        }
        auto poses = tovik::make_bone_poses(skeleton);
        for (const float phase : {0.0f, 0.3f, 0.999f, 1.0f}) {
            for (int mode = 0; mode < 3; ++mode) {
                tovik::ClipPlaybackControls controls = tovik::default_playback_controls(clip);
                controls.reverse = mode == 1;
                controls.mirror = mode == 2;
                try {
                    tovik::PoseContribution c{0.5f,
                                              tovik::sample_clip(clip, skeleton, phase, controls)};
                    tovik::blend_bone_poses(poses, std::span(&c, 1));
                } catch (const std::runtime_error&) {
                }
                try {
                    const tovik::RootClipContribution root{
                        1.0f,
                        tovik::sample_root_clip(clip, skeleton, phase, 0.25f, controls,
                                                {0.0f, 0.0f, 0.6f, 0.8f}),
                        1, false};
                    const tovik::RootAnchorReference anchor{clip.root_anchor_key(), {}, false};
                    tovik::accumulate_root_clips(std::span(&anchor, 1), std::span(&root, 1));
                } catch (const std::runtime_error&) {
                }
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
