#pragma once
// The frame's corona passes: before the scene draw the play frame files one
// corona record per GOB glow (pass-1 glows, then pass-0 glows) and per
// environment light, making sure the corona renderer knows every texture a
// record names; the three corona hooks of the scene draw then draw their
// range of records and keep what became of each.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "corona_renderer.h"
#include "tdx_texture.h"

namespace tovik::play {

// A glow record of the GOB glow lists.
struct CoronaGlow {
    std::array<float, 3> position{};
    std::array<std::uint64_t, 2> element_words{};  // element 0's data
    std::uint32_t texture = 0;
    std::uint8_t texture_kind = 0;  // 1: a GOB texture
    std::uint8_t flag = 0;
    std::int32_t value = 0;
};

// An entry of the level's GOB texture list.
struct CoronaGobTexture {
    std::uint32_t id = 0;
    std::string name;
    std::optional<Texture> image;  // the decoded image
    std::int32_t flags = 0;
    bool active = false;
};

// Handles below 2^32 name effect textures (SPECFX.HOG), others GOB textures
// by their low 32 bits.
inline constexpr std::uint64_t kGobCoronaTexture = std::uint64_t{1} << 32;

class CoronaPasses {
public:
    CoronaRenderer* renderer = nullptr;
    const std::vector<std::string>* effect_textures = nullptr;  // the level's SPECFX.HOG names
    const std::vector<CoronaGobTexture>* gob_textures = nullptr;
    // A member of GAMEDATA / COMMON / SPECFX.HOG by name.
    std::function<std::vector<std::uint8_t>(const std::string& member)> read_effect_texture;
    bool on = true;
    CoronaCamera fog;
    std::set<std::uint32_t> capture;
    std::uint32_t frame = 0;

    std::vector<CoronaSpriteCall> records;
    std::vector<std::string> labels;
    std::array<std::uint64_t, 4> bounds{};
    std::vector<CoronaDrawn> results;

    // Empties the frame's records, labels, bounds and results.
    void begin_frame();
    void ensure_corona_texture(std::uint64_t handle);
    void file_gob_glow(const CoronaGlow& glow, const std::string& label);
    // The frame's filing when coronas are on: the pass-1 glows ("GOB glow
    // pass 1 (0025f230)"), bound 1, the pass-0 glows ("GOB glow pass 0
    // (0025f270)"), bound 2, the environment's lights, bound 3.
    void file_frame(std::span<const CoronaGlow> pass1, std::span<const CoronaGlow> pass0,
                    std::span<const CoronaSpriteCall> lights, std::span<const std::string> light_labels);
    // Hook 0025f230 (pass 0), 0025f270 (pass 1) or 0025f4c0 (pass 2).
    void draw_corona_pass(int pass);
};

}  // namespace tovik::play
