#pragma once
// The level's light set: four pools of light records (ambient, directional,
// point, spot), the light objects through which scripts, world objects and
// environment switches turn lights on and off, the ENV environments with the
// current one and a timed transition between two, the queued colour patch
// walks of lit models and a log of switches. Built once at level setup from
// the PNT, DIR and ENV light sections; arithmetic follows the console's
// single-precision rules (a denormal step result is a zero of its sign).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik {

inline constexpr std::uint32_t kFreeLightId = 0xFFFFFFFFu;

// Console class codes of a light record.
inline constexpr std::uint32_t kPlainLightClass = 0x4D9240;
inline constexpr std::uint32_t kSpotLightClass = 0x4DF700;
inline constexpr std::uint32_t kDirectionalLightClass = 0x4DA070;
inline constexpr std::uint32_t kAmbientLightClass = 0x4D9F10;
inline constexpr std::uint32_t kReleasedLightClass = 0x4D9280;
inline constexpr std::uint32_t kPointLightClass = 0x4D9200;
inline constexpr std::uint32_t kDefaultRangeLightClass = 0x4E15E0;

// Type mask bits of a light record.
inline constexpr std::uint8_t kAmbientLightType = 1;
inline constexpr std::uint8_t kDirectionalLightType = 2;
inline constexpr std::uint8_t kPointLightTypeBit = 4;
inline constexpr std::uint8_t kSpotLightType = 16;

// Pool codes.
inline constexpr std::uint8_t kAmbientPool = 0;
inline constexpr std::uint8_t kDirectionalPool = 1;
inline constexpr std::uint8_t kPointPool = 2;
inline constexpr std::uint8_t kSpotPool = 3;

inline constexpr std::size_t kLightLinkSlots = 16;
inline constexpr std::size_t kPointPoolSize = 24;

struct LightLink {
    std::uint32_t model = 0;  // 0: empty slot
    std::uint32_t patch_index = 0;
    bool operator==(const LightLink&) const = default;
};

// One slot of a pool; every pool uses the same record.
struct LevelLight {
    std::uint32_t class_code = 0;
    std::uint32_t id = kFreeLightId;  // all ones: free
    float value = 0.0f;
    float attenuation_start = 0.0f;
    float range = 0.0f;              // the reach radius
    float inverse_intensity = 0.0f;  // 1 / |colour|^2; lights rank by d^2 times this
    std::uint8_t enabled = 0;
    std::uint8_t flags = 0;
    std::uint8_t type = 0;
    std::array<float, 4> colour{};
    std::array<float, 4> position{};
    std::array<float, 4> direction{};
    float cosine_outer = 0.0f;
    float cosine_inner = 0.0f;
    std::uint8_t links_on = 0;
    std::uint32_t link_count = 0;
    std::array<LightLink, kLightLinkSlots> links{};
    bool operator==(const LevelLight&) const = default;
};

// A PNT record (80 bytes in the population).
struct PntRecord {
    std::uint32_t group = 0;
    std::uint32_t number = 0;
    std::uint32_t link_group = 0xFFFFFFFFu;
    std::uint32_t link_number = 0xFFFFFFFFu;
    std::array<float, 3> position{};
    std::array<float, 3> colour{};
    float attenuation_start = 0.0f;
    float range = 0.0f;
    std::array<float, 3> direction{};
    float outer_angle = 0.0f;  // degrees, full cone
    float inner_angle = 0.0f;
    std::uint8_t has_value = 0;
    std::uint8_t flag_a = 0;
    std::uint8_t flag_b = 0;
    float value = 0.0f;
    bool operator==(const PntRecord&) const = default;
};

// A DIR record (44 bytes).
struct DirRecord {
    std::uint32_t group = 0;
    std::uint32_t number = 0;
    std::array<float, 3> direction{};
    std::array<float, 3> colour{};
    std::uint8_t has_value = 0;
    float value = 0.0f;
    bool operator==(const DirRecord&) const = default;
};

