#pragma once
// A level's population file ("DATA.POP"): what is placed in the level. The
// loader checks the header, finds the sections by their tags, reads the seven
// required sections in a fixed order and the optional ones in file order, and
// keeps a table of every recognised section so that the readers of the
// sections it leaves unread (WPN, SKY, GRP) can find them in the file bytes.
//
// Population records are named by a packed ID: high word x 65536 + low word,
// each word at most 65535. Every vector keeps the file order of its records.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

struct PopulationVec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const PopulationVec3&) const = default;
};

struct PopulationVec4 {
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const PopulationVec4&) const = default;
};

// Three rows of three floats, rows in file order.
using PopulationBasis = std::array<float, 9>;

struct PopulationReference {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    bool operator==(const PopulationReference&) const = default;
};

struct PopulationNamedId {
    std::uint32_t id = 0;
    std::string name;
    bool operator==(const PopulationNamedId&) const = default;
};

struct PopulationTerrainZone {
    std::uint32_t terrain_id = 0;
    std::uint32_t adjacency_index = 0;
    PopulationVec3 min;
    PopulationVec3 max;
    bool operator==(const PopulationTerrainZone&) const = default;
};

struct PopulationObject {
    std::uint32_t kind = 0;  // 1..6; 2 moves along its path, 3 is a lift
    std::uint32_t id = 0;
    std::string model;  // "no_wxm" or a name ending in ".wxm"
    std::string label;
    PopulationVec3 position;
    PopulationBasis basis{};
    std::vector<PopulationReference> references_a;
    std::vector<PopulationReference> references_b;
    std::vector<PopulationReference> references_c;  // lifts only
    std::uint32_t path_mode = 0;
    std::uint32_t path_delay = 0;  // the bits of a float
    float path_speed = 0;
    std::vector<PopulationVec3> path_points;
    std::vector<PopulationVec4> path_rotations;
    bool operator==(const PopulationObject&) const = default;
};

struct PopulationPlayer {
    std::uint32_t id = 0;
    std::uint32_t value_a = 0;
    std::uint32_t value_b = 0;
    std::string model;
    PopulationVec3 position;
    PopulationBasis basis{};
    bool operator==(const PopulationPlayer&) const = default;
};

struct PopulationNode {
    std::uint32_t id = 0;
    std::uint32_t value_a = 0;  // the second word of the record
    std::uint32_t value_b = 0;  // the word after the basis
    std::uint32_t value_c = 0;  // the first word of the record
    PopulationVec3 position;
    PopulationBasis basis{};  // basis[3], basis[4] give the node's yaw
    std::vector<PopulationReference> references_a;
    bool operator==(const PopulationNode&) const = default;
};

struct PopulationNpc {
    std::uint32_t id = 0;
    std::string model;
    std::string label;
    std::uint32_t health = 0;
    std::uint32_t armor = 0;
    std::uint32_t value_a = 0;
    std::uint32_t value_b = 0;
    PopulationVec3 position;
    PopulationBasis basis{};
    std::int32_t start_node = -1;  // index into the nodes; negative means none
    // File offset of the health word; the armor word follows it. Data
    // overrides patch the file there.
    std::uint64_t health_offset = 0;
    bool operator==(const PopulationNpc&) const = default;
};

struct PopulationCrateEntry {
    std::uint32_t value_a = 0;
    std::uint32_t value_b = 0;
    std::uint32_t value_c = 0;
    std::uint32_t value_d = 0;  // low byte of the entry's fourth word
    bool operator==(const PopulationCrateEntry&) const = default;
};

struct PopulationCrate {
    std::uint32_t id = 0;
    PopulationVec3 position;
    std::array<PopulationCrateEntry, 3> contents{};
    std::array<std::uint32_t, 4> tail{};
    bool operator==(const PopulationCrate&) const = default;
};

struct PopulationCamera {
    std::uint32_t id = 0;
    PopulationVec3 position;
    PopulationBasis basis{};
    bool operator==(const PopulationCamera&) const = default;
};

struct PopulationDirectionalLight {
    std::uint32_t value_a = 0;
    std::uint32_t value_b = 0;
    std::uint32_t value_c = 0;
    PopulationVec3 vector_a;
    PopulationVec3 vector_b;
    std::uint8_t byte_a = 0;
    float scalar_a = 0;
    bool operator==(const PopulationDirectionalLight&) const = default;
};

struct PopulationEnvironment {
    std::uint32_t value_a = 0;
    std::uint32_t value_b = 0;
    std::array<float, 10> scalars{};
    std::array<std::uint32_t, 4> words{};
    std::uint8_t byte_a = 0;
    float scalar_b = 0.45f;   // not in files below version 55
    std::uint8_t byte_b = 1;  // not in files below version 58
    bool operator==(const PopulationEnvironment&) const = default;
};

