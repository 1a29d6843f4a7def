#include "level_setup.h"

#include <stdexcept>

#include "disc_image.h"
#include "disc_reading.h"

#include "level_frame_loop.h"
#include "level_lan_session.h"
#include "level_setup_state.h"

namespace tovik::play {

void level_setup_fail(const std::string& message) {
    throw std::runtime_error(message);
}

namespace {

// Every step of the setup, each added by the room that owns it; the walk
// takes them in the setup order's rows.
LevelSetupSteps level_setup_steps() {
    LevelSetupSteps steps;
    add_combat_setup_steps(steps);
    add_lan_setup_steps(steps);
    add_script_setup_steps(steps);
    add_sound_setup_steps(steps);
    add_world_setup_steps(steps);
    add_actor_setup_steps(steps);
    add_frame_setup_steps(steps);
    add_draw_setup_steps(steps);
    return steps;
}

}  // namespace

FrameLoop* set_up_level(LevelPass& pass, LevelLoad& load, LevelObjects& objects,
                        LevelSetupServices& services, std::ostream& out) {
    const LevelSetupSteps steps = level_setup_steps();
    LevelSetup setup{pass, load, objects, services, out, pass.options};
    const PlayOptions& options = pass.options;
    const auto open = [&options, &setup](SetupGate gate) {
        switch (gate) {
            case SetupGate::always: return true;
            case SetupGate::lan: return setup.lan != nullptr;
            case SetupGate::mission_scripts: return options.mission_scripts;
            case SetupGate::mission_lan: return options.mission_scripts && setup.lan != nullptr;
            case SetupGate::combat: return options.mission_scripts && options.combat;
        }
        return false;
    };
    // The steps read the disc too (effects, HUD, weapons, the GUI's
    // pictures): a reader's error says what is wrong, and the setup adds the
    // level and the file and member it was reading, as the load does.
    DiscReadingScope::forget();
    bool walked = false;
    try {
        walked = steps.walk(setup, open);
    } catch (...) {
        rethrow_naming_disc_read("Level setup of " + options.mission);
    }
    return walked ? setup.loop : nullptr;
}

}  // namespace tovik::play
