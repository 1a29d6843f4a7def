#pragma once
// The frame draw of a level pass: the tail of every displayed frame, which
// turns the level's scene into a frame on the game window's device in one
// fixed order of passes under their gates (the device-loss test before the
// draws, the camera of the draw, shadows, coronas, the scene frame gate, fog,
// the scene draw, the mid-frame loss check, captures, present), and keeps the
// frame's reports on their schedules.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "character_draw.h"
#include "draw_hooks.h"
#include "frame_overlay.h"
#include "frame_timer.h"
#include "frame_timing.h"
#include "gob_glows.h"
#include "level_vision.h"
#include "level_vision_draw.h"
#include "level_frame_loop.h"
#include "level_material_animators.h"
#include "moving_scene_models.h"
#include "nie_model_draw.h"
#include "pass_end_reports.h"
#include "play_display_recovery.h"
#include "player_camera_step.h"
#include "scene_draw_order.h"
#include "scene_filing.h"
#include "scene_renderer.h"
#include "sky_draw.h"
#include "tdx_texture.h"

namespace tovik {
class HostWindow;
class LoopPacing;
struct LevelLights;
struct Population;
struct WxmModel;
}  // namespace tovik

namespace tovik::play {

class LevelObjects;
struct LevelContainers;
struct LevelCoronas;
struct LevelLoad;
struct LevelBulletDraw;
struct LevelParticleDraw;
struct PlayOptions;

// The level scene as the scene renderer draws it: every vertex with its baked
// colour, one part entry per material and one surface per mesh of the scene.
// A material samples the decoded texture its binding gave it when that is
// one of the `decoded_textures` the renderer holds (none: every material is
// untextured, texture index -1).
Mesh level_scene_mesh(const WxmModel& scene, std::size_t decoded_textures = 0);

// "frame_00042.bmp" for prefix "frame" and frame 42: at least five digits.
std::string capture_file_name(const std::string& prefix, std::uint32_t frame);

// A capture frame's shadow buffer: with shadows on and a frame whose shadow
// scene drew more buffers than `slot` (--shadow-capture), that buffer is
// written to "shadow_NNNNN.bmp" in `folder`. False when nothing was written
// (no such buffer, or the device was lost).
bool capture_shadow_slot(SceneRenderer& renderer, bool shadows_on, const ShadowDrawFrame* shadows,
                         std::uint32_t slot, const std::filesystem::path& folder, std::uint32_t frame);

// The frame's two fog records and their report text.
struct FrameFog {
    FogBlock main;
    FogBlock overlay;
    std::string text;
};
// The main fog takes the current environment's colour and terms (from the
// step's snapshot) when fog is on, the frame mode's fog bit 0x80 is set and
// the terms are defined; the overlay fog copies it, except in thermal vision
// (vision mode 2), whose overlay, the characters, has no fog of its own.
FrameFog frame_fog(const LevelLights* lights, bool fog_on, int vision_mode);

// The diagnostic orbit view (key C): the preview camera of the box that
// reaches 100 units from the player's start, pitched at 0.32, which follows
// the player from 3.5 units above it at the orbit distance, its heading eased
// towards the player's heading minus pi/2.
class OrbitView {
public:
    explicit OrbitView(const std::array<float, 3>& start);
    // `heading`: the player's heading (2 atan2 of its root rotation's z and
    // w); `steps`: the frame's world steps.
    const PreviewCamera& follow(const std::array<float, 3>& player, float heading, float distance,
                                int steps);
    const PreviewCamera& camera() const { return camera_; }

private:
    PreviewCamera camera_;
    std::optional<float> smoothed_;
};

// The scene camera of a game camera frame: the eye at its position (row 3),
// looking along its forward axis (row 1) with its row 2 up, the frame's
// field of view vertical.
PreviewCamera scene_camera_of(const CameraFrame& frame);

// The game window's title of a play without the front end: the mission, the
// player's position and heading (degrees), with one decimal, and its
// commanded speed, with two.
std::wstring play_window_title(const std::string& mission, const std::array<float, 3>& position,
                               float heading, float speed);

// What the frame draw takes of the command line.
struct FrameDrawSettings {
    std::set<std::uint32_t> capture;
    std::filesystem::path output;  // the captures' folder
    std::set<std::uint32_t> test_device_lost;
    std::set<std::uint32_t> test_device_lost_mid;
    std::set<std::uint32_t> test_device_lost_sweep;  // the frames sweeps start at
    std::uint32_t shadow_capture = 0;  // the shadow buffer a capture frame writes
    bool fog = true;
    bool coronas = true;
    bool shadows = true;
    // The Tesk performance mode turned on coronas or shadows off.
    bool tesk_coronas_off = false;
    bool tesk_shadows_off = false;
    bool hidden = false;
    bool frame_overlay = false;  // the overlay is on at the level start
    bool present_probe = false;
    bool profile = false;  // --profile: a hidden run presents (interval 0)
    bool frontend = false;  // the window's title is the front end's
};
// Coronas and shadows are off with their options and, past those, when the
// process's Tesk rendering mode has them off.
FrameDrawSettings frame_draw_settings(const PlayOptions& options);

// The frame draw over the level's scene, drawn with the scene renderer on
// `display` (the window's device, or the render thread's queued pair),
// whose materials sample `textures` (the level's decoded textures, by the
// index its texture binding gave them; none for an untextured level).
class FrameDraw {
public:
    FrameDraw(const FrameDrawSettings& settings, Mesh scene, const LevelLights* lights,
              DisplayRecoveryContext recovery, const gfx::Display& display, std::ostream& out,
              std::vector<Texture> textures = {});
    ~FrameDraw();
    FrameDraw(const FrameDraw&) = delete;
    FrameDraw& operator=(const FrameDraw&) = delete;

