#include "frame_draw.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <sstream>
#include <utility>

#include "actor_world.h"
#include "command_recording.h"
#include "device_lost.h"
#include "display_aspect.h"
#include "frame_pacer.h"
#include "host_window.h"
#include "level_bullet_draw.h"
#include "level_coronas.h"
#include "level_particle_draw.h"
#include "level_lights.h"
#include "level_load.h"
#include "level_load_steps.h"
#include "level_objects.h"
#include "light_table.h"
#include "play_frame_conversions.h"
#include "play_options.h"
#include "queued_device.h"
#include "render_thread.h"
#include "scene_hook_draws.h"
#include "tesk_rendering_mode.h"
#include "worker_pool.h"
#include "worker_pool_scope.h"
#include "wxm_model.h"

namespace tovik::play {
namespace {

// The fog report's last text, kept for the whole process: a level pass whose
// fog reads as the last one printed does not print it again.
std::string& frame_draw_last_fog_text() {
    static std::string text;
    return text;
}

std::string fog_block_text(const FogBlock& fog) {
    if (!fog.enabled) return " off";
    std::ostringstream text;
    text << " FOGCOL " << std::lround(fog.r * 255.0f) << " " << std::lround(fog.g * 255.0f) << " "
         << std::lround(fog.b * 255.0f) << ", +180 " << fog.term_x << ", +190 " << fog.term_y;
    return text.str();
}

// A device lost inside a draw never ends the frame: the loss is marked, and
// the mid-frame check or the next frame's recovery deals with it.
template <typename Draw>
void frame_draw_through_loss(const Draw& draw) {
    try {
        draw();
    } catch (const DeviceLost&) {
    }
}

const char* pass_state(bool on, const char* option) {
    return on ? "on" : option;
}

std::array<float, 3> position_of(const Float4& p) {
    return {p[0], p[1], p[2]};
}

}  // namespace

Mesh level_scene_mesh(const WxmModel& scene, std::size_t decoded_textures) {
    Mesh mesh;
    mesh.vertices.reserve(scene.vertices.size());
    for (const WxmVertex& v : scene.vertices) {
        MeshVertex m;
        m.x = v.x, m.y = v.y, m.z = v.z;
        m.nx = v.nx, m.ny = v.ny, m.nz = v.nz;
        m.u = v.u, m.v = v.v;
        m.r = v.red, m.g = v.green, m.b = v.blue, m.a = v.alpha;
        mesh.vertices.push_back(m);
    }
    mesh.indices = scene.indices;
    for (const WxmMaterial& material : scene.materials) {
        MeshPartEntry entry;
        // A material whose texture is not on the renderer's table draws its
        // vertex colours.
        entry.texture_index =
            material.texture < decoded_textures ? static_cast<std::int32_t>(material.texture) : -1;
        entry.flags = material.flags;
        entry.shader = material.shader;
        entry.axis = material.axis;
        entry.rotation_only = material.axis_flag;
        entry.rq_alpha = material.rq_alpha;
        mesh.part_entries.push_back(entry);
    }
    for (const WxmMesh& part : scene.meshes) {
        if (part.material >= scene.materials.size()) {
            throw std::runtime_error("Level scene mesh: a mesh names material " +
                                     std::to_string(part.material) + " of " +
                                     std::to_string(scene.materials.size()));
        }
        if (std::uint64_t{part.first_index} + part.index_count > scene.indices.size()) {
            throw std::runtime_error("Level scene mesh: a mesh's indices lie outside the scene");
        }
        mesh.surfaces.push_back({part.material, part.first_index, part.index_count, 0});
    }
    mesh.bounds = {scene.bounds_min[0], scene.bounds_min[1], scene.bounds_min[2],
                   scene.bounds_max[0], scene.bounds_max[1], scene.bounds_max[2]};
    return mesh;
}

std::string capture_file_name(const std::string& prefix, std::uint32_t frame) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(frame));
    return prefix + "_" + digits + ".bmp";
}

bool capture_shadow_slot(SceneRenderer& renderer, bool shadows_on, const ShadowDrawFrame* shadows,
                         std::uint32_t slot, const std::filesystem::path& folder, std::uint32_t frame) {
    if (!shadows_on || shadows == nullptr || slot >= shadows->slots.size()) return false;
    return renderer.capture_shadow_buffer(slot, folder / capture_file_name("shadow", frame));
}

FrameFog frame_fog(const LevelLights* lights, bool fog_on, int vision_mode) {
    FrameFog fog;
    const EnvRecord* environment = lights ? lights->current() : nullptr;
    // The frame mode's bit 0x80 asks for the fog pass: an environment whose
    // fog ends at 0 or less has none, and one with its fog mode flag set
    // fogs only the coronas.
    if (fog_on && environment && (frame_mode(*lights) & 0x80u) != 0) {
        // The step's snapshot, so the draw fogs with the values the frame
        // was stepped to.
        if (const std::optional<FogTerms> terms = environment_fog(*lights)) {
            const std::array<std::uint8_t, 3> colour =
                pack_colour_bytes(environment_fog_colour(*lights));
            const std::array<float, 3> rgb = fog_colour_floats(colour);
            fog.main.enabled = true;
            fog.main.r = rgb[0];
            fog.main.g = rgb[1];
            fog.main.b = rgb[2];
            fog.main.term_x = terms->a;
            fog.main.term_y = terms->b;
            fog.overlay = fog.main;
        }
    }
    // Thermal vision clears the overlay's fog; the goggles' vision modes
    // give it no fog terms of their own, so it stays off.
    if (vision_mode == 2) fog.overlay = FogBlock{};
    fog.text = "main" + fog_block_text(fog.main) + "; overlay" + fog_block_text(fog.overlay);
    return fog;
}

PreviewCamera scene_camera_of(const CameraFrame& frame) {
    PreviewCamera camera;
    camera.explicit_camera = true;
    const auto row = [&frame](int r) {
        return std::array<float, 3>{frame.view[r][0], frame.view[r][1], frame.view[r][2]};
    };
    camera.eye = row(3);
    camera.forward = row(1);
    camera.up = row(2);
    camera.target = {camera.eye[0] + camera.forward[0], camera.eye[1] + camera.forward[1],
                     camera.eye[2] + camera.forward[2]};
    camera.half_fov = frame.fov / 2.0f;
    return camera;
}

