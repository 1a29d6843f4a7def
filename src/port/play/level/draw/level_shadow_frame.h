#pragma once
// The shadow scene of a level's displayed frame: the level's lights and
// shadow receivers kept for the level, the drawn characters as casters, the
// blood projector run once as the scene's frame hook, and the result turned
// into the scene renderer's shadow draw frame. Built after the characters of
// the frame are skinned (their overlay surfaces are the casters' layers) and
// before the scene draw; not at all under --no-shadows.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "blood_projection.h"
#include "decals.h"
#include "level_lights.h"
#include "shadow_draw_frame.h"
#include "shadow_scene.h"
#include "shadow_scene_draw.h"
#include "tdx_texture.h"

namespace tovik {
class ActorWorld;
class SceneRenderer;
}  // namespace tovik

namespace tovik::play {

struct CameraFrame;

// A drawn character of the frame as a shadow caster: its world actor and its
// surfaces in the frame's character mesh.
struct CharacterShadowSource {
    std::uint64_t actor = 0;
    ShadowCasterSurfaces surfaces;
};

// The console matrix (row-major, row 3 the position) of a camera frame's
// view, which is the camera's world matrix.
ConsoleMatrix camera_world_matrix(const CameraFrame& frame);

// The level's decal lists as its decal code keeps them: 100 marks and a
// blood ring of 20.
void init_level_decal_lists(DecalLists& lists);

class MovingSceneModels;

class LevelShadowFrame {
public:
    // `lights`: the level's live lights, read again every frame (its current
    // environment gives the far distance); `receivers`: the level load's
    // receiver instances, and by instance whether the level scene holds its
    // normals turned by its placement (`placed_normal_receivers`).
    LevelShadowFrame(const LevelLights& lights, std::vector<ShadowReceiverInstance> receivers,
                     std::vector<bool> placed_normals, ActorWorld& world, bool shadow_debug);

    // This frame's shadow scene seen from `camera` on an output of `aspect`
    // (width over height), with the characters in `casters` (caster i is
    // casters[i]); the draw frame stays valid until the next build. Without
    // a current environment there is no far distance and so no shadow
    // scene: the draw frame is empty.
    const ShadowDrawFrame& build(const CameraFrame& camera, float aspect,
                                 std::span<const CharacterShadowSource> casters,
                                 std::uint64_t frame_number);

    // "2 casters (1 casting), 3 slots (2 light, 1 reflection, 0 blood), 1
    // receiver entries, 1 receiver draws, blood hook run 1 time(s), 0 blood
    // projections" of the last build (its own projections, not the pass's).
    std::string report_text() const;

    // Whether the last build had a current environment, and so a shadow scene.
    bool has_scene() const { return !no_environment_; }
    const ShadowSceneFrame& scene() const { return scene_; }
    const ShadowDrawFrame& draw_frame() const { return draw_; }
    const ShadowWorld& world() const { return world_; }
    DecalLists& decals() { return *decals_; }
    BloodOwnerWorld& blood_owners() { return *blood_world_; }
    // Projects the blood of `decals` over `owners` (the level's combat,
    // whose hits place it) instead of the frame's own, which stay unused.
    // Both must outlive the frame.
    void share_decals(DecalLists& decals, BloodOwnerWorld& owners) {
        decals_ = &decals;
        blood_world_ = &owners;
    }
    // The decal textures the blood projectors draw with (a blood record's
    // texture indexes them), handed to `scene`, which keeps reading the
    // list. Without them a projected blood slot cannot be drawn.
    void set_blood_textures(std::vector<Texture> textures, SceneRenderer& scene);
    // The scene walk's marks for the next build: the moving receiver of
    // each scene record (`receivers`, none for a filed one) is shown when
    // the record's flag in `walked` is set and hidden otherwise (no flags:
    // the frame had no walk). Answers how many were given their slot.
    std::uint64_t mark_walked(std::span<const std::optional<std::uint64_t>> receivers,
                              const std::vector<bool>& walked);
    // The moving receiver of each moved model's scene record (`receivers`,
    // by scene record, none for a filed one) takes the placement the model
    // was last moved to, so the shadows and blood that fall on a pathed
    // object or a lift are found and turned where it stands now. Answers
    // how many receivers were placed.
    std::uint64_t follow_moving_models(const MovingSceneModels& models,
                                       std::span<const std::optional<std::uint64_t>> receivers);
    // Per character actor: the two flag bytes of the ground triangle its
    // shadow casts under (both 0: it casts none), refreshed each frame from
    // the floor its last step found and kept while it finds none.
    std::vector<CharacterCasterOptions> options;
    // Where the blood projector reports the first blood on each GOB; none:
    // not reported.
    std::ostream* log = nullptr;

private:
    const LevelLights& lights_;
    ActorWorld& actors_;
    bool no_environment_ = false;
    ShadowWorld world_;
    ShadowSceneFrame scene_;
    ShadowDrawFrame draw_;
    ShadowSceneInput input_;
    ShadowDrawSources sources_;
    DecalLists own_decals_;
    BloodOwnerWorld own_blood_world_;
    DecalLists* decals_ = &own_decals_;
    BloodOwnerWorld* blood_world_ = &own_blood_world_;
    BloodProjectionStats blood_stats_;
    std::vector<Texture> blood_textures_;
    std::uint64_t hook_runs_ = 0;
    std::uint64_t frame_projections_ = 0;  // the last build's
    std::uint64_t frame_number_ = 0;
};

}  // namespace tovik::play