    // The frame tail of `loop`'s displayed frame; `steps`: its world steps.
    void draw(FrameLoop& loop, int steps);
    // The application pause's notice over the held picture: the frame the
    // pause found is drawn again with it and presented, unless the last
    // frame drawn already carried it; true when a frame was drawn. A frame
    // drawn while the window is paused carries the notice too.
    bool show_pause_notice(FrameLoop& loop);

    SceneRenderer& renderer() { return *renderer_; }
    // Adds a frame to capture into the captures' folder, for a run whose
    // moments come while it plays (a network console's, from its peers'
    // messages); a frame already drawn is never captured.
    void capture_at(std::uint32_t frame) { settings_.capture.insert(frame); }
    // The level lights the frame's fog and coronas read (none: no lights).
    const LevelLights* lights() const { return lights_; }
    // The scene mesh the renderer draws, whose vertices the level's lighting
    // and sky rewrite.
    Mesh& scene_mesh() { return scene_; }
    // Uploads vertices first .. first + count - 1 of the scene mesh; a device
    // lost meanwhile is left to the frame's loss checks, whose recovery
    // uploads the whole mesh again.
    void upload_scene_vertices(std::uint64_t first, std::uint64_t count);
    DisplayRecoveryContext& recovery() { return recovery_; }
    // The player camera step whose settled camera the scene is drawn from
    // once the level has stepped (none: only the orbit view draws).
    const PlayerCameraStep* player_camera = nullptr;
    // The level's drawn sky (none without one), and the spans of its layers
    // that open the frame's draw items.
    Skybox* sky = nullptr;
    std::vector<DrawPlanItem> sky_items;
    // The level's scene objects and GOB models, which the GOB filing gate
    // files every frame while the level has the mission scripts and a zone
    // tracker (none: every object is drawn). The frame's draw items then
    // cover the filed spans.
    std::vector<SceneObjectRecord> scene_objects;
    // Per scene object: its moving shadow receiver (none for terrain),
    // which the frame's walk marks for the next shadow scene.
    std::vector<std::optional<std::uint64_t>> scene_receivers;
    std::vector<GobModelEntry> gob_models;
    std::optional<GobFilingGate> gob_filing;
    // The vision mode whose step sequence the frame's draw order follows.
    int vision_mode = 0;
    // The level's glowing objects (none: no glows), which the frame's coronas
    // draw where the objects are filed in view.
    LevelGobGlows gob_glows;
    // The level's NI event world and its models' placement, which file and
    // move the models' scene objects every frame (none: no event objects).
    const NiEventWorld* ni_world = nullptr;
    NieModelPlacement nie_models;
    // The drawn models of the level's moving objects, whose moves since the
    // last frame are written into the scene mesh before it is drawn (none:
    // nothing moves).
    MovingSceneModels* moving_models = nullptr;
    // The pool the character skinning runs on when the thread has none.
    std::unique_ptr<WorkerPool> own_pool;
    // The characters drawn from the game camera (none: no character drawn).
    std::unique_ptr<CharacterDraw> characters;
    // The frame's shadow scene over the drawn characters (none under
    // --no-shadows or without characters).
    std::unique_ptr<LevelShadowFrame> shadows;
    // The frame's light coronas (none without a corona renderer), owned by
    // the level pass.
    LevelCoronas* coronas = nullptr;
    // The level's material animations over `animated_scene` (none without
    // --textured): each frame the renderer draws every texture at the frame
    // its animator is on and every scrolling surface at its offset.
    const LevelMaterialAnimation* materials = nullptr;
    const WxmModel* animated_scene = nullptr;
    // The level's particle renderer and what the scene draw's hooks draw
    // through it (none: the heat-haze copy and the effects hook have nothing
    // to draw), owned by the level pass; the hooks are bound to it anew.
    void set_particle_draw(LevelParticleDraw* draw);
    // The level's vision modes, whose layers the scene draw's vision hook
    // draws and whose mode the draw order and the coronas follow (none: the
    // hook has nothing to draw and the frame stays in mode 0).
    void set_vision_draw(std::unique_ptr<LevelVisionDraw> draw);
    // The combat's rounds, drawn once the scene is (none: no combat).
    std::unique_ptr<LevelBulletDraw> bullets;
    // The in-level GUI drawn over the scene, before the frame overlay
    // (--gui-overlay); empty: none.
    std::function<void(SceneRenderer&, std::uint32_t frame)> gui_draw;
    // The frame pacer whose present interval the frame takes, when the run
    // has one.
    LoopPacing* pacer = nullptr;
    // Presents skipped while the window was minimised.
    std::uint64_t minimised_presents = 0;
    // Frames that waited on the swap chain's frame latency object before
    // their draws.
    std::uint64_t latency_waits = 0;
    // The frame overlay's switch (the overlay key toggles it).
    bool overlay_on = false;
    // What lives exactly as long as the draw: the Port Settings page's hold
    // on its overlay switch, whose release touches only the page.
    std::shared_ptr<void> kept_with_draw;
    // The frame timer: kept with --profile or while the overlay has been on.
    std::optional<FrameTimer> timer;
    VideoFrameRate video;
    // Seconds of the level pass's draws and presents, and their count.
    double render_seconds = 0.0;
    double present_seconds = 0.0;
    std::uint64_t renders = 0;
    // --present-probe's totals over the pass.
    PresentProbeTotals probe;
    // Frames that built a shadow scene, and the shadow slots they drew.
    std::uint64_t shadow_frames = 0;
    std::uint64_t shadow_slots = 0;

