/*
 * Collects the identities a level's trigger boxes may link to, builds the hotbox registry from
 * them, and prints or writes three diagnostic surveys. The registry path runs in one direction:
 * the population gives the identity lists, the lists filter the records, and the filtered records
 * become the registry. The hotbox survey then compares that registry with the same population, so
 * both must come from one level. The ledge survey and the collision dump read the collision world
 * through const references and leave it unchanged. run_level_survey picks at most one survey and
 * tells the caller which one ran.
 */
#include "level_surveys.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include "actor_edges.h"
#include "binary_writer.h"
#include "play_options.h"

namespace tovik::play {

namespace {

// Keeps the 32 bits and changes only the sign reading, so 0xFFFFFFFF becomes -1 and ids below
// 0x80000000 keep their value.
std::int32_t signed_id(std::uint32_t id) { return static_cast<std::int32_t>(id); }

// Bounds printed as " min (x, y, z) max (x, y, z)".
void print_bounds(std::ostream& out, const std::array<float, 3>& min,
                  const std::array<float, 3>& max) {
    out << " min (" << min[0] << ", " << min[1] << ", " << min[2] << ") max (" << max[0] << ", "
        << max[1] << ", " << max[2] << ")";
}

void print_translation(std::ostream& out, float x, float y, float z) {
    out << " translation (" << x << ", " << y << ", " << z << ")";
}

void print_pairs(std::ostream& out, const std::vector<PopulationReference>& pairs) {
    for (const PopulationReference& link : pairs) out << " " << link.first << ":" << link.second;
}

}  // namespace

// Lists are filled in population order and duplicates are not removed. One object can land in two
// lists: a kind-5 object is a registered object and, with scripts hosting, also a world object.
HotboxHostIds level_hotbox_host_ids(const Population& population,
                                    std::span<const std::uint32_t> figure_actor_ids,
                                    bool scripts_host_npcs) {
    HotboxHostIds ids;
    for (const PopulationObject& object : population.objects) {
        ids.registered_objects.push_back(signed_id(object.id));
    }
    // Without script hosting, the hosted actors, world objects and type-3 targets stay empty,
    // while registered objects, cameras and environments are filled either way.
    if (scripts_host_npcs) {
        for (const std::uint32_t actor : figure_actor_ids) ids.hosted_actors.push_back(signed_id(actor));
        for (const PopulationGenerator& g : population.generators) ids.hosted_actors.push_back(signed_id(g.id));
        for (const tovik::PopulationSoundObject& s : population.sound_objects) {
            ids.hosted_actors.push_back(signed_id(s.id));
        }
        for (const PopulationObject& object : population.objects) {
            if (object.kind == 5) ids.world_objects.push_back(signed_id(object.id));
            if (object.kind == 2) ids.type3_targets.push_back(signed_id(object.id));
        }
    }
    for (const PopulationCamera& camera : population.cameras) ids.cameras.push_back(signed_id(camera.id));
    for (const PopulationEnvironment& e : population.environments) {
        // The shift binds before the OR, so the first word takes the upper half. The mask stops
        // high bits of the second from spilling into it: 3 and 7 give 3 << 16 | 7 = 196615, and 3
        // with 0xFFFF0007 gives the same.
        ids.environments.push_back(signed_id(e.value_a << 16 | (e.value_b & 0xFFFFu)));
    }
    return ids;
}

// The three steps depend on each other in this order. The record filter and the registry builder
// must receive the same identity lists, or a record could pass one and be judged differently by
// the other.
LevelHotboxes build_level_hotboxes(const Population& population,
                                   std::span<const std::uint32_t> figure_actor_ids,
                                   bool scripts_host_npcs) {
    LevelHotboxes level;
    level.ids = level_hotbox_host_ids(population, figure_actor_ids, scripts_host_npcs);
    level.hosted_records = hostable_hotbox_records(population.hotboxes, level.ids);
    level.registry = build_hotbox_registry(level.hosted_records, 1, level.ids);
    return level;
}

void print_hotbox_survey(const Population& population, const HotboxRegistry& registry,
                         std::ostream& out) {
    out << "Hotboxes: " << population.hotboxes.size() << " records, " << registry.boxes.size()
        << " hosted (types 1/3/6/7 unlinked, 8/12 resolved, 9, 13, 15, 16, 17)\n";
    for (const Hotbox& box : registry.boxes) {
        out << "type " << box.type << " id " << box.key_high << ":" << box.key_low
            << (box.has_transform ? " transformed" : " world");
        if (box.enabled == 0) out << " disabled";
        print_bounds(out, box.bounds_min, box.bounds_max);
        if (box.has_transform) {
            print_translation(out, box.translation[0], box.translation[1], box.translation[2]);
        }
        out << " links " << box.link_pairs.size();
        for (const auto& [a, b] : box.link_pairs) out << " " << a << ":" << b;
        out << " parameter " << box.value << "\n";
    }
    // The registry keeps the population's order and each identity once.
    for (const PopulationHotbox& record : population.hotboxes) {
        // Both halves of the identity must match. Since the test goes by identity and not by
        // record, a second population record sharing a hosted box's identity is skipped here too,
        // so the lines printed can be fewer than the record count in the heading.
        const bool hosted = std::any_of(registry.boxes.begin(), registry.boxes.end(),
                                        [&](const Hotbox& box) {
                                            return box.key_high == record.id_high &&
                                                   box.key_low == record.id_low;
                                        });
        if (hosted) continue;
        out << "unhosted type " << record.type << " id " << record.id_high << ":" << record.id_low;
        if (hotbox_has_all_ones_association(record)) out << " disabled";
        out << " parameter " << record.value_a;
        print_bounds(out, {record.bounds_a.x, record.bounds_a.y, record.bounds_a.z},
                     {record.bounds_b.x, record.bounds_b.y, record.bounds_b.z});
        // Elements 9 to 11 of the transform are the translation; they are printed only for an
        // oriented record, just as a hosted box shows its own only when it has a transform.
        if (record.oriented) {
            print_translation(out, record.transform[9], record.transform[10], record.transform[11]);
        }
        out << " links";
        print_pairs(out, record.links);
        out << "\n";
    }
}

// The search volume is a cube, not a sphere. A start of (10, 20, 5) with radius 15 searches from
// (-5, 5, -10) to (25, 35, 20), so a listed edge may lie farther from the start than the radius.
void print_ledge_survey(const SoloCollisionWorld& collision, const std::array<float, 4>& start,
                        float radius, std::ostream& out) {
    const Bounds around{{start[0] - radius, start[1] - radius, start[2] - radius},
                        {start[0] + radius, start[1] + radius, start[2] + radius}};
    // The world's own candidate query, on a copy: the survey leaves the
    // world's scratch and batch as the level's queries left them.
    SoloCollisionWorld survey = collision;
    // The query has to run before the batch is read. The batch is a reference obtained from the
    // copy, which must therefore live until the triangle count is printed below.
    survey.query_candidates(around);
    const CollisionCandidateBatch& batch = survey.candidates();
    std::vector<ActorEdge> edges =
        gather_actor_edges(batch, survey.bytes_resolver(), survey.owner_resolver());

    // Height is left out, so an edge far above the start can still rank first. An edge from (0, 0)
    // to (4, 0) has its midpoint at (2, 0); seen from (2, 3) that is a distance of 3.
    const auto distance = [&](const ActorEdge& e) {
        const float dx = (e.start[0] + e.end[0]) / 2.0f - start[0];
        const float dy = (e.start[1] + e.end[1]) / 2.0f - start[1];
        return std::sqrt(dx * dx + dy * dy);
    };
    // The stable sort keeps edges at equal distance in the order they were gathered.
    std::stable_sort(edges.begin(), edges.end(), [&](const ActorEdge& a, const ActorEdge& b) {
        return distance(a) < distance(b);
    });
    // Counts cover all gathered edges, not just the listed ones. The ordered map prints flags
    // ascending, and its 32-bit key makes the stream write a number where a byte type would print
    // as a character.
    std::map<std::uint32_t, std::uint64_t> per_flag;
    for (const ActorEdge& e : edges) ++per_flag[e.edge_kind];

    out << "Ledge survey: " << batch.candidates.size() << " triangles, " << edges.size()
        << " flagged edges within " << radius << " of start (" << start[0] << ", " << start[1]
        << ", " << start[2] << ")\nBy flag byte:";
    for (const auto& [flag, count] : per_flag) out << " 0x" << std::hex << flag << std::dec << "=" << count;
    out << "\nnearest (horizontal distance of the midpoint, height above start, flag, length, p0, "
           "p1, source):\n";
    // The stream belongs to the caller, so its format is restored after the list; otherwise fixed
    // notation and two decimals would carry over into later output. Precision is not part of the
    // flags and is saved separately.
    const std::ios_base::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out << std::fixed;
    out.precision(2);
    const std::size_t listed = std::min<std::size_t>(edges.size(), 80);
    for (std::size_t i = 0; i < listed; ++i) {
        const ActorEdge& e = edges[i];
        out << distance(e) << "  dz " << (e.start[2] + e.end[2]) / 2.0f - start[2] << "  0x"
            << std::hex << static_cast<std::uint32_t>(e.edge_kind) << std::dec << "  len "
            << e.length << "  (" << e.start[0] << ", " << e.start[1] << ", " << e.start[2]
            << ") (" << e.end[0] << ", " << e.end[1] << ", " << e.end[2] << ")  "
            << collision.geometry_name(e.geometry) << " tri " << e.triangle << "\n";
    }
    out.flags(flags);
    out.precision(precision);
}

// A record is nine vertex floats, three normal floats and one 32-bit geometry number: 36 + 12 + 4
// = 52 bytes. There is no header, so a reader gets the triangle count from the file size divided
// by 52. Changing the fields means changing the reserve below and any reader.
void write_collision_dump(const SoloCollisionWorld& collision, const std::filesystem::path& path,
                          std::ostream& out) {
    constexpr float kReach = 100000.0f;
    const std::vector<ExpandedCollisionTriangle> triangles =
        collision.gather(Bounds{{-kReach, -kReach, -kReach}, {kReach, kReach, kReach}});
    std::vector<std::uint8_t> bytes;
    bytes.reserve(triangles.size() * 52);
    for (const ExpandedCollisionTriangle& t : triangles) {
        for (const auto& vertex : t.vertices) {
            for (int axis = 0; axis < 3; ++axis) append_f32(bytes, vertex[axis]);
        }
        for (int axis = 0; axis < 3; ++axis) append_f32(bytes, t.normal[axis]);
        append_u32(bytes, static_cast<std::uint32_t>(t.source.geometry));
    }
    std::ofstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot write --collision-dump");
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the check after it also catches a failure, such
    // as a full disk, that the write itself had not yet met.
    file.close();
    if (!file) throw std::runtime_error("Cannot write --collision-dump");

    // A dump whose names are missing would be reported as written: the names
    // file is checked like the dump.
    std::filesystem::path names_path = path;
    // Appends to the file name without a separator and keeps the extension: level.bin becomes
    // level.bin.names.
    names_path += ".names";
    std::ofstream names(names_path);
    // Geometry handles start at 1, so the loop includes the count itself.
    for (std::uint64_t handle = 1; handle <= collision.geometry_count(); ++handle) {
        names << handle << " " << collision.geometry_name(handle) << "\n";
    }
    // One check is enough here: a failed open, a failed insertion and a failed flush each leave
    // the stream in a failed state by the time close returns.
    names.close();
    if (!names) throw std::runtime_error("Cannot write --collision-dump names");
    out << "Collision dump: " << triangles.size() << " triangles, " << collision.geometry_count()
        << " resources\n";
}

// The order of the tests is the priority: with several surveys requested, only the first match
// runs. A radius of zero or less and an empty dump path both mean not requested.
LevelSurvey run_level_survey(const PlayOptions& options, const Population& population,
                             const HotboxRegistry& registry, const SoloCollisionWorld& collision,
                             const std::array<float, 4>& start, std::ostream& out) {
    if (options.hotbox_survey) {
        print_hotbox_survey(population, registry, out);
        return LevelSurvey::hotboxes;
    }
    if (options.ledge_survey > 0.0f) {
        print_ledge_survey(collision, start, options.ledge_survey, out);
        return LevelSurvey::ledges;
    }
    if (!options.collision_dump.empty()) {
        write_collision_dump(collision, std::filesystem::path(options.collision_dump), out);
        return LevelSurvey::collision;
    }
    return LevelSurvey::none;
}

}  // namespace tovik::play
