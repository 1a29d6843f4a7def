/*
 * Builds a frame's shadow scene from the camera and the drawn characters, then turns it into the
 * draw frame the scene renderer takes. The shadow world, scene input and draw sources persist
 * between builds, so build refreshes the lights, aspect and camera and refills both caster lists.
 * Blood projection runs inside the scene build, through a hook set in the constructor that reads
 * the current frame number and decal pointers from members. mark_walked and follow_moving_models
 * write into the same shadow world, so they have to run before the build that should show their
 * changes.
 */
#include "level_shadow_frame.h"

#include <array>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "actor_world.h"
#include "level_object_hooks.h"
#include "moving_scene_models.h"
#include "physical_state.h"
#include "scene_renderer.h"
#include "solo_actor_simulation.h"

namespace tovik::play {
namespace {

// The blood ring holds 20 records and the marks 100, as the level's decal
// code keeps them.
constexpr std::int32_t kShadowFrameMarks = 100;
constexpr std::int32_t kShadowFrameBlood = 20;

}  // namespace

void init_level_decal_lists(DecalLists& lists) {
    init_decal_lists(lists, kShadowFrameMarks, kShadowFrameBlood);
}

// Row r, column c goes to element r * 4 + c, so the position in row 3 starts at element 12.
ConsoleMatrix camera_world_matrix(const CameraFrame& frame) {
    ConsoleMatrix m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[static_cast<std::size_t>(r * 4 + c)] = frame.view[r][c];
    }
    return m;
}

// `lights` and `world` are kept by reference and must outlive this object. The shadow world starts
// with its own copy of the lights, which build replaces with the live ones.
LevelShadowFrame::LevelShadowFrame(const LevelLights& lights,
                                   std::vector<ShadowReceiverInstance> receivers,
                                   std::vector<bool> placed_normals, ActorWorld& world,
                                   bool shadow_debug)
    : lights_(lights),
      actors_(world),
      world_(make_shadow_world(LevelLights(lights), std::move(receivers), ShadowParameters{})) {
    init_level_decal_lists(own_decals_);
    // This pointer, the hook's captured `this` and the default decal pointers all refer to this
    // object's own address, so it has to stay where it was constructed.
    sources_.receivers = &world_.receivers;
    sources_.placed_normals = std::move(placed_normals);
    sources_.shadow_debug = shadow_debug;
    // A blood slot is drawn with its record's projector texture, which the
    // level's renderer does not hold yet.
    sources_.blood_texture = nullptr;
    input_.frame_hook = [this](ShadowSceneFrame& scene) {
        ++hook_runs_;
        BloodProjectionContext context;
        // The pointers are read when the hook runs, not when it is installed, so a later
        // share_decals takes effect at the next build.
        context.world = blood_world_;
        context.decals = decals_;
        context.stats = &blood_stats_;
        context.frame_number = frame_number_;
        context.log = log;
        project_blood_decals(context, scene);
    };
}

const ShadowDrawFrame& LevelShadowFrame::build(const CameraFrame& camera, float aspect,
                                               std::span<const CharacterShadowSource> casters,
                                               std::uint64_t frame_number) {
    frame_number_ = frame_number;
    hook_runs_ = 0;
    world_.parameters.aspect = aspect;
    world_.level_lights = lights_;
    no_environment_ = world_.level_lights.current() == nullptr;
    // Returning here empties the draw frame but leaves scene_ as the last built scene, so
    // has_scene tells whether scene() belongs to this build.
    if (no_environment_) {
        draw_.slots.clear();
        draw_.receivers.clear();
        return draw_;
    }
    input_.camera = camera_world_matrix(camera);
    input_.half_angle = camera.fov / 2.0f;
    // The two caster lists are cleared and filled together, one entry each per source, because the
    // draw step pairs input caster i with surfaces i.
    input_.casters.clear();
    sources_.casters.clear();
    for (const CharacterShadowSource& source : casters) {
        if (source.actor >= actors_.size() || actors_.deleted(source.actor)) {
            throw std::runtime_error("Level shadow frame: caster actor " +
                                     std::to_string(source.actor) + " is not in the world");
        }
        SoloActorSimulation& actor = actors_.actor(source.actor);
        // Options are indexed by world actor, not by caster position: actor 5 with two entries
        // present grows the list to six. Existing entries keep their flags, which lets an actor
        // without a floor reuse its earlier ones.
        if (options.size() <= source.actor) options.resize(source.actor + 1);
        ActorPhysicalFrameState& physical = actor.physical_state();
        // The caster's options are the flags of the floor triangle it stood
        // on at its last step.
        CasterGroundQuery ground;
        ground.active = physical.floor_found;
        // The floor flag and the target are set separately, so a floor whose source geometry is 0
        // gives an active query with the default target.
        if (physical.floor_source.geometry != 0) ground.target = physical.floor_source;
        caster_ground_options(options[source.actor], actor.collision_world(), ground);
        CharacterCasterActor caster;
        caster.node_matrices = actor.node_matrices();
        caster.root_pose = actor.root_pose();
        caster.supported = physical.response.standing;
        caster.ground_plane = physical.floor_plane;
        input_.casters.push_back(character_caster_input(options[source.actor], caster));
        sources_.casters.push_back(source.surfaces);
    }
    // The statistics run on across builds, so this build's share is a difference: a total of 40
    // before and 43 after gives 3.
    const std::uint64_t projected = blood_stats_.projections;
    build_shadow_scene(world_, scene_, input_);
    frame_projections_ = blood_stats_.projections - projected;
    // With no run the frame would lack its blood, and with a second run it would be projected
    // twice, so any count but one is treated as a programming error.
    if (hook_runs_ != 1) {
        throw std::logic_error("Level shadow frame: the blood hook ran " +
                               std::to_string(hook_runs_) + " times in one shadow scene");
    }
    shadow_draw_frame(scene_, sources_, draw_);
    return draw_;
}

