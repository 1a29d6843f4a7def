/*
 * Builds a Population in two stages: a scan of the whole file records where each recognised
 * section starts and ends, then the readers take their extents from that table. Required sections
 * are read through a cursor over the whole file, so positions are file offsets, while optional
 * ones are handed on as payload spans. The order of the required reads matters, because terrain
 * zones are checked against the pieces and adjacency lists, and NPCs against the nodes. Bad data
 * raises std::runtime_error.
 */
#include "population.h"

#include "binary_reader.h"
#include "population_fields.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace tovik {

namespace {

// Ends the load by exception; the half-filled Population is local to load_population and is
// destroyed on the way out.
[[noreturn]] void population_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// A listed tag closes the section before it even when no reader here takes it, as with WPN. A tag
// that is not listed is passed over, and its bytes stay in the extent of the section before it.
// ACT is listed so that the scan can refuse it.
constexpr std::string_view kRecognisedTags[] = {
    "TER", "GOB", "SND", "ACT", "ACL", "INL", "NPC", "WPN", "PLR", "SKY", "PNT", "DIR",
    "ENV", "NOD", "GEN", "GRP", "BOX", "FIR", "CAM", "NIS", "NIE", "NIL", "INV", "BUG"};

bool is_recognised_tag(std::string_view tag) {
    return std::find(std::begin(kRecognisedTags), std::end(kRecognisedTags), tag) !=
           std::end(kRecognisedTags);
}

// The last four characters with A..Z lowered; empty for a shorter name.
std::string lowered_extension(const std::string& name) {
    // Without this test the subtraction below would wrap for a short name and substr would throw
    // its own exception.
    if (name.size() < 4) {
        return {};
    }
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

// A header is three tag characters, a colon and a record count, with no byte length to jump by, so
// each aligned word after the version is tested. The bound j + 8 keeps the count word inside the
// file.
std::vector<PopulationSection> scan_sections(ByteSpan bytes) {
    std::vector<PopulationSection> sections;
    for (std::uint64_t j = 4; j + 8 <= bytes.size(); j += 4) {
        if (bytes[j + 3] != ':') {
            continue;
        }
        const std::string tag(reinterpret_cast<const char*>(bytes.data() + j), 3);
        if (!is_recognised_tag(tag)) {
            continue;
        }
        const bool taken = std::any_of(sections.begin(), sections.end(),
                                       [&](const PopulationSection& s) { return s.tag == tag; });
        // Sections are looked up by tag and the first match wins, so a second one with the same
        // tag would be hidden.
        if (taken) {
            population_fail("Ambiguous duplicate population section");
        }
        // Adjacency is taken only from ACL and INL, so a file with ACT is refused instead of being
        // loaded without that data.
        if (tag == "ACT") {
            population_fail("Older ACT adjacency layout is unsupported");
        }
        // The file size is a provisional end; the loop below replaces it for all sections but the
        // last.
        sections.push_back({tag, j, bytes.size(), read_u32_at(bytes, j + 4), false});
    }
    // With sections at 4 and 40, the first ends at 40 and the second keeps the file size. Writing
    // the bound as i + 1 keeps an empty table from wrapping.
    for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
        sections[i].end = sections[i + 1].start;
    }
    return sections;
}

// The records of a required section, read with a cursor over the whole file.
template <typename Record, typename ReadRecord>
std::vector<Record> read_required(Population& population, ByteSpan bytes, std::string_view tag,
                                  std::uint64_t minimum_record_size, ReadRecord read_record) {
    // This raises if the tag is absent or its count cannot fit, before any record is read.
    const PopulationSection& section =
        find_population_section(population, tag, minimum_record_size);
    // The payload of a section at offset 4 starts at 12. The cursor's end is the section's end,
    // not the file's, so a record cannot run on into the next section.
    PopulationCursor cursor{bytes.data(), bytes.size(), section.start + 8, section.end};
    return read_population_records<Record>(cursor, section.record_count, read_record);
}

// Fails with `message` when `id` was seen before.
void require_unique(std::unordered_set<std::uint32_t>& seen, std::uint32_t id,
                    const char* message) {
    if (!seen.insert(id).second) {
        population_fail(message);
    }
}

// The minimum of 12 bytes is 8 for the ID and 4 for the shortest padded name. The set lives
// outside the lambda so that it spans all records.
void read_terrain_pieces(Population& population, ByteSpan bytes) {
    std::unordered_set<std::uint32_t> seen;
    population.terrain_pieces = read_required<PopulationNamedId>(
        population, bytes, "TER", 12, [&](PopulationCursor& cursor) {
            PopulationNamedId piece;
            piece.id = read_population_id(cursor);
            require_unique(seen, piece.id, "Duplicate terrain ID");
            piece.name = read_population_name(cursor, true);
            // Case is ignored only for this test; the name is stored as the file spells it.
            if (lowered_extension(piece.name) != ".wxm") {
                population_fail("Unsupported terrain model extension");
            }
            return piece;
        });
}

void read_adjacency_lists(Population& population, ByteSpan bytes) {
    population.adjacency_lists = read_required<std::vector<std::uint32_t>>(
        population, bytes, "ACL", 4, [](PopulationCursor& cursor) {
            // The count is in words, not IDs, and an ID takes two: 6 words make 3 IDs in 24 bytes,
            // and 5 are refused. The check against the bytes left comes before the list is
            // allocated. An empty list is just its count word, hence the minimum of 4.
            const std::uint32_t words = read_population_word(cursor);
            if (words % 2 != 0 || words > cursor.left() / 4) {
                population_fail("Invalid adjacency pair count");
            }
            std::vector<std::uint32_t> list(words / 2);
            for (auto& id : list) {
                id = read_population_id(cursor);
            }
            return list;
        });
}

// Needs terrain_pieces and adjacency_lists to be filled already. A record is always 36 bytes: ID
// 8, index 4 and two corners of 12 each.
void read_terrain_zones(Population& population, ByteSpan bytes) {
    std::unordered_set<std::uint32_t> terrain_ids;
    for (const auto& piece : population.terrain_pieces) {
        terrain_ids.insert(piece.id);
    }
    const std::uint64_t list_count = population.adjacency_lists.size();
    std::unordered_set<std::uint32_t> seen;
    population.terrain_zones = read_required<PopulationTerrainZone>(
        population, bytes, "INL", 36, [&](PopulationCursor& cursor) {
            PopulationTerrainZone zone;
            zone.terrain_id = read_population_id(cursor);
            zone.adjacency_index = read_population_word(cursor);
            zone.min = read_population_vec3(cursor);
            zone.max = read_population_vec3(cursor);
            // Refuses a zone for an unknown piece, a second zone for the same piece, or an index
            // past the last list. Two zones may share one list.
            if (terrain_ids.count(zone.terrain_id) == 0 || !seen.insert(zone.terrain_id).second ||
                zone.adjacency_index >= list_count) {
                population_fail("Invalid terrain adjacency link");
            }
            // Equal bounds pass, so a zone may be flat along an axis.
            if (zone.min.x > zone.max.x || zone.min.y > zone.max.y || zone.min.z > zone.max.z) {
                population_fail("Inverted population bounds");
            }
            return zone;
        });
    // The IDs in `seen` are all known by now, so the sets differ only when some piece has no zone.
    // Past this point pieces and zones match one to one, though not necessarily in the same order.
    if (seen != terrain_ids) {
        population_fail("Terrain bounds do not cover definitions");
    }
}

PopulationObject read_object(PopulationCursor& cursor, std::unordered_set<std::uint32_t>& seen) {
    PopulationObject object;
    object.kind = read_population_word(cursor);
    object.id = read_population_id(cursor);
    // The kind decides which fields follow, so it is settled before the variable parts are read.
    if (object.kind < 1 || object.kind > 6 || !seen.insert(object.id).second) {
        population_fail("Unsupported object kind or duplicate object ID");
    }
    object.model = read_population_name(cursor, true);
    object.label = read_population_name(cursor, false);
    // The placeholder has to be matched by its full name, in this exact case, since its last four
    // characters are "_wxm" and would fail the extension test.
    if (object.model != "no_wxm" && lowered_extension(object.model) != ".wxm") {
        population_fail("Unsupported object model extension");
    }
    object.position = read_population_vec3(cursor);
    object.basis = read_population_basis(cursor);
    object.references_a = read_population_references(cursor);
    object.references_b = read_population_references(cursor);
    // Only kinds 2 and 3 store a path block; for the others these bytes already belong to the next
    // record and the path fields keep their defaults.
    if (object.kind == 2 || object.kind == 3) {
        object.path_mode = read_population_word(cursor);
        object.path_speed = read_population_float(cursor);
        // Read as a plain word, so the bits are kept exactly and no finite check applies.
        object.path_delay = read_population_word(cursor);
        const std::uint32_t points = read_population_word(cursor);
        if (points > cursor.left() / 28) {  // a point and a rotation take 28 bytes
            population_fail("Population motion count exceeds extent");
        }
        // The file holds all points first and then all rotations, so two passes are needed and
        // both arrays end up the same length.
        object.path_points.resize(points);
        for (auto& point : object.path_points) {
            point = read_population_vec3(cursor);
        }
        object.path_rotations.resize(points);
        for (auto& rotation : object.path_rotations) {
            rotation.x = read_population_float(cursor);
            rotation.y = read_population_float(cursor);
            rotation.z = read_population_float(cursor);
            rotation.w = read_population_float(cursor);
        }
    }
    // Kind 3 alone ends with a third reference list, placed after the path block.
    if (object.kind == 3) {
        object.references_c = read_population_references(cursor);
    }
    return object;
}

// The minimum of 76 is the shortest record: kind 4, ID 8, two names of 4, position 12, basis 36
// and two empty reference lists of 4.
void read_objects(Population& population, ByteSpan bytes) {
    std::unordered_set<std::uint32_t> seen;
    population.objects = read_required<PopulationObject>(
        population, bytes, "GOB", 76,
        [&](PopulationCursor& cursor) { return read_object(cursor, seen); });
}

// IDs are unique within this section only; a player and an object may carry the same one. The
// minimum of 68 is ID 8, two words, a name of 4, position 12 and basis 36.
void read_players(Population& population, ByteSpan bytes) {
    std::unordered_set<std::uint32_t> seen;
    population.players = read_required<PopulationPlayer>(
        population, bytes, "PLR", 68, [&](PopulationCursor& cursor) {
            PopulationPlayer player;
            player.id = read_population_id(cursor);
            player.value_a = read_population_word(cursor);
            player.value_b = read_population_word(cursor);
            player.model = read_population_name(cursor, true);
            player.position = read_population_vec3(cursor);
            require_unique(seen, player.id, "Duplicate placement ID");
            player.basis = read_population_basis(cursor);
            return player;
        });
}

void read_nodes(Population& population, ByteSpan bytes) {
    std::unordered_set<std::uint32_t> seen;
    population.nodes =
        read_required<PopulationNode>(population, bytes, "NOD", 72, [&](PopulationCursor& cursor) {
            PopulationNode node;
            node.id = read_population_id(cursor);
            // The reads follow the file's order, not the struct's, so value_c comes before value_a
            // and moving these lines would swap their contents.
            node.value_c = read_population_word(cursor);
            node.value_a = read_population_word(cursor);
            node.position = read_population_vec3(cursor);
            node.basis = read_population_basis(cursor);
            node.value_b = read_population_word(cursor);
            node.references_a = read_population_references(cursor);
            require_unique(seen, node.id, "Duplicate node ID");
            return node;
        });
}

// Must run after read_nodes, as start_node is checked against the size of that table.
void read_npcs(Population& population, ByteSpan bytes) {
    const std::uint64_t node_count = population.nodes.size();
    std::unordered_set<std::uint32_t> seen;
    population.npcs =
        read_required<PopulationNpc>(population, bytes, "NPC", 84, [&](PopulationCursor& cursor) {
            PopulationNpc npc;
            npc.id = read_population_id(cursor);
            npc.model = read_population_name(cursor, true);
            npc.label = read_population_name(cursor, false);
            // Taken before the read moves the cursor on. It is a file offset only because this
            // cursor spans the whole file.
            npc.health_offset = cursor.pos;
            npc.health = read_population_word(cursor);
            npc.armor = read_population_word(cursor);
            npc.position = read_population_vec3(cursor);
            npc.basis = read_population_basis(cursor);
            npc.value_a = read_population_word(cursor);
            npc.value_b = read_population_word(cursor);
            // The word is signed: 0xFFFFFFFF becomes -1, meaning no node.
            npc.start_node = static_cast<std::int32_t>(read_population_word(cursor));
            require_unique(seen, npc.id, "Duplicate NPC ID");
            // The sign is tested first, since a negative value widened to unsigned would look like
            // a huge index. With 10 nodes, 9 is the last index accepted.
            if (npc.start_node >= 0 && static_cast<std::uint64_t>(npc.start_node) >= node_count) {
                population_fail("NPC node index exceeds node table");
            }
            return npc;
        });
}

void read_optional_section(Population& population, ByteSpan bytes, PopulationSection& section) {
    const std::string& tag = section.tag;
    const std::uint32_t count = section.record_count;
    const std::uint32_t version = kPopulationVersion;
    // Deferred so that the header check runs only for tags handled below; a section left to other
    // readers is not judged here.
    auto payload = [&] { return population_section_payload(bytes, section); };
    if (tag == "BOX") {
        population.hotboxes = read_box_section(payload(), version, count);
    } else if (tag == "PNT") {
        population.point_lights = read_pnt_section(payload(), version, count);
    } else if (tag == "DIR") {
        population.directional_lights = read_dir_section(payload(), version, count);
    } else if (tag == "ENV") {
        population.environments = read_env_section(payload(), version, count);
    } else if (tag == "GEN") {
        population.generators = read_gen_section(payload(), version, count);
    } else if (tag == "INV") {
        population.crates = read_inv_section(payload(), version, count);
    } else if (tag == "FIR") {
        population.fire_zones = read_fir_section(payload(), count);
    } else if (tag == "CAM") {
        population.cameras = read_cam_section(payload(), count);
    } else if (tag == "NIL") {
        population.event_lights = read_nil_section(payload(), version, count);
    } else if (tag == "NIE") {
        population.event_objects = read_nie_section(payload(), version, count);
    } else if (tag == "BUG") {
        population.bug_entries = read_bug_section(payload(), count);
    } else if (tag == "NIS") {
        population.nis_list = read_nis_section(payload(), version, count);
    } else if (tag == "SND") {
        population.sound_objects = read_snd_section(payload(), version, count);
    } else {
        // Leaves `consumed` as it was: already true for a required section, still false for the
        // likes of WPN.
        return;  // required sections, and those other subsystems read
    }
    section.consumed = true;
}

}  // namespace

