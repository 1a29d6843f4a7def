#pragma once
// The level's animated materials (with --textured): one texman entry per
// distinct texture of the level, two surface packets per level-scene mesh,
// and the UV scroll and texture-frame animators of every loaded model. A
// further placement of an object whose HOG an earlier object read draws
// with its template's packets and animators instead of registering its own.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "material_animators.h"
#include "skybox.h"
#include "tdx_texture.h"
#include "wxm_model.h"

namespace tovik::play {

// A run of animator registrations: [first, first + count).
struct AnimatorRange {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    bool operator==(const AnimatorRange&) const = default;
};

// The animators point at the texman table and the packets: the whole stays
// where it was built (held by its pointer, never copied or moved).
struct LevelMaterialAnimation {
    LevelMaterialAnimation() = default;
    LevelMaterialAnimation(const LevelMaterialAnimation&) = delete;
    LevelMaterialAnimation& operator=(const LevelMaterialAnimation&) = delete;

    std::vector<TexmanEntry> texman;       // per distinct texture
    std::vector<SurfacePacket> packets;    // two per level-scene mesh
    std::vector<std::uint64_t> sources;    // per mesh, the mesh whose packets it draws with
    MaterialAnimationList animators;
    std::vector<AnimatorRange> ranges;     // per texture group
    // The ranges of the groups that have surfaces, by texture group.
    std::map<std::uint64_t, AnimatorRange> model_ranges;
    std::uint64_t uv_scroll = 0;
    std::uint64_t texture_frame = 0;
    std::uint64_t avoided = 0;  // registrations a template's placements did not repeat
};

// Registers the animators of `groups` over `scene` (`templates` maps a group
// to the earlier group whose packets it shares) and prints the two
// "Material animators (00376ad0): " and "Shared WXM material packets: "
// lines. `random` serves the texture-frame animators' random modes.
std::unique_ptr<LevelMaterialAnimation> build_level_material_animation(
    const WxmModel& scene, std::span<const SceneTextureBinding> groups,
    const std::map<std::uint64_t, std::uint64_t>& templates, std::span<const Texture> textures,
    const MaterialRandomSource& random, std::ostream& out);

}  // namespace tovik::play
