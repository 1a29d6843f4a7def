/*
 * Applies a series of rendering inputs and checks the resulting switches and the line written when
 * the mode changes.
 */
#include "tesk_rendering_mode.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tesk_rendering_mode_test {
namespace {

using tovik::TeskRenderingInputs;

TEST(TeskRenderingMode, SwitchesFollowTheModeAndTheLineOnlyItsChanges) {
    // The mode is kept outside the test, so it is reset here to make the first case print its
    // line, and again at the end so that later tests do not inherit it.
    tovik::reset_tesk_rendering_mode();
    struct Case {
        TeskRenderingInputs inputs;
        bool shadows, coronas_off, haze_off;
        std::string line;
    };
    const std::string tail = "; physics, AI and gameplay timing unchanged\n";
    // Order matters, because each expected line depends on the mode left by the case before:
    // standard, standard again (silent), performance, then back to standard.
    const Case cases[] = {
        {{}, true, false, false,
         "Tesk rendering mode (port-only): standard; dynamic shadows/projected blood on, heat "
         "haze on, light coronas on" + tail},
        // The same mode again: the switches follow the wishes, no new line.
        {{false, false, false, true}, false, true, false, ""},
        {{true, true, true, true}, false, true, true,
         "Tesk rendering mode (port-only): performance; dynamic shadows/projected blood off, "
         "heat haze off, light coronas off" + tail},
        {{false, true, true, false}, true, false, true,
         "Tesk rendering mode (port-only): standard; dynamic shadows/projected blood on, heat "
         "haze off, light coronas on" + tail},
    };
    for (const Case& c : cases) {
        // A new stream for each case, so an empty string proves that this call wrote nothing.
        std::ostringstream out;
        tovik::apply_tesk_rendering_mode(c.inputs, out);
        EXPECT_EQ(out.str(), c.line);
        EXPECT_EQ(tovik::tesk_shadows_and_blood_on(), c.shadows) << c.line;
        EXPECT_EQ(tovik::tesk_coronas_off(), c.coronas_off) << c.line;
        EXPECT_EQ(tovik::tesk_heat_haze_off(), c.haze_off) << c.line;
    }
    tovik::reset_tesk_rendering_mode();
}

}  // namespace
}  // namespace tesk_rendering_mode_test
