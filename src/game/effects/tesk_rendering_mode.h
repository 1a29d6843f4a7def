#pragma once
// The Tesk rendering mode: the port's reduced-cost drawing setting of the
// handheld build. Performance switches off dynamic shadows with projected
// blood, heat haze and light coronas; physics, AI and gameplay timing are
// unchanged. The three switches are process-wide and read by the draw.

#include <optional>
#include <ostream>

namespace tovik {

struct TeskRenderingInputs {
    std::optional<bool> performance;  // the tesk_performance setting; unset: standard
    bool shadows_wanted = true;       // no --no-shadows
    bool coronas_wanted = true;       // no --no-coronas
    bool heat_haze_wanted = true;     // no --no-heat-haze
};

// Sets the three switches; prints the "Tesk rendering mode (port-only): "
// line the first time and whenever the mode differs from the one last printed.
void apply_tesk_rendering_mode(const TeskRenderingInputs& inputs, std::ostream& out);

bool tesk_shadows_and_blood_on();
bool tesk_coronas_off();
bool tesk_heat_haze_off();

// Back to the start of the process: shadows on, coronas and haze on, no
// mode printed yet.
void reset_tesk_rendering_mode();

}  // namespace tovik
