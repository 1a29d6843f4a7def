/*
 * Collects a frame's corona records and draws them in three ranges. The order is begin_frame, then
 * file_frame, then draw_corona_pass for each pass. Filing makes sure the renderer has the textures
 * a record names and notes in bounds where each range ends; drawing hands one range to the
 * renderer and stores the outcomes in results. Records, labels and results share one index, so a
 * record's label and outcome can be found by its position.
 */
#include "corona_passes.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "tdx_decoder.h"

namespace tovik::play {

void CoronaPasses::begin_frame() {
    records.clear();
    labels.clear();
    // With all bounds at zero each pass is empty, so nothing is drawn in a frame where file_frame
    // was not called or coronas are off.
    bounds = {};
    results.clear();
}

void CoronaPasses::ensure_corona_texture(std::uint64_t handle) {
    if (renderer == nullptr) throw std::runtime_error("003781b0: the corona renderer is not set up");
    const auto key = static_cast<std::int64_t>(handle);
    // A texture the renderer already has is not read or decoded again.
    if (renderer->has_element_texture(key)) return;
    if (handle < kGobCoronaTexture) {
        if (effect_textures == nullptr || handle >= effect_textures->size()) {
            throw std::runtime_error("003781b0: effect texture handle " + std::to_string(handle) +
                                     " is not loaded");
        }
        const std::string& name = (*effect_textures)[static_cast<std::size_t>(handle)];
        if (!read_effect_texture) throw std::runtime_error("003781b0: SPECFX.HOG is not hosted for " + name);
        const std::vector<std::uint8_t> bytes = read_effect_texture(name);
        // The flags are bytes 10 and 11, low byte first, so at least 12 bytes are needed; 0x34,
        // 0x12 gives 0x1234.
        if (bytes.size() <= 11) throw std::runtime_error("003781b0: " + name + " has no TDX header");
        const Texture image = decode_tdx(bytes);
        const auto flags = static_cast<std::int32_t>(std::uint32_t{bytes[10]} | std::uint32_t{bytes[11]} << 8);
        renderer->set_element_texture(key, image, flags);
        return;
    }
    // The cast drops the 2^32 that marks a GOB handle: 0x100000005 becomes id 5.
    const auto id = static_cast<std::uint32_t>(handle);
    if (gob_textures != nullptr) {
        for (const CoronaGobTexture& entry : *gob_textures) {
            // The first active entry with the id decides; if it has no image the call raises
            // rather than searching on.
            if (!entry.active || entry.id != id) continue;
            if (!entry.image) throw std::runtime_error("003781b0: GOB texture " + entry.name + " has no decoded image");
            renderer->set_element_texture(key, *entry.image, entry.flags);
            return;
        }
    }
    throw std::runtime_error("003781b0: GOB texture handle " + std::to_string(static_cast<std::int32_t>(id)) +
                             " is no model's first texture");
}

void CoronaPasses::file_gob_glow(const CoronaGlow& glow, const std::string& label) {
    CoronaSpriteCall call;
    call.position = glow.position;
    call.element_count = 1;
    // The sum is made in 64 bits, so adding 2^32 leaves the texture number whole in the low half.
    const std::uint64_t handle = glow.texture_kind != 0 ? glow.texture + kGobCoronaTexture : glow.texture;
    call.texture_keys[0] = static_cast<std::int64_t>(handle);
    // The element's 16 bytes of data are the glow's two words as they lie.
    static_assert(sizeof call.colours[0] == sizeof glow.element_words);
    std::memcpy(call.colours[0].data(), glow.element_words.data(), sizeof glow.element_words);
    call.offsets[0] = 0.0f;
    call.sizes[0] = 1.0f;
    call.glare = glow.flag != 0;
    call.glare_band = true;
    // The integer holds the bits of a float and is not converted by value: 0x3F800000 becomes 1.0.
    call.size_scale = std::bit_cast<float>(glow.value);
    // Done before the record is filed, so a texture that fails to load leaves no record behind.
    ensure_corona_texture(handle);
    records.push_back(call);
    labels.push_back(label);
}

void CoronaPasses::file_frame(std::span<const CoronaGlow> pass1, std::span<const CoronaGlow> pass0,
                              std::span<const CoronaSpriteCall> lights,
                              std::span<const std::string> light_labels) {
    if (!on) return;
    for (const CoronaGlow& glow : pass1) file_gob_glow(glow, "GOB glow pass 1 (0025f230)");
    // Two pass-1 glows, three pass-0 glows and one light give bounds 0, 2, 5, 6. The first bound
    // is never written here, so the records must start empty.
    bounds[1] = records.size();
    for (const CoronaGlow& glow : pass0) file_gob_glow(glow, "GOB glow pass 0 (0025f270)");
    bounds[2] = records.size();
    for (std::size_t i = 0; i < lights.size(); ++i) {
        for (std::uint32_t e = 0; e < lights[i].element_count && e < 9; ++e) {
            ensure_corona_texture(static_cast<std::uint64_t>(lights[i].texture_keys[e]));
        }
        records.push_back(lights[i]);
        // A light without a label gets a default one, which keeps labels as long as records.
        labels.push_back(i < light_labels.size() ? light_labels[i] : "light (0025f4c0)");
    }
    bounds[3] = records.size();
}

// The number picks a range in filing order, not a glow list's own pass number: 0 draws the pass-1
// glows, 1 the pass-0 glows and 2 the lights.
void CoronaPasses::draw_corona_pass(int pass) {
    if (pass < 0 || pass > 2) throw std::invalid_argument("Corona passes: pass " + std::to_string(pass) + " is not 0, 1 or 2.");
    const std::uint64_t first = bounds[static_cast<std::size_t>(pass)];
    const std::uint64_t end = bounds[static_cast<std::size_t>(pass) + 1];
    if (!on || renderer == nullptr || first >= end) return;
    const std::vector<CoronaSpriteCall> range(records.begin() + static_cast<std::ptrdiff_t>(first),
                                              records.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<CoronaDrawn> drawn = renderer->draw(range, fog, capture.count(frame) != 0);
    // Grows but never shrinks, so outcomes of passes already drawn stay; records the renderer gave
    // no outcome for keep a default entry.
    if (results.size() < end) results.resize(end);
    for (std::size_t i = 0; i < drawn.size() && first + i < end; ++i) results[first + i] = drawn[i];
}

}  // namespace tovik::play