// The list is moved into the member before the renderer gets it, so the renderer reads storage
// that lives as long as this object, and the range check below tests that same list.
void LevelShadowFrame::set_blood_textures(std::vector<Texture> textures, SceneRenderer& scene) {
    blood_textures_ = std::move(textures);
    scene.set_projector_textures(blood_textures_);
    // A blood slot's tag is an index into the blood ring, and the record there holds the texture
    // index. Tag 4 whose record says texture 2 answers 2, provided at least three textures are
    // loaded. Both steps are range checked, and the ring is looked up through decals_ at each
    // call, so shared decals are followed.
    sources_.blood_texture = [this](std::int16_t tag) -> std::int32_t {
        const DecalRing& ring = decals_->blood;
        if (tag < 0 || static_cast<std::size_t>(tag) >= ring.decals.size()) {
            throw std::runtime_error("Level shadow frame: blood slot " + std::to_string(tag) +
                                     " outside the blood list");
        }
        const std::int32_t texture = ring.decals[static_cast<std::size_t>(tag)].texture;
        if (texture < 0 || static_cast<std::size_t>(texture) >= blood_textures_.size()) {
            throw std::runtime_error("Level shadow frame: blood texture " + std::to_string(texture) +
                                     " is not among the level's " +
                                     std::to_string(blood_textures_.size()) + " decal textures");
        }
        return texture;
    };
}

std::uint64_t LevelShadowFrame::mark_walked(std::span<const std::optional<std::uint64_t>> receivers,
                                            const std::vector<bool>& walked) {
    // An empty list passes this check and hides the receivers; a list with entries must match the
    // scene records one for one.
    if (!walked.empty() && walked.size() != receivers.size()) {
        throw std::logic_error("Level shadow frame: " + std::to_string(walked.size()) +
                               " walk marks for " + std::to_string(receivers.size()) +
                               " scene records");
    }
    std::uint64_t given = 0;
    for (std::size_t r = 0; r < receivers.size(); ++r) {
        // Records without a moving receiver are skipped and not counted. Receivers {7, none, 9}
        // with marks {true, true, false} show 7, hide 9 and return 1.
        if (!receivers[r]) continue;
        const bool reached = !walked.empty() && walked[r];
        set_receiver_walked(world_, *receivers[r], reached ? 1 : 0);
        given += reached ? 1 : 0;
    }
    return given;
}

std::uint64_t LevelShadowFrame::follow_moving_models(
    const MovingSceneModels& models, std::span<const std::optional<std::uint64_t>> receivers) {
    std::uint64_t placed = 0;
    models.each_placed([&](std::uint64_t record, const ModelPlacement& placement) {
        // A moved model whose record lies past the list, or has no moving receiver, is passed over
        // and left out of the count.
        if (record >= receivers.size() || !receivers[record]) return;
        set_receiver_transform(world_, *receivers[record], placement);
        ++placed;
    });
    return placed;
}

std::string LevelShadowFrame::report_text() const {
    // Tested first because the scene and the projection count may still be those of an earlier
    // build.
    if (no_environment_) return "none (no current environment, so no far distance)";
    std::uint64_t casting = 0;
    for (const ShadowCaster& c : scene_.input.casters) casting += c.casts_shadow != 0 ? 1 : 0;
    // By slot type: light 1, reflection 2, blood 3.
    std::array<std::uint64_t, 4> by_type{};
    for (const ShadowSlot& slot : scene_.shadows.slots) {
        // A slot type of 4 or more is left out of the counts by type but still included in the
        // slot total.
        if (slot.type < by_type.size()) ++by_type[slot.type];
    }
    std::ostringstream text;
    text << scene_.input.casters.size() << " casters (" << casting << " casting), "
         << scene_.shadows.slots.size() << " slots (" << by_type[ShadowSlot::kLight] << " light, "
         << by_type[ShadowSlot::kReflection] << " reflection, " << by_type[ShadowSlot::kBlood]
         << " blood), " << scene_.shadows.receivers.size() << " receiver entries, "
         << draw_.receivers.size() << " receiver draws, blood hook run " << hook_runs_
         << " time(s), " << frame_projections_ << " blood projections";
    return text.str();
}

}  // namespace tovik::play
