/*
 * Turns the bytes of a sky section into layer records, gathers the records into skies, and works
 * out how the layers of a drawn sky move and fade. Reading and grouping come first;
 * draw_sky_layers then makes one motion state per layer, and sky_layer_frame takes that state each
 * frame to produce a fade offset and a transform. The state carries the last camera heading and
 * the accumulated turn between frames, so it must outlive the frame.
 */
#include "sky_layers.h"

#include <cmath>

#include "binary_reader.h"
#include "zh_math.h"

namespace tovik {

namespace {

constexpr float kSixtieth = 0.016666668f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kColourScale = 128.0f;

float ck(float v) {
    return sky_check_float(v);
}

// sqrt(|(x^2 + y^2) + z^2|) under the sky rule.
float length3(float x, float y, float z) {
    const float sum = ck(ck(ck(x * x) + ck(y * y)) + ck(z * z));
    return ck(std::sqrt(std::fabs(sum)));
}

// The box test comes first, so a box record with a spin still gets no heading flag. The box also
// goes without the wrap flag.
std::uint32_t layer_flags(const SkyRecord& r) {
    if (r.box) return kSkyBoxFlag | kSkyAlwaysFlag;
    if (r.spin != 0.0f) return kSkyHeadingFlag | kSkyWrapFlag | kSkyAlwaysFlag;
    return kSkyWrapFlag | kSkyAlwaysFlag;
}

}  // namespace

std::vector<SkyRecord> read_sky_section(std::span<const std::uint8_t> bytes,
                                        std::size_t byte_length, std::uint32_t record_count) {
    const std::span<const std::uint8_t> section = bytes.first(std::min(byte_length, bytes.size()));
    const auto need = [&](std::size_t end) {
        if (end > section.size()) raise_sky_error("SKY: record past the section end");
    };
    std::vector<SkyRecord> out;
    std::size_t at = 0;
    for (std::uint32_t n = 0; n < record_count; ++n) {
        SkyRecord r;
        need(at + 8);
        r.group = read_i32_at(section, at);
        r.tag = read_i32_at(section, at + 4);
        std::size_t end = at + 8;
        for (;; ++end) {
            need(end + 1);
            if (section[end] == 0) break;
        }
        r.name.assign(reinterpret_cast<const char*>(section.data() + at + 8), end - (at + 8));
        // Fields start at the next multiple of four after the name's zero byte. In a record at 0
        // the name starts at 8: "sky" ends at 11 and its fields start at 12, while a four-letter
        // name ends at 12 and they start at 16.
        const std::size_t fields = (end & ~std::size_t{3}) + 4;
        // Only 13 bytes are required although records step by 16, so the last one may end without
        // its padding.
        need(fields + 13);
        r.drift_x = read_f32_at(section, fields);
        r.drift_y = read_f32_at(section, fields + 4);
        r.spin = read_f32_at(section, fields + 8);
        r.box = section[fields + 12];
        out.push_back(std::move(r));
        at = fields + 16;
    }
    return out;
}

std::vector<Sky> build_sky_layers(std::span<const SkyRecord> records) {
    std::vector<Sky> skies;
    for (std::size_t i = 0; i < records.size();) {
        Sky sky;
        const std::int32_t group = records[i].group;
        std::int32_t tag = 0;
        // Only neighbouring records join: groups 1, 1, 2, 1 make three skies.
        for (; i < records.size() && records[i].group == group; ++i) {
            const SkyRecord& r = records[i];
            if (sky.layers.size() == kMaxSkyLayers) {
                raise_sky_error(
                    "001c5e50: a sky of more than 8 layers overflows the constructor's stack");
            }
            sky.layers.push_back({r.name,
                                  {r.drift_x, r.drift_y, 0.0f, 0.0f},
                                  {0.0f, 0.0f, r.spin, 0.0f},
                                  layer_flags(r)});
            tag = r.tag;
        }
        // Group 2 with last tag 5 gives 0x00020005. The two halves stay apart only while the tag
        // lies within 0 to 65535.
        sky.key = (static_cast<std::uint32_t>(group) << 16) | static_cast<std::uint32_t>(tag);
        skies.push_back(std::move(sky));
    }
    return skies;
}

std::vector<particle::SkyLayerDrift> draw_sky_layers(std::span<const SkyLayer> layers,
                                                     std::span<const SkyModelBox> boxes) {
    if (boxes.size() != layers.size()) raise_sky_error("003bbdc0: one model box per layer");
    std::size_t box_layer = layers.size();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // With several boxes flagged, the last one is measured.
        if (layers[i].flags & kSkyBoxFlag) box_layer = i;
    }
    if (box_layer == layers.size()) {
        raise_sky_error(
            "003bbdc0: no layer flagged 0x10 (the ZH reads the box through a null layer)");
    }
    const SkyModelBox& box = boxes[box_layer];
    std::array<float, 4> size{};
    for (std::size_t k = 0; k < 4; ++k) {
        const float half = ck(ck(box[4 + k] - box[k]) * 0.5f);
        size[k] = ck(half - ck(-half));
    }
    // Half the box's diagonal, from x, y and z only. It becomes the wrap limit of every layer, not
    // just the box's.
    const float extent = ck(length3(size[0], size[1], size[2]) * 0.5f);

