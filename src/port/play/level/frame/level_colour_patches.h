#pragma once
// The level lights' colour patch sets in play: the models whose placed
// copies carry patch sets, the scene's colour bytes they patch, and the
// walks the light switches queue, run once at level start and then after
// each step's zone presence, the changed vertices handed to the renderer.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <vector>

#include "colour_patch_calls.h"
#include "colour_patch_model.h"
#include "scene_mesh.h"
#include "scene_vertex_colours.h"

namespace tovik {
struct LevelLights;
struct WxmModel;
struct ColourPatchRegistry;
}  // namespace tovik

namespace tovik::play {

class FrameDraw;
class LevelLightingStep;
class LevelObjects;
struct FrameLoop;

struct LevelColourPatches {
    LevelLights* lights = nullptr;
    std::vector<ColourPatchModel> models;  // registration order, numbered from 1
    // Used when the level has no terrain lighting step, whose colour bytes
    // are the ones patched otherwise (so its relight starts from them).
    SceneVertexColours own_colours;
    // Used without a window: the colours are kept though nothing draws them.
    Mesh own_mesh;
    PlayColourPatches patches;
    // The renderer's vertex updater; empty without a window.
    MeshVertexUpdater updater;
};

// The colour patch state of a level whose scene registered colour patch
// models (`registry`, in registration order, each copy's first record an
// index into the scene's patches), over `lights`; the colour bytes are the
// lighting step's when there is one, the mesh the frame draw's when there
// is one. Null for a level without colour patch models.
std::unique_ptr<LevelColourPatches> make_level_colour_patches(const ColourPatchRegistry& registry,
                                                              const WxmModel& scene,
                                                              LevelLights& lights, FrameDraw* draw,
                                                              LevelLightingStep* lighting);

// Hands the walks queued in the level lights over as pending patch calls
// (emptying the lights' queue); answers how many.
std::size_t take_colour_patch_walks(LevelColourPatches& level);

// The level start's light objects: every light object of the level is
// switched as its light's state says, so that a light on at the start has
// its patch sets applied; then the queued walks run once "at level start",
// through the renderer's updater when there is a window (its renderer took
// the scene's vertices already). One report line when the level has light
// objects.
void start_level_light_objects(LevelColourPatches& level, std::ostream& out);

// Runs the walks the step queued (a zone's or an environment's light
// switch) with the label "at frame N", through the renderer's updater.
void run_frame_colour_patch_walks(LevelColourPatches& level, std::uint32_t frame,
                                  std::ostream& out);

// The level's colour patches set up and started, their frame stage
// installed after the zone presence; nothing for a level without colour
// patch models or without light objects.
LevelColourPatches* set_up_level_colour_patches(const ColourPatchRegistry& registry,
                                                const WxmModel& scene, LevelLights& lights,
                                                FrameDraw* draw, LevelLightingStep* lighting,
                                                LevelObjects& objects, FrameLoop& loop,
                                                std::ostream& out);

}  // namespace tovik::play