std::wstring play_window_title(const std::string& mission, const std::array<float, 3>& position,
                               float heading, float speed) {
    char text[256];
    std::snprintf(text, sizeof text, " | pos %.1f, %.1f, %.1f | heading %.1f | speed cmd %.2f",
                  static_cast<double>(position[0]), static_cast<double>(position[1]),
                  static_cast<double>(position[2]), static_cast<double>(heading * 57.29578f),
                  static_cast<double>(speed));
    const std::string title =
        "Tovik sandbox | " + mission + text + " | WASD/E/Q, P pause, O wire";
    return std::wstring(title.begin(), title.end());
}

OrbitView::OrbitView(const std::array<float, 3>& start) {
    camera_ = preview_camera(start[0] - 100.0f, start[1] - 100.0f, start[2] - 100.0f,
                             start[0] + 100.0f, start[1] + 100.0f, start[2] + 100.0f);
    camera_.pitch = 0.32f;
}

const PreviewCamera& OrbitView::follow(const std::array<float, 3>& player, float heading,
                                       float distance, int steps) {
    const float aim = heading - std::numbers::pi_v<float> / 2.0f;
    if (!smoothed_) {
        smoothed_ = aim;
    } else {
        const float share = std::min(1.0f, 0.08f * static_cast<float>(steps));
        *smoothed_ += std::remainder(aim - *smoothed_, 2.0f * std::numbers::pi_v<float>) * share;
    }
    camera_.yaw = *smoothed_;
    camera_.distance = distance;
    camera_.target = {player[0], player[1], player[2] + 3.5f};
    return camera_;
}

FrameDrawSettings frame_draw_settings(const PlayOptions& options) {
    FrameDrawSettings settings;
    settings.capture = options.capture;
    settings.output = options.output.empty() ? std::filesystem::path(".")
                                             : std::filesystem::path(options.output);
    settings.test_device_lost = options.test_device_lost;
    settings.test_device_lost_mid = options.test_device_lost_mid;
    settings.test_device_lost_sweep = options.test_device_lost_sweep;
    settings.shadow_capture = options.shadow_capture;
    settings.fog = options.fog;
    // The Tesk mode's switches were set from the same options at start-up:
    // off there with the option on here means the mode turned them off.
    settings.tesk_coronas_off = !options.no_coronas && tovik::tesk_coronas_off();
    settings.tesk_shadows_off = options.shadows && !tovik::tesk_shadows_and_blood_on();
    settings.coronas = !options.no_coronas && !settings.tesk_coronas_off;
    settings.shadows = options.shadows && !settings.tesk_shadows_off;
    settings.hidden = options.hidden;
    settings.frame_overlay = options.frame_overlay;
    settings.present_probe = options.present_probe;
    settings.profile = !options.profile.empty();
    settings.frontend = options.frontend;
    return settings;
}

FrameDraw::FrameDraw(const FrameDrawSettings& settings, Mesh scene, const LevelLights* lights,
                     DisplayRecoveryContext recovery, const gfx::Display& display,
                     std::ostream& out, std::vector<Texture> textures)
    : settings_(settings),
      scene_(std::move(scene)),
      lights_(lights),
      recovery_(recovery),
      display_(display),
      textures_(std::move(textures)),
      out_(out) {
    recovery_.scene = &renderer_;
    recovery_.display = &display_;
    recovery_.overlay = &overlay_;
    overlay_on = settings_.frame_overlay;
    // With --profile the timer keeps one sample a frame for the pass end.
    if (overlay_on || settings_.profile) timer.emplace(settings_.profile).begin_frame();
    renderer_ = std::make_unique<SceneRenderer>(
        SharedDisplay{display_.device, display_.swap_chain, display_.description, false}, scene_,
        SceneCollisionGeometry{}, textures_);
    install_hooks();
}

// The hooks whose objects this level does not set up (without its vision
// modes the vision layers, without a particle renderer the heat haze and the effects,
// without the combat's decal lists the decals and without them or the water
// sink the water effects) have
// nothing of theirs to draw; the depth clear always has its work. The renderer object outlives
// every device it is reset onto.
void FrameDraw::install_hooks() {
    SceneHookDraws draws;
    draws.scene = renderer_.get();
    draws.corona_pass = [this](int pass) {
        if (coronas != nullptr) coronas->passes.draw_corona_pass(pass);
    };
    if (particles_ != nullptr) {
        draws.particles = particles_->renderer.get();
        draws.particles_on = true;
        draws.heat_haze_off = particles_->heat_haze_off;
        draws.effects = [this] { draw_level_effects(*particles_, hook_frame_); };
        if (particles_->decal_renderer)
            draws.decals = [this] { draw_level_decals(*particles_, hook_frame_); };
        if (particles_->decal_renderer && particles_->water)
            draws.water_effects = [this] { draw_level_water(*particles_, hook_frame_); };
    }
    if (vision_)
        draws.vision_layers = [this] {
            draw_level_vision(*vision_, *renderer_, settings_.capture, hook_frame_, out_);
        };
    install_scene_hook_draws(hooks_, std::move(draws));
}

void FrameDraw::set_vision_draw(std::unique_ptr<LevelVisionDraw> draw) {
    vision_ = std::move(draw);
    install_hooks();
}

void FrameDraw::set_particle_draw(LevelParticleDraw* draw) {
    particles_ = draw;
    recovery_.particles = draw != nullptr ? draw->renderer.get() : nullptr;
    recovery_.particles_second = draw != nullptr ? draw->decal_renderer.get() : nullptr;
    install_hooks();
}

void FrameDraw::upload_scene_vertices(std::uint64_t first, std::uint64_t count) {
    if (first > scene_.vertices.size() || count > scene_.vertices.size() - first) {
        throw std::runtime_error("Scene vertex upload outside the scene mesh");
    }
    frame_draw_through_loss([&] {
        renderer_->update_mesh_vertices(static_cast<std::uint32_t>(first),
                                        static_cast<std::uint32_t>(count));
    });
}