// The reference points into population.sections, so it lasts only while that vector is not
// resized. The size check divides instead of multiplying, which cannot overflow: 28 payload bytes
// at a minimum of 12 allow 2 records, so a count of 3 fails. The minimum must not be zero.
PopulationSection& find_population_section(Population& population, std::string_view tag,
                                           std::uint64_t minimum_record_size) {
    const auto found = std::find_if(population.sections.begin(), population.sections.end(),
                                    [&](const PopulationSection& s) { return s.tag == tag; });
    if (found == population.sections.end()) {
        population_fail("Required population section missing: " + std::string(tag));
    }
    // A header that runs into the next section leaves no payload; the first
    // record read then fails as truncated instead of the extent wrapping here.
    if (found->end >= found->start + 8 &&
        (found->end - found->start - 8) / minimum_record_size < found->record_count) {
        population_fail("Population section count exceeds extent");
    }
    found->consumed = true;
    return *found;
}

std::span<const std::uint8_t> population_section_payload(std::span<const std::uint8_t> bytes,
                                                         const PopulationSection& section) {
    // The order is tested first because the subtraction would wrap. Tags at offsets 4 and 8 leave
    // the first section 4 bytes, less than its header, and are refused; exactly 8 bytes give an
    // empty payload.
    if (section.end < section.start || section.end - section.start < 8) {
        population_fail("Population section header overlaps the next section");
    }
    return read_bytes_at(bytes, section.start + 8, section.end - section.start - 8);
}

Population load_population(std::span<const std::uint8_t> bytes) {
    // The size test comes first so that the version word is there to be read. Twelve bytes hold
    // that word and one section header; the multiple of four matches the scan's step.
    if (bytes.size() < 12 || bytes.size() % 4 != 0 || read_u32_at(bytes, 0) != kPopulationVersion) {
        population_fail("Only aligned POP version 70 is supported");
    }
    Population population;
    population.sections = scan_sections(bytes);
    read_terrain_pieces(population, bytes);
    read_adjacency_lists(population, bytes);
    read_terrain_zones(population, bytes);
    read_objects(population, bytes);
    read_players(population, bytes);
    read_nodes(population, bytes);
    read_npcs(population, bytes);
    // By reference, because the reader sets `consumed` in the table. Required sections come past
    // here too and are left alone.
    for (auto& section : population.sections) {
        read_optional_section(population, bytes, section);
    }
    return population;
}

}  // namespace tovik
