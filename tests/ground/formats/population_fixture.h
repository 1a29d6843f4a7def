#pragma once
// Writes population files for the tests, field by field from the file layout,
// so every reader is checked against an independent encoding of its records.

#include "error_text.h"
#include "population.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tovik::test {

// Little-endian bytes with names padded as the file pads them (to the next
// multiple of 4 counted from the start of the buffer).
class PopWriter {
public:
    std::vector<std::uint8_t> bytes;

    std::uint64_t size() const { return bytes.size(); }
    PopWriter& word(std::uint32_t value);
    PopWriter& f32(float value);
    PopWriter& bits(std::uint32_t float_bits) { return word(float_bits); }
    PopWriter& id(std::uint32_t packed) { return word(packed >> 16).word(packed & 0xffffu); }
    PopWriter& id_words(std::uint32_t high, std::uint32_t low) { return word(high).word(low); }
    PopWriter& name(const std::string& text);
    PopWriter& vec3(const PopulationVec3& v) { return f32(v.x).f32(v.y).f32(v.z); }
    PopWriter& basis(const PopulationBasis& b);
    PopWriter& references(const std::vector<PopulationReference>& list);
    PopWriter& pairs(const std::vector<PopulationReference>& list);
    PopWriter& track(const PopulationTrack& track);
    PopWriter& raw(const std::vector<std::uint8_t>& more);
};

// Record encoders; the version picks the layout where it changed.
void write_terrain_piece(PopWriter& w, const PopulationNamedId& piece);
void write_adjacency_list(PopWriter& w, const std::vector<std::uint32_t>& ids);
void write_terrain_zone(PopWriter& w, const PopulationTerrainZone& zone);
void write_object(PopWriter& w, const PopulationObject& object);
void write_player(PopWriter& w, const PopulationPlayer& player);
void write_node(PopWriter& w, const PopulationNode& node);
// Returns the buffer offset of the health word.
std::uint64_t write_npc(PopWriter& w, const PopulationNpc& npc);
void write_crate(PopWriter& w, const PopulationCrate& crate);
void write_camera(PopWriter& w, const PopulationCamera& camera);
void write_directional_light(PopWriter& w, const PopulationDirectionalLight& light);
void write_environment(PopWriter& w, const PopulationEnvironment& env, std::uint32_t version);
void write_point_light(PopWriter& w, const PopulationPointLight& light, std::uint32_t version);
void write_fire_zone(PopWriter& w, const PopulationFireZone& zone);
void write_bug_entry(PopWriter& w, const PopulationNamedId& entry);
void write_generator(PopWriter& w, const PopulationGenerator& gen, std::uint32_t version);
void write_event_light(PopWriter& w, const PopulationEventLight& light);
void write_event_object(PopWriter& w, const PopulationEventObject& object, std::uint32_t version);
void write_nis_record(PopWriter& w, const std::string& name, std::uint32_t word,
                      std::uint32_t version);
void write_hotbox(PopWriter& w, const PopulationHotbox& box, std::uint32_t version);
void write_sound_object(PopWriter& w, const PopulationSoundObject& sound, std::uint32_t version);

// A section as it goes into a file: tag, header count and payload.
struct SectionBytes {
    std::string tag;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> payload;
};

// The payload of every section `population` fills, in the loader's member
// order (required sections first). NPC health offsets are relative to the
// payload and fixed up by `pop_file_of`.
std::vector<SectionBytes> sections_of(const Population& population);

// A file: the version word, then each section's header and payload.
std::vector<std::uint8_t> pop_file(const std::vector<SectionBytes>& sections,
                                   std::uint32_t version = 70);

// The file of `expected` plus `extra` sections after it; fills in the members
// the loader derives (section table, NPC health offsets) so that the loaded
// population can be compared with `expected` as a whole. The sections whose
// tags `order` names come first, in its order; the others follow in theirs.
std::vector<std::uint8_t> pop_file_of(Population& expected,
                                      const std::vector<SectionBytes>& extra = {},
                                      const std::vector<std::string>& order = {});

// The seven required sections with no records.
Population minimal_population();
// Every section filled with records that reach each optional layout branch.
Population rich_population();

// The section with `tag` in `sections` (which must hold it).
SectionBytes& section_named(std::vector<SectionBytes>& sections, const std::string& tag);

}  // namespace tovik::test
