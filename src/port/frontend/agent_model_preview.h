#pragma once
// The agent as a turning 3-D figure on the front end's agent screens, built
// from its 1088-byte appearance block: the skeleton the block names, its bone
// scale preset, the part meshes and textures of the front end's archives and
// the mods' replacement models, posed by the front end's idle clip. Meshes
// and textures are decoded once per name; the figure reloads only when the
// block changes and is skinned again only when the clip frame changes.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "animation_clip.h"
#include "disc_image.h"
#include "gui_host_records.h"
#include "replacement_model.h"
#include "skeleton_definition.h"
#include "skm_model.h"
#include "skm_skinning.h"
#include "tdx_texture.h"

namespace tovik {

// One drawn part of the figure.
struct AgentModelPart {
    std::shared_ptr<const SkmModel> model;
    SkmMesh mesh;                            // skinned with the last palette
    std::shared_ptr<const Texture> texture;  // null: untextured
    std::string texture_label;               // the texture name, or "mods:" and the replacement key
    std::shared_ptr<const gfx::ReplacementModel> replacement;
    std::shared_ptr<const Texture> replacement_image;
};

// What update hands the drawing, one entry a part.
struct AgentModelPartView {
    const SkmMesh* mesh = nullptr;
    const Texture* texture = nullptr;
    const std::string* texture_label = nullptr;
};

class AgentModelPreview {
public:
    explicit AgentModelPreview(DiscImage& disc);

    // Loads `block` when nothing is loaded or it differs from the last one,
    // then poses the figure for `time` (seconds).
    std::vector<AgentModelPartView> update(const gui::AppearanceBlock& block, float time);
    void load(const gui::AppearanceBlock& block);
    void pose(float time);

    // The cached lookups; null records a name no archive holds.
    std::shared_ptr<const SkmModel> part_mesh(const std::string& name);
    std::shared_ptr<const Texture> part_texture(const std::string& name);

    const std::vector<AgentModelPart>& parts() const { return parts_; }
    const std::vector<std::string>& missing_meshes() const { return missing_meshes_; }
    const std::vector<std::string>& replaced_parts() const { return replaced_parts_; }
    // How many times the block was loaded, and the skeleton key of the last.
    std::uint64_t loads() const { return loads_; }
    const std::string& skeleton_key() const { return skeleton_key_; }
    bool has_bone_scales() const { return !bone_scales_.empty(); }
    std::int64_t posed_frame() const { return posed_frame_; }

private:
    DiscImage& disc_;
    std::vector<std::string> mesh_names_;
    std::vector<std::string> morph_names_;
    std::vector<std::string> texture_names_;
    std::vector<std::string> skeleton_names_;
    std::map<std::string, std::shared_ptr<const SkmModel>> mesh_cache_;
    std::map<std::string, std::shared_ptr<const Texture>> texture_cache_;
    bool loaded_ = false;
    gui::AppearanceBlock block_{};
    std::vector<AgentModelPart> parts_;
    std::shared_ptr<const SkeletonDefinition> skeleton_;
    std::vector<SkmMatrix> inverse_binds_;
    std::vector<SkmMatrix> bone_scales_;
    std::optional<AnimationClip> clip_;
    std::int64_t posed_frame_ = -2;
    std::vector<std::string> missing_meshes_;
    std::vector<std::string> replaced_parts_;
    std::string skeleton_key_;
    std::uint64_t loads_ = 0;
    std::vector<SkmPaletteEntry> palette_;
};

}  // namespace tovik
