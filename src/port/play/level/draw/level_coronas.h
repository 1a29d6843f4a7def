#pragma once
// The level frame's coronas: with --textured and the effect table's flares
// the frame draw has a corona renderer, and before each scene draw from the
// game camera the lights that camera sees become corona records
// (update_corona_lights) and lens-flare sprite calls, which the scene draw's
// light corona hook draws; after the scene the corona draw is reported on
// change and on capture frames.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <set>
#include <string>
#include <vector>

#include "corona_lights.h"
#include "corona_passes.h"
#include "corona_renderer.h"
#include "light_table.h"
#include "player_camera_step.h"

namespace tovik {
class CombatPlaySession;
struct DiscImage;
struct LevelLights;
}  // namespace tovik

namespace tovik::play {

class FrameDraw;
class LevelObjects;
struct LevelMissionEffects;
struct LevelTextures;
struct PlayOptions;

struct LevelCoronas {
    LevelCoronas() = default;
    LevelCoronas(const LevelCoronas&) = delete;
    LevelCoronas& operator=(const LevelCoronas&) = delete;

    const LevelLights* lights = nullptr;
    std::unique_ptr<CoronaRenderer> renderer;
    CoronaPasses passes;
    std::array<std::int32_t, 9> flares{};
    // The vision mode the lights qualify under; a level frame keeps mode 0.
    std::int32_t mode = 0;
    LightTable table;
    std::uint64_t light_coronas = 0;  // this frame's
    std::string last_summary;
    // The element textures whose glows were left out, each said once.
    std::set<std::string> left_out_reported;
    // Over the level pass: frames whose corona draw probed a light, and the
    // sprites drawn.
    std::uint64_t probed_frames = 0;
    std::uint64_t sprites = 0;
    // The size factor of a flashlight's glare light (flashlight_glare_factor).
    CoronaGlareFactor glare_factor;
    // The GOB texture list the glows are drawn with.
    std::vector<CoronaGobTexture> gob_textures;
};

// The glare of a point light that is a live flashlight's glare light: the
// combat session's flashlight glare; any other light, or a level without the
// combat session, fails "0045bbe0: a flashlight glare light with no
// flashlight object".
CoronaGlareFactor flashlight_glare_factor(const CombatPlaySession* session);

// Before the scene draw: `on` (coronas on, the game camera drawing) files
// the frame's light coronas for `camera`; off, nothing is filed and the
// hooks draw nothing.
// `pass1` and `pass0` are the frame's GOB glows, filed before the lights.
void file_level_coronas(LevelCoronas& coronas, bool on, const CameraFrame& camera, float aspect,
                        std::uint32_t frame, bool capture_frame, std::span<const CoronaGlow> pass1 = {},
                        std::span<const CoronaGlow> pass0 = {});
// After the scene draw, when coronas were on: "Corona draw 003781b0 at frame
// F: <summary>" when it changed or on capture frames, with the calls' lines
// on capture frames.
void report_level_coronas(LevelCoronas& coronas, std::uint32_t frame, bool capture_frame, std::ostream& out);

// The frame draw's coronas, when the level was loaded with --textured and
// its effect table gave the flares; none otherwise.
// `textures`: the level's texture binding, whose groups' first textures
// the GOB glows are drawn with.
LevelCoronas* attach_level_coronas(FrameDraw* draw, LevelMissionEffects* effects, DiscImage* disc,
                                   const PlayOptions& options, LevelObjects& objects,
                                   const LevelTextures* textures);

}  // namespace tovik::play