// A sweep the level's end cut short leaves no failure armed for what
// follows.
FrameDraw::~FrameDraw() {
    if (!sweep_) return;
    arm_device_loss_injection(-1, "device_lost_inject");
    out_ << "Device-lost sweep (port-only diagnostic) cut short at frame " << last_frame_
         << " after " << sweep_->index << " calls\n";
}

// --test-device-lost at this frame, a device that reports its removal, or a
// loss the render path flagged since the last frame: the device is made
// again before the frame's draws.
void FrameDraw::recover_before_draws(std::uint32_t frame) {
    recovery_.frame = frame;
    const char* forced = device_loss_marked() ? device_loss_forced_label() : nullptr;
    const char* at = device_lost_at();
    const std::string place = at ? at : "?";
    if (settings_.test_device_lost.erase(frame) != 0) {
        recreate_display_device(recovery_, "--test-device-lost (port-only diagnostic)");
    } else if (forced) {
        // An injected loss: the Vulkan device reports itself lost after
        // one as well, but the reason names the injection.
        recreate_display_device(recovery_, std::string("forced device loss, ") + forced + ", at " +
                                               place + " (before the frame's draws)");
    } else if (display_.device && display_.device->device_lost()) {
        recreate_display_device(recovery_, "display device removed");
    } else if (device_loss_marked()) {
        recreate_display_device(recovery_, "display device lost (" + place + ")");
    }
}

// Once a level pass: which gated passes run.
void FrameDraw::report_passes() {
    if (passes_reported_) return;
    passes_reported_ = true;
    // Without drawn characters there is no shadow scene, and without
    // --textured and the effect table's flares no corona renderer: those
    // passes, though on, have nothing to bind or draw.
    out_ << "Frame draw passes (port-only): shadows "
         << pass_state(settings_.shadows, settings_.tesk_shadows_off
                                              ? "skipped (Tesk performance mode)"
                                              : "skipped (--no-shadows)")
         << (settings_.shadows && !shadows ? " (no shadow scene)" : "") << ", coronas "
         << pass_state(settings_.coronas, settings_.tesk_coronas_off
                                              ? "skipped (Tesk performance mode)"
                                              : "skipped (--no-coronas)")
         << (settings_.coronas && coronas == nullptr ? " (no corona renderer)" : "") << ", fog "
         << pass_state(settings_.fog, "skipped (--no-fog)") << ", scene draw ("
         << scene_.surfaces.size() << " surfaces, " << scene_.vertices.size()
         << " vertices), captures " << (settings_.capture.empty() ? "none" : "at capture frames")
         << ", present " << (settings_.hidden && !settings_.profile ? "skipped (--hidden)" : "on")
         << "\n";
}

bool FrameDraw::scene_frame_gate(bool drawn, std::uint32_t frame) {
    if (!drawn) {
        if (frames_without_scene_++ == 0) {
            out_ << "Scene frame not drawn at frame " << frame
                 << " (132fe1): no world step yet (state 0x12, loadout 004ffc29 pending); "
                    "00132e50 runs only in states 0x0f / 0x13 (00168dc8, call at 0x00169048): "
                    "the frame clear 0037a5c0 and the GUI draw\n";
        }
        return false;
    }
    if (frames_without_scene_ != 0 && !drawn_again_reported_) {
        drawn_again_reported_ = true;
        out_ << "Scene frame drawn again at frame " << frame << " (132fe1) after "
             << frames_without_scene_ << " frame(s) without it (the first world step)\n";
    }
    return true;
}

void FrameDraw::report_hooks(std::uint32_t frame, bool capture_frame) {
    const std::string text = hooks_.report_text();
    if (text == last_hook_report_ && !capture_frame) return;
    last_hook_report_ = text;
    out_ << "Scene draw hooks (Checkpoint 132cp7) at frame " << frame << ": " << text << "\n";
}

// The shadow scene of the frame's drawn characters, reported when its
// counts change and on capture frames.
void FrameDraw::build_shadows(const CameraFrame& camera, std::uint32_t frame, bool capture_frame) {
    const float aspect = static_cast<float>(renderer_->width()) /
                         static_cast<float>(std::max(renderer_->height(), 1u));
    // A moved object's receiver stands where its drawn model went.
    if (moving_models != nullptr) shadows->follow_moving_models(*moving_models, scene_receivers);
    shadow_frame_ = &shadows->build(camera, aspect, characters->shadow_sources(), frame);
    if (shadows->has_scene()) {
        ++shadow_frames;
        shadow_slots += shadow_frame_->slots.size();
    }
    const std::string text = shadows->report_text();
    if (text == last_shadow_report_ && !capture_frame) return;
    last_shadow_report_ = text;
    out_ << "Shadow scene (port-only) at frame " << frame << ": " << text << "\n";
}

// With view planes, the console's draw order of the frame's filed objects,
// characters and hooked routines; without them the filed spans, or the whole
// scene (no items) while every object is filed.
std::vector<DrawPlanItem> FrameDraw::frame_draw_items(bool characters_drawn, std::uint32_t frame) {
    const std::uint64_t overlay = characters_drawn ? characters->overlay_surfaces() : 0;
    // The receivers the walk reaches show the blood projected onto them in
    // the next shadow scene; a frame without a walk shows none.
    if (shadows) {
        shadows->mark_walked(scene_receivers, planes_ ? walked_scene_records(scene_objects, *planes_)
                                                      : std::vector<bool>{});
    }
    if (!planes_) return filed_span_items(scene_objects, scene_.surfaces.size(), sky_items, overlay);
    SceneDrawOrderInputs inputs;
    inputs.records = scene_objects;
    inputs.planes = &*planes_;
    if (characters_drawn) {
        inputs.characters = characters->spans();
        inputs.player_draw_value = characters->player_draw_value();
        inputs.player_parameter = characters->player_gate().depth;
    }
    inputs.overlay_surfaces = overlay;
    if (particles_ != nullptr) inputs.particle_keys = particles_->object_keys;
    inputs.vision_mode = vision_mode;
    inputs.sky = sky_items;
    SceneDrawOrderFrame order = build_scene_draw_order(inputs);
    if (!order_reported_) {
        order_reported_ = true;
        out_ << "Scene draw order (0013e1b0) at frame " << frame << ": "
             << scene_draw_order_text(order) << "\n";
    }
    return std::move(order.items);
}