struct PopulationPointLight {
    std::uint32_t value_a = 0, value_b = 0, value_c = 0, value_d = 0, value_e = 0;
    PopulationVec3 vector_a;
    PopulationVec3 vector_b;
    float scalar_a = 0;
    float scalar_b = 0;
    PopulationVec3 vector_c;
    float scalar_c = 0;
    float scalar_d = 0;
    std::uint8_t byte_a = 0;
    std::uint8_t byte_b = 0;  // not in files below version 59
    std::uint8_t byte_c = 0;  // not in files below version 59
    float scalar_e = 0;
    bool operator==(const PopulationPointLight&) const = default;
};

struct PopulationFireZone {
    std::uint32_t id = 0;
    PopulationVec3 vector_a;
    PopulationVec3 vector_b;
    float scalar_a = 0;
    std::vector<PopulationReference> references_a;
    bool operator==(const PopulationFireZone&) const = default;
};

struct PopulationGenerator {
    std::uint32_t id = 0;
    std::string label;
    std::uint32_t value_a = 0;
    PopulationVec3 position;
    PopulationBasis basis{};
    std::uint32_t value_b = 0;
    std::uint32_t value_c = 0;
    std::vector<std::uint32_t> spawn_nodes;  // node IDs
    std::uint32_t value_d = 0;
    std::uint32_t value_e = 0;
    float scalar_a = 0;
    std::uint8_t byte_a = 0;  // not in files below version 62
    std::uint8_t byte_b = 0;
    std::uint32_t value_f = 0;
    std::string label_b;
    bool operator==(const PopulationGenerator&) const = default;
};

// A keyframe track whose keys hold `floats_per_key` floats each.
struct PopulationTrack {
    std::uint64_t floats_per_key = 0;
    float lead_value = 0;  // 0 for a track without keys
    std::vector<float> values;
    bool operator==(const PopulationTrack&) const = default;
};

struct PopulationEventLight {
    std::uint32_t id = 0;
    PopulationTrack rotation_track_a;
    PopulationTrack rotation_track_b;
    PopulationVec3 vector_a;
    std::uint8_t byte_a = 0;
    std::uint8_t byte_b = 0;
    std::array<float, 5> scalars{};
    PopulationTrack position_track;
    PopulationTrack switch_track;
    std::vector<PopulationReference> references_a;
    bool operator==(const PopulationEventLight&) const = default;
};

struct PopulationEvent {
    std::int32_t type = 0;      // 0..4
    std::vector<float> values;  // 1 for types 0 and 3, 5 for type 1, 3 for types 2 and 4
    bool operator==(const PopulationEvent&) const = default;
};

struct PopulationEventObject {
    std::string name;  // not in files below version 63
    std::uint32_t id = 0;
    std::uint32_t kind = 0;  // 0..6
    std::string label_b;     // only for a nonzero kind
    PopulationTrack position_track;
    std::array<PopulationTrack, 3> rotation_tracks;
    PopulationTrack switch_track;
    std::vector<PopulationEvent> events;  // not in files below version 56
    std::vector<PopulationReference> references_a;
    std::vector<PopulationReference> references_b;
    std::uint8_t byte_a = 0;  // not in files below version 68
    bool operator==(const PopulationEventObject&) const = default;
};

struct PopulationNisList {
    std::vector<std::string> names;
    std::vector<std::uint32_t> words;  // 0 for every record below version 67
    std::int32_t first_word = -1;      // -1 until a word is taken
    std::uint32_t first_word_count = 0;
    bool operator==(const PopulationNisList&) const = default;
};

struct PopulationHotbox {
    std::uint32_t type = 0;
    std::uint32_t id_high = 0;
    std::uint32_t id_low = 0;
    std::uint32_t id = 0;                           // id_high << 16 | id_low, unchecked
    std::vector<PopulationReference> associations;  // at most 256
    std::uint32_t value_a = 0;
    PopulationVec3 bounds_a;
    PopulationVec3 bounds_b;
    // Three basis rows, then a translation.
    std::array<float, 12> transform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    bool oriented = false;  // the basis part differs from the identity
    std::vector<PopulationReference> links;
    bool operator==(const PopulationHotbox&) const = default;
};

struct PopulationSoundObject {
    std::uint32_t value_a = 0;
    std::uint32_t id = 0;
    std::string label;
    std::string label_b;  // the script the sound object hands its ID to
    PopulationVec3 position;
    PopulationBasis basis{};
    std::vector<PopulationReference> associations;
    std::uint8_t byte_a = 0;
    std::uint32_t value_b = 0;  // not in files below version 53
    bool operator==(const PopulationSoundObject&) const = default;
};

// One recognised tag found in the file, in file order.
struct PopulationSection {
    std::string tag;
    std::uint64_t start = 0;  // file offset of the tag
    std::uint64_t end = 0;    // the next section's start, or the file size
    std::uint32_t record_count = 0;
    bool consumed = false;  // read by the loader
    bool operator==(const PopulationSection&) const = default;
};