// An ENV record (76 bytes), kept whole.
struct EnvRecord {
    std::uint32_t group = 0;
    std::uint32_t number = 0;
    std::array<float, 3> fog_colour{};
    float fog_start_value = 0.0f;
    float fog_end_value = 0.0f;  // 0 or less: no fog
    float near_distance = 0.0f;
    float far_distance = 0.0f;
    std::array<float, 3> ambient_colour{};
    std::array<std::uint32_t, 4> references{};  // numbers within the ENV's group
    std::uint8_t fog_mode = 0;
    float environment_value = 0.0f;  // negative: none
    bool operator==(const EnvRecord&) const = default;
};

inline constexpr std::size_t kPntRecordSize = 80;
inline constexpr std::size_t kDirRecordSize = 44;
inline constexpr std::size_t kEnvRecordSize = 76;

// The record lists of a section's payload (its records back to back); a
// payload that is not a whole number of records is refused.
std::vector<PntRecord> read_pnt_records(std::span<const std::uint8_t> payload);
std::vector<DirRecord> read_dir_records(std::span<const std::uint8_t> payload);
std::vector<EnvRecord> read_env_records(std::span<const std::uint8_t> payload);

struct LightSections {
    std::uint32_t version = 70;
    std::optional<std::vector<PntRecord>> pnt;
    std::optional<std::vector<DirRecord>> dir;
    std::optional<std::vector<EnvRecord>> env;
    bool link_pass = false;
};

// One section of the level's light records: its three-character tag and its
// payload.
struct LightSectionBytes {
    std::string tag;
    std::span<const std::uint8_t> payload;
};

// Version 70, every list absent, link pass off; then each section tagged
// exactly "PNT", "DIR" or "ENV", in file order, fills its list (a tag seen
// twice fills it again).
LightSections select_level_light_pools(std::span<const LightSectionBytes> sections);

// (model handle, patch keys) of a shared model whose colour patches the PNT
// lights switch.
struct ModelPatchLights {
    std::uint32_t model = 0;
    std::vector<std::uint32_t> keys;
};

struct LightObject {
    std::uint32_t id = 0;
    std::uint8_t pool = 0;
    std::uint64_t slot = 0;
    bool operator==(const LightObject&) const = default;
};

struct ColourPatchWalk {
    std::uint32_t model = 0;
    std::uint32_t patch_index = 0;
    std::uint32_t on = 0;
    std::uint32_t light_id = 0;
    bool operator==(const ColourPatchWalk&) const = default;
};

struct LightSwitch {
    std::uint32_t id = 0;
    std::uint8_t on = 0;
    bool operator==(const LightSwitch&) const = default;
};

// One side of an environment transition.
struct EnvironmentSide {
    float environment_value = 0.0f;
    float near_distance = 0.0f;
    float fog_start_value = 0.0f;
    float fog_end_value = 0.0f;
    std::array<float, 3> fog_colour{};
    std::array<float, 3> ambient_colour{};
};

struct EnvironmentTransition {
    bool blending = false;
    float elapsed = 0.0f;
    float duration = 0.0f;
    float t = 0.0f;
    EnvironmentSide from;
    EnvironmentSide to;
};

// Fog value at depth z: a + b / z, 255 (1 - start value) at the start
// distance and 255 (1 - end value) at the end; unit_a + 1 + unit_b / z goes
// from the start value to the end value.
struct FogTerms {
    float a = 0.0f;
    float b = 0.0f;
    float fixed_a = 0.0f;  // a * 16 + 8388608
    float unit_a = 0.0f;   // minus 1
    float unit_b = 0.0f;
    float fixed_b = 0.0f;  // b * 16
    bool operator==(const FogTerms&) const = default;
};

// The fog colour as the drawing code takes it.
struct FogColourRecord {
    std::array<std::int32_t, 4> words{};  // r, g, b * 256 and 128
    std::array<float, 4> floats{};        // r, g, b * 256 and 256
    bool operator==(const FogColourRecord&) const = default;
};

// The environment's frame values, taken once a frame after the transition
// step so that every reader of the frame sees the same ones.
struct FrameSnapshot {
    bool taken = false;
    std::optional<FogTerms> fog_terms;
    FogColourRecord fog_colour;
    std::array<float, 4> fog_values{};
    float near_distance = 0.0f;
};