bool FrameDraw::scene_draw(FrameLoop& loop, const PreviewCamera* camera, bool characters_drawn) {
    SceneRenderer& renderer = *renderer_;
    // The frame's shadow scene, when one was built for this camera.
    renderer.set_shadow_frame(camera != nullptr ? shadow_frame_ : nullptr);
    if (!scene_frame_gate(camera != nullptr, loop.frame)) {
        renderer.clear_frame();
        return false;
    }
    const FrameFog fog = frame_fog(lights_, settings_.fog, vision_mode);
    if (fog.text != frame_draw_last_fog_text()) {
        frame_draw_last_fog_text() = fog.text;
        out_ << "RQ fog (133pr1, 00133420 / 001339b0 / 0037c350) at frame " << loop.frame << ": "
             << fog.text << "\n";
    }
    renderer.scene_fog = fog.main;
    renderer.overlay_fog = fog.overlay;
    if (materials != nullptr && animated_scene != nullptr) {
        // The texman entries are the scene's textures in the renderer's order.
        renderer.current_frame.resize(materials->texman.size());
        for (std::size_t i = 0; i < materials->texman.size(); ++i)
            renderer.current_frame[i] = materials->texman[i].current_frame;
        const std::vector<SurfaceUvOffset> offsets =
            shared_uv_offsets(*animated_scene, materials->packets, materials->sources);
        renderer.surface_texture_offsets.resize(offsets.size());
        for (std::size_t i = 0; i < offsets.size(); ++i)
            renderer.surface_texture_offsets[i] = {offsets[i].u, offsets[i].v};
    }
    renderer.plan = frame_draw_items(characters_drawn, loop.frame);
    DrawOptions options;
    // A level that bound its textures draws them (a material whose image
    // is missing untextured, as the binding reported).
    options.textured = loop.textured;
    options.wireframe = loop.wireframe;
    options.vertex_lighting_only = !loop.lighting;
    options.material_passes = false;
    renderer.draw_hook = [this](std::uint32_t value) { hooks_.run_scene_draw_hook(value); };
    hooks_.in_scene = true;
    renderer.draw_plan(*camera, options);
    hooks_.in_scene = false;
    return true;
}

// --test-device-lost-mid: the next checked device call after the scene draw
// reports the device removed. The render thread runs out first, so that no
// command list of an earlier frame takes the injected failure.
void FrameDraw::force_mid_frame_loss(std::uint32_t frame) {
    if (settings_.test_device_lost_mid.erase(frame) == 0) return;
    if (recovery_.render_thread) recovery_.render_thread->flush();
    arm_device_loss_injection(0, "--test-device-lost-mid");
    out_ << "--test-device-lost-mid (port-only diagnostic) at frame " << frame
         << ": the next D3D call reports the device removed\n";
}

// A loss during the frame's draws drops the frame: no capture, no present.
bool FrameDraw::mid_frame_check(std::uint32_t frame, bool capture_frame) {
    if (!device_loss_marked()) return false;
    const char* at = device_lost_at();
    const std::string call = at ? at : "?";
    recovery_.frame = frame;
    if (const char* label = device_loss_forced_label()) {
        out_ << "Device-lost check [forced-mid-frame] (port-only, " << label << ") at frame " << frame
             << ": the injected DXGI_ERROR_DEVICE_REMOVED hit " << call << " mid-frame; recovering\n";
        recreate_display_device(recovery_,
                                std::string("forced mid-frame device loss, ") + label + ", at " + call);
    } else {
        recreate_display_device(recovery_, "display device lost mid-frame (" + call + ")");
    }
    if (capture_frame) {
        out_ << "Capture at frame " << frame
             << " skipped: the frame was dropped (device lost mid-frame)\n";
    }
    return true;
}

void FrameDraw::capture(std::uint32_t frame) {
    std::filesystem::path path = settings_.output / capture_file_name("frame", frame);
    // A device lost by the capture itself writes nothing (the renderer says
    // so); the next frame re-creates it.
    if (!renderer_->capture(path)) return;
    out_ << "Capture (port-only) at frame " << frame << ": " << path.filename().string() << ", "
         << renderer_->width() << " x " << renderer_->height() << ", clip = position x";
    const std::array<float, 16> clip =
        multiply_matrices(renderer_->view(), renderer_->projection());
    char number[32];
    for (float value : clip) {
        std::snprintf(number, sizeof number, " %.9g", value);
        out_ << number;
    }
    out_ << "\n";
    capture_shadow_slot(*renderer_, settings_.shadows, shadow_frame_, settings_.shadow_capture,
                        settings_.output, frame);
}

void FrameDraw::present(FrameLoop& loop, bool dropped) {
    if (settings_.hidden && !settings_.profile) return;
    if (loop.minimised) {
        ++minimised_presents;
        return;
    }
    if (dropped) return;
    std::uint32_t interval = 1;
    if (settings_.hidden) {
        interval = 0;
    } else if (pacer) {
        interval = static_cast<std::uint32_t>(pacer->present_interval());
    }
    // A hidden run that presents (with --profile) does not wait out an
    // occluded window.
    if (!renderer_->present(interval, !settings_.hidden)) {
        recovery_.frame = loop.frame;
        recreate_display_device(recovery_, "display device lost at present");
    }
}

