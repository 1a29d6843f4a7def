/*
 * Turns an appearance block into skinned, textured meshes and keeps them in step with a looping
 * idle clip. Callers normally go through update, which runs load when the block differs and then
 * pose on every call. load fills the skeleton, inverse binds, bone scales and part list; pose
 * combines them with a clip sample into a palette and skins the same parts in place, so it needs a
 * completed load before it. The views update returns point into the part list and last until the
 * next load clears it.
 */
#include "agent_model_preview.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "appearance_block.h"
#include "appearance_manifest.h"
#include "bone_scale_preset.h"
#include "character_replacements.h"
#include "clip_sampling.h"
#include "frontend_disc.h"
#include "mod_set.h"
#include "model_overrides.h"
#include "root_animation.h"
#include "root_clip.h"
#include "tdx_decoder.h"

namespace tovik {

namespace {

const DiscPath kMeshes = {"GAMEDATA", "FRONTEND", "MANSKM.HOG"};
const DiscPath kMorphMeshes = {"GAMEDATA", "FRONTEND", "MORPH.HOG"};
const DiscPath kSkeletons = {"GAMEDATA", "FRONTEND", "SKEL.HOG"};
const DiscPath kCommonSkeletons = {"GAMEDATA", "COMMON", "SKEL.HOG"};
const DiscPath kIdleClip = {"GAMEDATA", "FRONTEND", "ANIMIDLE.SKA"};
// Prefix for the second set of replacement keys; no archive is opened through it.
const std::vector<std::string> kCommon = {"GAMEDATA", "COMMON"};
constexpr std::uint32_t kFigureBones = 21;
constexpr std::size_t kBoneScaleEntries = 21;

bool lists(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// The rotation of quaternion q with the translation t in the fourth row.
SkmMatrix root_matrix(const Float4& q, const Float4& t) {
    // Row-vector layout; q must have unit length, as nothing here normalises it. With z = w =
    // 0.7071 the first row becomes {0, 1, 0, 0}, so the x axis turns onto y. t[3] is ignored.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * y * y - 2 * z * z,
            2 * x * y + 2 * z * w,
            2 * x * z - 2 * y * w,
            0,
            2 * x * y - 2 * z * w,
            1 - 2 * x * x - 2 * z * z,
            2 * y * z + 2 * x * w,
            0,
            2 * x * z + 2 * y * w,
            2 * y * z - 2 * x * w,
            1 - 2 * x * x - 2 * y * y,
            0,
            t[0],
            t[1],
            t[2],
            1};
}

// Starts again from the source model each time, so poses do not build on one another; the
// replacement must come second because it writes into the mesh just read. The palette must not be
// empty, since front() is taken.
void skin_part(AgentModelPart& part, const std::vector<SkmPaletteEntry>& palette) {
    const SkinContext skin{palette.front().data(), static_cast<std::uint32_t>(palette.size())};
    read_skm_meshes(*part.model, skin, MorphContext{0}, part.mesh);
    if (part.replacement)
        mods::skin_replacement_into(gfx::ReplacementDraw{part.replacement.get(), palette},
                                    part.mesh);
}

}  // namespace

// Indexes the four archives once, so later lookups can test a name without asking the disc again.
// The disc is held by reference and must outlive this object.
AgentModelPreview::AgentModelPreview(DiscImage& disc)
    : disc_(disc),
      mesh_names_(disc.hog_index(kMeshes)),
      morph_names_(disc.hog_index(kMorphMeshes)),
      texture_names_(disc.hog_index(mantex_archive())),
      skeleton_names_(disc.hog_index(kSkeletons)) {}

// The front end's mesh archive wins over the morph archive when both hold the name. A null result
// is cached too, so an absent name is searched for once; a read that throws caches nothing.
std::shared_ptr<const SkmModel> AgentModelPreview::part_mesh(const std::string& name) {
    const auto found = mesh_cache_.find(name);
    if (found != mesh_cache_.end()) return found->second;
    std::shared_ptr<const SkmModel> model;
    if (lists(mesh_names_, name))
        model = std::make_shared<const SkmModel>(
            read_skm_model(disc_.read_hog_member(kMeshes, name), kFigureBones));
    else if (lists(morph_names_, name))
        model = std::make_shared<const SkmModel>(
            read_skm_model(disc_.read_hog_member(kMorphMeshes, name), kFigureBones));
    mesh_cache_[name] = model;
    return model;
}

std::shared_ptr<const Texture> AgentModelPreview::part_texture(const std::string& name) {
    const auto found = texture_cache_.find(name);
    if (found != texture_cache_.end()) return found->second;
    std::shared_ptr<const Texture> picture;
    if (lists(texture_names_, name))
        picture = std::make_shared<const Texture>(
            decode_tdx(disc_.read_hog_member(mantex_archive(), name)));
    texture_cache_[name] = picture;
    return picture;
}

// Rebuilds all that depends on the block, without checking whether it changed. Parts are left
// skinned in the bind pose until pose runs. loaded_ is set last, so an exception on the way does
// not mark the figure as ready.
void AgentModelPreview::load(const gui::AppearanceBlock& block) {
    parts_.clear();
    missing_meshes_.clear();
    replaced_parts_.clear();

    AppearanceBlock raw;
    raw.bytes = block;
    const AppearanceManifest manifest = make_custom_manifest(packing_of_raw_block(raw));

    const std::string& skeleton_file = manifest.skeleton_name;
    const bool front_end_skeleton = lists(skeleton_names_, skeleton_file);
    skeleton_ = read_skeleton_definition(
        disc_.read_hog_member(front_end_skeleton ? kSkeletons : kCommonSkeletons, skeleton_file));
    std::vector<SkmMatrix> binds;
    inverse_binds_.clear();
    for (const SkeletonBindBone& bone : skeleton_bind_pose(*skeleton_)) {
        binds.push_back(bone.bind);
        inverse_binds_.push_back(bone.inverse_bind);
    }

    bone_scales_.clear();
    const std::string bones = manifest.bone_preset + ".BON";
    // The scales stay empty both for the no-scale preset and for a preset whose file is not in the
    // archive.
    if (manifest.bone_preset != "BONENOSCALE" && lists(mesh_names_, bones))
        bone_scales_ = bone_scale_matrices(
            bone_scale_preset(disc_.read_hog_member(kMeshes, bones), kBoneScaleEntries));
    const std::vector<SkmPaletteEntry> bind_palette =
        build_skm_palette(binds, inverse_binds_, bone_scales_);

    // Both key lists grow together with parts_, so index i means the same part in all three.
    // Skipped pairs must add to none of them.
    std::vector<std::string> keys_a;
    std::vector<std::string> keys_b;
    bool strap_passed = false;
    for (const AppearanceManifestPair& pair : manifest.pairs) {
        if (pair.part.blank) continue;
        const std::string& mesh_name = pair.part.files[0];
        // Drops just the first strap part; a second one is loaded like any other mesh. Testing
        // before part_mesh keeps the dropped strap out of missing_meshes_.
        if (!strap_passed && is_strap_part_name(mesh_name)) {
            strap_passed = true;
            continue;
        }
        std::shared_ptr<const SkmModel> model = part_mesh(mesh_name);
        if (!model) {
            missing_meshes_.push_back(mesh_name);
            continue;
        }
        AgentModelPart part;
        part.model = model;
        const SkinContext skin{bind_palette.front().data(),
                               static_cast<std::uint32_t>(bind_palette.size())};
        read_skm_meshes(*model, skin, MorphContext{0}, part.mesh);
        if (!pair.texture.blank) {
            part.texture = part_texture(pair.texture.files[0]);
            if (part.texture) part.texture_label = pair.texture.files[0];
        }
        // The same test order as part_mesh, so the key names the archive the mesh really came
        // from.
        const DiscPath& archive = lists(mesh_names_, mesh_name) ? kMeshes : kMorphMeshes;
        keys_a.push_back(mods::member_key(archive, mesh_name));
        std::vector<std::string> common = kCommon;
        common.push_back(archive.back());
        keys_b.push_back(mods::member_key(common, mesh_name));
        parts_.push_back(std::move(part));
    }

    skeleton_key_ = front_end_skeleton ? "FRONTEND/" + skeleton_file : skeleton_file;
    const auto found_a =
        mods::load_character_model_overrides(*skeleton_, skeleton_key_, keys_a, {}, {});
    const auto replacement_of = [](const std::shared_ptr<const CharacterReplacementModel>& found,
                                   std::size_t i) {
        return found && i < found->lods[0].size() ? found->lods[0][i] : nullptr;
    };
    std::vector<std::string> second = keys_b;
    // Parts already replaced through the first keys are blanked, not erased, so the remaining keys
    // keep their part index for the second lookup.
    for (std::size_t i = 0; i < second.size(); ++i)
        if (replacement_of(found_a, i)) second[i].clear();
    const auto found_b =
        mods::load_character_model_overrides(*skeleton_, skeleton_key_, second, {}, {});

    for (std::size_t i = 0; i < parts_.size(); ++i) {
        AgentModelPart& part = parts_[i];
        std::shared_ptr<const gfx::ReplacementModel> replacement = replacement_of(found_a, i);
        const std::string* key = &keys_a[i];
        if (!replacement) {
            replacement = replacement_of(found_b, i);
            key = &keys_b[i];
        }
        if (!replacement) continue;
        mods::skin_replacement_into(gfx::ReplacementDraw{replacement.get(), bind_palette},
                                    part.mesh);
        // The part's own texture is handed in before it is overwritten. The "mods:" prefix keeps
        // this picture's label apart from that of the disc texture.
        if (replacement->image) {
            part.replacement_image = std::make_shared<const Texture>(mods::load_replacement_image(
                *replacement->image, part.texture ? *part.texture : Texture{}));
            part.texture = part.replacement_image;
            part.texture_label = "mods:" + *key;
        }
        part.replacement = replacement;
        replaced_parts_.push_back(*key);
    }

    const std::uint32_t nodes = static_cast<std::uint32_t>(skeleton_->nodes.size());
    // The clip is kept across blocks and read again only when the new skeleton has a different
    // node count.
    if (!clip_ || clip_->bones != nodes)
        clip_ = read_animation_clip(disc_.read(disc_.file(kIdleClip)), nodes);

    // pose computes frames from 0 up, so -1 matches none and forces the new parts to be skinned.
    posed_frame_ = -1;
    block_ = block;
    loaded_ = true;
    ++loads_;
}

void AgentModelPreview::pose(float time) {
    const float interval = clip_->period;
    const float duration = static_cast<float>(clip_->intervals) * interval;
    float phase = std::fmod(std::max(time, 0.0f), duration);
    // A negative time was already raised to 0; NaN passes through max and fmod and is caught here.
    if (std::isnan(phase) || phase < 0.0f || !(phase < duration)) phase = 0.0f;
    // With 4 intervals of 0.5 s, time 5.25 gives phase 1.25 and frame 2. A call at 5.4 is still
    // frame 2 and returns early, keeping the pose sampled at 5.25.
    const auto frame = static_cast<std::int64_t>(phase / interval);
    if (frame == posed_frame_) return;
    const float normalised = std::min(phase / duration, std::nextafter(1.0f, 0.0f));

    std::vector<BonePose> bones = make_bone_poses(*skeleton_);
    const PoseContribution contribution{1.0f, sample_clip_default(*clip_, *skeleton_, normalised)};
    blend_bone_poses(bones, std::span<const PoseContribution>(&contribution, 1));
    const RootClipSample root = sample_root_clip_default(*clip_, *skeleton_, normalised, 1.0f);
    // A single anchor reference is built below, so a clip rooted to another anchor is refused.
    if (root.anchor != 0)
        throw std::runtime_error(
            "0028d870: the front-end idle clip's root anchor is not the key \"\" of 004a9a40");
    const RootClipContribution root_part{1.0f, root, 0, false};
    const RootAnchorReference anchor{0, {}, false};
    const RootAccumulation sums =
        accumulate_root_clips(std::span<const RootAnchorReference>(&anchor, 1),
                              std::span<const RootClipContribution>(&root_part, 1));
    // A fresh state for each pose, so root motion does not add up from frame to frame.
    RootAnimationState state;
    const RootAnimationResult motion =
        evaluate_root_animation(state, sums.anchors.front().sums, {});
    const Float4 rotation = motion.rotation_set ? motion.rotation : Float4{0.0f, 0.0f, 0.0f, 1.0f};
    const Float4 translation =
        motion.position_set ? motion.position : Float4{0.0f, 0.0f, 0.0f, 1.0f};

    // The root goes in first and the bones follow in order, giving one more matrix than there are
    // bones.
    std::vector<SkmMatrix> locals;
    locals.reserve(bones.size() + 1);
    locals.push_back(root_matrix(rotation, translation));
    for (const BonePose& bone : bones) locals.push_back(bone.local);
    const std::vector<Matrix16> world = skeleton_world_pose(*skeleton_, locals);
    build_skm_palette_into(world, inverse_binds_, bone_scales_, palette_);
    for (AgentModelPart& part : parts_) skin_part(part, palette_);
    // Recorded after skinning, so a pose that throws is tried again on the next call.
    posed_frame_ = frame;
}

std::vector<AgentModelPartView> AgentModelPreview::update(const gui::AppearanceBlock& block,
                                                          float time) {
    if (!loaded_ || block != block_) {
        // Cleared first because load empties the parts before it can fail; the next update then
        // loads again even for an unchanged block.
        loaded_ = false;
        load(block);
    }
    pose(time);
    std::vector<AgentModelPartView> views;
    views.reserve(parts_.size());
    for (const AgentModelPart& part : parts_)
        views.push_back({&part.mesh, part.texture.get(), &part.texture_label});
    return views;
}

}  // namespace tovik
