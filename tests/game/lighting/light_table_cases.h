#pragma once
// Random light pools and cameras from make_light_table_cases.py with the
// rows a brute-force numpy classification of every enabled light gives.
// Float fields are bit patterns.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct LightTableCaseLight {
    std::uint8_t pool;
    std::uint32_t slot;
    std::uint32_t class_code;
    std::uint8_t enabled;
    std::uint8_t type;
    std::uint32_t position[4];
    std::uint32_t range;
};
extern const LightTableCaseLight kLightTableLights[];
extern const std::size_t kLightTableLightCount;

struct LightTableCaseCamera {
    std::uint32_t view[16];
    // half angle, near, far, aspect, then the orthographic width, height,
    // near, far and two scales
    std::uint32_t lens[10];
    bool orthographic;
    std::size_t first_row;
    std::size_t row_count;
};
extern const LightTableCaseCamera kLightTableCameras[];
extern const std::size_t kLightTableCameraCount;

struct LightTableCaseRow {
    std::uint8_t pool;
    std::uint32_t slot;
    std::uint8_t light_class;
};
extern const LightTableCaseRow kLightTableRows[];
extern const std::size_t kLightTableRowCount;

}  // namespace tovik::test