// With a waitable swap chain (Windows, --waitable-swap with a flip effect)
// the frame waits until the chain will take another frame before it draws,
// so what it draws is shown as soon as the latency allows rather than queued
// behind older frames; the wait is the present's share of the frame. A
// window without the object answers at once.
void FrameDraw::wait_for_swap_chain(const FrameLoop& loop) {
    if (recovery_.window == nullptr || loop.minimised || (settings_.hidden && !settings_.profile)) return;
    const double waited = recovery_.window->wait_for_frame_latency(1000) / 1000.0;
    if (waited <= 0.0) return;
    ++latency_waits;
    present_seconds += waited;
    if (timer) accumulate_phase_ms(*timer, 3, waited);
}

// In the 4:3 mode the window shows the centred 4:3 rectangle: what the scene
// drew beside it is cleared to black, as the front end keeps its bars, and
// a capture of the window shows the same. A hidden run has no window: its
// offscreen frames keep what the scene drew across their whole width.
void FrameDraw::clear_aspect_bars() {
    if (!is_four_three_mode()) return;
    SceneRenderer& renderer = *renderer_;
    if (!renderer.device() || !renderer.back_buffer()) return;
    const std::shared_ptr<gfx::Texture> target(renderer.device(), renderer.back_buffer());
    HostWindow::clear_aspect_bars(*renderer.device(), target, renderer.width(), renderer.height());
}

// The overlay's timing lines over the frame, in the centred 4:3 area.
void FrameDraw::draw_overlay(std::uint32_t frame, bool capture_frame) {
    if (!overlay_on) return;
    if (!timer) timer.emplace(false).begin_frame();
    const std::vector<std::string> lines = frame_overlay_lines(*timer);
    SceneRenderer& renderer = *renderer_;
    const std::uint32_t width = renderer.width(), height = renderer.height();
    const OverlayArea area = frame_overlay_area(width, height, renderer.stretch_aspect);
    const std::int32_t scale = frame_overlay_scale(height);
    if (renderer.device() && renderer.back_buffer()) {
        std::shared_ptr<gfx::Texture> target(renderer.device(), renderer.back_buffer());
        overlay_.draw(*renderer.device(), target, width, height, lines,
                      static_cast<std::int32_t>(area.x) + 4 * scale,
                      static_cast<std::int32_t>(area.y) + 4 * scale, scale);
    }
    if (capture_frame && static_cast<std::int64_t>(timer->frames) != overlay_reported_) {
        overlay_reported_ = timer->frames;
        out_ << "Frame overlay (port-only) at frame " << frame << ":";
        for (const std::string& line : lines) out_ << " [" << line << "]";
        out_ << "\n";
    }
}

void FrameDraw::draw_pause_notice() {
    pause_notice_shown_ = recovery_.window != nullptr && recovery_.window->paused.load();
    if (!pause_notice_shown_) return;
    SceneRenderer& renderer = *renderer_;
    if (!renderer.device() || !renderer.back_buffer()) return;
    const std::shared_ptr<gfx::Texture> target(renderer.device(), renderer.back_buffer());
    pause_notice_.draw_centred(*renderer.device(), target, renderer.width(), renderer.height(),
                               application_pause_notice(), 4 * frame_overlay_scale(renderer.height()));
}

bool FrameDraw::show_pause_notice(FrameLoop& loop) {
    if (pause_notice_shown_ || recovery_.window == nullptr || !recovery_.window->paused.load()) return false;
    // The world has not stepped since the last frame: drawn again, it is the
    // same picture, now under the notice.
    redrawing_ = true;
    try {
        draw(loop, 0);
    } catch (...) {
        redrawing_ = false;
        throw;
    }
    redrawing_ = false;
    return true;
}

// The video frame rate sample, the draw and present times, and the frame
// timer's close.
void FrameDraw::time_frame(FrameLoop& loop, FrameTime draw_start, bool dropped) {
    if (redrawing_) {
        // The held picture is no frame of the run's: it is shown, not timed.
        if (!(settings_.hidden && !settings_.profile)) frame_draw_through_loss([&] { present(loop, dropped); });
        return;
    }
    const FrameTime start = frame_start_.value_or(draw_start);
    const double elapsed = std::chrono::duration<double>(draw_start - start).count();
    float step = loop.fixed_step;
    if (!loop.dt_trace.empty() && loop.frame >= 1 && loop.frame - 1 < loop.dt_trace.size()) {
        step = loop.dt_trace[loop.frame - 1];
    }
    video.sample(loop.clock.live, elapsed, step);

    const auto now = [&loop] { return frame_loop_now(loop); };
    const FrameTime draw_end = now();
    const double render = std::chrono::duration<double>(draw_end - draw_start).count();
    if (settings_.hidden && !settings_.profile) {
        if (timer) accumulate_phase_ms(*timer, 2, render);
    } else {
        frame_draw_through_loss([&] { present(loop, dropped); });
        const FrameTime end_of_present = now();
        const double presented = std::chrono::duration<double>(end_of_present - draw_end).count();
        if (settings_.present_probe && !loop.minimised && !dropped) {
            probe_present(loop, presented * 1000.0, end_of_present);
        }
        render_seconds += render;
        present_seconds += presented;
        ++renders;
        if (timer) {
            accumulate_phase_ms(*timer, 2, render);
            accumulate_phase_ms(*timer, 3, presented);
        }
    }
    if (timer) {
        timer->end_frame(loop.frame);
        timer->begin_frame();
    }
    frame_start_ = draw_start;
}

// The GPU's idle wait after the present, timed apart from the present.
void FrameDraw::probe_present(FrameLoop& loop, double present_ms, FrameTime end_of_present) {
    bool waited = false;
    frame_draw_through_loss([&] { waited = renderer_->device() && renderer_->device()->wait_idle(); });
    const FrameTime after = frame_loop_now(loop);
    const double wait_ms =
        waited ? std::chrono::duration<double, std::milli>(after - end_of_present).count() : 0.0;
    ++probe.frames;
    probe.present_sum += present_ms;
    probe.wait_sum += wait_ms;
    probe.present_max = std::max(probe.present_max, present_ms);
    probe.wait_max = std::max(probe.wait_max, wait_ms);
    if (present_ms > 100.0) ++probe.slow_presents;
    if (wait_ms > 100.0) ++probe.slow_waits;
    if ((present_ms > 100.0 || wait_ms > 100.0) && probe.lines < 200) {
        ++probe.lines;
        char text[160];
        std::snprintf(text, sizeof text,
                      "Present probe (port-only diagnostic): frame %u present %.1f ms, GPU idle "
                      "wait %.1f ms\n",
                      static_cast<unsigned>(loop.frame), present_ms, wait_ms);
        out_ << text;
    }
}

