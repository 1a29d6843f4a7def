/*
 * Carries light switches through to the scene's vertex colours. Switching a light object queues
 * walks in the level lights; these are moved to the pending patch calls and then applied, with the
 * renderer's updater passed along if there is one. Setup builds the state, runs the level start's
 * walks and only then adds the frame stage that repeats the transfer. The lights, and any frame
 * draw or lighting step, are borrowed and must outlive the state.
 */
#include "level_colour_patches.h"

#include <ostream>
#include <string>

#include "frame_draw.h"
#include "level_frame_loop.h"
#include "level_lighting_step.h"
#include "level_lights.h"
#include "level_objects.h"
#include "light_table.h"
#include "wxm_model.h"

namespace tovik::play {

namespace {

// Makes one mesh vertex per scene vertex in the same order, so scene vertex indices hold in the
// mesh too. Only the colours are copied; the other fields keep their defaults.
Mesh colour_only_mesh(const WxmModel& scene) {
    Mesh mesh;
    mesh.vertices.reserve(scene.vertices.size());
    for (const WxmVertex& v : scene.vertices) {
        MeshVertex m;
        m.r = v.red, m.g = v.green, m.b = v.blue, m.a = v.alpha;
        mesh.vertices.push_back(m);
    }
    return mesh;
}

}  // namespace

std::unique_ptr<LevelColourPatches> make_level_colour_patches(const ColourPatchRegistry& registry,
                                                              const WxmModel& scene,
                                                              LevelLights& lights, FrameDraw* draw,
                                                              LevelLightingStep* lighting) {
    if (registry.sets.empty()) return nullptr;
    // Lives on the heap because patches points at models, and possibly at own_mesh and
    // own_colours, inside the same object. Moving the unique_ptr keeps those pointers valid;
    // moving or copying the struct would not.
    auto level = std::make_unique<LevelColourPatches>();
    level->lights = &lights;
    for (const ColourPatchSet& set : registry.sets) level->models.push_back({set.starts, set.count, set.name, 0});

    Mesh* mesh = nullptr;
    if (draw != nullptr) {
        mesh = &draw->scene_mesh();
        // Holds the bare draw pointer, so the updater may not be called after the frame draw is
        // gone.
        level->updater = [draw](std::uint32_t first, std::uint32_t count) {
            draw->upload_scene_vertices(first, count);
        };
    } else {
        level->own_mesh = colour_only_mesh(scene);
        mesh = &level->own_mesh;
    }
    SceneVertexColours* colours = nullptr;
    if (lighting != nullptr) {
        // These colours belong to the lighting step and are changed in place.
        colours = &lighting->colours();
        level->patches.relight = &lighting->relight_states();
    } else {
        // No terrain pass relights anything: every patched vertex is written.
        level->own_colours = terrain_base_colours(*mesh, {});
        colours = &level->own_colours;
    }
    // Emptied first because the colours may be shared: sets left in front would shift the new ones
    // away from the patch of the same index.
    colours->patch_sets.clear();
    colours->patch_set_patches = scene.colour_patches;
    for (const WxmColourPatch& patch : scene.colour_patches) colours->patch_sets.push_back({patch.key, {}});
    level->patches.models = &level->models;
    level->patches.scene = colours;
    level->patches.mesh = mesh;
    return level;
}

std::size_t take_colour_patch_walks(LevelColourPatches& level) {
    std::vector<ColourPatchWalk>& walks = level.lights->colour_patch_walks;
    for (const ColourPatchWalk& walk : walks) {
        // Any non-zero switch value is stored as 1, so 5 and 1 both mean on.
        level.patches.pending.push_back(
            {walk.model, walk.patch_index, static_cast<std::uint8_t>(walk.on != 0 ? 1 : 0), walk.light_id});
    }
    // Counted before the clear, since walks refers to the lights' own queue.
    const std::size_t taken = walks.size();
    walks.clear();
    return taken;
}

namespace {

void print_to(LevelColourPatches& level, std::ostream& out) {
    // The callback keeps a reference to the stream after this returns, so both callers set it
    // again right before applying patches.
    level.patches.print = [&out](std::string_view text) { out << text; };
}

}  // namespace

void start_level_light_objects(LevelColourPatches& level, std::ostream& out) {
    LevelLights& lights = *level.lights;
    if (lights.light_objects.empty()) return;
    // The table is not changed by switching; a copy keeps the walk safe
    // whatever a switch does.
    const std::vector<LightObject> objects = lights.light_objects;
    std::size_t requests = 0;
    for (const LightObject& object : objects) {
        // An object whose id is not found is skipped and not counted as a request.
        if (!has_light_object(lights, object.id)) continue;
        const std::uint8_t on = light_at(lights, object.pool, object.slot).enabled != 0 ? 1 : 0;
        switch_light_object(lights, object, on);
        ++requests;
    }
    out << "Light objects (00224330 / 00224180) at level start: " << requests << " requests, "
        << lights.colour_patch_walks.size() << " colour patch walks queued\n";
    // Runs after the report, which reads the queue's length, and before the apply, which works on
    // the pending calls.
    take_colour_patch_walks(level);
    print_to(level, out);
    // The scene renderer took the scene's vertices when the frame draw was
    // made, before this: the changed ones go to it as the frames' do, or the
    // first frames would draw the colours the level start changed.
    const MeshVertexUpdater* updater = level.updater ? &level.updater : nullptr;
    apply_colour_patch_calls(level.patches, updater, "at level start");
}

void run_frame_colour_patch_walks(LevelColourPatches& level, std::uint32_t frame, std::ostream& out) {
    // A frame without queued walks ends here, with nothing applied.
    if (take_colour_patch_walks(level) == 0) return;
    print_to(level, out);
    const MeshVertexUpdater* updater = level.updater ? &level.updater : nullptr;
    apply_colour_patch_calls(level.patches, updater, "at frame " + std::to_string(frame));
}

LevelColourPatches* set_up_level_colour_patches(const ColourPatchRegistry& registry,
                                                const WxmModel& scene, LevelLights& lights,
                                                FrameDraw* draw, LevelLightingStep* lighting,
                                                LevelObjects& objects, FrameLoop& loop,
                                                std::ostream& out) {
    std::unique_ptr<LevelColourPatches> made =
        make_level_colour_patches(registry, scene, lights, draw, lighting);
    // A state without light objects is dropped here, before any stage could refer to it.
    if (made == nullptr || lights.light_objects.empty()) return nullptr;
    // Ownership passes to the level objects; the stage's captured reference and the returned
    // pointer are valid only as long as those keep it.
    LevelColourPatches& level = objects.own("colour patches", std::move(made));
    // Comes before the stage is added, so the first frame finds the start's walks already taken
    // from the queue.
    start_level_light_objects(level, out);
    loop.stages.add("colour_patches", [&level](FrameStageCall& c) {
        run_frame_colour_patch_walks(level, c.loop.frame, c.loop.out);
    });
    return &level;
}

}  // namespace tovik::play