    // The frame draw's share of the end-of-pass reports: the presents the
    // minimised window skipped, the present probe and the frame profile
    // (`profile`: --profile's path, empty without it) ...
    void report_presents_and_profile(const std::filesystem::path& profile, std::uint32_t pass, std::ostream& out) const;
    // ... and, after the window run, the shadow frames and the characters'
    // levels of detail.
    void report_draw_counters(bool draw_lod0, std::ostream& out) const;
    // The shadow draw frame of the newest draw; none before it or without
    // shadows.
    const ShadowDrawFrame* shadow_frame() const { return shadow_frame_; }

private:
    void recover_before_draws(std::uint32_t frame);
    void report_passes();
    bool scene_frame_gate(bool drawn, std::uint32_t frame);
    bool scene_draw(FrameLoop& loop, const PreviewCamera* camera, bool characters_drawn);
    std::vector<DrawPlanItem> frame_draw_items(bool characters_drawn, std::uint32_t frame);
    void report_hooks(std::uint32_t frame, bool capture_frame);
    void build_shadows(const CameraFrame& camera, std::uint32_t frame, bool capture_frame);
    void force_mid_frame_loss(std::uint32_t frame);
    bool mid_frame_check(std::uint32_t frame, bool capture_frame);
    void capture(std::uint32_t frame);
    void present(FrameLoop& loop, bool dropped);
    void wait_for_swap_chain(const FrameLoop& loop);
    void clear_aspect_bars();
    void draw_overlay(std::uint32_t frame, bool capture_frame);
    void time_frame(FrameLoop& loop, FrameTime draw_start, bool dropped);
    void probe_present(FrameLoop& loop, double present_ms, FrameTime end_of_present);
    void follow_title(FrameLoop& loop);
    void sweep_step(std::uint32_t frame);