void FrameDraw::report_presents_and_profile(const std::filesystem::path& profile, std::uint32_t pass,
                                            std::ostream& out) const {
    report_minimised_presents(minimised_presents, out);
    // The wait's time is in the profile's present phase; the count says the
    // frames were held to the swap chain's latency.
    if (latency_waits != 0)
        out << "Frame latency waits (port-only): " << latency_waits
            << " frames waited on the swap chain's latency object before their draws\n";
    if (settings_.present_probe) {
        report_present_probe(probe, recovery_.window ? recovery_.window->swap_chain_description : std::string(),
                             out);
    }
    if (timer && !profile.empty()) report_frame_profile(*timer, profile, pass, out);
}

void FrameDraw::report_draw_counters(bool draw_lod0, std::ostream& out) const {
    if (settings_.shadows) report_shadow_frames(shadow_frames, shadow_slots, out);
    report_gob_glow_changes(gob_glows, out);
    if (coronas != nullptr) {
        out << "Light coronas (port-only): " << coronas->probed_frames << " frames probed a corona, "
            << coronas->sprites << " sprites drawn\n";
    }
    report_draw_lod(characters ? characters->drawn_lod1 : 0, characters ? characters->drawn : 0, draw_lod0, out);
    // A level played without night vision has no ghosts to report.
    if (characters && characters->night_ghost_counters().frames != 0)
        out << night_ghost_report(characters->night_ghost_counters());
    if (gob_filing) report_gob_filing_gate(*gob_filing, out);
}

// Every 15th frame the window's title follows the player.
void FrameDraw::follow_title(FrameLoop& loop) {
    if (loop.frame % 15 != 0 || settings_.frontend || settings_.hidden) return;
    if (!recovery_.window || loop.player >= loop.world.size() || loop.world.deleted(loop.player)) {
        return;
    }
    SoloActorSimulation& player = loop.world.actor(loop.player);
    const RootTransform root = player.root_matrix();
    const float heading = 2.0f * std::atan2(root.rotation[2], root.rotation[3]);
    recovery_.window->set_title(play_window_title(loop.mission, position_of(root.position),
                                                  heading, player.control_fields().speed));
}

// --test-device-lost-sweep, after the frame timer closed the frame: each
// frame of a sweep loses the device at its next checked call in turn, until
// a frame no longer reaches the armed call.
void FrameDraw::sweep_step(std::uint32_t frame) {
    if (sweep_) {
        if (device_loss_injection_countdown() < 0) {
            sweep_->calls.emplace_back(device_lost_at());
            ++sweep_->index;
        } else {
            arm_device_loss_injection(-1, "device_lost_inject");
            std::map<std::string, std::uint64_t> counts;
            for (const std::string& call : sweep_->calls) ++counts[call];
            out_ << "Device-lost sweep (port-only diagnostic) complete at frame " << frame
                 << ": the device was lost at each of the " << sweep_->index
                 << " checked D3D calls of the frames from " << sweep_->first_frame
                 << " in turn and recovered every time; calls:";
            for (const auto& [call, count] : counts) out_ << " [" << call << "] x" << count;
            out_ << "\n";
            sweep_.reset();
        }
    }
    if (!sweep_ && !settings_.test_device_lost_sweep.empty()) {
        const std::uint32_t start = *settings_.test_device_lost_sweep.begin();
        if (std::uint64_t{frame} + 1 >= start) {
            settings_.test_device_lost_sweep.erase(settings_.test_device_lost_sweep.begin());
            sweep_ = Sweep{0, frame + 1, {}};
            out_ << "Device-lost sweep (port-only diagnostic) from frame " << frame + 1 << "\n";
        }
    }
    if (sweep_) {
        // No command list of this frame may take the armed failure.
        if (recovery_.render_thread) recovery_.render_thread->flush();
        arm_device_loss_injection(static_cast<std::int64_t>(sweep_->index),
                                  "--test-device-lost-sweep");
    }
}

