#pragma once
// Stub weapon model library, combat session and frame mesh for the gear
// drawing tests: gun records with every byte written, parts decoded from a
// table, and a frame mesh that records what was appended.

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gun_model_draw.h"

namespace tovik::gear_test {

ConsoleMatrix translation_matrix(float x, float y, float z);

GunModel gun_record();
void set_byte(GunModel& record, std::size_t offset, std::uint8_t value);
void set_word(GunModel& record, std::size_t offset, std::uint32_t value);
void set_real(GunModel& record, std::size_t offset, float value);

GunPartMesh plain_part(std::int16_t slot = 0);
GunPartMesh flare_part(std::int16_t slot = 0);

// One part appended to the frame.
struct AppendedPart {
    std::string kind;
    std::uint32_t texture_id = 0;
    bool textured = false;
    bool replacement = false;
    bool gpu = false;
    std::uint8_t flag = 0;
};

// The frame mesh: the stub skinning puts one vertex per chunk at the
// translation of the palette's first matrix.
class RecordingFrame : public GearFrame {
public:
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 4>> colours;
    std::vector<AppendedPart> parts;  // one surface and one part entry each
    bool threads = false;
    bool gpu = false;

    std::uint32_t vertex_count() const override;
    std::uint32_t surface_count() const override;
    std::array<float, 3> vertex_position(std::uint32_t vertex) const override;
    void set_vertex_colour(std::uint32_t vertex, const std::array<float, 4>& colour) override;
    void set_last_part_flag(std::uint8_t value) override;
    bool worker_threads() const override { return threads; }
    bool gpu_skinning() const override { return gpu; }
    void append_part(const SkinnedPart& geometry, std::uint32_t texture_id, bool textured) override;
    void append_replacement(const SkinnedPart& geometry,
                            const std::shared_ptr<const GunReplacementPart>& part,
                            const GunPalette& palette, bool gpu_draw, std::uint32_t texture_id,
                            bool textured) override;
};

// A level with a weapon model library and a combat session of `actors`
// actors; every service filled from the tables below.
struct GearScene {
    explicit GearScene(std::uint64_t actors = 1);

    std::map<std::uint32_t, GunModel> records;
    // Decoded parts by (handle, part); a missing entry fails to decode.
    std::map<std::pair<std::uint32_t, std::uint64_t>, GunPartMesh> part_meshes;
    std::map<std::pair<std::uint32_t, std::uint64_t>, int> decodes;
    // Parts drawn at a point, by handle.
    std::map<std::uint32_t, std::vector<std::uint32_t>> point_parts;
    std::map<std::uint32_t, std::uint32_t> holster_parts;
    std::map<std::uint32_t, std::string> holster_failures;
    std::array<std::uint32_t, 7> table{};

    std::vector<std::array<std::uint32_t, 10>> attached;
    std::vector<std::array<std::uint8_t, 10>> hidden;
    std::vector<std::array<std::optional<ConsoleMatrix>, 10>> attach_matrices;
    std::vector<std::vector<LiveShell>> shells;
    std::vector<BackpackRecord> backpacks;
    std::vector<ThrownProjectile> projectiles;
    std::map<std::uint32_t, std::uint32_t> weapon_models;  // weapon id -> model
    std::vector<GearBox> tested_boxes;
    std::vector<ZoneState> zones;
    std::vector<std::string> lines;

    VisionModes vision;
    GearLibrary library;
    GearCombat combat;
    GearDrawing gear;
    RecordingFrame frame;
};

// Mesh and GPU draw records shaped like the renderer's.
struct Vertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
    float r = 0, g = 0, b = 0, a = 0;
    float g0 = 0, g1 = 0, g2 = 0;
    bool operator==(const Vertex&) const = default;
};
struct PartEntry {
    std::int32_t texture_index = 0;
    std::uint8_t vertex_lighting_only = 0;
};
struct Surface {
    std::uint32_t part_entry = 0;
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    std::uint32_t gpu_draw = 0;
    bool operator==(const Surface&) const = default;
};
struct TestMesh {
    std::vector<PartEntry> part_entries;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<Surface> surfaces;
};
using Bone = std::array<float, 16>;
struct Draw {
    std::shared_ptr<const int> part;
    std::vector<Bone> bone_palette;
    std::uint8_t thermal = 0;
    std::array<float, 6> thermal_axes{};
};
// A backpack object that is drawn: bytes 44, 45, 47 set, id `id`, its
// world matrix a translation.
BackpackRecord drawn_backpack(std::uint32_t id, float x, float y, float z);

}  // namespace tovik::gear_test
