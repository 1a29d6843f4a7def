/*
 * Runs one level pass from start to end: the load, the setup, the frame loop and the closing
 * report. The local LevelObjects takes the load at once, and the setup adds its own objects to it,
 * so the references and the loop pointer used here are borrowed from it. A survey load or a null
 * loop ends the pass early with the default result.
 */
#include "level_runner.h"

#include "level_load_steps.h"
#include "scripted_run.h"

namespace tovik::play {

LevelPassEnd play_level(LevelRunnerContext& context, LevelPass& pass) {
    LevelPassEnd end;
    LevelObjects objects(report_released(context.out));
    const LevelLoadRequest request{context.disc,
                                   pass.options,
                                   context.disc_digest,
                                   context.gameplay_60,
                                   pass.partner.on,
                                   nullptr,
                                   nullptr,
                                   context.out,
                                   static_cast<std::uint32_t>(pass.partner.partners),
                                   {},
                                   std::nullopt,
                                   context.tuning};
    LevelLoad& load = objects.own("level load", load_level(request));
    // A survey's run ends with the load.
    if (load.survey != LevelSurvey::none) return end;
    LevelSetupServices services = context.services ? context.services() : LevelSetupServices{};
    // The session's services may leave the disc out; the setup then reads the image the load used.
    if (services.disc == nullptr) services.disc = &context.disc;
    FrameLoop* loop = set_up_level(pass, load, objects, services, context.out);
    if (loop) {
        // The listener lives through the run and the closing report and goes before the level's
        // objects do.
        const PassCheatListener cheats(*loop);
        run_frame_loop(*loop);
        end.trace = finish_level_pass(pass, *loop, context.out);
    }
    return end;
}

LevelPassRunner level_runner(LevelRunnerContext& context) {
    return [&context](LevelPass& pass) { return play_level(context, pass); };
}

}  // namespace tovik::play