void FrameDraw::draw(FrameLoop& loop, int steps) {
    wait_for_swap_chain(loop);
    const std::uint32_t frame = loop.frame;
    const FrameTime draw_start = frame_loop_now(loop);
    // The frame's start to the end of its world steps.
    if (timer) {
        accumulate_phase_ms(*timer, frame_stage_sim, loop.frame_sim_seconds);
        timer->current.logic_cpu_ms += loop.frame_sim_cpu_seconds * 1000.0;
    }
    recover_before_draws(frame);
    report_passes();

    // The camera of the draw: the orbit view while it is on, else the game's
    // camera frame, which exists once the level has stepped.
    const PreviewCamera* camera = nullptr;
    bool characters_drawn = false;
    shadow_frame_ = nullptr;
    planes_.reset();
    const bool capture_frame = !redrawing_ && settings_.capture.count(frame) != 0;
    if (vision_ && vision_->vision->state != nullptr) {
        vision_mode = vision_->vision->state->mode;
        if (coronas != nullptr) coronas->mode = vision_mode;
    }
    // The frame's placements and filing come first: the glows below take
    // each object's filed flag and place from this frame, not the last.
    if (ni_world != nullptr && !nie_models.entries.empty()) {
        nie_models.place([world = ni_world](std::uint32_t id) { return world->model_draw(id); },
                         scene_objects, scene_,
                         [this](std::uint64_t first, std::uint64_t count) {
                             upload_scene_vertices(first, count);
                         });
        if (capture_frame) out_ << nie_models.report(frame);
    }
    if (moving_models != nullptr) {
        moving_models->apply(scene_objects, scene_, [this](std::uint64_t first, std::uint64_t count) {
            upload_scene_vertices(first, count);
        });
    }
    if (gob_filing) gob_filing->file(gob_models, scene_objects, frame, out_);
    if (coronas != nullptr) file_level_coronas(*coronas, false, {}, 1.0f, frame, capture_frame);
    gob_glows.frame = {};
    if (!loop.orbit && player_camera && loop.gameplay_frames != 0) {
        // Everything drawn from the game camera sees the window's own field
        // of view (a narrow window's taller view, the wide view's setting);
        // the game's logic keeps the camera's.
        CameraFrame frame_camera = player_camera->camera_frame();
        frame_camera.fov =
            2.0f * drawn_half_fov(frame_camera.fov / 2.0f, renderer_->width(), renderer_->height());
        game_camera_ = scene_camera_of(frame_camera);
        camera = &game_camera_;
        planes_ = frame_view_planes(frame_camera, renderer_->width(), renderer_->height());
        // The GOB glows of the objects filed inside the wide view, which the
        // coronas draw. Coronas are drawn from the game camera alone, not the
        // orbit view, and are filed before the characters are handed to the
        // renderer: a corona texture made resident after that hand-over
        // would take the place of a character's texture in the frame.
        if (settings_.coronas && !gob_glows.records.empty())
            step_gob_glows(gob_glows, scene_objects, planes_->wide, vision_mode, frame, coronas != nullptr, out_);
        if (coronas != nullptr && settings_.coronas) {
            const float aspect = static_cast<float>(renderer_->width()) /
                                 static_cast<float>(std::max(renderer_->height(), 1u));
            file_level_coronas(*coronas, true, frame_camera, aspect, frame, capture_frame,
                               corona_glows(gob_glows.frame.pass1), corona_glows(gob_glows.frame.pass0));
        }
        if (characters) {
            characters->prepare(frame_camera, renderer_->width(), renderer_->height(), frame);
            characters->hand_to(*renderer_);
            characters_drawn = true;
            if (shadows) build_shadows(frame_camera, frame, settings_.capture.count(frame) != 0);
        }
    } else if (loop.orbit) {
        SoloActorSimulation& player = loop.world.actor(loop.player);
        const RootTransform root = player.root_matrix();
        if (!orbit_) orbit_.emplace(position_of(root.position));
        const float heading = 2.0f * std::atan2(root.rotation[2], root.rotation[3]);
        camera = &orbit_->follow(position_of(root.position), heading, loop.orbit_distance, steps);
    }
    if (characters && !characters_drawn) characters->clear(*renderer_);
    // The sky's layers around the scene camera's eye, turned with its view.
    sky_items.clear();
    if (sky && camera) {
        const std::array<float, 3> centre = sky_centre(*camera);
        const std::array<float, 2> direction =
            camera->explicit_camera
                ? std::array<float, 2>{camera->forward[0], camera->forward[1]}
                : std::array<float, 2>{camera->target[0] - centre[0], camera->target[1] - centre[1]};
        sky_items = place_sky_layers(*sky, scene_, centre, direction,
                                     [this](std::uint32_t first, std::uint32_t count) {
                                         frame_draw_through_loss([&] {
                                             renderer_->update_mesh_vertices(first, count);
                                         });
                                     });
    }
    // The air tasers' wires face the eye the scene is drawn from.
    if (particles_ != nullptr) {
        particles_->wire_camera.reset();
        if (camera != nullptr) particles_->wire_camera = TaserWireCamera{sky_centre(*camera), camera->half_fov};
    }
    std::uint32_t particle_objects = 0;
    if (particles_ != nullptr && particles_->objects) {
        file_level_particle_objects(*particles_, planes_ ? &planes_->wide : nullptr, frame);
        particle_objects = static_cast<std::uint32_t>(particles_->object_keys.size());
    }
    hooks_.begin_frame(particle_objects, [this](std::uint32_t index) {
        draw_level_particle_object(*particles_, index);
    });
    hook_frame_ = frame;
    bool drawn = camera != nullptr;
    frame_draw_through_loss([&] { drawn = scene_draw(loop, camera, characters_drawn); });
    hooks_.in_scene = false;
    force_mid_frame_loss(frame);
    if (drawn) frame_draw_through_loss([&] { hooks_.run_after_scene(); });
    if (drawn && bullets)
        frame_draw_through_loss([&] { draw_level_bullets(*bullets, particles_, frame, capture_frame); });
    if (particles_ != nullptr && particles_->objects) {
        std::array<float, 4> eye{};
        if (camera != nullptr) {
            const std::array<float, 3> at = sky_centre(*camera);
            eye = {at[0], at[1], at[2], 1.0f};
        }
        frame_draw_through_loss([&] { end_level_particle_objects(*particles_, drawn, frame, eye); });
    }
    if (bullets)
        frame_draw_through_loss([&] { draw_level_throw_arc(*bullets, particles_, drawn, frame, capture_frame); });
    report_hooks(frame, capture_frame);
    if (drawn && coronas != nullptr) report_level_coronas(*coronas, frame, capture_frame, out_);
    if (drawn && vision_) report_level_vision_flair(*vision_, frame, out_);

    if (gui_draw) frame_draw_through_loss([&] { gui_draw(*renderer_, frame); });
    frame_draw_through_loss([&] { draw_overlay(frame, capture_frame); });
    if (!settings_.hidden) frame_draw_through_loss([&] { clear_aspect_bars(); });
    frame_draw_through_loss([&] { draw_pause_notice(); });
    const bool dropped = mid_frame_check(frame, capture_frame);
    if (capture_frame && !dropped) frame_draw_through_loss([&] { capture(frame); });
    time_frame(loop, draw_start, dropped);
    if (redrawing_) return;
    sweep_step(frame);
    last_frame_ = frame;
    follow_title(loop);
}

std::vector<bool> moving_scene_records(const FrameDraw& draw) {
    std::vector<bool> moving(draw.scene_objects.size(), false);
    const auto mark = [&moving](std::uint64_t record) {
        if (record < moving.size()) moving[record] = true;
    };
    for (const NieModelEntry& entry : draw.nie_models.entries) mark(entry.record);
    if (draw.moving_models != nullptr)
        for (const std::uint64_t record : draw.moving_models->records()) mark(record);
    return moving;
}

