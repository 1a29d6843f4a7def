#pragma once
// The light coronas of a level frame as the corona renderer takes them: one
// sprite call per corona light of the frame (a glow, or the nine elements of
// a lens flare along the line through the screen centre), the corona camera
// from the current environment, and the corona draw's report.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "corona_lights.h"
#include "corona_renderer.h"
#include "level_lights.h"

namespace tovik::play {

// Element i of every light corona sits this far along the flare line and is
// this much of the corona's size.
inline constexpr std::array<float, 9> kFlareElementOffsets = {0, 0, 0, 70, 90, -120, -135, -300, -370};
inline constexpr std::array<float, 9> kFlareElementScales = {1, 1, 2, 0.4f, 0.8f, 0.75f, 0.93f, 1.1f, 1.65f};

// One call per record, named "point light <id> (0025f4c0)" for a light of
// the point pool and "light <id> (0025f4c0)" otherwise (the light's id in
// decimal): element i takes flare handle i, the record's colour row i and
// the table's offset and scale i; the record's glare byte, ordinary word
// (as "not zero") and radius are the call's glare flag, glare band flag and
// size scale. Appended to `calls` and `labels`.
void append_light_corona_calls(const LevelLights& lights, std::span<const CoronaLightRecord> records,
                               const std::array<std::int32_t, 9>& flares,
                               std::vector<CoronaSpriteCall>& calls, std::vector<std::string>& labels);

// The corona camera of the current environment: `projection_scale` as the
// near depth, the environment's far distance, fog on with bit 7 of its fog
// mode, its near distance as the fog start and its fog terms. Raises
// "003781b0: no current environment for the fog near +0x158" without a
// current environment and "Corona fog: the environment's fog terms are
// undefined (001339b0: equal near and far, or overflow)" when its terms
// are undefined.
CoronaCamera environment_corona_camera(const LevelLights& lights, float projection_scale);

// "mode M: A pass-1 + B pass-0 GOB glow, C light coronas; P probed, S
// sprites": P counts the results without a failure text, S sums their
// elements drawn.
std::string corona_draw_summary(std::int32_t mode, std::uint64_t pass1, std::uint64_t pass0,
                                std::uint64_t lights, std::span<const CoronaDrawn> results);

// A capture frame's line per call: "  <label> at (x, y, z): " then, drawn,
// "RQ (X, Y) box Q, fade F, visibility V, S sprites of N (texture T, half
// H)" with ", glare alpha G (full-screen sprite)" or "(no sprite)" when the
// call has a glare of 0 or more; else the failure text.
void write_corona_call_lines(std::ostream& out, std::span<const CoronaSpriteCall> calls,
                             std::span<const std::string> labels, std::span<const CoronaDrawn> results);

}  // namespace tovik::play