    std::vector<particle::SkyLayerDrift> states;
    for (const SkyLayer& layer : layers) {
        particle::SkyLayerDrift s;
        s.flags = static_cast<std::uint8_t>(layer.flags);
        for (std::size_t k = 0; k < 4; ++k) {
            // A heading layer's spin multiplies a change of camera angle in sky_layer_frame, so it
            // is not scaled by a sixtieth as the other spins are.
            s.rates[k] =
                (layer.flags & kSkyHeadingFlag) ? layer.spin[k] : ck(layer.spin[k] * kSixtieth);
            s.coefficients[k] = ck(layer.drift[k] * kSixtieth);
        }
        const float speed = length3(s.coefficients[0], s.coefficients[1], s.coefficients[2]);
        // Splits the drift into a unit direction and a speed. Drift (3, 4) becomes about (0.05,
        // 0.067), so the speed is about 0.083 and the direction (0.6, 0.8). A still layer skips
        // the division by zero and keeps zero coefficients.
        if (speed != 0.0f) {
            const float inverse = ck(1.0f / speed);
            for (float& c : s.coefficients) c = ck(c * inverse);
        }
        s.phase_rate = speed;
        s.wrap_limit = extent;
        states.push_back(s);
    }
    return states;
}

SkyLayerFrame sky_layer_frame(particle::SkyLayerDrift& s, const std::array<float, 2>& camera) {
    SkyLayerFrame out;
    if ((s.flags & kSkyBoxFlag) == 0) {
        out.fade = 1;
        if (s.wrap_limit == 0.0f) raise_sky_error("003bc8a8: fade divided by a zero extent");
        // The offset grows with distance from the centre: phase 50 against limit 200 gives -32,
        // and at or beyond the limit it stays at -128.
        const float c = ck(std::fabs(s.phase) / s.wrap_limit);
        out.colour_offset[3] = ck(-std::min(c, 1.0f) * kColourScale);
    }
    if (s.flags & kSkyHeadingFlag) {
        const float h = ck(zh_math::atan2f(camera[1], camera[0]));
        const float g = s.last_heading;
        if (h != g) {
            // Near the seam at plus or minus pi the plain difference would be almost a full turn.
            // Going from -3.0 to 3.0 gives about -0.14 here instead of 6.
            float d = ck(h - g);
            if (g < -kHalfPi && h > kHalfPi)
                d = ck(h - kPi);
            else if (h < -kHalfPi && g > kHalfPi)
                d = ck(kPi - g);
            s.drift[2] = ck(s.drift[2] + ck(d * s.rates[2]));
            s.last_heading = h;
        }
    }
    ZhMatrix m{};
    for (std::size_t k = 0; k < 4; ++k) m[k][k] = 1.0f;
    ZhMatrix r;
    zh_rotate_rows(m, zh_axis_angle_matrix(r, 1.0f, 0.0f, 0.0f, s.drift[0]));
    zh_rotate_rows(m, zh_axis_angle_matrix(r, 0.0f, 1.0f, 0.0f, s.drift[1]));
    zh_rotate_rows(m, zh_axis_angle_matrix(r, 0.0f, 0.0f, 1.0f, s.drift[2]));
    // Set after the three turns, so the translation is the state's outputs unchanged.
    m[3] = s.outputs;
    out.transform = m;
    return out;
}

std::array<float, 4> fade_sky_colour(const std::array<float, 4>& colour,
                                     const std::array<float, 4>& offset) {
    std::array<float, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) {
        const float n = std::round(ck(colour[k] * kColourScale));
        // Colour 1.0 with offset -32 gives 96, which returns as 0.75. A sum between -1 and 0
        // truncates to zero and so does not raise.
        const float t = std::trunc(ck(offset[k] + n));
        if (t < 0.0f) {
            raise_sky_error(
                "WX1 set 0 pair 0x1b2: a negative faded colour lane (the RQ keeps its low 8 bits)");
        }
        out[k] = t / kColourScale;
    }
    return out;
}

}  // namespace tovik
