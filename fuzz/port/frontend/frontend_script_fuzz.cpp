// Any bytes as a front-end test script: its steps are read or the script is
// refused with a message; a step read waits at least one frame, and each
// step's typed keys are events the GUI's keyboard queue takes.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontend_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<tovik::FrontendScriptStep> steps;
    try {
        steps = tovik::parse_frontend_script(in);
    } catch (const std::exception& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        return 0;
    }
    for (const tovik::FrontendScriptStep& step : steps) {
        if (step.frames < 1) __builtin_trap();
        if (!step.keys) continue;
        for (const tovik::KeyboardEvent& event : tovik::script_key_events(*step.keys))
            if (event.kind != 1 || (event.modifiers != 0 && event.modifiers != 2)) __builtin_trap();
    }
    return 0;
}
