#pragma once
// The lighting step of a level's step pass, right after the player camera
// settled the step's camera: the step's light table for that camera and the
// terrain relighting it feeds, which a level loaded with --textured runs on
// the last world step of each displayed frame (never otherwise), its batches
// on the worker pool and the changed vertex ranges uploaded to the scene
// renderer.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "level_object_hooks.h"
#include "light_table.h"
#include "scene_mesh.h"
#include "scene_vertex_colours.h"
#include "shadow_scene.h"
#include "terrain_lighting.h"

namespace tovik {
class WorkerPool;
struct LevelLights;
struct LitModelRecord;
struct WxmModel;
}  // namespace tovik

namespace tovik::play {

class FrameDraw;
class LevelObjects;
class PlayerCameraStep;
struct FrameLoop;
struct LevelLoad;
struct PlayOptions;

// One terrain batch per terrain piece (the level's first `pieces` draw
// records): the vertex range its surfaces' indices span in `mesh`, the
// piece's declared box, in the level's one light set. "Terrain lights: piece
// N names surfaces outside the scene" for a record past the scene.
std::vector<TerrainBatchLighting> level_terrain_batches(const WxmModel& scene,
                                                        const std::vector<LitModelRecord>& records,
                                                        std::uint64_t pieces);

// The base colours the relight starts from: the scene mesh's vertex colours
// as bytes (1.0 = 128, clamped to 255), with the batches' vertex ranges.
SceneVertexColours terrain_base_colours(const Mesh& mesh,
                                        const std::vector<TerrainBatchLighting>& batches);

// The light table of a step's camera: the level lights the camera's view
// reaches out to the current environment's far distance; a level without a
// current environment has no far distance, so no light is in view.
void camera_light_table(const LevelLights& lights, const CameraFrame& camera, float aspect,
                        LightTable& table);

struct LevelLightingSources {
    const LevelLights* lights = nullptr;
    Mesh* mesh = nullptr;  // the scene mesh the renderer draws
    std::vector<TerrainBatchLighting> batches;
    // The level's shadow receivers, which must begin with the terrain's.
    const std::vector<ShadowReceiverInstance>* receivers = nullptr;
    bool textured = false;
    bool memo = false;  // --terrain-light-memo on
};

class LevelLightingStep {
public:
    LevelLightingStep(LevelLightingSources sources, std::ostream& out);
    LevelLightingStep(const LevelLightingStep&) = delete;
    LevelLightingStep& operator=(const LevelLightingStep&) = delete;

    // The step that ended as frame `frame` with the settled `camera`;
    // `last_step`: it was the displayed frame's last.
    void step(const CameraFrame& camera, bool last_step, std::uint32_t frame);

    // Uploads a relit vertex range to the scene renderer; empty: none.
    std::function<void(std::uint64_t first, std::uint64_t count)> upload;
    // The renderer's output aspect (width over height) for the camera's view.
    std::function<float()> aspect;
    WorkerPool* pool = nullptr;  // null: the batches one after another

    const LightTable& table() const { return table_; }
    std::uint64_t relights() const { return terrain_.relights(); }
    std::uint64_t uploads() const { return uploads_; }
    // The base colour bytes the relight starts from, which the level
    // lights' colour patch sets change, and the batches' relight states,
    // which such a change makes stale.
    SceneVertexColours& colours() { return colours_; }
    std::vector<TerrainRelightState>& relight_states() { return terrain_.state().states; }

private:
    const LevelLights& lights_;
    const std::vector<ShadowReceiverInstance>* receivers_;
    bool textured_;
    std::uint64_t terrain_instances_;
    SceneVertexColours colours_;
    TerrainLighting terrain_;
    LightTable table_;
    std::ostream& out_;
    std::uint64_t uploads_ = 0;
    std::string last_report_;
};

// Runs `then` as the frame order's stage `stage` in every step pass of
// `loop` whose world stepped, after the camera step and before the step's
// trace record, zone presence and HUD, which read the camera it settled.
void after_each_stepped_camera(FrameLoop& loop, std::string_view stage,
                               std::function<void(FrameLoop&, bool last_step)> then);

// Runs `lighting` in every step pass of `loop` whose world stepped, right
// after the camera step, with the camera `camera` settled.
void attach_lighting_step(FrameLoop& loop, LevelLightingStep& lighting,
                          std::function<CameraFrame()> camera);

// The renderer's output aspect (width over height) of a frame draw; empty
// without one.
std::function<float()> frame_draw_aspect(FrameDraw* draw);

// The level's lighting step after each step pass's camera step (a pass
// whose world stepped), drawn into `draw`'s scene; none without a frame
// draw or without terrain pieces.
LevelLightingStep* set_up_lighting_step(const PlayOptions& options, LevelLoad& load,
                                        LevelObjects& objects, FrameLoop& loop,
                                        const PlayerCameraStep& camera, FrameDraw* draw,
                                        std::ostream& out);

}  // namespace tovik::play