struct Population {
    std::vector<PopulationSoundObject> sound_objects;
    std::vector<PopulationFireZone> fire_zones;
    std::vector<PopulationCamera> cameras;
    std::vector<PopulationEventLight> event_lights;
    std::vector<PopulationEventObject> event_objects;
    std::vector<PopulationNamedId> bug_entries;
    PopulationNisList nis_list;
    std::vector<PopulationHotbox> hotboxes;
    std::vector<PopulationPointLight> point_lights;
    std::vector<PopulationDirectionalLight> directional_lights;
    std::vector<PopulationEnvironment> environments;
    std::vector<PopulationGenerator> generators;
    std::vector<PopulationCrate> crates;
    std::vector<PopulationNamedId> terrain_pieces;
    std::vector<std::vector<std::uint32_t>> adjacency_lists;
    std::vector<PopulationTerrainZone> terrain_zones;
    std::vector<PopulationPlayer> players;
    std::vector<PopulationObject> objects;
    std::vector<PopulationNpc> npcs;
    std::vector<PopulationNode> nodes;
    std::vector<PopulationSection> sections;
    bool operator==(const Population&) const = default;
};

// The only file version the game's disc holds.
inline constexpr std::uint32_t kPopulationVersion = 70;

// Reads a whole population file. Raises a std::runtime_error at the first bad
// field; nothing partial is returned. The bytes are not kept.
Population load_population(std::span<const std::uint8_t> bytes);

// The section of a required tag, checked to hold `record_count` records of at
// least `minimum_record_size` bytes; marks it consumed.
PopulationSection& find_population_section(Population& population, std::string_view tag,
                                           std::uint64_t minimum_record_size);

// The payload of a section (its bytes after the 8-byte header) within the file
// it was found in; raises when the header runs into the next section or the
// section lies outside `bytes`. Readers of the WPN, SKY and GRP sections use it.
std::span<const std::uint8_t> population_section_payload(std::span<const std::uint8_t> bytes,
                                                         const PopulationSection& section);

// Optional section readers: the payload span, the file version where the
// layout depends on it, and the header's record count.
std::vector<PopulationCrate> read_inv_section(std::span<const std::uint8_t> payload,
                                              std::uint32_t version, std::uint32_t count);
std::vector<PopulationDirectionalLight> read_dir_section(std::span<const std::uint8_t> payload,
                                                         std::uint32_t version,
                                                         std::uint32_t count);
std::vector<PopulationEnvironment> read_env_section(std::span<const std::uint8_t> payload,
                                                    std::uint32_t version, std::uint32_t count);
std::vector<PopulationPointLight> read_pnt_section(std::span<const std::uint8_t> payload,
                                                   std::uint32_t version, std::uint32_t count);
std::vector<PopulationGenerator> read_gen_section(std::span<const std::uint8_t> payload,
                                                  std::uint32_t version, std::uint32_t count);
std::vector<PopulationCamera> read_cam_section(std::span<const std::uint8_t> payload,
                                               std::uint32_t count);
std::vector<PopulationFireZone> read_fir_section(std::span<const std::uint8_t> payload,
                                                 std::uint32_t count);
std::vector<PopulationNamedId> read_bug_section(std::span<const std::uint8_t> payload,
                                                std::uint32_t count);
std::vector<PopulationEventLight> read_nil_section(std::span<const std::uint8_t> payload,
                                                   std::uint32_t version, std::uint32_t count);
std::vector<PopulationEventObject> read_nie_section(std::span<const std::uint8_t> payload,
                                                    std::uint32_t version, std::uint32_t count);
PopulationNisList read_nis_section(std::span<const std::uint8_t> payload, std::uint32_t version,
                                   std::uint32_t count);
std::vector<PopulationHotbox> read_box_section(std::span<const std::uint8_t> payload,
                                               std::uint32_t version, std::uint32_t count);
std::vector<PopulationSoundObject> read_snd_section(std::span<const std::uint8_t> payload,
                                                    std::uint32_t version, std::uint32_t count);

// Where an NPC spawns: its start node's position (or its own) and its basis
// with every row scaled to unit length.
struct NpcSpawn {
    std::uint32_t npc_id = 0;
    PopulationVec3 position;
    PopulationBasis basis{};
    bool from_node = false;
    bool operator==(const NpcSpawn&) const = default;
};

// NPC 0 is the player character.
NpcSpawn resolve_npc_spawn(const Population& population, std::uint64_t npc_index);
// The spawn as a row-major 4x4 matrix: the basis rows, then the position.
std::array<float, 16> npc_spawn_matrix(const NpcSpawn& spawn);
// The node's heading in radians, in [0, 6.2), computed with the console's
// single-precision rules.
float node_yaw(const PopulationNode& node);

// True when one of the hotbox's associations is (0xFFFFFFFF, 0xFFFFFFFF).
bool hotbox_has_all_ones_association(const PopulationHotbox& hotbox);

}  // namespace tovik
