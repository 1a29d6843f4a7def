#include "corona_lights.h"

#include <sstream>
#include <stdexcept>

#include "console_float.h"

namespace tovik {
namespace {

struct CoronaModeParameters {
    std::uint8_t type_mask = 0;
    std::uint8_t flag_mask = 0;  // 0xFF: any flags
    std::uint8_t class_bit = 0;
    float alpha_factor = 1.0f;
};

CoronaModeParameters corona_mode_parameters(std::int32_t mode) {
    switch (mode) {
        case 0:
            return {0x54, 0x18, 1, 1.0f};
        case 1:
        case 2:
            return {0x44, 0xFF, 1, 0.7f};
        case 3:
        case 4:
            return {0, 0, 0, 1.0f};
        default:
            throw std::invalid_argument("Corona lights: vision mode " + std::to_string(mode) +
                                        " is not one of 0 to 4.");
    }
}

// A product under the console's rule: a denormal becomes a zero of its sign.
float corona_mul(float a, float b) { return mul_flush_denormal(a, b); }

bool corona_class_known(std::uint32_t code) {
    switch (code) {
        case kPointLightClass:
        case kPlainLightClass:
        case kAmbientLightClass:
        case kDirectionalLightClass:
        case kSpotLightClass:
        case kDefaultRangeLightClass:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string format_hex(std::uint32_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

std::vector<CoronaLightRecord> update_corona_lights(std::int32_t mode, const LevelLights& lights,
                                                    std::span<const VisibleLight> rows,
                                                    const HeldPointLight& held,
                                                    const CoronaGlareFactor& glare_factor) {
    const CoronaModeParameters parameters = corona_mode_parameters(mode);
    std::vector<const VisibleLight*> passed;
    for (const VisibleLight& row : rows) {
        const std::vector<LevelLight>& pool = light_pool(lights, row.pool);
        if (row.slot >= pool.size()) throw std::runtime_error("00372b40: light table row past its pool");
        const LevelLight& light = pool[row.slot];
        if ((light.type & parameters.type_mask) == 0) continue;
        if (parameters.flag_mask != 0xFF && (light.flags & parameters.flag_mask) == 0) continue;
        if ((row.light_class & parameters.class_bit) == 0) continue;
        passed.push_back(&row);
    }

    std::vector<CoronaLightRecord> records;
    for (const VisibleLight* row : passed) {
        if (held.held != 0 && row->pool == kPointPool && row->slot == held.slot) continue;
        const LevelLight& light = light_pool(lights, row->pool)[row->slot];
        if (light.class_code == kReleasedLightClass) {
            throw std::runtime_error(
                "0025f4c0: a corona light already released (vtable 004d9280: vcalls +20 / +24 / +34 run "
                "past its 8 words, undefined in the original)");
        }
        if (!corona_class_known(light.class_code)) {
            throw std::runtime_error("0025f4c0: corona light with a vtable " + format_hex(light.class_code) +
                                     " that is not a light's (vcalls +20 / +24 / +34)");
        }
        const bool flashlight = light.class_code == kDefaultRangeLightClass;
        CoronaLightRecord record;
        record.pool = row->pool;
        record.slot = row->slot;
        record.position = light.position;
        record.row_count = (light.flags & 0x08u) | 1u;
        for (std::uint32_t k = 0; k < record.row_count; ++k) {
            const auto& tint = kCoronaFlareTint[k];
            record.rows[k] = {corona_mul(light.colour[0], tint[0]), corona_mul(light.colour[1], tint[1]),
                              corona_mul(light.colour[2], tint[2]),
                              corona_mul(parameters.alpha_factor, tint[3])};
        }
        record.glare = (light.flags & 0x10u) != 0 ? 1 : 0;
        record.ordinary = flashlight ? 0 : 1;
        record.radius = corona_mul(0.5f, flashlight ? lights.default_range : light.range);
        if (record.glare != 0 && flashlight) {
            if (!glare_factor) throw std::runtime_error("0025f4c0: flashlight glare light without its +0x40");
            record.radius = corona_mul(record.radius, glare_factor(*row));
        }
        records.push_back(record);
    }
    return records;
}

}  // namespace tovik
