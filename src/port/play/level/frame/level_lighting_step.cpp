/*
 * Relights the terrain's vertex colours for the camera as a stage of the frame loop. At set-up the
 * draw records become vertex ranges with boxes, and the mesh colours become the base bytes the
 * relighting works from. Each step that relights builds a light table from the current camera,
 * passes it to the terrain relighter and forwards the changed vertex ranges to the renderer
 * through a callback. The stage holds references to the lighting step and the camera, so both must
 * outlive the loop's use of it.
 */
#include "level_lighting_step.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "console_matrix.h"
#include "frame_draw.h"
#include "level_frame_loop.h"
#include "level_lights.h"
#include "level_load.h"
#include "level_load_steps.h"
#include "level_objects.h"
#include "level_shadow_frame.h"
#include "play_options.h"
#include "player_camera_step.h"
#include "skybox.h"
#include "terrain_lights.h"
#include "worker_pool_scope.h"
#include "wxm_model.h"

namespace tovik::play {

std::vector<TerrainBatchLighting> level_terrain_batches(const WxmModel& scene,
                                                        const std::vector<LitModelRecord>& records,
                                                        std::uint64_t pieces) {
    // The terrain pieces are taken to be the first records, in order, so a piece's number is also
    // its record's index.
    if (pieces > records.size()) {
        throw std::runtime_error("Terrain lights: " + std::to_string(pieces) +
                                 " terrain pieces but " + std::to_string(records.size()) +
                                 " draw records");
    }
    std::vector<TerrainBatchLighting> batches;
    batches.reserve(static_cast<std::size_t>(pieces));
    for (std::uint64_t piece = 0; piece < pieces; ++piece) {
        const LitModelRecord& record = records[static_cast<std::size_t>(piece)];
        // The start is tested first so that the subtraction cannot wrap, and no sum of the two
        // record fields is formed that could overflow. With 10 meshes, a start of 8 allows a count
        // of at most 2.
        if (record.first_surface > scene.meshes.size() ||
            record.surface_count > scene.meshes.size() - record.first_surface) {
            throw std::runtime_error("Terrain lights: piece " + std::to_string(piece) +
                                     " names surfaces outside the scene");
        }
        std::uint64_t low = std::numeric_limits<std::uint64_t>::max(), high = 0;
        for (std::uint64_t s = record.first_surface;
             s < record.first_surface + record.surface_count; ++s) {
            const WxmMesh& surface = scene.meshes[static_cast<std::size_t>(s)];
            // The first index is widened to 64 bits before the addition, so a large 32-bit pair
            // cannot wrap round and pass the test.
            if (std::uint64_t{surface.first_index} + surface.index_count > scene.indices.size()) {
                throw std::runtime_error("Terrain lights: piece " + std::to_string(piece) +
                                         " names surfaces outside the scene");
            }
            for (std::uint32_t i = 0; i < surface.index_count; ++i) {
                const std::uint64_t vertex = scene.indices[surface.first_index + i];
                low = std::min(low, vertex);
                high = std::max(high, vertex);
            }
        }
        TerrainBatchLighting batch;
        // Low starts at the maximum and high at 0, so a piece without indices leaves low above
        // high and keeps the default range. Indices 12, 40 and 17 give first vertex 12 and count
        // 29; the range also spans vertices in between that the piece may not use.
        if (low <= high) {
            batch.first_vertex = low;
            batch.vertex_count = high - low + 1;
        }
        batch.box_min = record.min_corner;
        batch.box_max = record.max_corner;
        // The level switches no terrain light sets: every light is on.
        batch.light_set = 0;
        batches.push_back(std::move(batch));
    }
    return batches;
}

SceneVertexColours terrain_base_colours(const Mesh& mesh,
                                        const std::vector<TerrainBatchLighting>& batches) {
    SceneVertexColours colours;
    colours.colour_bytes.reserve(3 * mesh.vertices.size());
    const auto byte_of = [](float value) {
        // A colour of 1.0 becomes 128, which leaves headroom for brighter values: 0.5 gives 64,
        // while 2.0 gives 256 and is clamped to 255. Negative values end at 0.
        const long scaled = std::lround(value * 128.0f);
        return static_cast<std::uint8_t>(std::clamp(scaled, 0L, 255L));
    };
    // Three bytes per vertex in mesh order, so vertex i starts at byte 3 * i; the batches' vertex
    // ranges count vertices, not bytes.
    for (const MeshVertex& v : mesh.vertices) {
        colours.colour_bytes.push_back(byte_of(v.r));
        colours.colour_bytes.push_back(byte_of(v.g));
        colours.colour_bytes.push_back(byte_of(v.b));
    }
    for (const TerrainBatchLighting& batch : batches) {
        colours.terrain_ranges.push_back({batch.first_vertex, batch.vertex_count});
    }
    return colours;
}

void camera_light_table(const LevelLights& lights, const CameraFrame& camera, float aspect,
                        LightTable& table) {
    // Without a current environment there is no far distance to build the lens from, so the table
    // is emptied; returning without that would leave the previous camera's lights in it.
    if (lights.current() == nullptr) {
        clear_light_table(table);
        return;
    }
    CameraLens lens = default_figure_lens(camera.fov / 2.0f);
    lens.near = 1.0f;
    lens.far = camera_far_distance(lights);
    lens.aspect = aspect;
    lens.orthographic = false;
    // The table needs the world-to-camera matrix, hence the inverse. The rigid inverse holds only
    // while the camera's world matrix is a rotation and a translation without scale.
    build_light_table(lights, invert_rigid_matrix(camera_world_matrix(camera)), lens, table);
}

namespace {

PlayTerrainRelight level_relight_of(const LevelLightingSources& sources,
                                    const SceneVertexColours& colours) {
    if (sources.lights == nullptr || sources.mesh == nullptr) {
        throw std::invalid_argument(
            "LevelLightingStep: the level lights and the scene mesh are needed");
    }
    PlayTerrainRelight relight;
    // Only the address of the colours is stored, so they must stay in place for as long as the
    // relight data is used.
    relight.lights = sources.lights;
    relight.scene = &colours;
    relight.mesh = sources.mesh;
    relight.batches = sources.batches;
    relight.set_masks = {0xFFFFFFFFu};
    return relight;
}

}  // namespace

// The terrain relighter is given the address of colours_, so colours_ has to be initialised before
// terrain_. The pool, upload and aspect members are filled in by the caller afterwards.
LevelLightingStep::LevelLightingStep(LevelLightingSources sources, std::ostream& out)
    : lights_(*sources.lights),
      receivers_(sources.receivers),
      textured_(sources.textured),
      terrain_instances_(sources.batches.size()),
      colours_(terrain_base_colours(*sources.mesh, sources.batches)),
      terrain_(level_relight_of(sources, colours_), sources.memo),
      out_(out) {}

void LevelLightingStep::step(const CameraFrame& camera, bool last_step, std::uint32_t frame) {
    if (!relight_terrain_this_step(textured_, last_step)) return;
    if (receivers_) check_terrain_receivers(*receivers_, terrain_instances_);
    // The table must be rebuilt before relight() reads it. An unset aspect falls back to 4:3.
    camera_light_table(lights_, camera, aspect ? aspect() : 4.0f / 3.0f, table_);
    const std::uint64_t uploads =
        terrain_.relight(table_, pool, [this](std::uint64_t first, std::uint64_t count) {
            if (upload) upload(first, count);
        });
    uploads_ += uploads;
    std::uint64_t lit = 0;
    for (const TerrainBatchLighting& batch : terrain_.state().batches) {
        if (!batch.lights.empty()) ++lit;
    }
    std::ostringstream text;
    text << terrain_.state().batches.size() << " batches, " << lit << " lit by "
         << table_.rows.size() << " light(s) in view"
         << (lights_.current() == nullptr ? " (no current environment, so no far distance)" : "");
    const std::string report = text.str() + ", " + std::to_string(uploads) + " upload(s)";
    // The frame number is left out of the comparison, so a line appears only when the batch, lit,
    // light or upload counts or the environment note change.
    if (report == last_report_) return;
    last_report_ = report;
    out_ << "Terrain lighting (port-only) at frame " << frame << ": " << report << "\n";
}

void after_each_stepped_camera(FrameLoop& loop, std::string_view stage,
                               std::function<void(FrameLoop&, bool last_step)> then) {
    // A stage of the step pass after its world step: a pass the GUI holds,
    // or one the pilot ends, never reaches it.
    loop.stages.add(stage, [then = std::move(then)](FrameStageCall& c) { then(c.loop, c.last_step); });
}

void attach_lighting_step(FrameLoop& loop, LevelLightingStep& lighting,
                          std::function<CameraFrame()> camera) {
    // The camera is fetched when the stage runs, not when it is attached, so the lighting sees
    // that step's camera.
    after_each_stepped_camera(loop, "lighting", [&lighting, camera = std::move(camera)](FrameLoop& l,
                                                                            bool last_step) {
        lighting.step(camera(), last_step, l.frame);
    });
}

std::function<float()> frame_draw_aspect(FrameDraw* draw) {
    if (draw == nullptr) return {};
    return [draw] {
        // A height of 0 is raised to 1 to avoid dividing by zero. The size is read on every call,
        // so a resize is followed; 1280 by 720 gives about 1.78.
        const float height = static_cast<float>(std::max(draw->renderer().height(), 1u));
        return static_cast<float>(draw->renderer().width()) / height;
    };
}

LevelLightingStep* set_up_lighting_step(const PlayOptions& options, LevelLoad& load,
                                        LevelObjects& objects, FrameLoop& loop,
                                        const PlayerCameraStep& camera, FrameDraw* draw,
                                        std::ostream& out) {
    const std::uint64_t pieces = load.population.population.terrain_pieces.size();
    const bool memo = options.terrain_light_memo.value_or(false);
    // Set before the early return, so the memo choice takes effect even when no lighting step is
    // made.
    set_terrain_light_memo(memo);
    // An untextured level never relights its terrain.
    if (draw == nullptr || pieces == 0 || !options.textured) return nullptr;
    LevelLightingSources sources;
    sources.lights = &load.sky.lights;
    sources.mesh = &draw->scene_mesh();
    sources.batches =
        level_terrain_batches(load.containers.scene, load.containers.draw_records, pieces);
    sources.receivers = &load.containers.shadow_receivers;
    sources.textured = options.textured;
    sources.memo = memo;
    auto made = std::make_unique<LevelLightingStep>(std::move(sources), out);
    made->pool = current_worker_pool();
    made->upload = [draw](std::uint64_t first, std::uint64_t count) {
        draw->upload_scene_vertices(first, count);
    };
    made->aspect = frame_draw_aspect(draw);
    // The level's objects take ownership; the reference here and the returned pointer only borrow
    // the step.
    LevelLightingStep& lighting = objects.own("lighting step", std::move(made));
    attach_lighting_step(loop, lighting, [&camera] { return camera.camera_frame(); });
    return &lighting;
}

}  // namespace tovik::play