// A match of find_light_objects: kind 0 a light object, 1 an environment.
struct LightObjectMatch {
    std::uint8_t kind = 0;
    std::size_t index = 0;
    bool operator==(const LightObjectMatch&) const = default;
};

// The flags of one frame's light state.
struct FrameLightState {
    bool pending = false;
};

struct LevelLights {
    std::vector<LevelLight> ambient_pool;
    std::vector<LevelLight> directional_pool;
    std::vector<LevelLight> point_pool;
    std::vector<LevelLight> spot_pool;
    std::vector<LightObject> light_objects;
    std::vector<EnvRecord> environments;
    std::optional<std::size_t> current_environment;
    float default_range = 8.0f;
    bool lights_changed = false;  // the lighting code rebuilds when set
    // Set by the lighting controller for the next frame's light state, which
    // takes it (the play session's and the loadout screen's light hooks).
    bool pending = false;
    std::vector<ColourPatchWalk> colour_patch_walks;
    std::vector<std::uint32_t> first_environment_lights;
    EnvironmentTransition transition;
    std::optional<float> environment_value;
    FrameSnapshot snapshot;
    std::vector<LightSwitch> switch_log;

    // The current environment's far distance (never interpolated).
    float far_distance() const;
    // The current environment record; null without one.
    const EnvRecord* current() const;
};

// Group << 16 | number.
std::uint32_t light_id(std::uint32_t group, std::uint32_t number);
// Eight lower-case hexadecimal digits.
std::string light_id_text(std::uint32_t id);

// 1 / (r*r + g*g + b*b) by the console's steps; a zero sum gives a signed
// 3.4028235e38.
float inverse_intensity(float x, float y, float z);
// The console division of the light code: a zero divisor saturates to a
// signed 3.4028235e38; other quotients are flushed.
float light_divide(float a, float b);
// Cosine of half a full cone angle in degrees.
float half_cone_cosine(float angle);
// A console step's result: an infinity becomes a signed 3.4028235e38 and a
// denormal a zero of its sign.
float saturate_console_float(float value);

LevelLights build_level_lights(const LightSections& sections,
                               std::span<const ModelPatchLights> model_links);

std::vector<LevelLight>& light_pool(LevelLights& lights, std::uint8_t pool);
const std::vector<LevelLight>& light_pool(const LevelLights& lights, std::uint8_t pool);
LevelLight& light_at(LevelLights& lights, std::uint8_t pool, std::uint64_t slot);

// Takes the first free point record (id all ones) from index 0 up, giving it
// the id index + 1; none when the pool is full, which is no error: the
// effect runs without a light.
std::optional<std::uint64_t> claim_point_light(LevelLights& lights);
// Sets the lit byte and the set's changed flag unless already lit; true
// when it changed.
bool light_point_light(LevelLights& lights, LevelLight& record);

const LightObject& light_object(const LevelLights& lights, std::uint32_t id);
bool has_light_object(const LevelLights& lights, std::uint32_t id);
void switch_light_object(LevelLights& lights, const LightObject& object, std::uint8_t on);
void switch_on(LevelLights& lights, std::uint32_t id);
void switch_off(LevelLights& lights, std::uint32_t id);

// Light objects first, in table order, then the first `environment_count`
// environments. A group of 256 or more or a number of 65536 or more finds
// nothing.
std::vector<LightObjectMatch> find_light_objects(const LevelLights& lights, std::uint32_t group,
                                                 std::uint32_t number,
                                                 std::size_t environment_count);

void select_environment(LevelLights& lights, std::size_t index);
void advance_transition(LevelLights& lights, float dt);

float near_distance(const LevelLights& lights);
float camera_far_distance(const LevelLights& lights);
// Fog start value, fog end value, near distance, far distance.
std::array<float, 4> fog_values(const LevelLights& lights);
std::uint32_t frame_mode(const LevelLights& lights);

}  // namespace tovik
