/*
 * Encodes fixture records into POP bytes and supplies the populations that the tests load back.
 * PopWriter appends fields to a byte vector, the write functions lay out one record each, and the
 * section helpers run them over the lists of a Population to get a tag, count and payload per
 * section. pop_file joins such sections behind a version word, and pop_file_of also writes into
 * the Population what a loader should report about positions. The writers must match the reader
 * field for field, since the round-trip tests compare the two sides.
 */
#include "population_fixture.h"

#include <algorithm>

#include "binary_writer.h"

#include <bit>
#include <stdexcept>

namespace tovik::test {

// Returns the writer so that calls can be chained in file order, as the record writers below do.
PopWriter& PopWriter::word(std::uint32_t value) {
    append_u32(bytes, value);
    return *this;
}

// Copies the bit pattern, so subnormals, NaNs and negative zero reach the file unchanged.
PopWriter& PopWriter::f32(float value) {
    return word(std::bit_cast<std::uint32_t>(value));
}

// Pads to a multiple of 4 of everything written so far, not of the text alone. This agrees with
// the file offset because a section's payload starts on a 4-byte boundary. "abc" takes 4 bytes,
// "abcd" takes 8 and an empty name takes 4.
PopWriter& PopWriter::name(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    while (bytes.size() % 4 != 0) {
        bytes.push_back(0);
    }
    return *this;
}

PopWriter& PopWriter::basis(const PopulationBasis& b) {
    for (float v : b) {
        f32(v);
    }
    return *this;
}

// Writes no count, so that a caller can put a differently scaled one in front, as write_hotbox
// does.
PopWriter& PopWriter::pairs(const std::vector<PopulationReference>& list) {
    for (const auto& r : list) {
        word(r.first).word(r.second);
    }
    return *this;
}

// The count is the number of pairs, not of words.
PopWriter& PopWriter::references(const std::vector<PopulationReference>& list) {
    word(static_cast<std::uint32_t>(list.size()));
    return pairs(list);
}

// A track without keys is a single zero word, and its lead_value is not written. With 2 floats per
// key, lead value 0.5 and values 0, 1, 2, 0, the output is the count 2, then 0.5, then the four
// floats: 24 bytes.
PopWriter& PopWriter::track(const PopulationTrack& t) {
    // floats_per_key is a divisor and must not be 0, even for an empty track. The values must form
    // whole keys, or the count would round down while all the floats are still written.
    const auto keys = t.values.size() / t.floats_per_key;
    word(static_cast<std::uint32_t>(keys));
    if (keys != 0) {
        f32(t.lead_value);
        for (float v : t.values) {
            f32(v);
        }
    }
    return *this;
}

// Adds no padding, so the caller keeps the length a multiple of 4 if later fields are to stay
// aligned.
PopWriter& PopWriter::raw(const std::vector<std::uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}

void write_terrain_piece(PopWriter& w, const PopulationNamedId& piece) {
    w.id(piece.id).name(piece.name);
}

void write_adjacency_list(PopWriter& w, const std::vector<std::uint32_t>& ids) {
    // The count is in words and an ID takes two, so a list of 2 IDs writes 4. An empty list writes
    // just a 0.
    w.word(static_cast<std::uint32_t>(ids.size() * 2));
    for (auto id : ids) {
        w.id(id);
    }
}

// The record has a fixed size of 36 bytes: an 8-byte ID, a 4-byte index and two vectors of 12.
void write_terrain_zone(PopWriter& w, const PopulationTerrainZone& zone) {
    w.id(zone.terrain_id).word(zone.adjacency_index).vec3(zone.min).vec3(zone.max);
}

// The kind decides how the record ends. Kinds 2 and 3 carry a path, kind 3 adds a third reference
// list after it, and other kinds stop after the first two lists. Path fields set on an object of
// another kind would not reach the file.
void write_object(PopWriter& w, const PopulationObject& o) {
    w.word(o.kind).id(o.id).name(o.model).name(o.label).vec3(o.position).basis(o.basis);
    w.references(o.references_a).references(o.references_b);
    if (o.kind == 2 || o.kind == 3) {
        w.word(o.path_mode).f32(o.path_speed).word(o.path_delay);
        // One count serves both lists that follow, so path_points and path_rotations must have the
        // same length. All points come first, then all rotations.
        w.word(static_cast<std::uint32_t>(o.path_points.size()));
        for (const auto& p : o.path_points) {
            w.vec3(p);
        }
        for (const auto& r : o.path_rotations) {
            w.f32(r.x).f32(r.y).f32(r.z).f32(r.w);
        }
    }
    if (o.kind == 3) {
        w.references(o.references_c);
    }
}

void write_player(PopWriter& w, const PopulationPlayer& p) {
    w.id(p.id).word(p.value_a).word(p.value_b).name(p.model).vec3(p.position).basis(p.basis);
}

void write_node(PopWriter& w, const PopulationNode& n) {
    // The file order is value_c, value_a, then value_b after the basis, which is not the order the
    // names suggest. The fixture gives the three different numbers so that a swap shows up.
    w.id(n.id).word(n.value_c).word(n.value_a).vec3(n.position).basis(n.basis).word(n.value_b);
    w.references(n.references_a);
}

// Returns where the health word starts, counted from the start of the writer. For the first NPC of
// the rich population that is 8 for the ID, 12 for "agent.skm" and 8 for "PLAYER", so 28.
std::uint64_t write_npc(PopWriter& w, const PopulationNpc& n) {
    w.id(n.id).name(n.model).name(n.label);
    const std::uint64_t health_offset = w.size();
    w.word(n.health).word(n.armor).vec3(n.position).basis(n.basis);
    // start_node is signed, and -1 goes out as 0xffffffff.
    w.word(n.value_a).word(n.value_b).word(static_cast<std::uint32_t>(n.start_node));
    return health_offset;
}

// Neither list has a count in the file, so every slot is written, including those a fixture leaves
// at their defaults.
void write_crate(PopWriter& w, const PopulationCrate& c) {
    w.id(c.id).vec3(c.position);
    for (const auto& e : c.contents) {
        w.word(e.value_a).word(e.value_b).word(e.value_c).word(e.value_d);
    }
    for (auto t : c.tail) {
        w.word(t);
    }
}

void write_camera(PopWriter& w, const PopulationCamera& c) {
    w.id(c.id).vec3(c.position).basis(c.basis);
}

void write_directional_light(PopWriter& w, const PopulationDirectionalLight& l) {
    w.word(l.value_a).word(l.value_b).word(l.value_c).vec3(l.vector_a).vec3(l.vector_b);
    // byte_a takes a full word, as the byte fields do in the other records too. That brings the
    // record to 44 bytes.
    w.word(l.byte_a).f32(l.scalar_a);
}

// The two fields at the end depend on the version: 54 has neither, 55 adds scalar_b and 58 adds
// byte_b.
void write_environment(PopWriter& w, const PopulationEnvironment& e, std::uint32_t version) {
    w.word(e.value_a).word(e.value_b);
    for (float s : e.scalars) {
        w.f32(s);
    }
    for (auto v : e.words) {
        w.word(v);
    }
    w.word(e.byte_a);
    if (version >= 55) {
        w.f32(e.scalar_b);
    }
    if (version >= 58) {
        w.word(e.byte_b);
    }
}

void write_point_light(PopWriter& w, const PopulationPointLight& l, std::uint32_t version) {
    w.word(l.value_a).word(l.value_b).word(l.value_c).word(l.value_d).word(l.value_e);
    w.vec3(l.vector_a).vec3(l.vector_b).f32(l.scalar_a).f32(l.scalar_b).vec3(l.vector_c);
    w.f32(l.scalar_c).f32(l.scalar_d).word(l.byte_a);
    // These two words sit before scalar_e, so a reader that ignored the version would take the
    // wrong word for scalar_e.
    if (version >= 59) {
        w.word(l.byte_b).word(l.byte_c);
    }
    w.f32(l.scalar_e);
}

void write_fire_zone(PopWriter& w, const PopulationFireZone& z) {
    w.id(z.id).vec3(z.vector_a).vec3(z.vector_b).f32(z.scalar_a).references(z.references_a);
}

void write_bug_entry(PopWriter& w, const PopulationNamedId& e) {
    w.id(e.id).name(e.name);
}

void write_generator(PopWriter& w, const PopulationGenerator& g, std::uint32_t version) {
    w.id(g.id).name(g.label).word(g.value_a).vec3(g.position).basis(g.basis);
    // As in the adjacency lists, the count is in words: two spawn nodes write 4.
    w.word(g.value_b).word(g.value_c).word(static_cast<std::uint32_t>(g.spawn_nodes.size() * 2));
    for (auto node : g.spawn_nodes) {
        w.id(node);
    }
    w.word(g.value_d).word(g.value_e).f32(g.scalar_a);
    // byte_a falls in the middle of the record, so its presence moves byte_b, value_f and label_b
    // along by one word.
    if (version >= 62) {
        w.word(g.byte_a);
    }
    w.word(g.byte_b).word(g.value_f).name(g.label_b);
}

void write_event_light(PopWriter& w, const PopulationEventLight& l) {
    w.id(l.id).track(l.rotation_track_a).track(l.rotation_track_b).vec3(l.vector_a);
    w.word(l.byte_a).word(l.byte_b);
    for (float s : l.scalars) {
        w.f32(s);
    }
    w.track(l.position_track).track(l.switch_track).references(l.references_a);
}

// From version 63 the record starts with its name, ahead of the ID, so the version affects even
// the first field.
void write_event_object(PopWriter& w, const PopulationEventObject& o, std::uint32_t version) {
    if (version >= 63) {
        w.name(o.name);
    }
    w.id(o.id).word(o.kind);
    // Kind 0 has no second label at all, not even an empty one, which would still take 4 bytes.
    if (o.kind != 0) {
        w.name(o.label_b);
    }
    w.track(o.position_track);
    // Each rotation track carries its own key count, but nothing tells how many tracks there are.
    for (const auto& t : o.rotation_tracks) {
        w.track(t);
    }
    w.track(o.switch_track);
    if (version >= 56) {
        // The event count and the event types are stored as floats, so five events write 5.0f and
        // not the integer 5.
        w.f32(static_cast<float>(o.events.size()));
        for (const auto& e : o.events) {
            w.f32(static_cast<float>(e.type));
            // The number of values is not written. It has to follow from the type, so an event
            // with the wrong number of values would shift everything after it.
            for (float v : e.values) {
                w.f32(v);
            }
        }
    }
    w.references(o.references_a).references(o.references_b);
    if (version >= 68) {
        w.word(o.byte_a);
    }
}

void write_nis_record(PopWriter& w, const std::string& name, std::uint32_t word,
                      std::uint32_t version) {
    w.name(name);
    if (version >= 67) {
        w.word(word);
    }
}

// The type comes first from version 54 on and after the associations before that. The two
// conditions exclude each other, so it is written exactly once.
void write_hotbox(PopWriter& w, const PopulationHotbox& b, std::uint32_t version) {
    if (version >= 54) {
        w.word(b.type);
    }
    // The ID is written from its two halves and b.id is not used, so a fixture must keep all three
    // in step. The oriented flag has no bytes in the file either; a reader has to work it out.
    w.word(b.id_high).word(b.id_low).references(b.associations);
    if (version < 54) {
        w.word(b.type);
    }
    w.word(b.value_a).vec3(b.bounds_a).vec3(b.bounds_b);
    if (version >= 61) {
        for (float t : b.transform) {
            w.f32(t);
        }
    }
    // This count is in words, so one link writes 2, whereas the associations above count pairs.
    w.word(static_cast<std::uint32_t>(b.links.size() * 2)).pairs(b.links);
}

void write_sound_object(PopWriter& w, const PopulationSoundObject& s, std::uint32_t version) {
    w.word(s.value_a).id(s.id).name(s.label).name(s.label_b).vec3(s.position).basis(s.basis);
    w.references(s.associations).word(s.byte_a);
    if (version >= 53) {
        w.word(s.value_b);
    }
}

namespace {

// Writes the records back to back and takes the count from the list, so the two agree. The write
// argument is called with the writer and one record.
template <typename Record, typename Write>
SectionBytes section(const char* tag, const std::vector<Record>& records, Write write) {
    PopWriter w;
    for (const auto& r : records) {
        write(w, r);
    }
    return {tag, static_cast<std::uint32_t>(records.size()), std::move(w.bytes)};
}

// Works like section() but also collects the health offsets, which is why NPCs need their own
// function. The offsets count from the start of the payload because the writer is new. A null
// pointer means that the caller does not want them.
SectionBytes npc_section(const std::vector<PopulationNpc>& npcs,
                         std::vector<std::uint64_t>* health_offsets) {
    PopWriter w;
    for (const auto& n : npcs) {
        const auto offset = write_npc(w, n);
        if (health_offsets) {
            health_offsets->push_back(offset);
        }
    }
    return {"NPC", static_cast<std::uint32_t>(npcs.size()), std::move(w.bytes)};
}

// The first seven sections are written even when empty, because the loader requires them and reads
// them in order. The others appear only when their list has records, so a default Population gives
// exactly seven sections.
std::vector<SectionBytes> sections_with_offsets(const Population& p,
                                                std::vector<std::uint64_t>* health_offsets) {
    constexpr std::uint32_t v = kPopulationVersion;
    std::vector<SectionBytes> out;
    out.push_back(section("TER", p.terrain_pieces, write_terrain_piece));
    out.push_back(section("ACL", p.adjacency_lists, write_adjacency_list));
    out.push_back(section("INL", p.terrain_zones, write_terrain_zone));
    out.push_back(section("GOB", p.objects, write_object));
    out.push_back(section("PLR", p.players, write_player));
    out.push_back(section("NOD", p.nodes, write_node));
    out.push_back(npc_section(p.npcs, health_offsets));
    // Wraps a writer that takes a version so that section() can call it with two arguments. v is a
    // constexpr passed by value and needs no capture.
    auto versioned = [](auto write) {
        return [write](PopWriter& w, const auto& r) { write(w, r, v); };
    };
    if (!p.sound_objects.empty()) {
        out.push_back(section("SND", p.sound_objects, versioned(write_sound_object)));
    }
    if (!p.fire_zones.empty()) out.push_back(section("FIR", p.fire_zones, write_fire_zone));
    if (!p.cameras.empty()) out.push_back(section("CAM", p.cameras, write_camera));
    if (!p.event_lights.empty()) {
        out.push_back(section("NIL", p.event_lights, write_event_light));
    }
    if (!p.event_objects.empty()) {
        out.push_back(section("NIE", p.event_objects, versioned(write_event_object)));
    }
    if (!p.bug_entries.empty()) out.push_back(section("BUG", p.bug_entries, write_bug_entry));
    if (!p.nis_list.names.empty()) {
        PopWriter w;
        // Names and words run in parallel, so words must hold an entry for every name.
        for (std::size_t i = 0; i < p.nis_list.names.size(); ++i) {
            write_nis_record(w, p.nis_list.names[i], p.nis_list.words[i], v);
        }
        out.push_back({"NIS", static_cast<std::uint32_t>(p.nis_list.names.size()), w.bytes});
    }
    if (!p.hotboxes.empty()) {
        out.push_back(section("BOX", p.hotboxes, versioned(write_hotbox)));
    }
    if (!p.point_lights.empty()) {
        out.push_back(section("PNT", p.point_lights, versioned(write_point_light)));
    }
    if (!p.directional_lights.empty()) {
        out.push_back(section("DIR", p.directional_lights, write_directional_light));
    }
    if (!p.environments.empty()) {
        out.push_back(section("ENV", p.environments, versioned(write_environment)));
    }
    if (!p.generators.empty()) {
        out.push_back(section("GEN", p.generators, versioned(write_generator)));
    }
    if (!p.crates.empty()) out.push_back(section("INV", p.crates, write_crate));
    return out;
}

// Puts the three numbers on the diagonal of the nine-element basis and zeros elsewhere.
PopulationBasis basis_of(float a, float b, float c) {
    return {a, 0, 0, 0, b, 0, 0, 0, c};
}

}  // namespace

// Passing null skips the offsets. The population stays unchanged, so this also accepts a
// temporary.
std::vector<SectionBytes> sections_of(const Population& population) {
    return sections_with_offsets(population, nullptr);
}

// Writes the sections exactly as given: counts are not compared with payloads, nor is the order or
// repetition of tags checked. Tests depend on this to build malformed files.
std::vector<std::uint8_t> pop_file(const std::vector<SectionBytes>& sections,
                                   std::uint32_t version) {
    PopWriter w;
    w.word(version);
    for (const auto& s : sections) {
        // Another length would break the fixed 8-byte header or read past the end of the tag. This
        // is a mistake in the test, so it throws instead of producing a file.
        if (s.tag.size() != 3) {
            throw std::logic_error("a section tag has three letters");
        }
        w.raw({std::uint8_t(s.tag[0]), std::uint8_t(s.tag[1]), std::uint8_t(s.tag[2]), ':'});
        w.word(s.count).raw(s.payload);
    }
    return w.bytes;
}

// Besides returning the file, this replaces expected.sections and sets the health offset of every
// NPC, so that the population can equal what the loader returns. Extra sections go after the
// fixture's own before the order is applied.
std::vector<std::uint8_t> pop_file_of(Population& expected,
                                      const std::vector<SectionBytes>& extra,
                                      const std::vector<std::string>& order) {
    std::vector<std::uint64_t> health_offsets;
    auto sections = sections_with_offsets(expected, &health_offsets);
    sections.insert(sections.end(), extra.begin(), extra.end());
    // Names stay padded alike wherever a section stands: each starts 4-aligned.
    const auto rank = [&order](const SectionBytes& s) {
        return std::find(order.begin(), order.end(), s.tag) - order.begin();
    };
    // The sort must be stable, so that sections of equal rank keep the order they were built in.
    std::stable_sort(sections.begin(), sections.end(),
                     [&rank](const SectionBytes& a, const SectionBytes& b) { return rank(a) < rank(b); });
    // Clearing first lets a population be passed in again without old entries piling up.
    expected.sections.clear();
    // The first section follows the 4-byte version word. Each end is the start plus 8 header bytes
    // plus the payload, and the next section starts there: 4, 12, 20 and so on up to 60 for the
    // minimal file.
    std::uint64_t offset = 4;
    for (const auto& s : sections) {
        // The loader lists these three tags but does not read them, so they are expected to stay
        // unconsumed.
        const bool left_to_others = s.tag == "WPN" || s.tag == "SKY" || s.tag == "GRP";
        const std::uint64_t end = offset + 8 + s.payload.size();
        expected.sections.push_back({s.tag, offset, end, s.count, !left_to_others});
        if (s.tag == "NPC") {
            for (std::size_t i = 0; i < expected.npcs.size(); ++i) {
                // Turns the payload offset into a file offset, which is why it has to wait until
                // the sections are sorted. Sorting moves whole sections and not records, so index
                // i still refers to the same NPC.
                expected.npcs[i].health_offset = offset + 8 + health_offsets[i];
            }
        }
        offset = end;
    }
    return pop_file(sections);
}

// Its lists are empty, so it encodes to the seven required sections with no records.
Population minimal_population() {
    return Population{};
}

// Fills every list that has a section, so a round trip runs all the record writers. The section
// table and the health offsets are left for pop_file_of to set.
Population rich_population() {
    Population p;
    p.terrain_pieces = {{0x00010002u, "ground.wxm"}, {0x00030000u, "CAVE.WXM"}};
    // The empty list in the middle checks that a count of 0 still produces an entry and does not
    // shift the next list.
    p.adjacency_lists = {{0x00030000u}, {}, {0x00010002u, 0x00030000u}};
    p.terrain_zones = {{0x00030000u, 0, {-1, -2, -3}, {1, 2, 3}},
                       {0x00010002u, 2, {5, 5, 5}, {5, 5, 5}}};

    PopulationObject still;
    still.kind = 1;
    still.id = 0x00020001u;
    still.model = "no_wxm";
    still.label = "crate pile";
    still.position = {1.5f, -2.25f, 1e-40f};  // a subnormal coordinate passes unchanged
    still.basis = basis_of(1, 1, 1);
    still.references_a = {{1, 2}};
    PopulationObject pathed;
    pathed.kind = 2;
    pathed.id = 0x00020002u;
    pathed.model = "train.WXM";
    pathed.label = "";
    pathed.basis = basis_of(0, 1, 0);
    pathed.references_b = {{3, 4}, {5, 6}};
    pathed.path_mode = 7;
    pathed.path_speed = 2.5f;
    pathed.path_delay = 0x7fc00000u;  // float bits the path reader checks, not this one
    // Two points and two rotations, because both share one count in the file.
    pathed.path_points = {{1, 2, 3}, {4, 5, 6}};
    pathed.path_rotations = {{0, 0, 0, 1}, {0, 1, 0, 0}};
    // It has no path points, so the path count is 0, yet the path header and the third reference
    // list are still written.
    PopulationObject lift;
    lift.kind = 3;
    lift.id = 0x00020003u;
    lift.model = "lift.wxm";
    lift.label = "lift a";
    lift.path_mode = 1;
    lift.path_speed = 0.5f;
    lift.references_c = {{9, 10}};
    p.objects = {still, pathed, lift};

    p.players = {{0x00050001u, 11, 12, "player_model", {10, 20, 30}, basis_of(1, 2, 3)}};

    PopulationNode node0;
    node0.id = 0x00060001u;
    node0.value_a = 21;
    node0.value_b = 23;
    node0.value_c = 22;
    node0.position = {7, 8, 9};
    node0.basis = basis_of(1, 1, 1);
    node0.references_a = {{0x00060002u, 1}};
    PopulationNode node1 = node0;
    node1.id = 0x00060002u;
    node1.references_a.clear();
    p.nodes = {node0, node1};

    PopulationNpc player_npc;
    player_npc.id = 0x00070001u;
    player_npc.model = "agent.skm";
    player_npc.label = "PLAYER";
    player_npc.health = 100;
    player_npc.armor = 50;
    player_npc.value_a = 1;
    player_npc.value_b = 2;
    player_npc.position = {1, 2, 3};
    player_npc.basis = {0, 3, 4, 2, 0, 0, 0, 0, 5};
    player_npc.start_node = -1;
    // The guard's label needs 28 bytes against 8 for "PLAYER", so the two records differ in length
    // and the second health offset cannot be had by repeating the first.
    PopulationNpc guard = player_npc;
    guard.id = 0x00070002u;
    guard.model = "guard.skm";
    guard.label = "guard with a longer label";
    guard.start_node = 1;
    p.npcs = {player_npc, guard};

    PopulationSoundObject sound;
    sound.value_a = 4;
    sound.id = 0x00080001u;
    sound.label = "hum";
    sound.label_b = "sound_script";
    sound.position = {1, 1, 1};
    sound.basis = basis_of(1, 1, 1);
    sound.associations = {{1, 1}, {2, 2}};
    sound.byte_a = 0x7f;
    sound.value_b = 99;
    p.sound_objects = {sound};

    p.fire_zones = {{0x00090001u, {0, 0, 0}, {1, 1, 1}, 2.0f, {{5, 6}}}};
    p.cameras = {{0x000a0001u, {3, 2, 1}, basis_of(1, 1, 1)}};

    PopulationEventLight event_light;
    event_light.id = 0x000b0001u;
    event_light.rotation_track_a = {4, 0.25f, {0, 0, 0, 1}};
    // lead_value is left at 0 because a track without keys does not store it, so another value
    // could not be read back.
    event_light.rotation_track_b = {4, 0, {}};
    event_light.vector_a = {1, 2, 3};
    event_light.byte_a = 1;
    event_light.byte_b = 255;
    event_light.scalars = {1, 2, 3, 4, 5};
    event_light.position_track = {10, 1.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    event_light.switch_track = {2, 0.5f, {0, 1, 2, 0}};
    event_light.references_a = {{7, 7}};
    p.event_lights = {event_light};

    PopulationEventObject camera_event;
    camera_event.name = "intro_cam";
    camera_event.id = 0x000c0001u;
    camera_event.kind = 2;
    camera_event.label_b = "beam";
    camera_event.position_track = {10, 0, {}};
    camera_event.rotation_tracks = {PopulationTrack{4, 3.0f, {1, 0, 0, 0}},
                                    PopulationTrack{4, 0, {}}, PopulationTrack{4, 0, {}}};
    camera_event.switch_track = {2, 0, {}};
    // One event of each type from 0 to 4, with 1, 5, 3, 1 and 3 values. These lengths are part of
    // the layout, as the file does not record them.
    camera_event.events = {
        {0, {1}}, {1, {1, 2, 3, 4, 5}}, {2, {1, 2, 3}}, {3, {4}}, {4, {5, 6, 7}}};
    camera_event.references_b = {{1, 2}};
    camera_event.byte_a = 9;
    PopulationEventObject plain_event;
    // An empty name is still written and takes 4 bytes. The label is left unset because kind 0
    // does not store one.
    plain_event.name = "";
    plain_event.id = 0x000c0002u;
    plain_event.kind = 0;
    plain_event.position_track = {10, 0, {}};
    plain_event.rotation_tracks = {PopulationTrack{4, 0, {}}, PopulationTrack{4, 0, {}},
                                   PopulationTrack{4, 0, {}}};
    plain_event.switch_track = {2, 0, {}};
    p.event_objects = {camera_event, plain_event};

    p.bug_entries = {{0x000d0001u, "bug one"}, {0x000d0002u, ""}};
    // The names and the words go into the file. The last two values do not, so the loader has to
    // derive them.
    p.nis_list = {{"nis_a", "nis_b", "nis_c"}, {7, 3, 7}, 7, 2};

    PopulationHotbox plain_box;
    plain_box.type = 3;
    plain_box.id_high = 1;
    plain_box.id_low = 2;
    // Must match the halves above: 1 * 65536 + 2 is 0x00010002.
    plain_box.id = 0x00010002u;
    plain_box.associations = {{0xffffffffu, 0xffffffffu}};
    plain_box.value_a = 5;
    plain_box.bounds_a = {-1, -1, -1};
    plain_box.bounds_b = {1, 1, 1};
    plain_box.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
    plain_box.links = {{8, 9}};
    PopulationHotbox turned_box = plain_box;
    turned_box.id_low = 3;
    turned_box.id = 0x00010003u;
    turned_box.associations.clear();
    // The diagonal is 0.5 here and 1 in the plain box, whose 5 further along does not make it
    // oriented. Since the flag is not stored, the pair checks how the loader derives it from the
    // transform.
    turned_box.transform = {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0, 0};
    turned_box.oriented = true;
    turned_box.links.clear();
    p.hotboxes = {plain_box, turned_box};

    PopulationPointLight point;
    point.value_a = 1;
    point.value_e = 5;
    point.vector_a = {1, 2, 3};
    point.vector_c = {4, 5, 6};
    point.scalar_a = 0.5f;
    point.scalar_d = 1.5f;
    point.byte_a = 1;
    point.byte_b = 2;
    point.byte_c = 3;
    point.scalar_e = 9.0f;
    p.point_lights = {point};

    p.directional_lights = {{1, 2, 3, {0, -1, 0}, {1, 1, 1}, 200, 0.75f}};

    PopulationEnvironment env;
    env.value_a = 1;
    env.value_b = 2;
    env.scalars = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    env.words = {11, 12, 13, 14};
    env.byte_a = 15;
    env.scalar_b = 0.8f;
    env.byte_b = 0;
    p.environments = {env};

    PopulationGenerator gen;
    gen.id = 0x000e0001u;
    gen.label = "gen one";
    gen.value_a = 1;
    gen.position = {1, 2, 3};
    gen.basis = basis_of(1, 1, 1);
    gen.value_b = 2;
    gen.value_c = 3;
    gen.spawn_nodes = {0x00060001u, 0x00060002u};
    gen.value_d = 4;
    gen.value_e = 5;
    gen.scalar_a = 6.5f;
    gen.byte_a = 7;
    gen.byte_b = 8;
    gen.value_f = 9;
    gen.label_b = "squad";
    p.generators = {gen};

    PopulationCrate crate;
    crate.id = 0x000f0001u;
    crate.position = {1, 2, 3};
    // Slots 0 and 2 are set and the one between keeps its default, so a reader that skipped unset
    // slots would put the second entry in the wrong place.
    crate.contents[0] = {1, 2, 3, 4};
    crate.contents[2] = {5, 6, 7, 200};
    crate.tail = {8, 9, 10, 11};
    p.crates = {crate};
    return p;
}

// Returns a reference into the vector, so a test can change the section in place; adding sections
// afterwards may invalidate it. If a tag occurs twice, the first one is returned. A missing tag
// throws, so a misspelled one cannot leave a test running on an unchanged file.
SectionBytes& section_named(std::vector<SectionBytes>& sections, const std::string& tag) {
    for (auto& s : sections) {
        if (s.tag == tag) {
            return s;
        }
    }
    throw std::logic_error("fixture has no section " + tag);
}

}  // namespace tovik::test
