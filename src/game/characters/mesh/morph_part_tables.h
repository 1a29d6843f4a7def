#pragma once
// The morph resources of a level (GAMEDATA/COMMON/MORPH.HOG with the shape
// tables only the console executable holds), the cache of decoded part morph
// tables, and the attachment of a part mesh's ".SKF" table.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "character_mesh_host.h"
#include "morph_host.h"
#include "morph_resources.h"
#include "skm_model.h"

namespace tovik {

// Console addresses of the executable's morph tables.
inline constexpr std::uint32_t kGripCurveAddress = 0x493360;
inline constexpr std::uint32_t kFirstExpressionCurveAddress = 0x493380;
inline constexpr std::uint32_t kSecondExpressionCurveAddress = 0x4933A0;
inline constexpr std::uint32_t kGripKeyNamesAddress = 0x493AF0;
inline constexpr std::uint32_t kGripKeyNameStride = 7;
inline constexpr std::uint32_t kFirstExpressionNameAddress = 0x4BC3F0;
inline constexpr std::uint32_t kSecondExpressionNameAddress = 0x4BC400;

// One decoded part mesh with its morph table, when it has one.
struct CharacterPartMesh {
    std::string name;
    SkmModel model;
    std::shared_ptr<const MorphData> morph_data;
    // 0 none, 1 face table, 2 hand-0 table, 3 hand-1 table.
    std::int32_t morph_binding = 0;
};

// Tables by sex index: 0 female, 1 male.
struct MorphResources {
    std::array<ShapeNameTable, 2> shape_names;
    // By sex, then hand.
    std::array<std::array<ShapeNameTable, 2>, 2> hand_tables;
    // The morph set each animated character of the sex is given.
    std::array<CharacterMorphCurves, 2> morph_sets;
    std::array<GripMap, 2> grip_maps;
    std::set<std::string> skf_names;
};

MorphResources load_morph_resources(const CharacterMeshHost& host, const HogPath& archive);

// Decoded morph tables of one archive, one per {chunk count, shape count,
// kind, member}, made on the first request and shared read-only.
class MorphTableCache {
public:
    MorphTableCache(const CharacterMeshHost& host, HogPath archive);

    std::shared_ptr<const MorphData> get(std::string_view member, std::uint32_t kind,
                                         std::uint32_t shape_count, std::uint32_t chunk_count);

private:
    const CharacterMeshHost& host_;
    HogPath archive_;
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::string>,
             std::shared_ptr<const MorphData>>
        tables_;
};

// Binds the ".SKF" table beside a ".SKM" part, if the archive has one.
void attach_part_morph_table(const MorphResources& resources, MorphTableCache& cache,
                             CharacterPartMesh& mesh, std::string_view part_name,
                             unsigned sex_index);

}  // namespace tovik