void attach_nie_models(FrameDraw& draw, const NiEventWorld& world, const LevelContainers& containers) {
    draw.ni_world = &world;
    draw.nie_models.entries.clear();
    for (const LevelContainers::NieModelSpan& span : containers.nie_model_spans) {
        const auto model = containers.nie_scenes.find(span.id);
        if (model == containers.nie_scenes.end() || model->second.vertices.size() != span.vertex_count) {
            throw std::runtime_error("NIE models: no scene model of NIE " + std::to_string(span.id));
        }
        NieModelEntry entry;
        entry.id = span.id;
        entry.record = span.record;
        entry.first_vertex = span.first_vertex;
        for (const WxmVertex& v : model->second.vertices) entry.source.push_back({v.x, v.y, v.z});
        draw.nie_models.entries.push_back(std::move(entry));
    }
}

void attach_gob_filing(FrameDraw& draw, const Population& population,
                       const LevelContainers& containers,
                       std::function<bool(std::uint32_t id)> enabled,
                       std::function<bool(std::uint32_t id)> zone_present) {
    draw.gob_models.clear();
    const std::size_t count = std::min(population.objects.size(), containers.objects.size());
    for (std::size_t index = 0; index < count; ++index) {
        const LevelObjectRecord& record = containers.objects[index];
        if (!record.loaded) continue;
        const PopulationObject& object = population.objects[index];
        draw.gob_models.push_back({object.id, object.model, static_cast<std::size_t>(record.draw_record)});
    }
    // Nothing to file: every scene object stays drawn.
    if (draw.gob_models.empty()) return;
    draw.gob_filing.emplace();
    draw.gob_filing->enabled = std::move(enabled);
    draw.gob_filing->zone_present = std::move(zone_present);
}

FrameDraw* set_up_frame_draw(const PlayOptions& options, LevelLoad& load, LevelObjects& objects,
                             HostWindow* window, FrameLoop& loop, const PlayerCameraStep* camera,
                             std::ostream& out) {
    if (!window || !window->device) return nullptr;
    FrameDrawSettings settings = frame_draw_settings(options);
    // The captures' folder is made for the run (the option checks made sure
    // it did not exist).
    if (!settings.capture.empty()) {
        std::error_code error;
        std::filesystem::create_directories(settings.output, error);
        if (error) throw std::runtime_error("Cannot create the --output folder");
    }
    DisplayRecoveryContext recovery;
    recovery.window = window;
    recovery.render_thread = loop.render_thread;
    const gfx::Display window_display{window->device, window->swap_chain,
                                      window->device_description, 0};
    const gfx::Display display = loop.render_thread
                                     ? gfx::make_queued_device(*loop.render_thread, window_display)
                                     : window_display;
    // The textures the binding decoded: without them a --textured level
    // would draw every material white.
    std::vector<Texture> textures = load.textures ? load.textures->decoded : std::vector<Texture>{};
    const std::size_t decoded = textures.size();
    auto draw = std::make_unique<FrameDraw>(settings, level_scene_mesh(load.containers.scene, decoded),
                                            &load.sky.lights, recovery, display, out, std::move(textures));
    draw->pacer = loop.clock.pacer;
    draw->player_camera = camera;
    draw->scene_objects =
        level_scene_objects(load.containers.draw_records, load.containers.draw_placements);
    draw->scene_receivers = load.containers.draw_receivers;
    draw->moving_models = &load.containers.moving_models;
    if (load.sky.drawn && *load.sky.drawn < load.sky.drawables.size()) {
        draw->sky = &load.sky.drawables[*load.sky.drawn];
    }
    if (load.body.character && load.actors) {
        WorkerPool* pool = current_worker_pool();
        if (!pool) pool = &*(draw->own_pool = std::make_unique<WorkerPool>(0));
        CharacterDrawSources sources;
        sources.world = load.actors->world.get();
        sources.player = load.actors->player;
        sources.player_character = load.body.character.get();
        sources.player_lod1 = load.lod1.meshes;
        sources.player_replacement = load.body.replacement.get();
        sources.figures = &load.npc_figures;
        sources.activate_all = options.activate_all;
        sources.lod0 = options.draw_lod0;
        if (options.textured) {
            sources.player_textures = &load.player.part_textures;
            sources.player_textured = &load.player.textured;
            sources.player_lod1_textures = &load.lod1.textures;
        }
        draw->characters = std::make_unique<CharacterDraw>(sources, *pool, out);
        if (settings.shadows) {
            draw->shadows = std::make_unique<LevelShadowFrame>(
                load.sky.lights, load.containers.shadow_receivers,
                placed_normal_receivers(load.containers), *load.actors->world,
                options.shadow_debug);
            draw->shadows->log = &out;
        }
    }
    FrameDraw& kept = objects.own("frame draw", std::move(draw));
    loop.stages.add("draw", [&kept](FrameStageCall& c) { kept.draw(c.loop, c.steps); });
    if (load.materials) {
        // Each step advances the level's scrolling and frame-stepping
        // materials by its dt; the draw shows where they are.
        LevelMaterialAnimation& materials = *load.materials;
        kept.materials = &materials;
        kept.animated_scene = &load.containers.scene;
        loop.stages.add("material_animations",
                        [&materials](FrameStageCall& c) { materials.animators.update(c.dt); });
    }
    if (kept.sky != nullptr) {
        // The clouds drift a console frame's way each step; the draw places
        // them where they have got to.
        Skybox& sky = *kept.sky;
        loop.stages.add("sky_drift", [&sky](FrameStageCall&) { drift_sky_layers(sky); });
    }
    loop.frame_draw = &kept;
    loop.toggle_frame_overlay = [&kept] { return kept.overlay_on = !kept.overlay_on; };
    loop.show_pause_notice = [&kept](FrameLoop& l) { return kept.show_pause_notice(l); };
    return &kept;
}

}  // namespace tovik::play
