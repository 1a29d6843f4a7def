#pragma once
// What a frame computes over the level's light set: the projection of a
// camera, the enabled lights its view reaches (the visible-light table the
// model, terrain and shadow lighting read), the fog terms and fog colour of
// the current environment with the frame snapshot, and the registry of the
// colour patches of shared models. Console single-precision rules apply.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console_matrix.h"
#include "level_lights.h"

namespace tovik {

struct CameraLens {
    float half_angle = 0.0f;  // radians
    float near = 0.0f;
    float far = 0.0f;
    float aspect = 0.0f;  // width over height
    bool orthographic = false;
    float ortho_width = 0.0f;
    float ortho_height = 0.0f;
    float ortho_near = 0.0f;
    float ortho_far = 0.0f;
    float ortho_scale_x = 0.0f;
    float ortho_scale_y = 0.0f;
};

// The lens of the figure screens.
CameraLens default_figure_lens(float half_angle);

// 1 directional (always listed), 2 outside the view volume but reaching the
// view sphere, 3 inside the view volume.
struct VisibleLight {
    std::uint8_t pool = 0;
    std::uint64_t slot = 0;
    std::uint8_t light_class = 0;
    bool operator==(const VisibleLight&) const = default;
};

struct FlatLight {
    std::uint8_t type = 0;
    float value = 0.0f;
    float attenuation_start = 0.0f;
    float range = 0.0f;
    float inverse_intensity = 0.0f;
    std::array<float, 4> position{};
    std::array<float, 4> direction{};
    float cosine_outer = 0.0f;
    float cosine_inner = 0.0f;
    bool operator==(const FlatLight&) const = default;
};

struct LightTableEntry {
    std::uint8_t type = 0;
    std::uint64_t flat_index = 0;
    float range = 0.0f;
    float inverse_intensity = 0.0f;
    std::array<float, 4> position{};
    bool operator==(const LightTableEntry&) const = default;
};

struct FlatLightRef {
    std::uint8_t pool = 0;
    std::uint64_t slot = 0;
    bool operator==(const FlatLightRef&) const = default;
};

struct LightTable {
    std::vector<VisibleLight> rows;
    bool has_lights = false;  // some directional, point or spot record exists
    std::vector<FlatLight> flat_lights;
    std::vector<LightTableEntry> entries;  // one per row
    std::vector<FlatLightRef> refs;        // one per flat light
    bool present = false;
};

// First flat index of the point, spot and directional pools.
struct FlatPoolStarts {
    std::uint64_t point = 0;
    std::uint64_t spot = 0;
    std::uint64_t directional = 0;
};

// The reach radius a light's class gives it: the record's range, or the
// light set's default range for lights of class 0x4E15E0; none for a class
// without a range method.
std::optional<float> light_reach_radius(const LevelLights& lights, const LevelLight& light);

ConsoleMatrix camera_projection(const CameraLens& lens);
std::vector<VisibleLight> place_level_lights(const LevelLights& lights, const ConsoleMatrix& view,
                                             const CameraLens& lens);
// The same into `out`, which is cleared first and keeps its storage, so a
// caller that places lights every frame allocates only while the light set
// grows.
void place_level_lights(const LevelLights& lights, const ConsoleMatrix& view,
                        const CameraLens& lens, std::vector<VisibleLight>& out);
FlatPoolStarts flatten_light_pools(const LevelLights& lights, LightTable& table);
LightTable build_light_table(const LevelLights& lights, const ConsoleMatrix& view,
                             const CameraLens& lens);
// The same into a table kept between frames: every list is cleared, not
// freed, so a steady frame allocates nothing. After an error the table's
// contents are unspecified (refill or clear it).
void build_light_table(const LevelLights& lights, const ConsoleMatrix& view,
                       const CameraLens& lens, LightTable& table);
// Empties a table and keeps its storage.
void clear_light_table(LightTable& table);
LightTable build_full_light_table(const LevelLights& lights);

FogTerms apply_environment_fog(float start_distance, float end_distance, float start_value,
                               float end_value);
FogTerms environment_fog_terms(const LevelLights& lights);
std::optional<FogTerms> environment_fog(const LevelLights& lights);
FogColourRecord fog_colour_record(const LevelLights& lights);
FogColourRecord environment_fog_colour(const LevelLights& lights);
float snapshot_near_distance(const LevelLights& lights);
void take_frame_snapshot(LevelLights& lights);
std::array<std::uint8_t, 3> pack_colour_bytes(const FogColourRecord& record);

struct ColourPatchSet {
    std::uint64_t key = 0;
    std::string name;
    std::vector<std::uint64_t> starts;
    std::uint64_t count = 0;
    bool marked = false;
    std::uint32_t slot = 0xFFFFFFFFu;
};

struct ColourPatchRegistry {
    std::vector<ColourPatchSet> sets;
};

// Registers one decode of a shared model whose colour patches start at
// `start` in the scene's table (given by the patch keys, the ids of the PNT
// lights that light them). Zero counts register nothing.
void apply_colour_patches(ColourPatchRegistry& registry, std::uint64_t model_key,
                          const std::string& model_name, std::span<const std::uint32_t> patch_keys,
                          std::uint64_t start, bool flag, std::uint64_t count_a,
                          std::uint64_t count_b);

}  // namespace tovik
