/*
 * Files a level's light coronas together with its GOB glows into the corona passes, and reports
 * what was drawn. Attaching builds the state, which the level's objects own and the frame draw
 * borrows. In a frame, filing comes first, and the report then reads the passes' results, so it
 * belongs after the coronas are drawn.
 */
#include "level_coronas.h"

#include <cmath>
#include <ostream>
#include <stdexcept>

#include "combat_play.h"
#include "disc_image.h"
#include "frame_draw.h"
#include "gob_glows.h"
#include "level_lighting_step.h"
#include "level_mission_effects.h"
#include "level_objects.h"
#include "light_coronas.h"
#include "play_options.h"

namespace tovik::play {

void file_level_coronas(LevelCoronas& coronas, bool on, const CameraFrame& camera, float aspect,
                        std::uint32_t frame, bool capture_frame, std::span<const CoronaGlow> pass1,
                        std::span<const CoronaGlow> pass0) {
    // The passes are reset and given this frame's switch before the early return, so a frame with
    // coronas off carries no light count over and its report prints nothing.
    CoronaPasses& passes = coronas.passes;
    passes.begin_frame();
    passes.on = on;
    passes.frame = frame;
    coronas.light_coronas = 0;
    if (capture_frame) passes.capture.insert(frame);
    if (!on) return;
    if (coronas.lights == nullptr) throw std::runtime_error("Level coronas: the level lights are not set");
    // The lights pointer may be null as long as coronas stay off; the check above throws on the
    // first frame that needs it.
    const LevelLights& lights = *coronas.lights;
    // The fog record first: without a current environment there is no far
    // distance, so no light is in view either.
    passes.fog = environment_corona_camera(lights, 1.0f / std::tan(camera.fov / 2.0f));
    // Refills the shared table from this camera; the light update right after reads its rows, so
    // the two cannot be swapped.
    camera_light_table(lights, camera, aspect, coronas.table);
    const std::vector<CoronaLightRecord> records =
        update_corona_lights(coronas.mode, lights, coronas.table.rows, {}, coronas.glare_factor);
    std::vector<CoronaSpriteCall> calls;
    std::vector<std::string> labels;
    append_light_corona_calls(lights, records, coronas.flares, calls, labels);
    coronas.light_coronas = calls.size();
    passes.file_frame(pass1, pass0, calls, labels);
}

void report_level_coronas(LevelCoronas& coronas, std::uint32_t frame, bool capture_frame, std::ostream& out) {
    CoronaPasses& passes = coronas.passes;
    if (!passes.on) return;
    const std::string summary = corona_draw_summary(coronas.mode, passes.bounds[1], passes.bounds[2] - passes.bounds[1],
                                                    coronas.light_coronas, passes.results);
    // The pass's light corona counts leave the GOB glows out.
    bool probed = false;
    // The bounds split the results by pass. With bounds[1] = 2, bounds[2] = 5 and bounds[3] = 9,
    // the summary gets 2 and 3, and this loop reads results 5 to 8, or fewer if the results end
    // sooner.
    for (std::size_t i = passes.bounds[2]; i < passes.bounds[3] && i < passes.results.size(); ++i) {
        const CoronaDrawn& drawn = passes.results[i];
        if (!drawn.status.empty()) continue;
        probed = true;
        // Clamped before the cast, since a negative count would turn into a huge unsigned one.
        coronas.sprites += static_cast<std::uint64_t>(std::max(drawn.elements_drawn, 0));
    }
    if (probed) ++coronas.probed_frames;
    // A glow whose texture cannot take the visibility is left out, said once
    // a texture.
    for (const CoronaDrawn& drawn : passes.results) {
        // The insert sits behind the count test, so a texture is marked as reported just when
        // something of it was left out.
        if (drawn.elements_left_out == 0 || !coronas.left_out_reported.insert(drawn.left_out).second) continue;
        out << "Corona draw 003781b0 at frame " << frame << ": " << drawn.left_out
            << " (the visibility is written to its alpha, TCC by 003bba10): what it draws is left out\n";
    }
    if (summary == coronas.last_summary && !capture_frame) return;
    coronas.last_summary = summary;
    out << "Corona draw 003781b0 at frame " << frame << ": " << summary << "\n";
    if (capture_frame) write_corona_call_lines(out, passes.records, passes.labels, passes.results);
}

// The returned function keeps the bare session pointer, so the session must outlive it. A null
// session, a light outside the point pool or a slot without a glare value ends in the throw.
CoronaGlareFactor flashlight_glare_factor(const CombatPlaySession* session) {
    return [session](const VisibleLight& row) {
        if (session != nullptr && row.pool == kPointPool)
            if (const std::optional<float> glare = session->flashlight_glare(row.slot)) return *glare;
        throw std::runtime_error("0045bbe0: a flashlight glare light with no flashlight object");
    };
}

// Returns null, with nothing attached, unless the draw, effects, disc, texturing, vision and
// particles are all there. The passes keep pointers into the effects and the disc, which must live
// as long as the coronas.
LevelCoronas* attach_level_coronas(FrameDraw* draw, LevelMissionEffects* effects, DiscImage* disc,
                                   const PlayOptions& options, LevelObjects& objects,
                                   const LevelTextures* textures) {
    if (draw == nullptr || effects == nullptr || disc == nullptr || !options.textured || !effects->vision ||
        !effects->particles) {
        return nullptr;
    }
    auto made = std::make_unique<LevelCoronas>();
    made->lights = draw->lights();
    made->flares = effects->vision->flares;
    made->renderer = std::make_unique<CoronaRenderer>(draw->renderer());
    CoronaPasses& passes = made->passes;
    passes.renderer = made->renderer.get();
    passes.effect_textures = &effects->particles->specfx_textures;
    passes.read_effect_texture = [disc](const std::string& member) {
        return disc->read_hog_member({"GAMEDATA", "COMMON", "SPECFX.HOG"}, member);
    };
    if (textures != nullptr) made->gob_textures = level_gob_textures(*textures);
    LevelCoronas& kept = objects.own("coronas", std::move(made));
    // After the move the object is reached through kept. The passes point at a member of the same
    // object, so copying or moving a LevelCoronas would leave that pointer on the old one.
    kept.passes.gob_textures = &kept.gob_textures;
    draw->coronas = &kept;
    draw->recovery().coronas = kept.renderer.get();
    return &kept;
}

}  // namespace tovik::play