    FrameDrawSettings settings_;
    Mesh scene_;
    const LevelLights* lights_ = nullptr;
    DisplayRecoveryContext recovery_;
    gfx::Display display_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::vector<Texture> textures_;
    std::ostream& out_;
    std::optional<OrbitView> orbit_;
    PreviewCamera game_camera_;
    FrameOverlay overlay_;
    FrameOverlay pause_notice_;
    bool pause_notice_shown_ = false;  // the last frame drawn carried it
    bool redrawing_ = false;           // the paused picture drawn again: no capture, no timing
    void draw_pause_notice();
    void install_hooks();

    SceneDrawHooks hooks_;
    LevelParticleDraw* particles_ = nullptr;
    std::unique_ptr<LevelVisionDraw> vision_;
    std::uint32_t hook_frame_ = 0;  // the frame whose hooks run
    std::string last_hook_report_;
    std::string last_shadow_report_;
    const ShadowDrawFrame* shadow_frame_ = nullptr;  // this frame's, none without shadows
    // The view planes of a frame drawn from the game camera (none for the
    // orbit view), and whether the draw order was reported.
    std::optional<FrameViewPlanes> planes_;
    bool order_reported_ = false;
    std::int64_t overlay_reported_ = -1;  // the timer's frame count last reported
    std::optional<FrameTime> frame_start_;
    // --test-device-lost-sweep: the checked call to fail next, the sweep's
    // first frame and the calls that failed so far.
    struct Sweep {
        std::uint64_t index = 0;
        std::uint32_t first_frame = 0;
        std::vector<std::string> calls;
    };
    std::optional<Sweep> sweep_;
    std::uint32_t last_frame_ = 0;
    // Report memory of the level pass.
    bool passes_reported_ = false;
    std::uint64_t frames_without_scene_ = 0;
    bool drawn_again_reported_ = false;
};

// The NI event models of the level's scene for `draw` to place each frame
// from `world`: "NIE models: no scene model of NIE N" for a span whose model
// the load did not keep.
void attach_nie_models(FrameDraw& draw, const NiEventWorld& world, const LevelContainers& containers);

// The scene object records whose placement changes during the level: the NI
// event models' and the moving objects'.
std::vector<bool> moving_scene_records(const FrameDraw& draw);

// The level's GOB models (every population object the load drew) for
// `draw`'s filing gate, which files each one every frame only while
// `enabled` (the scripts left it on) and `zone_present` (its zone is
// active) both answer true for its ID; a level without GOB models (no
// --objects) gets no gate.
void attach_gob_filing(FrameDraw& draw, const Population& population,
                       const LevelContainers& containers,
                       std::function<bool(std::uint32_t id)> enabled,
                       std::function<bool(std::uint32_t id)> zone_present);

// Makes the level's frame draw on the pass's window and hands it to the
// frame loop; nothing (null) without a window.
FrameDraw* set_up_frame_draw(const PlayOptions& options, LevelLoad& load, LevelObjects& objects,
                       HostWindow* window, FrameLoop& loop, const PlayerCameraStep* camera,
                       std::ostream& out);

}  // namespace tovik::play
